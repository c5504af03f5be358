// The window manager's model: messages sent inside the calls, paint order,
// modal dialogs, mouse and keyboard translation, menus and accelerators.
#include "platform_fixture.h"

#include <vector>

namespace {
struct Logged {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Logged> g_log;
bool g_in_create_call = false;
bool g_create_seen_inside = false;
int g_paints = 0;

LRESULT recorder(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    g_log.push_back(Logged{w, m, wp, lp});
    if (m == WM_CREATE && g_in_create_call) g_create_seen_inside = true;
    if (m == WM_PAINT) {
        ++g_paints;
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

void register_class(const char* name, UINT style = 0)
{
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = recorder;
    wc.lpszClassName = name;
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(RegisterClass(&wc), 0);
}

std::vector<UINT> messages_of(HWND w)
{
    std::vector<UINT> out;
    for (const Logged& l : g_log)
        if (l.window == w) out.push_back(l.message);
    return out;
}

bool logged(HWND w, UINT m)
{
    for (const Logged& l : g_log)
        if (l.window == w && l.message == m) return true;
    return false;
}

// Pumps every message there is now.
int pump()
{
    MSG m;
    int n = 0;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

// The windows that a Q key typed in `typed_in` (0: in no window) reached, in
// order, once the queue is pumped; the inputs before it are posted first.
std::vector<HWND> windows_reached_by_q(HWND typed_in)
{
    display::Input key;
    key.kind = display::InputKind::KeyDown;
    key.window = typed_in;
    key.virtual_key = 'Q';
    script::post_input(key);
    g_log.clear();
    pump();
    std::vector<HWND> reached;
    for (const Logged& l : g_log)
        if (l.message == WM_KEYDOWN && l.wparam == 'Q')
            reached.push_back(l.window);
    return reached;
}

class WindowModel : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        g_log.clear();
        g_paints = 0;
        g_create_seen_inside = false;
    }
};
}   // namespace

TEST_F(WindowModel, CreateWindowSendsCreateSizeAndMoveInsideTheCall)
{
    register_class("Main");
    g_in_create_call = true;
    HWND w = CreateWindow("Main", "title", WS_OVERLAPPEDWINDOW, 140, 100, 360, 280, 0, 0, 1, nullptr);
    g_in_create_call = false;
    ASSERT_NE(w, 0);
    EXPECT_TRUE(g_create_seen_inside);
    std::vector<UINT> seen = messages_of(w);
    auto pos = [&](UINT m) { return std::find(seen.begin(), seen.end(), m) - seen.begin(); };
    ASSERT_LT(pos(WM_CREATE), static_cast<long>(seen.size()));
    EXPECT_LT(pos(WM_CREATE), pos(WM_SIZE));
    EXPECT_LT(pos(WM_SIZE), pos(WM_MOVE));
    // The client size follows the frame, caption and no menu.
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 360 - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(rc.bottom, 280 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
    // Nothing was queued: the messages went straight to the procedure.
    EXPECT_EQ(pump(), 0);
}

TEST_F(WindowModel, DestroyingAGoneWindowIsHarmless)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 1, nullptr);
    HWND child = CreateWindow("Main", "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w, 0, 1, nullptr);
    ASSERT_TRUE(IsWindow(child));
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(logged(w, WM_DESTROY));
    EXPECT_TRUE(logged(child, WM_DESTROY));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(DestroyWindow(child));
}

TEST_F(WindowModel, PaintComesOnlyOnceTheQueueIsEmpty)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    pump();
    g_log.clear();
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    MSG m;
    std::vector<UINT> order;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        DispatchMessage(&m);
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], WM_USER + 1);
    EXPECT_EQ(order[1], WM_USER + 2);
    EXPECT_EQ(order[2], static_cast<UINT>(WM_PAINT));
    // Validated: no second paint.
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    // UpdateWindow paints at once, inside the call.
    InvalidateRect(w, nullptr, FALSE);
    int before = g_paints;
    UpdateWindow(w);
    EXPECT_EQ(g_paints, before + 1);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
}

namespace {
HWND g_other = 0;
int g_other_paints_in_dialog = 0;
bool g_dialog_running = false;

BOOL probe_dialog(HWND d, UINT m, WPARAM wp, LPARAM)
{
    if (m == WM_INITDIALOG) {
        InvalidateRect(g_other, nullptr, FALSE);
        return TRUE;
    }
    if (m == WM_COMMAND && wp == IDOK) {
        EndDialog(d, 7);
        return TRUE;
    }
    return FALSE;
}

LRESULT other_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT && g_dialog_running) ++g_other_paints_in_dialog;
    return DefWindowProc(w, m, wp, lp);
}
}   // namespace

TEST_F(WindowModel, ModalDialogLetsAnotherWindowPaint)
{
    WNDCLASS wc;
    wc.lpfnWndProc = other_proc;
    wc.lpszClassName = "Other";
    ASSERT_NE(RegisterClass(&wc), 0);
    g_other = CreateWindow("Other", "o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 1, nullptr);
    pump();
    DialogTemplate t;
    t.caption = "Probe";
    t.items.push_back(DialogItemTemplate{"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 40, 14});
    register_dialog_template("Probe", t);
    // The OK press comes only after a few queue reads, so the dialog loop
    // must have served the paint before it.
    script::post_key(VK_RETURN, 13, 0, 3);
    g_dialog_running = true;
    int16_t r = DialogBox(1, "Probe", g_other, probe_dialog);
    g_dialog_running = false;
    EXPECT_EQ(r, 7);
    EXPECT_EQ(g_other_paints_in_dialog, 1);
    EXPECT_TRUE(IsWindowEnabled(g_other));
    EXPECT_EQ(DialogBox(1, "NoSuchDialog", g_other, probe_dialog), -1);
}

namespace {
// The headless display, with the Enabled changes it hears.
class EnableRecorder : public display::Display {
public:
    std::vector<std::pair<HWND, int32_t>> heard;
    void change(const display::Change& c) override
    {
        if (c.kind == display::ChangeKind::Enabled) heard.emplace_back(c.window, c.value);
        headless::instance().change(c);
    }
    display::Answer request(const display::Request& r) override { return headless::instance().request(r); }
    bool input_may_come() override { return headless::instance().input_may_come(); }
    void on_queue_poll(uint64_t poll) override { headless::instance().on_queue_poll(poll); }
};
}   // namespace

// While a modal dialog runs its owner takes no input: a menu choice, a click,
// a key and its close button reach nothing of it; the display hears the
// owner disabled and enabled again, and the owner takes input after.
TEST_F(WindowModel, ModalDialogsOwnerTakesNoInputAndTheDisplayHearsIt)
{
    register_class("Owner");
    HWND owner = CreateWindow("Owner", "o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 1, nullptr);
    pump();
    DialogTemplate t;
    t.caption = "Probe";
    t.items.push_back(DialogItemTemplate{"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 40, 14});
    register_dialog_template("Probe", t);
    EnableRecorder recorder;
    display::set_current(&recorder);
    display::Input key;
    key.kind = display::InputKind::KeyDown;
    key.window = owner;
    key.virtual_key = 'Q';
    script::post_menu(105, owner, 1);
    script::post_mouse(display::InputKind::MouseDown, owner, 20, 20, 0, 0, 1);
    script::post_mouse(display::InputKind::MouseUp, owner, 20, 20, 0, 0, 1);
    script::post_input(key, 1);
    script::post_close(owner);
    script::post_key(VK_RETURN, 13, 0, 4);
    g_log.clear();
    EXPECT_EQ(DialogBox(1, "Probe", owner, probe_dialog), 7);
    EXPECT_EQ(script::held_inputs(), 0u);
    pump();
    display::set_current(nullptr);
    ASSERT_TRUE(IsWindow(owner));
    for (UINT m : {UINT(WM_COMMAND), UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP), UINT(WM_KEYDOWN), UINT(WM_SYSCOMMAND),
                   UINT(WM_CLOSE)})
        EXPECT_FALSE(logged(owner, m)) << m;
    EXPECT_EQ(recorder.heard, (std::vector<std::pair<HWND, int32_t>>{{owner, 0}, {owner, 1}}));
    // Enabled again, it takes the menu.
    script::post_menu(105, owner);
    pump();
    EXPECT_TRUE(logged(owner, WM_COMMAND));
}

TEST_F(WindowModel, DoubleClicksOnlyForClassesThatAskForThem)
{
    register_class("Dbl", CS_DBLCLKS);
    register_class("Plain");
    struct Case {
        const char* cls;
        UINT second_down;
    } cases[] = {{"Dbl", WM_LBUTTONDBLCLK}, {"Plain", WM_LBUTTONDOWN}};
    for (const Case& c : cases) {
        HWND w = CreateWindow(c.cls, "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
        pump();
        g_log.clear();
        script::post_double_click(w, 30, 40, 0, MK_SHIFT);
        pump();
        std::vector<Logged> downs;
        for (const Logged& l : g_log)
            if (l.message == WM_LBUTTONDOWN || l.message == WM_LBUTTONDBLCLK) downs.push_back(l);
        ASSERT_EQ(downs.size(), 2u) << c.cls;
        EXPECT_EQ(downs[0].message, static_cast<UINT>(WM_LBUTTONDOWN)) << c.cls;
        EXPECT_EQ(downs[1].message, c.second_down) << c.cls;
        EXPECT_EQ(LOWORD(downs[0].lparam), 30);
        EXPECT_EQ(HIWORD(downs[0].lparam), 40);
        EXPECT_TRUE(downs[0].wparam & MK_SHIFT);
        EXPECT_TRUE(downs[0].wparam & MK_LBUTTON);
        DestroyWindow(w);
    }
}

TEST_F(WindowModel, CaptureSendsTheMouseToTheCapturingWindow)
{
    register_class("Main");
    HWND a = CreateWindow("Main", "a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 1, nullptr);
    HWND b = CreateWindow("Main", "b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, 0, 0, 1, nullptr);
    pump();
    SetCapture(a);
    g_log.clear();
    script::post_mouse(display::InputKind::MouseMove, b, 5, 5);
    pump();
    ASSERT_TRUE(logged(a, WM_MOUSEMOVE));
    EXPECT_FALSE(logged(b, WM_MOUSEMOVE));
    // b's (5, 5) is a's (205, 5).
    for (const Logged& l : g_log)
        if (l.message == WM_MOUSEMOVE) {
            EXPECT_EQ(static_cast<int16_t>(LOWORD(l.lparam)), 205);
        }
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(WindowModel, MenuChoiceSendsInitMenuThenPostsTheCommand)
{
    register_class("Main");
    register_menu_template("TestMenu", {MenuTemplateItem{"&File", 0, MF_POPUP,
                                                         {MenuTemplateItem{"&Open", 101, 0, {}},
                                                          MenuTemplateItem{"&Gray", 102, MF_GRAYED, {}}}}});
    HMENU menu = LoadMenu(1, "testmenu");
    ASSERT_NE(menu, 0);
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, menu, 1, nullptr);
    pump();
    g_log.clear();
    script::post_menu(101, w);
    script::post_menu(102, w);
    pump();
    std::vector<UINT> seen = messages_of(w);
    // The grayed item's choice brings WM_INITMENU but no command.
    std::vector<UINT> want = {WM_INITMENU, WM_COMMAND, WM_INITMENU};
    EXPECT_EQ(seen, want);
    for (const Logged& l : g_log)
        if (l.message == WM_COMMAND) {
            EXPECT_EQ(l.wparam, 101);
        }
    EXPECT_EQ(CheckMenuItem(menu, 101, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), 0xFFFF);
}

TEST_F(WindowModel, AcceleratorsMatchCharactersExactlyAndKeepTheKeypadApart)
{
    register_class("Main");
    register_accelerator_table("Acc", {ACCEL{0, 'a', 201}, ACCEL{0, 'A', 202},
                                       ACCEL{FVIRTKEY, VK_ADD, 203}, ACCEL{0, '+', 204},
                                       ACCEL{FVIRTKEY | FCONTROL, 'S', 205}, ACCEL{FVIRTKEY, VK_F1, 206}});
    HACCEL acc = LoadAccelerators(1, "ACC");
    ASSERT_NE(acc, 0);
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    pump();
    struct Case {
        const char* what;
        uint16_t vk, ch, mods;
        int command;   // 0: none
    } cases[] = {
        {"a", 'A', 'a', 0, 201},
        {"A", 'A', 'A', display::MOD_SHIFT, 202},
        {"keypad +", VK_ADD, '+', display::MOD_KEYPAD, 203},
        {"shift = gives +", 0xBB, '+', display::MOD_SHIFT, 204},
        {"ctrl+S", 'S', 19, display::MOD_CONTROL, 205},
        {"S alone", 'S', 's', 0, 0},
        {"F1", VK_F1, 0, 0, 206},
        {"shift+F1", VK_F1, 0, display::MOD_SHIFT, 0},
    };
    for (const Case& c : cases) {
        g_log.clear();
        script::post_key(c.vk, c.ch, c.mods);
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (!TranslateAccelerator(w, acc, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        int command = 0, commands = 0;
        for (const Logged& l : g_log)
            if (l.message == WM_COMMAND) {
                command = l.wparam;
                ++commands;
            }
        EXPECT_EQ(command, c.command) << c.what;
        EXPECT_LE(commands, 1) << c.what;
    }
}

TEST_F(WindowModel, KeysCarryXtScanCodesAndTranslateToCharacters)
{
    struct Case {
        UINT vk;
        UINT scan;
        UINT plain;
    } cases[] = {{VK_ESCAPE, 1, 27}, {'A', 30, 'A'}, {VK_F1, 59, 0},    {VK_F10, 68, 0},  {VK_HOME, 71, 0},
                 {VK_UP, 72, 0},     {VK_PRIOR, 73, 0}, {VK_LEFT, 75, 0}, {VK_END, 79, 0}, {VK_DELETE, 83, 0},
                 {VK_RETURN, 28, 13}, {VK_SPACE, 57, ' '}, {VK_NUMPAD7, 71, '7'}, {VK_ADD, 78, '+'}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapVirtualKey(c.vk, 0), c.scan) << c.vk;
        EXPECT_EQ(MapVirtualKey(c.vk, 2), c.plain) << c.vk;
    }
    EXPECT_EQ(MapVirtualKey(71, 1), static_cast<UINT>(VK_HOME));
    register_class("Main");
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    ASSERT_EQ(GetFocus(), w);
    pump();
    g_log.clear();
    script::post_key(VK_F3);
    script::post_key('Q', 'q');
    pump();
    std::vector<Logged> keys, chars;
    for (const Logged& l : g_log) {
        if (l.message == WM_KEYDOWN) keys.push_back(l);
        if (l.message == WM_CHAR) chars.push_back(l);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ((keys[0].lparam >> 16) & 0xFF, 61);
    ASSERT_EQ(chars.size(), 1u);   // F3 has no character
    EXPECT_EQ(chars[0].wparam, 'q');
}

// A display names the window a key was typed in, and the key reaches it;
// when the program has activated a window that window owns and the focus is
// there (a window opened over it), or the window has gone or been disabled,
// the key was typed before the window manager followed the program and
// reaches the focus.  So does a key typed in the window the focus is in or
// in a control of it (the display shows the program's focus only later, and
// may have had none of its controls focused meanwhile: a dialog's frame, a
// button that leaves the key to its dialog).  A key typed in a window the
// focus's window owns, or in one of no relation, or in the active window
// while the focus is in a window it owns that is not active, stays with the
// window it was typed in.
TEST_F(WindowModel, AKeyReachesTheFocusWhenTheProgramMovedItFromTheWindowTypedIn)
{
    register_class("Main");
    enum Which { owner, owned, other, gone, control, sibling };
    struct Case {
        Which typed_in, active, focus;
        bool disabled;   // the window typed in, before the key is read
        Which reached;
    };
    const Case cases[] = {
        {owner, owned, owned, false, owned},     {owner, owned, owned, true, owned},   {gone, owner, owner, false, owner},
        {owner, owner, owner, false, owner},     {owned, owner, owner, false, owned},  {other, owned, owned, false, other},
        {owner, owner, owned, false, owner},     {control, owned, sibling, false, sibling},
        {owned, owned, sibling, false, sibling}, {control, owner, owner, false, control},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed in " << c.typed_in << ", active " << c.active << ", focus "
                                        << c.focus);
        HWND w[6];
        w[owner] = CreateWindow("Main", "o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
        w[owned] = CreateWindow("Main", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, w[owner], 0, 1, nullptr);
        w[other] = CreateWindow("Main", "x", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
        w[gone] = CreateWindow("Main", "g", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, w[owner], 0, 1, nullptr);
        w[control] = CreateWindow("Main", "c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, w[owned], HMENU(1), 1, nullptr);
        w[sibling] = CreateWindow("Main", "s", WS_CHILD | WS_VISIBLE, 0, 30, 50, 20, w[owned], HMENU(2), 1, nullptr);
        pump();
        DestroyWindow(w[gone]);
        SetActiveWindow(w[c.active]);
        SetFocus(w[c.focus]);
        if (c.disabled)
            EnableWindow(w[c.typed_in], FALSE);
        EXPECT_EQ(windows_reached_by_q(w[c.typed_in]), std::vector<HWND>{w[c.reached]});
        for (Which k : {owner, owned, other})
            DestroyWindow(w[k]);
    }
}

// An active window that goes (a modeless box the program closes, its button
// holding the focus) leaves its owner the active window with the focus, so
// that a key that names no window reaches the owner.
TEST_F(WindowModel, TheOwnerOfAnActiveWindowThatGoesIsActiveAndTakesTheNextKey)
{
    register_class("Main");
    HWND main = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    HWND box = CreateWindow("Main", "b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, main, 0, 1, nullptr);
    HWND button = CreateWindow("Main", "c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, box, HMENU(1), 1, nullptr);
    pump();
    SetActiveWindow(box);
    SetFocus(button);
    DestroyWindow(box);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    EXPECT_EQ(windows_reached_by_q(0), std::vector<HWND>{main});
    DestroyWindow(main);
}

// A window that takes no input (the owner of a modal dialog) is not
// activated when a display says it was (the window manager gave it the focus
// before it followed the program to the dialog): the dialog keeps the
// activation and the focus, and the keys typed in the owner reach the focus.
TEST_F(WindowModel, AnActivationOfAWindowThatTakesNoInputLeavesTheDialogItsFocus)
{
    register_class("Main");
    HWND main = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    HWND dialog = CreateWindow("Main", "d", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, main, 0, 1, nullptr);
    HWND field = CreateWindow("Main", "f", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, dialog, HMENU(1), 1, nullptr);
    pump();
    SetActiveWindow(dialog);
    SetFocus(field);
    EnableWindow(main, FALSE);
    display::Input activate;
    activate.kind = display::InputKind::Activate;
    activate.window = main;
    activate.value = 1;
    script::post_input(activate);
    EXPECT_EQ(windows_reached_by_q(main), std::vector<HWND>{field});
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetFocus(), field);
    DestroyWindow(main);
}

TEST_F(WindowModel, SetClassWordReturnsThePreviousCursor)
{
    WNDCLASS wc;
    wc.lpfnWndProc = recorder;
    wc.lpszClassName = "Main";
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    RegisterClass(&wc);
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, 0, 0, 1, nullptr);
    HCURSOR wait = LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT));
    EXPECT_EQ(SetClassWord(w, GCW_HCURSOR, wait), wc.hCursor);
    EXPECT_EQ(SetClassWord(w, GCW_HCURSOR, wc.hCursor), wait);
    EXPECT_EQ(cursor_name(wait), "IDC_WAIT");
    EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT)), wait);
}

TEST_F(WindowModel, EmptyScrollRangeHidesTheWindowBarAndResizesTheClient)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 300, 0, 0, 1, nullptr);
    RECT with, without;
    GetClientRect(w, &with);
    g_log.clear();
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    GetClientRect(w, &without);
    EXPECT_EQ(without.right, with.right + GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(without.bottom, with.bottom);
    EXPECT_TRUE(logged(w, WM_SIZE));
    SetScrollRange(w, SB_HORZ, 0, 50, TRUE);
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, 80, TRUE), 0);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 50);   // clamped to the range
}

namespace {
int g_modeless_commands = 0;
BOOL modeless_proc(HWND d, UINT m, WPARAM wp, LPARAM)
{
    if (m == WM_COMMAND && wp == 500) {
        ++g_modeless_commands;
        return TRUE;
    }
    if (m == WM_COMMAND && wp == IDCANCEL) {
        DestroyWindow(d);
        return TRUE;
    }
    return m == WM_INITDIALOG;
}

int engine_main_result()
{
    // Runs on the engine thread: a window and one message, then quit.
    static HWND made = 0;
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "EngineThread";
    RegisterClass(&wc);
    made = CreateWindow("EngineThread", "e", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 1, nullptr);
    PostQuitMessage(5);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    return made ? m.wParam : -1;
}
}   // namespace

TEST_F(WindowModel, ModelessDialogsTakeTheirMessagesThroughIsDialogMessage)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    DialogTemplate t;
    t.caption = "Status";
    t.items = {{"BUTTON", "Stop", 500, BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 5, 40, 14}};
    register_dialog_template("StatusBox", t);
    HWND d = CreateDialog(1, "StatusBox", w, modeless_proc);
    ASSERT_NE(d, 0);
    EXPECT_EQ(dialog_template_name(d), "StatusBox");
    script::post_key(VK_RETURN, 13);
    script::post_key(VK_ESCAPE, 27);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (IsWindow(d) && IsDialogMessage(d, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_EQ(g_modeless_commands, 1);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowModel, EngineThreadRunsTheProgramWhileTheMainThreadWaits)
{
    bool served = false;
    static bool* flag = nullptr;
    flag = &served;
    int r = display::run_engine_thread(engine_main_result, [] { *flag = true; });
    EXPECT_EQ(r, 5);
    EXPECT_TRUE(served);
}

namespace {
LONG g_before_subclass = 0;
std::vector<UINT> g_subclass_seen;
LRESULT subclass_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    g_subclass_seen.push_back(m);
    if (m == WM_USER + 7) return 77;   // kept from the old procedure
    return CallWindowProc(g_before_subclass, w, m, wp, lp);
}
}   // namespace

TEST_F(WindowModel, SubclassingReplacesTheProcedureAndHandsOnToTheOld)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "s", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, 0, 0, 1, nullptr);
    ASSERT_NE(w, 0);
    const LONG own = GetWindowLong(w, GWL_WNDPROC);
    EXPECT_EQ(window_proc_of(own), &recorder);
    g_before_subclass = SetWindowLong(w, GWL_WNDPROC, window_proc_value(subclass_proc));
    EXPECT_EQ(g_before_subclass, own);
    EXPECT_EQ(window_proc_of(GetWindowLong(w, GWL_WNDPROC)), &subclass_proc);
    g_log.clear();
    g_subclass_seen.clear();
    // Sent and posted messages both reach the new procedure first; what it
    // hands on reaches the old one, what it keeps does not.
    EXPECT_EQ(SendMessage(w, WM_USER + 7, 0, 0), 77);
    SendMessage(w, WM_USER + 8, 3, 4);
    PostMessage(w, WM_USER + 9, 0, 0);
    pump();
    EXPECT_EQ(g_subclass_seen, (std::vector<UINT>{WM_USER + 7, WM_USER + 8, WM_USER + 9}));
    EXPECT_EQ(messages_of(w), (std::vector<UINT>{WM_USER + 8, WM_USER + 9}));
    // A number no procedure has is refused and changes nothing.
    EXPECT_EQ(SetWindowLong(w, GWL_WNDPROC, 12345), 0);
    EXPECT_EQ(window_proc_of(GetWindowLong(w, GWL_WNDPROC)), &subclass_proc);
    // Putting the old one back ends the subclass.
    SetWindowLong(w, GWL_WNDPROC, g_before_subclass);
    g_subclass_seen.clear();
    SendMessage(w, WM_USER + 7, 0, 0);
    EXPECT_TRUE(g_subclass_seen.empty());
    EXPECT_TRUE(logged(w, WM_USER + 7));
}

TEST_F(WindowModel, ScrollInputsBecomeScrollMessages)
{
    register_class("Main");
    HWND w = CreateWindow("Main", "s", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 1, nullptr);
    HWND bar = CreateWindow("scrollbar", "", WS_CHILD | SBS_VERT, 5, 5, 18, 100, w, HMENU(42), 1, nullptr);
    HWND hbar = CreateWindow("scrollbar", "", WS_CHILD, 30, 5, 100, 18, w, HMENU(43), 1, nullptr);
    ASSERT_NE(bar, 0);
    ASSERT_NE(hbar, 0);
    pump();
    struct Case {
        HWND window;
        int16_t which;
        uint16_t code;
        int16_t pos;
        UINT message;
        WORD high;   // the control's handle, 0 for a window's own bar
    };
    const Case cases[] = {
        {w, SB_HORZ, SB_LINEDOWN, 0, WM_HSCROLL, 0},
        {w, SB_VERT, SB_THUMBTRACK, 37, WM_VSCROLL, 0},
        {bar, SB_CTL, SB_THUMBPOSITION, -30, WM_VSCROLL, WORD(bar)},
        {hbar, SB_CTL, SB_PAGEUP, 0, WM_HSCROLL, WORD(hbar)},
    };
    for (const Case& c : cases) {
        g_log.clear();
        display::Input in;
        in.kind = display::InputKind::Scroll;
        in.window = c.window;
        in.scroll_bar = c.which;
        in.scroll_code = c.code;
        in.scroll_pos = c.pos;
        display::input_queue().push(in);
        pump();
        ASSERT_EQ(g_log.size(), 1u) << c.code;
        EXPECT_EQ(g_log[0].window, w);
        EXPECT_EQ(g_log[0].message, c.message);
        EXPECT_EQ(g_log[0].wparam, c.code);
        EXPECT_EQ(int16_t(LOWORD(g_log[0].lparam)), c.pos);
        EXPECT_EQ(HIWORD(g_log[0].lparam), c.high);
    }
}

// Control texts show by one mnemonic rule: a single "&" underlines the next
// character and is not shown, "&&" shows one "&".
TEST(MnemonicText, MarkersAreNotShownAndTheMnemonicIsTheirCharacter)
{
    struct Case {
        const char* text;
        const char* shown;
        int underlined;
    };
    const Case cases[] = {
        {"&Xmin", "Xmin", 0},
        {"Xmax", "Xmax", -1},
        {"Finite &Attractor (0=NO, +n=YES, -n=PHASE)", "Finite Attractor (0=NO, +n=YES, -n=PHASE)", 7},
        {"Color-Cycling &to    color (1..255)", "Color-Cycling to    color (1..255)", 14},
        {"Save && Exit", "Save & Exit", -1},
        {"&&&Yes", "&Yes", 1},
        {"&One &Two", "One Two", 0},
        {"end&", "end", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MnemonicText m = mnemonic_text(c.text);
        EXPECT_EQ(m.shown, c.shown);
        EXPECT_EQ(m.underlined, c.underlined);
    }
}
