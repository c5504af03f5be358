// The generic dialog renderer: a fixture template with statics, a limited
// edit, buttons, a radio group, a check box and a list box.  What is typed
// or clicked in Qt reaches the model, a list double click acts as OK, and
// the model's changes show.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTextDocumentFragment>

#include <cstdlib>

#include "platform/display.h"
#include "platform/headless.h"
#include "platform/qt/qt_display.h"
#include "qt/qt_application.h"
#include "qt/qt_attached.h"
#include "platform/windows.h"

namespace {

using qt_test::application;

// These two stand at file scope because fixture_proc is a plain callback with no test object to
// write to. 0 means that neither OK nor Cancel has come, since IDOK and IDCANCEL are both nonzero.
int16_t dialog_result = 0;
// -1 can't be a row, so a test can tell "nothing chosen" from row 0. Cancel leaves it as it is.
int16_t chosen_row = -1;

// It records how the user ended the dialog but neither hides nor destroys it, so a test can still
// read the controls afterwards; TearDown destroys the window. QtLongStatic uses the same
// procedure, though its template has none of the controls 20, 30, 31 and 60 named here.
BOOL fixture_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The limit is set below the seven letters that the typing test sends, so that "abcdefg"
        // has to end as "abcde". The test of other scripts raises it again.
        SendDlgItemMessage(dialog, 20, EM_LIMITTEXT, 5, 0);
        // The list box has no LBS_SORT, so the rows keep this order: "first" is row 0 and "third"
        // is row 2.
        for (const char* item : {"first", "second", "third"})
            SendDlgItemMessage(dialog, 60, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        // Checks 30 and clears the rest of the range 30 to 31, which gives the tests a known radio
        // to start from.
        CheckRadioButton(dialog, 30, 31, 30);
        return 1;
    case WM_COMMAND:
        // The control's id is the whole of wparam and the notification code is the high word of
        // lparam. With the code packed into wparam instead, a double click (2) on control 60 would
        // arrive as 0x2003C and fail the comparison with 60. A single click on the list also sends
        // its id, so the code must be checked too.
        if (wparam == IDOK || (wparam == 60 && HIWORD(lparam) == LBN_DBLCLK)) {
            // The row is read while the list still holds its selection; a test compares this copy
            // after the dialog has been pumped.
            chosen_row = int16_t(SendDlgItemMessage(dialog, 60, LB_GETCURSEL, 0, 0));
            dialog_result = IDOK;
        } else if (wparam == IDCANCEL) {
            dialog_result = IDCANCEL;
        }
        return 1;
    default:
        return 0;
    }
}

using qt_test::pump_dialog;

// Adds the two styles that every control here needs, so that a template row names just what sets
// its control apart. A control without WS_VISIBLE would exist but not show.
DialogItemTemplate item(const char* cls, const char* text, int16_t id, DWORD style, int16_t x, int16_t y,
                        int16_t cx, int16_t cy)
{
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy};
}

using qt_test::QtAttached;

// Creates a fresh dialog for each test, with one control of each kind the renderer is tested on.
// The tests drive it from either side, by model calls or by Qt events, and call pump_dialog before
// they compare the two.
class QtDialog : public QtAttached {
protected:
    void SetUp() override
    {
        // Must come first: it starts the Qt application, clears the window state left by an
        // earlier test and attaches the display on which the dialog then appears.
        QtAttached::SetUp();
        DialogTemplate t;
        t.caption = "Fixture";
        t.cx = 240;
        t.cy = 200;
        // WS_GROUP on "One" starts the radio group that "Two" continues. Text 11 carries both uses
        // of the ampersand: "&A" marks a mnemonic and "&&" stands for one literal "&".
        t.items = {item("STATIC", "Name:", 10, SS_LEFT, 8, 8, 60, 14),
                   item("STATIC", "Finite &Attractor && more", 11, SS_LEFT, 8, 146, 120, 12),
                   item("EDIT", "", 20, ES_LEFT | WS_TABSTOP, 70, 8, 100, 16),
                   item("BUTTON", "One", 30, BS_AUTORADIOBUTTON | WS_GROUP, 8, 30, 60, 16),
                   item("BUTTON", "Two", 31, BS_AUTORADIOBUTTON, 70, 30, 60, 16),
                   item("BUTTON", "Fast", 40, BS_AUTOCHECKBOX, 8, 52, 80, 16),
                   item("LISTBOX", "", 60, LBS_NOTIFY, 8, 74, 120, 70),
                   item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 140, 160, 40, 18),
                   item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON, 188, 160, 46, 18)};
        // CreateDialog finds the template by this name, so it has to be registered before the
        // call.
        register_dialog_template("QtFixture", t);
        // Both outlive a test, so a result left by the previous one could make the next pass
        // wrongly.
        dialog_result = 0;
        chosen_row = -1;
        dialog = CreateDialog(1, "QtFixture", 0, fixture_proc);
        // A fatal failure in SetUp keeps the test body from running; TearDown still runs, and its
        // IsWindow check covers the missing dialog.
        ASSERT_NE(dialog, HWND(0));
        pump_dialog(dialog);
    }
    // Gives the Qt widget that stands for a control of the model, or null if there is none or it
    // is of another class than W. The tests therefore assert on the pointer first, which also
    // checks the kind of widget the renderer chose.
    template <class W>
    W* widget(int16_t id)
    {
        return dynamic_cast<W*>(qt_display::widget_for(GetDlgItem(dialog, id)));
    }
};

TEST_F(QtDialog, TheTemplateShowsWithTheModelsState)
{
    ASSERT_NE(qt_display::widget_for(dialog), nullptr);
    EXPECT_EQ(qt_display::widget_for(dialog)->windowTitle(), "Fixture");
    ASSERT_NE(widget<QLabel>(10), nullptr);
    EXPECT_EQ(widget<QLabel>(10)->text(), "Name:");
    // A static's "&" marks its mnemonic, underlined, as on the buttons.
    ASSERT_NE(widget<QLabel>(11), nullptr);
    // The label holds rich text, so the markup is stripped before the words are compared: "Finite
    // &Attractor && more" has to read "Finite Attractor & more".
    EXPECT_EQ(QTextDocumentFragment::fromHtml(widget<QLabel>(11)->text()).toPlainText(), "Finite Attractor & more");
    EXPECT_TRUE(widget<QLabel>(11)->text().contains("<u>A</u>")) << widget<QLabel>(11)->text().toStdString();
    ASSERT_NE(widget<QListWidget>(60), nullptr);
    EXPECT_EQ(widget<QListWidget>(60)->count(), 3);
    EXPECT_EQ(widget<QListWidget>(60)->item(1)->text(), "second");
    ASSERT_NE(widget<QAbstractButton>(30), nullptr);
    EXPECT_TRUE(widget<QAbstractButton>(30)->isChecked());
    EXPECT_FALSE(widget<QAbstractButton>(31)->isChecked());
    EXPECT_EQ(widget<QAbstractButton>(IDOK)->text(), "OK");
    // A change the model makes shows.
    SetDlgItemText(dialog, 10, "Title:");
    // This call and the one before change the model alone; the widgets are compared after the
    // pump, whose refresh carries the change to Qt.
    CheckDlgButton(dialog, 40, 1);
    pump_dialog(dialog);
    EXPECT_EQ(widget<QLabel>(10)->text(), "Title:");
    EXPECT_TRUE(widget<QAbstractButton>(40)->isChecked());
}

TEST_F(QtDialog, TypingAndClicksReachTheModel)
{
    QLineEdit* edit = widget<QLineEdit>(20);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // A std::string is used because a loop over the bare literal would also visit its closing zero
    // byte. Qt's letter keys are numbered in sequence, so 'c' gives Key_A + 2, which is Key_C,
    // while the event's text stays lower case.
    for (char c : std::string("abcdefg")) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &up);
    }
    pump_dialog(dialog);
    char text[32];
    GetDlgItemText(dialog, 20, text, sizeof text);
    // Seven letters went in and the limit is 5, so "f" and "g" are refused. The next check makes
    // sure that the Qt edit doesn't keep them either.
    EXPECT_STREQ(text, "abcde") << "the model's limit holds";
    EXPECT_EQ(edit->text(), "abcde");

    widget<QAbstractButton>(40)->click();
    pump_dialog(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 40), 1u);
    EXPECT_TRUE(widget<QAbstractButton>(40)->isChecked());

    // Checking 31 has to clear 30 on both sides: the model's group and the Qt buttons are compared
    // separately, since either could be wrong alone.
    widget<QAbstractButton>(31)->click();
    pump_dialog(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 31), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 30), 0u);
    EXPECT_TRUE(widget<QAbstractButton>(31)->isChecked());
    EXPECT_FALSE(widget<QAbstractButton>(30)->isChecked());

    // The dialog outlives the click, because fixture_proc just stores the result.
    widget<QAbstractButton>(IDCANCEL)->click();
    pump_dialog(dialog);
    EXPECT_EQ(dialog_result, IDCANCEL);
}

// What the Qt edit highlights is what the model's keys act on: the whole
// text when Tab brings the focus, the caret a click places, the caret keys'
// moves and Shift's stretch, each shown as the model holds it.
TEST_F(QtDialog, TypingReplacesWhatTheEditShowsHighlighted)
{
    QLineEdit* edit = widget<QLineEdit>(20);
    ASSERT_NE(edit, nullptr);
    SetDlgItemText(dialog, 20, "30");
    pump_dialog(dialog);
    // Sends a whole key stroke and pumps after it, so that the next key meets the caret and
    // selection which the model made of this one.
    auto key = [&](int code, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(edit, &down);
        QKeyEvent up(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(edit, &up);
        pump_dialog(dialog);
    };
    auto model_text = [&] {
        char text[16];
        GetDlgItemText(dialog, 20, text, sizeof text);
        return std::string(text);
    };
    // The event is sent by hand to give it the reason Tab, on which the selection of the whole
    // text depends. With "30" selected, the 5 typed next replaces both digits instead of joining
    // them.
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &tab);
    pump_dialog(dialog);
    EXPECT_EQ(edit->selectedText(), "30");
    key(Qt::Key_5, "5");
    EXPECT_EQ(model_text(), "5");
    EXPECT_EQ(edit->text(), "5");

    // A click before the text puts the caret there.
    const QPointF left(2, edit->height() / 2);
    // The point lies two pixels from the left edge, before the first digit. The caret goes to 0,
    // so typing 4 in front of "5" gives "45" with the caret at 1.
    QMouseEvent press(QEvent::MouseButtonPress, left, edit->mapToGlobal(left), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, left, edit->mapToGlobal(left), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    pump_dialog(dialog);
    key(Qt::Key_4, "4");
    EXPECT_EQ(model_text(), "45");
    EXPECT_EQ(edit->cursorPosition(), 1);

    key(Qt::Key_End, "");
    EXPECT_EQ(edit->cursorPosition(), 2);
    // End left the caret at 2, so Shift with Home stretches the selection from 2 back to 0, over
    // both digits.
    key(Qt::Key_Home, "", Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText(), "45");
    key(Qt::Key_7, "7");
    EXPECT_EQ(model_text(), "7");
    EXPECT_EQ(edit->text(), "7");
}

// Letters of any script typed into a Qt edit, or given by an input method,
// reach the model's edit as their UTF-8 bytes, and the edit shows them as
// typed; a click between two characters places the model's caret at that
// character boundary of the bytes, and the model's caret moves over a
// character of four bytes (two UTF-16 units in Qt) show where they end.
TEST_F(QtDialog, AnEditTakesAndShowsLettersOfAnyScript)
{
    QLineEdit* edit = widget<QLineEdit>(20);
    ASSERT_NE(edit, nullptr);
    // Replaces the limit of 5 from fixture_proc. The text typed below comes to 28 bytes, and 29
    // with the later "x", which 40 has room for.
    SendDlgItemMessage(dialog, 20, EM_LIMITTEXT, 40, 0);
    SetDlgItemText(dialog, 20, "");
    pump_dialog(dialog);
    edit->setFocus();
    // Unlike the key helper of the test before, this one doesn't pump; the caller does so before
    // it looks at the model or the caret.
    auto key = [&](int code, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &up);
    };
    auto model_text = [&] {
        char text[64];
        GetDlgItemText(dialog, 20, text, sizeof text);
        return std::string(text);
    };
    // Each letter as a keyboard of its language sends it: its Qt key is the
    // letter's upper case.
    for (const QChar c : QString::fromUtf8("Entrée_ü Мир"))
        key(c.toUpper().unicode(), QString(c));
    QInputMethodEvent composed;
    // A commit string arrives without any key event, so this takes the input method's path into
    // the model rather than the keyboard's.
    composed.setCommitString(QString::fromUtf8(" 日本"));
    QApplication::sendEvent(edit, &composed);
    // The emoji is sent as one text because it takes two UTF-16 units; the loop above goes unit by
    // unit, which would tear it apart. It has no Qt key of its own, hence 0.
    key(0, QString::fromUtf8("😀"));
    pump_dialog(dialog);
    // The literal is split after \xA9 because a hex escape takes as many hex digits as follow, and
    // the "e" of "e_" would be read as one more.
    const std::string typed = "Entr\xC3\xA9" "e_\xC3\xBC \xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(model_text(), typed);
    EXPECT_EQ(edit->text(), QString::fromUtf8(typed));

    // A click after "Entré" puts the model's caret after its 6 bytes.
    edit->setCursorPosition(5);
    // The caret was set to 5 so that Qt itself tells where that boundary lies on the screen,
    // whatever the font. The click at this point then has to bring the model there.
    const QPointF after_e(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    qt_test::send_left_button(edit, QEvent::MouseButtonPress, after_e);
    qt_test::send_left_button(edit, QEvent::MouseButtonRelease, after_e);
    pump_dialog(dialog);
    // The low word is the start of the selection, counted in bytes: "Entr" takes 4 and "é" takes
    // 2, so character 5 is byte 6.
    EXPECT_EQ(LOWORD(SendDlgItemMessage(dialog, 20, EM_GETSEL, 0, 0)), 6);
    key(Qt::Key_X, "x");
    pump_dialog(dialog);
    EXPECT_EQ(model_text(), "Entr\xC3\xA9x" + typed.substr(6));
    // Qt counts characters here: five before the "x" and the "x" itself make 6, while the model's
    // caret has passed 7 bytes.
    EXPECT_EQ(edit->cursorPosition(), 6);

    // End, then Left over the four bytes of 😀: Qt's caret stands before its
    // two units; Backspace takes 本 whole.
    key(Qt::Key_End, "");
    key(Qt::Key_Left, "");
    pump_dialog(dialog);
    EXPECT_EQ(edit->cursorPosition(), int(edit->text().size()) - 2);
    key(Qt::Key_Backspace, QString(QChar(8)));
    pump_dialog(dialog);
    // The 7 is the 3 bytes of 本 and the 4 of 😀. Of the 28 bytes typed, 28 - 6 - 7 = 15 are kept
    // from byte 6 on, which ends just after 日; the emoji is then put back behind them.
    EXPECT_EQ(model_text(), "Entr\xC3\xA9x" + typed.substr(6, typed.size() - 6 - 7) + "\xF0\x9F\x98\x80");
    EXPECT_EQ(edit->text(), QString::fromUtf8(model_text()));
}

TEST_F(QtDialog, AListDoubleClickActsAsOk)
{
    QListWidget* list = widget<QListWidget>(60);
    ASSERT_NE(list, nullptr);
    // visualItemRect answers in the viewport's coordinates, and an item view takes its mouse
    // events through the viewport, so the events go there and not to the list itself.
    QRect row = list->visualItemRect(list->item(2));
    QPointF at(row.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    // The press before it selects row 2 and this event brings the LBN_DBLCLK on which fixture_proc
    // reads the row and records IDOK.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &twice);
    pump_dialog(dialog);
    EXPECT_EQ(dialog_result, IDOK);
    EXPECT_EQ(chosen_row, 2);
    EXPECT_EQ(list->currentRow(), 2);
}

// A static text longer than the widest dialog the screen holds (a corner of
// a deep zoom) wraps onto lines that keep every character, within a number
// where it has no blank; the dialog stays on the screen and the controls
// below the text move down, the one beside it stays.  A text that only needs
// a wider dialog keeps its one line, and a wrapped text made short again
// shows on one line with the controls back in their places.
class QtLongStatic : public QtAttached {
protected:
    // The layout gives each case one control: 10 is the text that grows, 11 shares its row at y =
    // 6, and 12 and the OK button lie below it.
    void SetUp() override
    {
        QtAttached::SetUp();
        DialogTemplate t;
        t.caption = "Long";
        t.cx = 190;
        t.cy = 80;
        t.items = {item("STATIC", "Xmin:", 10, SS_LEFT, 6, 6, 120, 12),
                   item("STATIC", "beside", 11, SS_LEFT, 140, 6, 44, 12),
                   item("STATIC", "Xmax:", 12, SS_LEFT, 6, 20, 178, 12),
                   item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 70, 56, 50, 14)};
        register_dialog_template("QtLongStatic", t);
        dialog = CreateDialog(1, "QtLongStatic", 0, fixture_proc);
        ASSERT_NE(dialog, HWND(0));
        pump_dialog(dialog);
    }
    // Looks the widget up by id at each call, so a test doesn't hold on to a pointer from before a
    // relayout.
    QWidget* control(int16_t id) { return qt_display::widget_for(GetDlgItem(dialog, id)); }
    QLabel* label(int16_t id) { return dynamic_cast<QLabel*>(control(id)); }
};

TEST_F(QtLongStatic, ATextLongerThanTheWidestDialogWrapsAndTheControlsBelowMoveDown)
{
    QWidget* view = qt_display::widget_for(dialog);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(label(10), nullptr);
    ASSERT_NE(label(12), nullptr);
    // Taken before any text changes; the checks below measure the shift from these positions and,
    // at the end, the return to them.
    const int ok_top = control(IDOK)->geometry().top(), xmax_top = label(12)->geometry().top();
    const int beside_top = label(11)->geometry().top();

    std::string digits;
    while (digits.size() < 400)
        digits += "7436438870371587047521915062481071234567890";
    // The pattern has 43 digits, so ten rounds make 430 and the cut leaves exactly 400. With
    // "Xmin: -0." the text is 409 characters long.
    digits.resize(400);
    const std::string xmin = "Xmin: -0." + digits, xmax = "Xmax: -0." + digits.substr(0, 60);
    SetDlgItemText(dialog, 10, xmin.c_str());
    SetDlgItemText(dialog, 12, xmax.c_str());
    pump_dialog(dialog);

    const QString shown = label(10)->text();
    // More than one break means at least three lines: one break at the blank and the others inside
    // the number.
    EXPECT_GT(shown.count('\n'), 1) << shown.toStdString();
    // Taking out the breaks must give the text back exactly, so a break may neither replace the
    // blank nor swallow a digit.
    EXPECT_EQ(QString(shown).remove('\n').toStdString(), xmin);
    EXPECT_TRUE(shown.startsWith("Xmin: \n-0.")) << "the break at the blank first";
    const QFontMetrics metrics(label(10)->font());
    for (const QString& line : shown.split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), label(10)->width()) << line.toStdString();
    // The last line needs no leading after it, so n lines fill n line spacings less one leading.
    EXPECT_GE(label(10)->height(), metrics.lineSpacing() * int(shown.count('\n') + 1) - metrics.leading());
    const int screen_width = view->screen()->availableGeometry().width();
    EXPECT_LE(view->width(), std::min(screen_width, 1024)) << "the dialog stays on the screen";

    // Xmax needs only a wider dialog: one line, below the wrapped text, and
    // the button below both.
    EXPECT_EQ(label(12)->text().toStdString(), xmax);
    EXPECT_GE(label(12)->geometry().top(), label(10)->geometry().bottom());
    EXPECT_GT(label(12)->geometry().top(), xmax_top);
    EXPECT_GE(control(IDOK)->geometry().top(), label(12)->geometry().bottom());
    EXPECT_EQ(label(11)->geometry().top(), beside_top) << "a control beside the text stays";
    EXPECT_GE(view->height(), control(IDOK)->geometry().bottom());

    // The controls must come back to their first positions exactly, which would fail if each new
    // text moved them on from where the last one had left them.
    SetDlgItemText(dialog, 10, "Xmin: -2.5");
    pump_dialog(dialog);
    EXPECT_EQ(label(10)->text().toStdString(), "Xmin: -2.5");
    EXPECT_EQ(label(12)->geometry().top(), xmax_top);
    EXPECT_EQ(control(IDOK)->geometry().top(), ok_top);
}

} // namespace

// ---- The program's own dialogs through the renderer ----
#include "shell/dialogs/dialog_commands.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/dialogs/threed_dialogs.h"
#include "files/keyword_rows_3d.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

// The point is in the target's own coordinates. Nothing is pumped here, so the caller pumps before
// it types or compares.
void click_at(QWidget* target, QPointF at)
{
    qt_test::send_left_button(target, QEvent::MouseButtonPress, at);
    qt_test::send_left_button(target, QEvent::MouseButtonRelease, at);
}

// Takes digits and '\b'. A digit's distance from '0' gives its key, so '5' becomes Key_0 + 5;
// other characters would not get their right key this way.
void type_into(QWidget* target, const std::string& keys)
{
    for (char c : keys) {
        const int key = c == '\b' ? int(Qt::Key_Backspace) : int(Qt::Key_0) + (c - '0');
        const QString text = c == '\b' ? QString(QChar(8)) : QString(QChar(c));
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &up);
    }
}

// Opens the program's own templates with their own procedures, which read and write the program's
// global settings; the tests compare those settings with what the widgets show.
class QtProgramDialog : public QtAttached {
protected:
    void SetUp() override
    {
        QtAttached::SetUp();
        register_dialog_templates();
        // Known values for the dialogs to start from, whatever an earlier test stored. The three
        // digits of 150 are what the three backspaces in the first test erase.
        passes = 'g';
        maxiter = 150;
        color_count = 256;
    }
    // Overwrites the handle that TearDown destroys, so a test that opens a second dialog first
    // destroys the one before.
    void open(const char* name, DLGPROC proc)
    {
        dialog = CreateDialog(1, name, 0, proc);
        ASSERT_NE(dialog, HWND(0));
        pump_dialog(dialog);
    }
    QWidget* widget(int16_t id) { return qt_display::widget_for(GetDlgItem(dialog, id)); }
};

TEST_F(QtProgramDialog, BasicOptionsTakeAClickAndTypedIterationsAndEscapeCancels)
{
    open("SelectDoodads", SELECTDOODADS);
    auto* tesseral = dynamic_cast<QAbstractButton*>(widget(305));
    auto* iterations = dynamic_cast<QLineEdit*>(widget(320));
    ASSERT_NE(tesseral, nullptr);
    ASSERT_NE(iterations, nullptr);
    // A button's text keeps its "&", which Qt's buttons read as the mnemonic mark themselves; the
    // static labels hold markup instead.
    EXPECT_EQ(tesseral->text(), "&Tesseral");
    EXPECT_EQ(iterations->text(), "150");
    tesseral->click();
    pump_dialog(dialog);
    EXPECT_TRUE(tesseral->isChecked());
    // A click after the text puts the caret and the program's focus there.
    click_at(iterations, QPointF(iterations->width() - 2, iterations->height() / 2));
    pump_dialog(dialog);
    type_into(iterations, "\b\b\b500");
    pump_dialog(dialog);
    EXPECT_EQ(iterations->text(), "500");
    dynamic_cast<QAbstractButton*>(widget(IDOK))->click();
    pump_dialog(dialog);
    EXPECT_EQ(passes, 't');
    EXPECT_EQ(maxiter, 500);
    // OK may have destroyed the window already, hence the check.
    if (IsWindow(dialog))
        DestroyWindow(dialog);

    // Escape leaves the settings as they were.
    open("SelectDoodads", SELECTDOODADS);
    dynamic_cast<QAbstractButton*>(widget(302))->click();
    click_at(widget(320), QPointF(widget(320)->width() - 2, widget(320)->height() / 2));
    pump_dialog(dialog);
    // Both edits differ from what is stored by now: button 302 instead of 't', and 9 instead of
    // 500. If Escape stored either one, the checks below would see it.
    type_into(widget(320), "\b\b\b9");
    pump_dialog(dialog);
    QWidget* view = qt_display::widget_for(dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(view, &escape);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(view, &up);
    pump_dialog(dialog);
    EXPECT_EQ(passes, 't');
    EXPECT_EQ(maxiter, 500);
    // A dialog counts as ended whether its window is gone or just hidden.
    EXPECT_FALSE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog ended";
}

TEST_F(QtProgramDialog, TheAboutBoxCentresItsLinesAndShowsTheIcon)
{
    open("AboutBox", ABOUT);
    auto* version = dynamic_cast<QLabel*>(widget(110));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Pelgrave version 20.04");
    // The alignment is a set of flags that can hold a vertical one too, so the horizontal bit is
    // tested alone.
    EXPECT_TRUE(version->alignment() & Qt::AlignHCenter);
    // The icon static is the first control of the template.
    QLabel* icon = nullptr;
    // The icon is found by its picture and not by an id: labels that show text have a null pixmap
    // and are passed over.
    for (QLabel* label : qt_display::widget_for(dialog)->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            icon = label;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
}

TEST_F(QtProgramDialog, TheThreeDModeShowsItsChecksAndRadiosAndAClickReachesTheSetting)
{
    // Set before the dialog opens, because its first state is what the table below expects: with
    // these values 241, 213 and 220 are checked and the other rows are not.
    threed_preview = 0;
    threed_settings.sphere = 0;
    threed_settings.filltype = 1;
    glasses_stereo = 0;
    threed_ray = 0;
    open("Select3D", SELECT3D);
    auto* preview = dynamic_cast<QAbstractButton*>(widget(201));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), "&Preview Mode");
    EXPECT_FALSE(preview->isChecked());
    const struct {
        int16_t id;
        const char* text;
        bool checked;
    } rows[] = {{202, "Show &Box", false},         {203, "&Spherical Project", false},
                {241, "&none", true},              {243, "S&uperimpose", false},
                {211, "Surface &Grid", false},     {213, "&Wire-Frame", true},
                {220, "&None", true},              {226, "&Acrospin", false},
                {227, "  &Brief Output?", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto* button = dynamic_cast<QAbstractButton*>(widget(row.id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), row.text);
        EXPECT_EQ(button->isChecked(), row.checked);
    }
    preview->click();
    pump_dialog(dialog);
    EXPECT_TRUE(preview->isChecked());
    EXPECT_EQ(threed_preview, 0) << "stored only on OK";
    dynamic_cast<QAbstractButton*>(widget(IDOK))->click();
    pump_dialog(dialog);
    EXPECT_EQ(threed_preview, 1);
    // The fill type was never touched, so OK has to write back the value it had.
    EXPECT_EQ(threed_settings.filltype, 1);
    if (IsWindow(dialog))
        DestroyWindow(dialog);

    // The spherical view shows its own labels.
    open("Select3DSpherical", SELECT3DSPHERICAL);
    bool longitude = false;
    // The labels are searched by their words, with any markup stripped, so the test needs no id
    // and doesn't depend on where a mnemonic stands.
    for (QLabel* label : qt_display::widget_for(dialog)->findChildren<QLabel*>())
        longitude = longitude ||
                    QTextDocumentFragment::fromHtml(label->text()).toPlainText() == "Longitudinal Start (degrees)";
    EXPECT_TRUE(longitude);
}

} // namespace
