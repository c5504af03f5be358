#include "special/targa_service.h"

#include <string>

#include "state/engine_state.h"
#include "files/gif_writer.h"
#include "files/program_file_ops.h"
#include "platform/files.h"
#include "services/messages.h"

int16_t targa_service_write_failed = 0;

namespace {

FILE* targa_stream = nullptr;
int16_t targa_header_length = 18;
int16_t targa_width = 0, targa_height = 0;
std::string pending_copy, pending_target;
std::string open_copy, open_target;
bool discard = false;
bool write_failed = false;

}  // namespace

void targa_service_set_paths(const char* copy_path, const char* target)
{
    pending_copy = copy_path != nullptr ? copy_path : "";
    pending_target = target != nullptr ? target : "";
}

void targa_service_discard() { discard = true; }

FILE* targa_service_stream() { return targa_stream; }

int16_t disk_video_start_targa(void* stream, int16_t header_length)
{
    if (stream == nullptr)
        return -1;
    if (targa_stream != nullptr && targa_stream != stream)
        disk_video_end();
    targa_stream = static_cast<FILE*>(stream);
    targa_header_length = header_length;
    targa_width = xdots;
    targa_height = ydots;
    open_copy = pending_copy;
    open_target = pending_target;
    pending_copy.clear();
    pending_target.clear();
    discard = false;
    write_failed = false;
    targa_service_write_failed = 0;
    return 0;
}

namespace {

bool seek_pixel(int16_t x, int16_t y)
{
    if (targa_stream == nullptr || x < 0 || y < 0 || x >= targa_width || y >= targa_height)
        return false;
    const long offset = long(targa_header_length) + 3L * (long(y) * targa_width + x);
    return std::fseek(targa_stream, offset, SEEK_SET) == 0;
}

}  // namespace

int16_t disk_video_put_targa_pixel(int16_t column, int16_t row, int16_t red, int16_t green, int16_t blue)
{
    if (!seek_pixel(column, row))
        return 0;
    const unsigned char bytes[3] = {uint8_t(blue), uint8_t(green), uint8_t(red)};
    if (std::fwrite(bytes, 1, 3, targa_stream) != 3)
        write_failed = true;
    return 0;
}

int16_t disk_video_get_targa_pixel(int16_t x, int16_t y, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    unsigned char bytes[3] = {0, 0, 0};
    if (seek_pixel(x, y) && std::fread(bytes, 1, 3, targa_stream) != 3)
        bytes[0] = bytes[1] = bytes[2] = 0;
    if (targa_stream != nullptr)
        std::clearerr(targa_stream);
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
    bool failed = write_failed || std::ferror(targa_stream) != 0;
    if (std::fflush(targa_stream) != 0)
        failed = true;
    if (std::fclose(targa_stream) != 0)
        failed = true;
    targa_stream = nullptr;
    targa_header_length = 18;
    if (!open_copy.empty()) {
        if (failed || discard)
            discard_replacement_copy(open_copy.c_str(), program_file_ops());
        else if (commit_replacement_copy(open_copy.c_str(), open_target.c_str(), program_file_ops()) != 0)
            failed = true;
    }
    if (failed) {
        targa_service_write_failed = 1;
        std::string text = "OOPS, ran out of disk space. < " + (open_target.empty() ? open_copy : open_target) + " >";
        show_engine_message(0, text.c_str());
    }
    open_copy.clear();
    open_target.clear();
    discard = false;
    write_failed = false;
}
