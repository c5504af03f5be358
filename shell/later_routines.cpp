/*
 * Defines the function pointers through which callers reach event polling, the colour map reader
 * and the GIF reader and writer, and the reporters for routines that are not available. A caller
 * goes through the pointer, so assigning it another body redirects every call made that way. The
 * two reporters return -1 and limit their output differently: one counts reports per routine name,
 * the other shares a single flag.
 */
#include "shell/later_routines.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "files/color_map_files.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "shell/events.h"

bool should_report_missing(const char* routine)
{
    // A missing routine reached for every pixel would otherwise flood the
    // terminal (or a captured log) without end: each routine is reported a
    // few times, then once more to say the rest are left out.
    static std::mutex lock;
    // Keyed by the text of the name, so equal names at different addresses share one count.
    static std::unordered_map<std::string, int> reports;
    std::lock_guard<std::mutex> guard(lock);
    int& count = reports[routine];
    // With a limit of 3, calls 1 to 3 return true, call 4 prints the closing line, and later calls
    // leave here. The count therefore stops at limit + 1 and cannot overflow.
    if (count > missing_report_limit)
        return false;
    ++count;
    if (count > missing_report_limit) {
        std::fprintf(stderr, "(further reports that %s is not available are left out)\n", routine);
        return false;
    }
    return true;
}

int16_t report_not_available(const char* routine)
{
    if (should_report_missing(routine))
        std::fprintf(stderr, "%s not available in this build\n", routine);
    return -1;
}

int16_t image_routine_missing = 0;

int16_t report_missing_image_routine(const char* routine)
{
    // The flag is shared by all names: after one report, a different routine is silent too until
    // the flag is cleared.
    if (image_routine_missing == 0)
        std::fprintf(stderr, "%s not available in this build\n", routine);
    image_routine_missing = 1;
    return -1;
}

namespace {
void missing_set_title_state(int16_t) { report_not_available("set_title_state"); }
void missing_text_write_at(int16_t, int16_t, int16_t, const char*) { report_not_available("text_write_at"); }
}

int16_t (*poll_events)() = poll_events_body;
int16_t (*wait_for_event)() = wait_for_event_body;
int16_t (*poll_engine_keys)() = poll_engine_keys_body;
void (*set_title_state)(int16_t) = missing_set_title_state;
void (*text_write_at)(int16_t, int16_t, int16_t, const char*) = missing_text_write_at;

int16_t (*load_color_map_file)(char*) = read_color_map_file;

int16_t (*decoder)(int16_t) = gif_decode_image;
int16_t (*write_gif)() = write_gif_stream;

namespace {
void empty_text_cleanup_hook() {}
}

void (*text_cleanup_hook)() = empty_text_cleanup_hook;
