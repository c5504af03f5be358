/*
 * Runs the dialogs that set up 3D display: mode, view, light source, IFS and stereo glasses. For
 * each one an open function turns the engine's settings into control values, an ok function checks
 * and stores them, and small callbacks connect both to the window through run_dialog_handlers.
 * run_threed_open_dialogs chains the dialogs and takes a snapshot first, since each OK writes
 * straight into the shared settings. That snapshot is put back on a Cancel, or later when
 * threed_open_load_served reports a refused load. The templates must be registered under the names
 * that run_dialog is given.
 */
#include "shell/dialogs/threed_dialogs.h"

#include <cstdio>
#include <cstring>

#include "files/color_map_files.h"
#include "files/keyword_rows_3d.h"
#include "files/save_names.h"
#include "formulas/type_table.h"
#include "platform/windows.h"
#include "services/paths.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "shell/dialogs/dialog_commands.h"
#include "shell/zoom.h"
#include "special/threed_state.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

std::string integer_text(long long value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

// An integer field: its integer part, kept when it does not fit 16 bits.
void s16_field(const std::string& text, int16_t& target)
{
    target = keep_unless_within<int16_t>(dialog_integer(text), -32768, 32767, target);
}

// The settings behind edits 201..215 of the view dialogs.
std::array<int16_t*, 15> surface_targets()
{
    ThreeDSettings& s = threed_settings;
    // Slot i belongs to edit 201 + i and to label i of surface_labels, so the order must not
    // change. Both projections use the same slots: x_rot is the X rotation in the planar view and
    // the longitudinal start in the spherical one. The randomize setting must stay last, because
    // surface_ok treats that slot differently.
    return {&s.x_rot,   &s.y_rot,      &s.z_rot,       &s.x_scale,   &s.y_scale,
            &s.roughness, &s.waterline, &s.perspective, &s.x_shift,   &s.y_shift,
            &glasses_xyadjust[0], &glasses_xyadjust[1], &threed_transparent[0], &threed_transparent[1],
            &threed_randomize};
}

std::array<int16_t*, 5> light_targets()
{
    ThreeDSettings& s = threed_settings;
    return {&s.light_x, &s.light_y, &s.light_z, &s.smoothing, &threed_ambient};
}

std::array<int16_t*, 6> ifs3d_targets()
{
    ThreeDSettings& s = threed_settings;
    // These are the same variables the view dialogs edit, so a rotation or shift entered in one
    // dialog appears in the other.
    return {&s.x_rot, &s.y_rot, &s.z_rot, &s.perspective, &s.x_shift, &s.y_shift};
}

template <size_t N>
std::array<std::string, N> shown(const std::array<int16_t*, N>& targets)
{
    std::array<std::string, N> texts;
    for (size_t i = 0; i < N; ++i)
        texts[i] = integer_text(*targets[i]);
    return texts;
}

template <size_t N>
void store(const std::array<std::string, N>& texts, const std::array<int16_t*, N>& targets)
{
    // Each field stands alone: one that does not fit keeps its old value while the others are
    // still stored.
    for (size_t i = 0; i < N; ++i)
        s16_field(texts[i], *targets[i]);
}

// The labels of the light source's, the IFS 3D and the glasses' edits
// 201 and on.
constexpr const char* light_labels[5] = {"&X value light vector", "&Y value light vector", "&Z value light vector",
                                         "&Light Source Smoothing Factor", "&Ambient"};
constexpr const char* ifs_labels[6] = {"X-axis Rotation in degrees",  "Y-axis Rotation in degrees",
                                       "Z-axis Rotation in degrees",  "&Perspective Distance      ",
                                       "&X-shift with perspective  ", "&Y-shift with perspective   "};
constexpr const char* glasses_labels[9] = {"&Interocular distance (% of screen)",
                                           "&Convergence Adjustment    ",
                                           "Left red image crop (% of screen)",
                                           "Right red image crop (% of screen)",
                                           "Left blue image crop (% of screen)",
                                           "Right blue image crop (% of screen)",
                                           "&Red brightness factor (%)",
                                           "&Blue brightness factor (%)",
                                           "&Map File name      "};

// The types whose stereo defaults are closer together: *ifs3d and lorenz3d
// in both kinds.
bool close_eyed_type(int16_t type) { return type == 27 || type == 65 || type == 84; }

} // namespace

// ---- 3D mode ----

Select3DControls select3d_open()
{
    Select3DControls c;
    c.preview = threed_preview != 0;
    c.showbox = threed_showbox != 0;
    c.sphere = threed_settings.sphere != 0;
    c.coarse = integer_text(threed_coarse);
    // The limits match the radio groups: 0 to 3 for ids 241 to 244, -1 to 6 for 211 to 218 and 0
    // to 6 for 220 to 226. A stored value outside its range therefore still selects a button of
    // its own group.
    c.stereo = int16_t(clamp64(glasses_stereo, 0, 3));
    c.filltype = int16_t(clamp64(threed_settings.filltype, -1, 6));
    c.ray = int16_t(clamp64(threed_ray, 0, 6));
    c.brief = threed_brief != 0;
    c.fullcolor = threed_fullcolor;
    // The name shown is the next one no file has; the setting itself moves
    // only on OK.
    c.ray_name = ray_name;
    pick_free_save_name(c.ray_name, ".ray");
    return c;
}

DialogOutcome select3d_ok(const Select3DControls& c, bool overlay)
{
    // Both checks come before the first store, so a refused preview factor or file name leaves all
    // settings as they were.
    if (DialogOutcome refused = number_field("Preview Factor", 204, c.coarse); refused.stays())
        return refused;
    DialogOutcome outcome;
    outcome.message = file_name_refusal(c.ray_name);
    if (!outcome.message.empty()) {
        outcome.result = 0;
        return outcome;
    }
    const int16_t sphere = c.sphere ? 1 : 0;
    // The view settings mean different things in the two projections, so a change of projection
    // resets them. This happens before the other stores, so the dialog's own choices win over
    // whatever the reset sets.
    if (sphere != threed_settings.sphere) {
        threed_settings.sphere = sphere;
        reset_3d_defaults();
    }
    threed_preview = c.preview ? 1 : 0;
    threed_showbox = c.showbox ? 1 : 0;
    threed_ray = c.ray;
    threed_brief = c.brief ? 1 : 0;
    // No control edits this value; it passes unchanged from select3d_open through the working
    // copy.
    threed_fullcolor = c.fullcolor;
    // Out of range numbers are moved to the nearest limit: 5 is stored as 8 and 200 as 128.
    threed_coarse = int16_t(clamp64(dialog_integer(c.coarse), 8, 128));
    std::snprintf(ray_name, sizeof ray_name, "%s", c.ray_name.c_str());
    glasses_stereo = int16_t(clamp64(c.stereo, 0, 3));
    // Any stereo mode starts with eye 1; 0 stands for no stereo.
    current_eye = glasses_stereo != 0 ? 1 : 0;
    threed_settings.filltype = c.filltype;
    // Both conditions are needed to raise the flag. Otherwise it keeps the value it had.
    if (threed_fullcolor != 0 && overlay)
        threed_targa_overlay = 1;
    return outcome;
}

// ---- Planar and spherical view ----

const std::array<const char*, 15>& surface_labels(bool sphere)
{
    static const std::array<const char*, 15> planar = {
        "&X-axis Rotation in degrees",   "&Y-axis Rotation in degrees",    "&Z-axis Rotation in degrees",
        "X-axis &Scaling Fact in Pct",   "Y-axis S&caling Fact in Pct",    "Surface Sc&aling Fact in Pct",
        "&Water Level (Min color val)",  "&Perspective Distance (0=none)", "X S&hift with Perspective  ",
        "Y Sh&ift with Perspective  ",   "&Non-Perspective X-adjust  ",    "N&on-Perspective Y-adjust  ",
        "&First Transparent Color   ",   "&Last  Transparent Color   ",    "&Randomize Colors (0 - 7)  "};
    // Only the first five labels differ. The rest are taken from planar, which must therefore be
    // initialised first.
    static const std::array<const char*, 15> spherical = {
        "Lon&gitudinal Start (degrees)", "Longit&udinal Stop (degrees)",   "Latitude &Start (degrees)",
        "Latitude S&top (degrees)",      "Radius S&caling Fact in Pct",    planar[5],
        planar[6],                       planar[7],                        planar[8],
        planar[9],                       planar[10],                       planar[11],
        planar[12],                      planar[13],                       planar[14]};
    return sphere ? spherical : planar;
}

// The result is the text limit that surface_take uses for each of the fifteen edits.
int surface_limit(bool sphere) { return sphere ? 9 : 19; }

SurfaceControls surface_open() { return SurfaceControls{shown(surface_targets())}; }

DialogOutcome surface_ok(const SurfaceControls& c)
{
    // The labels follow the current projection, so that a refusal can name the field as the user
    // sees it.
    if (DialogOutcome refused =
            first_refused(numbered_fields(surface_labels(threed_settings.sphere != 0).data(), 201, c.values));
        refused.stays())
        return refused;
    const auto targets = surface_targets();
    // The loop stops one short of the end, because the last value is clamped instead of kept: an
    // entry of 9 is stored as 7 and -3 as 0.
    for (size_t i = 0; i + 1 < targets.size(); ++i)
        s16_field(c.values[i], *targets[i]);
    threed_randomize = int16_t(clamp64(dialog_integer(c.values[14]), 0, 7));
    return {};
}

// ---- Light source ----

LightControls light_open() { return LightControls{shown(light_targets())}; }

DialogOutcome light_ok(const LightControls& c)
{
    // All five fields are checked before any is stored, so a refusal never leaves the light half
    // changed.
    if (DialogOutcome refused = first_refused(numbered_fields(light_labels, 201, c.values)); refused.stays())
        return refused;
    store(c.values, light_targets());
    return {};
}

// ---- IFS 3D ----

Ifs3DControls ifs3d_open()
{
    Ifs3DControls c{shown(ifs3d_targets()), int16_t(clamp64(glasses_stereo, 0, 3))};
    return c;
}

DialogOutcome ifs3d_ok(const Ifs3DControls& c)
{
    if (DialogOutcome refused = first_refused(numbered_fields(ifs_labels, 201, c.values)); refused.stays())
        return refused;
    store(c.values, ifs3d_targets());
    // The glasses dialog reads this mode when threed_params_command opens it next, so it has to be
    // stored here.
    glasses_stereo = int16_t(clamp64(c.stereo, 0, 3));
    return {};
}

// ---- Stereo glasses ----

GlassesControls glasses_open()
{
    GlassesControls c;
    // No edit shows this number. It travels in the controls to glasses_ok, so a perspective of 0
    // becomes 150 only when the glasses are confirmed.
    c.perspective = threed_settings.perspective == 0 ? int16_t(150) : threed_settings.perspective;
    int16_t interocular = glasses_interocular, converge = glasses_converge;
    // An interocular distance of 0 counts as not yet set and replaces both numbers, whatever
    // convergence was stored. Types 27, 65 and 84 get 2 and -2, others 3 and 0. With any other
    // distance both stored numbers are shown as they are.
    if (interocular == 0) {
        const bool close = close_eyed_type(fractal_type);
        interocular = close ? 2 : 3;
        converge = close ? -2 : 0;
    }
    const int16_t values[8] = {interocular,     converge,        glasses_crop[0],   glasses_crop[1],
                               glasses_crop[2], glasses_crop[3], glasses_bright[0], glasses_bright[1]};
    for (int i = 0; i < 8; ++i)
        c.values[i] = integer_text(values[i]);
    // The suggestion depends on the stereo mode and, in mode 2, on the fill type: -1 gets the grid
    // map. Modes 0 and 3 suggest no file.
    if (glasses_stereo == 1)
        c.map_name = "glasses1.map";
    else if (glasses_stereo == 2)
        c.map_name = threed_settings.filltype == -1 ? "grid.map" : "glasses2.map";
    return c;
}

DialogOutcome glasses_ok(const GlassesControls& c)
{
    // The ninth label belongs to the map name, which is not a number and has its own check below.
    if (DialogOutcome refused = first_refused(numbered_fields(glasses_labels, 201, c.values)); refused.stays())
        return refused;
    DialogOutcome outcome;
    outcome.message = file_name_refusal(c.map_name);
    if (!outcome.message.empty()) {
        outcome.result = 0;
        return outcome;
    }
    // The order must match the values array in glasses_open, since both are tied to edits 201 to
    // 208 by position.
    int16_t* targets[8] = {&glasses_interocular, &glasses_converge, &glasses_crop[0],   &glasses_crop[1],
                           &glasses_crop[2],     &glasses_crop[3],  &glasses_bright[0], &glasses_bright[1]};
    for (int i = 0; i < 8; ++i)
        s16_field(c.values[i], *targets[i]);
    std::snprintf(glasses_map_name, sizeof glasses_map_name, "%s", c.map_name.c_str());
    // The glasses need a perspective: the one the dialog opened with.
    threed_settings.perspective = c.perspective;
    return outcome;
}

// ---- Procedures ----

namespace {

constexpr int coarse_limit = 9, field_limit = 9, view_field_limit = 19, whole_name = file_name_edit_limit;

// Working copies for the dialogs that hold state outside their edits. The fill callback loads
// them, button presses change them and the take callback reads them. There is one of each, so a
// dialog must not be open twice at the same time.
Select3DControls g_select3d;
// run_threed_open_dialogs sets this before the dialog runs, because the callbacks receive nothing
// but the window and the message values.
bool g_select3d_overlay = false;
Ifs3DControls g_ifs3d;
GlassesControls g_glasses;

// Handles a press within one radio group and returns false for other ids, so that callers can try
// group after group. The stored value is the button's position plus base: id 213 in 211 to 218
// with base -1 gives 213 - 211 - 1 = 1.
bool press_radio(HWND dialog, WPARAM id, int16_t first, int16_t last, int16_t& working, int16_t base)
{
    if (id < WPARAM(first) || id > WPARAM(last))
        return false;
    working = int16_t(int16_t(id) - first + base);
    CheckRadioButton(dialog, first, last, int16_t(id));
    return true;
}

bool toggle(HWND dialog, WPARAM id, int16_t check, bool& working)
{
    if (id != WPARAM(check))
        return false;
    // The working value changes first and the check mark is drawn from it, so the two cannot drift
    // apart.
    working = !working;
    CheckDlgButton(dialog, check, working ? 1 : 0);
    return true;
}

void select3d_fill(HWND dialog)
{
    // Reloading at each opening drops button presses left over from a cancelled run.
    g_select3d = select3d_open();
    const Select3DControls& c = g_select3d;
    CheckDlgButton(dialog, 201, c.preview ? 1 : 0);
    CheckDlgButton(dialog, 202, c.showbox ? 1 : 0);
    CheckDlgButton(dialog, 203, c.sphere ? 1 : 0);
    CheckDlgButton(dialog, 227, c.brief ? 1 : 0);
    write_dialog_text(dialog, 204, c.coarse);
    CheckRadioButton(dialog, 241, 244, int16_t(241 + c.stereo));
    // Fill types begin at -1, hence 212: type -1 checks button 211 and type 6 checks 218.
    CheckRadioButton(dialog, 211, 218, int16_t(212 + c.filltype));
    CheckRadioButton(dialog, 220, 226, int16_t(220 + c.ray));
    write_dialog_text(dialog, 228, c.ray_name);
}
bool select3d_press(HWND dialog, WPARAM id, LPARAM)
{
    Select3DControls& c = g_select3d;
    // The first helper that recognises the id ends the chain, so the id ranges of the controls
    // must not overlap.
    return toggle(dialog, id, 201, c.preview) || toggle(dialog, id, 202, c.showbox) ||
           toggle(dialog, id, 203, c.sphere) || toggle(dialog, id, 227, c.brief) ||
           press_radio(dialog, id, 241, 244, c.stereo, 0) || press_radio(dialog, id, 211, 218, c.filltype, -1) ||
           press_radio(dialog, id, 220, 226, c.ray, 0);
}
int16_t select3d_take(HWND dialog)
{
    // The texts go into a local copy. If select3d_ok refuses them, the shared working copy still
    // holds just the button choices and the texts it opened with.
    Select3DControls c = g_select3d;
    c.coarse = read_dialog_text(dialog, 204, coarse_limit);
    c.ray_name = read_dialog_text(dialog, 228, whole_name);
    return finish_ok(dialog, select3d_ok(c, g_select3d_overlay));
}

void surface_fill(HWND dialog)
{
    // This dialog has only edits, so no working copy is kept and surface_take reads everything
    // from the window.
    const SurfaceControls c = surface_open();
    for (int i = 0; i < 15; ++i)
        write_dialog_text(dialog, int16_t(201 + i), c.values[i]);
}
int16_t surface_take(HWND dialog, bool sphere)
{
    // The sphere argument affects only the text limit; surface_ok takes the projection from
    // threed_settings.
    SurfaceControls c;
    for (int i = 0; i < 15; ++i)
        c.values[i] = read_dialog_text(dialog, int16_t(201 + i), surface_limit(sphere));
    return finish_ok(dialog, surface_ok(c));
}
// The handler table holds functions that take just the window, so each projection needs its own
// entry point.
int16_t planar_take(HWND dialog) { return surface_take(dialog, false); }
int16_t spherical_take(HWND dialog) { return surface_take(dialog, true); }

void light_fill(HWND dialog)
{
    const LightControls c = light_open();
    for (int i = 0; i < 5; ++i)
        write_dialog_text(dialog, int16_t(201 + i), c.values[i]);
}
int16_t light_take(HWND dialog)
{
    LightControls c;
    for (int i = 0; i < 5; ++i)
        c.values[i] = read_dialog_text(dialog, int16_t(201 + i), field_limit);
    return finish_ok(dialog, light_ok(c));
}

void ifs3d_fill(HWND dialog)
{
    g_ifs3d = ifs3d_open();
    for (int i = 0; i < 6; ++i)
        write_dialog_text(dialog, int16_t(201 + i), g_ifs3d.values[i]);
    CheckRadioButton(dialog, 241, 244, int16_t(241 + g_ifs3d.stereo));
}
bool ifs3d_press(HWND dialog, WPARAM id, LPARAM) { return press_radio(dialog, id, 241, 244, g_ifs3d.stereo, 0); }
int16_t ifs3d_take(HWND dialog)
{
    // The copy brings along the stereo mode chosen with the radio buttons, which is not read from
    // the window.
    Ifs3DControls c = g_ifs3d;
    for (int i = 0; i < 6; ++i)
        c.values[i] = read_dialog_text(dialog, int16_t(201 + i), field_limit);
    return finish_ok(dialog, ifs3d_ok(c));
}

void glasses_fill(HWND dialog)
{
    g_glasses = glasses_open();
    for (int i = 0; i < 8; ++i)
        write_dialog_text(dialog, int16_t(201 + i), g_glasses.values[i]);
    write_dialog_text(dialog, 209, g_glasses.map_name);
}
int16_t glasses_take(HWND dialog)
{
    // Starting from the working copy carries the perspective along, which has no edit to be read
    // from.
    GlassesControls c = g_glasses;
    for (int i = 0; i < 8; ++i)
        c.values[i] = read_dialog_text(dialog, int16_t(201 + i), field_limit);
    c.map_name = read_dialog_text(dialog, 209, whole_name);
    return finish_ok(dialog, glasses_ok(c));
}

} // namespace

BOOL SELECT3D(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{select3d_fill, select3d_press, select3d_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECT3DPLANAR(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The press slot is null because this dialog has no radio buttons or check boxes to follow.
    static constexpr DialogHandlers handlers{surface_fill, nullptr, planar_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECT3DSPHERICAL(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{surface_fill, nullptr, spherical_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTLIGHTSOURCE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{light_fill, nullptr, light_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTIFS3D(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{ifs3d_fill, ifs3d_press, ifs3d_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTFUNNYGLASSES(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{glasses_fill, nullptr, glasses_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

// ---- Templates ----

namespace {

// The position is the value of glasses_stereo, and 241 plus the position is the button's id.
constexpr const char* stereo_names[4] = {"&none", "&Alternate", "S&uperimpose", "P&hoto"};

void add_stereo_group(DialogTemplate& t, int16_t x, int16_t y)
{
    t.items.push_back(dialog_group("Stereo", x, y, 90, 80));
    for (int i = 0; i < 4; ++i)
        t.items.push_back(dialog_radio(stereo_names[i], int16_t(241 + i), int16_t(x + 6), int16_t(y + 14 + 16 * i),
                                       76, 14, i == 0));
}

// Rows of a label and an edit, ids from first; the y below the last row.
int16_t add_rows(DialogTemplate& t, const char* const* labels, int count, int16_t first, int16_t y,
                 int16_t label_width, int16_t edit_width)
{
    // Each row advances y by 17, and the caller places the buttons from the returned y. The labels
    // array must hold at least count entries.
    for (int i = 0; i < count; ++i) {
        t.items.push_back(dialog_static(labels[i], -1, 6, y, label_width, 14));
        t.items.push_back(dialog_edit(int16_t(first + i), int16_t(8 + label_width), y, edit_width));
        y = int16_t(y + 17);
    }
    return y;
}

void add_ok_cancel(DialogTemplate& t, int16_t x, int16_t y)
{
    t.items.push_back(dialog_button("OK", IDOK, x, y, true));
    t.items.push_back(dialog_button("Cancel", IDCANCEL, int16_t(x + 66), y));
}

} // namespace

// Builds the layouts of all six dialogs. The control ids have to agree with the fill, press and
// take callbacks, and the registered names with those passed to run_dialog.
void register_threed_dialog_templates()
{
    DialogTemplate mode = dialog_frame("3D Options", 340, 250);
    mode.items.push_back(dialog_check("&Preview Mode", 201, 6, 6, 100));
    mode.items.push_back(dialog_check("Show &Box", 202, 6, 22, 100));
    mode.items.push_back(dialog_check("&Spherical Project", 203, 6, 38, 100));
    mode.items.push_back(dialog_static("Preview &Factor", -1, 6, 56, 60, 14));
    mode.items.push_back(dialog_edit(204, 68, 54, 36));
    add_stereo_group(mode, 6, 74);
    // Entry i gets id 211 + i and stands for fill type i - 1. The two light source entries are
    // thus types 5 and 6, the ones for which run_threed_steps asks for a light.
    const char* fills[8] = {"Surface &Grid",          "&Just the Points",         "&Wire-Frame",
                            "Surface, &Interpolated", "Surface, non-In&t",        "So&lid-Fill",
                            "Light Source Pr&e-trans", "Light Source, P&ost-tran"};
    mode.items.push_back(dialog_group("Fill Type", 110, 4, 110, 146));
    for (int i = 0; i < 8; ++i)
        mode.items.push_back(dialog_radio(fills[i], int16_t(211 + i), 116, int16_t(18 + 16 * i), 100, 14, i == 0));
    // Here the position is the stored value itself, so the first entry, 0, means no ray trace
    // output.
    const char* rays[7] = {"&None", "&DKB/POVray", "&Vivid", "&Raw", "&MTV", "&Rayshade", "&Acrospin"};
    mode.items.push_back(dialog_group("Ray Trace Output", 226, 4, 108, 130));
    for (int i = 0; i < 7; ++i)
        mode.items.push_back(dialog_radio(rays[i], int16_t(220 + i), 232, int16_t(18 + 16 * i), 96, 14, i == 0));
    mode.items.push_back(dialog_check("  &Brief Output?", 227, 226, 138, 108));
    mode.items.push_back(dialog_static("Output File Name", -1, 110, 160, 100, 14));
    mode.items.push_back(dialog_edit(228, 110, 176, 224));
    add_ok_cancel(mode, 200, 222);
    register_dialog_template("Select3D", mode);

    const struct {
        const char* name;
        const char* title;
        bool sphere;
    } views[2] = {{"Select3DPlanar", "Planar 3D Parameters", false},
                  {"Select3DSpherical", "Spherical 3D Parameters", true}};
    for (const auto& v : views) {
        DialogTemplate view = dialog_frame(v.title, 290, 300);
        // Fifteen rows from 6 end at 6 + 15 * 17 = 261, which puts the buttons at 267 in a frame
        // 300 high.
        const int16_t y = add_rows(view, surface_labels(v.sphere).data(), 15, 201, 6, 180, 96);
        add_ok_cancel(view, 150, int16_t(y + 6));
        register_dialog_template(v.name, view);
    }

    DialogTemplate light = dialog_frame("Light Source Parameters", 290, 130);
    add_ok_cancel(light, 150, int16_t(add_rows(light, light_labels, 5, 201, 6, 180, 96) + 6));
    register_dialog_template("SelectLightSource", light);

    DialogTemplate ifs = dialog_frame("3D Parameters", 290, 210);
    // Six rows end at 108. The stereo group starts there on the left, and the buttons stand beside
    // it at 168.
    const int16_t ifs_y = add_rows(ifs, ifs_labels, 6, 201, 6, 180, 96);
    add_stereo_group(ifs, 6, ifs_y);
    add_ok_cancel(ifs, 150, int16_t(ifs_y + 60));
    register_dialog_template("SelectIFS3D", ifs);

    DialogTemplate glasses = dialog_frame("'Funny-Glasses' Parameters", 320, 200);
    // Nine rows are added here, so the map name gets id 209, the edit that glasses_fill and
    // glasses_take use for it.
    add_ok_cancel(glasses, 180, int16_t(add_rows(glasses, glasses_labels, 9, 201, 6, 190, 120) + 6));
    register_dialog_template("SelectFunnyGlasses", glasses);
}

// ---- The commands ----

namespace {

// Everything the 3D chain may change, put back on a Cancel.
struct ThreeDSnapshot {
    // A setting that the chain newly changes needs a member here and a line in both take_snapshot
    // and put_back, or a Cancel would leave it changed.
    ThreeDSettings settings;
    int16_t ambient, haze, randomize, transparent[2], coarse, ray, brief, fullcolor, targa_overlay;
    uint8_t preview, showbox, background[3];
    int16_t stereo, interocular, converge, crop[4], bright[2], xyadjust[2], eye;
    char ray_file[file_name_size], glasses_map[file_name_size], map_name[file_name_size];
    // Both palettes are held, because loading the glasses' map and keeping it for the next image
    // happen before the later dialogs can be cancelled.
    uint8_t palette[256][3], kept_palette[256][3];
    int16_t palette_pending, colors_from;
    char colors_file[file_name_size];
    int16_t display, overlay, glasses_map_waits;
};

ThreeDSnapshot take_snapshot()
{
    ThreeDSnapshot s{};
    s.settings = threed_settings;
    s.ambient = threed_ambient;
    s.haze = threed_haze;
    s.randomize = threed_randomize;
    // The snapshot's array size decides how many bytes are copied, here and in put_back, so it has
    // to agree with the size of the global array.
    std::memcpy(s.transparent, threed_transparent, sizeof s.transparent);
    s.coarse = threed_coarse;
    s.ray = threed_ray;
    s.brief = threed_brief;
    s.fullcolor = threed_fullcolor;
    s.targa_overlay = threed_targa_overlay;
    s.preview = threed_preview;
    s.showbox = threed_showbox;
    std::memcpy(s.background, threed_background, sizeof s.background);
    s.stereo = glasses_stereo;
    s.interocular = glasses_interocular;
    s.converge = glasses_converge;
    std::memcpy(s.crop, glasses_crop, sizeof s.crop);
    std::memcpy(s.bright, glasses_bright, sizeof s.bright);
    std::memcpy(s.xyadjust, glasses_xyadjust, sizeof s.xyadjust);
    s.eye = current_eye;
    std::memcpy(s.ray_file, ray_name, sizeof s.ray_file);
    std::memcpy(s.glasses_map, glasses_map_name, sizeof s.glasses_map);
    std::memcpy(s.map_name, map_file_name, sizeof s.map_name);
    std::memcpy(s.palette, color_palette, sizeof s.palette);
    std::memcpy(s.kept_palette, saved_palette, sizeof s.kept_palette);
    s.palette_pending = saved_palette_pending;
    s.colors_from = color_state;
    std::memcpy(s.colors_file, color_file, sizeof s.colors_file);
    s.display = display_3d;
    s.overlay = overlay_3d;
    s.glasses_map_waits = glasses_map_pending;
    return s;
}

void put_back(const ThreeDSnapshot& s)
{
    threed_settings = s.settings;
    threed_ambient = s.ambient;
    threed_haze = s.haze;
    threed_randomize = s.randomize;
    std::memcpy(threed_transparent, s.transparent, sizeof s.transparent);
    threed_coarse = s.coarse;
    threed_ray = s.ray;
    threed_brief = s.brief;
    threed_fullcolor = s.fullcolor;
    threed_targa_overlay = s.targa_overlay;
    threed_preview = s.preview;
    threed_showbox = s.showbox;
    std::memcpy(threed_background, s.background, sizeof s.background);
    glasses_stereo = s.stereo;
    glasses_interocular = s.interocular;
    glasses_converge = s.converge;
    std::memcpy(glasses_crop, s.crop, sizeof s.crop);
    std::memcpy(glasses_bright, s.bright, sizeof s.bright);
    std::memcpy(glasses_xyadjust, s.xyadjust, sizeof s.xyadjust);
    current_eye = s.eye;
    std::memcpy(ray_name, s.ray_file, sizeof s.ray_file);
    std::memcpy(glasses_map_name, s.glasses_map, sizeof s.glasses_map);
    std::memcpy(map_file_name, s.map_name, sizeof s.map_name);
    std::memcpy(color_palette, s.palette, sizeof s.palette);
    std::memcpy(saved_palette, s.kept_palette, sizeof s.kept_palette);
    saved_palette_pending = s.palette_pending;
    color_state = s.colors_from;
    std::memcpy(color_file, s.colors_file, sizeof s.colors_file);
    display_3d = s.display;
    overlay_3d = s.overlay;
    glasses_map_pending = s.glasses_map_waits;
    // This comes last, once color_palette holds the earlier colours again.
    sync_palette_to_device();
}

// The steps after the mode dialog; false on a Cancel.
bool run_threed_steps()
{
    if (glasses_stereo != 0) {
        // Settings confirmed in earlier dialogs are already stored at this point; undoing them is
        // left to the caller.
        if (run_dialog("SelectFunnyGlasses", SELECTFUNNYGLASSES) != 1)
            return false;
        glasses_map_pending = 0;   // until their map loads
        if (glasses_map_name[0] != '\0') {
            // A map that cannot be loaded gives a message but does not end the chain. The pending
            // flag then stays 0, as it does for an empty name.
            if (load_color_map_file(glasses_map_name) != 0) {
                show_engine_message(0, (std::string("Can't find map file: ") + glasses_map_name).c_str());
            } else {
                keep_palette_for_next_image();
                // The glasses set-up loads it again with the eyes' brightness.
                glasses_map_pending = 1;
            }
        }
    }
    // The mode dialog has just stored this choice, so it can only be read now and not before the
    // chain starts.
    if (threed_settings.sphere != 0) {
        if (run_dialog("Select3DSpherical", SELECT3DSPHERICAL) != 1)
            return false;
    } else if (run_dialog("Select3DPlanar", SELECT3DPLANAR) != 1) {
        return false;
    }
    // The light is asked for with fill types 5 and 6, and with any ray trace output whatever the
    // fill type. Other choices finish without it.
    if (threed_settings.filltype > 4 || threed_ray != 0)
        return run_dialog("SelectLightSource", SELECTLIGHTSOURCE) == 1;
    return true;
}

} // namespace

namespace {
// What the confirmed dialogs changed, until the load they asked for is served.
ThreeDSnapshot before_confirmed;
// While this is true, before_confirmed holds a snapshot that may still have to be put back.
bool load_pending = false;
} // namespace

int16_t run_threed_open_dialogs(bool overlay)
{
    // Taken before the first dialog, because its OK already changes the settings and may reset the
    // view.
    const ThreeDSnapshot before = take_snapshot();
    // The load that follows sets overlay_active from the same choice.
    g_select3d_overlay = overlay;
    const bool confirmed = run_dialog("Select3D", SELECT3D) == 1 && run_threed_steps();
    if (!confirmed) {
        put_back(before);
        return 0;
    }
    // The snapshot outlives this call, since the load that follows can still be refused.
    before_confirmed = before;
    load_pending = true;
    return 1;
}

bool threed_open_load_checked() { return load_pending; }

// Ends the wait for the load that a confirmed chain asked for, and puts the earlier settings back
// if it was refused. Without a pending load nothing is restored, so a second call cannot bring
// back an old snapshot.
void threed_open_load_served(bool refused)
{
    if (refused && load_pending)
        put_back(before_confirmed);
    load_pending = false;
}

int16_t threed_params_command()
{
    // A Cancel here returns before the zoom box is removed or a new calculation is requested.
    if (run_dialog("SelectIFS3D", SELECTIFS3D) != 1)
        return 0;
    remove_zoom_ui();
    calc_requested = 1;
    // The glasses' map, or none, once they are confirmed; a Cancel leaves
    // the map they chose before, which the redraw uses again.  It is loaded
    // again with the eyes' brightness.
    if (glasses_stereo != 0 && run_dialog("SelectFunnyGlasses", SELECTFUNNYGLASSES) == 1)
        glasses_map_pending = load_pending_map(glasses_map_name) == 0 ? 1 : 0;
    // The result is 1 even when the glasses dialog was cancelled, because the IFS values are
    // stored and the calculation is already requested.
    return 1;
}
