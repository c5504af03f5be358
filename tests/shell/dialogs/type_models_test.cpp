// The parameter box's model: the rows it shows for a type, the fn check,
// the bailout rule, and the exact values of the fields left untouched.
#include <gtest/gtest.h>

#include <cstring>

#include "formulas/fn_table.h"
#include "formulas/type_table.h"
#include "shell/dialogs/type_dialogs.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "../spine_test_support.h"

namespace {

// Counts from the first prompt and stops at the first empty one, so a prompt after a gap would not
// count. The test of p against 4 comes first and keeps the index inside the four entries.
int16_t prompts(int16_t type)
{
    int16_t p = 0;
    while (p < 4 && fractalspecific[type].param_prompt[p][0] != '\0')
        ++p;
    return p;
}
// The count is held in the flag bits from bit 6 up, so a masked value of 128 means 2 functions.
int16_t fns(int16_t type) { return int16_t((fractalspecific[type].fractal_flags & FT_FN_COUNT) >> 6); }

// The first listed integer-or-float row (no "*") with p prompts and f fns.
int16_t find_type(int16_t p, int16_t f, uint16_t must = 0)
{
    // With `must` left at 0 the last condition holds for every row. The result is -1 when no row
    // fits, so callers assert on it before using it as an index.
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name[0] != '*' && prompts(t) == p && fns(t) == f &&
            (fractalspecific[t].fractal_flags & must) == must)
            return t;
    return -1;
}

// The match is exact and case-sensitive, so callers pass the table's own spelling; an unknown name
// gives -1.
int16_t fn_row(const char* name)
{
    for (int16_t i = 0; i < trig_fn_count; ++i)
        if (std::strcmp(trig_fn_table[i].name, name) == 0)
            return i;
    return -1;
}

// State is reset on both sides of each test because the model reads and writes program globals.
// The zeroes set after the reset give the tests a known type and bailout to compare with.
class TypeModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        spine_test::reset_program_state();
        fractal_type = 0;
        chosen_type = 0;
        bailout = 0;
        bailoutest = 0;
    }
    void TearDown() override { spine_test::reset_program_state(); }
};

TEST_F(TypeModels, RowsOfParametersAndFunctionsShareTheSixLines)
{
    // Four prompts and two functions fill the six lines exactly. With four functions there would
    // be eight rows, so the last two parameters give way and only two are shown.
    struct Case {
        int16_t fns, params_shown;
    } cases[] = {{2, 4}, {4, 2}};
    for (const Case& row : cases) {
        const int16_t type = find_type(4, row.fns);
        ASSERT_GE(type, 0) << "a type with four prompts and " << row.fns << " fns";
        SCOPED_TRACE(fractalspecific[type].name);
        chosen_type = type;
        const FracParamsControls c = frac_params_open();
        EXPECT_EQ(c.param_rows, row.params_shown);
        EXPECT_EQ(c.fn_rows, row.fns);
        // Function rows follow the parameter rows without a gap: with two parameters and four
        // functions they are labels 2 to 5.
        EXPECT_EQ(c.labels[row.params_shown], "First Function");
        EXPECT_EQ(c.labels[row.params_shown + row.fns - 1], row.fns == 4 ? "Fourth Function" : "Second Function");
        EXPECT_EQ(c.title, fractalspecific[type].name);
    }
}

TEST_F(TypeModels, AFloatTwinShowsItsIntegerTwinsRow)
{
    const int16_t integer_type = 0;   // mandel
    // float_twin is an index into the same table; the "*" at the start of the twin's name is what
    // marks it as the unlisted partner.
    const int16_t twin = fractalspecific[integer_type].float_twin;
    ASSERT_GE(twin, 0);
    ASSERT_EQ(fractalspecific[twin].name[0], '*');
    chosen_type = twin;
    FracParamsControls c = frac_params_open();
    EXPECT_EQ(c.title, "mandel");
    // A line with neither a parameter nor a function is labelled "(n/a)" and has an empty edit
    // field.
    EXPECT_EQ(c.labels[5], "(n/a)");
    EXPECT_EQ(c.edits[5], "");
    // OK makes the chosen type current, not the row shown.
    EXPECT_FALSE(frac_params_ok(c).stays());
    EXPECT_EQ(fractal_type, twin);
}

TEST_F(TypeModels, FunctionNamesAreCheckedBeforeAnythingIsApplied)
{
    const int16_t type = find_type(4, 2);
    ASSERT_GE(type, 0);
    chosen_type = type;
    fractal_type = 0;
    param_values[0] = 0.25;
    FracParamsControls c = frac_params_open();
    c.edits[0] = "9";
    // Accepted as "sin": case is ignored and the text after the blanks does not count. Rows 4 and
    // 5 are the two functions, behind the four parameters.
    c.edits[4] = "SIN   junk";
    c.edits[5] = "foo";
    const DialogOutcome refused = frac_params_ok(c);
    EXPECT_TRUE(refused.stays());
    // The number in the message counts functions, not rows: row 5 less four parameters is the
    // second function.
    EXPECT_EQ(refused.message,
              "Trig param 2, 'foo' is not a valid trig function\nTry sin, cos, tan, cotan, sinh, etc.");
    // Row 0 already held a valid "9", so the old 0.25 proves that a refusal in a later row leaves
    // earlier rows unapplied too.
    EXPECT_EQ(param_values[0], 0.25);
    EXPECT_EQ(fractal_type, 0);
    c.edits[5] = "Cosh";
    EXPECT_FALSE(frac_params_ok(c).stays());
    EXPECT_EQ(trig_fn_index[0], fn_row("sin"));
    EXPECT_EQ(trig_fn_index[1], fn_row("cosh"));
    EXPECT_EQ(param_values[0], 9.0);
    EXPECT_EQ(fractal_type, type);
}

TEST_F(TypeModels, BailoutKeepsTheOldValueOutsideItsRange)
{
    struct Case {
        const char* text;
        // Both ends, 0 and 2100000000, are accepted. 3000000000 does not fit in an int32_t, so the
        // range has to be tested before the value is narrowed.
        int32_t want;
    } cases[] = {{"-5", 77}, {"3000000000", 77}, {"2100000001", 77}, {"0", 0}, {"2100000000", 2100000000}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        bailout = 77;
        FracParamsControls c = frac_params_open();
        c.bailout = row.text;
        c.bailout_test = 5;
        EXPECT_FALSE(frac_params_ok(c).stays());
        EXPECT_EQ(bailout, row.want);
        // The bailout test is taken even when the bailout number beside it was out of range.
        EXPECT_EQ(bailoutest, 5);
    }
}

TEST_F(TypeModels, UntouchedFieldsKeepTheirExactValues)
{
    const int16_t type = find_type(2, 0, FT_MORE_PARAMS);
    // Two prompts and no functions is the preferred layout. Otherwise any listed type will do that
    // has an extra-parameter entry and fewer than six rows in use, so that parameter 5 gets a
    // line.
    const int16_t any_more = type >= 0 ? type : [] {
        for (int16_t t = 0; t < num_fractal_types; ++t)
            if ((fractalspecific[t].fractal_flags & FT_MORE_PARAMS) != 0 && find_extra_params_index(t) >= 0 &&
                prompts(t) + fns(t) < 6 && fractalspecific[t].name[0] != '*')
                return t;
        return int16_t(-1);
    }();
    ASSERT_GE(any_more, 0);
    chosen_type = any_more;
    const int16_t p = prompts(any_more);
    param_values[0] = 0.1234567890123;
    // Fractions such as 1/7 do not survive a trip through six decimals, so a field written back
    // from its text would change the stored bits.
    for (int i = 1; i < 10; ++i)
        param_values[i] = 1.0 / (3.0 + i);
    // The two x corners differ by less than 1e-14; rounding either through displayed text would be
    // noticed.
    view_xmin = -0.743643887037158704752191506114774;
    view_xmax = -0.743643887037151;
    view_ymin = 0.131825904205311970493132056385139;
    view_ymax = 0.131825904205317;
    invert_mode = 3;
    invert[0] = 1.5;
    double before[10];
    std::memcpy(before, param_values, sizeof before);
    const double corners[4] = {view_xmin, view_xmax, view_ymin, view_ymax};
    FracParamsControls c = frac_params_open();
    // Parameters 5 on show what they hold, not the table's defaults.
    const int extra_row = p + fns(any_more);
    ASSERT_LT(extra_row, 6);
    EXPECT_EQ(c.row_param[extra_row], 4);
    // Parameter 5 holds 1/7, so to_string gives "0.142857"; it is cut to the length of the field's
    // own text before comparing.
    EXPECT_EQ(c.edits[extra_row], std::to_string(param_values[4]).substr(0, c.edits[extra_row].size()));
    EXPECT_FALSE(frac_params_ok(c).stays());
    // Comparing bytes rather than values demands that not even the last bit moved.
    EXPECT_EQ(std::memcmp(before, param_values, sizeof before), 0);
    EXPECT_EQ(view_xmin, corners[0]);
    EXPECT_EQ(view_xmax, corners[1]);
    EXPECT_EQ(view_ymin, corners[2]);
    EXPECT_EQ(view_ymax, corners[3]);
    // Inversion goes off on OK.
    EXPECT_EQ(invert_mode, 0);
    EXPECT_EQ(invert[0], 0.0);
    // An edited parameter 5 is taken.
    c = frac_params_open();
    c.edits[extra_row] = "2.5";
    frac_params_ok(c);
    EXPECT_EQ(param_values[4], 2.5);
}

// A "+" marks a whole number parameter: no row shows it, and its rows show
// whole numbers (the whole part, truncated toward zero) that OK leaves as
// they were unless edited.
TEST_F(TypeModels, MarkedPromptsShowWithoutTheirMarkerAndWholeNumbersAsIntegers)
{
    // Counts the "+" rows met, so that the check after the loop fails if the table walk hardly
    // exercised them.
    int whole_rows = 0;
    for (int16_t t = 0; t < num_fractal_types; ++t) {
        if (fractalspecific[t].name[0] == '*')
            continue;
        SCOPED_TRACE(fractalspecific[t].name);
        chosen_type = t;
        for (int i = 0; i < 10; ++i)
            param_values[i] = i % 2 == 0 ? 2.5 : -4.5;
        FracParamsControls c = frac_params_open();
        for (int r = 0; r < 6; ++r) {
            // A negative row_param marks a line that holds no parameter.
            if (c.row_param[r] < 0)
                continue;
            // Parameters 0 to 3 take their prompt from the type's own row, 4 and up from the extra
            // table, whose entries start again at 0.
            const int k = c.row_param[r];
            const char* prompt = k < 4 ? fractalspecific[t].param_prompt[k]
                                       : more_params_table[find_extra_params_index(t)].param_prompt[k - 4];
            ASSERT_NE(c.labels[r][0], '+') << c.labels[r];
            if (prompt[0] == '+') {
                ++whole_rows;
                EXPECT_EQ(c.labels[r], prompt + 1);
                // The odd parameters hold -4.5, which must show as -4; rounding down would give
                // -5.
                EXPECT_EQ(c.edits[r], k % 2 == 0 ? "2" : "-4");
            } else {
                EXPECT_EQ(c.labels[r], prompt);
                EXPECT_EQ(c.edits[r], k % 2 == 0 ? "2.500000" : "-4.500000");
            }
        }
        EXPECT_FALSE(frac_params_ok(c).stays());
        // If parameter 0 is a whole number its field reads "2", yet OK must not store that 2 over
        // the 2.5.
        EXPECT_EQ(param_values[0], 2.5) << "an unedited whole number keeps the value held";
    }
    EXPECT_GT(whole_rows, 20);

    // An edited whole number is read back as a number.
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (std::strcmp(fractalspecific[t].param_prompt[0], "+Polynomial Degree (>= 2)") == 0)
            chosen_type = t;
    // The loop above has no break, so the last type with this prompt is the one chosen.
    param_values[0] = 4.0;
    FracParamsControls c = frac_params_open();
    EXPECT_EQ(c.labels[0], "Polynomial Degree (>= 2)");
    EXPECT_EQ(c.edits[0], "4");
    c.edits[0] = "6";
    EXPECT_FALSE(frac_params_ok(c).stays());
    EXPECT_EQ(param_values[0], 6.0);
}

} // namespace
