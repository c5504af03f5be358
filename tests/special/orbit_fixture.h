// The orbit types' tests: the engine harness with a small image, a recorder
// of every plot (with the point number and the eye), a poll that reports an
// event from its Nth call, and hand-made IFS definitions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/resume.h"
#include "files/ifs_reader.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "special/inverse_julia.h"
#include "special/orbits.h"
#include "special/threed_state.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/engine_harness.h"

namespace orbit_test {

struct Plot {
    int16_t x, y, color;
    int32_t point;   // pixel_iterations when plotted
    int16_t eye;
    bool operator==(const Plot& o) const { return x == o.x && y == o.y && color == o.color; }
};
inline std::vector<Plot> plots;
inline void record_plot(int16_t x, int16_t y, int16_t color)
{
    plots.push_back({x, y, color, pixel_iterations, current_eye});
    dib_put_pixel(x, y, color);
}

inline int polls = 0;
inline int stop_at = 0;   // 0 never; N: the Nth and every later poll report an event
inline int16_t orbit_poll()
{
    ++polls;
    const bool event = stop_at > 0 && polls >= stop_at;
    if (event)
        engine_test::event_pending = true;   // the engine's own poll sees it too
    return int16_t(event ? 1 : 0);
}

inline int16_t type_named(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name != nullptr && std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    ADD_FAILURE() << "no type " << name;
    return 0;
}

// An IFS definition owned by the test (maps of 7 or 13 values).
inline float ifs_table[IFS_BLOCK_REALS];
inline void use_ifs(const std::vector<std::vector<float>>& maps, bool three_d)
{
    std::memset(ifs_table, 0, sizeof ifs_table);
    const size_t per = three_d ? 13 : 7;
    for (size_t i = 0; i < maps.size(); ++i)
        for (size_t k = 0; k < per && k < maps[i].size(); ++k)
            ifs_table[i * per + k] = maps[i][k];
    ifs_definition = ifs_table;
    ifs_map_count = int16_t(maps.size());
    ifs_is_3d = three_d ? 1 : 0;
}

class OrbitTest : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        saved_poll_ = poll_events;
        poll_events = orbit_poll;
        polls = stop_at = 0;
        plots.clear();
        xdots = 64;
        ydots = 50;
        color_count = 256;
        glasses_stereo = 0;
        glasses_interocular = 0;
        glasses_converge = 0;
        glasses_xyadjust[0] = glasses_xyadjust[1] = 0;
        threed_settings.x_rot = threed_settings.y_rot = threed_settings.z_rot = 0;
        threed_settings.perspective = 0;
        threed_settings.x_shift = threed_settings.y_shift = 0;
        two_eyes = 0;
        current_eye = 0;
        miim_method = 0;
        miim_side = 0;
        screencoords = 0;
        orbitinterval = 1;
        orbitdrawmode = 'r';
        periodicity = 0;
        inside = 1;
    }
    void TearDown() override
    {
        poll_events = saved_poll_;
        if (ifs_definition == ifs_table)
            ifs_definition = nullptr;
        point_queue_free();
        script::cap_global_alloc(-1);
        EngineTest::TearDown();
    }

    void choose(const char* name)
    {
        use_type(type_named(name));
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
    }

    // Draws the current type as the engine does for a type with its own
    // loop, every plot recorded; between the calculation set-up and the
    // drawing, adjust may change the state.  Keeps the image when resuming.
    int16_t draw(void (*adjust)() = nullptr, bool resume = false)
    {
        if (!resume)
            make_image(xdots, ydots, color_count);
        plots.clear();
        polls = 0;
        calc_status = resume ? 2 : 0;
        setup_image_math();
        resuming = resume ? 1 : 0;
        calc_status = 1;
        plot_hook = record_plot;
        write_pixel_hook = record_plot;
        if (adjust != nullptr)
            adjust();
        if (current_type_entry->image_setup != nullptr && current_type_entry->image_setup() == 0)
            return 0;
        return current_type_entry->calc_routine();
    }

    // The pixel of a plane point of the unrotated view.
    int16_t column_of(double x) const
    {
        return int16_t((x - view_xmin) * (xdots - 1) / (view_xmax - view_xmin));
    }
    int16_t row_of(double y) const
    {
        return int16_t((view_ymax - y) * (ydots - 1) / (view_ymax - view_ymin));
    }

    int16_t (*saved_poll_)() = nullptr;
};

}  // namespace orbit_test
