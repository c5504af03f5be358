// The run time and the jumps, in three arithmetics.
#include "frm_fixture.h"

namespace {
using namespace frm_test;

class Runtime : public FrmTest {};

const int16_t modes[] = {ARITH_DOUBLE, ARITH_MEFLOAT, ARITH_FIXED};

TEST_F(Runtime, BranchesTakeTheRightPath)
{
    // Both bodies set t to 0 before the ":" and assign it again on every path, so the second step
    // of run(2) gives the same t as the first: nested with p1 = 3 takes t = 3, then adds 10, and
    // ends at 13, not 23.
    const std::string chain = "t = 0:\nif(real(p1) == 1)\n t = 1\nelseif(real(p1) == 2)\n t = 2\nelse\n t = 3\nendif\nt";
    const std::string nested =
        "t = 0:\nif(real(p1) > 1)\n if(real(p1) > 2)\n  t = 3\n else\n  t = 2\n endif\nelse\n t = 1\nendif\n"
        "if(real(p1) == 3)\n t = t + 10\nendif\nt";
    struct Case {
        const std::string* body;
        double p1;
        double t;
        // Jump records expected after loading: one each for if, else and endif, two for elseif.
        // The chain gives 1 + 2 + 1 + 1 = 5; nested has three ifs, two elses and three endifs, 8.
        int16_t records;
    } cases[] = {
        {&chain, 1, 1, 5},  {&chain, 2, 2, 5},  {&chain, 5, 3, 5},
        {&nested, 1, 1, 8}, {&nested, 2, 2, 8}, {&nested, 3, 13, 8},
    };
    for (int16_t mode : modes)
        for (const Case& c : cases) {
            SCOPED_TRACE("p1 " + std::to_string(c.p1) + " mode " + std::to_string(mode) + "\n" + *c.body);
            param_values[0] = c.p1;
            ASSERT_EQ(load_body(*c.body, mode), 0) << shown;
            EXPECT_EQ(jump_index, c.records);
            run(2);
            EXPECT_EQ(re(var("t")), c.t);
        }
}

TEST_F(Runtime, JumpPairingChecks)
{
    ASSERT_EQ(load_body("if(1)\nz = 1\nelseif(2)\nz = 2\nelse\nz = 3\nendif\nz"), 0) << shown;
    // The table can be built again over a loaded formula; the copy in kept is taken after this
    // second build.
    EXPECT_EQ(build_jump_table(), 0);
    const JumpRecord kept[5] = {jump_records[0], jump_records[1], jump_records[2], jump_records[3], jump_records[4]};
    // A false "if" continues after the elseif's jump, at the evaluation of q.
    EXPECT_EQ(jump_records[0].next, 2);
    EXPECT_EQ(jump_records[1].next, 5);   // the end of s1: after the endif
    EXPECT_EQ(jump_records[2].next, 4);   // a false q goes on at s3
    EXPECT_EQ(jump_records[3].next, 5);
    struct Case {
        const char* what;
        int16_t record, kind, count;
    } cases[] = {
        {"last record not an endif", 4, 3, 5},
        {"first record not an if", 0, 3, 5},
        {"fewer instructions than records", -1, 0, 6},
        {"more instructions than records", -1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the five good records, so the damage done by the case before does
        // not leak in.
        for (int i = 0; i < 5; ++i) jump_records[i] = kept[i];
        jump_index = c.count;
        // kept holds five records, so the count of 6 needs a sixth one written here; the loaded
        // formula still has only five jump instructions.
        if (c.count == 6) jump_records[5] = {4, 0, 0, 0, 0};
        // A record of -1 leaves the records as they were, so only the count disagrees with the
        // instructions.
        if (c.record >= 0) jump_records[c.record].kind = c.kind;
        EXPECT_EQ(build_jump_table(), 1);
    }
    int16_t positions[5][3] = {};
    jump_records[0] = {3, 0, 0, 0, 0};
    jump_records[1] = {4, 0, 0, 0, 0};
    EXPECT_EQ(fill_jump_targets(1, positions), -1);   // no "if" before the endif
    // The last case left the count at 4; it goes back to the loaded formula's 5.
    jump_index = 5;
}

TEST_F(Runtime, OrbitRules)
{
    for (int16_t mode : modes) {
        SCOPED_TRACE(mode);
        // A formula without ":" runs whole every step, starting from z as it is.
        ASSERT_EQ(load_body("z = z + 1", mode), 0);
        run(3);
        EXPECT_EQ(re(VAR_Z), 3);
        // A last statement that is an assignment stops at a zero real part.
        ASSERT_EQ(load_body("z = 3:\nz = z - 1", mode), 0);
        pixel_col = pixel_row = 0;
        current_type_entry->pixel_start();
        int steps = 1;
        while (current_type_entry->orbit_step(nullptr, nullptr, nullptr) == 0) ++steps;
        // z starts at 3 and the steps give 2, 1 and 0; the third returns non-zero. The count
        // begins at 1, so it includes the step that ends the orbit.
        EXPECT_EQ(steps, 3);
        // whitesq on odd pixels, scrnpix the pixel's place.
        ASSERT_EQ(load_body("z = whitesq + scrnpix:\nz", mode), 0);
        run(1, 3, 2);
        // Column 3 and row 2 add up to an odd 5, so whitesq is 1 and joins the real part 3 of
        // scrnpix; column 2, row 2 below is even and adds 0.
        EXPECT_EQ(re(VAR_Z), 1 + 3);
        EXPECT_EQ(im(VAR_Z), 2);
        run(1, 2, 2);
        EXPECT_EQ(re(VAR_Z), 0 + 2);
        // A user variable carries over from the previous pixel.
        ASSERT_EQ(load_body("z = 0:\nn = n + 1, z = n\nn < 100", mode), 0);
        run(3, 0, 0);
        EXPECT_EQ(re(var("n")), 3);
        run(2, 1, 0);
        // Only z is set before the ":", so n goes on from the 3 left by the first pixel, and two
        // more steps make 5.
        EXPECT_EQ(re(var("n")), 5);
    }
}

TEST_F(Runtime, FixedOverflowEndsTheOrbit)
{
    ASSERT_EQ(load_body("z = 1:\nz = z*1000\n1", ARITH_FIXED), 0);
    pixel_col = pixel_row = 0;
    overflow_flag = 0;
    // 1 means the initialisation part went through; the overflow case below returns 0 instead.
    EXPECT_EQ(current_type_entry->pixel_start(), 1);
    int steps = 1;
    while (current_type_entry->orbit_step(nullptr, nullptr, nullptr) == 0) ++steps;
    EXPECT_EQ(steps, 2);   // 1000, then 10^6 lies beyond the 16.16 range
    ASSERT_EQ(load_body("z = 40000*40000:\n1", ARITH_FIXED), 0);
    overflow_flag = 0;
    EXPECT_EQ(current_type_entry->pixel_start(), 0);
    // The last statement is a plain 1, which would let the orbit go on, so the 1 returned here
    // comes from the overflow in the initialisation part.
    EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), 1);
}

TEST_F(Runtime, MefloatStopsOnlyAtTheTrueZero)
{
    ASSERT_EQ(load_body("z", ARITH_MEFLOAT), 0);
    current_type_entry->pixel_start();
    FormulaValue& z = formula_vars[VAR_Z];
    // The formula only reads z, so a value planted between steps is exactly what the next step
    // tests. All bytes zero is the true zero and ends the orbit.
    std::memset(&z, 0, sizeof z);
    EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), 1);
    formula_slot::set_me_x(z, MeFloat{5, 0});   // a zero mantissa under a non-zero exponent word
    EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), 0);
}

TEST_F(Runtime, RandIsDrawnBeforeEveryOrbitStepOnly)
{
    ASSERT_EQ(load_body("a = rand:\nb = rand, 1"), 0);
    // A known value is planted so that a draw can be noticed: a must still show 0.5, while b must
    // differ from it and change again at the second step. The closing 1 in the body keeps the
    // orbit going.
    formula_vars[VAR_RAND].d = {0.5, 0.5};
    pixel_col = pixel_row = 0;
    current_type_entry->pixel_start();
    EXPECT_EQ(re(var("a")), 0.5);   // no draw before the initialisation part
    current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    const double first = re(var("b"));
    EXPECT_NE(first, 0.5);
    current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    EXPECT_NE(re(var("b")), first);
}

TEST_F(Runtime, FixedInversionFarPointsStartAt8Plus8i)
{
    ASSERT_EQ(load_body("z = pixel:\nz", ARITH_FIXED), 0);
    invert_mode = 1;
    inversion_radius = 1;
    inversion_center_x = 0;
    inversion_center_y = 0;
    view_xmin = -0.01; view_xmax = 0.01; view_ymin = -0.01; view_ymax = 0.01;
    view_x3rd = -0.01; view_y3rd = -0.01;
    // Four steps of 0.0025 from an edge at 0.01 or -0.01 come to 0, so pixel (4,4) lies on the
    // inversion centre, where the inverse is infinitely far away and has no fixed-point value.
    pixel_steps[0] = 0.0025L; pixel_steps[1] = 0; pixel_steps[2] = 0.0025L; pixel_steps[3] = 0;
    run(1, 4, 4);
    EXPECT_EQ(re(VAR_PIXEL), 8);
    EXPECT_EQ(im(VAR_PIXEL), 8);
    invert_mode = 0;
}
}  // namespace
