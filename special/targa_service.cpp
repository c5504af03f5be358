#include "special/targa_service.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "files/gif_writer.h"
#include "files/program_file_ops.h"
#include "platform/files.h"
#include "services/messages.h"

int16_t targa_service_write_failed = 0;

namespace {

FILE* targa_stream = nullptr;
int16_t targa_pixels_at = 18;   // the header's length
int16_t targa_width = 0, targa_height = 0;
std::string pending_copy, pending_target;
std::string open_copy, open_target;
bool discard = false;
bool write_failed = false;
int write_errno = 0;   // the first failure's reason

void note_write_failure()
{
    if (!write_failed)
        write_errno = errno;
    write_failed = true;
}

// The rows of the file are kept in memory from their first use until disk
// video ends, when the changed bytes of each are written in one piece: a
// surface drawn over itself many times costs no file operation per pixel.
// Beyond the memory bound the row read longest ago is written back to make
// room (a true-colour calculation goes row by row).
constexpr size_t row_memory_bound = size_t(64) << 20;

struct KeptRow {
    int16_t row = -1;
    std::vector<uint8_t> bytes;
    int32_t changed_from = INT32_MAX, changed_to = 0;   // the bytes changed since it was read
};
std::vector<KeptRow> kept;
std::vector<int32_t> kept_slot;   // per row: its index in kept, -1 when not kept
size_t kept_limit = 0;
size_t rows_limit_set = 0;
size_t next_to_drop = 0;

int32_t row_bytes() { return 3 * int32_t(targa_width); }

long row_offset(int16_t row) { return long(targa_pixels_at) + long(row) * row_bytes(); }

void write_back(KeptRow& k)
{
    if (k.changed_from >= k.changed_to)
        return;
    const size_t length = size_t(k.changed_to - k.changed_from);
    if (std::fseek(targa_stream, row_offset(k.row) + k.changed_from, SEEK_SET) != 0 ||
        std::fwrite(k.bytes.data() + k.changed_from, 1, length, targa_stream) != length)
        note_write_failure();
    k.changed_from = INT32_MAX;
    k.changed_to = 0;
}

// The row's bytes as the file holds them (zeros past its end).
KeptRow& kept_row(int16_t row)
{
    if (kept_slot[size_t(row)] >= 0)
        return kept[size_t(kept_slot[size_t(row)])];
    size_t slot;
    if (kept.size() < kept_limit) {
        slot = kept.size();
        kept.emplace_back();
        kept.back().bytes.assign(size_t(row_bytes()), 0);
    } else {
        slot = next_to_drop;
        next_to_drop = (next_to_drop + 1) % kept_limit;
        write_back(kept[slot]);
        kept_slot[size_t(kept[slot].row)] = -1;
    }
    KeptRow& k = kept[slot];
    k.row = row;
    kept_slot[size_t(row)] = int32_t(slot);
    // The seek writes out what the stream still holds of the rows written back.
    size_t got = 0;
    if (std::fseek(targa_stream, row_offset(row), SEEK_SET) == 0)
        got = std::fread(k.bytes.data(), 1, k.bytes.size(), targa_stream);
    else
        note_write_failure();
    std::fill(k.bytes.begin() + long(got), k.bytes.end(), uint8_t(0));
    if (std::ferror(targa_stream) != 0)
        note_write_failure();
    std::clearerr(targa_stream);   // a row past the end reads as zeros
    return k;
}

void forget_rows()
{
    kept.clear();
    kept_slot.clear();
    kept_limit = 0;
    next_to_drop = 0;
}

bool pixel_of_file(int16_t x, int16_t y)
{
    return targa_stream != nullptr && x >= 0 && y >= 0 && x < targa_width && y < targa_height;
}

}  // namespace

void targa_service_set_paths(const char* copy_path, const char* target)
{
    pending_copy = copy_path != nullptr ? copy_path : "";
    pending_target = target != nullptr ? target : "";
}

void targa_service_discard() { discard = true; }

void targa_service_limit_rows(int32_t rows) { rows_limit_set = rows > 0 ? size_t(rows) : 0; }

FILE* targa_service_stream() { return targa_stream; }

int16_t disk_video_start_targa(void* stream, int16_t header_length)
{
    if (stream == nullptr)
        return -1;
    if (targa_stream != nullptr && targa_stream != stream)
        disk_video_end();
    targa_stream = static_cast<FILE*>(stream);
    targa_pixels_at = header_length;
    targa_width = xdots;
    targa_height = ydots;
    forget_rows();
    if (targa_width > 0 && targa_height > 0) {
        kept_slot.assign(size_t(targa_height), -1);
        const size_t fit = rows_limit_set != 0 ? rows_limit_set : row_memory_bound / size_t(row_bytes());
        kept_limit = std::clamp<size_t>(fit, 1, size_t(targa_height));
    }
    open_copy = pending_copy;
    open_target = pending_target;
    pending_copy.clear();
    pending_target.clear();
    discard = false;
    write_failed = false;
    write_errno = 0;
    targa_service_write_failed = 0;
    return 0;
}

int16_t disk_video_put_targa_pixel(int16_t column, int16_t row, int16_t red, int16_t green, int16_t blue)
{
    if (!pixel_of_file(column, row))
        return 0;
    KeptRow& k = kept_row(row);
    const int32_t at = 3 * int32_t(column);
    k.bytes[size_t(at)] = uint8_t(blue);
    k.bytes[size_t(at + 1)] = uint8_t(green);
    k.bytes[size_t(at + 2)] = uint8_t(red);
    k.changed_from = std::min(k.changed_from, at);
    k.changed_to = std::max(k.changed_to, at + 3);
    return 0;
}

int16_t disk_video_get_targa_pixel(int16_t x, int16_t y, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    uint8_t bytes[3] = {0, 0, 0};
    if (pixel_of_file(x, y)) {
        const KeptRow& k = kept_row(y);
        std::copy_n(k.bytes.begin() + 3 * long(x), 3, bytes);
    }
    if (red != nullptr)
        *red = bytes[2];
    if (green != nullptr)
        *green = bytes[1];
    if (blue != nullptr)
        *blue = bytes[0];
    return 0;
}

void disk_video_end()
{
    if (targa_stream == nullptr)
        return;
    // In file order.
    for (const int32_t slot : kept_slot)
        if (slot >= 0)
            write_back(kept[size_t(slot)]);
    forget_rows();
    if (std::fflush(targa_stream) != 0 || std::ferror(targa_stream) != 0)
        note_write_failure();
    if (std::fclose(targa_stream) != 0)
        note_write_failure();
    bool failed = write_failed;
    targa_stream = nullptr;
    targa_pixels_at = 18;
    const char* what = "OOPS, ran out of disk space. <";
    if (!open_copy.empty()) {
        if (failed || discard) {
            discard_replacement_copy(open_copy.c_str(), program_file_ops());
        } else if (commit_replacement_copy(open_copy.c_str(), open_target.c_str(), program_file_ops()) != 0) {
            failed = true;
            write_errno = errno;
            what = "OOPS, couldn't write  <";
        }
    }
    if (failed) {
        targa_service_write_failed = 1;
        const std::string name = (open_target.empty() ? open_copy : open_target) + " >";
        show_engine_message(0, failure_text(what, name, write_errno).c_str());
    }
    open_copy.clear();
    open_target.clear();
    discard = false;
    write_failed = false;
    write_errno = 0;
}
