// The text window on the Qt display, offscreen: cells in the 16 colours,
// frames whose lines join, the caret with the focus, keys typed in Qt and
// the user closing the window.
#include <gtest/gtest.h>

#include "platform/cp437.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <map>
#include <string>

#include "state/keyword_state.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/qt/qt_display.h"
#include "platform/windows.h"
#include "qt/qt_application.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"

namespace {

using qt_test::application;

LRESULT owner_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

class QtTextWindow : public ::testing::Test {
protected:
    HWND owner = 0;
    void SetUp() override
    {
        application();
        headless::reset();
        script::reset();
        reset_window_manager();
        reset_memory();
        batch = 0;
        screen_stack_depth = -1;
        text_window_state = 0;
        help_viewer_busy = 0;
        qt_display::attach_same_thread();
        WNDCLASS wc;
        wc.lpfnWndProc = owner_proc;
        wc.lpszClassName = "QtTextOwner";
        RegisterClass(&wc);
        owner = CreateWindow("QtTextOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
        ShowWindow(owner, SW_SHOWNORMAL);
        text_window_init(1, owner, "Text screens");
        stackscreen();
        settle();
    }
    void TearDown() override
    {
        while (screen_stack_depth >= 0)
            restore_stacked_screen();
        text_window_free();
        QApplication::processEvents();
        qt_display::detach();
        reset_window_manager();
        headless::reset();
    }
    // Qt's events, then the model's messages, until both are quiet.
    static void settle()
    {
        for (int k = 0; k < 4; ++k) {
            QApplication::processEvents();
            text_window_pump(0);
        }
        QApplication::processEvents();
    }
    QWidget* top() const { return qt_display::widget_for(text_window_handle); }
    QWidget* view() const
    {
        auto* t = qobject_cast<QMainWindow*>(top());
        return t != nullptr ? t->centralWidget() : nullptr;
    }
};

}   // namespace

TEST_F(QtTextWindow, AnOwnedWindowOfEightyByTwentyFiveCellsNeverLarger)
{
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->parentWidget(), qt_display::widget_for(owner));
    EXPECT_TRUE(top()->isWindow());
    top()->resize(1200, 900);
    QApplication::processEvents();
    EXPECT_LE(view()->width(), 80 * FONT_CELL_WIDTH);
    EXPECT_LE(view()->height(), 25 * FONT_CELL_HEIGHT);
}

TEST_F(QtTextWindow, AttributesShowTheSixteenColoursAndFramesJoin)
{
    // Row 1: a blank in every background colour; rows 3..5: a double frame
    // in yellow on blue with a single cross inside.
    for (int k = 0; k < 16; ++k) {
        text_cells[80 + k * 2] = ' ';
        text_attrs[80 + k * 2] = uint8_t(k << 4 | 15);
    }
    const char* frame[] = {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA\xC4\xC5\xC4\xC4\xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            text_cells[(3 + r) * 80 + 10 + c] = uint8_t(frame[r][c]);
            text_attrs[(3 + r) * 80 + 10 + c] = 0x1E;
        }
    text_window_paint(0, 79, 0, 24);
    settle();
    QImage shot = view()->grab().toImage();
    ASSERT_GE(shot.width(), 640);
    for (int k = 0; k < 16; ++k) {
        const QRgb got = shot.pixel(k * 2 * FONT_CELL_WIDTH + 4, FONT_CELL_HEIGHT + 6);
        const COLORREF want = text_window_colors[k];
        EXPECT_EQ(qRed(got), GetRValue(want)) << "colour " << k;
        EXPECT_EQ(qGreen(got), GetGValue(want)) << "colour " << k;
        EXPECT_EQ(qBlue(got), GetBValue(want)) << "colour " << k;
    }
    // The top and bottom lines of the frame are unbroken from the left corner
    // to the right one, the sides from top to bottom; the single line of row 4
    // runs through the cross.
    auto is_yellow = [&](int x, int y) { return shot.pixel(x, y) == qRgb(255, 255, 0); };
    auto row_unbroken = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (!is_yellow(x, y)) return false;
        return true;
    };
    auto column_unbroken = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (!is_yellow(x, y)) return false;
        return true;
    };
    const int cx = FONT_CELL_WIDTH / 2 - 1, cy = FONT_CELL_HEIGHT / 2 - 1;
    const int left = 10 * FONT_CELL_WIDTH + cx, right = 15 * FONT_CELL_WIDTH + cx;
    const int top_y = 3 * FONT_CELL_HEIGHT + cy, bottom_y = 5 * FONT_CELL_HEIGHT + cy;
    EXPECT_TRUE(row_unbroken(top_y - 1, left - 1, right + 1));
    EXPECT_TRUE(row_unbroken(bottom_y + 1, left - 1, right + 1));
    EXPECT_TRUE(column_unbroken(left - 1, top_y - 1, bottom_y + 1));
    EXPECT_TRUE(column_unbroken(right + 1, top_y - 1, bottom_y + 1));
    EXPECT_TRUE(row_unbroken(4 * FONT_CELL_HEIGHT + cy, 11 * FONT_CELL_WIDTH, 15 * FONT_CELL_WIDTH - 1));
    EXPECT_FALSE(is_yellow(12 * FONT_CELL_WIDTH + 1, 4 * FONT_CELL_HEIGHT + 1));   // background between
}

// Every printable character, written as the text screens write it, is drawn
// whole inside its cell and unlike every other: the underscore of a file
// name or a typed text too, whose stroke lies below the letters' baseline,
// and the code page's letters with their marks (the dots of Ä and Ö, the
// ring of Å, the accent of É), which a name in another language shows.
TEST_F(QtTextWindow, EveryPrintableCharacterIsDrawnInItsCellAndDistinct)
{
    std::vector<uint8_t> bytes;
    for (int ch = 32; ch <= 126; ++ch)
        bytes.push_back(uint8_t(ch));
    for (int ch = 0x80; ch <= 0xA5; ++ch)
        bytes.push_back(uint8_t(ch));
    bytes.push_back(0xE1);   // sharp s
    // One cell apart on rows 2, 4, 6, ..., white on black, every other cell
    // blank, so that a glyph drawn past its own cell shows in a blank
    // neighbour.
    auto place = [](size_t k) { return std::pair<int, int>(2 + 2 * int(k / 32), 2 * int(k % 32)); };
    for (size_t k = 0; k < bytes.size(); ++k) {
        const char text[2] = {char(bytes[k]), '\0'};
        text_write_at_body(int16_t(place(k).first), int16_t(place(k).second), 0x0F, text);
    }
    settle();
    const QImage shot = view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shot.width(), 80 * FONT_CELL_WIDTH);
    ASSERT_GE(shot.height(), 12 * FONT_CELL_HEIGHT);
    // A cell's pixels, lit or not: what a user sees of the character.
    auto cell_bits = [&](int row, int column) {
        std::string bits;
        for (int y = 0; y < FONT_CELL_HEIGHT; ++y)
            for (int x = 0; x < FONT_CELL_WIDTH; ++x) {
                const QRgb p = shot.pixel(column * FONT_CELL_WIDTH + x, row * FONT_CELL_HEIGHT + y);
                bits += qGray(p) >= 128 ? '#' : '.';
            }
        return bits;
    };
    const std::string blank(size_t(FONT_CELL_WIDTH * FONT_CELL_HEIGHT), '.');
    std::map<std::string, uint8_t> seen;
    for (size_t k = 0; k < bytes.size(); ++k) {
        const auto [row, column] = place(k);
        std::string shown;
        cp437::append_utf8(shown, cp437::to_unicode(bytes[k]));
        SCOPED_TRACE("character '" + shown + "'");
        const std::string bits = cell_bits(row, column);
        if (bytes[k] == ' ') {
            EXPECT_EQ(bits, blank);
        } else {
            EXPECT_NE(bits, blank) << "nothing drawn";
            const auto [at, added] = seen.emplace(bits, bytes[k]);
            std::string other;
            cp437::append_utf8(other, cp437::to_unicode(at->second));
            EXPECT_TRUE(added) << "drawn as '" << other << "' is";
        }
        // Nothing of it spills into the blank cells around it.
        EXPECT_EQ(cell_bits(row, column + 1), blank) << "spills right";
        EXPECT_EQ(cell_bits(row + 1, column), blank) << "spills below";
        EXPECT_EQ(cell_bits(row - 1, column), blank) << "spills above";
    }
}

TEST_F(QtTextWindow, TheCaretBlinksWhileTheWindowHasTheFocus)
{
    SetFocus(text_window_handle);
    text_window_move_caret(5, 2, 2);
    settle();
    EXPECT_TRUE(qt_display::text_caret_blinking(text_window_handle));
    SetFocus(owner);
    settle();
    EXPECT_EQ(text_window_focused, 0);
    EXPECT_FALSE(qt_display::text_caret_blinking(text_window_handle));
    SetFocus(text_window_handle);
    settle();
    EXPECT_TRUE(qt_display::text_caret_blinking(text_window_handle));
}

TEST_F(QtTextWindow, KeysTypedInQtGiveTheKeyCodesAndClosingGivesEscape)
{
    SetFocus(text_window_handle);
    settle();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int16_t code;
    } cases[] = {
        {Qt::Key_F3, Qt::ShiftModifier, 1086},     {Qt::Key_F1, Qt::ControlModifier, 1094},
        {Qt::Key_Home, Qt::ControlModifier, 1119}, {Qt::Key_Backtab, Qt::ShiftModifier, 1015},
        {Qt::Key_Tab, Qt::NoModifier, 9},          {Qt::Key_A, Qt::ControlModifier, 1},
        {Qt::Key_Backspace, Qt::ControlModifier, 127}, {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_F1, Qt::NoModifier, 1059},        {Qt::Key_Delete, Qt::NoModifier, 1083},
    };
    help_viewer_busy = 1;   // F1 and Ctrl+F1 come back as keys
    for (const Case& c : cases) {
        QTest::keyClick(view(), c.key, c.mods);
        settle();
        EXPECT_EQ(text_poll_key(1), c.code) << "key " << c.key;
        settle();
        EXPECT_EQ(text_shift_state, 0) << "key " << c.key;
    }
    // A character above 127 arrives in CP437; one the code page lacks is dropped.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));
    QApplication::sendEvent(view(), &press);
    QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
    QApplication::sendEvent(view(), &euro);
    settle();
    EXPECT_EQ(text_poll_key(1), 0x82);
    settle();
    EXPECT_EQ(text_poll_key(0), 0);
    help_viewer_busy = 0;

    top()->close();
    settle();
    EXPECT_EQ(text_wait_key(), 27);
    EXPECT_EQ(text_window_state, 1);
}

// A box shown over a text screen belongs to the text window: once its OK
// closes it, the text window is the active one again and takes the next key.
TEST_F(QtTextWindow, ABoxOverTheTextScreenGivesItTheKeysBackWhenItCloses)
{
    SetFocus(text_window_handle);
    top()->activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), top());
    QWidget* owner_seen = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget* box = qt_test::shown_box<QMessageBox>();
        if (box == nullptr)
            return;
        owner_seen = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBox(0, "Can't create /nonexistent/dir/x.par", "Kelvaron for Windows", MB_OK), IDOK);
    settle();
    EXPECT_EQ(owner_seen, top()) << "the box belongs to the text window";
    EXPECT_EQ(QApplication::activeWindow(), top());
    QTest::keyClick(view(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(text_poll_key(1), 27);
}
