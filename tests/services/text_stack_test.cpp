// The screen stack and the writers.
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/runtime.h"
#include "services/memory_manager.h"
#include "text_test_support.h"

using text_test::TextWindowTest;

namespace {

// Pushes and pops whole text screens and checks the routines that write into the current one. The
// screen tests share one pattern: stackscreen() opens a screen from the fixture's empty stack
// (depth -1), pump() lets the first paint blank it, and only then is anything written. Text and
// colours live in text_cells and text_attrs, 80 by 25 bytes each, so results are checked both
// there and in the headless window's dump, which shows what was really painted. The death tests at
// the end run the fatal exits in a child process and check from the parent that the disk file is
// gone.
class TextStack : public TextWindowTest {};

// Writes straight into the arrays without painting, so the window does not show the change until
// something paints it.
void fill_screen(char ch, uint8_t attr)
{
    std::memset(text_cells, ch, sizeof text_cells);
    std::memset(text_attrs, attr, sizeof text_attrs);
}

}   // namespace

TEST_F(TextStack, PushPushPopPopRestoresTheFirstScreenThenCloses)
{
    stackscreen();
    ASSERT_EQ(text_window_state, 2);
    pump();   // the first paint blanks
    // This has to follow the pump, or the blanking first paint would wipe the pattern.
    fill_screen('a', 0x1E);
    // One odd cell at the start and one odd attribute at the very end (24 * 80 + 79 = 1999) make a
    // short or shifted copy show up.
    text_cells[0] = 'Z';
    text_attrs[1999] = 0x4F;
    uint8_t first_cells[2000], first_attrs[2000];
    std::memcpy(first_cells, text_cells, 2000);
    std::memcpy(first_attrs, text_attrs, 2000);

    // The depth counts from 0 for a single screen, so this second push takes it to 1.
    stackscreen();
    EXPECT_EQ(screen_stack_depth, 1);
    // The new screen starts blank, white on black.
    EXPECT_EQ(text_cells[0], ' ');
    EXPECT_EQ(text_attrs[1999], 15);
    fill_screen('b', 0x70);

    restore_stacked_screen();
    EXPECT_EQ(screen_stack_depth, 0);
    EXPECT_EQ(std::memcmp(text_cells, first_cells, 2000), 0);
    EXPECT_EQ(std::memcmp(text_attrs, first_attrs, 2000), 0);
    EXPECT_EQ(text_window_state, 2);
    // The window shows the restored screen.
    std::string dump = headless::cell_dump(text_window_handle);
    EXPECT_EQ(dump.substr(0, 3), "Zaa");
    EXPECT_EQ(text_cursor_row, -1);
    EXPECT_EQ(text_cursor_col, -1);

    // Kept so that IsWindow can be asked about the closed window itself, whatever
    // text_window_handle holds after the pop.
    HWND window = text_window_handle;
    restore_stacked_screen();
    EXPECT_EQ(screen_stack_depth, -1);
    EXPECT_EQ(text_window_state, 1);
    EXPECT_FALSE(IsWindow(window));
    // A pop with no screen does nothing.
    restore_stacked_screen();
    EXPECT_EQ(screen_stack_depth, -1);
    EXPECT_EQ(text_window_state, 1);
}

TEST_F(TextStack, AReopenedWindowPaintsBlankAndPaintsClampToTheScreen)
{
    stackscreen();
    pump();
    text_write_at_body(3, 5, 0x1F, "left over");
    restore_stacked_screen();
    stackscreen();
    pump();
    EXPECT_EQ(row_text(3), std::string(80, ' '));
    std::string dump = headless::cell_dump(text_window_handle);
    // A dump line is 80 characters and a newline, so row 3 starts at offset 3 * 81, while the cell
    // arrays use a stride of 80.
    EXPECT_EQ(dump.substr(3 * 81, 80), std::string(80, ' '));

    // Columns 70..90 paint 70..79 only.
    std::memset(text_cells + 5 * 80, 'x', 80);
    // The high half of an attribute is the background and the low half the text colour: 0x2E is
    // green (2) under yellow (14).
    std::memset(text_attrs + 5 * 80, 0x2E, 80);
    const std::vector<TextRecord>* records = window_text_records(text_window_handle);
    const size_t before = records->size();
    text_window_paint(70, 90, 5, 5);
    // The ten cells share one attribute and so make one record; the count taken before leaves out
    // what earlier paints recorded.
    ASSERT_EQ(records->size(), before + 1);
    const TextRecord& run = records->back();
    EXPECT_EQ(run.x, 70 * FONT_CELL_WIDTH);
    EXPECT_EQ(run.y, 5 * FONT_CELL_HEIGHT);
    EXPECT_EQ(run.text, std::string(10, 'x'));
    EXPECT_EQ(run.background, RGB(0, 128, 0));
    EXPECT_EQ(run.text_color, RGB(255, 255, 0));
}

TEST_F(TextStack, PaintingDrawsOneRunPerAttributeAndColourEightIsBlack)
{
    stackscreen();
    pump();
    for (int col = 0; col < 80; ++col) {
        text_cells[col] = 'q';
        // Columns 0 to 15 get 0x0F, 0x1E, 0x2D and so on to 0xF0, so neighbours always differ and
        // each is a run of its own; columns 16 to 79 share 0x8F.
        text_attrs[col] = static_cast<uint8_t>(col < 16 ? (col << 4 | (15 - col)) : 0x8F);
    }
    const std::vector<TextRecord>* records = window_text_records(text_window_handle);
    const size_t before = records->size();
    text_window_paint(0, 79, 0, 0);
    ASSERT_EQ(records->size(), before + 17);   // 16 single cells, then one run of 64
    EXPECT_EQ((*records)[before + 8].background, RGB(0, 0, 0));
    EXPECT_EQ((*records)[before + 7].background, RGB(192, 192, 192));
    EXPECT_EQ((*records)[before + 16].text.size(), 64u);
    std::string dump = headless::cell_dump(text_window_handle);
    // The drawn layer reads back the attribute of every cell (8 and 0 are
    // both black, so the layer shows 0 for a background of 8).
    size_t attr_start = 0;
    // The dump lists 25 rows of text before the attributes, so skipping 25 newlines lands on the
    // attributes of row 0, two hex digits a cell.
    for (int line = 0; line < 25; ++line) attr_start = dump.find('\n', attr_start) + 1;
    EXPECT_EQ(dump.substr(attr_start, 8), "0F1E2D3C");
    EXPECT_EQ(dump.substr(attr_start + 16 * 2, 2), "0F");
}

TEST_F(TextStack, WritersPlaceTextMoveTheCursorAndPaint)
{
    stackscreen();
    pump();
    struct Case {
        const char* what;
        int16_t origin_row, origin_col;
        int16_t row, col;
        const char* text;
        // cells expected: row, column, text
        int16_t check_row, check_col;
        const char* expected;
        int16_t cursor_row, cursor_col;
    } cases[] = {
        {"wraps and overwrites the last row", 0, 0, 24, 75, "0123456789", 24, 0, "56789", 24, 5},
        {"fills the end of the last row", 0, 0, 24, 75, "0123456789", 24, 75, "01234", 24, 5},
        {"carriage return and new line", 0, 0, 2, 10, "ab\rcd\nef", 3, 0, "cd", 4, 2},
        {"origin offsets", 2, 30, 1, 5, "xyz", 3, 35, "xyz", 1, 8},
        {"a cursor out of the screen starts at its edge", 0, 0, -5, -3, "edge", 0, 0, "edge", 0, 4},
    };
    // The first two cases check both halves of one write: "01234" fills columns 75 to 79 of row
    // 24, and "56789", having no row below, goes to column 0 of the same row. In the third, both
    // the carriage return and the newline start a new row, so "cd" is on row 3 and the cursor ends
    // on row 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text_cells_ready = 0;
        text_window_paint(0, 79, 0, 24);
        text_origin_row = c.origin_row;
        text_origin_col = c.origin_col;
        text_write_at_body(c.row, c.col, 0x1F, c.text);
        EXPECT_EQ(row_text(c.check_row).substr(c.check_col, std::strlen(c.expected)), c.expected);
        EXPECT_EQ(text_attrs[c.check_row * 80 + c.check_col], 0x1F);
        // The cursor is relative to the origin: with origin 2, 30 the text "xyz" lands at 3, 35
        // but leaves the cursor at 1, 8.
        EXPECT_EQ(text_cursor_row, c.cursor_row);
        EXPECT_EQ(text_cursor_col, c.cursor_col);
        // Everything written reaches the window.
        std::string dump = headless::cell_dump(text_window_handle);
        EXPECT_EQ(dump.substr(size_t(c.check_row) * 81 + c.check_col, std::strlen(c.expected)), c.expected);
        // The writes after the loop use screen positions and need the origin back at zero.
        text_origin_row = text_origin_col = 0;
    }

    // -1 continues at the cursor; an empty text leaves it.
    text_write_at_body(10, 0, 7, "one");
    text_write_at_body(-1, -1, 7, "two");
    EXPECT_EQ(row_text(10).substr(0, 6), "onetwo");
    text_write_at_body(20, 20, 7, "");
    EXPECT_EQ(text_cursor_row, 10);
    EXPECT_EQ(text_cursor_col, 6);

    // Attributes only, wrapping like the text.
    text_paint_cells(12, 78, 0x4E, 4);
    EXPECT_EQ(text_attrs[12 * 80 + 78], 0x4E);
    EXPECT_EQ(text_attrs[13 * 80 + 1], 0x4E);
    EXPECT_NE(text_attrs[13 * 80 + 2], 0x4E);
    text_paint_cells(14, 0, 0x4E, 0);
    EXPECT_NE(text_attrs[14 * 80], 0x4E);
}

TEST_F(TextStack, CentringCuttingAndTheCursor)
{
    stackscreen();
    pump();
    // The text has 20 characters, so the exact middle would start at column 30; the routine places
    // it at 27, a little to the left.
    EXPECT_EQ(text_write_centered(4, 0, 80, 7, "twenty characters..."), 27);
    EXPECT_EQ(row_text(4).substr(27, 20), "twenty characters...");
    EXPECT_EQ(text_write_centered(5, 0, 80, 7, ""), -1);
    EXPECT_EQ(row_text(5), std::string(80, ' '));
    // A text longer than its width is cut to the width.
    EXPECT_EQ(text_write_centered(6, 10, 5, 7, "abcdefghij"), 0);
    EXPECT_EQ(row_text(6).substr(10, 6), "abcde ");
    // Width above 80 is 80.
    EXPECT_EQ(text_write_centered(7, 0, 200, 7, "twenty characters..."), 27);

    // A negative row or column leaves that part of the cursor; the caret
    // goes where it was asked.
    struct Case { int16_t row, col, cursor_row, cursor_col, caret_row, caret_col; } cases[] = {
        {5, 9, 5, 9, 5, 9}, {25, 3, 1, 1, 1, 1}, {3, 80, 1, 1, 1, 1}, {-1, 4, 1, 4, -1, 4},
    };
    // The order of the cases matters: the last one passes row -1 and expects the row 1 set by the
    // case before it. A row of 25 or a column of 80 is off the screen and sends both cursor and
    // caret to 1, 1.
    for (const Case& c : cases) {
        text_place_cursor(c.row, c.col);
        EXPECT_EQ(text_cursor_row, c.cursor_row);
        EXPECT_EQ(text_cursor_col, c.cursor_col);
        EXPECT_EQ(text_caret_row, c.caret_row);
        EXPECT_EQ(text_caret_column, c.caret_col);
    }
}

TEST_F(TextStack, HeaderShowsTheVersion)
{
    struct Case { int16_t version; const char* text; } cases[] = {
        {2004, "PELGRAVE  Version 20.04"}, {2000, "PELGRAVE  Version 20.0"}, {2010, "PELGRAVE  Version 20.1"},
    };
    // The last two digits follow the point and a final zero is dropped: 2010 gives 20.1 and 2000
    // gives 20.0, while 2004 keeps 20.04.
    for (const Case& c : cases) {
        char out[48];
        format_header_version(c.version, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    stackscreen();
    pump();
    text_write_at_body(9, 0, 7, "old");
    text_screen_header();
    EXPECT_EQ(row_text(9), std::string(80, ' '));
    const std::string top = row_text(0);
    EXPECT_EQ(top.substr(25, 23), "PELGRAVE  Version 20.04");
    EXPECT_EQ(top.substr(2, 19), "Development Version");
    EXPECT_EQ(top.substr(53, 22), "Not for Public Release");
    EXPECT_EQ(text_attrs[25], 0x1F);
    EXPECT_EQ(text_attrs[2], 0x1A);
}

TEST_F(TextStack, StringHelpers)
{
    char text[] = " a b\tc\nd\re\ff\vg ";
    EXPECT_STREQ(strip_blanks(text), "abcdefg");
    // Only the given number of characters count, and case is ignored, so the longer name still
    // matches on its first six.
    EXPECT_EQ(compare_names_n("Mandel", "MANDELBROT", 6), 0);
    EXPECT_LT(compare_names_n("abc", "abd", 3), 0);
    EXPECT_GT(compare_names_n("abd", "ABC", 3), 0);
    EXPECT_EQ(compare_names_n("abd", "ABC", 2), 0);
}

// ---- Fatal ends ----

class TextStackDeath : public TextWindowTest {
protected:
    std::string disk_file;
    void SetUp() override
    {
        TextWindowTest::SetUp();
        // The fast style forks this process, so the child starts with the handle table and disk
        // file made here.
        GTEST_FLAG_SET(death_test_style, "fast");
        headless::set_batch_mode(true);
        set_free_disk_space(int64_t(1) << 30);
        // A death test before this one removed the directory in the child.
        remove_private_temp_dir();
        int16_t handle = alloc_handle(1, 65535, 0);
        ASSERT_EQ(handle_kind(handle), HANDLE_KIND_DISK);
        disk_file = handle_file_path(handle);
        ASSERT_TRUE(std::filesystem::exists(disk_file));
    }
    void TearDown() override
    {
        // The child removed the file, but this process's table still lists the handle, so it is
        // freed here before the common teardown.
        for (int16_t h = 1; h < max_handles; ++h)
            if (handle_table[h].kind != HANDLE_KIND_NOWHERE)
                free_handle(h);
        TextWindowTest::TearDown();
    }
};

// Four pushes fit, taking the depth from -1 to 3; the fifth is fatal.
TEST_F(TextStackDeath, AFifthPushEndsTheProgramAndRemovesTheDiskFiles)
{
    EXPECT_EXIT(
        {
            for (int k = 0; k < 5; ++k)
                stackscreen();
        },
        ::testing::ExitedWithCode(1), "stackscreen overflow");
    EXPECT_FALSE(std::filesystem::exists(disk_file));
}

TEST_F(TextStackDeath, ARefusedScreenBlockEndsTheProgram)
{
    // The cap drops to zero after two pushes, so the third is refused; it is set in the child only
    // and needs no undoing here.
    EXPECT_EXIT(
        {
            stackscreen();
            stackscreen();
            set_global_alloc_cap(0);
            stackscreen();
        },
        ::testing::ExitedWithCode(1), "insufficient memory, aborting");
    EXPECT_FALSE(std::filesystem::exists(disk_file));
}
