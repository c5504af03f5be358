// The Lyapunov type: an exact image from the independent script, the rate
// sequences of parameter 1 and the old releases' fix-ups, the population
// rules, escapes and inside, the logmap halves, and an image stopped by an
// event that resumes through the work list.
#include "special_support.h"

#include "formulas/pixel_coordinates.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "special/lyapunov.h"

using namespace special_test;

namespace {

class Lyapunov : public SpecialTest {
protected:
    // 32 x 24 pixels on rates x 2 .. 3.9375 in steps of 1/16, y 1 .. 3.875 in
    // steps of 1/8.
    void use_view(int32_t iterations = 40)
    {
        use("lyapunov", 32, 24);
        view_xmin = 2.0;
        view_xmax = 2.0 + 31 / 16.0;
        view_ymax = 3.875;
        view_ymin = 3.875 - 23 / 8.0;
        maxiter = iterations;
        drawing_mode = passes = '1';
        periodicity = 0;
        release = program_version;
        inside = 1;
        logmap = 0;
    }
    std::vector<int> sequence() const
    {
        return std::vector<int>(lyapunov_sequence, lyapunov_sequence + lyapunov_sequence_length);
    }
};

TEST_F(Lyapunov, OrderFiveEqualsTheScriptImage)
{
    use_view();
    param_values[0] = 5;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(calc_status, 4);
    std::vector<int> expected_sequence;
    for (char c : fixture_rule("lyapunov_order5_32x24"))
        expected_sequence.push_back(c - '0');
    EXPECT_EQ(sequence(), expected_sequence);
    const Fixture f = load_fixture("lyapunov_order5_32x24");
    EXPECT_EQ(pixels(), f.values);
    int coloured = 0;
    for (int v : f.values)
        coloured += v > 1;
    EXPECT_GT(coloured, 100);   // a fixture of more than chaos
}

TEST_F(Lyapunov, SequencesFromTheBitsOfParameterOne)
{
    const std::vector<int> fifteen_zeros(15, 0);
    auto with = [](std::vector<int> head, const std::vector<int>& middle, std::vector<int> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        double order;
        int16_t release;
        std::vector<int> expected;
    } cases[] = {
        {0, 2004, {1, 0}},
        {5, 2004, {1, 1, 0, 1, 0}},
        {5.9, 2004, {1, 1, 0, 1, 0}},
        {1, 2004, {1, 1, 0}},
        {5, 1731, {0, 0, 1, 0, 1}},   // the old releases invert
        {32768, 2004, with({1, 1}, fifteen_zeros, {0})},
        {65536, 2004, with({1, 1}, fifteen_zeros, {0})},   // bits above 15 test as bit 15
        {65536, 1731, {0, 1}},                            // only the low 16 bits: none set
        {-1, 2004, with({1}, std::vector<int>(16, 1), {0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + " release " + std::to_string(c.release));
        use_view();
        param_values[0] = c.order;
        release = c.release;
        ASSERT_EQ(lyapunov_setup(), 1);
        EXPECT_EQ(sequence(), c.expected);
    }
}

TEST_F(Lyapunov, SetUpFixUps)
{
    const struct {
        int16_t release;
        int16_t inside_before;
        char passes_before;
        int16_t inside_after;
        char mode_after;
        bool message;
    } cases[] = {
        {2004, 1, 'g', 1, 'g', false},
        {1731, 1, 'g', 1, 'g', false},
        {1730, 1, 'g', 0, '1', false},   // below 1731: one pass, inside 1 becomes 0
        {1730, 5, 'g', 5, '1', false},
        {2004, -1, 'g', 1, 'g', true},   // inside -1: the message, then 1
        {2004, 7, 'o', 7, '1', false},   // the orbits mode draws in one pass
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.release) + " inside " + std::to_string(c.inside_before));
        use_view();
        headless::clear_events();
        release = c.release;
        inside = c.inside_before;
        passes = drawing_mode = c.passes_before;
        param_values[2] = 0;
        ASSERT_EQ(lyapunov_setup(), 1);
        EXPECT_EQ(inside, c.inside_after);
        EXPECT_EQ(drawing_mode, c.mode_after);
        EXPECT_EQ(filter_cycles, maxiter / 2);
        const std::vector<std::string> boxes = box_texts();
        if (c.message)
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 "Sorry, inside options other than inside=nnn are not supported by the lyapunov"});
        else
            EXPECT_TRUE(boxes.empty());
    }
    use_view();
    param_values[2] = 7.9;
    lyapunov_setup();
    EXPECT_EQ(filter_cycles, 7);
}

// Parameter 2 picks the population: 1 a random one per pixel, another
// non-zero value itself, 0 the one carried from the last pixel unless that
// is 0, 1 or beyond 100000 (then a random one).
TEST_F(Lyapunov, PopulationRules)
{
    const struct {
        double parameter, carried;
        int draws;            // random numbers taken
        double start;         // the population the exponent starts from (-1: the random one)
    } cases[] = {
        {1, 0.3, 1, -1}, {0.25, 0.3, 0, 0.25}, {0, 0.3, 0, 0.3},
        {0, 0, 1, -1},   {0, 1, 1, -1},        {0, 200000, 1, -1}, {0, -200000, 1, -1}, {0, 99999, 0, 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parameter) + " carried " + std::to_string(c.carried));
        use_view();
        param_values[1] = c.parameter;
        make_image(xdots, ydots, color_count);
        lyapunov_setup();
        pixel_col = 3;
        pixel_row = 20;
        srand(5);
        population = c.carried;
        const int16_t color = lyapunov_draw();
        const uint32_t after = rand_state();
        srand(5);
        for (int i = 0; i < c.draws; ++i)
            rand();
        EXPECT_EQ(after, rand_state());
        srand(5);
        population = c.start >= 0 ? c.start : double(rand() + 1) / 32769.0;
        int32_t k = lyapunov_exponent(*pixel_coord_fns.imag_float(), *pixel_coord_fns.real_float());
        if (k == 0)
            k = inside;
        EXPECT_EQ(color, std::min<int32_t>(k, color_count - 1));
        EXPECT_EQ(dib_get_pixel(3, 20), color);
    }
}

TEST_F(Lyapunov, EscapedOrbitsTakeInsideOrZero)
{
    for (int16_t in : {0, 1, 9}) {
        SCOPED_TRACE(in);
        use_view();
        view_xmin = 10;   // rates of 10 and more leave 100000 within a few steps
        view_xmax = 12;
        view_ymin = 10;
        view_ymax = 12;
        inside = in;
        ASSERT_EQ(draw(), 0);
        for (int v : pixels())
            ASSERT_EQ(v, in);
    }
}

TEST_F(Lyapunov, LogmapTakesMinusLambdaOnlyWithBothHalvesSet)
{
    use_view();
    param_values[0] = 5;
    logmap = 0;
    draw();
    const std::vector<int> plain = pixels();
    for (int32_t value : {1, 0x10000, -1, 0x10001}) {
        SCOPED_TRACE(value);
        use_view();
        param_values[0] = 5;
        logmap = value;
        draw();
        const bool both = (value & 0xFFFF) != 0 && (uint32_t(value) >> 16) != 0;
        if (!both) {
            EXPECT_EQ(pixels(), plain);
            continue;
        }
        // -lambda is above 1 - e^lambda for every stable orbit.
        const std::vector<int> logged = pixels();
        int higher = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_GE(logged[i], plain[i]) << i;
            higher += logged[i] > plain[i];
        }
        EXPECT_GT(higher, 0);
    }
}

TEST_F(Lyapunov, StoppedImageResumesThroughTheWorkList)
{
    for (char mode : {'1', '2', 'g'}) {
        SCOPED_TRACE(mode);
        use_view();
        param_values[0] = 5;
        drawing_mode = passes = mode;
        ASSERT_EQ(draw(), 0);
        const std::vector<int> whole = pixels();
        for (int at : {2, 150, 500}) {
            SCOPED_TRACE(at);
            use_view();
            param_values[0] = 5;
            drawing_mode = passes = mode;
            draw(at);
            ASSERT_EQ(calc_status, 2);
            continue_drawing();
            EXPECT_EQ(calc_status, 4);
            EXPECT_EQ(pixels(), whole);
        }
    }
}

TEST_F(Lyapunov, OrbitStepUsesTheLastRate)
{
    population = 0.5;
    last_rate = 3;
    EXPECT_EQ(logistic_orbit_step(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(population, 0.75);
    population = 1000;
    last_rate = 4;
    EXPECT_EQ(logistic_orbit_step(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(population, -3996000.0);
}

}  // namespace
