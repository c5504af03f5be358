// The orbit and Julia explorer: window placement, the zoom and cursor keys,
// the constant it hands over, the pixels under its window, the types it
// refuses and Julia mode without the point queue.
#include "special/orbit_explorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "files/utilities.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "screens/palette_editor_parts.h"
#include "services/display_hooks.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "special/inverse_julia.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"

namespace explorer_fixture {

// Rows are stored one after another with a stride of screen_xdots, so this buffer and that global
// must change together; use_sizes sets both.
std::vector<uint8_t> screen;
// Nothing is clipped here, so the coordinates must already lie on the screen. With a 300-wide
// screen, (5, 2) lands at index 2 * 300 + 5 = 605; the color is cut to its low 8 bits.
void put(int16_t x, int16_t y, int16_t color) { screen[size_t(y) * size_t(screen_xdots) + size_t(x)] = uint8_t(color); }
int16_t get(int16_t x, int16_t y) { return screen[size_t(y) * size_t(screen_xdots) + size_t(x)]; }

// Each time the key ring is empty at a clock read, the next step runs after
// the given number of idle reads; Escape when the script is done.
struct Step {
    // Idle reads let pass before the action runs: 0 fires on the first idle read, 200 on the
    // 201st.
    int32_t wait;
    std::function<void()> action;
};
std::vector<Step> steps;
// Counts idle reads for the front step alone, since it goes back to 0 whenever a step fires.
int32_t waited = 0;
int32_t ticks = 0;
// Stands in for the clock so that a test can act while the explorer is running. Reads made with
// keys still waiting don't count towards a step, so the keys one step queues are consumed before
// the next step's wait begins.
int32_t stepping_clock()
{
    if (text_ring_count == 0) {
        if (!steps.empty()) {
            if (waited++ >= steps.front().wait) {
                waited = 0;
                // The action is copied because erase destroys the stored one, and the step is
                // removed before it runs so that the action sees the list without itself.
                auto action = steps.front().action;
                steps.erase(steps.begin());
                action();
            }
        } else {
            // With no steps left, an empty ring gets Escape, which ends a run whose test queued no
            // leaving key.
            text_test::put_keys({keys::escape});
        }
    }
    // The count rises by one on each read, so a wait measured in ticks ends without real time
    // passing.
    return ticks++;
}

// The orbit starts at z = c rather than 0, which amounts to having the first iteration done
// already.
int16_t mandel_start()
{
    z_old_float = pixel_point_float;
    return 0;
}
// One step of z * z + c. It writes z_new_float and leaves z_old_float alone, so the caller has to
// carry the result over. The bailout is strict: from c = 1 the first step gives z = 2, whose
// square of 4 still counts as inside, and the next gives 5 and returns 1.
int16_t mandel_step(void*, void*, void*)
{
    const double x = z_old_float.x, y = z_old_float.y;
    z_new_float = DoubleComplex{x * x - y * y + pixel_point_float.x, 2 * x * y + pixel_point_float.y};
    return z_new_float.x * z_new_float.x + z_new_float.y * z_new_float.y > 4 ? 1 : 0;
}
int16_t setups_run = 0;
// Returns 1 because a set-up result of 0 means that the type cannot be drawn.
int16_t count_setup()
{
    ++setups_run;
    return 1;
}
// Exists for its address: a calculation routine that is neither null nor one the explorer accepts.
int16_t other_routine() { return 0; }

// Has static storage because current_type_entry points at it for the length of a test; SetUp
// refills it each time.
FractalTypeEntry row;

}  // namespace explorer_fixture

using namespace explorer_fixture;

// Runs the explorer on a memory screen with a small Mandelbrot type and a scripted clock. Tests
// queue keys or fill steps, call the explorer, then compare screen with kept_screen to see what it
// left behind.
class Explorer : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        // Must be saved before current_type_entry is pointed at row, or TearDown would have
        // nothing to put back.
        kept_entry = current_type_entry;
        row = FractalTypeEntry{};
        row.name = "fixture";
        row.orbit_step = mandel_step;
        row.pixel_start = mandel_start;
        row.image_setup = count_setup;
        row.calc_routine = escape_time_pixel;
        current_type_entry = &row;
        setups_run = 0;
        color_count = 16;
        maxiter = 150;
        write_pixel_hook = put;
        read_pixel_hook = get;
        // Both drawing hooks end in the same buffer, so changed_pixels sees a pixel whichever one
        // drew it.
        plot_hook = put;
        read_clock_ticks = stepping_clock;
        steps.clear();
        waited = 0;
        use_sizes(300, 240, 300, 240, 0, 0);
        headless::clear_events();
    }
    void TearDown() override
    {
        current_type_entry = kept_entry;
        reset_display_hooks();
        read_clock_ticks = default_read_clock_ticks;
        // Lifted here as well as in the test, because a fatal assertion may leave a test while the
        // cap is still in force.
        script::cap_global_alloc(-1);
        point_queue_free();
        screen_x_offset = screen_y_offset = 0;
        TextWindowTest::TearDown();
    }
    // A patterned screen; the view -2..1 x -1.2..1.2 over the image.
    void use_sizes(int16_t sw, int16_t sh, int16_t w, int16_t h, int16_t ox, int16_t oy)
    {
        screen_xdots = sw;
        screen_ydots = sh;
        xdots = w;
        ydots = h;
        screen_x_offset = ox;
        screen_y_offset = oy;
        screen.assign(size_t(sw) * size_t(sh), 0);
        // The pattern uses colors 1 to 13, starting 1, 8, 2. Neighbours in a row always differ, so
        // a pixel restored from the wrong column shows, and 0, 14 and 15 never occur, so drawing
        // in them always counts as a change.
        for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(1 + (i * 7 + i / size_t(sw)) % 13);
        kept_screen = screen;
        // Putting the third corner at the minimum of both axes gives an unrotated view.
        view_xmin = view_x3rd = -2.0;
        view_xmax = 1.0;
        view_ymin = view_y3rd = -1.2;
        view_ymax = 1.2;
        // Dividing by one less than the dots puts the last column exactly on view_xmax: 300
        // columns over a width of 3 give steps of 3 / 299. The image must be at least two dots
        // each way.
        pixel_steps[0] = (long double)(view_xmax - view_xmin) / (xdots - 1);
        pixel_steps[2] = (long double)(view_ymax - view_ymin) / (ydots - 1);
        pixel_steps[1] = pixel_steps[3] = 0;
    }
    // Goes through the program's own pixel conversion, which lets tests compare doubles for exact
    // equality. It overwrites pixel_col and pixel_row; row 0 serves for any row because the skew
    // steps are 0.
    static double plane_x(int16_t col)
    {
        pixel_col = col;
        pixel_row = 0;
        return *pixel_real_float_computed();
    }
    static double plane_y(int16_t r)
    {
        pixel_col = 0;
        pixel_row = r;
        return *pixel_imag_float_computed();
    }
    // A pixel redrawn in its old color is not counted. Both buffers must have the same size, which
    // use_sizes sees to.
    size_t changed_pixels() const
    {
        size_t n = 0;
        for (size_t i = 0; i < screen.size(); ++i) n += screen[i] != kept_screen[i];
        return n;
    }
    FractalTypeEntry* kept_entry = nullptr;
    std::vector<uint8_t> kept_screen;
};

TEST_F(Explorer, WindowPlacementFollowsTheImageAndScreenSizes)
{
    // State 0 puts the window over the image in the lower right third of the screen, state 1 in
    // the space right of and below the image, and state 2 gives it the whole screen. In the sixth
    // case left is 10 + 380 = 390, which leaves 600 - 390 = 210 for the width.
    struct Case {
        int16_t sw, sh, w, h, ox, oy;
        int16_t state, left, top, width, height;
    } cases[] = {
        {300, 240, 300, 240, 0, 0, 0, 200, 160, 100, 80},      // the image fills the screen
        {600, 480, 450, 300, 0, 0, 0, 400, 320, 200, 160},     // too little room to the right
        {600, 480, 400, 330, 0, 0, 0, 400, 320, 200, 160},     // too little room below
        {2400, 1800, 1100, 400, 0, 0, 0, 1600, 1200, 800, 600},   // wider than 1,023
        {600, 480, 400, 300, 0, 0, 1, 400, 300, 200, 180},     // right of and below the image
        {600, 480, 380, 300, 10, 20, 1, 390, 320, 210, 160},   // ... after the offsets
        {600, 480, 200, 300, 0, 0, 2, 0, 0, 600, 480},         // not wider than a third
        {600, 480, 150, 100, 30, 40, 2, 0, 0, 600, 480},       // small image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " image " << c.w << "x" << c.h);
        use_sizes(c.sw, c.sh, c.w, c.h, c.ox, c.oy);
        explorer_place_window();
        EXPECT_EQ(explorer_window.state, c.state);
        EXPECT_EQ(explorer_window.left, c.left);
        EXPECT_EQ(explorer_window.top, c.top);
        EXPECT_EQ(explorer_window.width, c.width);
        EXPECT_EQ(explorer_window.height, c.height);
    }
}

TEST_F(Explorer, ZoomKeysScaleAndZResets)
{
    // Each press multiplies in double and rounds to float, so the expected values round after
    // every factor. The expectations all count from 1, so each call must reset the zoom. The two
    // factors are not exact inverses: their product is about 0.99999997.
    struct Case {
        std::vector<int> keys;
        float zoom;
    } cases[] = {
        {{','}, float(1.0 * 0.8695651888847351)},
        {{'<', '<'}, float(float(0.8695651888847351) * 0.8695651888847351)},
        {{'.'}, float(1.0 * 1.15)},
        {{',', '>', ',', 'z'}, 1.0f},
        {{'.', 'Z'}, 1.0f},
    };
    for (int mode = 0; mode <= 1; ++mode)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " first key " << char(c.keys[0]));
            for (int k : c.keys) text_test::put_keys({k});
            text_test::put_keys({keys::escape});
            EXPECT_EQ(orbit_julia_explorer(int16_t(mode)), keys::escape);
            EXPECT_EQ(explorer_zoom, c.zoom);
        }
}

TEST_F(Explorer, ArrowsMoveTheCursorAndStopAtTheImageEdge)
{
    // A 40 by 30 image makes column 39 and row 29 the last ones, within reach of a few presses.
    use_sizes(300, 240, 40, 30, 0, 0);
    // Each run starts where the one before left the cursor.
    struct Case {
        // Each axis stops on its own: page_up from (36, 0) cannot rise but still moves right, and
        // five presses end at 39 rather than 41. The ctrl keys take longer steps, as ten
        // ctrl_right presses cover the 37 columns from 2 to 39.
        int key, count;
        int16_t x, y;
    } cases[] = {
        {keys::ctrl_home, 50, 0, 0},
        {keys::left, 30, 0, 0},
        {keys::right, 2, 2, 0},
        {keys::ctrl_right, 10, 39, 0},
        {keys::down, 25, 39, 25},
        {keys::ctrl_page_down, 20, 39, 29},
        {keys::home, 3, 36, 26},
        {keys::ctrl_up, 10, 36, 0},
        {keys::page_up, 5, 39, 0},
        {keys::end, 4, 35, 4},
        {keys::ctrl_end, 20, 0, 29},
        {keys::ctrl_left, 1, 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int i = 0; i < c.count; ++i) text_test::put_keys({c.key});
        // Space both ends the run and hands over the constant checked below.
        text_test::put_keys({' '});
        orbit_julia_explorer(1);
        EXPECT_EQ(explorer_cursor_x, c.x);
        EXPECT_EQ(explorer_cursor_y, c.y);
        EXPECT_EQ(explorer_point[0], plane_x(c.x));
        EXPECT_EQ(explorer_point[1], plane_y(c.y));
        EXPECT_EQ(explorer_julia_constant[0], plane_x(c.x));
        // The cursor left no trace on the image.
        EXPECT_EQ(changed_pixels(), 0u);
    }
    // A last point outside the new view: the cursor starts at its centre.
    use_sizes(300, 240, 41, 31, 0, 0);
    // The last run ended at column 0 of the old view, x = -2, which lies left of the new range 5
    // to 8. The odd size of 41 by 31 gives an exact centre, (20, 15).
    view_xmin = view_x3rd = 5.0;
    view_xmax = 8.0;
    pixel_steps[0] = (long double)(view_xmax - view_xmin) / (xdots - 1);
    text_test::put_keys({' '});
    orbit_julia_explorer(1);
    EXPECT_EQ(explorer_cursor_x, 20);
    EXPECT_EQ(explorer_cursor_y, 15);
}

TEST_F(Explorer, SpaceHandsOverThePlanePointOtherKeysNone)
{
    struct Case {
        // The digit 3 leaves in both modes, unlike 7 further down, which Julia mode keeps as a
        // drawing method.
        int key;
        bool hands_over;
    } cases[] = {{' ', true}, {keys::escape, false}, {'q', false}, {keys::enter, false}, {'3', false}};
    for (int mode = 0; mode <= 1; ++mode)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << c.key);
            text_test::put_keys({keys::right, keys::right, keys::down, c.key});
            EXPECT_EQ(orbit_julia_explorer(int16_t(mode)), c.key);
            // The leaving key is returned and also pushed back, so the code that reads keys next
            // can act on it.
            EXPECT_EQ(push_back_key(0), c.key);
            if (c.hands_over) {
                EXPECT_EQ(explorer_julia_constant[0], plane_x(explorer_cursor_x));
                EXPECT_EQ(explorer_julia_constant[1], plane_y(explorer_cursor_y));
                EXPECT_NE(explorer_julia_constant[0], 100000.0);
            } else {
                // 100000 in both parts marks that no constant was chosen; it lies far outside the
                // view.
                EXPECT_EQ(explorer_julia_constant[0], 100000.0);
                EXPECT_EQ(explorer_julia_constant[1], 100000.0);
            }
        }
    // In orbit mode a method digit leaves; in Julia mode it is taken.
    text_test::put_keys({'7'});
    EXPECT_EQ(orbit_julia_explorer(1), '7');
    text_test::put_keys({'7', keys::escape});
    EXPECT_EQ(orbit_julia_explorer(0), keys::escape);
    EXPECT_EQ(explorer_method, 7);
}

TEST_F(Explorer, PixelsUnderTheWindowComeBackExactly)
{
    // In the second size the 200 by 160 image leaves exactly a third of the screen, 100 by 80,
    // which is just enough for state 1.
    struct Case {
        int16_t sw, sh, w, h, ox, oy;
        int16_t state;
    } sizes[] = {{300, 240, 300, 240, 0, 0, 0}, {300, 240, 200, 160, 0, 0, 1}, {300, 240, 60, 50, 20, 10, 2}};
    const std::vector<int> option_sets[] = {{}, {'c', 'l'}, {'n', '8'}, {'.', '.', '4'}};
    for (const Case& s : sizes)
        for (int mode = 0; mode <= 1; ++mode)
            for (const auto& options : option_sets) {
                SCOPED_TRACE(testing::Message() << "state " << s.state << " mode " << mode << " options "
                                                << options.size());
                use_sizes(s.sw, s.sh, s.w, s.h, s.ox, s.oy);
                size_t drawn = 0;
                std::vector<uint8_t> image_while_open;
                // The first step queues the options once the explorer is idle. Digits are held
                // back in orbit mode, where they would end the run before anything was measured.
                steps = {{0, [&] {
                              for (int k : options)
                                  if (mode == 0 || k < '0' || k > '9') text_test::put_keys({k});
                          }},
                         {200, [&] {
                              // Measured before Escape is queued, because leaving puts the pixels
                              // back and the count would be 0.
                              drawn = changed_pixels();
                              image_while_open = screen;
                              text_test::put_keys({keys::escape});
                          }}};
                EXPECT_EQ(orbit_julia_explorer(int16_t(mode)), keys::escape);
                EXPECT_EQ(explorer_window.state, s.state);
                EXPECT_GT(drawn, 10u);   // the window was drawn on
                EXPECT_EQ(changed_pixels(), 0u);
                ASSERT_EQ(image_while_open.size(), screen.size());
                if (s.state == 2) {
                    // Drawing never touched the image itself (the cursor may).
                    size_t touched = 0;
                    for (int16_t y = 0; y < s.h; ++y)
                        for (int16_t x = 0; x < s.w; ++x) {
                            // Turns an image pixel into a screen index: with offsets 20 and 10 on
                            // a 300-wide screen, image pixel (0, 0) is at 10 * 300 + 20 = 3020.
                            const size_t i = size_t(y + s.oy) * size_t(s.sw) + size_t(x + s.ox);
                            touched += image_while_open[i] != kept_screen[i];
                        }
                    EXPECT_LE(touched, 40u);
                }
            }
    // Hiding the window gives the pixels back at once.
    use_sizes(300, 240, 60, 50, 20, 10);
    size_t hidden_changes = 1;
    // The long first wait gives the window time to be drawn on, so that hiding it has something to
    // undo.
    steps = {{300, [] { text_test::put_keys({'h'}); }},
             {50, [&] {
                  hidden_changes = changed_pixels();
                  text_test::put_keys({keys::escape});
              }}};
    orbit_julia_explorer(0);
    EXPECT_LE(hidden_changes, 40u);   // only the cursor's arms are left
    EXPECT_EQ(explorer_window.state, 3);
    EXPECT_EQ(changed_pixels(), 0u);
}

TEST_F(Explorer, AnotherCalculationRoutineReturnsAtOnce)
{
    const TypeRoutineFn others[] = {other_routine, nullptr};
    for (TypeRoutineFn routine : others) {
        row.calc_routine = routine;
        text_test::put_keys({keys::right, ' '});
        // Any recognizable value would do: it must survive a refused call, and at the end a
        // completed run too.
        help_topic = 7;
        EXPECT_EQ(orbit_julia_explorer(1), 0);
        EXPECT_EQ(orbit_julia_explorer(0), 0);
        // Both keys are still queued after two calls; the loop below drains them so that the next
        // routine starts with the same two.
        EXPECT_EQ(text_ring_count, 2);   // no key was read
        EXPECT_EQ(setups_run, 0);
        EXPECT_EQ(help_topic, 7);
        EXPECT_EQ(changed_pixels(), 0u);
        EXPECT_EQ(explorer_julia_constant[0], 100000.0);
        while (text_ring_count > 0) text_wait_key();
    }
    // The two routines it works for; orbit mode runs the type's set-up once.
    row.calc_routine = escape_time_pixel;
    text_test::put_keys({keys::escape});
    EXPECT_EQ(orbit_julia_explorer(1), keys::escape);
    // The refused calls above added nothing, so this single count comes from the orbit run.
    EXPECT_EQ(setups_run, 1);
    EXPECT_EQ(help_topic, 7);
}

TEST_F(Explorer, RefusedQueueStorageDrawsJuliaWithoutTheQueue)
{
    size_t drawn_with = 0, drawn_without = 0;
    steps = {{300, [&] {
                  drawn_with = changed_pixels();
                  text_test::put_keys({keys::escape});
              }}};
    orbit_julia_explorer(0);
    EXPECT_EQ(explorer_used_queue, 1);
    EXPECT_EQ(point_queue.capacity, 0);   // released on leaving
    EXPECT_EQ(changed_pixels(), 0u);

    // Leaves 1,024 bytes free, less than the 2,048 points of 8 bytes that the queue needs at its
    // smallest size, so every attempt is refused.
    script::cap_global_alloc(global_bytes_in_use() + 1024);
    steps = {{300, [&] {
                  drawn_without = changed_pixels();
                  text_test::put_keys({keys::escape});
              }}};
    EXPECT_EQ(orbit_julia_explorer(0), keys::escape);
    script::cap_global_alloc(-1);
    EXPECT_EQ(explorer_used_queue, 0);
    EXPECT_EQ(point_queue.capacity, 0);
    EXPECT_GT(drawn_with, 10u);
    EXPECT_GT(drawn_without, 10u);   // the walk drew the set all the same
    EXPECT_EQ(changed_pixels(), 0u);
}

TEST_F(Explorer, AspectScalesAndCircleStayInsideTheWindow)
{
    // A scale is a fraction of 65,536, with 0 for no scaling. Aspects below 1 shrink x and those
    // above 1 shrink y: 0.25 gives x 16,384, and 4 gives y 65,536 / 4, the same. The sign is
    // ignored. Aspect 2 needs 32,768, which reads as -32,768 in a signed word.
    struct Case {
        double aspect;
        int16_t x, y;
    } cases[] = {{1.0, 0, 0}, {-1.0, 0, 0}, {0.25, 16384, 0}, {-0.25, 16384, 0}, {4.0, 0, 16384}, {2.0, 0, int16_t(-32768)}};
    for (const Case& c : cases) {
        set_aspect_scales(c.aspect);
        EXPECT_EQ(explorer_aspect_scale[0], c.x) << c.aspect;
        EXPECT_EQ(explorer_aspect_scale[1], c.y) << c.aspect;
    }
    // The stored word is an unsigned fraction: aspect 2 halves y, it does not
    // flip it.
    use_sizes(300, 240, 300, 240, 0, 0);
    explorer_place_window();
    set_aspect_scales(2.0);
    explorer_circle_x = int16_t(explorer_window.left + 10);
    explorer_circle_y = int16_t(explorer_window.top + 10);
    explorer_plot_scaled(30, 40, 14);
    // From the centre at (10, 10) in the window, x is 10 + 30 = 40 and y is 10 + 40 / 2 = 30.
    // Color 14 is not in the pattern, so finding it proves the plot.
    EXPECT_EQ(get(int16_t(explorer_window.left + 40), int16_t(explorer_window.top + 30)), 14);
    screen = kept_screen;
    // A circle bigger than the window: every pixel it sets lies inside.
    use_sizes(300, 240, 300, 240, 0, 0);
    explorer_place_window();
    set_aspect_scales(1.0);
    // With the centre 5 pixels from the corner, a radius of 60 crosses the left and top edges but
    // stays within the 100 by 80 window on the other two sides.
    explorer_circle_x = int16_t(explorer_window.left + 5);
    explorer_circle_y = int16_t(explorer_window.top + 5);
    draw_circle(60, 15);
    size_t inside = 0, outside = 0;
    for (int16_t y = 0; y < 240; ++y)
        for (int16_t x = 0; x < 300; ++x)
            if (get(x, y) != kept_screen[size_t(y) * 300 + size_t(x)]) {
                // Two comparisons are enough because this window reaches the right and bottom
                // edges of the screen: 200 + 100 = 300 and 160 + 80 = 240.
                const bool in = x >= explorer_window.left && y >= explorer_window.top;
                (in ? inside : outside)++;
            }
    // Without this, a circle that drew nothing would also satisfy the check for pixels outside.
    EXPECT_GT(inside, 20u);
    EXPECT_EQ(outside, 0u);
    // A read outside the window gives 1000, which no 8-bit pixel can hold, so it cannot be
    // mistaken for a color.
    EXPECT_EQ(explorer_read_clipped(0, 0), 1000);
    EXPECT_EQ(explorer_read_clipped(explorer_window.left, explorer_window.top),
              get(explorer_window.left, explorer_window.top));
}
