// Window manager of our Win16-style layer: classes, windows, the message
// queue, menus, accelerators, keyboard, dialogs and their controls, message
// boxes, cursors, caret, scroll bars, system metrics and the machine flags.
//
// Every call belongs to the engine thread (the thread that runs WinMain).
// The display (headless or real) sees the results through display.h.
#pragma once
#include "platform/win_types.h"

#include <string>
#include <vector>

// ---- Messages ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_PAINTICON = 0x0026;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTEISCHANGING = 0x0310;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds, WM_ACTIVATE states.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND codes.
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                 SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002;

// ---- Class and window styles ----
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_KEYCVTWINDOW = 0x0004, CS_DBLCLKS = 0x0008,
               CS_OWNDC = 0x0020, CS_CLASSDC = 0x0040, CS_PARENTDC = 0x0080, CS_NOCLOSE = 0x0200,
               CS_SAVEBITS = 0x0800, CS_BYTEALIGNCLIENT = 0x1000, CS_GLOBALCLASS = 0x4000;

constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr int16_t CW_USEDEFAULT = static_cast<int16_t>(0x8000);

// ShowWindow commands.
constexpr int16_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                  SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                  SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9;

// SetWindowPos flags and insert-after values.
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
               SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
               SWP_HIDEWINDOW = 0x0080;
constexpr HWND HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = 0xFFFF, HWND_NOTOPMOST = 0xFFFE;

// GetClassWord / SetClassWord, GetWindowWord / GetWindowLong indexes.
constexpr int16_t GCW_HBRBACKGROUND = -10, GCW_HCURSOR = -12, GCW_HICON = -14, GCW_STYLE = -26;
constexpr int16_t GWL_WNDPROC = -4, GWW_HINSTANCE = -6, GWW_HWNDPARENT = -8, GWW_ID = -12, GWL_STYLE = -16,
                  GWL_EXSTYLE = -20;

// ---- Mouse and keys ----
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

constexpr WORD VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
               VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
               VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B,
               VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_NUMPAD0 = 0x60,
               VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63, VK_NUMPAD4 = 0x64, VK_NUMPAD5 = 0x65,
               VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67, VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A,
               VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
               VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76,
               VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B, VK_NUMLOCK = 0x90,
               VK_SCROLL = 0x91;
// Letters and digits are their upper-case character codes ('A' 0x41, '0' 0x30).

// GetKeyState result: bit 15 set while the key is down.
int16_t GetKeyState(int16_t virtual_key);

// MapVirtualKey kinds: 0 virtual key to scan code, 1 scan code to virtual key,
// 2 virtual key to the unshifted character.
UINT MapVirtualKey(UINT code, UINT map_type);

// ---- Menus ----
constexpr UINT MF_INSERT = 0x0000, MF_CHANGE = 0x0080, MF_APPEND = 0x0100, MF_DELETE = 0x0200,
               MF_REMOVE = 0x1000, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
               MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000,
               MF_CHECKED = 0x0008, MF_STRING = 0x0000, MF_BITMAP = 0x0004, MF_OWNERDRAW = 0x0100,
               MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040, MF_HILITE = 0x0080,
               MF_HELP = 0x4000;

// A menu resource as data: items in order; a popup holds its children.
struct MenuTemplateItem {
    std::string text;
    UINT id = 0;         // command number (ignored for popups)
    UINT flags = 0;      // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP ...
    std::vector<MenuTemplateItem> children;
};
// Registers a menu resource under a name (LoadMenu finds it); replaces an
// earlier one of the same name.
void register_menu_template(const char* name, std::vector<MenuTemplateItem> items);

HMENU CreateMenu();
HMENU CreatePopupMenu();
HMENU LoadMenu(HINSTANCE instance, const char* name);
BOOL DestroyMenu(HMENU menu);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetSubMenu(HMENU menu, int16_t position);
HMENU GetSystemMenu(HWND window, BOOL revert);
int16_t GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int16_t position);
BOOL AppendMenu(HMENU menu, UINT flags, UINT id_or_popup, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id_or_popup, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id_or_popup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Return the previous state (MF_CHECKED / MF_GRAYED bits), or -1 when absent.
int16_t CheckMenuItem(HMENU menu, UINT id, UINT flags);
int16_t EnableMenuItem(HMENU menu, UINT id, UINT flags);
UINT GetMenuState(HMENU menu, UINT id, UINT flags);   // 0xFFFF when absent
int16_t GetMenuString(HMENU menu, UINT id, char* text, int16_t max_count, UINT flags);
void DrawMenuBar(HWND window);

// ---- Accelerators ----
constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    BYTE fVirt = 0;   // FVIRTKEY for a virtual key, else `key` is a character (case-sensitive)
    WORD key = 0;
    WORD cmd = 0;
};
void register_accelerator_table(const char* name, std::vector<ACCEL> entries);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// Turns a matching key message into WM_COMMAND (wParam = command, HIWORD(lParam) = 1)
// sent to the window; 1 when it matched.
int16_t TranslateAccelerator(HWND window, HACCEL table, const MSG* message);

// ---- Classes and windows ----
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* wc);
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);   // a window that is gone: returns 0, harmless
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL ShowWindow(HWND window, int16_t command);   // returns whether it was visible before
BOOL UpdateWindow(HWND window);                  // sends WM_PAINT at once when an update region exists
BOOL SetWindowPos(HWND window, HWND insert_after, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags);
BOOL MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
void GetWindowRect(HWND window, RECT* rect);   // screen coordinates of the whole window
void GetClientRect(HWND window, RECT* rect);   // (0, 0, client width, client height)
void ClientToScreen(HWND window, POINT* point);
void ScreenToClient(HWND window, POINT* point);
void SetWindowText(HWND window, const char* text);
int16_t GetWindowText(HWND window, char* text, int16_t max_count);
int16_t GetWindowTextLength(HWND window);
HWND GetParent(HWND window);
HWND GetDesktopWindow();
HWND SetFocus(HWND window);        // returns the window that had the focus
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
BOOL BringWindowToTop(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);   // returns whether it was disabled
BOOL IsWindowEnabled(HWND window);
WORD GetClassWord(HWND window, int16_t index);
WORD SetClassWord(HWND window, int16_t index, WORD value);   // returns the previous value
WORD GetWindowWord(HWND window, int16_t index);
WORD SetWindowWord(HWND window, int16_t index, WORD value);
LONG GetWindowLong(HWND window, int16_t index);
LONG SetWindowLong(HWND window, int16_t index, LONG value);
// Extra per-window storage for our own use (a pointer kept with the window).
void set_window_user_data(HWND window, void* data);
void* get_window_user_data(HWND window);
HINSTANCE window_instance(HWND window);
const char* window_class_name(HWND window);   // "" when gone
// Whether the window's own bar (SB_HORZ or SB_VERT) is shown.
bool window_scroll_bar_shown(HWND window, int16_t bar);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The same with a procedure as GetWindowLong/SetWindowLong(GWL_WNDPROC) give it.
LRESULT CallWindowProc(LONG proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// A window procedure as a GWL_WNDPROC number (0 for none) and back (null
// for a number no procedure has).  SetWindowLong(GWL_WNDPROC) replaces the
// window's procedure and returns the old one's number.
LONG window_proc_value(WNDPROC proc);
WNDPROC window_proc_of(LONG value);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Update regions and painting.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);   // null rect: whole client area
void ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
void ScrollWindow(HWND window, int16_t dx, int16_t dy, const RECT* scroll, const RECT* clip);

// ---- Message queue ----
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);   // 0 on WM_QUIT
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int16_t exit_code);
BOOL WaitMessage();
// The wait of delays: blocks until PeekMessage would find a message (an
// input in the display's queue, a posted message, a quit, a window to
// paint) or the microsecond clock (clock_microseconds) reaches
// `deadline_us`; true when a message is waiting.  An input pushed by the
// script driver or by another thread ends the wait at once.  It never asks
// the display whether input may come, so it cannot be an unscripted wait.
// - While the script holds inputs back for a later queue read, it sleeps at
//   most 0.5 ms and returns, so that the caller's next poll counts the read.
// - With the manual clock on it never blocks: it lets at most 1 ms of manual
//   time pass (never beyond the deadline) and returns, so a delay runs in
//   1 ms steps of manual time, polling after each.
bool wait_message_until(int64_t deadline_us);
DWORD GetMessageTime();
DWORD GetMessagePos();   // MAKELONG(x, y) in screen coordinates
HWND SetCapture(HWND window);
void ReleaseCapture();
HWND GetCapture();

// ---- Scroll bars (window bars SB_HORZ / SB_VERT, or a scroll-bar control with SB_CTL) ----
constexpr int16_t SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr WPARAM SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                 SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
                 SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
int16_t SetScrollPos(HWND window, int16_t bar, int16_t position, BOOL redraw);   // previous position
int16_t GetScrollPos(HWND window, int16_t bar);
void SetScrollRange(HWND window, int16_t bar, int16_t min_pos, int16_t max_pos, BOOL redraw);
void GetScrollRange(HWND window, int16_t bar, int16_t* min_pos, int16_t* max_pos);
void ShowScrollBar(HWND window, int16_t bar, BOOL show);

// ---- Dialogs and controls ----
// Control classes: "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR" (any case).
constexpr DWORD BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01, BS_CHECKBOX = 0x02, BS_AUTOCHECKBOX = 0x03,
                BS_RADIOBUTTON = 0x04, BS_3STATE = 0x05, BS_AUTO3STATE = 0x06, BS_GROUPBOX = 0x07,
                BS_USERBUTTON = 0x08, BS_AUTORADIOBUTTON = 0x09, BS_OWNERDRAW = 0x0B, BS_LEFTTEXT = 0x20;
constexpr UINT BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1, BM_GETSTATE = WM_USER + 2,
               BM_SETSTATE = WM_USER + 3, BM_SETSTYLE = WM_USER + 4;
constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_DISABLE = 4, BN_DOUBLECLICKED = 5;

constexpr DWORD ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
                ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040,
                ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100, ES_OEMCONVERT = 0x0400, ES_READONLY = 0x0800;
constexpr UINT EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_GETLINECOUNT = WM_USER + 10,
               EM_REPLACESEL = WM_USER + 18, EM_GETLINE = WM_USER + 20, EM_LIMITTEXT = WM_USER + 21;
// WM_GETDLGCODE answers: an edit wants arrows and characters, and the
// dialog manager selects its text when Tab gives it the focus.
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_HASSETSEL = 0x0008, DLGC_WANTCHARS = 0x0080;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
               EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501;

constexpr DWORD LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_NOREDRAW = 0x0004, LBS_MULTIPLESEL = 0x0008,
                LBS_STANDARD = 0x00A00003;
constexpr UINT LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2, LB_DELETESTRING = WM_USER + 3,
               LB_RESETCONTENT = WM_USER + 5, LB_SETSEL = WM_USER + 6, LB_SETCURSEL = WM_USER + 7,
               LB_GETSEL = WM_USER + 8, LB_GETCURSEL = WM_USER + 9, LB_GETTEXT = WM_USER + 10,
               LB_GETTEXTLEN = WM_USER + 11, LB_GETCOUNT = WM_USER + 12, LB_SELECTSTRING = WM_USER + 13,
               LB_DIR = WM_USER + 14, LB_GETTOPINDEX = WM_USER + 15, LB_FINDSTRING = WM_USER + 16,
               LB_SETTOPINDEX = WM_USER + 24, LB_GETITEMDATA = WM_USER + 26, LB_SETITEMDATA = WM_USER + 27,
               LB_GETITEMHEIGHT = WM_USER + 34;
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
               LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

constexpr DWORD SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03, SS_BLACKRECT = 0x04,
                SS_NOPREFIX = 0x80;
constexpr DWORD SBS_HORZ = 0x0000, SBS_VERT = 0x0001;

constexpr DWORD DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40,
                DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100;

constexpr int16_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// A dialog resource as data (dialog units are taken as pixels).
struct DialogItemTemplate {
    std::string class_name;   // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR"
    std::string text;
    int16_t id = 0;
    DWORD style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
};
struct DialogTemplate {
    std::string caption;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    int16_t x = 0, y = 0, cx = 200, cy = 100;
    std::vector<DialogItemTemplate> items;
};
void register_dialog_template(const char* name, DialogTemplate dialog);
// The template name of a dialog window (empty for other windows).
std::string dialog_template_name(HWND dialog);
// A control text as it shows: a single "&" marks the next character as the
// mnemonic (shown underlined) and is not shown, "&&" shows one "&".  The
// rule of buttons, group boxes and static texts alike.
struct MnemonicText {
    std::string shown;
    int underlined = -1;   // index in `shown` of the mnemonic, -1 when none
};
MnemonicText mnemonic_text(const std::string& text);

// Runs a modal dialog: a nested loop that dispatches every message until
// EndDialog; returns the EndDialog result, -1 when the template is unknown.
int16_t DialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc);
int16_t DialogBoxParam(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM init);
HWND CreateDialog(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM init);
void EndDialog(HWND dialog, int16_t result);
BOOL IsDialogMessage(HWND dialog, MSG* message);
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
HWND GetDlgItem(HWND dialog, int16_t id);
int16_t GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wparam, LPARAM lparam);
void SetDlgItemText(HWND dialog, int16_t id, const char* text);
// Copies at most max_count - 1 characters and a terminating zero.
int16_t GetDlgItemText(HWND dialog, int16_t id, char* text, int16_t max_count);
void SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL is_signed);
void CheckDlgButton(HWND dialog, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int16_t id);
void CheckRadioButton(HWND dialog, int16_t first_id, int16_t last_id, int16_t check_id);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- Message boxes, beep ----
constexpr UINT MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_ABORTRETRYIGNORE = 0x0002, MB_YESNOCANCEL = 0x0003,
               MB_YESNO = 0x0004, MB_RETRYCANCEL = 0x0005, MB_TYPEMASK = 0x000F, MB_ICONHAND = 0x0010,
               MB_ICONSTOP = 0x0010, MB_ICONERROR = 0x0010, MB_ICONQUESTION = 0x0020,
               MB_ICONEXCLAMATION = 0x0030, MB_ICONASTERISK = 0x0040, MB_ICONINFORMATION = 0x0040,
               MB_ICONMASK = 0x00F0, MB_DEFBUTTON1 = 0x0000, MB_DEFBUTTON2 = 0x0100, MB_DEFBUTTON3 = 0x0200,
               MB_DEFMASK = 0x0F00, MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
               MB_NOFOCUS = 0x8000;
// The display answers (the script driver, else the default button).
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT flags);
void MessageBeep(UINT kind);

// ---- Cursors, icons, caret ----
constexpr WORD IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
               IDC_UPARROW = 32516, IDC_SIZE = 32640, IDC_ICON = 32641;
constexpr WORD IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515,
               IDI_ASTERISK = 32516;
// LoadCursor (0, MAKEINTRESOURCE (IDC_WAIT)) gives the system cursor; a
// named cursor of the program gets a handle of its own.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);   // returns the previous cursor
HCURSOR GetCursor();
// The cursor's name as loaded ("IDC_WAIT", "IDC_ARROW" or the resource name).
std::string cursor_name(HCURSOR cursor);
int16_t ShowCursor(BOOL show);
void SetCursorPos(int16_t x, int16_t y);
void GetCursorPos(POINT* point);
void CreateCaret(HWND window, HBITMAP shape, int16_t width, int16_t height);
void DestroyCaret();
void ShowCaret(HWND window);
void HideCaret(HWND window);
void SetCaretPos(int16_t x, int16_t y);
void GetCaretPos(POINT* point);
void SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// ---- System metrics, machine flags, version, help ----
constexpr int16_t SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
                  SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
                  SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_MOUSEPRESENT = 19,
                  SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_DEBUG = 22, SM_SWAPBUTTON = 23, SM_CXMIN = 28,
                  SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
                  SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
                  SM_CMETRICS = 38;
int16_t GetSystemMetrics(int16_t index);

constexpr DWORD WF_PMODE = 0x0001, WF_CPU286 = 0x0002, WF_CPU386 = 0x0004, WF_CPU486 = 0x0008,
                WF_STANDARD = 0x0010, WF_WIN286 = 0x0010, WF_ENHANCED = 0x0020, WF_WIN386 = 0x0020,
                WF_CPU086 = 0x0040, WF_CPU186 = 0x0080, WF_LARGEFRAME = 0x0100, WF_SMALLFRAME = 0x0200,
                WF_80x87 = 0x0400;
// WF_PMODE | WF_CPU386 | WF_ENHANCED | WF_80x87 unless a test changes it.
DWORD GetWinFlags();
// Version: low byte major (3), high byte minor (10).
DWORD GetVersion();

constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_CONTENTS = 0x0003,
               HELP_HELPONHELP = 0x0004, HELP_SETINDEX = 0x0005, HELP_CONTEXTPOPUP = 0x0008,
               HELP_FORCEFILE = 0x0009, HELP_KEY = 0x0101, HELP_COMMAND = 0x0102, HELP_PARTIALKEY = 0x0105,
               HELP_MULTIKEY = 0x0201, HELP_SETWINPOS = 0x0203;
// Recorded by the display (the event log); returns 1 (0 with an empty file name).
BOOL WinHelp(HWND window, const char* help_file, UINT command, DWORD data);

// ---- Test and driver controls ----
// Overrides of the machine flags and metrics (0 back to the defaults).
void set_win_flags(DWORD flags);
void set_system_metric(int16_t index, int16_t value);
// Destroys every window, class, menu and queued message; the next program
// (or test) starts from a clean window manager.
void reset_window_manager();
// Counters of the queue calls (PeekMessage and GetMessage together).
uint64_t queue_poll_count();
