// The script driver and the headless display: held inputs, answers to boxes,
// dialogs and file dialogs, faults, the script text, and waits that nothing
// answers.
#include "platform_fixture.h"

#include <cstring>
#include <tuple>
#include <vector>

namespace {
std::vector<MSG> g_got;

// A window procedure is a plain function pointer with no room for state of its own, so the
// messages are kept in a file-level vector.
LRESULT keep_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    MSG msg;
    msg.hwnd = w;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    g_got.push_back(msg);
    return DefWindowProc(w, m, wp, lp);
}

class Driver : public PlatformTest {
protected:
    HWND main = 0;
    void SetUp() override
    {
        PlatformTest::SetUp();
        g_got.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = keep_proc;
        wc.lpszClassName = "Main";
        RegisterClass(&wc);
        main = CreateWindow("Main", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 1, nullptr);
        // Creating a visible window leaves messages in the queue. They are read off here so that a
        // test's first read meets its own input, and the record is cleared once more afterwards.
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        g_got.clear();
    }
};

// Holds the pointer that the last reported wait passed in, not a copy of the text. Tests that look
// for a wait that may repeat set it back to null first.
const char* g_wait_where = nullptr;
void note_wait(const char* where, const char*) { g_wait_where = where; }
}   // namespace

// The last argument of post_key is the number of the read at which the key is let into the queue.
// Reads 1 to 4 find nothing, and on the fifth the press and its release both leave the hold, so
// held_inputs is 0 although the key-up is still queued.
TEST_F(Driver, InputHeldForTheFifthPeekComesThen)
{
    script::post_key(VK_F5, 0, 0, 5);
    MSG m;
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "read " << i;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, VK_F5);
    EXPECT_EQ(script::held_inputs(), 0u);
    // GetMessage reads count as well: held for the 2nd read.
    script::post_menu(300, main, 2);
    // This is the first of the two reads the menu command waits for, and the GetMessage after it
    // is the second.
    EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));   // the key-up of F5
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(m.wParam, 300);
}

// A peek that finds nothing must neither end the program as an unscripted wait nor go uncounted,
// because held inputs depend on the count. PM_NOREMOVE reads count like the others.
TEST_F(Driver, EmptyPeekNeedsNoInputAndCountsTheRead)
{
    MSG m;
    uint64_t before = queue_poll_count();
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(queue_poll_count(), before + 1000);
}

TEST_F(Driver, AnUnscriptedWaitFailsClearly)
{
    // EXPECT_EXIT runs the block in a child process, so the exit with code 3 does not end this
    // test program. The text is matched against what the child wrote to standard error.
    EXPECT_EXIT(
        {
            MSG m;
            GetMessage(&m, 0, 0, 0);
        },
        ::testing::ExitedWithCode(3), "unscripted wait in GetMessage");
    // With a handler installed the wait gives up instead.
    display::set_unscripted_wait_handler(note_wait);
    MSG m;
    // With a handler that returns, GetMessage comes back with FALSE, and its name has reached
    // note_wait.
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    EXPECT_STREQ(g_wait_where, "GetMessage");
}

TEST_F(Driver, BoxesTakeScriptedAnswersElseTheDefaultButton)
{
    // An answer with a text waits for a box whose text contains it. The first box therefore passes
    // over this one, although it was queued earlier, and takes the plain IDNO.
    script::answer_box(IDCANCEL, "second");
    script::answer_box(IDNO);
    struct Case {
        const char* text;
        UINT flags;
        int16_t want;
    } cases[] = {
        {"first", MB_YESNO, IDNO},                            // the plain answer
        {"the second one", MB_OKCANCEL, IDCANCEL},            // the one that names its text
        {"third", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},      // none left: the default button
        {"fourth", MB_OKCANCEL | MB_ICONQUESTION, IDOK},
    };
    // For "third" no answer is left and MB_DEFBUTTON2 picks the second of Yes, No and Cancel,
    // hence IDNO. "fourth" names no default button, so its first one, OK, is taken.
    for (const Case& c : cases) EXPECT_EQ(MessageBox(main, c.text, "Kelvaron for Windows", c.flags), c.want) << c.text;
    auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[3].caption, "Kelvaron for Windows");
    EXPECT_EQ(boxes[3].flags, static_cast<uint32_t>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(boxes[3].answer, IDOK);
    // An answer that is not one of the box's buttons gives the default.
    script::answer_box(IDYES);
    // A box with nothing but an OK button cannot return IDYES.
    EXPECT_EQ(MessageBox(main, "x", "c", MB_OK), IDOK);
}

TEST_F(Driver, BatchModeWritesBoxesToStandardError)
{
    headless::set_batch_mode(true);
    ::testing::internal::CaptureStderr();
    MessageBox(0, "Can't find map file: x.map", "Kelvaron", MB_OK);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Kelvaron: Can't find map file: x.map"), std::string::npos);
}

namespace {
// Filled by settings_dialog when OK is pressed. list starts at -2 because LB_ERR, the result for
// no selection, is -1, so a dialog that never got to OK can be told from one without a selection.
struct DialogSeen {
    std::string edit;
    UINT check = 0;
    LRESULT list = -2;
    int dblclicks = 0;
} g_seen;

BOOL settings_dialog(HWND d, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_INITDIALOG:
        SendDlgItemMessage(d, 103, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zeta"));
        SendDlgItemMessage(d, 103, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
        SendDlgItemMessage(d, 103, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("mid"));
        SendDlgItemMessage(d, 101, EM_LIMITTEXT, 8, 0);
        return TRUE;
    case WM_COMMAND:
        // wParam carries the control's id, and the high word of lParam carries the notification
        // code.
        if (wp == 103 && HIWORD(lp) == LBN_DBLCLK) ++g_seen.dblclicks;
        if (wp == IDOK) {
            // Room for 5 characters and the terminator, smaller than the edit's limit of 8 on
            // purpose: the test sees both cuts.
            char buf[6];
            GetDlgItemText(d, 101, buf, sizeof(buf));
            g_seen.edit = buf;
            g_seen.check = IsDlgButtonChecked(d, 102);
            g_seen.list = SendDlgItemMessage(d, 103, LB_GETCURSEL, 0, 0);
            EndDialog(d, 1);
            return TRUE;
        }
        if (wp == IDCANCEL) {
            EndDialog(d, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// The list box has no LBS_SORT, so its strings keep the order in which they were added. The edit
// is the first tab stop, and typing goes there when the dialog opens.
void register_settings()
{
    DialogTemplate t;
    t.caption = "Settings";
    t.items = {
        {"EDIT", "", 101, WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 80, 12},
        {"BUTTON", "Option", 102, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 80, 12},
        {"LISTBOX", "", 103, LBS_NOTIFY | WS_TABSTOP, 10, 50, 80, 60},
        {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 120, 40, 14},
        {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 120, 40, 14},
    };
    register_dialog_template("SelectSettings", t);
}
}   // namespace

TEST_F(Driver, DialogsFollowTheirScriptedActions)
{
    register_settings();
    // The results live at file level, so each run that checks them starts from a fresh value.
    g_seen = DialogSeen{};
    // The nine digits are cut to "12345678" by the edit's limit. The double click selects entry 1
    // as well as sending its note, and click 1 presses the button with id IDOK.
    ASSERT_TRUE(script::run_script("dialog SelectSettings set 101 \"123456789\" check 102 dblclick 103 1 click 1"));
    EXPECT_EQ(DialogBox(1, "SelectSettings", main, settings_dialog), 1);
    EXPECT_EQ(g_seen.edit, "12345");   // limited to 8, read with room for 5
    EXPECT_EQ(g_seen.check, 1u);
    EXPECT_EQ(g_seen.list, 1);         // insertion order: "zeta", "alpha", "mid"
    EXPECT_EQ(g_seen.dblclicks, 1);
    // Escape from the keyboard cancels.
    script::post_key(VK_ESCAPE, 27);
    // The Escape was queued before the dialog existed. The dialog's own message loop reads it and
    // turns it into IDCANCEL, which ends the dialog with 0.
    EXPECT_EQ(DialogBox(1, "SelectSettings", main, settings_dialog), 0);
    // Typed characters go to the focused edit control, Enter presses OK.
    g_seen = DialogSeen{};
    // "ab" loses its "b" to Backspace and then gains "cd", giving "acd".
    script::run_script("text ab;key Backspace;text cd;key Enter");
    EXPECT_EQ(DialogBox(1, "SelectSettings", main, settings_dialog), 1);
    EXPECT_EQ(g_seen.edit, "acd");
    // No step touched the list this time, so there is no current selection.
    EXPECT_EQ(g_seen.list, LB_ERR);
    EXPECT_EQ(script::unused_answers(), 0u);
}

namespace {
std::string g_first_edit, g_second_edit;

// The texts are set anew each time the dialog opens, so no case sees what the one before typed.
// Both edits are read before EndDialog, while their windows still exist.
BOOL two_edits_dialog(HWND d, UINT m, WPARAM wp, LPARAM)
{
    if (m == WM_INITDIALOG) {
        SetDlgItemText(d, 201, "30");
        SetDlgItemText(d, 202, "abc");
        return TRUE;
    }
    if (m == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
        char text[16];
        GetDlgItemText(d, 201, text, sizeof text);
        g_first_edit = text;
        GetDlgItemText(d, 202, text, sizeof text);
        g_second_edit = text;
        EndDialog(d, wp == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}
}   // namespace

// An edit's highlighted text is what typing replaces: the first edit's text
// is highlighted when the dialog opens, Tab highlights the next one's; the
// caret keys move the caret and, with Shift, stretch the highlight; a
// selection the display shows (its click or its own Tab) is the model's.
TEST_F(Driver, TypingReplacesTheHighlightedTextOfAnEdit)
{
    DialogTemplate t;
    t.caption = "Edits";
    t.items = {{"EDIT", "", 201, WS_TABSTOP, 10, 10, 80, 12},
               {"EDIT", "", 202, WS_TABSTOP, 10, 30, 80, 12},
               {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 50, 40, 14}};
    register_dialog_template("TwoEdits", t);
    // keys is the script to play; first and second are the texts of edits 201 and 202 when Enter
    // closes the dialog.
    struct Case {
        const char* keys;
        const char* first;
        const char* second;
    };
    // Tab runs from 201 to 202 to OK and round again, so three Tabs highlight "30" once more and
    // two with Shift reach 202. On a highlight, Left goes to its start and Right to its end, so
    // Right then Left leaves the caret between "3" and "0": "350". End and three shifted steps
    // move the caret 2, 1, 0, 1, so the "0" is highlighted and replaced: "37".
    const Case cases[] = {
        {"text 5", "5", "abc"},
        {"key Tab;text 7", "30", "7"},
        {"key Tab;key Tab;key Tab;text 9", "9", "abc"},
        {"key Tab shift;key Tab shift;text 8", "30", "8"},
        {"key End;text 5", "305", "abc"},
        {"key Home;text 5", "530", "abc"},
        {"key Left;text 5", "530", "abc"},
        {"key Right;key Left;text 5", "350", "abc"},
        {"key End;key Home shift;text 7", "7", "abc"},
        {"key Home;key Right shift;text 7", "70", "abc"},
        {"key End;key Left shift;key Left shift;key Right shift;text 7", "37", "abc"},
        {"key Delete", "", "abc"},
        {"key Home;key Delete", "0", "abc"},
        {"key End;key Backspace", "3", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The keys are queued before DialogBox is called and are read by the dialog's loop. The
        // added Enter presses the default button and so ends every case.
        ASSERT_TRUE(script::run_script(std::string(c.keys) + ";key Enter"));
        EXPECT_EQ(DialogBox(1, "TwoEdits", main, two_edits_dialog), 1);
        EXPECT_EQ(g_first_edit, c.first);
        EXPECT_EQ(g_second_edit, c.second);
    }
    // The display's own selection: the second edit clicked between "a" and
    // "b", then its whole text highlighted (anchor 3, caret 0).
    for (const auto& [anchor, caret, second] :
         {std::tuple<int16_t, int16_t, const char*>{1, 1, "aXbc"}, {3, 0, "X"}, {0, 2, "Xc"}}) {
        SCOPED_TRACE(second);
        struct Shown {
            int16_t anchor, caret;
        };
        // A dialog procedure has to be a plain function pointer, so the lambda can capture
        // nothing. The static carries the current case's values into it.
        static Shown shown;
        shown = {anchor, caret};
        auto proc = [](HWND d, UINT m, WPARAM wp, LPARAM lp) -> BOOL {
            // The common procedure runs first because it sets the edit texts, and the selection
            // pushed below refers to positions in them.
            const BOOL r = two_edits_dialog(d, m, wp, lp);
            if (m == WM_INITDIALOG) {
                display::Input in;
                // For this kind of input x is the anchor and y the caret, both counted in the text
                // and not in pixels. It names edit 202, and the "X" that follows lands there while
                // 201 keeps its "30".
                in.kind = display::InputKind::EditSelection;
                in.window = GetDlgItem(d, 202);
                in.x = shown.anchor;
                in.y = shown.caret;
                display::input_queue().push(in);
                // Queued after the selection, so the "X" replaces what that selection covers:
                // nothing for 1,1, all of "abc" for 3,0 and "ab" for 0,2.
                script::run_script("text X;key Enter");
            }
            return r;
        };
        EXPECT_EQ(DialogBox(1, "TwoEdits", main, proc), 1);
        EXPECT_EQ(g_first_edit, "30");
        EXPECT_EQ(g_second_edit, second);
    }
}

namespace {
// An edit of UTF-8 text: "aé日😀" holds characters of 1, 2, 3 and 4 bytes;
// the edit takes at most 12 bytes.
const char* const g_mixed = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
// Text, selection and count of refused characters, written by utf8_edit_dialog and compared by the
// test after each case.
std::string g_utf8_edit;
LRESULT g_utf8_selection = 0;
int g_maxtext = 0;

BOOL utf8_edit_dialog(HWND d, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_INITDIALOG) {
        // The first text is 10 bytes long, so a limit of 12 leaves room for one character of 2
        // bytes but not for one of 3.
        SendDlgItemMessage(d, 201, EM_LIMITTEXT, 12, 0);
        SetDlgItemText(d, 201, g_mixed);
        return TRUE;
    }
    // The edit sends this note when it refuses a character for lack of room, so the count shows
    // that a refusal is announced and not silent.
    if (m == WM_COMMAND && wp == 201 && HIWORD(lp) == EN_MAXTEXT) ++g_maxtext;
    if (m == WM_COMMAND && wp == IDOK) {
        char text[64];
        GetDlgItemText(d, 201, text, sizeof text);
        g_utf8_edit = text;
        // Read before EndDialog, since the edit goes with its dialog.
        g_utf8_selection = SendDlgItemMessage(d, 201, EM_GETSEL, 0, 0);
        EndDialog(d, 1);
        return TRUE;
    }
    return FALSE;
}
}   // namespace

// The edit holds UTF-8 bytes and treats whole characters: a typed character
// goes in as its bytes (one above U+FFFF comes as two WM_CHARs), the caret
// keys, Backspace, Delete and Shift's stretch step over whole characters,
// the limit counts bytes and takes no character it cannot hold whole, and
// a selection or a text cut inside a character keeps it whole.
TEST_F(Driver, AnEditTakesWholeUtf8Characters)
{
    DialogTemplate t;
    t.caption = "Utf8";
    t.items = {{"EDIT", "", 201, WS_TABSTOP, 10, 10, 80, 12},
               {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 50, 40, 14}};
    register_dialog_template("Utf8Edit", t);
    struct Case {
        const char* keys;
        const char* text;   // after the keys
        int16_t anchor, caret;   // the selection after the keys (bytes)
        int maxtext;        // EN_MAXTEXT notes
    };
    // In the starting text the characters begin at bytes 0, 1, 3 and 6 and the end is 10. End and
    // two Lefts thus go 10, 6, 3, and a character of 2 bytes typed there leaves the caret at 5.
    // With Shift on the next Left the anchor stays at 3 and the caret goes to 1. From End, 2 more
    // bytes reach exactly 12 and are taken.
    const Case cases[] = {
        {"key End;key Backspace", "a\xC3\xA9\xE6\x97\xA5", 6, 6, 0},
        {"key End;key Backspace;key Backspace", "a\xC3\xA9", 3, 3, 0},
        {"key Home;key Delete", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", 0, 0, 0},
        {"key Home;key Right;key Delete", "a\xE6\x97\xA5\xF0\x9F\x98\x80", 1, 1, 0},
        {"key End;key Left;key Left;text \xD0\x96", "a\xC3\xA9\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80", 5, 5, 0},
        {"key End;key Left shift;key Left shift;text x", "a\xC3\xA9x", 4, 4, 0},
        {"key Home;key Right;key Right shift;key Right shift;key Backspace", "a\xF0\x9F\x98\x80", 1, 1, 0},
        {"key End;key Left;key Left;key Left shift", g_mixed, 3, 1, 0},
        {"key End;text \xC3\xBC", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xC3\xBC", 12, 12, 0},
        // 13 bytes would not fit: the character is refused whole.
        {"key End;text \xE6\x97\xA5", g_mixed, 10, 10, 1},
        {"key End;key Backspace;char \xF0\x9F\x98\x83", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x83", 10, 10, 0},
        // Typed over the whole text: "Мир 日" fills 10 bytes, "本" would need 13.
        {"text \xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5\xE6\x9C\xAC", "\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5", 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        g_maxtext = 0;
        ASSERT_TRUE(script::run_script(std::string(c.keys) + ";key Enter"));
        EXPECT_EQ(DialogBox(1, "Utf8Edit", main, utf8_edit_dialog), 1);
        EXPECT_EQ(g_utf8_edit, c.text);
        // The low word is the anchor and the high word the caret, in that order even when the
        // caret comes first, as in the case that expects 3 and 1.
        EXPECT_EQ(LOWORD(g_utf8_selection), WORD(c.anchor));
        EXPECT_EQ(HIWORD(g_utf8_selection), WORD(c.caret));
        EXPECT_EQ(g_maxtext, c.maxtext);
    }

    // A selection set (or shown by the display) inside a character starts
    // at the character; a text longer than the limit and a read into a
    // short buffer are cut before a character, never in it.
    HWND d = CreateDialog(1, "Utf8Edit", main, utf8_edit_dialog);
    ASSERT_NE(d, HWND(0));
    HWND edit = GetDlgItem(d, 201);
    // Byte 2 is inside the second character, which starts at 1, and byte 5 is inside the third,
    // which starts at 3. Both ends move back to those starts, which leaves exactly the second
    // character selected for the "x" to replace.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(2, 5));
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(1, 3));
    SendMessage(edit, WM_CHAR, 'x', 1);
    char text[64];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "ax\xE6\x97\xA5\xF0\x9F\x98\x80");
    // size includes the terminator. With 5 there is room for 4 bytes, but "ax" and the next
    // character need 5, so the copy stops at "ax"; with 6 it fits. The return value is the number
    // of bytes copied.
    for (const auto& [size, want] : {std::pair<int16_t, const char*>{2, "a"}, {3, "ax"}, {5, "ax"}, {6, "ax\xE6\x97\xA5"}}) {
        EXPECT_EQ(GetWindowText(edit, text, size), int16_t(std::strlen(want))) << size;
        EXPECT_STREQ(text, want) << size;
    }
    SetWindowText(edit, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");   // 14 bytes
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    // A lone half of a surrogate pair is no character.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    // First a low half with no high half before it, then a high half followed by "y" instead of a
    // low half. Neither makes a character, so neither leaves bytes in the text.
    SendMessage(edit, WM_CHAR, 0xDE00, 1);
    SendMessage(edit, WM_CHAR, 0xD83D, 1);
    SendMessage(edit, WM_CHAR, 'y', 1);
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "y");
    DestroyWindow(d);
}

TEST_F(Driver, FileDialogsEnforceTheirFlags)
{
    std::string dir = scratch();
    write_file(dir + "/there.map", "0 0 0\n");
    char file[80] = "";
    char title[80] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = main;
    // Pairs of a label and a pattern, each ended by a zero byte. The literal's own terminator
    // supplies the second zero that closes the list.
    ofn.lpstrFilter = "Color maps (*.map)\0*.map\0All files\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof(title);
    ofn.lpstrInitialDir = dir.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    // A missing file is refused with a box and the dialog asks again.
    script::answer_file("missing.map");
    // File answers are used in the order given, one for each time the dialog asks. This one serves
    // the second round, after the first name was refused.
    script::answer_file("there.map");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The answer has no directory, so it is resolved against lpstrInitialDir.
    EXPECT_EQ(std::string(file), dir + "/there.map");
    EXPECT_STREQ(title, "there.map");
    // nFileExtension is the offset of the first character after the dot.
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "map");
    auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("File not found"), std::string::npos);
    auto dialogs = headless::events_of(headless::EventKind::FileDialog);
    // One event for each time the dialog asked: the refused name and the accepted one.
    ASSERT_EQ(dialogs.size(), 2u);
    // Cancel.
    script::answer_file("");
    // An empty answer stands for the Cancel button.
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // Save over an existing file asks; "no" asks for another name.
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
    script::answer_file("there.map");
    // Used by the overwrite question, which comes up because there.map exists. The "no" sends the
    // dialog back for the next file answer.
    script::answer_box(IDNO);
    script::answer_file("new.map");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(file), dir + "/new.map");
    // Nothing scripted: an unscripted wait.
    display::set_unscripted_wait_handler(note_wait);
    // Cleared so that a name left by an earlier test cannot satisfy the check below.
    g_wait_where = nullptr;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_STREQ(g_wait_where, "GetOpenFileName");
}

TEST_F(Driver, ScriptTextPostsInputsAndSetsFaults)
{
    // Steps are separated by newlines, and a line starting with # is skipped. The last four steps
    // set the memory cap, the free disk space, a failing open and a held key, and the rest post
    // input.
    ASSERT_TRUE(script::run_script("# a comment\nkey F3\nkey a ctrl\nmenu 105\nmouse down left 10 20 shift\n"
                                   "globalcap 1000\ndiskfree 4096\nfail open \"*.gif\"\nhold 3 key Escape"));
    EXPECT_EQ(script::held_inputs(), 2u);   // the held Escape press and release
    MSG m;
    std::vector<UINT> seen;
    // Each turn is one read. The held Escape enters at the third, when six of the first eight
    // messages are still waiting, and so comes out last.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        seen.push_back(m.message);
        if (m.message == WM_LBUTTONDOWN) {
            EXPECT_TRUE(m.wParam & MK_SHIFT);
        }
        DispatchMessage(&m);
    }
    // Ctrl goes down before the "a" and up after it; the held Escape joins
    // the queue at the third read, after what was there.
    std::vector<UINT> want = {WM_KEYDOWN, WM_KEYUP,   WM_KEYDOWN,     WM_KEYDOWN, WM_KEYUP,
                              WM_KEYUP,   WM_COMMAND, WM_LBUTTONDOWN, WM_KEYDOWN, WM_KEYUP};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(script::held_inputs(), 0u);
    // 2000 bytes are over the cap of 1000 and the handle is 0, while 500 still fit.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 2000), 0);
    EXPECT_NE(GlobalAlloc(GMEM_MOVEABLE, 500), 0);
    EXPECT_EQ(disk_free_bytes("."), 4096);
    // The pattern "*.gif" matches although the name comes with a directory. The scratch directory
    // is writable, so it is the scripted fault that makes the open fail.
    EXPECT_EQ(file_open((scratch() + "/x.gif").c_str(), "wb"), nullptr);
    // An unknown step makes run_script return false.
    EXPECT_FALSE(script::run_script("frobnicate 3"));
}

TEST_F(Driver, UnknownKeyNamesRefuseTheirStepByName)
{
    const struct {
        std::string step;
        const char* shown;   // the step as the message names it
    } rows[] = {
        {std::string("key \0", 5), "key \\x00"},
        {std::string("hold 2 key \0", 12), "hold 2 key \\x00"},
        {"key !", "key !"},
        {"key F13", "key F13"},
        {"keydown \x01 scan 5", "keydown \\x01 scan 5"},
        {"key 300", "key 300"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(script::run_script(row.step));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("pelgrave: unknown key name in script step: ") + row.shown + "\n");
        // A refused step must leave nothing behind, neither in the hold, which "hold 2" would have
        // used, nor in the queue.
        EXPECT_EQ(script::held_inputs(), 0u);
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    }
    // The punctuation keys are still known.
    ASSERT_TRUE(script::run_script("key /;key -"));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    // 0xBF is VK_OEM_2, the key with the slash on a US keyboard.
    EXPECT_EQ(m.wParam, 0xBFu);
}

TEST_F(Driver, ScriptFromTheEnvironment)
{
    std::string file = scratch() + "/steps.txt";
    write_file(file, "box cancel\nfile /tmp/a.gif\n");
    ::setenv("PELGRAVE_SCRIPT", ("@" + file).c_str(), 1);
    // A value that starts with @ names a file to read the steps from; any other value is the
    // script itself.
    EXPECT_TRUE(script::run_script_from_environment());
    ::setenv("PELGRAVE_SCRIPT", "box yes; print ok", 1);
    EXPECT_TRUE(script::run_script_from_environment());
    ::unsetenv("PELGRAVE_SCRIPT");
    // Two box answers, one file answer and one print answer. The second script adds to what the
    // first one left and does not replace it.
    EXPECT_EQ(script::unused_answers(), 4u);
    // Boxes take just box answers, in order, so the file answer queued between the two does not
    // get in the way.
    EXPECT_EQ(MessageBox(0, "t", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "t", "c", MB_YESNO), IDYES);
    PRINTDLG pd;
    // PD_RETURNDC asks for a printer device context in hDC. It then belongs to the caller, which
    // is why the test deletes it.
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_NE(pd.hDC, 0);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(pd.hDC);
}

TEST_F(Driver, LogRecordsTitlesBeepsHelpAndClipboard)
{
    SetWindowText(main, "Kelvaron for Windows (calculating)");
    MessageBeep(0);
    WinHelp(main, "pelgrave.hlp", HELP_INDEX, 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 64);
    OpenClipboard(main);
    EmptyClipboard();
    // From here on the block belongs to the clipboard, so the test does not free it.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(CF_DIB), block);
    auto titles = headless::events_of(headless::EventKind::Title);
    ASSERT_FALSE(titles.empty());
    // back() is the newest title, so titles logged earlier, for instance when the window was made,
    // do not matter.
    EXPECT_EQ(titles.back().text, "Kelvaron for Windows (calculating)");
    auto beeps = headless::events_of(headless::EventKind::Beep);
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].flags, 0u);
    auto help = headless::events_of(headless::EventKind::Help);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].text, "pelgrave.hlp");
    EXPECT_EQ(help[0].flags, HELP_INDEX);
    auto clip = headless::events_of(headless::EventKind::Clipboard);
    ASSERT_EQ(clip.size(), 1u);
    EXPECT_EQ(clip[0].flags, CF_DIB);
}

// The key is held until the fourth read. GetMessage has to go on counting reads by itself until
// then, and may treat the wait as unscripted just when nothing is held.
TEST_F(Driver, GetMessageWaitsForAHeldInputInsteadOfFailing)
{
    script::post_key(VK_F2, 0, 0, 4);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, VK_F2);
}

namespace {
// The scroll fields start at -1, which neither the expected code nor the range 0 to 100 contains,
// so a scroll message that never came is noticed.
struct ControlsSeen {
    UINT radio[3] = {};
    UINT plain = 0;
    int plain_clicks = 0;
    std::vector<std::string> items;
    int scroll_code = -1, scroll_pos = -1;
} g_controls;

BOOL controls_dialog(HWND d, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_INITDIALOG:
        CheckRadioButton(d, 201, 203, 201);
        for (const char* s : {"mandel", "Julia", "barnsley", "Apple"})
            SendDlgItemMessage(d, 210, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SetScrollRange(GetDlgItem(d, 220), SB_CTL, 0, 100, FALSE);
        return TRUE;
    case WM_COMMAND:
        // A BS_CHECKBOX button does not change its own mark, unlike the BS_AUTOCHECKBOX kind, so
        // the dialog has to flip it on every click.
        if (wp == 204 && HIWORD(lp) == BN_CLICKED) {
            ++g_controls.plain_clicks;
            CheckDlgButton(d, 204, IsDlgButtonChecked(d, 204) ? 0 : 1);
        }
        if (wp == IDOK) {
            for (int i = 0; i < 3; ++i) g_controls.radio[i] = IsDlgButtonChecked(d, static_cast<int16_t>(201 + i));
            g_controls.plain = IsDlgButtonChecked(d, 204);
            // The strings are read back by position, which shows the order the list box itself
            // keeps.
            LRESULT n = SendDlgItemMessage(d, 210, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                char buf[32];
                SendDlgItemMessage(d, 210, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
                g_controls.items.push_back(buf);
            }
            EndDialog(d, 1);
        }
        return TRUE;
    case WM_HSCROLL:
        if (wp == SB_THUMBPOSITION) {
            g_controls.scroll_code = wp;
            g_controls.scroll_pos = static_cast<int16_t>(LOWORD(lp));
            // A scroll bar control just reports the new position, and the dialog has to set it.
            // The low word of lParam is the position and the high word is the control's handle.
            SetScrollPos(static_cast<HWND>(HIWORD(lp)), SB_CTL, static_cast<int16_t>(LOWORD(lp)), TRUE);
        }
        return TRUE;
    default: return FALSE;
    }
}
}   // namespace

TEST_F(Driver, RadioGroupsPlainCheckBoxesSortedListsAndScrollBars)
{
    DialogTemplate t;
    t.caption = "Controls";
    // WS_GROUP on 201 starts the radio group and on 204 ends it. Checking 203 therefore clears 201
    // and 202 and leaves the plain box alone.
    t.items = {
        {"BUTTON", "One", 201, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 0, 50, 10},
        {"BUTTON", "Two", 202, BS_AUTORADIOBUTTON, 0, 10, 50, 10},
        {"BUTTON", "Three", 203, BS_AUTORADIOBUTTON, 0, 20, 50, 10},
        {"BUTTON", "Plain", 204, BS_CHECKBOX | WS_GROUP | WS_TABSTOP, 0, 30, 50, 10},
        {"LISTBOX", "", 210, LBS_SORT | LBS_NOTIFY | WS_TABSTOP, 0, 40, 50, 50},
        {"SCROLLBAR", "", 220, SBS_HORZ, 0, 90, 50, 10},
        {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 100, 40, 14},
    };
    register_dialog_template("Controls", t);
    g_controls = ControlsSeen{};
    // "check" asks for a checked state and not for a click. The first one for 204 clicks it, and
    // the second finds nothing to do, so the dialog counts one click.
    ASSERT_TRUE(script::run_script("dialog Controls check 203 check 204 check 204 scroll 220 37 click 1"));
    EXPECT_EQ(DialogBox(1, "Controls", main, controls_dialog), 1);
    EXPECT_EQ(g_controls.radio[0], 0u);
    EXPECT_EQ(g_controls.radio[1], 0u);
    EXPECT_EQ(g_controls.radio[2], 1u);
    EXPECT_EQ(g_controls.plain, 1u);   // the second check finds it checked already
    EXPECT_EQ(g_controls.plain_clicks, 1);
    // The order ignores case. Sorting by character code would put "Julia" before "barnsley".
    std::vector<std::string> sorted = {"Apple", "barnsley", "Julia", "mandel"};
    EXPECT_EQ(g_controls.items, sorted);
    EXPECT_EQ(g_controls.scroll_code, SB_THUMBPOSITION);
    EXPECT_EQ(g_controls.scroll_pos, 37);
}
