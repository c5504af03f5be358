/*
 * Carries the program from its entry point to the engine loop and back out. WinMain registers
 * resources and classes, start_instance fills the global handles, sizes and colour counts the rest
 * of the program reads, and the loop runs only if that succeeds. The steps depend on one another:
 * resources come before classes, classes before the window, and the window before its client size
 * is read. A failed step shows its message or simply returns 0, which WinMain turns into exit
 * value 1.
 */
#include "shell/startup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "state/engine_state.h"
#include "state/evolver_state.h"
#include "engine/evolver/gene_table.h"
#include "files/math_error.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/windows.h"
#include "shell/cycling.h"
#include "shell/deferred_commands.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "services/help_file_path.h"
#include "services/machine.h"
#include "shell/main_window.h"
#include "shell/menus_resources.h"
#include "services/messages.h"
#include "shell/ini_settings.h"
#include "shell/tool_windows.h"
#include "services/neighbour_services.h"
#include "services/palette.h"

uint16_t windows_version = 0;
HINSTANCE instance_handle = 0;
// The handle owns the memory and work_buffer is its locked address. They are set together at
// start-up and cleared together in WinMain.
HGLOBAL work_buffer_handle = 0;
uint8_t* work_buffer = nullptr;
HGLOBAL icon_bits = 0;
char base_title[80] = "";

namespace {

constexpr const char* MATH_TOOLS_CLASS = "KFWMathTools";
constexpr const char* STARTUP_CAPTION = "Kelvaron For Windows";

bool register_main_class(HINSTANCE instance)
{
    WNDCLASS wc;
    // The redraw styles repaint the whole client area when its size changes, and CS_DBLCLKS is
    // needed for double-click messages to arrive.
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = MAINWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = 0;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = "PelgravMenu";
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    return RegisterClass(&wc) != 0;
}

// The math-tools window's class (only command 1001, which no menu item or
// key sends, opens the window).  The INI file is looked for first.
bool register_math_tools_class(HINSTANCE instance)
{
    find_ini_file();
    WNDCLASS wc;
    // CS_OWNDC gives each window of the class a private device context, so drawing settings
    // persist between uses.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = MTWNDPROC;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = "MathToolsMenu";
    wc.lpszClassName = MATH_TOOLS_CLASS;
    return RegisterClass(&wc) != 0;
}

// Tests the newest processors first and falls back to 88 when no flag matches. A 486 counts as
// 386, so a 486 with a coprocessor gives cpu_type 386 and fpu_type 387; older processors with one
// give 87, and none gives 0.
void set_processor_words()
{
    DWORD flags = GetWinFlags();
    if (flags & (WF_CPU386 | WF_CPU486))
        cpu_type = 386;
    else if (flags & WF_CPU286)
        cpu_type = 286;
    else if (flags & WF_CPU186)
        cpu_type = 186;
    else
        cpu_type = 88;
    fpu_type = 0;
    if (flags & WF_80x87)
        fpu_type = cpu_type == 386 ? 387 : 87;
}

// Reduces the device's colour count to one the engine handles. A count of 8 becomes 16, while 2
// and 16 stay as they are; counts above 16, below 2 or negative become 256.
void read_display_colors()
{
    HDC dc = GetDC(0);
    palette_device = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 ? 1 : 0;
    device_colors = palette_device != 0 ? GetDeviceCaps(dc, SIZEPALETTE) : GetDeviceCaps(dc, NUMCOLORS);
    ReleaseDC(0, dc);
    if (device_colors < 2 || device_colors > 16)
        color_count = 256;
    else if (device_colors >= 3 && device_colors <= 15)
        color_count = 16;
    else
        color_count = device_colors;
    // A 256-colour result keeps 20 entries back for the system's own colours, leaving 236. A
    // negative device count means no such limit, so all 256 are usable.
    usable_colors = (color_count == 256 && device_colors >= 0) ? 236 : 256;
}

// Returns false so that callers can return its result directly as start_instance's failure value
// 0.
bool start_memory_failed()
{
    MessageBox(GetFocus(), "There isn't enough available\nmemory to run Pelgrave", STARTUP_CAPTION, MB_ICONERROR);
    return false;
}

} // namespace

// release holds the version times 100, so 2004 prints as 20.04.
void rebuild_base_title()
{
    std::snprintf(base_title, sizeof base_title, "Kelvaron for Windows - Vers %5.2f", release * 0.01);
}

void make_help_path(char* buffer, size_t size)
{
    char module[PATH_MAX] = {};
    // The size is passed as a 16-bit signed count, hence the cap at 32767.
    GetModuleFileName(instance_handle, module, int16_t(std::min<size_t>(sizeof module, 32767)));
    const char* cut = std::strrchr(module, '/');
    size_t keep = cut != nullptr ? size_t(cut - module) + 1 : 0;
    std::memcpy(buffer, module, keep);
    buffer[keep] = '\0';
    // The help file's name fits after the separator, else the path ends in "?".
    size_t separator = keep > 0 ? keep - 1 : 0;
    // The name needs 12 characters and a terminator. For "/opt/p/pelgrave" keep is 7 and separator
    // is 6, so the full path takes 20 bytes and the test 19 < size admits exactly that.
    if (separator + 13 < size)
        std::strcat(buffer, "pelgrave.hlp");
    else if (keep + 1 < size)
        std::strcat(buffer, "?");
}

int16_t start_instance(HINSTANCE instance, int16_t show)
{
    // Math-library errors get their replacement results from here on.
    install_math_error_handler();

    // 1-2: engine start values and the random generator.
    neighbours.evolver_start_values();
    neighbours.browser_start_values();
    // The seed is stored as well as given to srand, so the same random sequence can be started
    // again from it.
    evolver_state.generation_seed = uint16_t(std::clock());
    srand(evolver_state.generation_seed);
    init_gene_table();

    // 3-4: processor words, version, accelerators.
    set_processor_words();
    DWORD version = GetVersion();
    // GetVersion has the major version in the low byte. Swapping the bytes makes versions compare
    // as numbers: 3.10 arrives as 0x0A03 and becomes 0x030A.
    windows_version = uint16_t(((version & 0xFF) << 8) | ((version >> 8) & 0xFF));
    // Must be set before the text window is created and the help path is built, since both read
    // it.
    instance_handle = instance;
    accelerator_table = LoadAccelerators(instance, "PelgraveAcc");

    // 5: the main window (its creation applies the window settings).  Where
    // the program puts the window is no change of a setting: nothing is
    // written until it stands.
    rebuild_base_title();
    ini_writes_suspended = 1;
    main_window = CreateWindow(MAIN_WINDOW_CLASS, base_title, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 140,
                               100, 360, 280, 0, 0, instance, nullptr);
    if (main_window == 0) {
        ini_writes_suspended = 0;
        return 0;
    }

    // 6-7.
    neighbours.text_window_init();
    DWORD flags = GetWinFlags();
    if ((flags & (WF_STANDARD | WF_ENHANCED)) == 0) {
        MessageBox(GetFocus(), "This program requires Standard\nor 386-Enhanced Mode", STARTUP_CAPTION,
                   MB_ICONERROR);
        return 0;
    }

    // 8: image geometry and the window.
    image_rows = ydots;
    maxiter_setting = 150;
    // The client's own size: with window sizing off no WM_SIZE follows, and
    // a size larger than any image would keep every scroll offset at 0.
    RECT client;
    GetClientRect(main_window, &client);
    client_width = client.right;
    client_height = client.bottom;
    hscroll_pos = vscroll_pos = 0;
    scroll_x = scroll_y = 0;
    row_pixels = xdots;
    fit_window_to_image(main_window);
    ShowWindow(main_window, show);
    // Paints at once instead of waiting for the message loop, as more start-up work follows.
    UpdateWindow(main_window);
    ini_writes_suspended = 0;

    // 9: the work buffer, granted only when 40,000 more bytes could be had.
    HGLOBAL trial_block = GlobalAlloc(GMEM_FIXED, TRIAL_BLOCK_BYTES);
    if (trial_block == 0)
        return start_memory_failed();
    // The trial block is still held during this request, so success shows that 1,310,680 + 40,000
    // = 1,350,680 bytes were available together. Freeing it earlier would lose that margin check.
    work_buffer_handle = GlobalAlloc(GMEM_FIXED, WORK_BUFFER_BYTES);
    if (work_buffer_handle == 0) {
        GlobalFree(trial_block);
        return start_memory_failed();
    }
    GlobalFree(trial_block);
    work_buffer = static_cast<uint8_t*>(GlobalLock(work_buffer_handle));

    // 10-13: help file, display colours, palette, bitmap header.
    make_help_path(help_file_path, sizeof help_file_path);
    read_display_colors();
    create_logical_palette();
    HDC dc = GetDC(GetFocus());
    SetMapMode(dc, MM_TEXT);
    ReleaseDC(GetFocus(), dc);
    init_bitmap_header();

    // 14-16: the icon's picture, cursors, the first image buffer.
    icon_bits = GlobalAlloc(GMEM_MOVEABLE,
                            DWORD((GetSystemMetrics(SM_CXICON) * GetSystemMetrics(SM_CYICON)) >> pixel_shift));
    neighbours.reset_delay_calibration();
    cycle_delay = 15;
    hourglass_cursor = LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT));
    arrow_cursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    // A failed icon allocation is noticed only here; the image buffer is then not attempted, and
    // both failures end in the same memory message.
    if (icon_bits != 0 && setup_image_buffer(0) != 0)
        return 1;
    return start_memory_failed();
}

int16_t WinMain(HINSTANCE instance, HINSTANCE previous_instance, const char*, int16_t show)
{
    register_pelgrave_resources();
    // Replaces the default service, which does nothing. reset_neighbour_services would undo this.
    neighbours.close_tool_windows = close_tool_windows;
    // A previous instance has already registered the classes, so they are registered only when
    // there is none.
    if (previous_instance == 0) {
        if (!register_main_class(instance) || !register_math_tools_class(instance))
            return 1;
    }
    if (start_instance(instance, show) == 0)
        return 1;
    run_engine_loop();
    if (work_buffer_handle != 0) {
        GlobalUnlock(work_buffer_handle);
        GlobalFree(work_buffer_handle);
        work_buffer_handle = 0;
        work_buffer = nullptr;
    }
    neighbours.text_window_free();
    DestroyWindow(destroyed_window);
    return 0;
}

// Passing 0 as the previous instance means the classes are registered on every run.
int pelgrave_engine_main()
{
    return WinMain(1, 0, "", SW_SHOWNORMAL);
}
