// The fast evaluator: translations, the selection conditions, the limits
// that keep a formula slow, and fast against slow on small grids.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "formula_compiler/formula_fast.h"
#include "formulas/complex_functions.h"
#include "frm_fixture.h"
#include "formulas/pixel_coordinates.h"

namespace {
using namespace frm_test;

struct Outcome {
    std::vector<int> counts;
    std::vector<DoubleComplex> finals;
};

class Fast : public FrmTest {
protected:
    double xcol_[16], yrow_[16], xrow_[16], ycol_[16];

    void SetUp() override
    {
        FrmTest::SetUp();
        // Both paths read the pixel from the grids.
        for (int i = 0; i < 16; ++i) {
            xcol_[i] = -2.0 + i * 0.37;
            xrow_[i] = i * 0.01;
            yrow_[i] = 1.5 - i * 0.41;
            ycol_[i] = i * 0.003;
        }
        coordinate_grids.x_by_col = xcol_;
        coordinate_grids.y_by_row = yrow_;
        coordinate_grids.x_by_row = xrow_;
        coordinate_grids.y_by_col = ycol_;
        use_grid = 1;
        select_pixel_coord_fns();
        param_values[0] = 0.3;
        param_values[1] = -0.2;
        param_values[2] = 0.1;
        param_values[4] = 0.7;
    }
    void TearDown() override
    {
        use_grid = 0;
        select_pixel_coord_fns();
        FrmTest::TearDown();
    }

    // Sets the loaded entry up with the debugflag (90 keeps it slow).
    void set_up_with(int16_t flag)
    {
        debugflag = flag;
        ASSERT_EQ(formula_setup_float(), 1);
        EXPECT_EQ(fast_parser_active, flag == 90 ? 0 : 1);
    }

    // The pixel start at every pixel of the grid, then `orbit` there.
    template <class F>
    void each_pixel(F orbit)
    {
        for (int16_t row = 0; row < ydots; ++row)
            for (int16_t col = 0; col < xdots; ++col) {
                pixel_col = col;
                pixel_row = row;
                overflow_flag = 0;
                current_type_entry->pixel_start();
                orbit();
            }
    }

    // Every pixel of the grid: the iteration count and the last z.
    Outcome render(int16_t max = 60)
    {
        Outcome o;
        each_pixel([&] {
            int n = 0;
            while (n < max && current_type_entry->orbit_step(nullptr, nullptr, nullptr) == 0) ++n;
            o.counts.push_back(n);
            o.finals.push_back(formula_vars[VAR_Z].d);
        });
        return o;
    }

    // Loads the entry slow (debugflag 90) and fast (the given debugflag).
    void compare(const char* what, int16_t fast_flag, const std::string& label = "")
    {
        SCOPED_TRACE(label);
        debugflag = 90;
        ASSERT_EQ(load(what), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 0);
        const Outcome slow = render();
        debugflag = fast_flag;
        ASSERT_EQ(formula_setup_float(), 1) << shown;
        ASSERT_EQ(fast_parser_active, 1) << what;
        const Outcome fast = render();
        for (size_t i = 0; i < slow.counts.size(); ++i) {
            SCOPED_TRACE(std::string(what) + " pixel " + std::to_string(i));
            EXPECT_EQ(fast.counts[i], slow.counts[i]);
            EXPECT_EQ(std::memcmp(&fast.finals[i], &slow.finals[i], sizeof(DoubleComplex)), 0)
                << fast.finals[i].x << "," << fast.finals[i].y << " vs " << slow.finals[i].x << ","
                << slow.finals[i].y;
        }
    }
};

TEST_F(Fast, TranslationsAndFolds)
{
    struct Case {
        const char* body;
        const char* fast;
    } cases[] = {
        {"z = pixel:\nz = z*z + pixel, |z| <= 4", "square_loaded add_mem store_mod end_compare_mem"},
        {"z = pixel:\nz = z/2", "load mul_recip store_keep end"},
        {"z = pixel:\nz = sqr(z) + pixel, z", "load_sqr add_mem store_keep end"},
        {"z = pixel:\nw = z + 1, z = sqr(w)", "load add_mem store_sqr store_keep end"},
        {"z = pixel:\nz = z + 1\nreal(z) > 2", "load add_mem store_keep unary end_compare_mem"},
        {"z = pixel:\nz = z*pixel, z < 4", "load mul_mem store_keep end_compare_mem"},
        {"z = pixel:\nz = real(z) + imag(pixel)*3 - conj(z)", "real_part load_imag mul_real add load_conj sub store_keep end"},
        {"z = pixel:\nz = z + 1, real(z) < 8 && imag(z) > -8", "load add_mem store_keep unary compare_mem load_imag real_const unary compare end_logic"},
        {"z = pixel:\nz = z + 1, z || 0", "load add_mem store_keep real_const end_logic"},
        {"z = pixel:\nz = z^2.5 + z^real(pixel) + z^pixel", "load pwr_real load pwr_real add load load pwr add store_keep end"},
    };
    formulaname[0] = 't';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(load_body(c.body), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        // Skip the initialisation part's own entries.
        const std::string text = fast_program_text();
        const size_t at = text.find("end_init ");
        EXPECT_EQ(text.substr(at == std::string::npos ? 0 : at + 9), c.fast);
    }
}

// Each division by a constant takes a new 1/c record while one more still
// leaves a free record; then the division stays.  A squaring stores LastSqr
// only when some load reads it.
TEST_F(Fast, ReciprocalRecordsWhileRoomAndLastSqrOnlyWhenRead)
{
    formulaname[0] = 't';
    ASSERT_EQ(load_body("z = pixel:\nz = z/2 + z/4 + z/8 + z/16"), 0) << shown;
    const uint16_t before = vsp;
    EXPECT_EQ(Max_Args, before + 4);
    ASSERT_EQ(formula_setup_float(), 1);
    ASSERT_EQ(fast_parser_active, 1);
    const std::string text = fast_program_text();
    EXPECT_EQ(text.substr(text.find("end_init ") + 9),
              "load mul_recip load mul_recip add load mul_recip add load real_const div add store_keep end");
    EXPECT_EQ(vsp, before + 3);
    EXPECT_EQ(formula_vars[before].d.x, 0.5);
    EXPECT_EQ(formula_vars[before + 2].d.x, 0.125);
    for (const char* body : {"z = pixel:\nz = sqr(z) + pixel", "z = pixel:\nz = sqr(z) + LastSqr*0"}) {
        SCOPED_TRACE(body);
        const bool read = std::strstr(body, "LastSqr") != nullptr;
        ASSERT_EQ(load_body(body), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        pixel_col = pixel_row = 0;
        current_type_entry->pixel_start();
        formula_vars[VAR_LASTSQR].d.x = -1.0;
        current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        const double x = -2.0, y = 1.5;   // the pixel of column 0, row 0
        EXPECT_EQ(formula_vars[VAR_LASTSQR].d.x, read ? x * x + y * y : -1.0);
    }
}

// The ending "&&" and "||" stop the same pixels at the same steps as the
// slow path.
TEST_F(Fast, EndingLogicMatchesTheSlowPath)
{
    for (const char* body : {"z = pixel:\nz = z*z + pixel, real(z) < 2 && imag(z) > -2",
                             "z = pixel:\nz = z*z + pixel, |z| > 4 || real(z) > 1.5",
                             "z = pixel:\nz = z*z + pixel, |z| < 4 && 1"}) {
        use_file(std::string("t {\n") + body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        debugflag = 0;
        ASSERT_EQ(load("t"), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        EXPECT_NE(fast_program_text().find("end_logic"), std::string::npos) << fast_program_text();
        compare("t", 0, body);
    }
}

TEST_F(Fast, OneToOneWithDebugflag322)
{
    debugflag = 322;
    ASSERT_EQ(load_body("z = z*z + pixel, |z| <= 4"), 0) << shown;
    ASSERT_EQ(formula_setup_float(), 1);
    EXPECT_EQ(fast_program_text(), "load load mul load add store_keep clear load mod load compare end");
}

TEST_F(Fast, SelectionConditions)
{
    struct Case {
        int16_t fpu, flag, orbitsave_bits;
        const char* body;
        bool fast;
    } cases[] = {
        {387, 0, 0, "z = z*z + pixel", true},
        {287, 0, 0, "z = z*z + pixel", false},
        {387, 90, 0, "z = z*z + pixel", false},
        {387, 0, 2, "z = z*z + pixel", false},
        {387, 0, 1, "z = z*z + pixel", true},
        {387, 0, 0, "z = z*z + rand", false},
        {387, 0, 0, "z = srand(z)", false},   // srand has no fragment
    };
    const int16_t saved_orbitsave = orbitsave;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + std::string(" fpu ") + std::to_string(c.fpu) + " flag " + std::to_string(c.flag));
        use_file(std::string("t {\n") + c.body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        fpu_type = c.fpu;
        debugflag = c.flag;
        orbitsave = c.orbitsave_bits;
        testing::internal::CaptureStderr();
        EXPECT_EQ(formula_setup_float(), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fast_parser_active != 0, c.fast);
        EXPECT_EQ(current_type_entry->orbit_step == fast_formula_orbit, c.fast);
    }
    orbitsave = saved_orbitsave;
}

TEST_F(Fast, SpillsAndRoomKeepItSlowWhenExceeded)
{
    // Nested sums v0+(v1+(...)) keep every value live: beyond four values
    // the oldest are spilled.  A prefix of plain statements gives the fast
    // program room for the spill entries.
    auto nested = [](int depth, const char* inner, int prefix) {
        std::string s;
        for (int i = 0; i < prefix; ++i) s += "a = 1\n";
        s += "z = ";
        for (int i = 0; i < depth; ++i) s += "v" + std::to_string(i) + "+(";
        s += inner;
        for (int i = 0; i < depth; ++i) s += ")";
        return s;
    };
    struct Case {
        int depth;
        const char* inner;
        int prefix;
        bool fast;
        int spills;   // when fast
    } cases[] = {
        {17, "1", 0, false, 0},         // the spills and reloads do not fit in Max_Ops entries
        {17, "1", 40, true, 14},
        {17, "asin(1)", 40, true, 16},  // asin wants four free registers: two more spilled
        {18, "asin(1)", 40, false, 0},  // 17 spilled values
    };
    debugflag = 322;   // no folds: every load takes a register pair
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + c.inner + " prefix " + std::to_string(c.prefix));
        ASSERT_EQ(load_body(nested(c.depth, c.inner, c.prefix)), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        EXPECT_EQ(fast_parser_active != 0, c.fast);
        EXPECT_EQ(current_type_entry->orbit_step == formula_orbit, !c.fast);
        if (c.fast) {
            EXPECT_EQ(fast_spill_count, c.spills);
        }
    }
}

TEST_F(Fast, SameAsSlowOnEveryRandFreeKelvaronEntry)
{
    std::snprintf(formulafile, sizeof formulafile, "%s/data/kelvaron.frm", PELGRAVE_SOURCE_DIR);
    for (const char* name : {"KelvQuad", "KelvMandJul", "KelvTrigMix", "KelvInverse", "KelvRounding",
                             "KelvFunctions", "KelvChecker", "KelvNoInit", "KelvBranches", "KelvPower"}) {
        std::snprintf(formulaname, sizeof formulaname, "%s", name);
        compare(name, 322);
    }
    // Folded, the entries without a division by a constant other than a
    // power of two (whose reciprocal product rounds differently) match too.
    for (const char* name : {"KelvQuad", "KelvMandJul", "KelvInverse", "KelvRounding", "KelvFunctions",
                             "KelvChecker", "KelvNoInit", "KelvBranches", "KelvPower"}) {
        std::snprintf(formulaname, sizeof formulaname, "%s", name);
        compare(name, 0, "folded");
    }
}

// A divisor whose squared modulus lies at or below the smallest normal
// double but is not zero: the reciprocal keeps the value and flags the
// orbit's end on both paths (the fast step then goes on: difference 6).
TEST_F(Fast, TinyReciprocalKeepsTheValueAsTheSlowPathDoes)
{
    trig_fn_index[0] = 7;   // fn1 = recip
    apply_trig_function(-1);
    use_file("t {\nz = pixel*1e-160:\nz = fn1(z), 1\n}\n");
    auto one_step = [&](int16_t flag, int16_t col) {
        debugflag = flag;
        EXPECT_EQ(formula_setup_float(), 1);
        pixel_col = col;
        pixel_row = 0;
        overflow_flag = 0;
        current_type_entry->pixel_start();
        current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        return std::make_pair(formula_vars[VAR_Z].d, overflow_flag);
    };
    ASSERT_EQ(load("t"), 0) << shown;
    for (int16_t col = 0; col < xdots; ++col) {
        SCOPED_TRACE(col);
        const auto slow = one_step(90, col);
        ASSERT_EQ(fast_parser_active, 0);
        const auto fast = one_step(0, col);
        ASSERT_EQ(fast_parser_active, 1);
        EXPECT_NE(fast_program_text().find("recip"), std::string::npos) << fast_program_text();
        EXPECT_EQ(slow.second, 1);
        EXPECT_EQ(fast.second, slow.second);
        EXPECT_EQ(std::memcmp(&fast.first, &slow.first, sizeof(DoubleComplex)), 0)
            << fast.first.x << "," << fast.first.y << " vs " << slow.first.x << "," << slow.first.y;
    }
}

// Random formulas from a seeded generator over operations whose fast
// fragments have no listed difference.
std::string random_expression(std::mt19937& g, int depth)
{
    static const char* const leaves[] = {"z", "pixel", "p1", "c", "0.5", "(0.25,-0.75)", "1.5e-1"};
    static const char* const unary[] = {"sin", "cos", "sqr", "conj", "flip", "real", "imag", "abs", "exp",
                                        "tanh", "cabs", "floor", "round", "-"};
    static const char* const binary[] = {"+", "-", "*", "+", "*"};
    const int pick = static_cast<int>(g() % 10);
    if (depth == 0 || pick < 3) return leaves[g() % 7];
    if (pick < 6) {
        const char* f = unary[g() % 14];
        if (f[0] == '-') return "-(" + random_expression(g, depth - 1) + ")";
        return std::string(f) + "(" + random_expression(g, depth - 1) + ")";
    }
    if (pick == 6) return "(" + random_expression(g, depth - 1) + ")/(cabs(" + random_expression(g, depth - 1) + ")+2)";
    return "(" + random_expression(g, depth - 1) + binary[g() % 5] + random_expression(g, depth - 1) + ")";
}

TEST_F(Fast, SameAsSlowOnSeededRandomFormulas)
{
    std::mt19937 g(1234);
    for (int k = 0; k < 40; ++k) {
        const std::string body = "z = pixel, c = " + random_expression(g, 2) + ":\nz = " + random_expression(g, 4) +
                                 " + pixel\n" + (k % 3 ? "|z| <= 16" : "real(z) < 8 && imag(z) > -8");
        use_file("t {\n" + body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        compare("t", 322, body);
    }
}

// A generator for the folded path: real leaves (constants, 2, real and
// imaginary parts) under abs, flip, products and sums, and comparisons as
// factors.
std::string random_folded_expression(std::mt19937& g, int depth)
{
    static const char* const leaves[] = {"z", "pixel", "p1", "c", "0.5", "2", "1", "0", "real(z)", "imag(pixel)",
                                         "real(c)", "imag(z)", "(0.25,-0.75)", "-0.0", "abs(real(c))"};
    static const char* const unary[] = {"abs", "flip", "sqr", "conj", "real", "imag", "sin", "-"};
    static const char* const binary[] = {"+", "-", "*", "*", "+", "^"};
    const int pick = static_cast<int>(g() % 10);
    if (depth == 0 || pick < 3) return leaves[g() % 15];
    if (pick < 6) {
        const char* f = unary[g() % 8];
        if (f[0] == '-') return "-(" + random_folded_expression(g, depth - 1) + ")";
        return std::string(f) + "(" + random_folded_expression(g, depth - 1) + ")";
    }
    if (pick == 6) return "(" + random_folded_expression(g, depth - 1) + ")*(real(z) < 0.5)";
    const char* b = binary[g() % 6];
    // A base that is never zero: a zero base is a listed difference of its own.
    if (b[0] == '^') return "(|" + random_folded_expression(g, depth - 1) + "| + 0.5)^" + leaves[5 + g() % 3];
    return "(" + random_folded_expression(g, depth - 1) + b + random_folded_expression(g, depth - 1) + ")";
}

// Random formulas on the folded path: products by a real, doubling, abs,
// flip, the conditional keep and the ^ folds in many combinations.
TEST_F(Fast, SameAsSlowOnSeededRandomFormulasFolded)
{
    std::mt19937 g(4321);
    std::string seen;
    for (int k = 0; k < 120; ++k) {
        const std::string body = "z = pixel, c = " + random_folded_expression(g, 2) + ":\nz = " +
                                 random_folded_expression(g, 4) + " + pixel\n" +
                                 (k % 3 ? "|z - c| <= 16" : "real(z) > -8 && |z| <= 64");
        use_file("t {\n" + body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        compare("t", 0, body);
        seen += " " + fast_program_text() + " ";
    }
    for (const char* fold : {" mul_real ", " double_parts ", " load_abs_real ", " load_flip_real ", " keep_if ",
                             " one ", " mod_diff ", " end_lte_and "})
        EXPECT_NE(seen.find(fold), std::string::npos) << fold;
}

TEST_F(Fast, ListedDifferences)
{
    struct Case {
        const char* body;
        double x, y;         // z after one fast step
        int16_t flag_above;  // overflow_flag after the step (release 2004)
    } cases[] = {
        {"z = pixel/0", 1e300, 1e300, 1},             // 1: division by zero
        {"z = fn1(pixel*0)", 1e300, 1e300, 1},        // 1: the reciprocal of zero (fn1 recip)
        {"z = 0^pixel", 0, 0, 0},                     // 2: zero base
        {"z = (pixel*0)^2.5", 0, 0, 0},               // 2: zero base, real exponent
        {"z = trunc(pixel*1e10)", std::trunc(-2.0 * 1e10), std::trunc(1.5 * 1e10), 0},   // 3: full range
        {"z = pixel/3", -2.0 * (1.0 / 3.0), 1.5 * (1.0 / 3.0), 0},   // 5: times the reciprocal
    };
    use_grid = 0;
    select_pixel_coord_fns();
    trig_fn_index[0] = 7;   // fn1 = recip
    apply_trig_function(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(load_body(c.body), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        pixel_col = pixel_row = 0;
        overflow_flag = 0;
        current_type_entry->pixel_start();
        current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        EXPECT_EQ(formula_vars[VAR_Z].d.x, c.x);
        EXPECT_EQ(formula_vars[VAR_Z].d.y, c.y);
        EXPECT_EQ(overflow_flag, c.flag_above);
    }
    // 1 at an old release: no flag.
    release = 1920;
    ASSERT_EQ(load_body("z = pixel/0"), 0);
    formula_setup_float();
    overflow_flag = 0;
    current_type_entry->pixel_start();
    current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    EXPECT_EQ(overflow_flag, 0);
    // 2 with the old formula rule: the zero base gives 1.
    release = 2004;
    power_zero_compat = 1;
    ASSERT_EQ(load_body("z = 0^pixel"), 0);
    formula_setup_float();
    current_type_entry->pixel_start();
    current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    EXPECT_EQ(formula_vars[VAR_Z].d.x, 1.0);
    power_zero_compat = 0;
    // 4: the square stores only LastSqr's real part.
    ASSERT_EQ(load_body("LastSqr = (5,7):\nz = sqr(pixel) + LastSqr"), 0);
    formula_setup_float();
    ASSERT_EQ(fast_parser_active, 1);
    EXPECT_EQ(formula_vars[VAR_LASTSQR].d.y, 0.0);   // set once at translation
    current_type_entry->pixel_start();
    current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    EXPECT_EQ(formula_vars[VAR_LASTSQR].d.x, 4.0 + 2.25);
    // 6: the pixel from the pixel steps, and no overflow test at entry.
    ASSERT_EQ(load_body("z = pixel, z"), 0);
    formula_setup_float();
    pixel_steps[0] = 0.5L;
    pixel_steps[1] = 0;
    pixel_steps[2] = 0.25L;
    pixel_steps[3] = 0;
    pixel_col = 2;
    pixel_row = 1;
    current_type_entry->pixel_start();
    overflow_flag = 1;
    EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(formula_vars[VAR_PIXEL].d.x, view_xmin + 1.0);
    EXPECT_EQ(formula_vars[VAR_PIXEL].d.y, view_ymax - 0.25);
    overflow_flag = 0;
}
}  // namespace

namespace {
using namespace frm_test;

// A last statement whose real part is NaN is false, "<" with a NaN operand
// true and "!=" false: on the slow and the fast path alike.
TEST_F(Fast, NanLastStatementStopsOnBothPaths)
{
    struct Case {
        const char* body;
        int16_t result;
    } cases[] = {
        {"z = pixel:\nz = 1e300*1e300 - 1e300*1e300", 1},
        {"z = pixel:\nz = 1e300*1e300 - 1e300*1e300, |z| < 4", 0},
        {"z = pixel:\nz = 1e300*1e300 - 1e300*1e300, real(z) != 4", 1},
        {"z = pixel:\nz = pixel, z", 0},
    };
    for (const Case& c : cases)
        for (int16_t flag : {90, 322, 0}) {
            SCOPED_TRACE(std::string(c.body) + " debugflag " + std::to_string(flag));
            ASSERT_EQ(load_body(c.body), 0) << shown;
            set_up_with(flag);
            pixel_col = 1;
            pixel_row = 1;
            overflow_flag = 0;
            current_type_entry->pixel_start();
            EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), c.result);
        }
}
}  // namespace

namespace {
using namespace frm_test;

// Folds that keep the slow path's results: each formula's translation after
// the initialisation part, then counts and final z against the slow path.
TEST_F(Fast, FoldsThatMatchTheSlowPath)
{
    struct Case {
        const char* body;
        const char* fast;
    } cases[] = {
        // Products by a real: a constant, an operand's real or imaginary part,
        // on either side.
        {"z = pixel:\nz = z*0.5 + 0.75*z*z + real(pixel)*z + z*imag(pixel) + pixel, |z| <= 4", 
         "load mul_real load mul_real mul_mem add load mul_real add load mul_imag add add_mem store_mod end_compare_mem"},
        // Doubling: the sum of a twice-loaded value, a stored value added to
        // itself, and the products by 2.0 on either side.
        {"z = pixel:\nz = z*z + (pixel + pixel)*0.25, w = z, z = w + w, z = z*2 - 2*pixel, |z| <= 64", 
         "square_loaded load_doubled mul_real add store_keep store_double store_keep double_parts load_times_two sub store_mod end_compare_mem"},
        // abs of a real or imaginary part.
        {"z = pixel:\nz = z*z + pixel - abs(real(pixel)) + abs(imag(z)), |z| <= 4", 
         "square_loaded add_mem load_abs_real sub load_abs_imag add store_mod end_compare_mem"},
        // flip of a real or imaginary part, loaded or computed.
        {"z = pixel:\nz = z*z + pixel + flip(real(z)) - flip(imag(pixel)) + flip(real(z*pixel)) + flip(imag(z*z)), |z| <= 4", 
         "square_loaded add_mem load_flip_real add load_flip_imag sub load mul_mem flip_real add square_loaded flip_imag add store_mod end_compare_mem"},
        // The conditional keep with "<" and "<=" (false gives signed zeros).
        {"z = pixel:\nz = z*z + pixel*(real(z) < 0.5) - z*(imag(z) <= -0.25), |z| <= 4", 
         "square_loaded load real_part keep_if add load_twice unary keep_if sub store_mod end_compare_mem"},
        // The modulus of a difference.
        {"z = pixel:\nz = z*z + pixel, |z - pixel| <= 9", 
         "square_loaded add_mem store_keep mod_diff end_compare_mem"},
        // "<=" against memory joined with the ending "&&".
        {"z = pixel:\nz = z*z + pixel, real(z) > -1.5 && |z| <= 4", 
         "square_loaded add_mem store_keep unary compare_mem load_mod end_lte_and"},
        // Sums with a real or imaginary part from memory, and a comparison
        // against a real part.
        {"z = pixel, c = (9,3):\nz = z*z + pixel - real(pixel) + real(z) - imag(pixel) + imag(z), |z| <= real(c)",
         "square_loaded add_mem sub_real add_real sub_imag_part add_imag_part store_mod end_compare_mem"},
        // ^1 is dropped and ^0 replaces the base by 1.
        {"z = pixel:\nz = z^1*z + pixel^0*pixel, |z| <= 4", 
         "square_loaded load one mul_mem add store_mod end_compare_mem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        use_file(std::string("t {\n") + c.body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        debugflag = 0;
        ASSERT_EQ(load("t"), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        const std::string text = fast_program_text();
        EXPECT_EQ(text.substr(text.find("end_init ") + 9), c.fast);
        compare("t", 0, c.body);
    }
}

// The run square_loaded add_mem store_mod end_compare_mem is called as one
// fragment: with each relation the ending comparison folds, a store into another variable, a constant
// that turns orbits to NaN and one that leaves them, it gives the slow
// path's counts and values.
TEST_F(Fast, TheFusedQuadraticRunMatchesTheSlowPath)
{
    const char* bodies[] = {
        "z = pixel:\nz = z*z + pixel, |z| <= 4",
        "z = pixel:\nz = z*z + pixel, |z| < 4",
        "z = pixel:\nz = z*z + pixel, |z| > 0.01",
        "z = pixel:\nz = z*z + pixel, |z| >= 0.25",
        "z = pixel, w = 0:\nw = z*z + pixel, |w| <= 4",
        "z = pixel, c = (1e200, 1e200):\nz = z*z + c, |z| <= 4",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        use_file(std::string("t {\n") + body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        debugflag = 0;
        ASSERT_EQ(load("t"), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        const std::string text = fast_program_text();
        EXPECT_EQ(text.substr(text.find("end_init ") + 9), "square_loaded add_mem store_mod end_compare_mem");
        compare("t", 0, body);
    }
}
}  // namespace

namespace {
using namespace frm_test;

// ^0 folded replaces the base by 1 + 0i even when the base is zero (where
// the full power would give the zero-base result); ^1 keeps a zero base as
// it is, without the flag.
TEST_F(Fast, PowerFoldsOnAZeroBase)
{
    struct Case {
        const char* body;
        double x;
    } cases[] = {{"z = (pixel*0)^0", 1.0}, {"z = (pixel*0)^1 + 3", 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(load_body(c.body), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        EXPECT_EQ(fast_program_text().find("pwr"), std::string::npos) << fast_program_text();
        pixel_col = pixel_row = 0;
        overflow_flag = 0;
        current_type_entry->pixel_start();
        current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        EXPECT_EQ(formula_vars[VAR_Z].d.x, c.x);
        EXPECT_EQ(formula_vars[VAR_Z].d.y, 0.0);
        EXPECT_EQ(overflow_flag, 0);
    }
}
}  // namespace

namespace {
using namespace frm_test;

// What one orbit step leaves behind: its result, z, the z copied out and the
// jump counter.
struct StepState {
    int16_t result;
    DoubleComplex z, z_out;
    int16_t jumps;
};

bool same_state(const StepState& a, const StepState& b)
{
    return a.result == b.result && std::memcmp(&a.z, &b.z, sizeof a.z) == 0 &&
           std::memcmp(&a.z_out, &b.z_out, sizeof a.z_out) == 0 && a.jumps == b.jumps;
}

// A program that is the fused quadratic run storing z (after an
// initialisation part or without one) gets an orbit routine of its own;
// every step of it leaves what fast_formula_orbit running the same program
// leaves, and the image is the slow path's.  Stores into another variable,
// a statement after the run, and jumps keep fast_formula_orbit.  Cases
// include an increment and a bailout limit read from z itself, and an empty
// initialisation part, whose first step is not the run.
TEST_F(Fast, TheLoneFusedRunGetsAWholeStepRoutineThatStepsAsTheFragmentDoes)
{
    struct Case {
        const char* body;
        bool whole;
    } cases[] = {
        {"z = pixel:\nz = z*z + pixel, |z| <= 4", true},
        {"z = pixel:\nz = z*z + pixel, |z| < 4", true},
        {"z = pixel:\nz = z*z + pixel, |z| > 0.01", true},
        {"z = pixel:\nz = z*z + pixel, |z| >= 0.25", true},
        {"z = z*z + pixel, |z| <= 4", true},
        {":\nz = z*z + pixel, |z| <= 4", true},
        {"z = pixel:\nz = z*z + z, |z| <= 4", true},
        {"z = pixel:\nz = z*z + pixel, |z| <= real(z)", true},
        {"z = pixel:\nz = z*z + pixel, |z| <= real(z) + 2", false},
        {"z = pixel, c = (3, 0):\nz = z*z + pixel, |z| <= real(c)", true},
        {"z = pixel, w = 0:\nw = z*z + pixel, |w| <= 4", false},
        {"z = pixel:\nz = z*z + pixel, w = z, |z| <= 4", false},
        {"z = pixel:\nif (real(z) > 9)\nz = 0\nendif\nz = z*z + pixel, |z| <= 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        use_file(std::string("t {\n") + c.body + "\n}\n");
        debugflag = 0;
        ASSERT_EQ(load("t"), 0) << shown;
        ASSERT_EQ(formula_setup_float(), 1);
        ASSERT_EQ(fast_parser_active, 1);
        const OrbitStepFn bound = current_type_entry->orbit_step;
        EXPECT_TRUE(fast_orbit_step(bound));
        EXPECT_EQ(bound != fast_formula_orbit, c.whole) << fast_program_text();
        // Step by step, the bound routine against the general loop; also with
        // LastInitOp 0, as a slow pixel start leaves it for an entry opening
        // with ":", where a pixel's first step starts before the run.
        const int16_t compiled_last_init = LastInitOp;
        auto steps = [&](OrbitStepFn step) {
            std::vector<StepState> out;
            // The same start for both: z (a program without an initialisation
            // part goes on from it) and the last result (a step that ends
            // before the run returns it), from one general step at (0, 0).
            const int16_t last_init = LastInitOp;
            LastInitOp = compiled_last_init;
            formula_vars[VAR_Z].d = {0.0, 0.0};
            current_type_entry->orbit_step = fast_formula_orbit;
            run(1);
            formula_vars[VAR_Z].d = {0.0, 0.0};
            LastInitOp = last_init;
            current_type_entry->orbit_step = step;
            each_pixel([&] {
                for (int n = 0; n < 40; ++n) {
                    z_new_float = {-7.0, -7.0};
                    jump_index = -1;
                    const int16_t r = step(nullptr, nullptr, nullptr);
                    out.push_back({r, formula_vars[VAR_Z].d, z_new_float, jump_index});
                    if (r != 0) break;
                }
            });
            current_type_entry->orbit_step = bound;
            return out;
        };
        for (int16_t last_init : {compiled_last_init, int16_t{0}}) {
            SCOPED_TRACE(testing::Message() << "LastInitOp " << last_init);
            LastInitOp = last_init;
            const std::vector<StepState> general = steps(fast_formula_orbit), own = steps(bound);
            ASSERT_EQ(own.size(), general.size());
            for (size_t i = 0; i < own.size(); ++i)
                ASSERT_TRUE(same_state(own[i], general[i])) << "step " << i;
        }
        LastInitOp = compiled_last_init;
        compare("t", 0, c.body);
    }
}

// The square's imaginary part is the doubled y times x: for every pair of
// special parts (signed zeros, the smallest subnormal, the largest and
// huge values, infinities, NaNs of both signs and another payload) one step
// of the fast quadratic leaves z, the z copied out and the result bit for
// bit as the slow path's multiply kernel does.
TEST_F(Fast, TheFusedSquareMatchesTheKernelOnSpecialValues)
{
    auto bits = [](uint64_t b) {
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    };
    const double values[] = {0.0,       -0.0,     1.0,      -1.5,      0.1,
                             1e300,     -1e300,   1e-300,   1.5e-162,  bits(1),
                             bits(0x8000000000000001ull), DBL_MAX, -DBL_MAX, HUGE_VAL, -HUGE_VAL,
                             bits(0x7ff8000000000000ull), bits(0xfff8000000000000ull),
                             bits(0x7ff8000000000123ull), bits(0xfff4000000000000ull)};
    use_file("t {\nz = pixel:\nz = z*z + pixel, |z| <= 4\n}\n");
    auto one_step = [&](int16_t flag, double x, double y) {
        EXPECT_EQ(load("t"), 0) << shown;
        set_up_with(flag);
        pixel_col = 3;
        pixel_row = 2;
        overflow_flag = 0;
        current_type_entry->pixel_start();
        formula_vars[VAR_Z].d = {x, y};
        const int16_t r = current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        return StepState{r, formula_vars[VAR_Z].d, z_new_float, 0};
    };
    for (double x : values)
        for (double y : values) {
            SCOPED_TRACE(testing::Message() << "z = " << x << ", " << y);
            const StepState slow = one_step(90, x, y), fast = one_step(0, x, y);
            EXPECT_TRUE(same_state(fast, slow)) << fast.z.x << "," << fast.z.y << " vs " << slow.z.x << ","
                                                << slow.z.y;
        }
}
}  // namespace
