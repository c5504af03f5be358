/*
 * Carries out the stored menu command: run_deferred_command_body switches on its number and, for
 * some commands, on text_prompts_mode to choose between a dialog and a text screen. Many handlers
 * do not load, save or calculate themselves; they set request flags and clear cycling_active so
 * that a running colour cycle ends. The scan of an entry file fills one shared, sorted list, and
 * each new scan replaces it, so a choice must be used before the next scan. Colour maps are
 * written through a temporary copy that replaces the target only after a complete write.
 */
#include "shell/deferred_executor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "state/engine_state.h"
#include "files/keyword_rows_3d.h"
#include "files/history.h"
#include "files/image_load.h"
#include "files/keyword_rows_files.h"
#include "files/parameter_save.h"
#include "state/keyword_state.h"
#include "files/program_file_ops.h"
#include "files/quoted_names.h"
#include "screens/starfield.h"
#include "screens/status_screens.h"
#include "screens/threed_screens.h"
#include "screens/entry_chooser.h"
#include "screens/option_screens.h"
#include "services/text/text_screens.h"
#include "state/run_state.h"
#include "screens/type_screens.h"
#include "files/save_names.h"
#include "state/formula_state.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "shell/clipboard_copy.h"
#include "shell/deferred_commands.h"
#include "shell/dialogs/dialog_commands.h"
#include "shell/dialogs/threed_dialogs.h"
#include "services/dib.h"
#include "services/paths.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/file_dialogs.h"
#include "shell/ini_settings.h"
#include "services/later_routines.h"
#include "shell/main_window.h"
#include "shell/main_window_proc.h"
#include "services/messages.h"
#include "services/palette.h"
#include "shell/startup.h"
#include "shell/status_box.h"
#include "shell/text_file_commands.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"
#include "engine/watch.h"
#include "formula_compiler/formula_loader.h"

ListedEntry listed_entries[MAX_LISTED_ENTRIES];
// Pointers into listed_entries, sorted by name, while the records themselves stay in file order.
// chosen_entry and the choices of the list dialog index this table, not listed_entries.
ListedEntry* listed_entry_table[MAX_LISTED_ENTRIES];
int16_t listed_entry_count = 0;
int16_t chosen_entry = 0;

namespace {

// Title and extension are globals shared by the file dialogs, so they are set anew before each
// one; text too long for the buffers is cut.
void set_dialog(const char* title, const char* extension)
{
    std::snprintf(file_dialog_title, sizeof file_dialog_title, "%s", title);
    std::snprintf(file_dialog_extension, sizeof file_dialog_extension, "%s", extension);
}

// The entry scan of parameter, L-system, formula and IFS files: names up
// to a blank, tab, line end, "(" or "{" (40 characters read, 18 kept),
// bodies from "{" to the next "}" (not one of a ";" comment or a quoted file
// name), ";" comments to the line end.
int16_t scan_entries(const char* file_name)
{
    // Cleared before the file is opened, so a file that is not found leaves an empty list and not
    // the entries of the previous file.
    listed_entry_count = 0;
    // The file where the search finds it (a shipped file by its bare name).
    const std::string located = located_file(file_name);
    FILE* stream = located.empty() ? nullptr : file_open(located.c_str(), "r");
    if (stream == nullptr) {
        show_engine_message(MESSAGE_NO_BEEP, (std::string("I Can't find ") + file_name).c_str());
        return -1;
    }
    int c = std::fgetc(stream);
    // Character 26 is Ctrl-Z, the end mark of old DOS text files; between entries it ends the scan
    // like EOF.
    while (c != EOF && c != 26) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            c = std::fgetc(stream);
            continue;
        }
        // Stops on the line end itself, which the blank test above then consumes.
        if (c == ';') {
            while (c != EOF && c != '\n')
                c = std::fgetc(stream);
            continue;
        }
        // The first character of the name is already in c, so ftell stands one past it. An entry
        // at the very start of the file gives 1 - 1 = 0. read_parameter_entry_command seeks to
        // this offset.
        const int32_t offset = int32_t(std::ftell(stream) - 1);
        char name[41];
        int length = 0;
        while (c != EOF && c != 26 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '(' && c != '{') {
            // Characters beyond 40 are read but not stored, so an overlong name still ends at its
            // real delimiter and the buffer keeps room for the terminator.
            if (length < 40)
                name[length++] = char(c);
            c = std::fgetc(stream);
        }
        name[length] = '\0';
        // Cuts to what ListedEntry::name can hold, 18 characters and the terminator. A shorter
        // name keeps its own earlier terminator.
        name[18] = '\0';
        // A quoted file name of a formula's bracketed settings is passed over.
        KeywordTextFollower header(false);
        while (c != EOF && c != 26) {
            // The follower comes first in the test because it must see each character to know
            // whether it is inside quotes; a "{" in a quoted file name does not open the body.
            if (header.next(c, [&] { return quoted_name_closes(stream, false); }) != KeywordTextFollower::quoted &&
                c == '{')
                break;
            c = std::fgetc(stream);
        }
        // The file ended before a "{", so this name has no body and the scan stops with the
        // entries found so far.
        if (c != '{')
            break;
        // The body ends at the next "}" outside a comment and outside a
        // quoted file name.
        KeywordTextFollower body;
        for (;;) {
            c = std::fgetc(stream);
            if (c == EOF)
                break;
            const KeywordTextFollower::Role role = body.next(c, [&] { return quoted_name_closes(stream); });
            if (c == '}' && role == KeywordTextFollower::plain)
                break;
        }
        // A body without its closing "}" is not listed.
        if (c == EOF)
            break;
        // Blocks named "comment", in upper or lower case, hold text and not an entry. The name is
        // empty when a block starts directly with "{" or "(".
        if (name[0] != '\0' && strcasecmp(name, "comment") != 0) {
            // A full list is not a failure: the user is told, the scan stops, and the first 80
            // entries in file order are sorted and returned with 0.
            if (listed_entry_count >= MAX_LISTED_ENTRIES) {
                char text[80];
                std::snprintf(text, sizeof text, "Too many entries in file, first %d used", MAX_LISTED_ENTRIES);
                show_engine_message(0, text);
                break;
            }
            ListedEntry& entry = listed_entries[listed_entry_count];
            // The name was cut to 18 characters above.
            const size_t n = strnlen(name, sizeof entry.name - 1);
            std::memcpy(entry.name, name, n);
            entry.name[n] = '\0';
            entry.offset = offset;
            listed_entry_table[listed_entry_count] = &entry;
            ++listed_entry_count;
        }
        c = std::fgetc(stream);
    }
    std::fclose(stream);
    // Only the pointers move. strcmp orders by character code, so "Zeta" comes before "alpha".
    std::sort(listed_entry_table, listed_entry_table + listed_entry_count,
              [](const ListedEntry* a, const ListedEntry* b) { return std::strcmp(a->name, b->name) < 0; });
    return 0;
}

// A text option screen on a stacked text screen; a result above 0 starts a
// new image at the limit the screen left.
void text_screen_frame(int16_t (*screen)(), bool skew_note)
{
    // The zoom box goes before stackscreen, and restore_stacked_screen runs whatever the result,
    // so a cancelled screen also gets the image back.
    remove_zoom_ui();
    resume_requested = 1;
    stackscreen();
    maxiter_setting = maxiter;
    const int16_t result = screen();
    // An upright view has its third corner at (xmin, ymin); a difference in either coordinate
    // means the view is rotated or skewed.
    if (skew_note && (view_xmin != view_x3rd || view_ymin != view_y3rd))
        show_engine_message(MESSAGE_NO_BEEP, " This image uses a skewed zoom-box,\n a feature not available in "
                                             "Pelgrave.\n All Skewness has been dropped");
    keep_palette_for_next_image();
    restore_stacked_screen();
    cycling_active = 0;
    // 0 and negative results start no calculation. The limit is taken again because the screen may
    // have changed maxiter since the copy above.
    if (result > 0) {
        maxiter_setting = maxiter;
        request_recalculation();
    }
}

// The type command on the text screens: a type chosen and accepted starts
// a new image.
void text_type_command()
{
    resume_requested = 1;
    choosing_julibrot_orbit = 0;
    stackscreen();
    const int16_t result = select_fractal_type();
    restore_stacked_screen();
    // Here 0 means accepted, unlike the screens run by text_screen_frame, where only a result
    // above 0 does.
    if (result == 0)
        request_recalculation();
}

// Open, 3D restore and 3D overlay with dialogs.
void open_image_command(WPARAM command)
{
    // Both are cleared before the dialog, so a cancelled command also withdraws an earlier 3D
    // request.
    threed_requested = overlay_requested = 0;
    const bool threed = command == 113 || command == 514;
    const bool overlay = command == 114 || command == 515;
    set_dialog(overlay ? "File for 3D Overlay Transform" : threed ? "File for 3D Transform" : "File to Open",
               ".gif");
    // The dialog works on its own copy; restore_name changes only once the file has been accepted.
    copy_file_name(dialog_file_name, restore_name);
    if (open_file_dialog(dialog_file_name) == 0)
        return;
    // A file that cannot be decoded is refused before the 3D dialogs ask
    // how to transform it.
    if ((command == 113 || command == 114) &&
        (!check_image_decodable(dialog_file_name) || run_threed_open_dialogs(command == 114) == 0))
        return;
    copy_file_name(restore_name, dialog_file_name);
    set_image_load_3d_state(threed, overlay);
    load_requested = 1;
    remove_zoom_ui();
    cycling_active = 0;
    // An overlay needs both flags: 114 ends with both at 1, 113 with threed_requested alone, and
    // 100 or 101 with neither.
    if (threed || overlay)
        threed_requested = 1;
    if (overlay)
        overlay_requested = 1;
}

// Edits a local copy, so cancelling leaves savename as it was. An accepted name also becomes the
// start name of the next open dialog. The image is not written here; save_requested asks for it.
void save_as_command()
{
    set_dialog("File to SaveAs", ".gif");
    char name[file_name_size];
    copy_file_name(name, savename);
    if (save_file_dialog(name) == 0)
        return;
    copy_file_name(savename, name);
    copy_file_name(dialog_file_name, name);
    copy_file_name(restore_name, name);
    save_requested = 1;
    cycling_active = 0;
    std::snprintf(status_box_text, sizeof status_box_text, "Saving:  %s", name);
    open_status_box(main_window, instance_handle);
    overwrite = 1;
    savename_hold = 1;
}

void load_map_command()
{
    set_dialog("Palette File to Load", ".map");
    char name[file_name_size];
    copy_file_name(name, map_file_name);
    if (open_searched_file_dialog(name) == 0)
        return;
    remove_zoom_ui();
    // 0 means the map was loaded. Only then do the saved palette, the two flags and the remembered
    // file name change, so a failed load keeps the previous name.
    if (load_color_map_file(name) == 0) {
        std::memcpy(saved_palette, color_palette, sizeof saved_palette);
        map_specified = 1;
        colours_named = 1;
        copy_file_name(map_file_name, name);
    }
    apply_palette(0, 1);
}

void write_map_command()
{
    set_dialog("Palette File to Load", ".map");
    char name[file_name_size] = "mymap";
    if (save_file_dialog(name) == 0)
        return;
    // The result is not needed here, because write_map_file reports its own failures.
    write_map_file(name);
}

// Toggles between 0 and 2, while the settings file stores 0 or 1. A window without a menu still
// switches the mode and only skips the check mark. ini_section is filled before ini_write_bool is
// called.
void pixel_by_pixel_command(HWND window)
{
    HMENU menu = GetMenu(window);
    std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
    if (pixel_by_pixel != 0) {
        pixel_by_pixel = 0;
        if (show_orbit != 0)
            orbit_requested = 1;
        if (menu != 0)
            CheckMenuItem(menu, 180, MF_BYCOMMAND | MF_UNCHECKED);
        ini_write_bool("PixelByPixel", 0);
    } else {
        pixel_by_pixel = 2;
        if (menu != 0)
            CheckMenuItem(menu, 180, MF_BYCOMMAND | MF_CHECKED);
        ini_write_bool("PixelByPixel", 1);
    }
}

// Steps through a ring of maxhistory entries: with 10 entries, -1 from entry 0 goes to 9, and +1
// from 9 goes to 0. A move of 0 restores the current entry again. Nothing happens with an empty
// history, with bf_math on, or before a current entry exists.
void history_command(int16_t move)
{
    if (maxhistory <= 0 || bf_math != 0 || history_current < 0)
        return;
    if (move < 0)
        history_current = int16_t(history_current == 0 ? maxhistory - 1 : history_current - 1);
    else if (move > 0)
        history_current = int16_t(history_current == maxhistory - 1 ? 0 : history_current + 1);
    history_restore(history_current);
    const FractalTypeEntry& row = fractalspecific[fractal_type];
    // Lets the arithmetic follow the restored type: an integer type with a twin clears
    // float_requested, and a floating-point one sets it. Without a twin the setting stays.
    if (row.float_twin != -1)
        float_requested = row.isinteger != 0 ? 0 : 1;
    history_skip_next = 1;
    remove_zoom_ui();
    keep_palette_for_next_image();
    request_recalculation();
}

void zoom_kind_command(HWND window, WPARAM command)
{
    HMENU menu = GetMenu(window);
    // While the zoom bar is open the old kind has no check mark, because command 1003 removed it,
    // so only the closing of the bar is asked for. zoom_kind holds the menu number itself, which
    // is why it can be passed to CheckMenuItem.
    if (zoom_bar_open != 0)
        zoom_bar_close_asked = 1;
    else if (menu != 0)
        CheckMenuItem(menu, UINT(zoom_kind), MF_BYCOMMAND | MF_UNCHECKED);
    if (menu != 0)
        CheckMenuItem(menu, UINT(command), MF_BYCOMMAND | MF_CHECKED);
    zoom_kind = int16_t(command);
}

} // namespace

// Must agree with the switch in run_deferred_command_body. A case missing here is never reached
// through run_deferred_command, and a number listed here without a case does nothing.
bool command_has_row(WPARAM command)
{
    static constexpr int rows[] = {100, 101, 102, 103, 104, 105, 113, 114, 115, 116, 117, 118, 119, 172, 173,
                                   174, 175, 176, 177, 178, 179, 180, 182, 340, 401, 509, 510, 511, 512, 513,
                                   514, 515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 527, 528, 529, 530,
                                   534, 535, 536, 1001, 1002, 1003, 1004, 1007, 1060};
    for (int row : rows)
        if (WPARAM(row) == command)
            return true;
    return false;
}

int16_t list_file_entries(const char* file_name) { return scan_entries(file_name); }

// Scans whatever lfile names. The parameter commands and the L-system type both use it, so the
// caller stores its file name there first.
int16_t list_par_entries() { return scan_entries(lfile); }

// Needs a list from list_file_entries and an index in chosen_entry; the -1 of a cancelled list is
// refused by the range test. After a parse failure formulaname is emptied, so it does not name a
// formula that is not loaded.
int16_t load_chosen_formula()
{
    if (chosen_entry < 0 || chosen_entry >= listed_entry_count)
        return 0;
    std::snprintf(formulaname, sizeof formulaname, "%s", listed_entry_table[chosen_entry]->name);
    if (load_formula_entry(formulaname, 0) != 0) {
        show_engine_message(0, "Can't Parse that Formula");
        formulaname[0] = '\0';
        return 0;
    }
    return 1;
}

int16_t write_map_file(const char* name)
{
    // The first failure's reason, taken before later calls change errno.
    int reason = 0;
    // Returns false so that it can stand after "||" in each step. A later failure keeps the first
    // errno.
    auto failed = [&reason]() {
        if (reason == 0)
            reason = errno;
        return false;
    };
    std::string temp;
    FILE* stream = create_replacement_copy(name, temp, "kelvaron.tmp", program_file_ops());
    bool ok = stream != nullptr || failed();
    if (stream != nullptr) {
        // Entry 0 is written as black whatever color_palette[0] holds; the loop therefore starts
        // at 1.
        ok = std::fprintf(stream, "  0   0   0\n") > 0 || failed();
        // Stored components are a quarter of the file's scale: 63 is written as 252. The loop
        // stops at the first failed write.
        for (int i = 1; ok && i < 256; ++i)
            ok = std::fprintf(stream, "%3d %3d %3d\n", color_palette[i][0] * 4, color_palette[i][1] * 4,
                              color_palette[i][2] * 4) > 0 ||
                 failed();
        // fclose stands on the left of "&&" so the stream is closed even after a failed write. Its
        // own result counts too, since buffered data may fail only here, and the file must be
        // closed before it replaces the target.
        ok = (std::fclose(stream) == 0 || failed()) && ok;
        if (ok)
            ok = commit_replacement_copy(temp.c_str(), name, program_file_ops()) == 0 || failed();
        else
            discard_replacement_copy(temp.c_str(), program_file_ops());
    }
    if (!ok) {
        show_engine_message(0, failure_text("Could not write color map", name, reason).c_str());
        // A batch run records the failure in a flag as well as in the message.
        if (batch != 0)
            batch_write_failed = 1;
        return -1;
    }
    return 0;
}

// Where a command exists in two forms, the 5xx number follows text_prompts_mode and the lower
// number keeps to the dialog: 174 opens the basic options dialog in either mode, 517 opens the
// text screen when the mode is 1.
void run_deferred_command_body()
{
    if (deferred_command.message != WM_COMMAND)
        return;
    const WPARAM command = deferred_command.wParam;
    // A command stored without a window acts on the main window.
    HWND window = deferred_command.window != 0 ? deferred_command.window : main_window;
    const bool text = text_prompts_mode == 1;
    switch (command) {
    case 100: case 101: case 113: case 114:
        open_image_command(command);
        break;
    case 512: case 514: case 515:
        // 512 is passed on as 101, the plain open; 514 and 515 keep their numbers, which
        // open_image_command tests for.
        if (text)
            text_open_image_command(static_cast<uint16_t>(command));
        else
            open_image_command(command == 512 ? 101 : command);
        break;
    case 102: case 103: case 513:
        save_as_command();
        break;
    case 104: case 516:
        print_requested = 1;
        cycling_active = 0;
        break;
    case 105:
        remove_zoom_ui();
        quit_requested = 1;
        cycling_active = 0;
        // Cancels the pending repaint of a window that is about to go. The window is only
        // remembered here; WinMain destroys it.
        ValidateRect(window, nullptr);
        destroyed_window = window;
        break;
    case 115:
        load_map_command();
        break;
    case 523:
        if (text)
            text_load_map_command();
        else
            load_map_command();
        break;
    case 116: case 524:
        write_map_command();
        break;
    case 117:
        copy_to_clipboard();
        break;
    case 118:
        read_parameter_entry_command();
        break;
    case 521:
        if (text)
            text_screen_frame(select_parameter_set, true);
        else
            read_parameter_entry_command();
        break;
    case 119:
        save_parameter_entry_command();
        break;
    case 172:
        choose_type_command();
        break;
    case 511:
        if (text) {
            // text_type_command does not drop the zoom box itself, unlike text_screen_frame.
            remove_zoom_ui();
            text_type_command();
        } else {
            choose_type_command();
        }
        break;
    case 173: case 510:
        image_settings_command(window);
        break;
    case 174:
        basic_options_command();
        break;
    case 517:
        if (text)
            text_screen_frame(edit_basic_options, false);
        else
            basic_options_command();
        break;
    case 175:
        extended_options_command();
        break;
    case 518:
        if (text)
            text_screen_frame(edit_extended_options, false);
        else
            extended_options_command();
        break;
    case 176:
        type_parameters_command();
        break;
    case 519:
        if (text)
            text_screen_frame([]() -> int16_t { return edit_type_parameters(1); }, false);
        else
            type_parameters_command();
        break;
    case 530:
        // Passes options exist only as a text screen; in dialog mode the command does nothing.
        if (text)
            text_screen_frame(edit_passes_options, false);
        break;
    case 534:
        // Without text prompts there is no command line to ask for, and the current history entry
        // is restored instead.
        if (text)
            text_screen_frame(ask_command_string, false);
        else
            history_command(0);
        break;
    case 177: case 520:
        cycling_command();
        break;
    case 178:
        threed_params_command();
        break;
    case 527:
        if (!text) {
            // 0 or more means accepted. Only calc_requested is set, whereas request_recalculation
            // would also end cycling and clear calc_status.
            threed_params_command();
        } else if (edit_3d_parameters() >= 0) {
            remove_zoom_ui();
            calc_requested = 1;
        }
        break;
    case 179:
        starfield_command();
        break;
    case 528:
        if (!text) {
            starfield_command();
        } else if (edit_starfield_parameters() >= 0) {
            remove_zoom_ui();
            starfield_requested = 1;
            cycling_active = 0;
            calc_status = 0;
        }
        break;
    case 180:
        pixel_by_pixel_command(window);
        break;
    case 182: case 529:
        // 2 here, where reinit() in the dialog commands stores 1, so the two requests can be told
        // apart.
        reinit_requested = 2;
        cycling_active = 0;
        calc_status = 0;
        break;
    case 340:
        status_command();
        break;
    case 509:
        if (text)
            show_status_screen();
        else
            status_command();
        break;
    case 401:
        if (HIWORD(deferred_command.lParam) == 0x500)
            MessageBox(window, "Out of memory.", "Kelvaron For Windows", MB_ICONHAND | MB_OK);
        break;
    case 522:
        remove_zoom_ui();
        resume_requested = 1;
        save_current_parameters();
        break;
    case 535:
        history_command(-1);
        break;
    case 536:
        history_command(1);
        break;
    case 1001:
        open_math_tools(window);
        break;
    case 1002:
        open_coordinate_box(window);
        break;
    case 1003:
        // Opening the bar removes the check mark of the current zoom kind, but zoom_kind keeps its
        // number; zoom_kind_command sets a mark again.
        if (zoom_bar_open == 0 && GetMenu(window) != 0)
            CheckMenuItem(GetMenu(window), UINT(zoom_kind), MF_BYCOMMAND | MF_UNCHECKED);
        remove_zoom_ui();
        open_zoom_bar(window);
        break;
    case 1004:
        remove_zoom_ui();
        toggle_window_sizing(window);
        break;
    case 1007: case 1060:
        zoom_kind_command(window, command);
        break;
    default:
        break;
    }
}
