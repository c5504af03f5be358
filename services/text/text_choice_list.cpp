/*
 * Shows a list of choices in columns on the text screen and returns the index chosen, -1, or a
 * code from the caller's key routine. text_choice_list settles the starting choice, the column
 * width and the layout, then hands over to ChoiceList::run, which draws the screen and loops over
 * keys. Each key changes the current choice, the first visible one or the speed text; clamp_top
 * then brings the choice into view and only what changed is redrawn. The speed text lives in the
 * caller's buffer, so the caller can read what was typed after Enter.
 */
#include "services/text/text_choice_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "services/text/name_cells.h"
#include "services/text/text_drawing.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "state/keyword_state.h"

namespace {

// Rounds up, so a partly filled row counts: 10 choices in 4 columns need 3 rows. A divisor of zero
// or less returns the count instead of dividing.
int16_t ceil_div(int count, int by) { return static_cast<int16_t>(by <= 0 ? count : (count + by - 1) / by); }

// Writes lines centred as a block in the box from `left` over `width`.
void write_block(int16_t row, int16_t left, int16_t width, uint8_t color, const std::vector<std::string>& lines)
{
    size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, line.size());
    // One start column serves all lines, so they share a left edge and only the widest is truly
    // centred: 20 cells in a box of 80 start 30 cells in. A line wider than the box may give a
    // negative start, which is raised to 0 when writing.
    const int16_t start = static_cast<int16_t>(left + (width - static_cast<int>(widest)) / 2);
    for (size_t k = 0; k < lines.size(); ++k)
        text_write_at_body(static_cast<int16_t>(row + k), start < 0 ? 0 : start, color, lines[k].c_str());
}

// The state of one list while it is on screen. The pointers are borrowed and must outlive run().
// Between keys, top is a multiple of the column count and current lies on the visible page; a
// changed current needs clamp_top before anything is drawn.
struct ChoiceList {
    int16_t flags;
    const char* title;
    const char* heading;
    const char* instructions;
    int16_t count;
    const char* const* choices;
    const int16_t* attributes;
    int16_t width;
    ChoiceFormatRoutine format;
    char* speed;
    SpeedPromptRoutine speed_prompt;
    ChoiceKeyRoutine key_routine;
    // Above 0, the speed text is a path: it may hold this many bytes, accepts spaces and keeps its
    // capitals. At 0 the limit is SPEED_TEXT_MAX, spaces are ignored and capitals are lowered.
    int path_capacity;
    ChoiceListLayout layout;
    int16_t current = 0, top = 0;
    // Stays -1 when the caller's instructions replace the standard help lines, and draw_speed_line
    // then draws nothing.
    int16_t speed_row = -1;

    std::string text_of(int16_t index) const
    {
        // A format routine takes precedence over the choices array. Its buffer starts zeroed, so a
        // routine that writes nothing yields an empty text, as does a null entry in the array.
        if (format != nullptr) {
            char buffer[CHOICE_TEXT_SIZE] = {};
            format(index, buffer);
            return buffer;
        }
        return choices != nullptr && choices[index] != nullptr ? choices[index] : "";
    }
    bool blocked(int16_t index) const { return attributes != nullptr && (attributes[index] & CHOICE_HEADING) != 0; }
    int16_t page() const { return static_cast<int16_t>(layout.columns * layout.rows); }

    uint8_t color_of(int16_t index) const
    {
        const int bits = attributes != nullptr ? attributes[index] & 3 : 0;
        return text_colors[bits == 1 ? 9 : bits == 3 ? 11 : 10];
    }

    // The first choice that does not sort before the speed text, or the one
    // before it when it does not start with the text; the last when every
    // choice sorts before it.
    int16_t search(const char* text) const
    {
        // Only as many characters as were typed are compared, and the scan stops at the first
        // choice not below them, so it relies on sorted choices. With "alpha", "beta" and "delta",
        // typing "de" gives 2, while "c" stops at "delta" and steps back to 1.
        const int16_t n = static_cast<int16_t>(std::strlen(text));
        for (int16_t k = 0; k < count; ++k) {
            const std::string choice = text_of(k);
            const int16_t order = compare_names_n(choice.c_str(), text, n);
            if (order >= 0)
                return order != 0 && k > 0 ? static_cast<int16_t>(k - 1) : k;
        }
        return static_cast<int16_t>(count - 1);
    }

    void clamp_top()
    {
        const int16_t a = layout.columns;
        // The highest top that still fills the page with the last rows: 23 choices in 5 columns
        // and 3 rows take 5 rows, so 25 - 15 = 10. It is zero or less when everything fits, and
        // top then becomes 0.
        int16_t highest = static_cast<int16_t>(a * ceil_div(count, a) - page());
        if (top > highest)
            top = highest;
        if (top < 0)
            top = 0;
        // Scrolling goes by whole rows, because any other step would shift each choice into a
        // different column.
        while (current < top)
            top = static_cast<int16_t>(top - a);
        while (current >= top + page())
            top = static_cast<int16_t>(top + a);
    }

    void draw_choice(int16_t index)
    {
        // The place on the page runs row by row: with top 10 and 5 columns, choice 17 is k = 7,
        // the second row and third column. Only choices on the visible page may be passed in.
        const int16_t k = static_cast<int16_t>(index - top);
        const int16_t row = static_cast<int16_t>(layout.top_row + k / layout.columns);
        const int16_t column = static_cast<int16_t>(layout.list_left + layout.pitch * (k % layout.columns));
        std::string text = name_cells(text_of(index));
        // Padding to the full width wipes the old highlight and any longer text beneath. Cutting
        // here cannot split a character, since name_cells has already made each one a single byte.
        text.resize(static_cast<size_t>(std::max<int16_t>(width, 0)), ' ');
        text_write_at_body(row, column, index == current ? text_colors[14] : color_of(index), text.c_str());
    }

    void draw_page()
    {
        const ChoiceListLayout& l = layout;
        // The rows of the list are blanked unless flag 2 keeps them.
        if ((flags & 2) == 0)
            for (int16_t r = 0; r < l.rows; ++r)
                text_write_at_body(static_cast<int16_t>(l.top_row + r), l.list_left, text_colors[9],
                                   std::string(static_cast<size_t>(std::max(0, l.box_width - 2 * l.gap)), ' ').c_str());
        // As long as "(more)", so it erases a marker left from an earlier page. The upper marker
        // shares its row with the heading and is left out when there is one.
        const std::string blank(6, ' ');
        if (heading == nullptr || *heading == '\0')
            text_write_at_body(static_cast<int16_t>(l.top_row - 1), l.list_left, text_colors[9],
                               top > 0 ? "(more)" : blank.c_str());
        for (int16_t k = 0; k < page() && top + k < count; ++k)
            draw_choice(static_cast<int16_t>(top + k));
        text_write_at_body(static_cast<int16_t>(l.top_row + l.rows), l.list_left, text_colors[9],
                           top + page() < count ? "(more)" : blank.c_str());
    }

    void draw_screen(bool first)
    {
        const ChoiceListLayout& l = layout;
        blank_text_screen();
        const int16_t box_top = static_cast<int16_t>(l.top_row - l.title_lines - 1);
        paint_text_rows(box_top, static_cast<int16_t>(l.top_row + l.rows), l.box_left, l.box_width, text_colors[9]);
        write_block(box_top, l.box_left, l.box_width, text_colors[11], split_text_lines(title));
        if (heading != nullptr && *heading != '\0')
            text_write_at_body(static_cast<int16_t>(l.top_row - 1), l.list_left, text_colors[10], heading);
        int16_t r = static_cast<int16_t>(l.top_row + l.rows + 1);
        if (l.top_row + l.rows < 19)
            ++r;
        // The standard help lines appear when the caller gives no instructions or sets flag 8,
        // which shows both. The speed text gets its row only in this case.
        const bool lines = instructions == nullptr || *instructions == '\0' || (flags & 8) != 0;
        if (lines) {
            if (speed != nullptr) {
                speed_row = r;
                // The starting text has already done its work in text_choice_list, which searched
                // for it. A redraw asked for by the key routine passes false, so what the user has
                // typed survives it.
                if (first)
                    speed[0] = '\0';
                r = static_cast<int16_t>(r + (r < 21 ? 2 : 1));
                text_write_centered(r, 0, 80, text_colors[7],
                                    "Use the cursor keys or type a value to make a selection");
            } else {
                text_write_centered(r, 0, 80, text_colors[7], "Use the cursor keys to highlight your selection");
            }
            ++r;
            const char* bottom = (flags & 2) != 0 ? "Press ENTER for highlighted choice, or F1 for help"
                                 : (flags & 4) != 0
                                     ? "Press ENTER for highlighted choice, ESCAPE to back out, or F1 for help"
                                     : "Press ENTER for highlighted choice, or ESCAPE to back out";
            text_write_centered(r, 0, 80, text_colors[7], bottom);
            ++r;
        }
        if (instructions != nullptr && *instructions != '\0') {
            // With flag 8 the caller's lines follow the standard ones; without it they begin
            // directly below the list.
            int16_t row = (flags & 8) != 0 ? r : static_cast<int16_t>(l.top_row + l.rows + 1);
            for (const std::string& line : split_text_lines(instructions))
                text_write_centered(row++, 0, 80, text_colors[7], line.c_str());
        }
        draw_page();
    }

    // The speed-key line; the caret follows the typed text.
    void draw_speed_line()
    {
        if (speed == nullptr || speed_row < 0)
            return;
        text_write_at_body(speed_row, 0, text_colors[7], std::string(80, ' ').c_str());
        int16_t caret_row = 1, caret_col = 1;
        if (speed[0] != '\0') {
            const std::string choice = text_of(current);
            // Tells whether the highlighted choice starts with the typed text. The prompt routine
            // receives it and may choose its label by it.
            const int16_t match =
                compare_names_n(choice.c_str(), speed, static_cast<int16_t>(std::strlen(speed))) == 0 ? 1 : 0;
            int16_t label;
            if (speed_prompt != nullptr) {
                label = speed_prompt(speed_row, 16, text_colors[15], speed, match);
            } else {
                text_write_at_body(speed_row, 16, text_colors[15], "Speed key string");
                label = 16;
            }
            // A path longer than the field shows its end, where the caret is.
            const std::string cells = name_cells(speed);
            const size_t length = cells.size();
            // One cell fewer than the field is shown, which leaves room for the caret behind the
            // last character. Without a path capacity nothing is skipped at the front.
            const size_t first = length > size_t(SPEED_TEXT_MAX) - 1 && path_capacity > 0
                                     ? length - (size_t(SPEED_TEXT_MAX) - 1)
                                     : 0;
            std::string shown = cells.substr(first);
            shown.resize(SPEED_TEXT_MAX, ' ');
            const int16_t column = static_cast<int16_t>(16 + label + 2);
            text_write_at_body(speed_row, column, text_colors[16], shown.c_str());
            caret_row = speed_row;
            caret_col = static_cast<int16_t>(column + length - first);
            // A long label can push the caret past the window's edge; it then goes to the same
            // resting place as when nothing is typed.
            if (caret_col >= TEXT_COLUMNS) {
                caret_row = 1;
                caret_col = 1;
            }
        }
        text_place_cursor(caret_row, caret_col);
        // The caret shows after typed text (an underline).
        text_window_move_caret(caret_col, caret_row, speed[0] != '\0' ? 1 : 0);
    }

    // Steps from the current choice; past headings and, off either end,
    // back the fallback way.
    void move(int step, int fallback)
    {
        int index = current + step;
        if (index >= 0 && index < count) {
            while (index >= 0 && index < count && blocked(static_cast<int16_t>(index)))
                index += step;
        }
        // A step off either end lands on the first or last choice and searches on in the fallback
        // direction. With 10 choices in 3 columns, Down from 8 aims at 11 and lands on 9; if 9 is
        // a heading, the scan goes back to 8.
        if (index < 0 || index >= count) {
            index = index < 0 ? 0 : count - 1;
            step = fallback;
        }
        while (index >= 0 && index < count && blocked(static_cast<int16_t>(index)))
            index += step;
        if (index < 0 || index >= count)
            return;   // nothing choosable that way
        current = static_cast<int16_t>(index);
    }

    int16_t run()
    {
        const int16_t a = layout.columns;
        top = 0;
        // Scrolls until the starting choice is visible and, while more follows below, no further
        // down than half a page. With one column, 10 rows, 30 choices and choice 12, top stops at
        // 7.
        while (current >= top + page() || (current > top + page() / 2 && top + page() < count))
            top = static_cast<int16_t>(top + a);
        draw_screen(true);
        for (;;) {
            draw_speed_line();
            const int16_t key = speed != nullptr ? text_wait_key_at(-2, -2) : text_wait_key();
            const int16_t before = current, top_before = top;
            // Stays true for the cursor keys, even when the highlight cannot move, and the speed
            // text is then cleared below. Enter and Escape return before that, so the typed text
            // is still there for the caller.
            bool moved = true;
            switch (key) {
            case keys::enter:
            case keys::keypad_enter:
                return current;
            case keys::escape:
                return -1;
            case keys::up:
            case keys::ctrl_up: move(-a, 1); break;
            case keys::down:
            case keys::ctrl_down: move(a, -1); break;
            case keys::left:
            case keys::ctrl_left:
                if (a > 1) move(-1, 1);
                break;
            case keys::right:
            case keys::ctrl_right:
                if (a > 1) move(1, -1);
                break;
            case keys::page_up:
                if (count > page()) {
                    // The page and the choice move by the same amount, so the highlight tends to
                    // keep its place on screen; clamp_top corrects top at the ends of the list.
                    top = static_cast<int16_t>(top - page());
                    move(-page(), 1);
                }
                break;
            case keys::page_down:
                if (count > page()) {
                    top = static_cast<int16_t>(top + page());
                    move(page(), -1);
                }
                break;
            case keys::ctrl_home:
                // Starting just outside the list makes move() test the first choice too and skip
                // headings after it. If it finds nothing, current is still -1 and the old choice
                // is put back; Ctrl-End does the same from the other end.
                current = -1;
                move(1, 1);
                if (current < 0) current = before;
                break;
            case keys::ctrl_end:
                current = count;
                move(-1, -1);
                if (current >= count) current = before;
                break;
            default: {
                moved = false;
                if (key_routine != nullptr) {
                    // The routine sees only keys not handled above, so it cannot take over Enter,
                    // Escape or the cursor keys. It gets the key before the speed text does: 0
                    // passes it on, -1 redraws the screen, and other values end the list.
                    const int16_t result = key_routine(key, current);
                    if (result == -1) {
                        draw_screen(false);
                        continue;
                    }
                    if (result != 0)
                        return result;
                }
                if (speed == nullptr)
                    break;
                // The text is UTF-8: Backspace takes its last whole
                // character, a code page 437 letter goes in as its UTF-8
                // bytes while they fit.
                size_t length = std::strlen(speed);
                // Counted in bytes without the terminator, so the caller's buffer needs one byte
                // more. A character of several bytes goes in whole or not at all.
                const size_t room = path_capacity > 0 ? size_t(path_capacity) : size_t(SPEED_TEXT_MAX);
                const std::string typed = typed_character_utf8(key);
                if (key == keys::backspace && length > 0) {
                    length = utf8::previous(speed, length);
                    speed[length] = '\0';
                } else if (!typed.empty() && (path_capacity > 0 || key != ' ') && length + typed.size() <= room) {
                    // Outside a path, capitals go in in lower case.
                    for (char c : typed)
                        speed[length++] = path_capacity == 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                    speed[length] = '\0';
                }
                // When Backspace empties the text the highlight stays where it is, since a search
                // for nothing would match the first choice.
                if (length > 0)
                    current = search(speed);
                break;
            }
            }
            if (moved && speed != nullptr)
                speed[0] = '\0';
            clamp_top();
            // A scroll changes the whole page; otherwise repainting the old and the new choice is
            // enough to move the highlight.
            if (top != top_before) {
                draw_page();
            } else if (current != before) {
                draw_choice(before);
                draw_choice(current);
            }
        }
    }
};

}   // namespace

ChoiceListLayout choice_list_layout(int16_t flags, const char* title, const char* instructions, int16_t count,
                                    int16_t columns, int16_t rows, int16_t width, bool with_speed_text)
{
    ChoiceListLayout l{};
    const std::vector<std::string> title_lines = split_text_lines(title);
    l.title_lines = static_cast<int16_t>(title_lines.size());
    for (const std::string& line : title_lines)
        l.title_width = std::max<int16_t>(l.title_width, static_cast<int16_t>(line.size()));
    // Counts the rows of a 25-row screen that the list cannot use. A two-line title gives 6, one
    // line of instructions makes 7, flag 8 adds 2 and a speed text 1, so 10 are reserved and 15
    // remain.
    int h = l.title_lines > 0 ? l.title_lines + 4 : 3;
    if (instructions != nullptr && *instructions != '\0') {
        h += 1 + static_cast<int>(std::count(instructions, instructions + std::strlen(instructions), '\n'));
        if ((flags & 8) != 0)
            h += 2;
    } else {
        h += 2;
    }
    if (with_speed_text)
        h += 1;
    l.reserved_rows = static_cast<int16_t>(h);
    const int avail = 25 - h;
    l.available_rows = static_cast<int16_t>(avail);
    int a, m;
    if (columns != 0) {
        a = columns;
        m = std::min(avail, static_cast<int>(rows));
    } else if (count > avail - 2) {
        a = 60 / (width + 1);
        if (a == 0 || ceil_div(count, a) > avail - 2) {
            a = std::max(1, 80 / (width + 1));
            m = std::min<int>(ceil_div(count, a), avail);
        } else {
            m = ceil_div(count, a);
        }
    } else {
        a = 1;
        m = count;
    }
    // The gap shrinks as the columns fill the screen: 5 columns of width 12 leave 77 / 5 - 12 = 3,
    // and one column of width 76 leaves 1. The box also widens to hold the title, up to 80.
    int g = std::min(77 / a - width, 3);
    int p = width + g;
    int box = std::min(std::max(a * p + g, l.title_width + 2), 80);
    if (box <= 70 && a == 2) {
        ++box;
        ++p;
    }
    l.columns = static_cast<int16_t>(a);
    l.rows = static_cast<int16_t>(m);
    l.gap = static_cast<int16_t>(g);
    l.pitch = static_cast<int16_t>(p);
    l.box_width = static_cast<int16_t>(box);
    // The first term moves narrow boxes a little left of centre: a box of 40 starts at -2 + 20 =
    // 18, while one of 78 gets no shift and starts at 1.
    l.box_left = static_cast<int16_t>((box - 90) / 20 + (80 - box) / 2);
    l.list_left = static_cast<int16_t>(l.box_left + g);
    const int v = 25 - h - m;
    // Half the spare rows go above the list, less an eighth that lifts it slightly. With 10 spare
    // rows and a two-line title, the list starts at 5 + 2 - 1 + 3 = 9.
    l.top_row = static_cast<int16_t>(v / 2 + l.title_lines - v / 8 + 3);
    return l;
}

int16_t text_choice_list(int16_t flags, const char* title, const char* heading, const char* instructions,
                         int16_t count, const char* const* choices, const int16_t* attributes, int16_t columns,
                         int16_t rows, int16_t width, int16_t current, ChoiceFormatRoutine format,
                         char* speed_text, SpeedPromptRoutine speed_prompt, ChoiceKeyRoutine key_routine,
                         int path_capacity)
{
    ChoiceList list{flags, title, heading, instructions, count, choices, attributes, width, format,
                    speed_text, speed_prompt, key_routine, path_capacity, {}};
    if (count <= 0)
        return -1;
    if (speed_text != nullptr) {
        // Ends the text at its limit before it is read, so the buffer must hold one byte more than
        // that limit. A non-empty text then overrides the current choice passed in.
        speed_text[path_capacity > 0 ? path_capacity : SPEED_TEXT_MAX] = '\0';
        if (speed_text[0] != '\0')
            current = list.search(speed_text);
    }
    if (current < 0)
        current = 0;
    // Headings cannot be highlighted, so the start moves down to the next choice. If only headings
    // follow, the result is -1, the same as Escape.
    while (current < count && list.blocked(current))
        ++current;
    if (current >= count)
        return -1;
    list.current = current;
    // A width of 0 asks for the longest choice, counted in characters, since draw_choice uses one
    // cell for each. This must come before the layout, which is worked out from the width.
    if (list.width == 0)
        for (int16_t k = 0; k < count; ++k)
            list.width = std::max<int16_t>(list.width, static_cast<int16_t>(name_width(list.text_of(k))));
    // The title and heading may hold names: they are laid out and shown as
    // their cells.
    const std::string title_cells = name_cells(title != nullptr ? title : "");
    const std::string heading_cells = name_cells(heading != nullptr ? heading : "");
    // The layout measures lines in bytes, which equals columns only after conversion to cells.
    // Both strings are locals that stay alive until run() returns.
    list.title = title_cells.c_str();
    list.heading = heading_cells.c_str();
    list.layout = choice_list_layout(flags, list.title, instructions, count, columns, rows, list.width,
                                     speed_text != nullptr);
    return list.run();
}
