/*
 * Runs the dialogs behind the menu commands and turns their answers into settings and request
 * flags. The dialog procedures share globals with these functions, and a result of 1 from
 * run_dialog means accepted. Accepted changes then ask for work through request_recalculation or
 * reinit, and the work itself is not done here. Choices from a file follow a fixed order:
 * ask_file, a scan of the entries, then choose_listed_entry, which shows the list the scan left.
 */
#include "shell/dialogs/dialog_commands.h"

#include <cstdio>
#include <cstring>

#include "screens/type_screens.h"
#include "services/text/text_screens.h"
#include "special/lsystem.h"
#include "files/corner_conversions.h"
#include "files/parameter_entry_file.h"
#include "files/ifs_reader.h"
#include "files/image_load.h"
#include "files/keyword_rows_files.h"
#include "files/startup_args.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/paths.h"
#include "shell/cycling.h"
#include "shell/deferred_executor.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/dialogs/threed_dialogs.h"
#include "shell/dialogs/type_dialogs.h"
#include "shell/engine_loop.h"
#include "shell/file_dialogs.h"
#include "shell/ini_settings.h"
#include "shell/main_window_proc.h"
#include "shell/startup.h"
#include "shell/zoom.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

// Like request_recalculation, but raises reinit_requested in place of calc_requested; used after a
// change of type or type parameters.
void reinit()
{
    reinit_requested = 1;
    cycling_active = 0;
    calc_status = 0;
}

// A file dialog's title, default extension and the setting it is for; 1
// when a file was chosen (into name, file_name_size bytes).  Every file
// these dialogs open is one the program searches for: the dialog opens
// where the search finds it.
int16_t ask_file(bool save, const char* title, const char* extension, char* name, const char* setting)
{
    std::snprintf(file_dialog_title, sizeof file_dialog_title, "%s", title);
    std::snprintf(file_dialog_extension, sizeof file_dialog_extension, "%s", extension);
    // The dialog starts from the current setting but edits name, so the setting stays unchanged
    // until the caller copies name back.
    copy_file_name(name, setting);
    return save ? save_file_dialog(name) : open_searched_file_dialog(name);
}

// Hands the list to the dialog through globals. The items are not copied here, so the caller's
// array has to live until the modal dialog closes. Returns the chosen index, or -1 on cancel.
int16_t run_list(const char* title, const char* const* items, int16_t count, int16_t preselect)
{
    std::snprintf(list_dialog_title, sizeof list_dialog_title, "%s", title);
    list_dialog_items = items;
    list_dialog_count = count;
    list_dialog_choice = preselect;
    if (run_dialog("SelectFractal", SELECTFRACTAL) != 1)
        return -1;
    return list_dialog_choice;
}

// The state a cancelled type choice puts back.
struct SetAside {
    int16_t type;
    double params[10];
    ViewCorners corners;
    uint8_t functions[4];
};

// Must be taken before fractal_type changes. File and entry names stored by choose_type_file are
// not part of it.
SetAside set_aside()
{
    SetAside s{};
    s.type = fractal_type;
    std::memcpy(s.params, param_values, sizeof s.params);
    s.corners = view_corners();
    std::memcpy(s.functions, trig_fn_index, sizeof s.functions);
    return s;
}

void put_back(const SetAside& s)
{
    fractal_type = s.type;
    // current_type_entry has to move together with fractal_type, or the two would describe
    // different types.
    current_type_entry = &fractalspecific[fractal_type];
    std::memcpy(param_values, s.params, sizeof s.params);
    set_view_corners(s.corners);
    std::memcpy(trig_fn_index, s.functions, sizeof s.functions);
    apply_trig_function(-1);
}

// The entry steps of the types that draw from a file; false when cancelled
// or refused.
bool choose_type_file(int16_t type)
{
    char name[file_name_size];
    if (type == 26 || type == 27) {
        if (ask_file(false, "IFS Filename to Load", ".ifs", name, ifsfile) == 0)
            return false;
        // Stored before the scan and before the reader, which takes no arguments and so works from
        // ifsfile and ifs_name.
        std::snprintf(ifsfile, sizeof ifsfile, "%s", name);
        if (list_file_entries(ifsfile) != 0)
            return false;
        const int16_t entry = choose_listed_entry("Select an IFS type");
        if (entry < 0)
            return false;
        std::snprintf(ifs_name, sizeof ifs_name, "%.18s", listed_entry_table[entry]->name);
        return read_ifs_definition() == 0;
    }
    if (type == 72 || type == 73) {
        if (ask_file(false, "Formula File to Load", ".frm", name, formulafile) == 0)
            return false;
        std::snprintf(formulafile, sizeof formulafile, "%s", name);
        if (list_file_entries(formulafile) != 0)
            return false;
        chosen_entry = choose_listed_entry("Select a Formula");
        // load_chosen_formula reads chosen_entry, so the choice goes there and not into a local. A
        // cancelled list gives -1 and the formula is not tried.
        return chosen_entry >= 0 && load_chosen_formula() != 0;
    }
    if (type == 107) {
        if (ask_file(false, "Lsystem File to Load", ".l", name, lfile) == 0)
            return false;
        std::snprintf(lfile, sizeof lfile, "%s", name);
        if (list_par_entries() != 0)
            return false;
        const int16_t entry = choose_listed_entry("Select a Formula");
        if (entry < 0)
            return false;
        std::snprintf(lname, sizeof lname, "%.18s", listed_entry_table[entry]->name);
        return load_l_system_entry() == 0;
    }
    return true;
}

bool is_bifurcation_ident(int16_t t) { return t == 32 || t == 100 || t == 101 || t == 102 || t == 118 || t == 119; }
bool is_bifurcation_sin(int16_t t) { return t == 103 || t == 117 || t == 104 || t == 116; }

} // namespace

namespace {
// The entry the save dialog described: its name, colours and count.
int16_t write_dialog_parameter_entry()
{
    return write_parameter_entry(par_save_entry_name, par_colors_output, par_colors_count);
}
}   // namespace

// save_parameter_entry_command calls through this pointer, so another writer can be put in its
// place.
int16_t (*write_parameter_entry_routine)() = write_dialog_parameter_entry;

void request_recalculation()
{
    calc_requested = 1;
    cycling_active = 0;
    calc_status = 0;
}

void register_dialog_templates()
{
    register_type_dialog_templates();
    register_option_dialog_templates();
    register_info_dialog_templates();
    register_threed_dialog_templates();
}

// The procedure instance must outlast the modal dialog and is freed after it. DialogBox returns -1
// when the dialog cannot be created; callers compare with 1, so that counts as a cancel.
int16_t run_dialog(const char* template_name, DLGPROC procedure)
{
    FARPROC instance = MakeProcInstance(procedure, instance_handle);
    const int16_t result = DialogBox(instance_handle, template_name, main_window, instance);
    FreeProcInstance(instance);
    return result;
}

// The array is large enough because a scan stops at MAX_LISTED_ENTRIES. The result indexes the
// sorted listed_entry_table, or is -1 on cancel.
int16_t choose_listed_entry(const char* title)
{
    const char* names[MAX_LISTED_ENTRIES];
    for (int16_t i = 0; i < listed_entry_count; ++i)
        names[i] = listed_entry_table[i]->name;
    return run_list(title, names, listed_entry_count, 0);
}

void choose_type_command()
{
    remove_zoom_ui();
    const char* names[MAX_SELECTABLE_TYPES];
    int16_t preselect = -1;
    for (int16_t i = 0; i < selectable_type_count; ++i) {
        const int16_t t = selectable_types[i];
        names[i] = fractalspecific[t].name;
        // An exact match wins wherever it stands in the list; a type whose float twin is the
        // current type is taken only while nothing else was found. With neither, preselect stays
        // -1.
        if (t == fractal_type || (preselect < 0 && fractalspecific[t].float_twin == fractal_type))
            preselect = i;
    }
    const int16_t choice = run_list("Select a Fractal Formula", names, selectable_type_count, preselect);
    if (choice < 0)
        return;
    const int16_t type = selectable_types[choice];
    // Asked before anything about the current type is changed, so a cancel here has no type to put
    // back.
    if (!choose_type_file(type))
        return;
    const SetAside before = set_aside();
    // apply_type_function_defaults needs the previous type, and fractal_type is overwritten next.
    const int16_t old_type = fractal_type;
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
    if (is_bifurcation_ident(type))
        select_trig_function(0, "ident");
    else if (is_bifurcation_sin(type))
        select_trig_function(0, "sin");
    // The popcorn types and latoocarfian get the functions they draw with,
    // as the type list and the keyword type give them.
    apply_type_function_defaults(old_type);
    load_type_defaults();
    if (type == 83 || type == 143) {
        // The julibrot's parameters are the text form's, on a screen of its own.
        stackscreen();
        const int16_t r = edit_type_parameters(0);
        restore_stacked_screen();
        // A negative result is a cancel: type, parameters, corners and functions return to what
        // they were. An accepted screen skips the parameter dialog below.
        if (r < 0) {
            put_back(before);
            return;
        }
        reinit();
        return;
    }
    // Tells the parameter dialog which type to show; type_parameters_command sets it for the same
    // reason.
    chosen_type = type;
    if (run_dialog("SelectFracParams", SELECTFRACPARAMS) != 1) {
        put_back(before);
        return;
    }
    reinit();
}

void type_parameters_command()
{
    chosen_type = fractal_type;
    if (run_dialog("SelectFracParams", SELECTFRACPARAMS) != 1)
        return;
    remove_zoom_ui();
    keep_palette_for_next_image();
    reinit();
}

void image_settings_command(HWND window)
{
    remove_zoom_ui();
    if (run_dialog("SelectImage", SELECTIMAGE) == 1)
        request_recalculation();
    // Runs after a cancel too, so the window fits the image in either case.
    fit_window_to_image_show(window);
}

namespace {
void option_dialog(const char* name, DLGPROC procedure)
{
    // A cancel returns before the zoom box is touched, so it stays as it was.
    if (run_dialog(name, procedure) != 1)
        return;
    remove_zoom_ui();
    keep_palette_for_next_image();
    // The limit the next calculation starts with.
    maxiter_setting = maxiter;
    request_recalculation();
}
} // namespace

void basic_options_command() { option_dialog("SelectDoodads", SELECTDOODADS); }

void extended_options_command() { option_dialog("SelectExtended", SELECTEXTENDED); }

void cycling_command()
{
    // Where cycling is not allowed, the command ends without a dialog.
    if (cycling_allowed() == 0)
        return;
    remove_zoom_ui();
    run_dialog("SelectCycle", SELECTCYCLE);
}

void starfield_command()
{
    if (run_dialog("Starfield", SELECTSTARFIELD) != 1)
        return;
    remove_zoom_ui();
    // calc_requested stays untouched; the starfield has a request flag of its own.
    starfield_requested = 1;
    cycling_active = 0;
    calc_status = 0;
}

void read_parameter_entry_command()
{
    remove_zoom_ui();
    char name[file_name_size];
    if (ask_file(false, "Parameter File to Load", ".par", name, parmfile) == 0)
        return;
    // list_par_entries reads lfile, so the parameter file has to be named there as well; parmfile
    // is what the next parameter dialog starts from.
    std::snprintf(lfile, sizeof lfile, "%s", name);
    std::snprintf(parmfile, sizeof parmfile, "%s", name);
    if (list_par_entries() != 0)
        return;
    const int16_t entry = choose_listed_entry("Parameter Entry to Load");
    if (entry < 0)
        return;
    // Found through the same search as the scan used, so the offsets in the list belong to this
    // file.
    const std::string located = located_file(parmfile);
    FILE* stream = located.empty() ? nullptr : file_open(located.c_str(), "rb");
    if (stream == nullptr) {
        show_engine_message(MESSAGE_NO_BEEP, (std::string("I Can't find ") + parmfile).c_str());
        return;
    }
    std::fseek(stream, listed_entry_table[entry]->offset, SEEK_SET);
    // 0 means nothing was loaded, and no calculation is requested.
    if (load_par_entry(stream) == 0)
        return;
    if (view_xmin != view_x3rd || view_ymin != view_y3rd)
        show_engine_message(MESSAGE_NO_BEEP, " This image uses a skewed zoom-box,\n a feature not available in "
                                             "Pelgrave.\n All Skewness has been dropped");
    // The palette is kept only when the load left saved_palette_pending set.
    if (saved_palette_pending != 0)
        keep_palette_for_next_image();
    maxiter_setting = maxiter;
    request_recalculation();
}

void save_parameter_entry_command()
{
    remove_zoom_ui();
    char name[file_name_size];
    if (ask_file(true, "Parameter File to SaveAs", ".par", name, parmfile) == 0)
        return;
    std::snprintf(lfile, sizeof lfile, "%s", name);
    std::snprintf(parmfile, sizeof parmfile, "%s", name);
    // File names are already stored at this point and stay after a cancel. The dialog supplies the
    // entry name and colour choices that write_dialog_parameter_entry passes on.
    if (run_dialog("SelectSavePar", SELECTSAVEPAR) != 1)
        return;
    resume_requested = 1;
    write_parameter_entry_routine();
}

void about_command() { run_dialog("AboutBox", ABOUT); }

void status_command() { run_dialog("ShowStatus", STATUS); }
