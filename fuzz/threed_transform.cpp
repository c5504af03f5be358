// Fuzz target: the 3D transform of a small source image under 3D keyword
// values, through the stereo passes as the engine loop runs it (glasses
// set-up, row transform, scene and Targa outputs, end of image).
//   bytes 0-1: the image drawn into, width 1 + (b0 + 256 b1) % 1024
//   bytes 2-3: its height, 1 + (b2 + 256 b3) % 768
//   byte 4:    source width 1 + b4;  byte 5: source height 1 + b5
//   byte 6:    bits 0-1 the colours (2, 16, 256, 256), bit 2 a 16-bit
//              potential image (rows in pairs)
//   then:      3D keyword arguments ("name=value") separated by new lines or
//              blanks, up to a NUL byte; the other keywords are left out
//   then:      the source pixels, row by row, repeated to fill the image
// The scene and Targa files go to a scratch directory and are removed.
// The drawing of one input is bounded (see feed_rows).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/gif_reader.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "fuzz/support/fuzz_support.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"
#include "special/stereo_passes.h"
#include "special/targa_service.h"
#include "special/threed_plot.h"
#include "special/threed_state.h"
#include "special/threed_transform.h"

namespace {

const char* const threed_keywords[] = {
    "3d",         "sphere",     "rotation",     "longitude",   "latitude",  "scalexyz", "radius",
    "roughness",  "waterline",  "filltype",     "perspective", "xyshift",   "lightsource", "smoothing",
    "transparent", "preview",   "showbox",      "coarse",      "randomize", "ambient",  "haze",
    "fullcolor",  "usegrayscale", "targa_overlay", "brief",      "ray",         "background", "stereo",  "interocular",
    "converge",   "crop",       "bright",       "xyadjust"};

bool threed_keyword(const std::string& argument)
{
    const std::string name = argument.substr(0, argument.find('='));
    for (const char* k : threed_keywords)
        if (name.size() == std::strlen(k) && std::equal(name.begin(), name.end(), k, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return true;
    return false;
}

std::vector<std::vector<uint8_t>> source_rows;

// A surface of many large triangles drawn over each other costs its pixels:
// a 256 x 256 source gives 131,072 triangles, each of which may cover the
// whole 1024 x 768 image, hours of drawing that say no more about the code
// than its first million pixels.  So every pixel that the transform fills or
// plots is counted on its way to the fill and plot routines, and past the
// budget the input's drawing stops where it is, as though its file ended
// there (the image end still runs).  An input then takes a few tenths of a
// second at most, with every keyword value and size still open to it.
constexpr int64_t pixel_budget = 1000000;
int64_t pixels_left = 0;
struct BudgetSpent {};
PixelWriter real_fill = nullptr, real_plot = nullptr;

void spend()
{
    if (--pixels_left < 0)
        throw BudgetSpent{};
}
void counted_fill(int16_t x, int16_t y, int16_t color)
{
    spend();
    real_fill(x, y, color);
}
void counted_plot(int16_t x, int16_t y, int16_t color)
{
    spend();
    real_plot(x, y, color);
}

int16_t feed_rows()
{
    row_output_counter = 0;
    // The pass has chosen its plot routine; the first row chooses the fill
    // routine (and fills nothing: every triangle needs a previous row).
    if (threed_plot_hook != counted_plot) {
        real_plot = threed_plot_hook;
        threed_plot_hook = counted_plot;
    }
    try {
        for (std::vector<uint8_t> row : source_rows) {
            const int16_t r = threed_transform_row(row.data(), int16_t(row.size()));
            if (r != 0)
                return r;
            if (fill_pixel_routine != counted_fill) {
                real_fill = fill_pixel_routine;
                fill_pixel_routine = counted_fill;
            }
        }
    } catch (const BudgetSpent&) {
        plot_hook = threed_plot_routine;   // as a finished triangle leaves it
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7 || size > 20000)
        return 0;
    fuzz_support::start_program_state();
    const std::string dir = fuzz_support::scratch_dir() + "/";
    std::snprintf(workdir, sizeof workdir, "%s", dir.c_str());
    overwrite = 1;

    // The 3D settings: defaults, then the keywords of the input.
    display_3d = 1;
    reset_3d_settings();
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + 7, 0, size - 7));
    const size_t text_end = end != nullptr ? size_t(end - data) : size;
    const std::string text(reinterpret_cast<const char*>(data + 7), text_end - 7);
    size_t at = 0;
    while (at < text.size()) {
        const size_t stop = std::min(text.find_first_of("\n ", at), text.size());
        std::string argument = text.substr(at, stop - at);
        at = stop + 1;
        if (!argument.empty() && threed_keyword(argument))
            process_keyword(argument.data(), MODE_COMMAND_LINE);
    }
    std::snprintf(ray_name, sizeof ray_name, "%sscene", dir.c_str());
    std::snprintf(lightname, sizeof lightname, "light");

    // The image drawn into and the source image.
    xdots = int16_t(1 + (data[0] | data[1] << 8) % 1024);
    ydots = int16_t(1 + (data[2] | data[3] << 8) % 768);
    const int source_width = 1 + data[4], source_height = 1 + data[5];
    static const int16_t colours[4] = {2, 16, 256, 256};
    color_count = colours[data[6] & 3];
    potential_16bit = int16_t((data[6] >> 2) & 1);
    if (setup_image_buffer(0) != 1)
        return 0;
    screen_xdots = xdots;
    screen_ydots = ydots;
    file_colors = file_table_colors = color_count;
    file_row_count = int16_t(source_height);
    const uint8_t* pixels = end != nullptr ? end + 1 : data + size;
    const size_t pixel_count = size_t(data + size - pixels);
    source_rows.assign(size_t(source_height) * (potential_16bit != 0 ? 2 : 1),
                       std::vector<uint8_t>(size_t(source_width), 0));
    size_t k = 0;
    for (auto& row : source_rows)
        for (uint8_t& p : row)
            p = pixel_count > 0 ? uint8_t(pixels[k++ % pixel_count] % color_count) : 0;

    pixels_left = pixel_budget;
    threed_mode = 1;
    current_eye = 0;
    two_eyes = 0;
    float_requested = 0;
    run_stereo_passes(feed_rows);
    disk_video_end();
    threed_mode = 0;
    display_3d = 0;
    potential_16bit = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fuzz_support::scratch_dir(), ec))
        std::filesystem::remove_all(e.path(), ec);
    return 0;
}
