// The list box model as every display drives it: scroll inputs move its one
// top index, a click picks the shown row under it counted from that index,
// and its keys (arrows, Home/End, PageUp/PageDown, a first letter) move the
// selection and keep it on the page.  The script driver's dialog actions go
// through the same model.
#include "platform_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// 20 rows with first letters to search, five shown at a time.
const char* const kRows[20] = {"ant", "bee", "bird", "cat", "cow", "dog", "eel", "elk", "fox", "gnu",
                               "hen", "ibis", "jay", "kiwi", "lark", "mole", "newt", "owl", "pig", "yak"};
constexpr int16_t kList = 50, kShown = 5, kLastTop = 20 - kShown;

int g_changes = 0;
int16_t g_taken = -2;

BOOL fixture_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        for (const char* row : kRows)
            SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        return TRUE;
    case WM_COMMAND:
        if (wparam == WPARAM(kList) && HIWORD(lparam) == LBN_SELCHANGE)
            ++g_changes;
        if (wparam == IDOK) {
            g_taken = int16_t(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0));
            EndDialog(dialog, 1);
        }
        if (wparam == IDCANCEL)
            EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

void register_fixture()
{
    DialogTemplate t;
    t.caption = "Rows";
    t.cx = 120;
    t.cy = 130;
    // A bordered list 82 high: a client area of 80, five rows of 16.
    t.items = {
        {"LISTBOX", "", kList, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 6, 6, 100, 82},
        {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 100, 40, 14},
        {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 56, 100, 40, 14},
    };
    register_dialog_template("ListRows", t);
}

class ListBoxModel : public PlatformTest {
protected:
    HWND dialog = 0, list = 0;
    void SetUp() override
    {
        PlatformTest::SetUp();
        register_fixture();
        g_changes = 0;
        g_taken = -2;
        dialog = CreateDialog(1, "ListRows", 0, fixture_proc);
        ASSERT_NE(dialog, HWND(0));
        list = GetDlgItem(dialog, kList);
        ASSERT_NE(list, HWND(0));
        SetFocus(list);
        pump();
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        PlatformTest::TearDown();
    }
    void pump()
    {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
    }
    // The list's bar moved as a display reports it.
    void scroll(uint16_t code, int16_t pos = 0)
    {
        script::post_scroll(list, SB_VERT, code, pos);
        pump();
    }
    // A click in the middle of a shown row, as a display sends it.
    void click_row(int16_t row)
    {
        const int16_t y = int16_t(row * 16 + 8);
        script::post_mouse(display::InputKind::MouseDown, list, 10, y);
        script::post_mouse(display::InputKind::MouseUp, list, 10, y);
        pump();
    }
    // Selection and top index set as the dialog opens with a preselection
    // and the user then scrolls the page away from it.
    void start_at(int16_t selection, int16_t top)
    {
        SendMessage(list, LB_SETCURSEL, WPARAM(selection), 0);
        scroll(SB_THUMBPOSITION, top);
        g_changes = 0;
    }
    int16_t selection() { return int16_t(SendMessage(list, LB_GETCURSEL, 0, 0)); }
    int16_t top() { return int16_t(SendMessage(list, LB_GETTOPINDEX, 0, 0)); }
};

struct Move {
    uint16_t code;
    int16_t pos;
};

TEST_F(ListBoxModel, AClickPicksTheShownRowUnderItAfterAnyScroll)
{
    const struct {
        const char* what;
        int16_t preselect;
        std::vector<Move> moves;
        int16_t row, top, chosen;
    } cases[] = {
        // Opened with row 12 preselected: the page scrolls just enough to show it.
        {"preselected row shown at the bottom", 12, {}, 4, 8, 12},
        {"preselected page, its first row", 12, {}, 0, 8, 8},
        {"thumb moved", -1, {{SB_THUMBPOSITION, 10}}, 2, 10, 12},
        {"thumb tracked", -1, {{SB_THUMBTRACK, 6}}, 1, 6, 7},
        {"three lines down", -1, {{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}}, 0, 3, 3},
        {"two pages down", -1, {{SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}}, 1, 10, 11},
        {"to the bottom", -1, {{SB_BOTTOM, 0}}, 4, kLastTop, 19},
        {"thumb past the end stops at the last page", -1, {{SB_THUMBPOSITION, 40}}, 4, kLastTop, 19},
        {"pages past the end", 0, {{SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}}, 3,
         kLastTop, 18},
        {"line up above the first row", -1, {{SB_LINEUP, 0}, {SB_PAGEUP, 0}}, 2, 0, 2},
        {"back to the top", 12, {{SB_PAGEDOWN, 0}, {SB_LINEUP, 0}, {SB_TOP, 0}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0);
        scroll(SB_TOP);
        if (c.preselect >= 0)
            SendMessage(list, LB_SETCURSEL, WPARAM(c.preselect), 0);
        for (const Move& m : c.moves)
            scroll(m.code, m.pos);
        EXPECT_EQ(top(), c.top) << "after scrolling";
        g_changes = 0;
        click_row(c.row);
        EXPECT_EQ(selection(), c.chosen);
        EXPECT_EQ(top(), c.top) << "a click on a shown row does not scroll";
        EXPECT_EQ(g_changes, 1);
    }
}

TEST_F(ListBoxModel, KeysMoveTheSelectionAndKeepItOnThePage)
{
    const struct {
        const char* what;
        int16_t selection, top;
        uint16_t key, character;
        int16_t moved_to, top_after;
    } cases[] = {
        {"Down inside the page", 3, 0, VK_DOWN, 0, 4, 0},
        {"Down off the page's bottom scrolls a row", 4, 0, VK_DOWN, 0, 5, 1},
        {"Down on the last row stays", 19, kLastTop, VK_DOWN, 0, 19, kLastTop},
        {"Up on the first row stays", 0, 0, VK_UP, 0, 0, 0},
        {"Up inside the page", 8, 5, VK_UP, 0, 7, 5},
        {"Up off the page's top scrolls a row", 5, 5, VK_UP, 0, 4, 4},
        {"Right as Down", 6, 2, VK_RIGHT, 0, 7, 3},
        {"Left as Up", 6, 2, VK_LEFT, 0, 5, 2},
        {"Home", 12, 8, VK_HOME, 0, 0, 0},
        {"End", 2, 0, VK_END, 0, 19, kLastTop},
        {"PageDown moves a page less one row", 0, 0, VK_NEXT, 0, 4, 0},
        {"PageDown again scrolls", 4, 0, VK_NEXT, 0, 8, 4},
        {"PageDown near the end stops at the last row", 17, kLastTop, VK_NEXT, 0, 19, kLastTop},
        {"PageUp", 19, kLastTop, VK_PRIOR, 0, 15, kLastTop},
        {"PageUp again scrolls", 15, kLastTop, VK_PRIOR, 0, 11, 11},
        {"PageUp near the start stops at the first row", 2, 0, VK_PRIOR, 0, 0, 0},
        {"a key brings a selection scrolled away back on the page", 2, 12, VK_DOWN, 0, 3, 3},
        {"Down with nothing selected takes the first row", -1, 0, VK_DOWN, 0, 0, 0},
        {"Up with nothing selected takes the first row", -1, 9, VK_UP, 0, 0, 0},
        {"End with nothing selected", -1, 0, VK_END, 0, 19, kLastTop},
        {"a letter with nothing selected", -1, 0, 'B', 'b', 1, 0},
        {"the letter again: the next row with it", 1, 0, 'B', 'b', 2, 0},
        {"the letter past its last row goes round", 2, 0, 'B', 'B', 1, 0},
        {"a letter further down scrolls", 0, 0, 'Y', 'y', 19, kLastTop},
        {"a letter from the last row goes round to the first", 19, kLastTop, 'A', 'a', 0, 0},
        {"a letter no row begins with", 5, 2, 'Z', 'z', 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_at(c.selection, c.top);
        script::post_key(c.key, c.character);
        pump();
        EXPECT_EQ(selection(), c.moved_to);
        EXPECT_EQ(top(), c.top_after);
        EXPECT_EQ(g_changes, c.moved_to != c.selection ? 1 : 0) << "a change is reported, no change is not";
        const int16_t row_on_page = int16_t(selection() - top());
        EXPECT_TRUE(row_on_page >= 0 && row_on_page < kShown) << "the selection stays on the page";
    }
    // Enter on the list is the dialog's OK.
    start_at(7, 5);
    script::post_key(VK_RETURN, 13);
    pump();
    EXPECT_EQ(g_taken, 7);
    // An empty list has nothing to move to, scroll or click.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    g_changes = 0;
    for (uint16_t key : {uint16_t(VK_DOWN), uint16_t(VK_END), uint16_t(VK_NEXT)})
        script::post_key(key, 0);
    script::post_key('A', 'a');
    pump();
    scroll(SB_PAGEDOWN);
    click_row(0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(g_changes, 0);
}

// A letter of any script finds the next row that begins with it: a UTF-8
// row by its first character, a row of an older name by its Latin-1 letter;
// only ASCII letters match in either case.
TEST_F(ListBoxModel, ALetterOfAnyScriptFindsTheRowsThatBeginWithIt)
{
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const char* row : {"\xC3\x84rger.gif", "\xCE\xA9mega.par", "\xC4lter.gif", "apfel.gif", "zeta.map"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    const struct {
        uint32_t character;
        int16_t chosen;
    } steps[] = {{0xC4, 0}, {0xC4, 2}, {0xC4, 0}, {0x3A9, 1}, {0xE4, 1}, {'A', 3}, {0x1F600, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.character);
        script::post_char(step.character);
        pump();
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), step.chosen);
    }
}

// The script's actions on a modal dialog: the same model as the inputs.
TEST_F(ListBoxModel, TheScriptsListActionsGoThroughTheSameModel)
{
    DestroyWindow(dialog);
    const std::string dump = scratch() + "/rows.txt";
    // Each script and the row that OK then takes.
    const std::pair<const char*, int16_t> cases[] = {
        {"dialog ListRows scroll 50 12 row 50 3 click 1", 15},
        {"dialog ListRows scroll 50 99 row 50 4 click 1", 19},
        {"dialog ListRows select 50 12 row 50 4 click 1", 12},
        {"dialog ListRows key 50 End key 50 Up key 50 Up click 1", 17},
        {"dialog ListRows key 50 j key 50 Enter", 12},
        {"dialog ListRows key 50 PgDn key 50 PgDn key 50 PgDn row 50 0 click 1", 4},
    };
    for (const auto& [steps, taken] : cases) {
        SCOPED_TRACE(steps);
        g_taken = -2;
        ASSERT_TRUE(script::run_script(steps));
        EXPECT_EQ(DialogBox(1, "ListRows", 0, fixture_proc), 1);
        EXPECT_EQ(g_taken, taken);
    }
    // The dump shows the page and the rows in order.
    ASSERT_TRUE(script::run_script("dialog ListRows select 50 12 dump 50 " + dump + " click 2"));
    EXPECT_EQ(DialogBox(1, "ListRows", 0, fixture_proc), 0);
    std::string expected = "top 8 rows 5 selection 12\n";
    for (const char* row : kRows)
        expected += std::string(row) + "\n";
    EXPECT_EQ(read_file(dump), expected);
    EXPECT_EQ(script::unused_answers(), 0u);
}

} // namespace
