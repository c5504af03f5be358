/*
 * Creates 24-bit Targa files and computes the lit colours that go into them. create_into writes a
 * complete file, header and all rows, into a copy beside the target and then hands the open stream
 * to the Targa service; targa_create and targa_open_overlay are its two entries, the second after
 * checking the file to be drawn over. Once that has succeeded, targa_write_lit_pixel can send
 * pixels: it picks a base colour, lights and hazes it through the hue, saturation and value
 * conversions, and stores the result through the service.
 */
#include "special/targa_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "state/engine_state.h"
#include "files/gif_writer.h"
#include "files/program_file_ops.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "platform/files.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "special/targa_service.h"
#include "special/threed_state.h"

// Also an input: when a source file is copied, this many bytes are taken over as its header, so it
// must be right before create_into runs.
int16_t targa_header_length = 18;
int16_t targa_overlay_copy_made = 0;

namespace {

std::string in_workdir(const char* name) { return std::string(workdir) + name; }

// "OOPS, " and the rest; with a name, "<rest> <name> >: <the reason>".
void oops(const char* rest, const char* name, int reason = 0)
{
    const std::string text = std::string("OOPS, ") + rest;
    show_engine_message(0, name != nullptr ? failure_text(text.c_str(), std::string(name) + " >", reason).c_str()
                                           : text.c_str());
}

// Low byte first, as Targa stores its numbers: 800 becomes 0x20, 0x03.
void put16(unsigned char* p, int16_t v)
{
    p[0] = uint8_t(uint16_t(v) & 0xFF);
    p[1] = uint8_t(uint16_t(v) >> 8);
}

// Opens a readable and writable copy beside target; null when none.
FILE* open_copy_beside(const std::string& target, std::string& copy_path)
{
    FILE* created = create_replacement_copy(target.c_str(), copy_path, "kelvaron.tmp", program_file_ops());
    if (created == nullptr)
        return nullptr;
    std::fclose(created);
    // Reopened for reading as well as writing because the service reads rows back before it
    // changes them.
    FILE* f = file_open(copy_path.c_str(), "r+b");
    if (f == nullptr) {
        // Removing the copy may change errno, and the caller reports the reason the open failed.
        const int reason = errno;
        file_remove(copy_path.c_str());
        errno = reason;
    }
    return f;
}

// On success the stream belongs to the service, which closes it. On any failure it is closed here
// and the copy removed, so the target keeps its old content. The source stays the caller's to
// close.
int16_t create_into(const std::string& target, const char* shown_name, FILE* source, int16_t copy)
{
    std::string copy_path;
    FILE* out = open_copy_beside(target, copy_path);
    if (out == nullptr) {
        output_error_state = 1;
        oops("couldn't open  <", shown_name, errno);
        return -1;
    }
    if (copy != 0) {
        for (int i = 0; i < targa_header_length; ++i) {
            int c = std::fgetc(source);
            std::fputc(c == EOF ? 0 : c, out);
        }
    } else {
        unsigned char header[18] = {};
        // Byte 0 is the length of the id that follows the header, here the four bytes of maxiter.
        // Type 2 is uncompressed true colour, and 0x20 puts the first row at the top.
        header[0] = truecolor != 0 ? 4 : 0;
        header[2] = 2;
        put16(header + 12, xdots);
        put16(header + 14, ydots);
        header[16] = 24;
        header[17] = 0x20;
        std::fwrite(header, 1, sizeof header, out);
        targa_header_length = 18;
        if (truecolor != 0) {
            const uint32_t m = uint32_t(maxiter);
            const unsigned char id[4] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
            std::fwrite(id, 1, 4, out);
            targa_header_length = 22;
        }
    }
    std::string row(size_t(3) * size_t(xdots > 0 ? xdots : 0), '\0');
    if (copy == 0)
        for (int x = 0; x < xdots; ++x) {
            // Targa pixels are stored blue, green, red.
            row[size_t(3 * x)] = char(threed_background[2]);
            row[size_t(3 * x + 1)] = char(threed_background[1]);
            row[size_t(3 * x + 2)] = char(threed_background[0]);
        }
    for (int y = 0; y < ydots; ++y) {
        // A source that ends early leaves black rows, so the file still has its full size.
        if (copy != 0 && std::fread(row.data(), 1, row.size(), source) != row.size())
            std::memset(row.data(), 0, row.size());
        std::fwrite(row.data(), 1, row.size(), out);
        // Flushing after each row makes a full disk show up here, while the copy can still be
        // dropped, and not at a later pixel.
        if (std::fflush(out) != 0 || std::ferror(out) != 0) {
            const int reason = errno;
            std::fclose(out);
            file_remove(copy_path.c_str());
            output_error_state = 2;
            oops("ran out of disk space. <", shown_name, reason);
            return -2;
        }
        if (poll_events() != 0) {
            // Interrupted: the incomplete copy is not kept.
            std::fclose(out);
            file_remove(copy_path.c_str());
            return -3;
        }
    }
    // The service takes over the registered paths when it starts, so they come first; after a
    // refusal they are cleared lest the next stream inherit them.
    targa_service_set_paths(copy_path.c_str(), target.c_str());
    if (disk_video_start_targa(out, targa_header_length) != 0) {
        targa_service_set_paths(nullptr, nullptr);
        std::fclose(out);
        file_remove(copy_path.c_str());
        return -4;
    }
    return 0;
}

}  // namespace

void targa_unique_name(char* name)
{
    std::string full = in_workdir(name);
    if (pick_free_save_name(full, ".tga") != 0 && full.find('.') == std::string::npos)
        full += ".tga";
    copy_file_name(name, full.substr(std::strlen(workdir)).c_str());
}

// With copy non-zero, source must stand at its first byte and targa_header_length must already
// count its header and id.
int16_t targa_create(const char* name, FILE* source, int16_t copy)
{
    return create_into(in_workdir(name), name, source, copy);
}

int16_t targa_open_overlay(const char* name)
{
    const std::string path = in_workdir(name);
    FILE* f = file_open(path.c_str(), "rb");
    if (f == nullptr) {
        output_error_state = 1;
        oops("couldn't open  <", name, errno);
        return -1;
    }
    unsigned char h[18] = {};
    const bool complete = std::fread(h, 1, 18, f) == 18;
    int16_t state = 0;
    // Only files laid out like those create_into writes are accepted: no colour map, uncompressed,
    // the screen's size, 24 bits, top row first.
    if (!complete || h[1] != 0 || h[2] != 2)
        state = 4;
    else if (int16_t(h[12] | (h[13] << 8)) != xdots || int16_t(h[14] | (h[15] << 8)) != ydots)
        state = 3;
    else if (h[16] != 24 || h[17] != 0x20)
        state = 4;
    if (state != 0) {
        std::fclose(f);
        output_error_state = state;
        oops(state == 3 ? "image wrong size\n" : "can't handle this type of file.\n", nullptr);
        return -1;
    }
    // The id length varies, so a file with a 4-byte id has its pixels at 22. The rewind lets
    // create_into copy the header from the start.
    targa_header_length = int16_t(18 + h[0]);
    std::rewind(f);
    // The copy is made beside the file drawn over and replaces it at the end.
    const int16_t r = create_into(path, name, f, 1);
    std::fclose(f);
    if (r != 0)
        return -1;
    targa_overlay_copy_made = 1;
    return 0;
}

// For 255, 128, 0 the green distance is 127 * 3840 / 255 = 1912, so the hue is 3840 - 1912 = 1928,
// with saturation 65535 and value 65280. Pure red comes out as 23040, which hsv_to_rgb wraps to 0.
int16_t rgb_to_hsv(uint8_t r, uint8_t g, uint8_t b, uint32_t& hue, int32_t& saturation, int32_t& value)
{
    const uint32_t mx = std::max(r, std::max(g, b));
    const uint32_t mn = std::min(r, std::min(g, b));
    const uint32_t delta = mx - mn;
    saturation = (mx != 0 && delta != 0) ? int32_t(delta * 65536u / mx - 1u) : 0;
    if (saturation == 0) {
        hue = 0;
        value = int32_t(mx * 256u);
        return 1;
    }
    const uint32_t rc = (mx - r) * 3840u / delta;
    const uint32_t gc = (mx - g) * 3840u / delta;
    const uint32_t bc = (mx - b) * 3840u / delta;
    // Two equal maxima pass two of these tests, but both give the same hue: yellow is 3840 either
    // way.
    if (r == mx)
        hue = g == mn ? 19200u + bc : 3840u - gc;
    if (g == mx)
        hue = b == mn ? 3840u + rc : 11520u - bc;
    if (b == mx)
        hue = r == mn ? 11520u + gc : 19200u - rc;
    value = int32_t(mx * 256u);
    return 0;
}

// p is the lowest component, q falls and t rises across a sixth of the circle. Hue 1928 at full
// saturation and value gives t = 32905 >> 8 = 128, back to 255, 128, 0. The products fit in 32
// bits as long as s and v stay within 65535.
void hsv_to_rgb(uint32_t hue, uint32_t s, uint32_t v, uint8_t& r, uint8_t& g, uint8_t& b)
{
    hue %= 23040u;
    const uint32_t f = hue % 3840u;
    const uint32_t p = ((65535u - s) * v / 65280u) >> 8;
    // A quotient of 0 would wrap below zero: dark pixels stay black.
    const uint32_t q_quotient = (65535u - f * s / 3840u) * v / 65280u;
    const uint32_t q = q_quotient == 0 ? 0u : (q_quotient - 1u) >> 8;
    const uint32_t t = ((65535u - (3840u - f) * s / 3840u) * v / 65280u) >> 8;
    const uint32_t vv = v >> 8;
    uint32_t c[3];
    switch (hue / 3840u) {
    case 0: c[0] = vv; c[1] = t; c[2] = p; break;
    case 1: c[0] = q; c[1] = vv; c[2] = p; break;
    case 2: c[0] = p; c[1] = vv; c[2] = t; break;
    case 3: c[0] = p; c[1] = q; c[2] = vv; break;
    case 4: c[0] = t; c[1] = p; c[2] = vv; break;
    default: c[0] = vv; c[1] = p; c[2] = q; break;
    }
    r = uint8_t(c[0]);
    g = uint8_t(c[1]);
    b = uint8_t(c[2]);
}

namespace {

// The lit colour of red, green and blue: the value darkened by the light
// (when lit) and moved toward mid-gray by the haze factor (when hazy).
void light_colour(uint8_t& r, uint8_t& g, uint8_t& b, bool lit, uint32_t light, bool hazy, uint32_t haze)
{
    // Light comes before haze, so haze also lifts shaded pixels. A haze of 100 changes nothing and
    // 0 gives plain mid-gray; at 50 a value of 65280 becomes 32640 * 50 / 100 + 32640 = 48960. The
    // two branches keep the unsigned difference from going below zero.
    uint32_t hue;
    int32_t sat, val;
    rgb_to_hsv(r, g, b, hue, sat, val);
    uint32_t s = uint32_t(sat), v = uint32_t(val);
    if (lit)
        v = light * v / 65535u;
    if (hazy) {
        s = s * haze / 100u;
        if (v >= 32640u)
            v = (v - 32640u) * haze / 100u + 32640u;
        else
            v = 32640u - (32640u - v) * haze / 100u;
    }
    hsv_to_rgb(hue, s, v, r, g, b);
}

// The colours lit last, by what they were lit from: a surface's pixels come
// in runs of a few colours, and each costs two conversions otherwise.
struct LitColour {
    bool known = false;
    uint32_t rgb = 0, light = 0, haze = 0;
    bool lit = false, hazy = false;
    uint8_t out[3] = {0, 0, 0};
};
// One slot per hash value: a colour that lands on an occupied slot replaces it. The full key is
// compared, so a clash costs only a new conversion.
LitColour lit_colours[256];

}  // namespace

void targa_write_lit_pixel(int16_t x, int16_t y, int16_t color)
{
    const int16_t filltype = threed_settings.filltype;
    const bool glasses = glasses_stereo == 1 || glasses_stereo == 2;
    // In the lit fills color carries the shade, so the surface colour has to come from
    // threed_source_color.
    int16_t source = threed_source_color;
    if (filltype == 2 || glasses || truecolor != 0)
        source = color;
    uint8_t r, g, b;
    if (truemode == 1) {
        r = uint8_t(uint32_t(escape_iterations) >> 16);
        g = uint8_t(uint32_t(escape_iterations) >> 8);
        b = uint8_t(uint32_t(escape_iterations));
    } else {
        const uint8_t* e = color_palette[uint8_t(source)];
        r = uint8_t(e[0] * 4);
        g = uint8_t(e[1] * 4);
        b = uint8_t(e[2] * 4);
    }
    const bool lit = (filltype == 5 || filltype == 6) && !glasses;
    // Color 0 gives 65535, which leaves the value unchanged; color 100 with ambient_scale 50 gives
    // 60535.
    const uint32_t light = lit ? uint32_t(int32_t(65535) - int32_t(color) * ambient_scale) : 0u;
    const bool hazy = threed_haze != 0;
    const uint32_t haze = hazy ? uint32_t(haze_factor) : 0u;
    const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    LitColour& c = lit_colours[(rgb ^ (rgb >> 8) ^ (rgb >> 16) ^ light ^ (light >> 8)) & 255u];
    if (!(c.known && c.rgb == rgb && c.lit == lit && c.light == light && c.hazy == hazy && c.haze == haze)) {
        light_colour(r, g, b, lit, light, hazy, haze);
        c = LitColour{true, rgb, light, haze, lit, hazy, {r, g, b}};
    }
    disk_video_put_targa_pixel(int16_t(x + screen_x_offset), int16_t(y + screen_y_offset), c.out[0], c.out[1],
                               c.out[2]);
}
