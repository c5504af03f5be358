/*
 * Runs the open and save dialogs on a name buffer that the caller owns, which carries the proposal
 * in and the choice out. The public calls share run_dialog, which builds the name, start folder
 * and filter, shows the dialog and then accepts or refuses the result. It reads the global title
 * and extension, so both must be set before a call. The searched-file variant swaps in a located
 * path first, and the save variant derives save_format afterwards.
 */
#include "shell/file_dialogs.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "state/keyword_state.h"
#include "platform/commdlg.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/messages.h"
#include "services/paths.h"

char file_dialog_title[80] = "";
char file_dialog_extension[8] = "";

namespace {

constexpr size_t NAME_ROOM = file_name_size;

struct FilterRow {
    const char* extension;
    const char* filter;
};
constexpr FilterRow filter_table[] = {
    {".bmp", "BMP Files (*.BMP)|*.bmp|"},     {".gif", "GIF Files (*.GIF)|*.gif|"},
    {".map", "Palette Files (*.MAP)|*.map|"}, {".par", "Parameter Files (*.PAR)|*.par|"},
    {".ifs", "IFS Files (*.IFS)|*.ifs|"},     {".frm", "Formula Files (*.FRM)|*.frm|"},
    {".l", "L-system Files (*.L)|*.l|"},
};

std::string current_directory()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return ".";
    return buffer;
}

// The chosen path, relative to the current directory when it lies below it.
std::string relative_to_current(const std::string& chosen)
{
    // With current directory "/a/b", "/a/b/c.gif" becomes "c.gif", while "/a/bc/d.gif" fails the
    // slash test and stays whole.
    std::string cwd = current_directory();
    if (cwd != "/" && chosen.size() > cwd.size() + 1 && chosen.compare(0, cwd.size(), cwd) == 0 &&
        chosen[cwd.size()] == '/')
        return chosen.substr(cwd.size() + 1);
    return chosen;
}

// Returns 1 with the choice in path, else 0. A cancel leaves the bare proposed name there, but a
// name refused by file_name_refusal leaves path untouched.
int16_t run_dialog(char* path, bool save)
{
    const std::string cwd = current_directory();
    std::string proposed = path;
    size_t slash = proposed.rfind('/');
    std::string name = slash == std::string::npos ? proposed : proposed.substr(slash + 1);
    // A dot anywhere in the name counts as an extension: "kelv" with ".gif" becomes "kelv.gif",
    // but "kelv.old" stays.
    if (name.find('.') == std::string::npos)
        name += file_dialog_extension;
    std::string start = file_dialog_start_dir(path);

    // The dialog wants NUL-separated strings ended by an empty one. The filter's last character is
    // its separator, so "X|*.x|" becomes X, NUL, *.x, NUL, and the NUL pushed afterwards closes
    // the list.
    std::string filter = file_dialog_filter(file_dialog_extension, save);
    std::vector<char> filter_bytes(filter.begin(), filter.end());
    const char separator = filter.empty() ? '|' : filter.back();
    for (char& c : filter_bytes)
        if (c == separator)
            c = '\0';
    filter_bytes.push_back('\0');

    // Room for more than a name may hold, so that a path too long for the
    // program's names is refused whole rather than cut.
    std::vector<char> file(2 * NAME_ROOM, '\0');
    char title[256] = {};
    std::snprintf(file.data(), file.size(), "%s", name.c_str());
    OPENFILENAME ofn;
    ofn.hwndOwner = main_window;
    ofn.lpstrFilter = filter_bytes.data();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = start.c_str();
    ofn.lpstrTitle = file_dialog_title;
    // The dialog expects the default extension without its dot, so ".gif" is passed as "gif".
    ofn.lpstrDefExt = file_dialog_extension[0] == '.' ? file_dialog_extension + 1 : file_dialog_extension;
    ofn.Flags = save ? (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT)
                     : (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    BOOL chosen = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    // The current directory comes back whatever the dialog did.
    if (chdir(cwd.c_str()) != 0) {
    }
    if (!chosen) {
        // A plain cancel stays silent; only a path that overflowed the buffer gets a message.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            show_engine_message(0, ("The file name is too long (more than " + std::to_string(file_name_limit) +
                                    " characters)")
                                       .c_str());
        std::snprintf(path, NAME_ROOM, "%s", name.c_str());
        return 0;
    }
    // Must follow the chdir above, because the path is shortened against the directory current at
    // this moment.
    const std::string result = relative_to_current(file.data());
    const std::string refusal = file_name_refusal(result);
    if (!refusal.empty()) {
        show_engine_message(0, refusal.c_str());
        return 0;
    }
    // This copy has no bound of its own and relies on the refusal test above to stop names longer
    // than the buffer.
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 1;
}

} // namespace

std::string file_dialog_filter(const char* extension, bool for_save)
{
    std::string filter;
    for (const FilterRow& row : filter_table) {
        if (strcasecmp(row.extension, extension) == 0) {
            filter = row.filter;
            break;
        }
    }
    if (filter.empty())
        filter = "Any File (*.*)|*.*|";
    // Saving with ".gif" also offers BMP, and save_format_for later tells the two apart by the
    // chosen name.
    if (for_save && strcasecmp(extension, ".gif") == 0)
        filter += "BMP Files (*.BMP)|*.bmp|";
    filter += "Any File (*.*)|*.*|";
    return filter;
}

int16_t save_format_for(const char* name)
{
    size_t length = std::strlen(name);
    if (length > 4 && strcasecmp(name + length - 4, ".BMP") == 0)
        return SAVE_FORMAT_BMP;
    return SAVE_FORMAT_GIF;
}

std::string file_dialog_start_dir(const char* path)
{
    std::string p = path;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return current_directory();
    // For "/x.gif" the part before the slash is empty, so the root is named outright; "maps/x.map"
    // under "/a" gives "/a/maps".
    std::string dir = slash == 0 ? "/" : p.substr(0, slash);
    if (dir[0] == '/')
        return dir;
    return current_directory() + "/" + dir;
}

int16_t open_file_dialog(char* path) { return run_dialog(path, false); }

namespace {

// The proposal for a setting whose search found `located` ("" none).
std::string proposal_of(const std::string& setting, const std::string& located)
{
    if (!located.empty())
        return located;
    // Dropping the folder makes the dialog open in the current directory, since
    // file_dialog_start_dir finds no slash.
    const size_t slash = setting.rfind('/');
    return slash == std::string::npos ? setting : setting.substr(slash + 1);
}

} // namespace

std::string searched_file_proposal(const char* setting) { return proposal_of(setting, located_file(setting)); }

int16_t open_searched_file_dialog(char* path)
{
    // Copied before path is overwritten, as the comparison after the dialog needs the original
    // setting.
    const std::string setting = path;
    const std::string located = located_file(path);
    std::snprintf(path, NAME_ROOM, "%s", proposal_of(setting, located).c_str());
    const int16_t chosen = run_dialog(path, false);
    if (chosen != 0 && !located.empty() && setting.find('/') == std::string::npos && same_file(path, located))
        std::snprintf(path, NAME_ROOM, "%s", setting.c_str());
    return chosen;
}

int16_t save_file_dialog(char* path)
{
    int16_t chosen = run_dialog(path, true);
    // The Save As command itself puts the name into savename and
    // restore_name: a colour map or parameter file chosen here is no image.
    if (chosen != 0)
        save_format = save_format_for(path);
    return chosen;
}
