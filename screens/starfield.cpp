/*
 * Lets the user edit the three starfield parameters, then turns the picture on the screen into
 * stars, pixel by pixel. The two steps share starfield_values: the form stores what was typed, and
 * the limits are applied only when the stars are made.
 */
#include "screens/starfield.h"

#include <cstring>

#include "formulas/functions/formula_ops.h"
#include "platform/files.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/run_state.h"

int16_t edit_starfield_parameters()
{
    if (color_count < 255) {
        show_engine_message(0, "starfield requires 256 color mode");
        return -1;
    }
    static const char* const labels[] = {"Star Density in Pixels per Star", "Percent Clumpiness",
                                         "Ratio of Dim stars to Bright"};
    PromptValue values[3];
    for (int k = 0; k < 3; ++k) {
        values[k].type = 'f';
        values[k].number = starfield_values[k];
    }
    const int16_t saved_topic = help_topic;
    help_topic = 28;
    stackscreen();
    const int16_t r = text_value_form("Starfield Parameters", 3, labels, values, 0, nullptr);
    restore_stacked_screen();
    help_topic = saved_topic;
    // A cancelled form leaves the stored parameters alone; screen and help topic are already
    // restored by now.
    if (r < 0) return -1;
    for (int k = 0; k < 3; ++k) starfield_values[k] = values[k].number;
    return 0;
}

int16_t make_starfield()
{
    calculating = 1;
    // Clamping in place to 1 through 100 keeps the conversions below in range, and the next form
    // shows the limited values.
    for (double& v : starfield_values) {
        if (v < 1.0) v = 1.0;
        if (v > 100.0) v = 100.0;
    }
    star_distribution = static_cast<int16_t>(starfield_values[0]);
    // The percentage becomes a fraction scaled by 65536: 50 gives 32768, and 100 gives 65536,
    // which needs more than 16 bits.
    star_clump = static_cast<int32_t>(0.01 * starfield_values[1] * 65536.0);
    star_slope = static_cast<int16_t>(starfield_values[2]);

    char map_name[file_name_size] = "altern.map";
    // A map that cannot be loaded leaves the palette as it was.
    uint8_t kept[256][3];
    // Taken before the load, since a failed load may already have changed part of the palette.
    std::memcpy(kept, color_palette, sizeof kept);
    if (load_color_map_file(map_name) != 0) {
        std::memcpy(color_palette, kept, sizeof kept);
        show_engine_message(0, "Unable to load ALTERN.MAP");
        calculating = 0;
        return -1;
    }
    apply_palette(0, 0);
    for (pixel_row = 0; pixel_row < ydots; ++pixel_row) {
        for (pixel_col = 0; pixel_col < xdots; ++pixel_col) {
            // Polled before each pixel, so an event stops the work with the earlier pixels already
            // turned into stars; the result is then 1.
            if (poll_events() != 0) {
                sound_alert(1);
                calculating = 0;
                return 1;
            }
            int16_t c = dib_get_pixel(pixel_col, pixel_row);
            // Pixels of the inside colour count as the highest colour, 255 when there are 256.
            if (c == inside) c = static_cast<int16_t>(color_count - 1);
            int16_t star = normal_random_value(c, color_count);
            // The brightest star (the colour count itself) is the last colour:
            // the bitmap keeps only the low 8 bits.
            if (star >= color_count) star = static_cast<int16_t>(color_count - 1);
            // Overwrites the pixel just read, so a second run would work from the stars, not the
            // former picture.
            write_pixel_hook(pixel_col, pixel_row, star);
        }
    }
    sound_alert(0);
    calculating = 0;
    return 0;
}
