// The type table's invariants and the two parameter queries.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "formulas/type_table.h"
#include "formulas/type_routines.h"
#include "type_state_fixture.h"

namespace {
// Checks the type table as data, then the queries that read it. The plain tests walk
// fractalspecific by index and verify that names, twin links, flags and companion tables agree
// with each other, with spot checks on single rows. A leading star in a name marks a row that is
// expected to be the floating-point twin of the row with the same unstarred name. The query tests
// use the state fixture because their answers also depend on the current type and the formula
// usage flags.
bool starred(const FractalTypeEntry& row) { return row.name[0] == '*'; }

// The table has no stored length: the scan stops at the entry whose type is -1, so that entry must
// stay last.
bool in_alt_math_table(int16_t type)
{
    for (int i = 0; alt_math_table[i].type != -1; ++i)
        if (alt_math_table[i].type == type)
            return true;
    return false;
}

bool in_more_params_table(int16_t type)
{
    for (int i = 0; more_params_table[i].type != -1; ++i)
        if (more_params_table[i].type == type)
            return true;
    return false;
}
}

TEST(TypeTable, RowCountNamesAndEndMarker)
{
    std::set<std::string> names;
    for (int i = 0; i < num_fractal_types; ++i) {
        // This has to stop the test before the insert, because building a std::string from a null
        // pointer is undefined.
        ASSERT_NE(fractalspecific[i].name, nullptr) << i;
        names.insert(fractalspecific[i].name);
    }
    // The set drops duplicates, so 173 names from rows 0 to 172 leave no room for a repeat.
    EXPECT_EQ(names.size(), 173u);   // every name is distinct
    EXPECT_EQ(fractalspecific[num_fractal_types].name, nullptr);
    // Spot checks of the index order that saved images depend on.
    EXPECT_STREQ(fractalspecific[0].name, "mandel");
    EXPECT_STREQ(fractalspecific[72].name, "formula");
    EXPECT_STREQ(fractalspecific[114].name, "*quon's_error");
    EXPECT_STREQ(fractalspecific[172].name, "dividebrot5");
}

TEST(TypeTable, TwinsPointBack)
{
    for (int16_t i = 0; i < num_fractal_types; ++i) {
        const FractalTypeEntry& row = fractalspecific[i];
        // A negative index means no twin, while 0 is a real link to mandel, hence the comparison
        // with >= 0. Following float_twin twice must return to the starting row.
        if (row.float_twin >= 0) {
            EXPECT_EQ(fractalspecific[row.float_twin].float_twin, i) << row.name;
        }
        if (row.julia_twin >= 0) {
            EXPECT_EQ(fractalspecific[row.julia_twin].mandel_twin, i) << row.name;
        }
        if (row.mandel_twin >= 0) {
            // Row 0 has a single julia_twin, which names row 1, so the links from 144 and 145
            // cannot be answered by a link back.
            if (i == 144 || i == 145) {   // julia_inverse points at mandel, which points at julia
                EXPECT_EQ(row.mandel_twin, 0);
                EXPECT_EQ(fractalspecific[0].julia_twin, 1);
            } else {
                EXPECT_EQ(fractalspecific[row.mandel_twin].julia_twin, i) << row.name;
            }
        }
    }
}

TEST(TypeTable, StarredRowsAndTheirFixedTwins)
{
    int stars = 0, escape_rows = 0, listed_plain = 0;
    for (int16_t i = 0; i < num_fractal_types; ++i) {
        const FractalTypeEntry& row = fractalspecific[i];
        // Counted ahead of the star filter, so the total of 117 covers starred and plain rows
        // alike.
        if (row.calc_routine == escape_time_pixel)
            ++escape_rows;
        if (!starred(row)) {
            if (row.fractal_flags & FT_LISTED)
                ++listed_plain;
            continue;
        }
        ++stars;
        if (i == 27) {   // *ifs3d has no twin
            EXPECT_EQ(row.float_twin, -1);
            continue;
        }
        ASSERT_GE(row.float_twin, 0) << row.name;
        // Adding 1 to the name skips the star, so the twin must carry exactly the remaining text.
        EXPECT_STREQ(fractalspecific[row.float_twin].name, row.name + 1);
        EXPECT_EQ(row.isinteger, 0) << row.name;
    }
    // With 66 of the 173 rows starred, 107 are plain; 105 of those are listed, which leaves
    // exactly two plain rows withheld.
    EXPECT_EQ(stars, 66);
    EXPECT_EQ(escape_rows, 117);
    EXPECT_EQ(listed_plain, 105);
    // test and julia_inverse are never offered.
    EXPECT_EQ(fractalspecific[11].fractal_flags, 0);
    EXPECT_FALSE(fractalspecific[144].fractal_flags & FT_LISTED);
    EXPECT_FALSE(fractalspecific[145].fractal_flags & FT_LISTED);
}

TEST(TypeTable, CompanionTablesMatchTheFlags)
{
    for (int16_t i = 0; i < num_fractal_types; ++i) {
        const uint16_t flags = fractalspecific[i].fractal_flags;
        // This holds in both directions: a flag without an entry fails just as an entry without a
        // flag does. The extra-parameter check below is looser, since row 171 may carry its flag
        // alone.
        EXPECT_EQ(bool(flags & FT_ARBITRARY_PRECISION), in_alt_math_table(i)) << i;
        if (in_more_params_table(i)) {
            EXPECT_TRUE(flags & FT_MORE_PARAMS) << i;
        } else if (flags & FT_MORE_PARAMS) {
            EXPECT_EQ(i, 171) << "only latoocarfian has the flag without a row";
        }
    }
}

TEST(TypeTable, CornersAreSinglePrecisionAndDefaultsFollowTheRows)
{
    // Widening a float to double is exact, so the expected values are the rounded singles written
    // out in full. A plain 3.7 would not equal the third one, 3.700000047683716.
    EXPECT_EQ(static_cast<double>(fractalspecific[12].corner_defaults[0]), -1.3333333730697632);
    EXPECT_EQ(static_cast<double>(fractalspecific[167].corner_defaults[0]), -82.93367004394531);
    EXPECT_EQ(static_cast<double>(fractalspecific[98].corner_defaults[1]), 3.700000047683716);
    // julia_inverse's unprompted fourth default; cellular's rule; frothybasin's A.
    EXPECT_EQ(fractalspecific[144].param_default[3], 1024.0);
    EXPECT_EQ(fractalspecific[145].param_default[3], 1024.0);
    // Parameter defaults need more than single precision, unlike the corners: above 2^31 a float
    // steps by 256, and 3311100320 is not a multiple of 256.
    EXPECT_EQ(fractalspecific[142].param_default[1], 3311100320.0);
    EXPECT_EQ(fractalspecific[153].param_default[2], 1.028713768218725);
    EXPECT_EQ(fractalspecific[0].param_default[2], 0.0);
    // "Z" and "P" expand to their prompt pairs; "|" prompts kept whole.
    EXPECT_STREQ(fractalspecific[0].param_prompt[1], "Imaginary Perturbation of Z(0)");
    EXPECT_STREQ(fractalspecific[1].param_prompt[0], "Real Part of Parameter");
    EXPECT_STREQ(fractalspecific[149].param_prompt[2], "Degree = 0 | >= 2 | <= -3");
    EXPECT_STREQ(fractalspecific[142].param_prompt[0], "#Initial String | 0 = Random | -1 = Reuse Last Random");
    EXPECT_STREQ(fractalspecific[147].param_prompt[1], "Real portion of p2");
    EXPECT_EQ(fractalspecific[72].symmetry, SYMMETRY_FROM_FORMULA);
    // A row may have no orbit step at all, so code that iterates through this pointer cannot
    // assume it is set.
    EXPECT_EQ(fractalspecific[7].orbit_step, nullptr);
}

class ParamQueryTest : public TypeStateTest {};

TEST_F(ParamQueryTest, PromptCases)
{
    // A null prompt means that the query must return 0 and leave the caller's buffer as it was.
    struct Case {
        int16_t current_type;
        int16_t uses_p3;
        int16_t type, index;
        int16_t expected;
        const char* prompt;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, "Real Perturbation of Z(0)"},
        {0, 0, 0, 2, 0, nullptr},              // mandel's third prompt is empty
        {0, 0, 0, 10, 0, nullptr},             // beyond the ten parameters
        {0, 0, 0, -1, 0, nullptr},
        {0, 0, 0, 4, 0, nullptr},              // no more_params row
        {0, 0, 72, 4, 1, "Real portion of p3"},   // formula's p3 while mandel is current
        {72, 0, 72, 4, 0, nullptr},            // the formula does not use p3
        {72, 1, 72, 5, 1, "Imaginary portion of p3"},
        {73, 0, 73, 0, 0, nullptr},            // p1 unused as well
        {0, 0, 165, 4, 1, "+Wrap?"},
        {0, 0, 165, 6, 0, nullptr},            // ant has two extra prompts
        {0, 0, 161, 4, 1, "Degree = 0 | >= 2 | <= -3"},
        {0, 0, 171, 4, 0, nullptr},            // latoocarfian: flag, no row
    };
    for (const Case& c : cases) {
        // The current type and the queried type are separate inputs. With p3 unused, index 4 of
        // type 72 is refused while 72 is current, yet offered while type 0 is.
        make_current(c.current_type);
        formula_uses_p1 = 0;
        formula_uses_p3 = c.uses_p3;
        // The filler text makes a stray write visible in the cases where no prompt exists.
        char buffer[80] = "untouched";
        EXPECT_EQ(param_prompt_for_type(c.type, c.index, buffer), c.expected) << c.type << "/" << c.index;
        EXPECT_STREQ(buffer, c.prompt ? c.prompt : "untouched") << c.type << "/" << c.index;
        // Callers may pass null to ask only whether the parameter exists; the answer must be the
        // same as with a buffer.
        EXPECT_EQ(param_prompt_for_type(c.type, c.index, nullptr), c.expected);
    }
}

TEST_F(ParamQueryTest, FormulaIgnoresParamByPair)
{
    make_current(0);
    EXPECT_EQ(formula_ignores_param(0), 0);   // not a formula type
    make_current(73);
    formula_uses_p1 = 1;
    formula_uses_p2 = 0;
    formula_uses_p3 = 1;
    formula_uses_p4 = 0;
    formula_uses_p5 = 0;
    // Parameters go in pairs, so index / 2 selects the flag: indices 2 and 3 belong to p2, which
    // is unused, and both give 1. Index 10 lies past the last pair and reports 0, not ignored.
    const int16_t expected[10] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1};
    for (int16_t i = 0; i < 10; ++i)
        EXPECT_EQ(formula_ignores_param(i), expected[i]) << i;
    EXPECT_EQ(formula_ignores_param(10), 0);
}

TEST(TypeTable, ExtraParamsIndex)
{
    // Index 0 is a valid result, so callers must compare with -1 or test for a negative value
    // rather than for zero.
    EXPECT_EQ(find_extra_params_index(159), 0);
    EXPECT_EQ(find_extra_params_index(165), 10);
    EXPECT_EQ(find_extra_params_index(171), -1);   // flag without a row
    EXPECT_EQ(find_extra_params_index(0), -1);     // no flag
}
