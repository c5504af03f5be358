/*
 * Runs the text forms that collect the settings of a 3D drawing and the colour map it uses. The
 * long path starts with a mode form, goes through the fill list, glasses and map unless ray output
 * is chosen, and ends with the surface form, which may open the light source form. Backing out of
 * a later step returns to an earlier form; a shorter stand-alone form shares the glasses and map
 * steps. A form is built from the global settings and its rows are stored after Enter, so Escape
 * drops what was typed on that form but not what earlier forms stored.
 */
#include "screens/threed_screens.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_palette.h"
#include "files/save_names.h"
#include "formulas/type_table.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/paths.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "services/text/text_window.h"
#include "special/threed_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

// Width of the file-name rows.
constexpr int16_t name_field = 36;

// A form under construction: its labels and values, built row by row.
struct Form {
    // labels and values run in parallel: the same index is the same row. add extends both, and the
    // index it returns is what integer_at expects.
    std::vector<std::string> labels;
    std::vector<PromptValue> values;
    // Text rows: the setting as the form began and what the row holds (the
    // whole name, however much of it the row shows), to store back only a
    // text that was edited.
    struct TextRow {
        // An index into values, so it stays good while rows are added.
        size_t row;
        std::string shown;
        // The buffer the form edits in place. It is separate from the setting, so that Escape
        // leaves the setting untouched.
        std::vector<char> edit;
        // Points at the caller's array, which must outlive the form. setting_size counts the
        // terminator.
        char* setting;
        size_t setting_size;
    };
    std::vector<TextRow> texts;

    size_t integer(const char* label, int16_t value)
    {
        PromptValue v;
        v.type = 'i';
        v.integer = value;
        return add(label, v);
    }
    size_t yes_no(const char* label, int16_t value)
    {
        PromptValue v;
        v.type = 'y';
        // Any value but zero is shown as yes and comes back as 1 if the row is left alone.
        v.integer = value != 0 ? 1 : 0;
        return add(label, v);
    }
    // A line of text without an answer. It still takes an index, so the rows after it count one
    // higher.
    size_t comment(const char* label)
    {
        PromptValue v;
        v.type = '*';
        return add(label, v);
    }
    size_t text(const char* label, char* setting, size_t setting_size)
    {
        PromptValue v;
        // A provisional width; run sets the final one when all the labels are known.
        v.type = static_cast<uint16_t>(PROMPT_TEXT_ROW + name_field);
        const size_t row = add(label, v);
        TextRow t{};
        t.row = row;
        t.setting = setting;
        t.setting_size = setting_size;
        t.shown = setting;
        // Filled with zeros first and then given at most setting_size - 1 characters, so the text
        // stays terminated even when it fills the buffer.
        t.edit.assign(setting_size, '\0');
        std::memcpy(t.edit.data(), t.shown.c_str(), std::min(t.shown.size(), setting_size - 1));
        texts.push_back(std::move(t));
        return row;
    }
    size_t add(const char* label, const PromptValue& v)
    {
        labels.push_back(label);
        values.push_back(v);
        return values.size() - 1;
    }

    // 13 on Enter, -1 on Escape.
    int16_t run(const char* title, int16_t topic)
    {
        // The text fields take what the longest label leaves of the line.
        size_t longest = 0;
        for (const std::string& l : labels) longest = std::max(longest, l.size());
        // A longest label of 60 characters leaves 74 - 60 = 14 cells. One of 20 would leave 54,
        // which is capped at 36, and one of 70 would leave 4, which is raised to 8.
        const int16_t width = static_cast<int16_t>(
            std::max<int>(8, std::min<int>(name_field, 74 - static_cast<int>(longest))));
        // The form gets the edit buffers here, with a capacity one below the setting's size to
        // keep room for the terminator.
        for (TextRow& t : texts) {
            values[t.row].type = static_cast<uint16_t>(PROMPT_TEXT_ROW + width);
            values[t.row].far_text = t.edit.data();
            values[t.row].text_capacity = int(t.setting_size - 1);
        }
        // These pointers borrow the strings in labels, so no row may be added while the form runs.
        std::vector<const char*> label_ptrs;
        for (const std::string& l : labels) label_ptrs.push_back(l.c_str());
        // The topic is changed just for the length of the form and put back after Escape as well.
        const int16_t saved_topic = help_topic;
        help_topic = topic;
        const int16_t r = text_value_form(title, static_cast<int16_t>(values.size()), label_ptrs.data(),
                                          values.data(), 0, nullptr);
        help_topic = saved_topic;
        // Callers test the sign alone; any result that is not negative counts as Enter.
        return r < 0 ? -1 : 13;
    }
    // A number row's value, or a yes/no row's answer (a list row after the form).
    int16_t integer_at(size_t row) const
    {
        return values[row].type == 'l' ? values[row].list.current : values[row].integer;
    }
    // Stores the text rows whose text was edited.
    void store_texts()
    {
        // To be called after Enter. The comparison is with the text the form began with, so an
        // untouched row does not write to its setting.
        for (const TextRow& t : texts)
            if (t.shown != t.edit.data())
                std::memcpy(t.setting, t.edit.data(), t.setting_size);
    }
};

// Pulls a value to the nearer limit: held(2500, 2, 2000) is 2000.
int16_t held(int16_t v, int16_t low, int16_t high) { return v < low ? low : (v > high ? high : v); }

bool type_named(const char* name)
{
    // The entry and its name are tested first because strcmp must not be given a null pointer.
    return current_type_entry != nullptr && current_type_entry->name != nullptr &&
           std::strcmp(current_type_entry->name, name) == 0;
}

// The file-name settings advance to a name no file has yet (unless
// `overwrite` is on) before their row is built, so an untouched Enter never
// writes over an existing output.
void advance_name(char* setting, const char* extension)
{
    pick_free_save_name(setting, extension);
}

}  // namespace

int16_t edit_3d_parameters()
{
    stackscreen();
    Form f;
    // The order of these rows fixes the indices 0 to 6 read below; a row put in between would
    // shift those after it.
    f.integer("X-axis rotation in degrees", threed_settings.x_rot);
    f.integer("Y-axis rotation in degrees", threed_settings.y_rot);
    f.integer("Z-axis rotation in degrees", threed_settings.z_rot);
    f.integer("Perspective distance [1 - 999, 0 for no persp]", threed_settings.perspective);
    f.integer("X shift with perspective (positive = right)", threed_settings.x_shift);
    f.integer("Y shift with perspective (positive = up   )", threed_settings.y_shift);
    f.integer("Stereo (R/B 3D)? (0=no,1=alternate,2=superimpose,3=photo,4=stereo pair)", glasses_stereo);
    int16_t r = f.run("3D Parameters", 4);
    if (r >= 0) {
        // Stored before the glasses and map questions are asked. Escape in one of those makes the
        // result -1 but leaves these values changed.
        threed_settings.x_rot = f.integer_at(0);
        threed_settings.y_rot = f.integer_at(1);
        threed_settings.z_rot = f.integer_at(2);
        threed_settings.perspective = f.integer_at(3);
        threed_settings.x_shift = f.integer_at(4);
        threed_settings.y_shift = f.integer_at(5);
        glasses_stereo = f.integer_at(6);
        // A number outside 0 to 4 turns stereo off here, while the mode form pulls it to the
        // nearer limit: 7 becomes 0 here and 4 there.
        if (glasses_stereo < 0 || glasses_stereo > 4) glasses_stereo = 0;
        // The glasses and the map question run on this form's screen: it
        // is popped only after them.
        if (glasses_stereo != 0 && (edit_glasses_parameters() != 0 || ask_map_file_name() != 0)) r = -1;
    }
    restore_stacked_screen();
    return r < 0 ? -1 : 0;
}

namespace {

// Step 5: the fill list, then the glasses and the map; 0 on, -1 back to the
// mode form.
int16_t choose_fill_type()
{
    // A choice's position is its filltype plus 1, so "make a surface grid" is filltype -1. The
    // order must stay as it is, and the light source choices must follow these six, because
    // filltypes above 4 are treated as light source fills.
    std::vector<const char*> choices = {"make a surface grid",
                                        "just draw the points",
                                        "connect the dots (wire frame)",
                                        "surface fill (colors interpolated)",
                                        "surface fill (colors not interpolated)",
                                        "solid fill (bars up from \"ground\")"};
    if (threed_settings.sphere == 0) {
        choices.push_back("light source before transformation");
        choices.push_back("light source after transformation");
    } else {
        choices.push_back("light source");
    }
    const int16_t saved_topic = help_topic;
    help_topic = 3;
    // A sphere has seven choices and a plane eight. A filltype of 6 kept from a plane would be
    // position 7, so on a sphere it is held to 6, the last one.
    const int16_t current = held(static_cast<int16_t>(threed_settings.filltype + 1), 0,
                                 static_cast<int16_t>(choices.size() - 1));
    const int16_t choice = text_choice_list(0, "Select 3D Fill Type", nullptr, nullptr,
                                            static_cast<int16_t>(choices.size()), choices.data(), nullptr, 0, 0,
                                            0, current, nullptr, nullptr, nullptr, nullptr);
    help_topic = saved_topic;
    if (choice < 0) return -1;
    threed_settings.filltype = static_cast<int16_t>(choice - 1);
    // The glasses come before the map because ask_map_file_name starts from the map name that the
    // glasses form may have set.
    if (glasses_stereo != 0 && edit_glasses_parameters() != 0) return -1;
    if (ask_map_file_name() != 0) return -1;
    return 0;
}

// Steps 6-8: the sphere or planar form and the light source; 0 done, -1
// back to the mode form.
int16_t edit_surface()
{
    // Repeats just when the light source form is escaped. The form is then built again from the
    // values already stored.
    for (;;) {
        Form f;
        ThreeDSettings& s = threed_settings;
        // targets[k] is the variable behind form row k. This holds as long as rows are added
        // through the lambda below, and it lets the number of rows vary without fixed indices.
        std::vector<int16_t*> targets;
        auto row = [&](const char* label, int16_t& v) {
            f.integer(label, v);
            targets.push_back(&v);
        };
        const char* title;
        // Sphere and plane share the same fields: x_rot is the start longitude on a sphere and the
        // X-axis rotation on a plane, and x_scale is the stop latitude or a scaling factor.
        if (s.sphere != 0) {
            title = "Sphere 3D Parameters\nSphere is on its side; North pole to right\n"
                    "Long. 180 is top, 0 is bottom; Lat. -90 is left, 90 is right";
            row("Longitude start (degrees)", s.x_rot);
            row("Longitude stop  (degrees)", s.y_rot);
            row("Latitude start  (degrees)", s.z_rot);
            row("Latitude stop   (degrees)", s.x_scale);
            row("Radius scaling factor in pct", s.y_scale);
        } else {
            title = "Planar 3D Parameters\nPre-rotation X axis is screen top; Y axis is left side\n"
                    "Pre-rotation Z axis is coming at you out of the screen!";
            // Ray output leaves out the rotation rows here and the perspective, shift and
            // transparency rows further down.
            if (threed_ray == 0) {
                row("X-axis rotation in degrees", s.x_rot);
                row("Y-axis rotation in degrees", s.y_rot);
                row("Z-axis rotation in degrees", s.z_rot);
            }
            row("X-axis scaling factor in pct", s.x_scale);
            row("Y-axis scaling factor in pct", s.y_scale);
        }
        row("Surface Roughness scaling factor in pct", s.roughness);
        row("'Water Level' (minimum color value)", s.waterline);
        if (threed_ray == 0) {
            row("Perspective distance [1 - 999, 0 for no persp])", s.perspective);
            row("X shift with perspective (positive = right)", s.x_shift);
            row("Y shift with perspective (positive = up   )", s.y_shift);
            row("Image non-perspective X adjust (positive = right)", glasses_xyadjust[0]);
            row("Image non-perspective Y adjust (positive = up)", glasses_xyadjust[1]);
            row("First transparent color", threed_transparent[0]);
            row("Last transparent color", threed_transparent[1]);
        }
        row("Randomize Colors      (0 - 7, '0' disables)", threed_randomize);
        if (f.run(title, 9) < 0) return -1;
        for (size_t k = 0; k < targets.size(); ++k) *targets[k] = f.integer_at(k);
        // The one value of this form that is held to its range; the others are stored as typed.
        threed_randomize = held(threed_randomize, 0, 7);
        // If this holds, edit_light_source has at least one group of rows to show: ray output or a
        // filltype above 4 brings the light rows, and full colour without ray output brings the
        // Targa rows.
        if (threed_fullcolor != 0 || s.filltype > 4 || threed_ray != 0) {
            if (edit_light_source() != 0) continue;   // back to the form, values kept
        }
        return 0;
    }
}

}  // namespace

// Returns -1 when the mode form itself is escaped. It returns 0 when all the steps are done, and
// also when text_window_state is not 2, in which case nothing is asked.
int16_t edit_3d_mode()
{
    if (text_window_state != 2) return 0;
    // Set once before the loop, so that a "no" given later in the light source form is not
    // overruled when the mode form comes round again.
    if (threed_fullcolor != 0 && overlay_3d != 0) threed_targa_overlay = 1;
    for (;;) {
        advance_name(ray_name, ".ray");
        Form f;
        // The two comment rows take indices 5 and 7. The ray choice is therefore row 6, brief
        // output 8, the file name 9, Targa output 10 and the grayscale question 11.
        f.yes_no("Preview Mode?", threed_preview);
        f.yes_no("    Show Box?", threed_showbox);
        f.integer("Coarseness, preview/grid/ray (in y dir)", threed_coarse);
        f.yes_no("Spherical Projection?", threed_settings.sphere);
        f.integer("Stereo (R/B 3D)? (0=no,1=alternate,2=superimpose,", glasses_stereo);
        f.comment("                  3=photo,4=stereo pair)");
        f.integer("Ray trace out? (0=No, 1=DKB/POVRay, 2=VIVID, 3=RAW,", threed_ray);
        f.comment("                4=MTV, 5=RAYSHADE, 6=ACROSPIN, 7=DXF)");
        f.yes_no("    Brief output?", threed_brief);
        f.text("    Output File Name", ray_name, sizeof ray_name);
        f.yes_no("Targa output?", threed_fullcolor);
        f.yes_no("Use grayscale value for depth? (if \"no\" uses color number)", threed_usegrayscale);
        if (f.run("3D Mode Selection", 7) < 0) return -1;

        threed_preview = static_cast<uint8_t>(f.integer_at(0));
        threed_showbox = static_cast<uint8_t>(f.integer_at(1));
        threed_coarse = held(f.integer_at(2), 2, 2000);
        const int16_t sphere = f.integer_at(3);
        glasses_stereo = held(f.integer_at(4), 0, 4);
        if (glasses_stereo != 0) current_eye = 1;
        threed_ray = held(f.integer_at(6), 0, 7);
        threed_brief = f.integer_at(8);
        f.store_texts();
        threed_fullcolor = f.integer_at(10);
        threed_usegrayscale = static_cast<uint8_t>(f.integer_at(11));
        if (f.integer_at(6) == 1)
            show_engine_message(0, "DKB/POV-Ray output is obsolete but still works. See \"Ray Tracing Output\" in\n"
                                   "the online documentation.");
        // The defaults are loaded just when the answer has changed, because the shared fields mean
        // angles in one projection and latitudes or longitudes in the other. With the same answer
        // the numbers entered earlier are kept.
        if (sphere != threed_settings.sphere) {
            threed_settings.sphere = sphere;
            reset_3d_defaults();
        }
        // Ray output skips the fill list and with it the glasses and map questions. Backing out of
        // this step or the next one shows the mode form again with the values just stored.
        if (threed_ray == 0 && choose_fill_type() != 0) continue;
        if (edit_surface() != 0) continue;
        return 0;
    }
}

int16_t edit_light_source()
{
    Form f;
    // The two groups of rows are independent: either or both may be present. The same two flags
    // guard the building and the reading of the rows.
    const bool light_rows = threed_settings.filltype > 4 || threed_ray != 0;
    const bool targa_rows = threed_fullcolor != 0 && threed_ray == 0;
    // The zeros are placeholders, read just under the condition that also sets them. With Targa
    // rows alone the haze row is 0; after five light rows it is 5.
    size_t light = 0, smoothing_row = 0, ambient_row = 0, haze_row = 0, background_row = 0, overlay_row = 0;
    if (light_rows) {
        light = f.integer("X value light vector", threed_settings.light_x);
        f.integer("Y value light vector", threed_settings.light_y);
        f.integer("Z value light vector", threed_settings.light_z);
        if (threed_ray == 0) {
            smoothing_row = f.integer("Light Source Smoothing Factor", threed_settings.smoothing);
            ambient_row = f.integer("Ambient", threed_ambient);
        }
    }
    if (targa_rows) {
        haze_row = f.integer("Haze Factor        (0 - 100, '0' disables)", threed_haze);
        // With the overlay on, the name is kept, since a fresh name would lead away from the file
        // to be overlaid.
        if (threed_targa_overlay == 0) advance_name(lightname, ".tga");
        f.text("Targa File Name  (Assume .tga)", lightname, sizeof lightname);
        f.comment("Back Ground Color (0 - 255)");
        // Green and blue must follow directly, because their rows are read as background_row + 1
        // and + 2.
        background_row = f.integer("   Red", threed_background[0]);
        f.integer("   Green", threed_background[1]);
        f.integer("   Blue", threed_background[2]);
        overlay_row = f.yes_no("Overlay Targa File? (Y/N)", threed_targa_overlay);
    }
    if (f.run("Light Source Parameters", 6) < 0) return -1;
    if (light_rows) {
        threed_settings.light_x = f.integer_at(light);
        threed_settings.light_y = f.integer_at(light + 1);
        threed_settings.light_z = f.integer_at(light + 2);
        if (threed_ray == 0) {
            // Numbers outside 0 to 100 are pulled to the nearer limit, not refused.
            threed_settings.smoothing = held(f.integer_at(smoothing_row), 0, 100);
            threed_ambient = held(f.integer_at(ambient_row), 0, 100);
        }
    }
    if (targa_rows) {
        threed_haze = held(f.integer_at(haze_row), 0, 100);
        f.store_texts();
        // A colour part keeps its low eight bits and is not held to the range: 256 becomes 0 and
        // 300 becomes 44.
        for (int k = 0; k < 3; ++k)
            threed_background[k] = static_cast<uint8_t>(f.integer_at(background_row + k) & 0xFF);
        threed_targa_overlay = f.integer_at(overlay_row);
    }
    return 0;
}

int16_t edit_glasses_parameters()
{
    // These defaults are written to the settings before the form runs, so they remain even if it
    // is escaped.
    if (threed_settings.perspective == 0) threed_settings.perspective = 150;
    // Zero stands for "not set yet". A zero typed in the form is therefore replaced the next time,
    // together with the convergence.
    if (glasses_interocular == 0) {
        if (type_named("*ifs3d") || type_named("lorenz3d") || type_named("*lorenz3d")) {
            glasses_interocular = 2;
            glasses_converge = -2;
        } else {
            glasses_interocular = 3;
            glasses_converge = 0;
        }
    }
    // The two colour glasses types start with their own map name on each call. For superimpose, a
    // surface grid (filltype -1) has a map of its own.
    if (glasses_stereo == 1)
        std::strcpy(glasses_map_name, "glasses1.map");
    else if (glasses_stereo == 2)
        std::strcpy(glasses_map_name, threed_settings.filltype == -1 ? "grid.map" : "glasses2.map");

    Form f;
    f.integer("Interocular distance (as % of screen)", glasses_interocular);
    f.integer("Convergence adjust (positive = spread greater)", glasses_converge);
    f.integer("Left  red image crop (% of screen)", glasses_crop[0]);
    f.integer("Right red image crop (% of screen)", glasses_crop[1]);
    f.integer("Left  blue image crop (% of screen)", glasses_crop[2]);
    f.integer("Right blue image crop (% of screen)", glasses_crop[3]);
    f.integer("Red brightness factor (%)", glasses_bright[0]);
    f.integer("Blue brightness factor (%)", glasses_bright[1]);
    // Placed last, so that rows 0 to 7 keep their indices whether or not the map row is there.
    if (glasses_stereo == 1 || glasses_stereo == 2) f.text("Map File name", glasses_map_name, sizeof glasses_map_name);
    if (f.run("Funny Glasses Parameters", 5) < 0) return -1;
    glasses_interocular = f.integer_at(0);
    glasses_converge = f.integer_at(1);
    // The crop values are rows 2 to 5, in the order in which they were added.
    for (int k = 0; k < 4; ++k) glasses_crop[k] = f.integer_at(2 + k);
    glasses_bright[0] = f.integer_at(6);
    glasses_bright[1] = f.integer_at(7);
    f.store_texts();
    // Only the colour glasses draw in a map of their own (the map question
    // names it).
    if (glasses_stereo != 1 && glasses_stereo != 2) glasses_map_pending = 0;
    return 0;
}

// Returns 0 when a map has been accepted or none is needed, and -1 on Escape. Before a name is
// accepted it is loaded once as a trial.
int16_t ask_map_file_name()
{
    // With this set there is no question, and the map settings stay as they are.
    if (map_overrides_image != 0) return 0;
    char name[path_buffer_size];
    std::strcpy(name, map_given_for_3d != 0 ? map_file_name : "*");
    bool ask = true;
    if (glasses_stereo == 1 || glasses_stereo == 2) {
        // The glasses' map is tried without asking. The prompt appears just when it fails to load.
        combine_path_names(name, glasses_map_name, 0);
        ask = false;
    }
    for (;;) {
        if (ask) {
            char answer[path_buffer_size];
            // The prompt edits a copy, so name changes just when an answer is accepted for trial.
            // After a failed load the prompt starts from the name that failed.
            std::strcpy(answer, name);
            const int16_t saved_topic = help_topic;
            help_topic = -1;
            const int16_t r = text_string_prompt_scrolled(
                0, "Enter name of .MAP file to use,\nor '*' to use palette from the image to be loaded.", nullptr,
                answer, file_name_limit, 60, nullptr);
            help_topic = saved_topic;
            if (r < 0) return -1;
            // Just the first character is tested, so any answer that begins with '*' selects the
            // image's own palette.
            if (answer[0] == '*') {
                map_given_for_3d = 0;
                return 0;
            }
            std::strcpy(name, answer);
        }
        // The map test leaves the image palette as it was: saved_palette holds it.
        std::memcpy(saved_palette, color_palette, sizeof saved_palette);
        // The load serves as the test of the name. Its palette is discarded whether it succeeds or
        // fails, and a failure goes round to the prompt.
        const int16_t failed = load_color_map_file(name);
        std::memcpy(color_palette, saved_palette, sizeof color_palette);
        if (failed == 0) break;
        ask = true;   // a failed map asks, also for the stereo types
    }
    // From now on the prompt offers map_file_name in place of "*".
    map_given_for_3d = 1;
    // The glasses' map waits for the glasses set-up of the image drawn next,
    // which loads it with the eyes' brightness.
    if (glasses_stereo == 1 || glasses_stereo == 2) {
        // Copies the whole size of glasses_map_name, so name must be at least as large as that
        // array.
        std::memcpy(glasses_map_name, name, sizeof glasses_map_name);
        glasses_map_pending = 1;
    }
    // A merged name too long for a name leaves the setting as it was.
    combine_path_names(map_file_name, name, 0);
    return 0;
}
