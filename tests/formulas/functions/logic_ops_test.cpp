// Comparisons, logic, jumps and the random generator of the formula
// machine, and the starfield's star value.
#include <cstdint>
#include <limits>
#include <set>

#include "formulas/functions/formula_ops_fixture.h"
#include "platform/runtime.h"
#include "platform/timers.h"

namespace {

using namespace formula_ops_test;

enum RelIndex { LT, GT, LE, GE, EQ, NE };
const Ops relations[6] = {
    {{formula_lt_float, formula_lt_mefloat, formula_lt_fixed}},
    {{formula_gt_float, formula_gt_mefloat, formula_gt_fixed}},
    {{formula_lte_float, formula_lte_mefloat, formula_lte_fixed}},
    {{formula_gte_float, formula_gte_mefloat, formula_gte_fixed}},
    {{formula_eq_float, formula_eq_mefloat, formula_eq_fixed}},
    {{formula_ne_float, formula_ne_mefloat, formula_ne_fixed}},
};
const char* const relation_names[6] = {"<", ">", "<=", ">=", "==", "!="};

// The truth value a comparison writes, as it stands in the slot.
void expect_truth(const FormulaValue& v, Arith a, bool want)
{
    switch (a) {
    case D:
        EXPECT_EQ(v.d.x, want ? 1.0 : 0.0);
        EXPECT_EQ(v.d.y, 0.0);
        break;
    case M: {
        const MeFloat one = *mefloat_from_fixed(1, 0);
        const MeFloat x = mefloat_from_bytes(v.m), y = mefloat_from_bytes(v.m + 6);
        if (want) {
            EXPECT_TRUE(x == one);
        } else {
            EXPECT_EQ(x.mant, 0u);
        }
        EXPECT_EQ(y.mant, 0u);
        break;
    }
    case F:
        EXPECT_EQ(v.l.x, want ? fixed_one : 0);
        EXPECT_EQ(v.l.y, 0);
        break;
    }
}

TEST_F(FormulaOpsTest, ComparisonsLookAtRealPartsOnly)
{
    const struct {
        Z z1, z2;
        bool want[6];   // < > <= >= == !=
    } cases[] = {
        {{1, 0}, {2, 0}, {1, 0, 1, 0, 0, 1}},
        {{2, 0}, {1, 0}, {0, 1, 0, 1, 0, 1}},
        {{1, 5}, {1, -3}, {0, 0, 1, 1, 1, 0}},
        {{-0.5, 0}, {0.25, 9}, {1, 0, 1, 0, 0, 1}},
        {{-2, 0}, {-1, 0}, {1, 0, 1, 0, 0, 1}},    // two negatives: the larger magnitude is less
        {{-1, 4}, {-1, -4}, {0, 0, 1, 1, 1, 0}},
        {{0, 0}, {-0.25, 0}, {0, 1, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        for (Arith a : {D, M, F}) {
            for (int r = 0; r < 6; ++r) {
                SCOPED_TRACE(std::to_string(c.z1.x) + relation_names[r] + std::to_string(c.z2.x) + " in " +
                             arith_name(a));
                set_shift(a == F ? 24 : 16);
                run2(a, relations[r].op[a], c.z1, c.z2);
                expect_truth(*operand_top, a, c.want[r]);
            }
        }
    }
}

// A NaN operand: the unordered compare makes "<", "<=" and "==" true.
TEST_F(FormulaOpsTest, DoubleComparisonsWithANaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bool want[6] = {true, false, true, false, true, false};
    for (int side = 0; side < 2; ++side) {
        for (int r = 0; r < 6; ++r) {
            SCOPED_TRACE(std::string(relation_names[r]) + (side ? " NaN on the right" : " NaN on the left"));
            const Z n = {nan, 0}, one = {1, 0};
            run2(D, relations[r].op[D], side ? one : n, side ? n : one);
            expect_truth(*operand_top, D, want[r]);
        }
    }
}

// Truth tests: -0.0 and NaN are false in double, a zero mantissa is false
// in mantissa-exponent whatever the sign word says; imaginary parts never
// count.  Jump-if-false jumps on each false value.
TEST_F(FormulaOpsTest, TruthOfTheRealPart)
{
    JumpRecord saved = jump_records[0];
    jump_records[0] = {1, 40, 7, 3, 5};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Arith a;
        Z z;
        uint16_t me_sign_word;   // M: replaces the real part's sign word when non-zero
        bool truth;
    } cases[] = {
        {"double -0", D, {-0.0, 1}, 0, false},     {"double NaN", D, {nan, 1}, 0, false},
        {"double 1e-300", D, {1e-300, 0}, 0, true}, {"double -2", D, {-2, 0}, 0, true},
        {"mefloat 0 with sign", M, {0, 3}, 0xBFFF, false}, {"mefloat -1", M, {-1, 0}, 0, true},
        {"fixed 0", F, {0, 5}, 0, false},          {"fixed -1 unit", F, {-1.0 / 65536, 0}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_shift(16);
        reset();
        push(c.a, c.z);
        if (c.me_sign_word) {
            operand_top->m[0] = static_cast<uint8_t>(c.me_sign_word);
            operand_top->m[1] = static_cast<uint8_t>(c.me_sign_word >> 8);
        }
        const FormulaOpFn jump_if_false[3] = {formula_jump_if_false_float, formula_jump_if_false_mefloat,
                                              formula_jump_if_false_fixed};
        const FormulaOpFn jump_if_true[3] = {formula_jump_if_true_float, formula_jump_if_true_mefloat,
                                             formula_jump_if_true_fixed};
        for (int which = 0; which < 2; ++which) {
            jump_index = 0;
            op_index = 12;
            Loadptr = Storeptr = 1;
            FormulaValue* const top = operand_top;
            (which == 0 ? jump_if_false : jump_if_true)[c.a]();
            const bool jumped = which == 0 ? !c.truth : c.truth;
            EXPECT_EQ(operand_top, top) << "a jump only reads the top";
            EXPECT_EQ(jump_index, jumped ? 5 : 1);
            EXPECT_EQ(op_index, jumped ? 40 : 12);
            EXPECT_EQ(Loadptr, jumped ? 7 : 1);
            EXPECT_EQ(Storeptr, jumped ? 3 : 1);
        }
    }
    jump_records[0] = saved;
}

// || and && take both operands as they stand (both were computed before):
// no short cut, so neither moves the instruction, load, store or jump
// counters, whatever the left operand is.
TEST_F(FormulaOpsTest, OrAndAnd)
{
    const Ops op_or = {{formula_or_float, formula_or_mefloat, formula_or_fixed}};
    const Ops op_and = {{formula_and_float, formula_and_mefloat, formula_and_fixed}};
    const Z values[2] = {{0, 7}, {-3, 0}};   // false (imaginary part ignored), true
    for (Arith a : {D, M, F}) {
        for (int p = 0; p < 2; ++p) {
            for (int q = 0; q < 2; ++q) {
                SCOPED_TRACE(std::string(arith_name(a)) + " " + std::to_string(p) + std::to_string(q));
                op_index = 9;
                Loadptr = 4;
                Storeptr = 2;
                jump_index = 1;
                run2(a, op_or.op[a], values[p], values[q]);
                expect_truth(*operand_top, a, p || q);
                run2(a, op_and.op[a], values[p], values[q]);
                expect_truth(*operand_top, a, p && q);
                EXPECT_EQ(op_index, 9);
                EXPECT_EQ(Loadptr, 4);
                EXPECT_EQ(Storeptr, 2);
                EXPECT_EQ(jump_index, 1);
            }
        }
    }
}

// A hand-made program for
//     c = 0 : if (a < b) c = c + one else c = c + two endif
// run by a small loop the way the formula run loop steps: each operation,
// then op_index + 1.  Records: the if's test (goes to the else jump, next
// record the endif), the else jump (goes to the endif's skip, next record
// past it), the endif.
TEST_F(FormulaOpsTest, JumpsFollowTheRecordTable)
{
    JumpRecord saved[3] = {jump_records[0], jump_records[1], jump_records[2]};
    for (Arith a : {D, M, F}) {
        const FormulaOpFn lt[3] = {formula_lt_float, formula_lt_mefloat, formula_lt_fixed};
        const FormulaOpFn add[3] = {formula_add_float, formula_add_mefloat, formula_add_fixed};
        const FormulaOpFn jf[3] = {formula_jump_if_false_float, formula_jump_if_false_mefloat,
                                   formula_jump_if_false_fixed};
        const FormulaOpFn program[] = {
            formula_load,   // 0 zero
            formula_store,  // 1 c =
            formula_clear,  // 2
            formula_end_init,   // 3 ":"
            formula_load,   // 4 a
            formula_load,   // 5 b
            lt[a],          // 6
            jf[a],          // 7 if            record 0
            formula_clear,  // 8
            formula_load,   // 9 c
            formula_load,   // 10 one
            add[a],         // 11
            formula_store,  // 12 c =
            formula_jump,   // 13 else         record 1
            formula_clear,  // 14
            formula_load,   // 15 c
            formula_load,   // 16 two
            add[a],         // 17
            formula_store,  // 18 c =
            formula_jump_skip,   // 19 endif   record 2
            formula_clear,  // 20
        };
        const int16_t n = sizeof program / sizeof program[0];
        jump_records[0] = {1, 13, 5, 2, 2};   // to the else jump; Loadptr/Storeptr of the else branch
        jump_records[1] = {3, 19, 7, 3, 3};  // to the skip; past the else branch
        jump_records[2] = {4, 0, 0, 0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(std::string(arith_name(a)) + (pass ? " a > b" : " a < b"));
            set_shift(16);
            FormulaValue zero{}, va{}, vb{}, one{}, two{}, c{};
            put(zero, a, {0, 0});
            put(va, a, {pass ? 5.0 : 1.0, 0});
            put(vb, a, {3, 0});
            put(one, a, {1, 0});
            put(two, a, {2, 0});
            FormulaValue* loads[] = {&zero, &va, &vb, &c, &one, &c, &two};
            FormulaValue* stores[] = {&c, &c, &c};
            load_refs = loads;
            store_refs = stores;
            Loadptr = Storeptr = 0;
            jump_index = 0;
            reset();
            for (op_index = 0; op_index < n; ++op_index) program[op_index]();
            EXPECT_EQ(LastInitOp, 3);
            EXPECT_EQ(init_jump_index, 0);
            EXPECT_EQ(jump_index, 3);
            EXPECT_EQ(Loadptr, 7);
            EXPECT_EQ(Storeptr, 3);
            EXPECT_EQ(get(c, a).x, pass ? 2.0 : 1.0);
            EXPECT_EQ(operand_top, formula_stack);
        }
    }
    for (int i = 0; i < 3; ++i) jump_records[i] = saved[i];
}

// An elseif chain by hand,
//     if (a < b) c = one elseif (a < d) c = two else c = three endif
// in the layout the compiler gives it: the elseif ends the branch before with
// a jump, then a separator and its own test.  Each record's next index
// carries the run to the record of the following jump; every branch leaves
// the counters at the same place past the endif.
TEST_F(FormulaOpsTest, ElseifChainFollowsTheRecordTable)
{
    JumpRecord saved[5];
    std::memcpy(saved, jump_records, sizeof saved);
    const FormulaOpFn program[] = {
        formula_load,                  // 0 a
        formula_load,                  // 1 b
        formula_lt_float,              // 2
        formula_jump_if_false_float,   // 3 if          record 0
        formula_clear,                 // 4
        formula_load,                  // 5 one
        formula_store,                 // 6 c =
        formula_jump,                  // 7 elseif      record 1
        formula_clear,                 // 8
        formula_load,                  // 9 a
        formula_load,                  // 10 d
        formula_lt_float,              // 11
        formula_jump_if_false_float,   // 12 its test   record 2
        formula_clear,                 // 13
        formula_load,                  // 14 two
        formula_store,                 // 15 c =
        formula_jump,                  // 16 else       record 3
        formula_clear,                 // 17
        formula_load,                  // 18 three
        formula_store,                 // 19 c =
        formula_jump_skip,             // 20 endif      record 4
        formula_clear,                 // 21
    };
    const int16_t n = sizeof program / sizeof program[0];
    jump_records[0] = {1, 7, 3, 1, 2};    // to the elseif's separator; its test's record next
    jump_records[1] = {2, 20, 7, 3, 5};   // past the endif
    jump_records[2] = {2, 16, 6, 2, 4};   // to the else branch; the endif's record next
    jump_records[3] = {3, 20, 7, 3, 5};   // past the endif
    jump_records[4] = {4, 0, 0, 0, 0};
    const struct {
        double a;
        double want;
        int executed;   // instructions run
    } cases[] = {{1, 1, 9}, {4, 2, 14}, {6, 3, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        FormulaValue va{}, vb{}, vd{}, one{}, two{}, three{}, vc{};
        put(va, D, {c.a, 0});
        put(vb, D, {3, 0});
        put(vd, D, {5, 0});
        put(one, D, {1, 0});
        put(two, D, {2, 0});
        put(three, D, {3, 0});
        FormulaValue* loads[] = {&va, &vb, &one, &va, &vd, &two, &three};
        FormulaValue* stores[] = {&vc, &vc, &vc};
        load_refs = loads;
        store_refs = stores;
        Loadptr = Storeptr = 0;
        jump_index = 0;
        reset();
        int executed = 0;
        for (op_index = 0; op_index < n; ++op_index, ++executed) program[op_index]();
        EXPECT_EQ(get(vc, D).x, c.want);
        EXPECT_EQ(executed, c.executed);
        EXPECT_EQ(jump_index, 5);
        EXPECT_EQ(Loadptr, 7);
        EXPECT_EQ(Storeptr, 3);
        EXPECT_EQ(operand_top, formula_stack);
    }
    std::memcpy(jump_records, saved, sizeof saved);
}

// ---- Random numbers ----

// An independent copy of the run time's generator.
struct Lcg {
    uint32_t seed;
    int next()
    {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    }
};
uint32_t reference_step(uint32_t& state, Lcg& g)
{
    state ^= (state << 15) + static_cast<uint32_t>(g.next());
    return state;
}
// The formula generator after srand's seeding from the two words.
uint32_t seeded_state(uint32_t w0, uint32_t w1, Lcg& g)
{
    uint32_t state = w0 ^ w1;
    g.seed = ((state >> 16) ^ (state & 0xFFFF)) & 0xFFFF;
    for (int i = 0; i < 3; ++i) reference_step(state, g);
    return state;
}

// A run-time seed whose next rand() is 0.
uint32_t seed_before_zero()
{
    uint32_t inv = 214013u;   // Newton iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inv *= 2u - 214013u * inv;
    return (0u - 2531011u) * inv;
}

class FormulaRandomTest : public FormulaOpsTest {
protected:
    void SetUp() override
    {
        FormulaOpsTest::SetUp();
        saved_state_ = formula_rand_state;
        saved_seed_ = rand_state();
    }
    void TearDown() override
    {
        formula_rand_state = saved_state_;
        set_rand_state(saved_seed_);
        FormulaOpsTest::TearDown();
    }
    uint32_t saved_state_ = 0, saved_seed_ = 0;
};

TEST_F(FormulaRandomTest, RunTimeGeneratorAndStep)
{
    srand(1);
    for (int want : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(rand(), want);

    set_rand_state(seed_before_zero());
    formula_rand_state = 0;
    EXPECT_EQ(formula_rand_next(), 0u);
    set_rand_state(seed_before_zero());
    formula_rand_state = 1;
    EXPECT_EQ(formula_rand_next(), 32769u);
    EXPECT_EQ(formula_rand_state, 32769u);
}

// The seed words of the three srand operations, the state they seed, and
// the rand value each copies into the top.
TEST_F(FormulaRandomTest, SrandSeedWords)
{
    MeFloat mx = *mefloat_from_double(-1.0);
    MeFloat my = *mefloat_from_double(0.375);
    const auto me_word = [](MeFloat v) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v.exp))) ^ v.mant;
    };
    const struct {
        const char* name;
        Arith a;
        int16_t shift;
        Z z;
        uint32_t w0, w1;
    } cases[] = {
        {"double 0.5+0.25i at 16", D, 16, {0.5, 0.25}, 32768, 16384},
        {"double -1.5 at 24", D, 24, {-1.5, 0}, static_cast<uint32_t>(-(3 << 23)), 0},
        {"double 2^32+1 wraps", D, 16, {65537.0, 0}, 65536u * 65537u, 0},
        {"mefloat -1+0.375i", M, 16, {-1, 0.375}, me_word(mx), me_word(my)},
        {"fixed 0", F, 16, {0, 0}, 0, 0},
        {"fixed 1.5-2i at 24", F, 24, {1.5, -2}, 3u << 23, static_cast<uint32_t>(-(2 << 24))},
    };
    const FormulaOpFn srand_op[3] = {formula_srand_float, formula_srand_mefloat, formula_srand_fixed};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_shift(c.shift);
        srand_called = 0;
        formula_rand_state = 0xDEADBEEF;
        Lcg g{0};
        uint32_t state = seeded_state(c.w0, c.w1, g);
        const uint32_t p = reference_step(state, g) >> (32 - c.shift);
        const uint32_t q = reference_step(state, g) >> (32 - c.shift);
        reset();
        push(c.a, c.z);
        srand_op[c.a]();
        EXPECT_EQ(srand_called, 1);
        EXPECT_EQ(formula_rand_state, state);
        EXPECT_EQ(rand_state(), g.seed);
        const Z want = {std::ldexp(double(p), -c.shift), std::ldexp(double(q), -c.shift)};
        const Z top = get(*operand_top, c.a), var = get(vars_[formula_var_rand], c.a);
        EXPECT_NEAR(top.x, want.x, c.a == M ? 1e-9 : 0);
        EXPECT_NEAR(top.y, want.y, c.a == M ? 1e-9 : 0);
        EXPECT_EQ(top.x, var.x);
        EXPECT_EQ(top.y, var.y);
    }
}

// A second srand in the same formula keeps the state; it only reseeds rand
// from it.
TEST_F(FormulaRandomTest, SecondSrandKeepsTheState)
{
    set_shift(16);
    srand_called = 0;
    reset();
    push(F, {0, 0});
    formula_srand_fixed();   // srand(0): state 0, rand seeded with 0
    const uint32_t after_first = formula_rand_state;
    Lcg g{0};
    uint32_t state = seeded_state(0, 0, g);
    reference_step(state, g);
    reference_step(state, g);
    EXPECT_EQ(after_first, state);

    reset();
    push(F, {3.25, -7});
    formula_srand_fixed();
    g.seed = ((state >> 16) ^ (state & 0xFFFF)) & 0xFFFF;
    for (int i = 0; i < 5; ++i) reference_step(state, g);
    EXPECT_EQ(formula_rand_state, state);
}

TEST_F(FormulaRandomTest, DrawsLieInTheirRanges)
{
    srand(777);
    formula_rand_state = 12345;
    for (int16_t shift : {16, 24, 29}) {
        SCOPED_TRACE(shift);
        set_shift(shift);
        std::set<int32_t> seen;
        for (int i = 0; i < 500; ++i) {
            formula_rand_fixed();
            const FixedComplex r = vars_[formula_var_rand].l;
            ASSERT_GE(r.x, 0);
            ASSERT_LT(r.x, fixed_one);
            ASSERT_GE(r.y, 0);
            ASSERT_LT(r.y, fixed_one);
            seen.insert(r.x);
            formula_rand_float();
            const DoubleComplex d = vars_[formula_var_rand].d;
            ASSERT_GE(d.x, 0.0);
            ASSERT_LT(d.x, 1.0);
            ASSERT_GE(d.y, 0.0);
            ASSERT_LT(d.y, 1.0);
            formula_rand_mefloat();
            const Z m = get(vars_[formula_var_rand], M);
            ASSERT_GE(m.x, 0.0);
            ASSERT_LT(m.x, 1.0);
        }
        EXPECT_GT(seen.size(), 400u);
    }
}

// Seeding from the scripted clock: srand of the low 16 bits of the seconds,
// three steps of the state (not reseeded), the use flag set.
TEST_F(FormulaRandomTest, SeedFromTheClock)
{
    manual_clock_on(0x12345678);
    formula_rand_state = 99;
    formula_uses_rand = 0;
    formula_rand_seed_clock();
    manual_clock_off();
    Lcg g{0x5678};
    uint32_t state = 99;
    for (int i = 0; i < 3; ++i) reference_step(state, g);
    EXPECT_EQ(formula_rand_state, state);
    EXPECT_EQ(rand_state(), g.seed);
    EXPECT_EQ(formula_uses_rand, 1);
    EXPECT_EQ(srand_called, 0);
}

// With clump 0 every pixel is a star with chance 1 / (density + 1), in any
// colour; a star's value lies in 0..n and is mostly near n.
TEST_F(FormulaRandomTest, StarValue)
{
    const int16_t saved[3] = {star_distribution, star_slope, star_offset};
    const int32_t saved_clump = star_clump;
    srand(4242);
    star_clump = 0;
    star_offset = 0;
    const int16_t n = 256;
    for (int16_t density : {1, 30, 100}) {
        SCOPED_TRACE(density);
        star_distribution = density;
        star_slope = 5;
        const int trials = 20000;
        int stars = 0, near_top = 0;
        for (int i = 0; i < trials; ++i) {
            const int16_t v = normal_random_value(static_cast<int16_t>(i % n), n);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
            if (v != 0) ++stars;
            if (v > n / 2) ++near_top;
        }
        const double p = 1.0 / (density + 1), mean = trials * p, sd = std::sqrt(trials * p * (1 - p));
        EXPECT_NEAR(stars, mean, 5 * sd);
        EXPECT_GT(near_top, stars / 2);
    }
    // Full clumpiness: the top colour is a star far more often than colour 0.
    star_clump = 65536;
    star_distribution = 30;
    int low = 0, high = 0;
    for (int i = 0; i < 20000; ++i) {
        low += normal_random_value(0, n) != 0;
        high += normal_random_value(n - 1, n) != 0;
    }
    EXPECT_GT(high, 5 * low);
    star_distribution = saved[0];
    star_slope = saved[1];
    star_offset = saved[2];
    star_clump = saved_clump;
}

}  // namespace
