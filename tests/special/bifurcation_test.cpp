// Bifurcation diagrams: a reference column, the step schedule of the filter
// and period search, colours, far rows, bifmay's beta, resume and memory.
#include <cmath>

#include "special_support.h"

#include "formulas/fn_table.h"
#include "platform/headless.h"
#include "special/bifurcation.h"
#include "formulas/type_routines.h"

using namespace special_test;

namespace {

// Draws bifurcation diagrams through the shared fixture and compares pixels, settings and resume
// data with known results. The tests call use_bif first for type, size and settings and then
// change single values, since a change made earlier could be overwritten. Some tests swap the
// type's orbit step for scripted_map, so that the drawing sees a chosen x instead of a computed
// one and the calls can be counted. These globals are shared by all the tests, so each scripted
// test sets them again before it draws.
int steps = 0;
double next_x = 0;        // what the scripted map sets x to
bool moving = false;      // x = step number instead

int16_t scripted_map(void*, void*, void*)
{
    ++steps;
    // With moving set, each step gives a new value and no period can be found; otherwise the value
    // repeats at once, as a fixed point does.
    bif_population = moving ? double(steps) : next_x;
    return 0;
}

class Bifurcation : public SpecialTest {
protected:
    void use_bif(const char* type, int16_t w, int16_t h)
    {
        use(type, w, h);
        select_trig_function(0, "ident");
        periodicity = 0;
        maxiter = 150;
    }
    void script_map()
    {
        // Changes the entry of the current type, so use_bif has to select the type before this
        // runs.
        current_type_entry->orbit_step = scripted_map;
        steps = 0;
    }
};

TEST_F(Bifurcation, ColumnEqualsTheReferenceCounts)
{
    use_bif("*bifurcation", 8, 41);
    view_xmin = 2.5;
    view_xmax = 2.5 + 7 * 0.0625;
    view_ymin = 0;
    view_ymax = 1.25;
    ASSERT_EQ(draw(), 0);
    // 41 rows span 40 steps, so 1.25 / 40 = 0.03125, which is exact in binary. The reference
    // counts belong to this grid, hence the check before they are compared.
    ASSERT_EQ(double(pixel_steps[2]), 0.03125);
    const Fixture f = load_fixture("bifurcation_column_r2.5_41rows");
    std::vector<int> column;
    const std::vector<int> p = pixels();
    for (int y = 0; y < 41; ++y)
        column.push_back(p[size_t(y * 8)]);
    EXPECT_EQ(column, f.values);
    int visited = 0;
    for (int v : column)
        visited += v != 0;
    EXPECT_EQ(visited, 4);   // rate 2.5 settles on a cycle of four
}

TEST_F(Bifurcation, FilterAndPeriodSearchRunOnTheirSchedule)
{
    struct Case {
        double filter;
        int16_t periodicity;
        bool x_moves;
        int steps_per_column;
    };
    // In the first case the parts before the count add up to the filter's 5000, and maxiter adds
    // 1000, giving 6000 steps. With a fixed point the search and the count end after 2 steps each,
    // giving 2004.
    const Case cases[] = {
        // Half-time: 2000 filter steps, 1000 looking for a period, 2000 more, 1000 counted.
        {5000, 1, true, 2000 + 1000 + 2000 + 1000},
        // A fixed point: found at the second step of the search and of the count.
        {5000, 1, false, 2000 + 2 + 2},
        // Without periodicity checking: the filter cycles and maxiter.
        {5000, 0, true, 5000 + 1000},
        // Filter 0 gives 1000.
        {0, 0, true, 1000 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps_per_column);
        // One column wide, so the steps of the whole image are the steps of one column.
        use_bif("*bifurcation", 1, 10);
        script_map();
        moving = c.x_moves;
        next_x = 0.5;
        param_values[0] = c.filter;
        // Periodicity and maxiter replace the 0 and 150 that use_bif has just set.
        periodicity = c.periodicity;
        maxiter = 1000;
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(steps, c.steps_per_column);
    }
}

TEST_F(Bifurcation, ColoursCountVisitsUpToTheLastColour)
{
    struct Case {
        int16_t colors, inside_in;
        int visited, background, inside_out;
    };
    const Case cases[] = {
        {256, 1, 255, 0, 1},   // 1000 visits show as colour 255
        {16, 1, 15, 0, 1},
        {2, 0, 0, 1, 0},       // black on white
        {2, 7, 1, 0, 1},       // inside becomes 1 for good
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colors);
        use_bif("*bifurcation", 3, 10);
        color_count = c.colors;
        inside = c.inside_in;
        // Ten rows over 0 to 9 lie one unit apart with 9 at the top, so a value is also its
        // distance in rows from the bottom.
        view_ymin = 0;
        view_ymax = 9;
        script_map();
        moving = false;
        next_x = 4;   // row 9 - 4 = 5
        maxiter = 1000;
        ASSERT_EQ(draw(), 0);
        const std::vector<int> p = pixels();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(p[size_t(y * 3 + x)], y == 5 ? c.visited : c.background) << x << "," << y;
        // The drawing may change the setting itself: with two colours an inside of 7 comes back as
        // 1, while 0 stays and turns the background to 1.
        EXPECT_EQ(inside, c.inside_out);
    }
}

TEST_F(Bifurcation, NothingIsCountedWithMaxiter0OrFarOutside)
{
    // 2^32 + 4.5 rows up: a 32-bit row would wrap to row 5 of the image.
    const double wraps_into_image = (4294967296.0 + 4.5) * (1e-9 / 9);
    // The values cover both signs and several magnitudes. 1e300 divided by the row height of about
    // 1.1e-10 exceeds the range of a double, so a row number computed that way is infinite.
    for (double far : {0.5, wraps_into_image, 1e12, -1e12, 1e300}) {
        SCOPED_TRACE(far);
        use_bif("*bifurcation", 3, 10);
        view_ymin = 0;
        view_ymax = 1e-9;   // a deep zoom: a far value is ~1e21 rows away
        script_map();
        moving = false;
        next_x = far;
        // The value 0.5 only marks the case with maxiter 0; the other values run with 500 counted
        // steps.
        maxiter = far == 0.5 ? 0 : 500;
        ASSERT_EQ(draw(), 0);
        for (int v : pixels())
            ASSERT_EQ(v, 0);
    }
}

TEST_F(Bifurcation, BifmayRaisesBetaTo2AndWritesItBack)
{
    for (const char* type : {"*bifmay", "bifmay"}) {
        SCOPED_TRACE(type);
        use_bif(type, 20, 15);
        param_values[2] = 1.5;
        ASSERT_EQ(draw(), 0);
        // The raised beta must show in the parameter as well as in bif_beta, so that the settings
        // describe the image that was drawn.
        EXPECT_EQ(param_values[2], 2);
        EXPECT_EQ(bif_beta, 2);
        const std::vector<int> two = pixels();
        // Set explicitly, so that the second image is one asked for with beta 2 and can be
        // compared with the raised one.
        param_values[2] = 2;
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(pixels(), two);
        int visited = 0;
        for (int v : two)
            visited += v != 0;
        // Two blank images would also be equal; this makes sure that there is a diagram to
        // compare.
        EXPECT_GT(visited, 20);
    }
}

TEST_F(Bifurcation, FixedAndFloatMapsDrawNearlyTheSameDiagram)
{
    struct Pair {
        const char *fixed, *floating, *fn;
    };
    for (const Pair& p : {Pair{"bifurcation", "*bifurcation", "ident"}, Pair{"biflambda", "*biflambda", "ident"},
                          Pair{"bifstewart", "*bifstewart", "ident"}, Pair{"bif+sinpi", "*bif+sinpi", "sin"},
                          Pair{"bif=sinpi", "*bif=sinpi", "sin"}, Pair{"bifmay", "*bifmay", "ident"}}) {
        SCOPED_TRACE(p.fixed);
        use_bif(p.floating, 40, 30);
        select_trig_function(0, p.fn);
        ASSERT_EQ(draw(), 0);
        const std::vector<int> floating = pixels();
        use_bif(p.fixed, 40, 30);
        // use_bif selects ident again, so the pair's function has to be set a second time for the
        // fixed-point run.
        select_trig_function(0, p.fn);
        ASSERT_EQ(draw(), 0);
        // Shows that the second run really used integer arithmetic; otherwise two floating images
        // would be compared.
        ASSERT_NE(integer_math, 0);
        const std::vector<int> fixed = pixels();
        int visited = 0, differ = 0;
        for (size_t i = 0; i < fixed.size(); ++i) {
            visited += floating[i] != 0;
            // Compares only whether a pixel was visited, not how often, as rounding shifts the
            // counts between the two kinds of arithmetic.
            differ += (floating[i] != 0) != (fixed[i] != 0);
        }
        EXPECT_GT(visited, 30);
        // The bound grows with the diagram: 60 visited pixels allow fewer than 60 / 3 + 5 = 25
        // differences.
        EXPECT_LT(differ, visited / 3 + 5);
    }
}

TEST_F(Bifurcation, InterruptedColumnResumesThere)
{
    use_bif("*bifurcation", 40, 30);
    ASSERT_EQ(draw(), 0);
    const std::vector<int> whole = pixels();
    draw(13);
    EXPECT_EQ(calc_status, 2);
    const std::vector<int16_t> words = resume_words();
    ASSERT_EQ(words.size(), 1u);
    const int column = words[0];
    ASSERT_GT(column, 5);
    const std::vector<int> part = pixels();
    // Columns left of the stored one are finished and the stored one is still blank, so a column
    // is drawn whole or not at all and resuming repeats it from its start.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(part[size_t(y * 40 + x)], x < column ? whole[size_t(y * 40 + x)] : 0) << x << "," << y;
    ASSERT_EQ(continue_drawing(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(pixels(), whole);
}

TEST_F(Bifurcation, BadResumeDataStartsAfresh)
{
    use_bif("*bifurcation", 40, 30);
    ASSERT_EQ(draw(), 0);
    const std::vector<int> whole = pixels();
    // A good buffer under any version word draws only from its column.
    ASSERT_EQ(resume_with(77, words_as_bytes({30})), 0);
    std::vector<int> p = pixels();
    // Row 0, column 29 lies just left of the resume column; the next check looks at row 15 in
    // column 30 itself.
    EXPECT_EQ(p[29], 0);
    EXPECT_EQ(p[size_t(15 * 40 + 30)], whole[size_t(15 * 40 + 30)]);
    // Refused are no data, a single byte, two words, a negative column, and column 40, one past
    // the last column 39.
    const std::vector<uint8_t> bad[] = {{}, {5}, words_as_bytes({5, 0}), words_as_bytes({-1}), words_as_bytes({40})};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.size());
        ASSERT_EQ(resume_with(1, b), 0);
        EXPECT_EQ(pixels(), whole);
    }
}

TEST_F(Bifurcation, NoMemoryForTheCountsIsReported)
{
    use_bif("*bifurcation", 40, 30);
    ASSERT_EQ(draw(), 0);
    headless::clear_events();
    script::cap_global_alloc(59);   // one short of two bytes per row
    // bifurcation_draw is called directly here, so the state for a fresh start is set by hand.
    calc_status = 1;
    resuming = 0;
    // EXPECT and not ASSERT: a failed ASSERT would leave the test before the allocation cap is
    // lifted.
    EXPECT_EQ(bifurcation_draw(), -1);
    script::cap_global_alloc(-1);
    EXPECT_NE(calc_status, 4);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Insufficient free memory for calculation."});
}

}  // namespace
