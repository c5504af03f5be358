#include "support/engine_harness.h"

#include <cstdio>
#include <cstring>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/log_map.h"
#include "engine/resume.h"
#include "engine/watch.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "state/formula_state.h"
#include "formulas/attractors.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/machine.h"
#include "services/memory_manager.h"
#include "services/palette.h"
#include "support/headless_window.h"

namespace engine_test {

int poll_count = 0;
int interrupt_at_poll = 0;
bool event_pending = false;
bool steady_refresh = false;
std::vector<PixelCall> pixel_calls;
std::function<int16_t(int, int)> colour_of;
int interrupt_at_call = 0;

int16_t counting_engine_poll()
{
    ++poll_count;
    // The flag latches: with interrupt_at_poll 3, polls 1 and 2 return 0 and the third and later
    // ones return 1. Clearing the flag alone isn't enough to continue, since the next poll sets it
    // again while the count is at or past the limit.
    if (interrupt_at_poll > 0 && poll_count >= interrupt_at_poll)
        event_pending = true;
    return event_pending ? 1 : 0;
}

int16_t pending_event_poll() { return event_pending ? 1 : 0; }

namespace {
TypeRoutineFn wrapped_setup = nullptr;
int16_t (*inner_pixel)() = nullptr;

int16_t recording_pixel()
{
    // The position is read before the inner call, so the record holds the pixel that was asked for
    // even if the routine changes these globals.
    const int16_t col = pixel_col, row = pixel_row;
    const int16_t c = inner_pixel();
    pixel_calls.push_back(PixelCall{col, row, c});
    return c;
}

int16_t recording_setup()
{
    // The wrapped set-up runs first because it stores the pixel routine that is then captured and
    // replaced. A row without a set-up counts as success (1), and the routine already installed is
    // wrapped.
    const int16_t r = wrapped_setup ? wrapped_setup() : 1;
    inner_pixel = pixel_routine;
    pixel_routine = recording_pixel;
    return r;
}
}

void record_pixel_routine_calls()
{
    // A row stays patched between render and resume. Wrapping it again would make recording_setup
    // its own wrapped_setup and recurse without end.
    if (current_type_entry->image_setup == recording_setup)
        return;
    wrapped_setup = current_type_entry->image_setup;
    current_type_entry->image_setup = recording_setup;
}

int16_t scripted_pixel()
{
    // The size plus one is the number of this call: with interrupt_at_call 3 and two calls
    // recorded, this one is logged with colour -1 and plots nothing. Later calls stop too, as the
    // record keeps growing.
    if (interrupt_at_call > 0 && int(pixel_calls.size()) + 1 >= interrupt_at_call) {
        pixel_calls.push_back(PixelCall{pixel_col, pixel_row, -1});
        event_pending = true;
        return -1;
    }
    int16_t c = colour_of(pixel_col, pixel_row);
    // In mode 'b' a scripted 0 or negative colour becomes 1 before it is recorded and plotted, so
    // expected colours must allow for that.
    if (drawing_mode == 'b' && c <= 0)
        c = 1;
    pixel_calls.push_back(PixelCall{pixel_col, pixel_row, c});
    pixel_color = c;
    escape_iterations = c;
    plot_hook(pixel_col, pixel_row, c);
    return c;
}

void set_item(int x0, int x1, int y0, int y1, int pass, int resume_row, int resume_col, int sym)
{
    xxstart = calc_xstart = int16_t(x0);
    xxstop = calc_xstop = int16_t(x1);
    yystart = calc_ystart = int16_t(y0);
    yystop = calc_ystop = int16_t(y1);
    work_pass = int16_t(pass);
    // A negative resume position means the item's own start: y0 = 4 with resume_row -1 resumes at
    // row 4.
    work_resume_row = int16_t(resume_row < 0 ? y0 : resume_row);
    work_resume_col = int16_t(resume_col < 0 ? x0 : resume_col);
    work_sym = int16_t(sym);
    // With the list emptied, only items the drawing method adds itself can follow this one.
    work_list_count = 0;
    plot_hook = write_pixel_hook;
    pixel_routine = scripted_pixel;
}

void EngineTest::SetUp()
{
    std::memcpy(saved_rows_, fractalspecific, sizeof saved_rows_);
    test_support::reset_headless_display();
    cycling_active = 0;
    scroll_x = scroll_y = 0;

    saved_poll_events_ = poll_events;
    saved_engine_keys_ = poll_engine_keys;
    poll_events = pending_event_poll;
    poll_engine_keys = counting_engine_poll;
    poll_count = 0;
    interrupt_at_poll = 0;
    event_pending = false;
    pixel_calls.clear();
    interrupt_at_call = 0;
    colour_of = [](int, int) { return int16_t(1); };
    reset_display_hooks();

    test_support::open_main_window("EngineTest", "engine");
    create_logical_palette();
    use_default_settings();
}

void EngineTest::use_default_settings()
{
    cpu_type = 386;
    fpu_type = 387;
    debugflag = 90;
    release = 2004;
    keyboard_check_interval = 80;
    keyboard_check_countdown = 80;
    install_default_escape_tests();
    calc_status = -1;
    resuming = 0;
    // Frees resume data left by an earlier image, so a new test can't pick up where that one
    // stopped.
    resume_free();
    passes = '1';
    periodicity = 0;
    maxiter = 150;
    inside = 1;
    outside = -1;
    float_requested = 0;
    invert_mode = 0;
    invert[0] = invert[1] = invert[2] = 0;
    init_orbit_mode = 0;
    bailout = 0;
    bailoutest = 0;
    biomorph = -1;
    decomp[0] = decomp[1] = 0;
    potential[0] = potential[1] = potential[2] = 0;
    potential_16bit = 0;
    distest = 0;
    logmap = 0;
    log_mode = 0;
    ranges_count = 0;
    forced_symmetry = 999;
    fillcolor = -1;
    showdot = -1;
    showdot_size = 0;
    orbitdelay = 0;
    sound = 0;
    orbitsave = 0;
    showorbit = 0;
    finattract = 0;
    proximity = 0.01;
    mathtolerance[0] = mathtolerance[1] = 0.05;
    guess_stop_pass = 0;
    three_pass_guess_phase = 0;
    inside_pixels_only = 0;
    truecolor = 0;
    bf_math = 0;
    for (double& p : param_values)
        p = 0;
}

void EngineTest::TearDown()
{
    steady_refresh = false;
    std::memcpy(fractalspecific, saved_rows_, sizeof saved_rows_);
    poll_events = saved_poll_events_;
    poll_engine_keys = saved_engine_keys_;
    resume_free();
    reset_display_hooks();
    test_support::close_headless_display();
    // Drops the test's function together with whatever it captured, which may not outlive the
    // test.
    colour_of = nullptr;
}

void EngineTest::make_image(int16_t width, int16_t height, int16_t colors)
{
    xdots = width;
    ydots = height;
    color_count = colors;
    // The mask covers the colour range only when colors is a power of two: 256 gives 255.
    and_color = int16_t(colors - 1);
    ASSERT_EQ(setup_image_buffer(0), 1);
}

void EngineTest::use_type(int16_t type)
{
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
    load_type_defaults();
    // Set after the defaults are loaded, from the row itself: a row whose isinteger is 0 requests
    // floating point.
    float_requested = fractalspecific[type].isinteger == 0 ? 1 : 0;
}

void EngineTest::use_view(const View& v)
{
    // The type comes first because loading its defaults would overwrite the corners and parameters
    // set below. Parameters after the second keep those defaults.
    use_type(v.type);
    view_xmin = view_x3rd = v.xmin;
    view_xmax = v.xmax;
    view_ymin = view_y3rd = v.ymin;
    view_ymax = v.ymax;
    param_values[0] = v.p0;
    param_values[1] = v.p1;
}

int16_t EngineTest::render()
{
    make_image(xdots, ydots, color_count);
    if (steady_refresh) {
        refresh_rows_per_second = 0;
        refresh_hold_seconds = INT32_MAX;
    }
    // Polls are counted from the start of this image, while interrupt_at_poll stays as the test
    // set it. pixel_calls isn't cleared, so a second render appends to the first one's record.
    poll_count = 0;
    event_pending = false;
    calc_status = 0;
    // Puts the third corner back on the lower left values, so a test may change view_xmin or
    // view_ymin directly and still get an unrotated view.
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
    setup_image_math();
    record_pixel_routine_calls();
    return compute_image();
}

int16_t EngineTest::resume()
{
    // Both the flag and the poll limit are cleared, or the first poll would interrupt again. The
    // buffer, calc_status and pixel_calls are kept, so the record spans both halves of the image.
    event_pending = false;
    interrupt_at_poll = 0;
    setup_image_math();
    record_pixel_routine_calls();
    return compute_image();
}

std::vector<uint8_t> EngineTest::snapshot() const
{
    std::vector<uint8_t> v;
    v.reserve(size_t(xdots) * size_t(ydots));
    for (int y = 0; y < ydots; ++y)
        for (int x = 0; x < xdots; ++x)
            v.push_back(uint8_t(dib_get_pixel(int16_t(x), int16_t(y))));
    return v;
}

std::string EngineTest::first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    size_t first = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            if (count == 0)
                first = i;
            ++count;
        }
    if (count == 0)
        return "";
    char text[160];
    // Undoes snapshot's row-by-row order: with width 320, index 645 is reported as (5,2). The
    // width must therefore be that of the compared images.
    std::snprintf(text, sizeof text, "%d pixels differ; first at (%d,%d): %d vs %d", count, int(first % width),
                  int(first / width), a[first], b[first]);
    return text;
}

}  // namespace engine_test
