/*
 * Checks the table of named functions and the four slots that select from it. A slot is a row
 * index plus three operation pointers, one per arithmetic, and the pointers must match the row the
 * index names. The tests cover the row order, the starting selection, choosing by name and
 * refilling the slots from their indexes.
 */
#include "formulas/fn_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Saves all four slots and restores them when the scope ends, even after a failed assertion.
// Without it a test that reselects functions would spoil the check of the starting selection,
// should that run later.
class SlotScope {
public:
    SlotScope()
    {
        std::memcpy(index_, trig_fn_index, sizeof index_);
        std::memcpy(f_, chosen_fn_float, sizeof f_);
        std::memcpy(m_, chosen_fn_mefloat, sizeof m_);
        std::memcpy(x_, chosen_fn_fixed, sizeof x_);
    }
    ~SlotScope()
    {
        std::memcpy(trig_fn_index, index_, sizeof index_);
        std::memcpy(chosen_fn_float, f_, sizeof f_);
        std::memcpy(chosen_fn_mefloat, m_, sizeof m_);
        std::memcpy(chosen_fn_fixed, x_, sizeof x_);
    }

private:
    uint8_t index_[4];
    FormulaOpFn f_[4], m_[4], x_[4];
};

void expect_slot_follows_its_row(int k)
{
    const TrigFnEntry& row = trig_fn_table[trig_fn_index[k]];
    EXPECT_EQ(chosen_fn_float[k], row.float_op) << k;
    EXPECT_EQ(chosen_fn_mefloat[k], row.mefloat_op) << k;
    EXPECT_EQ(chosen_fn_fixed[k], row.fixed_op) << k;
}

TEST(FnTable, RowsInOrder)
{
    const char* names[] = {"sin",  "cosxx", "sinh",  "cosh", "exp",   "log",   "sqr",  "recip", "ident", "cos",  "tan",
                           "tanh", "cotan", "cotanh", "flip", "conj", "zero", "asin", "asinh", "acos",  "acosh", "atan",
                           "atanh", "cabs", "abs",   "sqrt", "floor", "ceil", "trunc", "round", "one"};
    // Must be an ASSERT: a shorter table would otherwise be read past its end in the loop.
    ASSERT_EQ(trig_fn_table_size, 31);
    for (int i = 0; i < 31; ++i) EXPECT_STREQ(trig_fn_table[i].name, names[i]) << i;
    // ident uses one operation for all three arithmetics.
    EXPECT_EQ(trig_fn_table[8].fixed_op, trig_fn_table[8].float_op);
    EXPECT_EQ(trig_fn_table[8].float_op, trig_fn_table[8].mefloat_op);
    EXPECT_EQ(trig_fn_table[0].float_op, &formula_sin_float);
    EXPECT_EQ(trig_fn_table[30].fixed_op, &formula_one_fixed);
}

TEST(FnTable, StartsWithSinSqrSinhCosh)
{
    const uint8_t expect[4] = {0, 6, 2, 3};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(trig_fn_index[k], expect[k]);
        expect_slot_follows_its_row(k);
    }
}

TEST(FnTable, SelectionByName)
{
    SlotScope scope;
    struct Case {
        int16_t slot;
        const char* name;
        int expected_index;   // -1: unchanged
    } cases[] = {
        {1, "COSXX", 1},          // capitals
        {0, "sqr/whatever", 6},   // cut at the slash
        {2, "sinhxx", -1},        // six characters that name no row
        {3, "cotanhzzz", 13},     // only the first six characters count
        {0, "flip", 14},
        {2, "nosuch", -1},
        {3, "cos", 9},            // whole-name match, not a prefix of cosxx or cosh
    };
    for (const auto& c : cases) {
        // A name that matches no row must leave the slot's index as it was, and its pointers still
        // in step with it.
        uint8_t before = trig_fn_index[c.slot];
        select_trig_function(c.slot, c.name);
        EXPECT_EQ(trig_fn_index[c.slot], c.expected_index < 0 ? before : c.expected_index) << c.name;
        expect_slot_follows_its_row(c.slot);
    }
}

int calls = 0;
// Placed in the slots to show whether applying a selection calls an operation instead of just
// storing it.
void counting_op() { ++calls; }

TEST(FnTable, ApplyingAnySlotOutsideZeroToThreeAppliesAll)
{
    SlotScope scope;
    for (int k = 0; k < 4; ++k) {
        chosen_fn_float[k] = counting_op;
        chosen_fn_fixed[k] = counting_op;
        chosen_fn_mefloat[k] = counting_op;
    }
    // Only the indexes change here, so the pointers are out of step until apply_trig_function(7)
    // refills all four slots. Row 25 is sqrt.
    trig_fn_index[0] = 4;
    trig_fn_index[3] = 25;
    apply_trig_function(7);
    for (int k = 0; k < 4; ++k) expect_slot_follows_its_row(k);
    EXPECT_EQ(chosen_fn_float[3], &formula_sqrt_float);
    EXPECT_EQ(calls, 0);
}

}  // namespace
