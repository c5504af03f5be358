/*
 * Lets the user pick a colour-map file on a stacked text screen and, once it has loaded, records
 * it as the map in use.
 */
#include "files/color_map_chooser.h"

#include <cstdio>
#include <cstring>

#include "services/later_routines.h"
#include "services/palette.h"
#include "services/text/file_chooser.h"
#include "services/text/text_screens.h"
#include "state/keyword_state.h"

int16_t choose_color_map_file()
{
    char path[sizeof map_file_name];
    // The chooser edits a copy, so a cancelled choice or a failed load leaves map_file_name as it
    // was.
    std::snprintf(path, sizeof path, "%s", map_file_name);
    stackscreen();
    const int16_t saved_topic = help_topic;
    help_topic = 12;
    const int16_t chosen = choose_file_name("Select a MAP File", "*.map", path, sizeof path);
    restore_stacked_screen();
    if (chosen == 0) {
        // The reader may put a name from the file's first line in its buffer.
        char name[sizeof map_file_name];
        std::snprintf(name, sizeof name, "%s", path);
        if (load_color_map_file(name) == 0) {
            std::memcpy(saved_palette, color_palette, sizeof saved_palette);
            // The chosen path is kept, not name, which the load may have overwritten.
            std::snprintf(map_file_name, sizeof map_file_name, "%s", path);
            map_specified = 1;
            colours_named = 1;
        }
    }
    help_topic = saved_topic;
    return 0;
}
