// Binds the seams of services/later_routines.h to their bodies.  The
// pointers are declared below every part that calls them; their defaults
// reach up to the shell's event polling and the file code, so they are
// defined here, at the program's top.
#include "services/later_routines.h"

#include "files/color_map_files.h"
#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "formulas/type_table.h"
#include "services/text/text_screens.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "shell/zoom.h"

namespace {
// The parameter only matches the pointer's type; the requested state is dropped.
void missing_set_title_state(int16_t) { report_not_available("set_title_state"); }
}

int16_t (*poll_events)() = poll_events_body;
int16_t (*wait_for_event)() = wait_for_event_body;
int16_t (*poll_engine_keys)() = poll_engine_keys_body;
void (*set_title_state)(int16_t) = missing_set_title_state;
void (*text_write_at)(int16_t, int16_t, int16_t, const char*) = text_write_at_body;

int16_t (*load_color_map_file)(char*) = read_color_map_file;

int16_t (*decoder)(int16_t) = gif_decode_image;
int16_t (*write_gif)() = write_gif_stream;

namespace {
// Does nothing, so the hook can be called without a null test.
void empty_text_cleanup_hook() {}
}

void (*text_cleanup_hook)() = empty_text_cleanup_hook;

namespace {
// Gives an empty string when there is no current type or it has no name, so the result is never
// null.
const char* type_table_current_name()
{
    return (current_type_entry && current_type_entry->name) ? current_type_entry->name : "";
}
}

const char* (*current_type_name)() = type_table_current_name;

namespace {
// Chooses the file and entry name by the current type's help_formula: -2 for a formula, -3 for an
// L-system, -4 for an IFS. On success the open stream passes to the caller, who must close it;
// null means that the type has no such entry or that the search failed.
FILE* open_entry_of_current_type()
{
    if (current_type_entry == nullptr)
        return nullptr;
    FILE* stream = nullptr;
    int16_t found = -1;
    switch (current_type_entry->help_formula) {
    case -2: found = find_file_entry(formulafile, formulaname, &stream, ENTRY_FORMULA); break;
    case -3: found = find_file_entry(lfile, lname, &stream, ENTRY_LSYSTEM); break;
    case -4: found = find_file_entry(ifsfile, ifs_name, &stream, ENTRY_IFS); break;
    default: return nullptr;
    }
    // A failed search may still have left a stream open; it is closed here because the caller only
    // sees null.
    if (found != 0) {
        if (stream != nullptr)
            std::fclose(stream);
        return nullptr;
    }
    return stream;
}
}

FILE* (*open_current_type_entry)() = open_entry_of_current_type;
int16_t (*copy_entry_window)(FILE*, char*, int16_t, int16_t, int16_t) = copy_entry_text;

namespace {
// Overwrites saved_view_corners, since restore_saved_corners takes no arguments and works from
// shared state. The caller must supply six doubles: the array bound in the parameter is not
// enforced by the language.
void restore_given_corners(const double corners[6])
{
    for (int i = 0; i < 6; ++i)
        saved_view_corners[i] = corners[i];
    restore_saved_corners();
}
}

void (*cancel_zoom_preview)() = cancel_pending_zoom;
void (*restore_view_from_saved)(const double*) = restore_given_corners;
