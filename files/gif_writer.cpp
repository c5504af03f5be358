/*
 * Writes the bitmap as a GIF file and, unless GIF87a is asked for, adds the settings as
 * application blocks. save_image_file settles the name, opens a copy beside the target as
 * gif_out_stream, has the image written and then renames or discards the copy. write_gif_stream
 * does the writing in file order, with lzw::compress drawing pixels from next_pixels and storing
 * through sink_write. Write errors are sticky: the first one sets write_failed, later writes do
 * nothing, and the flag is looked at only at certain points.
 */
#include "files/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "state/engine_state.h"
#include "engine/resume.h"
#include "files/image_info.h"
#include "formulas/bignum/bignum.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "files/lzw/lzw.h"
#include "files/program_file_ops.h"
#include "files/save_names.h"
#include "state/iteration_state.h"
#include "platform/files.h"
#include "services/cleanup.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/paths.h"
#include "services/timing.h"

// Must be open before write_gif_stream runs; save_image_file opens it, closes it and sets it back
// to null.
FILE* gif_out_stream = nullptr;
// Starting code width of the compressor; the file stores one less.
int16_t init_bits = 0;
// When set, it replaces poll_events as the poll made during compression.
int16_t (*gif_save_poll_override)() = nullptr;

namespace {

// The first failed write of a save, and the system's reason for it.
bool write_failed = false;
int write_errno = 0;
// The file a save writes (for its messages), empty outside a save.
std::string saving_name;

// Must follow the failed call directly, before errno changes. Later failures leave the first
// reason in place.
void note_write_failure()
{
    if (!write_failed)
        write_errno = errno;
    write_failed = true;
}

// Does nothing once a write has failed, which is why write_gif_stream can ignore most results.
bool put_bytes(const void* data, size_t count)
{
    if (write_failed)
        return false;
    if (std::fwrite(data, 1, count, gif_out_stream) != count) {
        note_write_failure();
        return false;
    }
    return true;
}

bool put_byte(uint8_t b) { return put_bytes(&b, 1); }

bool put_u16(uint16_t v)
{
    // Low byte first on any machine: 640 is stored as 0x80, 0x02.
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return put_bytes(b, 2);
}

struct PixelCursor {
    int16_t x = 0, y = 0;
};

// Up to `count` pixels of the image, top row first, from the cursor to the
// end of its row at most; 0 after the last row.
int32_t next_pixels(void* user, uint8_t* buffer, int32_t count)
{
    PixelCursor& c = *static_cast<PixelCursor*>(user);
    if (c.y >= ydots)
        return 0;
    // Ends at the row's end, so one call never spans two rows; the compressor calls again for the
    // next row.
    const int32_t n = std::min<int32_t>(count, xdots - c.x);
    const int16_t last = int16_t(c.x + n - 1);
    if (last < row_pixels) {
        // Inside the stored row, or in a row that holds no pixels: the row
        // read gives what the pixel reads give, zeros outside the image.
        dib_get_row(c.y, c.x, last, buffer);
    } else {
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = uint8_t(dib_get_pixel(int16_t(c.x + i), c.y));
    }
    c.x = int16_t(c.x + n);
    if (c.x >= xdots) {
        c.x = 0;
        ++c.y;
    }
    return n;
}

bool sink_write(void*, const uint8_t* data, size_t count) { return put_bytes(data, count); }

bool sink_flush(void*)
{
    if (write_failed)
        return false;
    // Output is buffered, so a full disk may show only when the buffer is flushed.
    if (std::fflush(gif_out_stream) != 0 || std::ferror(gif_out_stream)) {
        note_write_failure();
        return false;
    }
    return true;
}

int16_t save_poll()
{
    return gif_save_poll_override != nullptr ? gif_save_poll_override() : poll_events();
}

// Aspect byte of the logical screen.
uint8_t aspect_byte()
{
    if (gif87a != 0)
        return 0;
    double ratio;
    // A view window with a zero dimension is measured against 0.75 instead of image_aspect.
    if (view_window_on != 0 && (view_xdots == 0 || view_ydots == 0))
        ratio = (double(ydots) / double(xdots)) / 0.75;
    else
        ratio = (double(ydots) / double(xdots)) / image_aspect;
    // At 640 by 480 with an aspect of 0.75 the ratio is 1, and 64 - 14.5 is cut to 49, which GIF
    // readers take as (49 + 15) / 64 = 1. The lower bound is 1 because 0 would mean that no aspect
    // is given.
    double v = ratio * 64.0 - 14.5;
    long b = long(v);
    return uint8_t(std::clamp<long>(b, 1, 255));
}

int32_t write_block(int number, const uint8_t* payload, uint32_t length)
{
    if (write_failed)
        return -1;
    int32_t n = write_application_block(gif_out_stream, number, payload, length);
    if (n < 0)
        note_write_failure();
    return n;
}

void write_error_report()
{
    std::fflush(gif_out_stream);
    // Without a name from save_image_file the message can give neither file nor reason.
    if (saving_name.empty())
        show_engine_message(0, "Error Writing to disk (Disk full?)");
    else
        show_engine_message(0, failure_text("Error writing to disk:", saving_name, write_errno).c_str());
}

int16_t write_gif_timed() { return write_gif(); }

} // namespace

// Returns 0 for a complete image, 1 after a failed write, else the compressor's non-zero result.
// In that last case the end marker, the blocks and the trailer are still written, so the partial
// image is a properly closed GIF.
int16_t write_gif_stream()
{
    write_failed = false;
    write_errno = 0;
    // A batch run waits out pending events first, so they don't stop the compression at its start.
    if (batch != 0)
        while (poll_events() != 0)
            wait_for_event();

    uint8_t record[STORED_INFO_BYTES];
    build_stored_image_info(record);

    // Counts halvings: 256 colours give 8 bits and a code width of 9. The table announced has 2 to
    // the power bits entries, so color_count must be a power of two to match it. Two colours would
    // give a width of 2, but GIF needs at least 3.
    int16_t bits = 0;
    for (int16_t c = color_count; c >= 2; c = int16_t(c / 2))
        ++bits;
    init_bits = color_count == 2 ? 3 : int16_t(bits + 1);

    put_bytes(gif87a == 1 ? "GIF87a" : "GIF89a", 6);
    put_u16(uint16_t(xdots));
    put_u16(uint16_t(ydots));
    // 0xD0 is the global table flag with a colour resolution of 6 bits; the low bits give the
    // table size, so 256 colours make 0xD7.
    put_byte(uint8_t(0xD0 + bits - 1));
    put_byte(0);
    put_byte(aspect_byte());

    static const uint8_t two[2][3] = {{0, 0, 0}, {63, 63, 63}};
    static const uint8_t four[4][3] = {{0, 0, 0}, {21, 63, 63}, {63, 21, 63}, {63, 63, 63}};
    for (int i = 0; i < color_count && i < 256; ++i) {
        // With two or four colours fixed tables are stored and color_palette is left out.
        const uint8_t* rgb = color_count == 2 ? two[i] : color_count == 4 ? four[i] : color_palette[i];
        for (int k = 0; k < 3; ++k) {
            unsigned v = rgb[k] & 63;
            // Spreads 0 to 63 over 0 to 255: 63 gives 252 + 3 = 255 and 21 gives 84 + 1 = 85.
            // Dropping the low two bits on reading gives the old value back.
            put_byte(uint8_t(v * 4 + v / 16));
        }
    }

    put_byte(',');
    put_u16(0);
    put_u16(0);
    put_u16(uint16_t(xdots));
    put_u16(uint16_t(ydots));
    // No own colour table and no interlacing, which fits the top-to-bottom order of next_pixels.
    put_byte(0);
    put_byte(uint8_t(init_bits - 1));

    // Stays so when the header could not be written, which leads to the error report without
    // compressing.
    int result = lzw::kCompressWriteError;
    if (!write_failed) {
        PixelCursor cursor;
        lzw::PixelSource source{&cursor, nullptr, next_pixels};
        lzw::ByteSink sink{nullptr, sink_write, sink_flush};
        lzw::Poll poll{save_poll, wait_for_event};
        result = lzw::compress(init_bits, source, sink, xdots, poll);
    }
    if (result == lzw::kCompressWriteError || write_failed) {
        write_error_report();
        return 1;
    }
    // The zero-length block that ends the image data.
    put_byte(0);

    if (gif87a == 0) {
        ByteWriter w{record, STORED_INFO_BYTES};
        ByteReader r{record, STORED_INFO_BYTES};
        // Reader and writer share the record, so this must come before the resume test below: a
        // compression that ended early then stores no resume data.
        if (result != 0)
            w.s16(info_at::calc_status, 0);
        // Bytes of all application blocks, which the record has to state.
        uint32_t total = 0;
        auto add = [&](int32_t n) {
            if (n > 0)
                total += uint32_t(n);
        };
        if (resume_handle != 0 && r.s16(info_at::calc_status) == 2 && resume_length > 0) {
            std::vector<uint8_t> data(static_cast<size_t>(resume_length));
            if (copy_from_handle(data.data(), 1, resume_length, 0, resume_handle) != 0)
                add(write_block(2, data.data(), uint32_t(data.size())));
        }
        if (const char* name = current_entry_name()) {
            if (!write_failed) {
                int32_t n = write_entry_name_block(gif_out_stream, name);
                if (n < 0)
                    note_write_failure();
                add(n);
            }
        }
        if (display_3d <= 0 && ranges_count > 0) {
            std::vector<uint8_t> data(size_t(ranges_count) * 2);
            ByteWriter rw{data.data(), data.size()};
            for (int k = 0; k < ranges_count; ++k)
                rw.s16(size_t(k) * 2, ranges[k]);
            add(write_block(4, data.data(), uint32_t(data.size())));
        }
        if (bf_math != 0) {
            // Written in one piece from view_corners_big[0], so these numbers must lie one after
            // another in memory.
            const uint32_t n = 22u * uint32_t(bflength + 2);
            add(write_block(5, bignum_bytes(view_corners_big[0], n), n));
        }
        if ((evolver_state.evolve_flags & 1) != 0) {
            uint8_t block[EVOLVER_BLOCK_BYTES];
            build_evolver_block(block);
            if (saved_evolver_info_handle != 0 && calc_status != 4) {
                uint8_t kept[EVOLVER_BLOCK_BYTES];
                if (copy_from_handle(kept, 1, EVOLVER_BLOCK_BYTES, 0, saved_evolver_info_handle) != 0) {
                    // For an image not yet at status 4, the first 62 bytes and the two at 104 come
                    // from the saved block; the rest stays as just built.
                    std::memcpy(block, kept, 62);
                    std::memcpy(block + 104, kept + 104, 2);
                }
            }
            add(write_block(6, block, EVOLVER_BLOCK_BYTES));
        }
        if (drawing_mode == 'o') {
            uint8_t block[ORBIT_WINDOW_BLOCK_BYTES];
            build_orbit_window_block(block);
            add(write_block(7, block, ORBIT_WINDOW_BLOCK_BYTES));
        }
        // The record goes last because it holds the total, and its own size is worked out in
        // advance to be part of it.
        total += application_block_bytes(STORED_INFO_BYTES);
        w.u32(info_at::block_total, total);
        write_block(1, record, STORED_INFO_BYTES);
    }
    put_byte(';');
    // Data still in the buffer can fail here, so success is reported only after the flush.
    if (!write_failed && (std::fflush(gif_out_stream) != 0 || std::ferror(gif_out_stream)))
        note_write_failure();
    if (write_failed) {
        write_error_report();
        return 1;
    }
    return int16_t(result);
}

// Returns 0 only for a complete save. -1 can also mean that a partial image was kept, so it
// doesn't prove that the target is untouched. The caller's name is moved on for the next save,
// while work keeps the path of this one.
int16_t save_image_file(char* name)
{
    char work[path_buffer_size];
    std::string output;
    bool replacing = false;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 100000) {
            // The name cannot move on to a free one.
            char text[path_buffer_size + 32];
            std::snprintf(text, sizeof text, "Can't create %s", work);
            show_engine_message(0, text);
            return -1;
        }
        // 1-3: the work path and its extension.
        std::snprintf(work, sizeof work, "%s", name);
        char ext[path_buffer_size] = ".gif";
        // The extension is cut off here and put back after the length check; a name without one
        // gets ".gif".
        if (char* dot = find_extension(work)) {
            std::snprintf(ext, sizeof ext, "%s", dot);
            *dot = '\0';
        }
        if (std::strlen(work) + std::strlen(ext) > size_t(file_name_limit)) {
            // The name with its extension would pass what a file name holds.
            show_engine_message(0, ("Can't create " + std::string(work) + ext + ": " + file_name_too_long()).c_str());
            return -1;
        }
        // Done before the file is looked for, so a retry finds a different name.
        if (savename_hold != 1)
            next_save_name(name);
        std::strcat(work, ext);
        output = work;
        replacing = false;
        if (!file_exists(work))
            break;
        // 5: an existing file.
        if (overwrite == 0) {
            if (savename_hold == 0)
                continue;
            // A held name is replaced only once an earlier save has settled on it; before that it
            // moves on here, since a savename_hold of 1 skipped the step above.
            if (savename_reused == 0) {
                next_save_name(name);
                continue;
            }
        }
        // 6: replace it.
        // A directory, device, FIFO or socket is not replaced.
        errno = 0;
        int16_t attributes = file_attributes(work);
        int reason = errno;
        const int refused = unreplaceable_reason(work);
        if (refused != 0)
            reason = refused;
        bool writable = attributes >= 0 && (attributes & FA_RDONLY) == 0 && refused == 0;
        // "r+b" neither creates nor empties the file, so the test leaves its contents alone.
        if (writable) {
            // Opened for update and closed unchanged: the access the replacement needs.
            FILE* probe = file_open(work, "r+b");
            writable = probe != nullptr;
            if (probe != nullptr)
                std::fclose(probe);
            else
                reason = errno;
        }
        // Ends the save instead of trying another name.
        if (!writable) {
            show_engine_message(0, failure_text("Can't write", work, reason).c_str());
            return -1;
        }
        replacing = true;
        break;
    }
    savename_reused = savename_hold == 1 ? 1 : 0;

    // New or replacing, the image goes to a copy beside the target that is
    // renamed over it once complete: the name never holds a partial image.
    gif_out_stream = create_replacement_copy(work, output, "kelvaron.tmp", program_file_ops());
    if (gif_out_stream == nullptr) {
        show_engine_message(0, failure_text("Can't create", work, errno).c_str());
        return -1;
    }

    // Set before writing starts, so an error report can name the target and not the copy.
    saving_name = work;
    int16_t r = debugflag == 200 ? time_operation(TIMED_GIF_ENCODE, write_gif_timed) : write_gif();
    // Closing writes the last buffered bytes; a failure there turns a good result into a failed
    // one and leads to the question below.
    if (std::fclose(gif_out_stream) != 0 && r == 0) {
        show_engine_message(0, failure_text("Error writing to disk:", work, errno).c_str());
        r = 1;
    }
    saving_name.clear();
    gif_out_stream = nullptr;

    int16_t result = 0;
    if (r != 0) {
        char text[path_buffer_size + 160];
        std::snprintf(text, sizeof text, "Save of %s interrupted.\nCancel to %s", work,
                      replacing ? "retain the original file,\ncontinue to replace original with new partial image."
                                : "delete the file,\ncontinue to keep the partial image.");
        int16_t answer;
        if (batch != 0) {
            // Nobody can answer in a batch run: the box is reported and Cancel taken.
            show_engine_message(MESSAGE_NO_BEEP, text);
            answer = -1;
        } else {
            answer = show_engine_message(MESSAGE_ASK, text);
        }
        // Any answer but 0 drops the copy, so an original file stays as it was; 0 lets the partial
        // image take the target's name.
        if (answer != 0) {
            discard_replacement_copy(output.c_str(), program_file_ops());
            result = -1;
        } else {
            result = 1;
        }
    }
    // Both complete and kept partial images are renamed here, the step that changes the target.
    // The stream is already closed by then.
    if (result != -1) {
        if (commit_replacement_copy(output.c_str(), work, program_file_ops()) != 0) {
            show_engine_message(0, failure_text("Can't write", work, errno).c_str());
            result = -1;
        }
    }
    // A kept partial image is reported as interrupted too, and a batch run notes it by setting
    // batch to 3.
    if (result != 0) {
        show_info_box(" *interrupted* save ");
        if (batch >= 1)
            batch = 3;
        return -1;
    }
    sound_alert(0);
    if (batch == 0) {
        char shown[path_buffer_size];
        path_with_default_dir(shown, work);
        char text[path_buffer_size + 32];
        std::snprintf(text, sizeof text, " File saved as %s ", shown);
        show_info_box(text);
    }
    // Reached after a complete save only, as the other outcomes have returned above.
    if (savetime < 0)
        end_program_cleanup(0);
    return 0;
}
