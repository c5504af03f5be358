// Making a type current with its defaults and the julibrot orbit list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formulas/type_defaults.h"
#include "type_state_fixture.h"

namespace {
class TypeDefaults : public TypeStateTest {};

// Rounds a value to seven significant digits by printing and reading it back, to show which
// defaults would be damaged by that reduction: 3311100320 becomes 3311100000. The padding from the
// left-justified format is harmless because strtod stops at the first trailing space.
double float_digits(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%-10.7g", v);
    return std::strtod(text, nullptr);
}
}

TEST_F(TypeDefaults, CornersAndReducedParameters)
{
    fractal_type = 1;
    load_type_defaults();
    EXPECT_EQ(current_type_entry, &fractalspecific[1]);
    EXPECT_EQ(view_xmin, -2.0);
    EXPECT_EQ(view_x3rd, -2.0);
    EXPECT_EQ(view_ymax, 1.5);
    EXPECT_EQ(view_y3rd, -1.5);
    // Exactly the double 0.3, not a widened float, which would be about 0.3000000119; corners do
    // keep the widened value, as xmax below shows.
    EXPECT_EQ(param_values[0], 0.3);
    fractal_type = 98;
    load_type_defaults();
    EXPECT_EQ(view_xmax, 3.700000047683716);   // the float corner, widened
    fractal_type = 152;
    // A leftover that must be overwritten although the default is zero.
    param_values[5] = 9;
    load_type_defaults();
    EXPECT_EQ(param_values[0], -0.745);
    EXPECT_EQ(param_values[5], 0.0);   // zk from the extra-parameter row
    fractal_type = 159;
    load_type_defaults();
    EXPECT_EQ(param_values[5], 3.0);
    // Loading defaults also resets bf_math.
    bf_math = 1;
    load_type_defaults();
    EXPECT_EQ(bf_math, 0);
}

TEST_F(TypeDefaults, BothLoadersKeepTheSameRowsWhole)
{
    fractal_type = 142;
    load_type_defaults();
    EXPECT_EQ(param_values[1], 3311100320.0);
    load_type_param_defaults(142);
    EXPECT_EQ(param_values[1], 3311100320.0);
    EXPECT_NE(float_digits(3311100320.0), 3311100320.0);   // reducing would change it

    // The frothy-basin constant lies just below the value where the third
    // basin goes; reduced, it would lie above it (1.028714).
    EXPECT_GT(float_digits(1.028713768218725), 1.028713768218725);
    for (int16_t froth : {153, 154}) {
        SCOPED_TRACE(froth);
        fractal_type = froth;
        load_type_defaults();
        EXPECT_EQ(param_values[2], 1.028713768218725);
        // Cleared so that the second loader has to write the constant itself instead of passing on
        // the first one's result.
        param_values[2] = 0;
        load_type_param_defaults(froth);
        EXPECT_EQ(param_values[2], 1.028713768218725);
    }
    load_type_param_defaults(165);   // ant keeps its defaults in both
    EXPECT_EQ(param_values[1], 1000000000.0);
    EXPECT_EQ(param_values[4], 1.0);
}

TEST_F(TypeDefaults, JulibrotOrbitList)
{
    int16_t types[25];
    const char* names[25];
    // A marker that is neither a list index nor the -1 used for "not in the list".
    int16_t current = -2;
    julibrot_orbit_type = 6;   // *julia: its fixed twin julia is the current entry
    // The list offers the fixed twin under the name "julia", so the current type 6 is reported as
    // index 0.
    const int16_t n = list_julibrot_orbit_types(types, &current, names);
    const std::vector<std::string> expected = {"julia", "lambda", "barnsleyj1", "barnsleyj2", "julia4",
                                               "barnsleyj3", "lambdafn", "julfn+zsqrd", "julzpower", "julzzpwr",
                                               "julfn+exp", "manowarj", "quat", "quatjul", "hypercomplex",
                                               "hypercomplexj"};
    ASSERT_EQ(n, 16);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(names[i], expected[i]);
        EXPECT_STREQ(fractalspecific[types[i]].name, names[i]);
    }
    EXPECT_EQ(current, 0);

    // A result of 1 means the name is not in the list, and the selected type stays unchanged.
    EXPECT_EQ(select_julibrot_orbit_by_name("Julia"), 1);   // exact and case-sensitive
    EXPECT_EQ(julibrot_orbit_type, 6);
    EXPECT_EQ(select_julibrot_orbit_by_name("*julia"), 1);
    EXPECT_EQ(select_julibrot_orbit_by_name("quatjul"), 0);
    EXPECT_EQ(julibrot_orbit_type, 141);
}

TEST_F(TypeDefaults, OrbitListStopsAtTwentyFive)
{
    std::vector<FractalTypeEntry> rows(30);
    // Sized up front and never grown, so the c_str pointers stored in the rows stay valid.
    std::vector<std::string> row_names(30);
    for (int i = 0; i < 30; ++i) {
        row_names[i] = "orbit" + std::to_string(i);
        rows[i] = FractalTypeEntry{};
        rows[i].name = row_names[i].c_str();
        rows[i].fractal_flags = FT_JULIBROT_ORBIT;
        rows[i].float_twin = -1;
    }
    int16_t types[25];
    const char* names[25];
    int16_t current;
    // Row 27 lies past the 25 entries the caller's arrays can hold, so the current index must come
    // back as -1.
    julibrot_orbit_type = 27;
    EXPECT_EQ(list_julibrot_orbit_types_in(rows.data(), rows.data() + 30, types, &current, names), 25);
    EXPECT_EQ(current, -1);
    EXPECT_STREQ(names[24], "orbit24");
    const FractalTypeEntry* end = rows.data() + 30;
    // Selection by name obeys the same limit: row 26 is flagged but cannot be chosen, while row 24
    // fills the last slot.
    EXPECT_EQ(select_julibrot_orbit_by_name_in(rows.data(), end, "orbit26"), 1);
    EXPECT_EQ(select_julibrot_orbit_by_name_in(rows.data(), end, "orbit24"), 0);
    EXPECT_EQ(julibrot_orbit_type, 24);
}
