/*
 * Walks the blocks of a GIF file and sends its decoded rows to row_output_hook; run-length packed
 * 16-bit Targa files go the same way. read_gif_file checks the header, takes over the colours,
 * picks a placement from each image's descriptor and runs gif_decode_image, whose decoder pulls
 * bytes through source_byte and source_bytes and pushes rows through sink_row. Where a row lands
 * depends on row_output_counter, which the row outputs advance, not the decoder. The stream, hook,
 * counter and stop flags are shared globals, so one read must end before another starts.
 */
#include "files/gif_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "state/engine_state.h"
#include "files/color_map_files.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_palette.h"
#include "state/keyword_state.h"
#include "files/lzw/lzw.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/paths.h"
#include "services/service_hooks.h"
#include "services/timing.h"

// Open while read_gif_file runs, which closes it and sets it back to null on every way out after a
// successful open.
FILE* gif_in_stream = nullptr;
int16_t file_table_colors = 0;
int16_t file_row_count = 0;
int16_t gif_row_offset = 0, gif_column_offset = 0, gif_image_height = 0;

namespace {

// Column where the next pixel goes in gif_out_row_wrap and gif_out_row_paced. It carries over from
// one decoded line to the next, so gif_read_image has to zero it before a file is read.
int16_t wrap_column = 0;
// Copied from the decoder after each image: when false, read_gif_file still has to read the zero
// byte that ends the image data.
bool terminator_consumed = false;
// Set when the decoding of an image was stopped by an event or by its row
// output, not by its data.
bool decode_stopped = false;
// Set while a probe only finds out whether a file decodes: its rows go
// nowhere, the palette and the settings stay, and nothing polls.
bool probing = false;

int16_t discard_row(uint8_t*, int16_t) { return 0; }

// Set when an event (a command, a key) stopped the read.
bool stopped_by_event = false;

int16_t poll_between_rows()
{
    if (probing)
        return 0;
    const int16_t r = poll_events();
    // decode_stopped keeps read_gif_file from calling the file damaged; stopped_by_event outlives
    // the read, for gif_read_interrupted.
    if (r != 0)
        decode_stopped = stopped_by_event = true;
    return r;
}

int source_byte(void*)
{
    // The standard only promises that EOF is negative, so it is turned into a definite -1 here.
    int c = std::fgetc(gif_in_stream);
    return c == EOF ? -1 : c;
}

int source_bytes(void*, uint8_t* buffer, int count)
{
    return int(std::fread(buffer, 1, size_t(count), gif_in_stream));
}

// Rows the decoder has delivered for the image being read.
int32_t rows_decoded = 0;

int sink_row(void*, const uint8_t* row, int length)
{
    // Counted before the output runs, so a row that the output rejects counts as decoded too.
    ++rows_decoded;
    // The const is dropped because outputs may change the row in place, as gif_out_row_dither2
    // does.
    const int r = row_output_hook(const_cast<uint8_t*>(row), int16_t(length));
    if (r < 0)
        decode_stopped = true;
    return r;
}

bool read_exact(void* buffer, size_t count)
{
    return std::fread(buffer, 1, count, gif_in_stream) == count;
}

// Bitmap row for a row counted from the image's top, or -1 outside.
int16_t clip_row(int32_t row) { return (row >= 0 && row < ydots) ? int16_t(row) : -1; }

// Puts the visible part of a row into the bitmap. With first = -3 and length = 10, skip is 3 and
// columns 0 to 6 are written from pixels + 3, or fewer when xdots ends sooner. The arguments are
// 32 bits wide so that an image offset plus a row count can't wrap round before it is checked.
void put_clipped(int32_t row, int32_t first, const uint8_t* pixels, int32_t length)
{
    if (clip_row(row) < 0 || first >= xdots || length <= 0)
        return;
    int32_t skip = first < 0 ? -first : 0;
    if (skip >= length)
        return;
    int32_t last = std::min<int32_t>(first + length - 1, xdots - 1);
    dib_put_row(int16_t(row), int16_t(first + skip), int16_t(last), pixels + skip);
}

} // namespace

int16_t interlaced_row(int16_t line, int16_t height)
{
    static const int starts[4] = {0, 4, 2, 1};
    static const int steps[4] = {8, 8, 4, 2};
    int32_t n = line;
    for (int pass = 0; pass < 4; ++pass) {
        // Rounded up, since a pass that starts inside the image has at least its first row; a pass
        // that starts at or below the image's end has none, as with the last three passes at
        // height 1.
        int32_t rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (n < rows)
            return int16_t(starts[pass] + n * steps[pass]);
        n -= rows;
    }
    return -1;
}

int16_t gif_decode_image(int16_t line_length)
{
    static std::unique_ptr<lzw::Decoder> d;
    // A fresh decoder for each image, so no state of an earlier image reaches this one; the object
    // stays allocated until the next call replaces it.
    d = std::make_unique<lzw::Decoder>();
    d->source = {nullptr, source_byte, source_bytes};
    d->rows = {nullptr, sink_row};
    d->poll = {poll_between_rows, nullptr};
    int r = lzw::decoder(*d, line_length);
    terminator_consumed = d->terminator_consumed;
    return int16_t(r);
}

int16_t gif_out_row_at_offset(uint8_t* pixels, int16_t length)
{
    put_clipped(int32_t(gif_row_offset) + row_output_counter, gif_column_offset, pixels, length);
    // Moves on for a clipped row too, otherwise the rows after it would land too high.
    ++row_output_counter;
    return 0;
}

int16_t gif_out_row_interlaced(uint8_t* pixels, int16_t length)
{
    // The counter is the line's number in file order here; the bitmap row comes from
    // interlaced_row.
    int16_t r = interlaced_row(row_output_counter, gif_image_height);
    if (r >= 0)
        put_clipped(int32_t(gif_row_offset) + r, gif_column_offset, pixels, length);
    ++row_output_counter;
    return 0;
}

namespace {
// Where a dithered row goes: the bitmap in order, or the interlaced or offset
// place the file's image descriptor asks for.
int16_t (*dither_placement)(uint8_t*, int16_t) = dib_out_line;
}

// Turns palette indices into 0 and 1, carrying a third of each pixel's error to its right-hand
// neighbour and dropping the rest. Nothing passes from row to row.
int16_t gif_out_row_dither2(uint8_t* pixels, int16_t length)
{
    // The row starts with a random error from -16 to 15, so equal rows need not give equal
    // patterns.
    int e = (rand() & 31) - 16;
    for (int i = 0; i < length; ++i) {
        const uint8_t* rgb = color_palette[pixels[i]];
        // The weights add up to 16, so components of 0 to 63 give a brightness of 0 to 63 before
        // the error is added. A sum of 40 sets the pixel to 1 with error 40 - 63 = -23 and hands
        // on -7; a sum of 32 sets it to 0 and hands on 10.
        int brightness = (5 * rgb[0] + 9 * rgb[1] + 2 * rgb[2]) / 16 + e;
        int err;
        if (brightness > 32) {
            pixels[i] = 1;
            err = brightness - 63;
        } else {
            pixels[i] = 0;
            err = brightness;
        }
        e = err / 3;
    }
    return dither_placement(pixels, length);
}

// Joins decoded lines into longer bitmap rows, so row_output_counter counts bitmap rows here, not
// calls. With xdots = 3000 and lines of 2048, the second call puts 952 pixels at the end of row 0
// and the other 1096 at the start of row 1.
int16_t gif_out_row_wrap(uint8_t* pixels, int16_t length)
{
    int32_t done = 0;
    while (done < length) {
        int32_t room = xdots - wrap_column;
        int32_t n = std::min<int32_t>(room, length - done);
        put_clipped(row_output_counter, wrap_column, pixels + done, n);
        done += n;
        wrap_column = int16_t(wrap_column + n);
        if (wrap_column >= xdots) {
            wrap_column = 0;
            ++row_output_counter;
        }
    }
    return 0;
}

int16_t gif_out_row_potential16(uint8_t* pixels, int16_t length)
{
    if (row_output_counter == 0 && disk_video_start() < 0)
        return -1;
    const int16_t k = row_output_counter;
    if ((k & 1) == 0) {
        // The colour row goes to bitmap row k / 2; the count of decoded
        // lines then moves on from k.
        row_output_counter = int16_t(k / 2);
        dib_out_line(pixels, length);
        row_output_counter = k;
        for (int16_t x = 0; x < length; ++x)
            disk_video_put_pixel(int16_t(x + screen_x_offset), int16_t(k / 2 + screen_y_offset), pixels[x]);
    } else {
        for (int16_t x = 0; x < length; ++x)
            disk_video_put_pixel(int16_t(x + screen_x_offset), int16_t(k / 2 + ydots + screen_y_offset), pixels[x]);
    }
    ++row_output_counter;
    return 0;
}

// Writes pixel by pixel through write_pixel_hook, waiting and polling after each one, so an event
// can stop it in mid-row. The -1 makes sink_row set decode_stopped, which keeps the stop from
// being reported as damage.
int16_t gif_out_row_paced(uint8_t* pixels, int16_t length)
{
    int32_t done = 0;
    while (done < length) {
        write_pixel_hook(wrap_column, row_output_counter, pixels[done]);
        ++done;
        // Whole milliseconds only: an orbitdelay of 25 waits 2, and values below 10 ask for 0.
        if (orbitdelay > 0)
            delay_milliseconds(orbitdelay / 10);
        if (poll_events() != 0)
            return -1;
        if (++wrap_column >= xdots) {
            wrap_column = 0;
            ++row_output_counter;
        }
    }
    return 0;
}

namespace {

// Reads the file `name` into row_output_hook (only its verdict and its
// messages while probing): 0 when the trailer was reached or an image was
// read whole, -1 otherwise.
int16_t read_gif_file(const char* name)
{
    gif_in_stream = file_open(name, "rb");
    if (gif_in_stream == nullptr)
        return -1;
    // A file whose bytes end early or cannot be decoded is reported as
    // damaged, by name, once.  Once an image has been read whole, damage in
    // what follows it only ends the walk: the image is kept and the damage
    // named.
    bool damaged = false;
    bool image_whole = false;
    const char* damage_after = nullptr;
    auto report_damage = [name] {
        char text[path_buffer_size + 64];
        std::snprintf(text, sizeof text, "Sorry, %s is damaged: its image can't be read.", name);
        show_engine_message(0, text);
    };
    // For faults found between or after images: once an image is whole the text is kept for a
    // warning, before that the file counts as damaged.
    auto damaged_here = [&](const char* what) {
        if (image_whole)
            damage_after = what;
        else
            damaged = true;
    };
    // For faults ahead of the block walk, which return at once and so must close the stream
    // themselves.
    auto fail = [&report_damage] {
        std::fclose(gif_in_stream);
        gif_in_stream = nullptr;
        report_damage();
        return int16_t(-1);
    };

    uint8_t header[13];
    if (!read_exact(header, 13))
        return fail();
    // Any two digits and a character from 'A' to 'z' pass as the version, but bit 7 of byte 10,
    // the global colour table flag, must be set.
    if (std::memcmp(header, "GIF", 3) != 0 || header[3] < '0' || header[3] > '9' || header[4] < '0' ||
        header[4] > '9' || header[5] < 'A' || header[5] > 'z' || (header[10] & 0x80) == 0)
        return fail();
    const int16_t screen_width = int16_t(header[6] | (header[7] << 8));
    // The low three bits n stand for 2 to the power n + 1 entries: 0 gives 2, 7 gives 256.
    file_table_colors = int16_t(1 << ((header[10] & 7) + 1));
    if (dither != 0 && file_table_colors > 2 && color_count == 2 && row_output_hook == dib_out_line)
        row_output_hook = gif_out_row_dither2;

    // Has to be worked out before map_overrides_image is cleared below.
    const bool keep_palette =
        (display_3d > 0 && (glasses_stereo == 1 || glasses_stereo == 2)) || map_overrides_image != 0;
    // The table is read even when the palette is kept, because the blocks to walk come after it.
    for (int i = 0; i < file_table_colors; ++i) {
        uint8_t rgb[3];
        if (!read_exact(rgb, 3))
            return fail();
        // Eight-bit components become six-bit ones: 255 gives 63.
        if (!keep_palette && !probing)
            for (int k = 0; k < 3; ++k)
                color_palette[i][k] = uint8_t(rgb[k] >> 2);
    }
    if (!probing) {
        color_state = 1;
        if (display_3d > 0 && map_given_for_3d != 0 && glasses_stereo != 1 && glasses_stereo != 2) {
            if (load_color_map_file(map_file_name) == 0)
                apply_palette(0, 1);
        }
        // Colours taken from the file end at 63, so a first value of 255 isn't one of them; the
        // palette isn't applied then.
        if (color_palette[0][0] != 255)
            apply_palette(0, 1);
        map_overrides_image = 0;
    }

    // Taken after the dithering choice, so that choice holds for every image of the file. The loop
    // changes row_output_hook per image and starts again from this value.
    const RowOutput plain_hook = row_output_hook;
    int16_t result = -1;
    for (;;) {
        int c = std::fgetc(gif_in_stream);
        if (c == ';') {
            result = 0;
            break;
        }
        if (c == '!') {
            if (std::fgetc(gif_in_stream) == EOF)
                continue;   // the walk ends at the next byte
            // Sub-blocks are a length byte and that many data bytes, up to a zero length. Seeking
            // past the end of a regular file succeeds, so a cut-off block shows only at the next
            // byte read.
            for (;;) {
                int n = std::fgetc(gif_in_stream);
                if (n <= 0)
                    break;
                if (std::fseek(gif_in_stream, n, SEEK_CUR) != 0)
                    break;
            }
            continue;
        }
        if (c != ',') {
            damaged_here(c == EOF ? "the file ends before its trailer" : "a block of no known kind follows it");
            break;
        }
        uint8_t d[9];
        if (!read_exact(d, 9)) {
            damaged_here("the next image's descriptor is cut short");
            break;
        }
        const int16_t left = int16_t(d[0] | (d[1] << 8));
        const int16_t top = int16_t(d[2] | (d[3] << 8));
        const int16_t width = int16_t(d[4] | (d[5] << 8));
        const int16_t height = int16_t(d[6] | (d[7] << 8));
        const bool interlaced = (d[8] & 0x40) != 0;
        gif_row_offset = top;
        gif_column_offset = left;
        gif_image_height = height;
        file_row_count = height;
        // Widths above 32767 turn negative in 16 bits and are refused here along with 0.
        if (width <= 0) {
            damaged_here("the next image has no width");
            result = -1;
            break;
        }
        // Chosen anew for each image, or the placement of the one before would carry over.
        row_output_hook = plain_hook;
        dither_placement = dib_out_line;
        if (plain_hook == dib_out_line || plain_hook == gif_out_row_dither2) {
            int16_t (*placement)(uint8_t*, int16_t) = dib_out_line;
            if (interlaced) {
                // Decoded lines are at most 2048 pixels, so for a wider image a line is no longer
                // a whole row and interlaced_row could not place it.
                if (width > 2048) {
                    show_engine_message(0, "Interlaced images wider than 2048 pixels can't be shown");
                    break;
                }
                placement = gif_out_row_interlaced;
            } else if (width != screen_width || top != 0) {
                placement = gif_out_row_at_offset;
            } else if (width > 2048) {
                placement = gif_out_row_wrap;
            }
            // With dithering the hook stays gif_out_row_dither2, which passes its finished row on
            // to the placement.
            if (plain_hook == dib_out_line)
                row_output_hook = placement;
            else
                dither_placement = placement;
        } else if (interlaced) {
            show_engine_message(0, "Interlaced images can't be read into this output");
            break;
        }
        // For 16-bit potential each stored row is decoded as two lines, which
        // gif_out_row_potential16 takes in turn: a width of 1600 gives lines of 800.
        int16_t line = potential_16bit != 0 ? int16_t(width / 2) : width;
        line = std::min<int16_t>(line, 2048);
        if ((d[8] & 0x80) != 0) {
            // The image's own colours are not used. The table, 768 bytes at most, is read rather
            // than skipped by a seek so that a file ending inside it is noticed here.
            long skip = 3L * (1L << ((d[8] & 7) + 1));
            std::vector<uint8_t> table(static_cast<size_t>(skip));
            if (!read_exact(table.data(), table.size())) {
                damaged_here("the next image's colour table is cut short");
                break;
            }
        }
        // From here a fault belongs to this image, and an earlier whole one no longer excuses it.
        image_whole = false;
        decode_stopped = false;
        // Weighed below against width times height, with less than one line allowed to be missing.
        // At 3000 by 10 and lines of 2048, 14 rows are enough, as 14 * 2048 + 2048 = 30720 exceeds
        // 30000.
        rows_decoded = 0;
        if (probing) {
            result = gif_decode_image(line);
        } else {
            row_output_counter = 0;
            // Cleared first, so that a 1 after decoding shows that something set it meanwhile; the
            // walk then ends with the decoder's result.
            if (calc_status == 1)
                calc_status = 0;
            result = time_operation(TIMED_GIF_DECODE, nullptr, line);
            if (calc_status == 1) {
                calc_status = poll_events() != 0 ? 3 : 4;
                break;
            }
        }
        if (result != 0) {
            damaged = !decode_stopped;
            result = -1;
            break;
        }
        // Whole: every complete row of `line` pixels the image holds.
        image_whole = int64_t(rows_decoded) * line + line > int64_t(width) * uint16_t(d[6] | (d[7] << 8));
        // Anything but the zero byte is damage, yet an image already whole is still kept.
        if (!terminator_consumed && std::fgetc(gif_in_stream) != 0) {
            damaged_here("its image data has no end");
            result = -1;
            break;
        }
        // A decoded image alone is not success: the walk must still reach the trailer or meet
        // damage after a whole image.
        result = -1;
    }
    if (damage_after != nullptr) {
        // The image read whole is shown, as other readers show such files.
        result = 0;
        if (!probing) {
            char text[path_buffer_size + 128];
            std::snprintf(text, sizeof text, "Warning: %s is damaged after its image: %s.", name, damage_after);
            show_engine_message(0, text);
        }
    }
    row_output_hook = plain_hook;
    dither_placement = dib_out_line;
    std::fclose(gif_in_stream);
    gif_in_stream = nullptr;
    if (damaged)
        report_damage();
    return result;
}

} // namespace

int16_t gif_read_image()
{
    row_output_counter = 0;
    wrap_column = 0;
    stopped_by_event = false;

    std::string name = restore_name;
    // The ".fra" name is not checked; when that file is missing too, the open fails and -1 comes
    // back without a message.
    if (find_extension(name.c_str()) == nullptr)
        name += file_exists((name + ".gif").c_str()) ? ".gif" : ".fra";
    return read_gif_file(name.c_str());
}

bool gif_read_interrupted() { return stopped_by_event; }

bool gif_image_decodes(const char* name)
{
    // What the walk sets for the display that follows it stays as it was.
    const RowOutput hook = row_output_hook;
    const int16_t counter = row_output_counter, row_offset = gif_row_offset, column_offset = gif_column_offset,
                  image_height = gif_image_height, rows = file_row_count, table_colors = file_table_colors;
    probing = true;
    // As this is not dib_out_line, the walk refuses interlaced images and never picks dithering.
    row_output_hook = discard_row;
    const int16_t result = read_gif_file(name);
    probing = false;
    row_output_hook = hook;
    row_output_counter = counter;
    gif_row_offset = row_offset;
    gif_column_offset = column_offset;
    gif_image_height = image_height;
    file_row_count = rows;
    file_table_colors = table_colors;
    return result == 0;
}

// ---- 16-bit Targa ----

namespace {
// Kept between calls because a packet may run on past the pixels asked for, into the next row. One
// set serves one file at a time, and open_tga16 clears it.
int tga_run_left = 0;     // pixels left in the current packet
bool tga_run_repeat = false;
uint16_t tga_run_value = 0;
int16_t tga_width = 0, tga_height = 0;
}

// The caller owns the stream returned. Type 10 with 16 bits per pixel is accepted; width and
// height may already be set when the later seek fails and null comes back.
FILE* open_tga16(const char* name, int16_t* width, int16_t* height)
{
    const std::string path = find_extension(name) == nullptr ? std::string(name) + ".TGA" : std::string(name);
    FILE* f = file_open(path.c_str(), "rb");
    if (f == nullptr)
        return nullptr;
    uint8_t h[18];
    if (std::fread(h, 1, 18, f) != 18 || h[2] != 10 || h[16] != 16) {
        std::fclose(f);
        return nullptr;
    }
    *width = int16_t(h[12] | (h[13] << 8));
    *height = int16_t(h[14] | (h[15] << 8));
    // Byte 0 is the length of an identification field that follows the header.
    if (h[0] > 0 && std::fseek(f, h[0], SEEK_CUR) != 0) {
        std::fclose(f);
        return nullptr;
    }
    tga_run_left = 0;
    tga_run_repeat = false;
    return f;
}

int16_t read_tga_pixels(FILE* stream, int16_t n, uint16_t* pixels)
{
    auto read16 = [stream](uint16_t& v) {
        int a = std::fgetc(stream), b = std::fgetc(stream);
        if (a == EOF || b == EOF)
            return false;
        v = uint16_t(a | (b << 8));
        return true;
    };
    for (int16_t i = 0; i < n; ++i) {
        if (tga_run_left == 0) {
            int b = std::fgetc(stream);
            if (b == EOF)
                return -1;
            // The header byte holds the count: 4 announces 5 separate values, 130 announces one
            // value repeated 130 - 127 = 3 times.
            if (b < 128) {
                tga_run_repeat = false;
                tga_run_left = b + 1;
            } else {
                tga_run_repeat = true;
                tga_run_left = b - 127;
                if (!read16(tga_run_value))
                    return -1;
            }
        }
        if (tga_run_repeat)
            pixels[i] = tga_run_value;
        else if (!read16(pixels[i]))
            return -1;
        --tga_run_left;
    }
    return 0;
}

int16_t read_tga16_image()
{
    FILE* f = open_tga16(restore_name, &tga_width, &tga_height);
    if (f == nullptr)
        return -1;
    row_output_counter = 0;
    if (calc_status == 1)
        calc_status = 0;
    // At least one element, which also keeps a negative width from becoming a huge size.
    std::vector<uint16_t> row(static_cast<size_t>(std::max<int16_t>(tga_width, 1)));
    int16_t result = 0;
    for (int16_t y = 0; y < tga_height; ++y) {
        if (read_tga_pixels(f, tga_width, row.data()) != 0) {
            result = -1;
            break;
        }
        // The row goes out as bytes but its length counts 16-bit pixels, so the hook must be one
        // that reads two bytes for each, as tga16_row_output does.
        if (row_output_hook(reinterpret_cast<uint8_t*>(row.data()), tga_width) != 0 || poll_events() != 0) {
            result = -1;
            break;
        }
    }
    std::fclose(f);
    // A 3D transform's set-up marks the image in progress: it ends here.
    if (calc_status == 1)
        calc_status = poll_events() != 0 ? 3 : 4;
    return result;
}

int16_t tga16_row_output(uint8_t* pixels, int16_t length)
{
    for (int16_t x = 0; x < length; ++x) {
        uint16_t v;
        // Copied bytewise, since a uint8_t pointer promises no 16-bit alignment. The high byte is
        // the pixel written: 0x1234 gives 0x12.
        std::memcpy(&v, pixels + 2 * x, 2);
        write_pixel_hook(x, row_output_counter, int16_t(v >> 8));
    }
    ++row_output_counter;
    return 0;
}
