// Headless render harness for the engine's tests: a clean headless platform
// with a 256-colour image, stand-ins for the event polls (the Nth call of
// poll_engine_keys starts a pending event that stays until cleared), a record
// of every pixel_routine call, and helpers that start, resume and read back
// an image the way the engine loop does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formulas/type_table.h"

namespace engine_test {

struct PixelCall {
    int16_t col, row;
    int16_t color;   // what the routine returned
    bool operator==(const PixelCall& o) const { return col == o.col && row == o.row; }
};

// ---- Polls ----
extern int poll_count;          // calls of poll_engine_keys so far
extern int interrupt_at_poll;   // 0: never; N: from the Nth call on an event is pending
extern bool event_pending;
int16_t counting_engine_poll();
int16_t pending_event_poll();
// When set, render() keeps the bitmap's repaint pacing off the clock: the
// bitmap then never polls on its own, so the poll count of an image is the
// same in every run (a second ticking over mid-image adds a poll otherwise).
extern bool steady_refresh;

// ---- Pixel routine record ----
extern std::vector<PixelCall> pixel_calls;
// Wraps whatever pixel routine the image set-up of the current row installs
// (called again for every work item), so that every call is recorded.
void record_pixel_routine_calls();

// ---- A scripted pixel routine for the drawing methods ----
// colour_of(col, row) gives each pixel's colour; the routine records the call,
// plots through plot_hook and returns the colour (-1 once the Nth call is
// reached when interrupt_at_call is N).
extern std::function<int16_t(int, int)> colour_of;
extern int interrupt_at_call;
int16_t scripted_pixel();
// Makes (x0..x1, y0..y1) the current work item with no symmetry.
void set_item(int x0, int x1, int y0, int y1, int pass = 0, int resume_row = -1, int resume_col = -1, int sym = 0);

// ---- Views ----
struct View {
    const char* name;
    int16_t type;          // 0 mandel, 1 julia, 4 *mandel, 6 *julia
    double xmin, xmax, ymin, ymax;
    double p0, p1;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The machine, the drawing and colouring settings and the image status
    // as SetUp leaves them.
    void use_default_settings();

    // A fresh zeroed image buffer of the size and colours.
    void make_image(int16_t width, int16_t height, int16_t colors = 256);
    // The type with its default corners and parameters (debugflag 90: the
    // standard pixel routine).
    void use_type(int16_t type);
    void use_view(const View& v);
    // Starts a fresh image: zeroed buffer, calc_status 0, set-up, driver.
    int16_t render();
    // Continues an interrupted image (calc_status 2) as the engine loop does.
    int16_t resume();
    std::vector<uint8_t> snapshot() const;
    static std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width);

private:
    FractalTypeEntry saved_rows_[num_fractal_types + 1];
    int16_t (*saved_poll_events_)() = nullptr;
    int16_t (*saved_engine_keys_)() = nullptr;
};

}  // namespace engine_test
