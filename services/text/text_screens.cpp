#include "services/text/text_screens.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/keyword_state.h"
#include "platform/runtime.h"
#include "services/text/text_window.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"

int16_t screen_stack_depth = -1;
uint8_t* saved_text_screens[3] = {nullptr, nullptr, nullptr};
int16_t text_cursor_row = 0, text_cursor_col = 0;
int16_t text_origin_row = 0, text_origin_col = 0;
int16_t help_topic = 0;
int16_t help_viewer_busy = 0;

namespace {

constexpr int CELL_COUNT = TEXT_COLUMNS * TEXT_ROWS;

// The fatal ends of the stack: the message, then status 1 at once without
// the end-of-program clean-up; the private temporary directory (with the
// memory manager's disk files) still goes.
[[noreturn]] void end_at_once(const char* text)
{
    show_engine_message(1, text);
    remove_private_temp_dir();
    std::fflush(nullptr);
    std::_Exit(1);
}

void paint_all() { text_window_paint(0, TEXT_COLUMNS - 1, 0, TEXT_ROWS - 1); }

// Places characters (text non-null) or attributes (`count` cells) from
// (row, column) onward, with the wrapping and clamping of the writers, and
// paints the rectangle of the cells changed.  Returns the last row and the
// column after the last cell; false when nothing was placed.
bool place_cells(int16_t row, int16_t column, int16_t color, const char* text, int16_t count, int16_t& last_row,
                 int16_t& next_column)
{
    // A position left of or above the screen (a cursor still at -1 after a
    // pop) starts at its first row or column instead of outside the cells.
    if (row + text_origin_row < 0)
        row = static_cast<int16_t>(-text_origin_row);
    if (column + text_origin_col < 0)
        column = static_cast<int16_t>(-text_origin_col);
    const int16_t start_row = row;
    int16_t col = static_cast<int16_t>(column - 1);   // one before the next cell to fill
    int16_t leftmost = column, rightmost = -1;
    bool placed = false;
    for (int16_t k = 0; text ? text[k] != '\0' : k < count; ++k) {
        const char ch = text ? text[k] : 0;
        if (text && (ch == '\r' || ch == '\n')) {
            ++row;
            col = -1;
            placed = true;
            continue;
        }
        ++col;
        if (col + text_origin_col >= TEXT_COLUMNS) {
            ++row;
            col = 0;
        }
        if (row + text_origin_row > TEXT_ROWS - 1)
            row = static_cast<int16_t>(TEXT_ROWS - 1 - text_origin_row);
        if (col + text_origin_col > TEXT_COLUMNS - 1)
            col = static_cast<int16_t>(TEXT_COLUMNS - 1 - text_origin_col);
        const int cell = (row + text_origin_row) * TEXT_COLUMNS + text_origin_col + col;
        if (text)
            text_cells[cell] = static_cast<uint8_t>(ch);
        text_attrs[cell] = static_cast<uint8_t>(color & 0xFF);
        if (col < leftmost)
            leftmost = col;
        if (col > rightmost)
            rightmost = col;
        placed = true;
    }
    if (!placed)
        return false;
    last_row = row;
    next_column = static_cast<int16_t>(col + 1);
    // A wrapped or broken line reaches left of its start: its cells are
    // painted too.
    if (rightmost >= 0)
        text_window_paint(static_cast<int16_t>(leftmost + text_origin_col),
                          static_cast<int16_t>(rightmost + text_origin_col),
                          static_cast<int16_t>(start_row + text_origin_row),
                          static_cast<int16_t>(row + text_origin_row));
    return true;
}

int16_t missing_help_show()
{
    report_not_available("help_show");
    show_engine_message(0, "the help viewer is not available in this build");
    return -1;
}

// F1 opens the Windows help file and Ctrl+F1 the help viewer; inside the
// viewer both reach the caller as keys.
void handle_help_key(int16_t key)
{
    if (key == 1059)
        show_windows_help();
    else
        run_help_viewer(0);
}

// The next key other than a handled help key.  Without `wait`: 0 when none
// is queued, and the key stays queued.
int16_t next_key(bool wait)
{
    for (;;) {
        uint16_t raw = text_window_get_key(0);
        if (raw == 0) {
            if (!wait)
                return 0;
            // A batch run never waits: every screen backs out.
            if (batch != 0)
                return 27;
            text_window_pump(1);
            if (text_window_state == 2 && text_ring_count == 0)
                return 27;   // no key can ever come
            continue;
        }
        const int16_t key = key_code_of(raw);
        // A handled key leaves the ring (a peek too) before it is acted on.
        if (help_viewer_busy == 0 && (key == 1059 || key == 1094)) {
            text_window_get_key(1);
            handle_help_key(key);
            continue;
        }
        if (wait)
            text_window_get_key(1);
        return key;
    }
}

}   // namespace

int16_t (*help_show)() = missing_help_show;

void stackscreen()
{
    if (screen_stack_depth < 0) {
        screen_stack_depth = 0;
        text_window_open();
        return;
    }
    if (screen_stack_depth >= 3)
        end_at_once("stackscreen overflow");
    uint8_t* block = static_cast<uint8_t*>(alloc_global_block(SAVED_SCREEN_BYTES));
    if (block == nullptr)
        end_at_once("insufficient memory, aborting");
    ++screen_stack_depth;
    std::memcpy(block, text_cells, CELL_COUNT);
    std::memcpy(block + CELL_COUNT, text_attrs, CELL_COUNT);
    saved_text_screens[screen_stack_depth - 1] = block;
    text_cells_ready = 0;
    paint_all();
}

void restore_stacked_screen()
{
    if (screen_stack_depth < 0)
        return;
    --screen_stack_depth;
    if (screen_stack_depth < 0) {
        text_window_close();
    } else {
        uint8_t*& block = saved_text_screens[screen_stack_depth];
        std::memcpy(text_cells, block, CELL_COUNT);
        std::memcpy(text_attrs, block + CELL_COUNT, CELL_COUNT);
        paint_all();
        free_global_block(block);
        block = nullptr;
    }
    text_cursor_row = text_cursor_col = -1;
    text_window_move_caret(-1, -1, -1);
}

void text_write_at_body(int16_t row, int16_t column, int16_t color, const char* text)
{
    if (text == nullptr)
        return;
    if (row == -1)
        row = text_cursor_row;
    if (column == -1)
        column = text_cursor_col;
    int16_t last_row = 0, next_column = 0;
    if (place_cells(row, column, color, text, 0, last_row, next_column)) {
        text_cursor_row = last_row;
        text_cursor_col = next_column;
    }
}

int16_t text_write_centered(int16_t row, int16_t column, int16_t width, int16_t color, const char* text)
{
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (length == 0)
        return -1;
    if (width > TEXT_COLUMNS)
        width = TEXT_COLUMNS;
    if (width < 0)
        width = 0;
    int start = 0;
    if (length <= width)
        start = (width - length) / 2 + (length - width - 10) / 20;
    char line[TEXT_COLUMNS + 1];
    std::memset(line, ' ', static_cast<size_t>(width));
    line[width] = '\0';
    const int copied = length < width - start ? length : width - start;
    std::memcpy(line + start, text, static_cast<size_t>(copied));
    text_write_at_body(row, column, color, line);
    return static_cast<int16_t>(start);
}

void text_paint_cells(int16_t row, int16_t column, int16_t color, int16_t count)
{
    if (count <= 0)
        return;
    int16_t last_row = 0, next_column = 0;
    place_cells(row, column, color, nullptr, count, last_row, next_column);
}

void text_place_cursor(int16_t row, int16_t column)
{
    if (row > TEXT_ROWS - 1 || column >= TEXT_COLUMNS)
        row = column = 1;
    if (row >= 0)
        text_cursor_row = row;
    if (column >= 0)
        text_cursor_col = column;
    text_window_move_caret(column, row, -1);
}

void format_header_version(int16_t version, char* out, int out_size)
{
    int n = std::snprintf(out, static_cast<size_t>(out_size), "PELGRAVE  Version %d.%01d", version / 100,
                          version % 100 / 10);
    if (version % 10 != 0 && n >= 0 && n < out_size)
        std::snprintf(out + n, static_cast<size_t>(out_size - n), "%d", version % 10);
}

void text_screen_header()
{
    text_cells_ready = 0;
    paint_all();
    char title[48];
    format_header_version(program_version, title, sizeof title);
    const int length = static_cast<int>(std::strlen(title));
    text_write_at_body(0, static_cast<int16_t>((80 - length) / 2 + (length - 90) / 20), text_colors[0], title);
    text_write_at_body(0, 2, text_colors[1], "Development Version");
    text_write_at_body(0, 53, text_colors[1], "Not for Public Release");
}

int16_t key_code_of(uint16_t raw)
{
    const uint16_t character = raw & 0xFF;
    return static_cast<int16_t>(character != 0 ? character : 1000 + (raw >> 8));
}

int16_t text_poll_key(int16_t remove) { return next_key(remove != 0); }

int16_t text_wait_key() { return next_key(true); }

int16_t text_wait_key_at(int16_t row, int16_t column)
{
    if (row == -2 && column == -2)
        return text_wait_key();
    if (row == -1)
        row = text_cursor_row;
    if (column == -1)
        column = text_cursor_col;
    int16_t shape = 1;
    if (row & 0x8000) {
        shape = 2;
        row = static_cast<int16_t>(row & 0x7FFF);
    }
    if (next_key(false) == 0)
        text_window_move_caret(column, row, shape);
    const int16_t key = next_key(true);
    text_window_move_caret(column, row, 0);
    return key;
}

int16_t run_help_viewer(int16_t topic)
{
    if (help_viewer_busy != 0)
        return 0;
    help_viewer_busy = 1;
    const int16_t saved_topic = help_topic;
    help_topic = topic;
    const int16_t result = help_show();
    help_viewer_busy = 0;
    help_topic = saved_topic;
    return result;
}

char* strip_blanks(char* text)
{
    if (text == nullptr)
        return text;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
        if (!std::isspace(static_cast<unsigned char>(*in)))
            *out++ = *in;
    *out = '\0';
    return text;
}

int16_t compare_names_n(const char* a, const char* b, int16_t n)
{
    for (int16_t k = 0; k < n; ++k) {
        const int ca = std::tolower(static_cast<unsigned char>(a[k]));
        const int cb = std::tolower(static_cast<unsigned char>(b[k]));
        if (ca != cb)
            return static_cast<int16_t>(ca - cb);
        if (ca == 0)
            break;
    }
    return 0;
}

int16_t stereogram_begin_hook() { return 0; }
int16_t stereogram_end_hook() { return 0; }
