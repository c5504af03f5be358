#include "shell/ini_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/replace/replace.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "platform/ini.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "shell/engine_loop.h"
#include "shell/main_window.h"
#include "shell/main_window_proc.h"
#include "services/messages.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"

char ini_path[file_name_size] = "";
char ini_section[16] = "Pelgrave";
int16_t ini_writes_suspended = 0;
int16_t ini_write_failure_said = 0;
int16_t ini_lock_wait_said = 0;
int16_t resizing_window = 0;

namespace {

const char* path_for_ini()
{
    if (ini_path[0] == '\0')
        find_ini_file();
    return ini_path;
}

void read_key(const char* key, char* out, int16_t size)
{
    GetPrivateProfileString(ini_section, key, "None", out, size, path_for_ini());
}

// A write changes the file only when the setting changed: never in a batch
// run (which has no window to change), never when the file already holds
// the value (for a yes/no key, the same truth; a missing key reads false).
// The value is compared, not the line: a line set out by hand ("Key = 5")
// keeps its form while its value stays.
void write_key(const char* key, const char* value, bool yes_no = false)
{
    if (ini_writes_suspended != 0 || batch != 0)
        return;
    char stored[file_name_size];
    read_key(key, stored, sizeof stored);
    if (yes_no ? ini_text_is_true(stored) == ini_text_is_true(value) : std::strcmp(stored, value) == 0)
        return;
    const char* path = path_for_ini();
    // A new file under the configuration folder needs its folder first.
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ec))
        std::filesystem::create_directories(parent, ec);
    errno = 0;
    // A link named so stays: the file it names is the one rewritten.  A
    // FIFO, socket or device named so is not replaced.
    const int refused = unreplaceable_reason(path);
    const BOOL written =
        refused == 0 && WritePrivateProfileString(ini_section, key, value, replacement_target(path).c_str());
    const int reason = refused != 0 ? refused : errno;
    // Another program that keeps the file's lock past the wait (a stopped
    // one, most likely) is said once; the write went on without the lock.
    if (!profile_lock_missed().empty() && ini_lock_wait_said == 0) {
        const std::string text = std::string("Can't lock ") + path + ": another program keeps " +
                                 profile_lock_missed() + " locked; window settings are saved without the lock";
        ini_lock_wait_said = 1;
        show_engine_message(0, text.c_str());
    }
    if (written != 0 || ini_write_failure_said != 0)
        return;
    // The first write that fails says so; later ones fail as quietly, so
    // that a run is not interrupted at every change of its window.
    const std::string why = ec ? ec.message() : reason != 0 ? failure_reason(reason) : "the write failed";
    const std::string text =
        std::string("Can't write ") + path + ": " + why + "; window settings changed in this run are not kept";
    ini_write_failure_said = 1;
    show_engine_message(0, text.c_str());
}

void select_section() { std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave"); }

// Messages about the settings read while the main window is created, shown
// once the display that shows them is there.
std::string pending_messages;

// An image size from the INI: a whole number in the accepted range, else the
// default with one message naming the key.
int16_t read_image_size(const char* key, int16_t default_value)
{
    char text[40];
    read_key(key, text, sizeof text);
    if (std::strcmp(text, "None") == 0)
        return default_value;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    const bool whole = end != text && *end == '\0' && errno == 0;
    if (whole && setting_range::image_size.holds(v))
        return int16_t(v);
    pending_messages += pending_messages.empty() ? "" : "\n";
    pending_messages += std::string(path_for_ini()) + ": " + key + "=" + text + " is outside " +
                        std::to_string(int(setting_range::image_size.low)) + ".." +
                        std::to_string(int(setting_range::image_size.high)) + "; " + std::to_string(default_value) +
                        " is used";
    return default_value;
}

} // namespace

void find_ini_file()
{
    std::string found = find_setup_ini();
    if (found.empty())
        found = setup_ini_create_path();
    if (found.empty())
        found = "kvsetup.ini";
    std::snprintf(ini_path, sizeof ini_path, "%s", found.c_str());
}

int16_t ini_text_is_true(const char* text)
{
    return (strcasecmp(text, "True") == 0 || strcasecmp(text, "Yes") == 0 || std::strcmp(text, "1") == 0) ? 1 : 0;
}

int16_t ini_read_bool(const char* key)
{
    char text[40];
    read_key(key, text, sizeof text);
    return ini_text_is_true(text);
}

int16_t ini_read_int(const char* key, int16_t default_value)
{
    char text[40];
    read_key(key, text, sizeof text);
    if (std::strcmp(text, "None") == 0)
        return default_value;
    return int16_t(std::atoi(text));
}

double ini_read_double(const char* key, double default_value)
{
    char text[40];
    read_key(key, text, sizeof text);
    if (std::strcmp(text, "None") == 0)
        return default_value;
    return std::atof(text);
}

void ini_write_bool(const char* key, int16_t flag) { write_key(key, flag != 0 ? "True" : "False", true); }

void ini_write_int(const char* key, int16_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    write_key(key, text);
}

void ini_write_double(const char* key, double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    write_key(key, text);
}

void ini_write_string(const char* key, const char* text) { write_key(key, text); }

void ini_read_window_position(HWND window, const char* key)
{
    select_section();
    char text[40];
    read_key(key, text, sizeof text);
    if (std::strcmp(text, "None") == 0)
        return;
    int x = 0, y = 0;
    if (std::sscanf(text, "%d, %d", &x, &y) != 2)
        return;
    int16_t was = ini_writes_suspended;
    ini_writes_suspended = 1;
    SetWindowPos(window, HWND_TOP, int16_t(x), int16_t(y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ini_writes_suspended = was;
}

void ini_write_window_position(HWND window, const char* key)
{
    RECT rect;
    GetWindowRect(window, &rect);
    char text[40];
    std::snprintf(text, sizeof text, "%d, %d", rect.left, rect.top);
    write_key(key, text);
}

void read_window_settings(HWND window)
{
    select_section();
    const int16_t suspended = ini_writes_suspended;
    ini_writes_suspended = 1;
    xdots = read_image_size("ImageWidth", 200);
    ydots = read_image_size("ImageHeight", 150);
    setup_image_width = xdots;
    setup_image_height = ydots;
    text_prompts_mode = ini_read_bool("KelvaronMenus");
    pixel_by_pixel = ini_read_bool("PixelByPixel") != 0 ? 1 : 0;
    ini_read_window_position(window, "PelgravePosition");
    ini_writes_suspended = 1;
    if (ini_read_bool("WindowSizing") != (window_sizing != 0 ? 1 : 0))
        toggle_window_sizing(window);
    if (ini_read_bool("ZoomBoxOpen") != 0) {
        open_zoom_bar(window);
    } else {
        zoom_kind = ini_read_bool("ZoomOut") != 0 ? 1007 : 1060;
        HMENU menu = GetMenu(window);
        if (menu != 0)
            CheckMenuItem(menu, UINT(zoom_kind), MF_BYCOMMAND | MF_CHECKED);
    }
    if (ini_read_bool("CoordinateBoxOpen") != 0)
        open_coordinate_box(window);
    select_section();
    ini_writes_suspended = suspended;
}

void show_settings_messages()
{
    if (pending_messages.empty())
        return;
    const std::string text = pending_messages;
    pending_messages.clear();
    show_engine_message(0, text.c_str());
}

void write_zoom_out_setting()
{
    select_section();
    ini_write_bool("ZoomOut", zoom_kind == 1007 ? 1 : 0);
}

void fit_window_to_image(HWND window)
{
    if (window_sizing == 0)
        return;
    int16_t width = int16_t(2 * GetSystemMetrics(SM_CXFRAME) + xdots);
    int16_t height = int16_t(2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                             GetSystemMetrics(SM_CYMENU) + ydots);
    resizing_window = 1;
    ShowScrollBar(window, SB_BOTH, FALSE);
    SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    resizing_window = 0;
}

void fit_window_to_image_show(HWND window)
{
    fit_window_to_image(window);
    if (window_sizing != 0)
        ShowWindow(window, SW_SHOWNA);
}

void toggle_window_sizing(HWND window)
{
    HMENU menu = GetMenu(window);
    if (window_sizing != 0) {
        if (menu != 0)
            CheckMenuItem(menu, 1004, MF_BYCOMMAND | MF_UNCHECKED);
        window_sizing = 0;
        show_needed_scroll_bars(window);
    } else {
        if (menu != 0)
            CheckMenuItem(menu, 1004, MF_BYCOMMAND | MF_CHECKED);
        window_sizing = 1;
        fit_window_to_image_show(window);
    }
    select_section();
    ini_write_bool("WindowSizing", window_sizing);
}
