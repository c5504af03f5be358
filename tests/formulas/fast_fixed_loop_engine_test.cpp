// Whole images of the fast-loop types and of halley through the engine's
// headless harness: they complete, an interrupted image resumes to the same
// picture.
#include "support/engine_harness.h"

#include <algorithm>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/fast_fixed_loop.h"
#include "formulas/fast_float_loop.h"
#include "formulas/type_table.h"
#include "services/later_routines.h"
#include "formulas/pixel_coordinates.h"

namespace {

using namespace engine_test;

// The fast loops poll through poll_events: from the Nth call on an event is pending.
int fast_poll_calls = 0;
int fast_interrupt_at = 0;
int16_t counting_poll_events()
{
    ++fast_poll_calls;
    if (fast_interrupt_at > 0 && fast_poll_calls >= fast_interrupt_at) event_pending = true;
    return event_pending ? 1 : 0;
}

class FastLoopImages : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        poll_events = counting_poll_events;
        fast_poll_calls = 0;
        fast_interrupt_at = 0;
    }
    void prepare(int16_t type)
    {
        xdots = 64;
        ydots = 48;
        use_type(type);
        debugflag = 0;   // the fast loops where the type has one
        maxiter = 150;
        passes = '1';
    }
};

// Which loop computed the image: the fixed loop leaves its counter, the x87
// loop's set-up its inside colour.
enum Loop { FIXED, X87, STANDARD };
struct TypeCase {
    const char* name;
    int16_t type;
    Loop loop;
};

TEST_F(FastLoopImages, CompleteInterruptAndResume)
{
    const TypeCase cases[] = {
        {"mandel", 0, FIXED}, {"julia", 1, FIXED}, {"*mandel", 4, X87}, {"*julia", 6, X87}, {"halley", 137, STANDARD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.type);
        fast_counter = -12345;
        fpu387_inside_colour = -12345;
        render();
        ASSERT_EQ(calc_status, 4);
        EXPECT_EQ(fast_counter != -12345, c.loop == FIXED);
        EXPECT_EQ(fpu387_inside_colour != -12345, c.loop == X87);
        std::vector<uint8_t> whole = snapshot();
        int distinct = 0;
        for (size_t i = 1; i < whole.size(); ++i) distinct += whole[i] != whole[0];
        EXPECT_GT(distinct, 100);   // a real picture, not one colour

        prepare(c.type);
        fast_poll_calls = 0;
        fast_interrupt_at = 3;
        interrupt_at_poll = 3;
        render();
        EXPECT_EQ(calc_status, 2);
        fast_interrupt_at = 0;
        for (int i = 0; i < 20 && calc_status == 2; ++i) resume();
        ASSERT_EQ(calc_status, 4);
        EXPECT_EQ(first_difference(snapshot(), whole, xdots), "");
    }
}

}  // namespace

namespace {

// The default halley view at 201 x 151 has its middle row exactly on the real
// axis.  Its pixels converge in mantissa-exponent floats with the counts of
// the double row (away from basin edges the colours agree).
TEST_F(FastLoopImages, HalleyMiddleRowOnTheRealAxisAgreesBetweenArithmetics)
{
    std::vector<uint8_t> rows[2];
    for (int k = 0; k < 2; ++k) {
        xdots = 201;
        ydots = 151;
        use_type(k == 0 ? 137 : 138);   // halley (mantissa-exponent), *halley (double)
        float_requested = k;
        maxiter = 150;
        passes = '1';
        render();
        ASSERT_EQ(calc_status, 4);
        EXPECT_EQ(fractal_type, k == 0 ? 137 : 138);
        pixel_row = 75;
        pixel_col = 0;
        ASSERT_EQ(*pixel_coord_fns.imag_float(), 0.0);
        std::vector<uint8_t> all = snapshot();
        rows[k].assign(all.begin() + 75 * 201, all.begin() + 76 * 201);
    }
    int same = 0;
    for (int c = 0; c < 201; ++c) same += rows[0][c] == rows[1][c];
    EXPECT_GE(same, 190) << "of 201 pixels on the real axis";
}

}  // namespace

namespace {

// The fast loops and the standard routine need not agree pixel for pixel
// (13-bit short path, XOR periodicity, extended precision), but they draw
// the same picture.
TEST_F(FastLoopImages, FastLoopsDrawTheStandardRoutinesPicture)
{
    for (int16_t type : {0, 1, 4, 6}) {
        std::vector<uint8_t> images[2];
        for (int k = 0; k < 2; ++k) {
            prepare(type);
            debugflag = k == 0 ? 0 : 90;
            render();
            ASSERT_EQ(calc_status, 4) << type;
            images[k] = snapshot();
        }
        size_t same = 0;
        for (size_t i = 0; i < images[0].size(); ++i) same += images[0][i] == images[1][i];
        EXPECT_GE(same, images[0].size() * 9 / 10) << "type " << type;
    }
}

// Periodicity only ends orbits that stay, and those take the inside colour
// either way: with periodicity on, the fast loops draw the image they draw
// with it off, at the boundary of the set (where most pixels run the
// periodicity steps) and on a wider view of the valley around it; with
// periodicity -1 the
// periodic pixels show, so the checks did find cycles.
TEST_F(FastLoopImages, PeriodicityOnAndOffDrawTheSameImage)
{
    struct ViewCase {
        const char* name;
        double xmin, xmax, ymin, ymax;
    };
    const ViewCase views[] = {{"boundary", -0.75, -0.73, 0.1, 0.12}, {"seahorse valley", -0.76, -0.72, 0.08, 0.12}};
    for (int16_t type : {0, 4}) {
        for (const ViewCase& v : views) {
            for (char pass : {'1', 'g'}) {
                SCOPED_TRACE(testing::Message() << v.name << " type " << type << " passes " << pass);
                std::vector<uint8_t> images[3];
                const int16_t settings[3] = {0, 1, -1};
                for (int k = 0; k < 3; ++k) {
                    prepare(type);
                    xdots = 160;
                    ydots = 120;
                    view_xmin = v.xmin;
                    view_xmax = v.xmax;
                    view_ymin = v.ymin;
                    view_ymax = v.ymax;
                    maxiter = 1000;
                    passes = pass;
                    periodicity = settings[k];
                    fast_counter = -12345;
                    fpu387_inside_colour = -12345;
                    render();
                    ASSERT_EQ(calc_status, 4);
                    ASSERT_EQ(fast_counter != -12345, type == 0);   // the loop that drew it
                    ASSERT_EQ(fpu387_inside_colour != -12345, type == 4);
                    images[k] = snapshot();
                }
                EXPECT_TRUE(std::any_of(images[0].begin(), images[0].end(),
                                        [&](uint8_t c) { return c != images[0].front(); }));
                EXPECT_EQ(images[1], images[0]) << first_difference(images[1], images[0], 160);
                EXPECT_NE(images[2], images[0]);
            }
        }
    }
}

}  // namespace
