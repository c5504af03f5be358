/*
 * Shows the option forms for the view window, the random-dot stereogram, the cursor coordinates
 * and the browser, and stores the answers in the shared settings. Each form is built in a Rows
 * object: adding a row returns its index, run shows the form, and the same index then fetches the
 * answer. Where F4 resets a form, the defaults go into the settings and a loop builds the form
 * again from them. The return values tell the caller whether the form was left or something
 * changed, and they differ from form to form.
 */
#include "screens/feature_forms.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "services/dib.h"
#include "services/service_hooks.h"
#include "services/text/file_chooser.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "state/browse_state.h"
#include "state/evolver_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"
#include "state/stereogram_state.h"

int16_t virtual_xdots = 0, virtual_ydots = 0;
int16_t virtual_keep_aspect = 1;
int16_t zoom_box_scrolling = 1;
int16_t virtual_screens_supported = 0;
// 0 sets no limit: the size checks below apply only to values above 0.
int32_t video_memory_bytes = 0;
// Virtual widths are rounded down to a multiple of this; a value of 0 or less counts as 8.
int16_t virtual_column_step = 8;

namespace {

// The codes are what a form returns when it ends by that key; the bits below, one per key number,
// tell the form which of these keys to accept.
constexpr int16_t f3_code = 1061, f4_code = 1062;
constexpr int16_t f3_bit = 1 << 3, f4_bit = 1 << 4;
// The position in the list is the stored value: calibration_bars is 0 for none, 1 for middle and 2
// for top.
const char* const calibration_words[] = {"none", "middle", "top"};
// Also stored by position: 1, the value set by a reset, is relaxed.
const char* const scrolling_words[] = {"fixed", "relaxed"};

// The rows of one form.
struct Rows {
    // labels and values run in parallel: index r is the same row in both, so rows are added
    // through add alone.
    std::vector<std::string> labels;
    std::vector<PromptValue> values;

    // Returns an index and not a reference, because a later row can make the vectors move their
    // elements.
    size_t add(const std::string& label, uint16_t type)
    {
        labels.push_back(label);
        PromptValue v;
        v.type = type;
        values.push_back(v);
        return values.size() - 1;
    }
    // Stores 0 or 1 whatever nonzero value the setting had.
    size_t yes_no(const char* label, int value)
    {
        const size_t r = add(label, 'y');
        values[r].integer = value != 0 ? 1 : 0;
        return r;
    }
    // type is the form's code for the number, here 'f' or 'd'; both keep the value in number.
    size_t number(const char* label, uint16_t type, double value)
    {
        const size_t r = add(label, type);
        values[r].number = value;
        return r;
    }
    size_t integer(const char* label, int value)
    {
        const size_t r = add(label, 'i');
        values[r].integer = int16_t(value);
        return r;
    }
    // Keeps the pointer to the words, not a copy, so the array must last until the form has run.
    // current is the index of the selected word.
    size_t list(const char* label, const char* const* words, int16_t count, int16_t width, int16_t current)
    {
        const size_t r = add(label, 'l');
        values[r].list = ListChoice{current, width, words, count};
        return r;
    }
    // The width travels inside the type code. The form edits the caller's buffer itself, which
    // must outlive the run and hold the edited text.
    size_t text(const char* label, char* buffer, int16_t width)
    {
        const size_t r = add(label, uint16_t(PROMPT_TEXT_ROW + width));
        values[r].far_text = buffer;
        return r;
    }
    // Shows text and takes no answer, but still uses up an index.
    size_t label(const std::string& text) { return add(text, '*'); }

    int16_t run(const char* title, int16_t fkeys)
    {
        // Collected just before the form runs: another row added after this could move the strings
        // and leave these pointers stale.
        std::vector<const char*> pointers;
        for (const std::string& l : labels) pointers.push_back(l.c_str());
        return text_value_form(title, int16_t(values.size()), pointers.data(), values.data(), fkeys, nullptr);
    }
    // A yes/no or list row's answer after the form, or an integer row's value.
    int16_t answer(size_t r) const { return values[r].type == 'l' ? values[r].list.current : values[r].integer; }
};

// Runs a form with help topic `topic` in place of the current one.
int16_t run_with_topic(Rows& rows, const char* title, int16_t fkeys, int16_t topic)
{
    // help_topic is shared, so the former topic is put back whether the form was accepted or left.
    const int16_t kept = help_topic;
    help_topic = topic;
    const int16_t result = rows.run(title, fkeys);
    help_topic = kept;
    return result;
}

double final_screen_aspect() { return screen_aspect; }

}   // namespace

// ---- View window ----

int16_t edit_view_window_options()
{
    // Disk video hides the window rows and F4, and asks for the total size alone. The two flags
    // exclude each other, as each needs its own dot_mode.
    const bool disk_video = dot_mode == 11;
    const bool virtual_mode = dot_mode == 28 && virtual_screen != 0;
    const int16_t physical_x = current_video_mode.xdots, physical_y = current_video_mode.ydots;
    // Largest virtual size along one axis while the other stays physical, at one byte per pixel.
    // 1048576 bytes at 1024 by 768 give 1365 across and 1024 down. A physical size of 0 gives 0,
    // which means no limit.
    const int32_t widest = physical_y > 0 ? video_memory_bytes / physical_y : 0;
    const int32_t tallest = physical_x > 0 ? video_memory_bytes / physical_x : 0;

    // Taken once before the loop, so the result compares with the state at entry even after a
    // reset by F4.
    const int16_t old_window = view_window_on, old_xdots = view_xdots, old_ydots = view_ydots;
    const double old_reduction = view_reduction, old_aspect = image_aspect;
    const int16_t old_virtual_x = virtual_xdots, old_virtual_y = virtual_ydots;

    for (;;) {
        Rows rows;
        // An index is set only when its row is added. The reading code below repeats the same
        // conditions, so it does not take row 0 for a row that was never shown.
        size_t window_row = 0, reduction_row = 0, aspect_row = 0, crop_row = 0, x_row = 0, y_row = 0;
        size_t vx_row = 0, vy_row = 0, keep_row = 0, scroll_row = 0;
        if (!disk_video) {
            window_row = rows.yes_no("Preview display? (no for full screen)", view_window_on);
            reduction_row = rows.number("Auto window size reduction factor", 'f', view_reduction);
            aspect_row = rows.number("Final media overall aspect ratio, y/x", 'f', image_aspect);
            crop_row = rows.yes_no("Crop starting coordinates to new aspect ratio?", view_crop);
            x_row = rows.integer("Explicit size x pixels (0 for auto size)", view_xdots);
            y_row = rows.integer("              y pixels (0 to base on aspect ratio)", view_ydots);
            rows.label("");
        }
        if (dot_mode == 28 && virtual_screen != 0 && virtual_screens_supported == 0)
            rows.label("Your graphics card does NOT support virtual screens.");
        if (disk_video || virtual_mode) {
            vx_row = rows.integer("Virtual screen total x pixels", virtual_xdots);
            vy_row = rows.integer(disk_video ? "                     y pixels"
                                             : "                     y pixels (0: by aspect ratio)",
                                  virtual_ydots);
        }
        if (virtual_mode) {
            keep_row = rows.yes_no("Keep aspect? (cuts both x & y when either too big)", virtual_keep_aspect);
            scroll_row = rows.list("Zoombox scrolling (f[ixed], r[elaxed])", scrolling_words, 2, 7,
                                   zoom_box_scrolling);
            rows.label("");
            char text[96];
            std::snprintf(text, sizeof text, "%s%4u%s%lu", "Video memory limits: (for y = ", unsigned(physical_y),
                          ") x <= ", static_cast<unsigned long>(widest));
            rows.label(text);
            std::snprintf(text, sizeof text, "%s%4u%s%lu", "                     (for x = ", unsigned(physical_x),
                          ") y <= ", static_cast<unsigned long>(tallest));
            rows.label(text);
            rows.label("");
        }
        if (!disk_video) rows.label("Press F4 to reset view parameters to defaults.");

        const int16_t result = run_with_topic(rows, "View Window Options", disk_video ? 0 : f4_bit, 30);
        if (result < 0) return -1;
        // The defaults are not final yet: the form comes up again with them, and the user can
        // still change them before accepting.
        if (result == f4_code && !disk_video) {
            view_xdots = view_ydots = 0;
            view_window_on = 0;
            view_reduction = 4.2;
            view_crop = 1;
            image_aspect = final_screen_aspect();
            if (dot_mode == 28) {
                virtual_xdots = physical_x;
                virtual_ydots = physical_y;
                virtual_keep_aspect = 1;
                zoom_box_scrolling = 1;
            }
            continue;
        }
        if (!disk_video) {
            view_window_on = rows.answer(window_row);
            view_reduction = rows.values[reduction_row].number;
            image_aspect = rows.values[aspect_row].number;
            view_crop = rows.answer(crop_row);
            view_xdots = rows.values[x_row].integer;
            view_ydots = rows.values[y_row].integer;
        }
        if (disk_video || virtual_mode) {
            // The sizes are worked out in 32 bits and go back to int16_t only once they are
            // limited.
            int32_t x = rows.values[vx_row].integer, y = rows.values[vy_row].integer;
            if (virtual_mode) {
                virtual_keep_aspect = rows.answer(keep_row);
                zoom_box_scrolling = rows.answer(scroll_row);
            }
            // The order matters: limit, round down, then the minimum. With a limit of 1365 and a
            // step of 8, 2000 becomes 1365 and then 1360; rounding down cannot exceed the limit
            // again. An entry of 5 rounds to 0 and ends as 2, which also keeps x usable as a
            // divisor.
            if (widest > 0 && x > widest) x = widest;
            const int16_t step = virtual_column_step > 0 ? virtual_column_step : 8;
            x -= x % step;
            if (x < 2) x = 2;
            // With no height and no aspect given, the height follows from the width, by the
            // explicit window's ratio if both its sizes are set, else by the screen's. A width of
            // 1360 at 0.75 gives 1020.
            if (y == 0 && virtual_mode && image_aspect == 0.0) {
                const double aspect = (view_window_on != 0 && view_xdots != 0 && view_ydots != 0)
                                          ? double(view_ydots) / view_xdots
                                          : final_screen_aspect();
                y = int32_t(x * aspect + 0.5);
            }
            if (tallest > 0 && y > tallest) y = tallest;
            if (y < 2) y = 2;
            if (virtual_mode) {
                // A virtual screen smaller than the physical one in either direction is shown as a
                // view window of exactly that size, without reduction.
                if (x < physical_x || y < physical_y) {
                    view_window_on = 1;
                    view_reduction = 1.0;
                    view_xdots = int16_t(x);
                    view_ydots = int16_t(y);
                }
                // Each axis can be within its own limit while the product is too large: 1360 by
                // 1020 needs 1387200 of 1048576 bytes. Keeping the aspect of 0.75 gives x =
                // sqrt(1048576 / 0.75) = 1182 and y = 886. Otherwise x stays 1360 and y drops to
                // 771.
                if (video_memory_bytes > 0 && int64_t(x) * y > video_memory_bytes) {
                    if (virtual_keep_aspect != 0) {
                        const double aspect = double(y) / x;
                        x = int32_t(std::sqrt(video_memory_bytes / aspect));
                        y = int32_t(x * aspect);
                    } else {
                        y = video_memory_bytes / x;
                    }
                }
            }
            virtual_xdots = int16_t(x);
            virtual_ydots = int16_t(y);
            // The video mode takes the size after all the limits, not the one typed.
            current_video_mode.xdots = virtual_xdots;
            current_video_mode.ydots = virtual_ydots;
            if (image_aspect == 0.0) image_aspect = double(virtual_ydots) / virtual_xdots;
        }
        // Reached with 0 when no virtual size was asked for, since the branch above fills it in
        // otherwise. The aspect then comes from the explicit window size, or from the screen if
        // that is incomplete.
        if (image_aspect == 0.0)
            image_aspect = (view_window_on != 0 && view_xdots != 0 && view_ydots != 0)
                               ? double(view_ydots) / view_xdots
                               : final_screen_aspect();
        // Must follow the lines that replace an aspect of 0, as the corners are fitted to the
        // final value.
        if (image_aspect != final_screen_aspect() && view_crop != 0)
            adjust_corners_for_aspect(float(final_screen_aspect()), float(image_aspect));
        break;
    }
    if (view_window_on != old_window || virtual_xdots != old_virtual_x || virtual_ydots != old_virtual_y) return 1;
    // These settings count only while the window is on. A new y size counts only with an explicit
    // x size: with x at 0, going from 200 to 300 lines returns 0.
    if (view_window_on != 0 &&
        (view_reduction != old_reduction || image_aspect != old_aspect || view_xdots != old_xdots ||
         (view_ydots != old_ydots && view_xdots != 0)))
        return 1;
    return 0;
}

// ---- Random-dot stereogram ----

void stereogram_map_label(const char* name, char* out)
{
    // Makes a line of the map's name in brackets and lower case, centred in 60 columns; out must
    // hold 61 bytes.
    const char* shown = name;
    // 57 characters and two brackets fit into the 60 columns, so a shorter path is shown whole; a
    // longer one loses its directories, whichever slash it uses.
    if (std::strlen(name) > 57) {
        const char* slash = std::strrchr(name, '/');
        const char* backslash = std::strrchr(name, '\\');
        const char* last = slash > backslash ? slash : backslash;
        if (last != nullptr) shown = last + 1;
    }
    std::string text = "[";
    // Stops at 59 with the "[" counted, so the closing bracket makes 60 at most and the padding
    // below cannot go negative. The cast is needed because tolower takes no negative char values.
    for (const char* p = shown; *p != '\0' && text.size() < 59; ++p) text += char(std::tolower(uint8_t(*p)));
    text += "]";
    // "map.gif" becomes 9 characters with its brackets and gets (60 - 9) / 2 = 25 blanks before
    // it.
    const size_t pad = (60 - text.size()) / 2;
    std::snprintf(out, 61, "%*s%s", int(pad), "", text.c_str());
}

int16_t edit_stereogram_parameters()
{
    stackscreen();
    int16_t result = 0;
    // Runs again only when the user wants an image map but backs out of choosing its file; the
    // form then shows the answers just given.
    for (;;) {
        Rows rows;
        const size_t depth_row = rows.integer("Depth Effect (negative reverses front and back)", stereogram_depth);
        const size_t width_row = rows.number("Image width in inches", 'f', monitorwidth);
        const size_t gray_row = rows.yes_no("Use grayscale value for depth? (if \"no\" uses color number)",
                                            threed_usegrayscale);
        const size_t bars_row = rows.list("Calibration bars", calibration_words, 3, 6, calibration_bars);
        const size_t map_row = rows.yes_no("Use image map? (if \"no\" uses random dots)", use_image_map);
        size_t current_row = 0;
        // The question about the current map makes sense only with a name present and maps in use;
        // otherwise the name is cleared and the row left out.
        const bool current_shown = image_map_name[0] != '\0' && use_image_map != 0;
        if (current_shown) {
            current_row = rows.yes_no("  If yes, use current image map name? (see below)", use_current_map_name);
            char label[61];
            stereogram_map_label(image_map_name, label);
            rows.label(label);
        } else {
            image_map_name[0] = '\0';
        }
        if (run_with_topic(rows, "Random Dot Stereogram Parameters", 0, 24) < 0) {
            result = -1;
            break;
        }
        stereogram_depth = rows.values[depth_row].integer;
        monitorwidth = rows.values[width_row].number;
        threed_usegrayscale = uint8_t(rows.answer(gray_row));
        calibration_bars = uint8_t(rows.answer(bars_row));
        use_image_map = uint8_t(rows.answer(map_row));
        // Without the row the answer is 0, so asking for an image map leads to the file list
        // below.
        use_current_map_name = current_shown ? uint8_t(rows.answer(current_row)) : 0;
        if (use_image_map != 0 && use_current_map_name == 0 &&
            choose_file_name("Select an Imagemap File", image_map_mask, image_map_name, sizeof image_map_name) < 0)
            continue;
        break;
    }
    // Both ways out of the loop pass here, which pairs with the stackscreen at the start.
    restore_stacked_screen();
    return result;
}

// ---- Cursor coordinates ----

int16_t edit_cursor_coordinates(double* x, double* y)
{
    stackscreen();
    Rows rows;
    // The order of these two rows is fixed: the answers are read back as rows 0 and 1.
    rows.number("X coordinate at cursor", 'd', *x);
    rows.number("Y coordinate at cursor", 'd', *y);
    const int16_t result = rows.run("Set Cursor Coordinates", f3_bit | f4_bit);
    // Leaving by F3 or F4 stores the coordinates too, and the key's code goes back to the caller.
    // A negative result leaves *x and *y as they were and is returned as -1.
    if (result >= 0) {
        *x = rows.values[0].number;
        *y = rows.values[1].number;
    }
    restore_stacked_screen();
    return result < 0 ? -1 : result;
}

// ---- Browse options ----

int16_t edit_browse_options()
{
    // Kept from before the loop, so that a reset by F4 also counts as a change when it is
    // accepted.
    const int16_t old_auto = autobrowse, old_confirm = confirm_file_deletes, old_box = smallest_box;
    const uint8_t old_type = browse_check_type, old_params = browse_check_params;
    const double old_window = smallest_window;
    char old_mask[sizeof browse_mask];
    std::memcpy(old_mask, browse_mask, sizeof old_mask);

    for (;;) {
        // The form edits this copy, so leaving the form does not touch browse_mask; it is copied
        // back on acceptance.
        char mask[sizeof browse_mask];
        std::snprintf(mask, sizeof mask, "%s", browse_mask);
        Rows rows;
        const size_t auto_row = rows.yes_no("Autobrowsing? (y/n)", autobrowse);
        const size_t video_row = rows.yes_no("Ask about GIF video mode? (y/n)", askvideo);
        const size_t type_row = rows.yes_no("Check fractal type? (y/n)", browse_check_type);
        const size_t params_row = rows.yes_no("Check fractal parameters (y/n)", browse_check_params);
        const size_t confirm_row = rows.yes_no("Confirm file deletes (y/n)", confirm_file_deletes);
        const size_t window_row = rows.number("Smallest window to display (size in pixels)", 'f', smallest_window);
        const size_t box_row = rows.integer("Smallest box size shown before crosshairs used (pix)", smallest_box);
        rows.text("Browse search filename mask ", mask, 40);
        rows.label("");
        rows.label("Press F4 to reset browse parameters to defaults.");
        const int16_t result = run_with_topic(rows, "Browse ('L'ook) Mode Options", f4_bit, 11);
        // Leaving the form reports the same 0 as accepting it without a change.
        if (result < 0) return 0;
        // Writes the defaults into the settings and shows the form again, as the mask and rows are
        // rebuilt from them at the top of the loop.
        if (result == f4_code) {
            smallest_window = 6.0;
            autobrowse = 0;
            browse_check_type = browse_check_params = 1;
            askvideo = 1;
            confirm_file_deletes = 1;
            smallest_box = 3;
            std::snprintf(browse_mask, sizeof browse_mask, "*.gif");
            continue;
        }
        autobrowse = rows.answer(auto_row);
        askvideo = rows.answer(video_row);
        browse_check_type = uint8_t(rows.answer(type_row));
        browse_check_params = uint8_t(rows.answer(params_row));
        confirm_file_deletes = rows.answer(confirm_row);
        // A negative window size becomes 0.
        smallest_window = rows.values[window_row].number < 0 ? 0.0 : rows.values[window_row].number;
        // Held within 1 to 10: 0 becomes 1 and 25 becomes 10.
        smallest_box = rows.values[box_row].integer < 1 ? 1 : (rows.values[box_row].integer > 10 ? 10 : rows.values[box_row].integer);
        std::snprintf(browse_mask, sizeof browse_mask, "%s", mask);
        break;
    }
    // While bit 0 of evolve_flags is set, autobrowsing is forced off and 0 is returned, even if
    // other answers changed; those stay stored.
    if ((evolver_state.evolve_flags & 1) != 0) {
        autobrowse = 0;
        return 0;
    }
    // askvideo is stored but does not count as a change. The mask is compared without regard to
    // case, so "*.GIF" in place of "*.gif" does not count either.
    const bool changed = autobrowse != old_auto || browse_check_type != old_type ||
                         browse_check_params != old_params || confirm_file_deletes != old_confirm ||
                         smallest_window != old_window || smallest_box != old_box ||
                         strcasecmp(browse_mask, old_mask) != 0;
    return changed ? -3 : 0;
}
