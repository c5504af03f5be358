// L-system tests: an engine image, entries written to a scratch .l file, the
// boxes shown and the pixels drawn.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/keyword_rows_files.h"
#include "formulas/fixed_point.h"
#include "formulas/type_routines.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "special/lsystem.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/engine_harness.h"
#include "support/scratch_dir.h"

namespace lsystem_test {

// Searches from the start, so the first match wins, and table entries without a name are skipped.
// A leading "*" is part of the name: "julia" and "*julia" are different types. An unknown name
// gives -1, which must not be used as a table index.
inline int16_t type_index(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name != nullptr && std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    return -1;
}

// Lists the boxes in the order they were recorded. Boxes from earlier steps stay in the list until
// headless::clear_events is called, so a test that loads twice clears in between.
inline std::vector<std::string> box_texts()
{
    std::vector<std::string> out;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        out.push_back(e.text);
    return out;
}

// The corners start inside out, so the first pixel sets all four. With no pixel drawn, count is 0
// and x1 stays below x0. Both corners are inclusive: columns 5 to 635 are 631 pixels.
struct Box {
    int x0 = 32767, y0 = 32767, x1 = -1, y1 = -1;
    int count = 0;
};

class LSystemTest : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_FALSE(scratch_.path().empty());
        std::snprintf(lfile, sizeof lfile, "%s/test.l", scratch_.path().c_str());
        // This file is never created, so a search that falls through to the parameter file fails
        // in a known way.
        std::snprintf(parmfile, sizeof parmfile, "%s/none.par", scratch_.path().c_str());
        use_type(type_index("lsystem"));
        float_requested = 0;
        make_image(64, 48, 256);
        free_l_system_rules();
        l_system_loaded = 0;
        overflow_flag = 0;
    }
    void TearDown() override
    {
        free_l_system_rules();
        l_system_loaded = 0;
        EngineTest::TearDown();
    }

    // Writes the file with one entry "t" whose body is the given lines.
    void write_entry(const std::string& body, const std::string& name = "t")
    {
        std::ofstream(lfile) << name << " {\n" << body << "\n}\n";
        std::snprintf(lname, sizeof lname, "%s", name.c_str());
    }

    // Draws the entry at the order: l_system_draw's result.
    int16_t draw(const std::string& body, double order, int16_t width = 64, int16_t height = 48,
                 int16_t colors = 256)
    {
        write_entry(body);
        make_image(width, height, colors);
        param_values[0] = order;
        // 1 is neither finished (4) nor failed (-1), so a drawing that was stopped can be told by
        // the 1 left in place.
        calc_status = 1;
        headless::clear_events();
        return l_system_draw();
    }

    // The bounding box and count of the non-zero pixels.
    Box drawn() const
    {
        Box b;
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                if (dib_get_pixel(int16_t(x), int16_t(y)) != 0) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                    ++b.count;
                }
        return b;
    }

    test_support::ScratchDir scratch_{"lsystem"};
};

}  // namespace lsystem_test
