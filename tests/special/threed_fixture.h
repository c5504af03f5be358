// A small image for the 3D tests: a headless display with a bitmap, the 3D
// settings at their defaults, a scratch working directory (also workdir),
// plot recorders and the boxes shown.
#pragma once
#include <gtest/gtest.h>

#include "tests/files/gif_test_support.h"
#include "files/keyword_rows_3d.h"
#include "special/targa_service.h"
#include "special/targa_output.h"
#include "special/threed_plot.h"
#include "special/threed_scene.h"
#include "special/threed_state.h"
#include "special/threed_transform.h"

namespace threed_test {

struct Plot {
    int16_t x, y, color;
    bool operator==(const Plot& o) const { return x == o.x && y == o.y && color == o.color; }
};
inline std::vector<Plot> plots;
inline void record_plot(int16_t x, int16_t y, int16_t color) { plots.push_back({x, y, color}); }

inline int pending_polls = 0;   // > 0: that many polls report nothing, then one reports an event
inline bool event_after_polls = false;
inline int16_t fixture_poll()
{
    if (!event_after_polls)
        return 0;
    if (pending_polls > 0) {
        --pending_polls;
        return 0;
    }
    return 1;
}
inline int16_t fixture_wait() { return 0; }

using gif_test::read_file;
inline std::vector<uint8_t> read_bytes(const std::string& path) { return read_file(path); }
inline std::string read_text(const std::string& path)
{
    std::vector<uint8_t> b = read_file(path);
    return std::string(b.begin(), b.end());
}

inline std::vector<std::string> box_texts()
{
    std::vector<std::string> out;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        out.push_back(e.text);
    return out;
}

class ThreeDTest : public gif_test::GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        potential_16bit = 0;
        truecolor = 0;
        truemode = 0;
        float_requested = 0;
        poll_events = fixture_poll;
        event_after_polls = false;
        pending_polls = 0;
        reset_3d_settings();
        std::snprintf(lightname, sizeof lightname, "kelv001");
        std::snprintf(ray_name, sizeof ray_name, "kelv001");
        workdir[0] = '\0';
        current_eye = 0;
        two_eyes = 0;
        end_of_image_routine = nullptr;
        threed_x_shift = threed_y_shift = threed_x_adjust = threed_y_adjust = 0;
        targa_header_length = 18;
        targa_overlay_copy_made = 0;
        output_error_state = 0;
        glasses_stereo = 0;
        plots.clear();
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t(i % 64);
            color_palette[i][1] = uint8_t((i / 4) % 64);
            color_palette[i][2] = uint8_t(63 - i % 64);
        }
        make_image(16, 12, 256);
    }

    void TearDown() override
    {
        disk_video_end();
        if (scene_file != nullptr) {
            std::fclose(scene_file);
            scene_file = nullptr;
        }
        end_of_image_routine = nullptr;
        GifTest::TearDown();
    }

    // A zeroed image; the file being transformed has the same size and colours.
    void make_image(int16_t width, int16_t height, int16_t colors = 256)
    {
        GifTest::make_image(width, height, colors);
        file_colors = colors;
        file_table_colors = colors;
        file_row_count = height;
        screen_xdots = width;
        screen_ydots = height;
    }

    // Feeds rows (one per call) through the row transform; the first
    // non-zero result, or 0.
    int16_t transform(const std::vector<std::vector<uint8_t>>& rows)
    {
        row_output_counter = 0;
        for (auto row : rows) {
            const int16_t r = threed_transform_row(row.data(), int16_t(row.size()));
            if (r != 0)
                return r;
        }
        return 0;
    }

    // An image of rows x columns all of one colour.
    static std::vector<std::vector<uint8_t>> flat(int columns, int rows, uint8_t color)
    {
        return std::vector<std::vector<uint8_t>>(size_t(rows), std::vector<uint8_t>(size_t(columns), color));
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(scratch_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace threed_test
