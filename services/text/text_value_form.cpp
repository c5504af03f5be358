/*
 * Shows a column of labelled values on the text screen, lets each be edited in place, and writes
 * the accepted edits straight into the caller's array. text_value_form turns yes/no rows into
 * lists, fits the extra text and opens the current entry if it has to scroll; Form::layout must
 * then fix the positions before draw_extra and run use them. The loop in run hands one row at a
 * time to a field editor, passes the text to store_edited and acts on the key that ended the edit.
 * The key mask and the scroll position are globals, shared with the key filters and kept across
 * calls. The string prompts at the end draw one field without a Form.
 */
#include "services/text/text_value_form.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/later_routines.h"
#include "services/messages.h"
#include "services/number_text.h"
#include "services/text/name_cells.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_drawing.h"
#include "services/text/text_screens.h"
#include "state/action_flags.h"
#include "state/keyword_state.h"

// Set by text_value_form for the length of one form and put back afterwards; fkey_enabled reads it
// on behalf of the filters and the form loops.
int16_t value_form_fkey_mask = 0;
int16_t entry_scroll_row = 0, entry_scroll_col = 0;

namespace {

// The index is the answer, 0 for no and 1 for yes. Converted rows keep a pointer to this array
// after the form has returned, so it needs static lifetime.
const char* const yes_no_words[2] = {"no", "yes"};
// Finding this character in the box's text tells that a line is cut: it makes an entry scroll
// although all its lines fit, and it is what allows a move to the right.
constexpr char CUT_MARK = 17;

std::vector<std::string> split_text_lines_of(const std::string& text) { return split_text_lines(text.c_str()); }

// Besides PROMPT_TEXT_ROW and above, this takes the plain codes above 's' except 'y', so a new
// letter type there would be treated as text unless it is excluded here.
bool is_text_row(uint16_t type) { return type >= PROMPT_TEXT_ROW || (type > 's' && type != 'y'); }

// The cells reserved for a row's value. layout sizes the value column by it, draw_row pads to it
// and the editors get it as their field width, so the three agree.
int16_t display_width(const PromptValue& value)
{
    switch (value.type) {
    case 'd':
    case 'D': return 20;
    case 'f': return 14;
    case 'i': return 6;
    case 'L': return 10;
    case 's': return 15;
    case 'l': return value.list.width;
    case 'y': return 3;
    case '*': return 0;
    // The low byte is the width: PROMPT_TEXT_ROW + 13 is 269, and 269 & 0xFF gives 13. A width
    // above 255 does not fit this coding.
    default: return is_text_row(value.type) ? static_cast<int16_t>(value.type & 0xFF) : 0;
    }
}

// Serves twice: as the mode given to the field editor, and in store_edited to tell whether the
// text has to be a number and whether it has to be a whole one.
int16_t editor_mode(uint16_t type)
{
    switch (type) {
    case 'd': return FIELD_NUMERIC | FIELD_FULL_CONSTANTS;
    case 'D': return FIELD_NUMERIC | FIELD_INTEGER | FIELD_FULL_CONSTANTS;
    case 'f': return FIELD_NUMERIC;
    case 'i':
    case 'L': return FIELD_NUMERIC | FIELD_INTEGER;
    default: return 0;
    }
}

// The longest text of a text row.
int text_capacity(const PromptValue& value) { return std::max<int>(value.type & 0xFF, value.text_capacity); }

// Both bounds are inclusive. With a range set, a NaN fails both comparisons and is refused.
bool in_range(const PromptValue& value, double x) { return !value.ranged || (x >= value.low && x <= value.high); }

// Stores an edited text into its row; an invalid number keeps the
// previous value.  False when the text of a number row is no number: a
// real row takes what is_number_text takes, a whole-number row its sign and
// digits only.
bool store_edited(PromptValue& value, const char* text)
{
    const int16_t mode = editor_mode(value.type);
    // This is the one case that returns false. A number that is well formed but out of range
    // returns true further down, so the row quietly goes back to its former value and does not
    // hold up Enter.
    if ((mode & FIELD_NUMERIC) != 0 && !is_number_text(text, (mode & FIELD_INTEGER) != 0))
        return false;
    switch (value.type) {
    case 'd':
    case 'f': {
        double x = std::strtod(text, nullptr);
        if (value.type == 'f') {
            // The limit is the largest finite float, tested before the cast because converting a
            // larger double is undefined. Typing 1e39 leaves the former value.
            if (std::isfinite(x) && std::fabs(x) > 3.4028234663852886e38)
                break;   // no single-precision value
            x = static_cast<float>(x);
        }
        // For an 'f' row the range test sees the value already rounded to single precision, which
        // is also what gets stored.
        if (std::isfinite(x) && in_range(value, x))
            value.number = x;
        break;
    }
    case 'D':
    case 'i':
    case 'L': {
        // strtoll reports overflow through errno but does not clear it on success, so an old
        // ERANGE would otherwise reject a good number.
        errno = 0;
        const long long n = std::strtoll(text, nullptr, 10);
        if (errno == ERANGE)
            break;
        // A 'D' row is held to the 32-bit range too, although it is stored as a double: 3000000000
        // typed there keeps the former value.
        const long long low = value.type == 'i' ? INT16_MIN : INT32_MIN;
        const long long high = value.type == 'i' ? INT16_MAX : INT32_MAX;
        if (n < low || n > high || !in_range(value, static_cast<double>(n)))
            break;
        if (value.type == 'i')
            value.integer = static_cast<int16_t>(n);
        else if (value.type == 'L')
            value.long_value = static_cast<int32_t>(n);
        else
            value.number = static_cast<double>(n);
        break;
    }
    case 's':
        std::snprintf(value.text, sizeof value.text, "%s", text);
        break;
    case 'l':
        // A text that matches no word selects the first one. The loop runs to the end, so of two
        // equal words the later one is chosen.
        value.list.current = 0;
        for (int16_t k = 0; k < value.list.count; ++k)
            if (std::strcmp(value.list.words[k], text) == 0)
                value.list.current = k;
        break;
    default:
        // The write can take text_capacity + 1 bytes with the terminator, so the caller's buffer
        // must be that large; a row without a buffer is passed over.
        if (is_text_row(value.type) && value.far_text != nullptr)
            std::snprintf(value.far_text, static_cast<size_t>(text_capacity(value) + 1), "%s", text);
        break;
    }
    return true;
}

// A request of the engine loop waits (a command, a calculation, the end).
bool request_waits()
{
    return command_pending != 0 || calc_requested != 0 || reinit_requested != 0 || quit_requested != 0 ||
           save_requested != 0 || print_requested != 0 || load_requested != 0 || starfield_requested != 0;
}

bool fkey_enabled(int16_t key)
{
    // F2 is key 1060 and F10 is 1068, so subtracting 1058 gives the bit number: F2 tests bit 2
    // (mask 4) and F10 bit 10 (mask 1024). The range test comes first and keeps the shift count
    // within 2 to 10.
    return key >= keys::f2 && key <= keys::f10 && (value_form_fkey_mask & (1 << (key - 1058))) != 0;
}

// The same eight keys as the switch in EntryBox::scroll; a key added to one needs adding to the
// other.
bool is_scroll_key(int16_t key)
{
    switch (key) {
    case keys::ctrl_left:
    case keys::ctrl_right:
    case keys::ctrl_end:
    case keys::ctrl_page_down:
    case keys::ctrl_home:
    case keys::ctrl_page_up:
    case keys::ctrl_up:
    case keys::ctrl_down: return true;
    default: return false;
    }
}

// The box of entry text that a formula, L-system or IFS form can scroll.
struct EntryBox {
    FILE* stream = nullptr;
    // Measuring and copying both move the stream on, so window seeks back to this offset each
    // time.
    long entry_start = 0;
    int16_t lines = 0;       // lines of the entry
    // Rows scroll between 0 and this value, which puts the entry's last line on the last row of
    // the box.
    int16_t largest = 0;     // the largest first line
    bool scrolls = false;
    // Refreshed by window and read by scroll, so it describes the text drawn last.
    bool cut_in_view = false;

    ~EntryBox()
    {
        if (stream != nullptr)
            std::fclose(stream);
    }

    bool measure()
    {
        lines = measure_entry_lines(stream);
        return lines >= 0;
    }

    // Decides whether the box scrolls. The stream stays open only if it does; otherwise it is
    // closed, scrolls stays false and the caller shows the plain extra text.
    void open(int16_t box_rows, const std::string& extra)
    {
        stream = open_current_type_entry();
        if (stream == nullptr)
            return;
        entry_start = std::ftell(stream);
        const int16_t shown = static_cast<int16_t>(box_rows - 2);
        // measure has to run first, since it sets the line count compared after it. An entry stays
        // static if it has no end, or if it fits, is at position 0,0 and has no cut line; a kept
        // position other than 0,0 makes even a short entry scroll.
        if (!measure() ||
            (entry_scroll_row == 0 && entry_scroll_col == 0 && lines <= shown &&
             extra.find(CUT_MARK) == std::string::npos)) {
            std::fclose(stream);
            stream = nullptr;
            return;
        }
        scrolls = true;
        // The frame takes two of the rows: 30 lines in a box of 12 rows show 10 at a time, and 30
        // - 12 + 2 gives 20 as the last first line.
        largest = static_cast<int16_t>(std::max(0, lines - box_rows + 2));
        // The row may have been left by a longer entry and is brought back into range here.
        entry_scroll_row = std::min(entry_scroll_row, largest);
    }

    // Returns the text at the current scroll position, for the given number of lines inside the
    // frame.
    std::string window(int16_t shown)
    {
        std::vector<char> buffer(static_cast<size_t>(shown) * 80 + 8);
        std::fseek(stream, entry_start, SEEK_SET);
        copy_entry_window(stream, buffer.data(), shown, entry_scroll_row, entry_scroll_col);
        std::string text = buffer.data();
        cut_in_view = text.find(CUT_MARK) != std::string::npos;
        return text;
    }

    // Moves the view for a scroll key; true when it moved.
    bool scroll(int16_t key, int16_t box_rows)
    {
        const int16_t page = static_cast<int16_t>(box_rows - 2);
        const int16_t row = entry_scroll_row, col = entry_scroll_col;
        // Takes an int so that a page step past either end is computed first and limited
        // afterwards.
        auto clamp = [&](int v) { return static_cast<int16_t>(std::clamp(v, 0, static_cast<int>(largest))); };
        switch (key) {
        case keys::ctrl_up: entry_scroll_row = clamp(row - 1); break;
        case keys::ctrl_down: entry_scroll_row = clamp(row + 1); break;
        case keys::ctrl_page_up: entry_scroll_row = clamp(row - page); break;
        case keys::ctrl_page_down: entry_scroll_row = clamp(row + page); break;
        case keys::ctrl_home: entry_scroll_row = entry_scroll_col = 0; break;
        case keys::ctrl_end:
            entry_scroll_row = largest;
            entry_scroll_col = 0;
            break;
        case keys::ctrl_left:
            if (col > 0) --entry_scroll_col;
            break;
        case keys::ctrl_right:
            // The column has no fixed upper limit; it stops growing once the text in view has no
            // cut line.
            if (cut_in_view) ++entry_scroll_col;
            break;
        default: break;
        }
        // Comparing with the old position lets the caller skip the redraw when a key had no
        // effect.
        return row != entry_scroll_row || col != entry_scroll_col;
    }
};

// The state of one running form. labels and values belong to the caller and are edited in place,
// so they must outlive it; title_lines and extra_lines are its own copies.
struct Form {
    std::vector<std::string> title_lines;
    std::vector<std::string> extra_lines;
    int16_t count = 0;
    const char* const* labels = nullptr;
    PromptValue* values = nullptr;
    int16_t x = 0;   // rows of the extra box
    int16_t first_value_row = 0, instruction_row = 0, extra_top = 0;
    int16_t label_col = 0, value_col = 0, value_width = 0;
    int16_t box_left = 0, box_width = 0;
    int16_t extra_left = 0, extra_width = 0;
    EntryBox entry;

    bool editable(int16_t k) const { return values[k].type != '*'; }
    int16_t row_of(int16_t k) const { return static_cast<int16_t>(first_value_row + k); }

    // Fixes all positions, then clears the screen and draws the title and the values. One title
    // line, three rows and no extra box give e = 18 and f = 9 - 2 = 7: title on row 7, value band
    // on rows 8 to 12 with the values on 9 to 11, instructions from row 14.
    void layout()
    {
        const int16_t t = static_cast<int16_t>(title_lines.size());
        const int16_t e = static_cast<int16_t>(22 - t - count - x);
        // About three eighths of the free rows go above the form, so it sits somewhat higher than
        // the middle.
        const int16_t f = static_cast<int16_t>(e / 2 - e / 8);
        first_value_row = static_cast<int16_t>(f + t + 1);
        int16_t title_top = static_cast<int16_t>(f + 1);
        int16_t value_top = static_cast<int16_t>(f + t + 1);
        // With rows to spare the title moves up by one, which leaves a blank band row between it
        // and the first value.
        if (f > 1) {
            title_top = f;
            value_top = static_cast<int16_t>(f + t);
        }
        int16_t h = static_cast<int16_t>(first_value_row + count);
        int16_t value_bottom = static_cast<int16_t>(h - 1);
        // The blank band row below the values, and the gap before the instructions, are added only
        // while the rows last.
        if (h + x < 22) {
            value_bottom = h;
            h = static_cast<int16_t>(h + (h + x < 21 ? 2 : 1));
        }
        instruction_row = h;
        extra_top = static_cast<int16_t>(h + 2 + (count > 1 ? 1 : 0));
        if (extra_top + 1 + x < 25)
            ++extra_top;

        int16_t label_width = 0, comment_width = 0;
        value_width = 0;
        for (int16_t k = 0; k < count; ++k) {
            const int16_t length = static_cast<int16_t>(std::strlen(labels[k]));
            // Comment rows have no value beside them, so they are measured apart and compete with
            // the width of label plus value.
            if (editable(k))
                label_width = std::max(label_width, length);
            else
                comment_width = std::max(comment_width, length);
            value_width = std::max(value_width, display_width(values[k]));
        }
        // Two cells separate label and value and four are margin, up to 80 in all. Labels of 20
        // and values of 14 give o = 40, label_col 22 and value_col 44 before the shift below.
        const int16_t o = static_cast<int16_t>(
            std::min(std::max(value_width + label_width + 2, static_cast<int>(comment_width)) + 4, 80));
        label_col = static_cast<int16_t>((80 - o) / 2 + 2);
        value_col = static_cast<int16_t>((80 - o) / 2 + o - 2 - value_width);
        box_width = static_cast<int16_t>(o + 2);
        box_left = static_cast<int16_t>((80 - o) / 2 - 1);
        // Near the full width there is no room for the extra cell on each side.
        if (o > 76) {
            box_width = o;
            box_left = static_cast<int16_t>((80 - o) / 2);
        }
        size_t m = 0;
        // Title lines are already converted to cells, so their size is their width; extra lines
        // are still raw text and need name_width.
        for (const std::string& line : title_lines)
            m = std::max(m, line.size());
        for (const std::string& line : extra_lines)
            m = std::max(m, name_width(line));
        // Long title or extra lines widen the box about its middle: with 60 cells and a box of 42,
        // widen is 22 and the left edge moves 11 to the left. The label and value columns stay
        // where they are.
        if (static_cast<int>(m) + 4 > box_width) {
            const int16_t widen =
                static_cast<int16_t>(static_cast<int>(m) + 4 > 80 ? 80 - box_width : static_cast<int>(m) + 4 - box_width);
            box_width = static_cast<int16_t>(box_width + widen);
            box_left = static_cast<int16_t>(box_left - widen / 2);
        }
        // Moves narrow boxes a little left of centre: 2 columns for a width of 42, none for 80.
        // Box, labels and values must move together.
        const int16_t shift = static_cast<int16_t>((90 - box_width) / 20);
        box_left = static_cast<int16_t>(box_left - shift);
        label_col = static_cast<int16_t>(label_col - shift);
        value_col = static_cast<int16_t>(value_col - shift);

        // Drawing.
        blank_text_screen();
        paint_text_rows(title_top, static_cast<int16_t>(title_top + t - 1), box_left, box_width, text_colors[11]);
        for (int16_t k = 0; k < t; ++k)
            text_write_centered(static_cast<int16_t>(title_top + k), box_left, box_width, text_colors[11],
                                title_lines[static_cast<size_t>(k)].c_str());
        paint_text_rows(value_top, value_bottom, box_left, box_width, text_colors[9]);
        for (int16_t k = 0; k < count; ++k)
            draw_row(k, nullptr);
    }

    // Draws the frame and the given lines. It is called again with a new window after each scroll,
    // so it takes the lines as an argument and does not read extra_lines.
    void draw_extra(const std::vector<std::string>& lines)
    {
        if (x == 0)
            return;
        size_t widest = 0;
        for (const std::string& line : lines)
            widest = std::max(widest, name_width(line));
        // A scrolling box has a fixed width, since one fitted to each window would leave parts of
        // the last frame on the screen.
        extra_width = entry.scrolls ? 76 : static_cast<int16_t>(std::min<size_t>(widest + 2, 80));
        extra_left = static_cast<int16_t>((80 - extra_width) / 2);
        const uint8_t frame = text_colors[7];
        std::string top(static_cast<size_t>(extra_width), '\xC4'), bottom = top;
        top.front() = '\xDA';
        top.back() = '\xBF';
        bottom.front() = '\xC0';
        bottom.back() = '\xD9';
        text_write_at_body(extra_top, extra_left, frame, top.c_str());
        for (int16_t k = 1; k < x - 1; ++k) {
            const int16_t row = static_cast<int16_t>(extra_top + k);
            // Every inner row is written blank first, which wipes what the previous window showed
            // there.
            std::string middle(static_cast<size_t>(extra_width), ' ');
            middle.front() = middle.back() = '\xB3';
            text_write_at_body(row, extra_left, frame, middle.c_str());
            const size_t line = static_cast<size_t>(k - 1);
            // The entry's text may hold names and comments in any script.
            if (line < lines.size() && !lines[line].empty())
                text_write_centered(row, static_cast<int16_t>(extra_left + 1), static_cast<int16_t>(extra_width - 2),
                                    text_colors[8], name_cells(lines[line]).c_str());
        }
        text_write_at_body(static_cast<int16_t>(extra_top + x - 1), extra_left, frame, bottom.c_str());
    }

    // With typed null the stored value is shown, otherwise the given text as it stands, even if it
    // was refused. A label_color of 0 means the normal colour.
    void draw_row(int16_t k, const char* typed, uint8_t label_color = 0)
    {
        const uint8_t color = label_color != 0 ? label_color : text_colors[9];
        if (!editable(k)) {
            text_write_at_body(row_of(k), label_col, color, labels[k]);
            return;
        }
        // A label too long for the 80 columns is cut so that one blank
        // column stands between it and its value.
        const size_t room = static_cast<size_t>(std::max(0, value_col - 1 - label_col));
        text_write_at_body(row_of(k), label_col, color, std::string(labels[k]).substr(0, room).c_str());
        char formatted[96];
        if (typed == nullptr)
            format_prompt_value(formatted, values[k]);
        // A text row shows its name's first characters, as many as its
        // width holds.
        const bool text_row = is_text_row(values[k].type) && values[k].far_text != nullptr;
        std::string shown = name_cells(typed != nullptr ? typed : text_row ? values[k].far_text : formatted);
        // Cuts a long text and pads a short one to the full field, so that nothing of the former
        // value remains beside it.
        shown.resize(static_cast<size_t>(display_width(values[k])), ' ');
        text_write_at_body(row_of(k), value_col, text_colors[9], shown.c_str());
    }

    // False means that nothing was redrawn: the box is static or already at its end.
    bool scroll(int16_t key)
    {
        if (!entry.scrolls || !entry.scroll(key, x))
            return false;
        draw_extra(split_text_lines_of(entry.window(static_cast<int16_t>(x - 2))));
        return true;
    }

    // Stands in for the edit loop when there are only comment rows or none at all. It returns the
    // same codes as run, and keys it has no use for are ignored.
    int16_t wait_without_fields()
    {
        text_write_centered(instruction_row, 0, 80, text_colors[7], "No changeable parameters;");
        text_write_centered(static_cast<int16_t>(instruction_row + 1), 0, 80, text_colors[7],
                            help_topic <= 0 ? "Press ENTER to exit"
                                            : "Press ENTER to exit, ESC to back out, F1 for help");
        text_place_cursor(1, 1);
        for (;;) {
            int16_t key = 0;
            if (text_poll_key(0) != 0) {
                key = text_poll_key(1);
            } else {
                // Something other than a key of this screen (a command
                // waiting, the text window gone) backs the form out.
                if (request_waits() || !text_window_state_open())
                    return -1;
                // With no request waiting, the event wait over a text
                // screen is the wait for its next key, which it hands back.
                key = wait_for_event();
            }
            if (key == keys::enter || key == keys::keypad_enter)
                return 13;
            if (key == keys::escape)
                return -1;
            if (fkey_enabled(key))
                return key;
            if (is_scroll_key(key))
                scroll(key);
        }
    }

    static bool text_window_state_open();

    // Edits one row after another until Enter, Escape or an enabled function key ends the form.
    // From here on at least one row is editable, which the row stepping below depends on.
    int16_t run()
    {
        int16_t current = 0;
        while (current < count && !editable(current))
            ++current;
        if (current >= count)
            return wait_without_fields();
        const int16_t row = instruction_row;
        if (count > 1)
            text_write_centered(row, 0, 80, text_colors[7],
                                "Use \x18 and \x19 to select values to change");
        text_write_centered(static_cast<int16_t>(row + 2), 0, 80, text_colors[7],
                            help_topic <= 0 ? "Press ENTER when finished (or ESCAPE to back out)"
                                            : "Press ENTER when finished, ESCAPE to back out, or F1 for help");
        // Set after a scroll so that the hint line, which has not changed, is not written again
        // for the next round.
        bool just_scrolled = false;
        // The rows whose typed text is no number, with that text: Enter
        // refuses the form while one is left.
        std::vector<std::optional<std::string>> refused(static_cast<size_t>(count));
        for (;;) {
            PromptValue& value = values[current];
            const bool list = value.type == 'l';
            if (!just_scrolled)
                text_write_centered(static_cast<int16_t>(row + 1), 0, 80, text_colors[7],
                                    list ? "Use \x1B or \x1A to change value of selected field"
                                         : "Type in replacement value for selected field");
            just_scrolled = false;
            // The label is highlighted while its row is edited; the draw_row call after the edit
            // puts the normal colour back.
            draw_row(current, nullptr, text_colors[11]);
            // A text row is edited whole, however much of it its row shows.
            const bool text_row = is_text_row(value.type) && value.far_text != nullptr;
            // The buffer must hold whatever format_prompt_value writes, up to 81 bytes, or the
            // whole of a text row that may be longer than its field.
            std::vector<char> text(std::max<size_t>(96, text_row ? size_t(text_capacity(value)) + 1 : 0), '\0');
            if (text_row)
                std::snprintf(text.data(), text.size(), "%s", value.far_text);
            else if (const auto& typed = refused[static_cast<size_t>(current)])
                std::snprintf(text.data(), text.size(), "%s", typed->c_str());
            else
                format_prompt_value(text.data(), value);
            const FieldKeyRoutine filter = entry.scrolls ? value_form_scroll_filter : value_form_key_filter;
            const int16_t width = display_width(value);
            const int16_t result =
                list ? edit_list_choice(text_colors[13], text.data(), width, value.list, row_of(current), value_col,
                                        filter)
                : text_row ? text_edit_field_scrolled(0, text_colors[12], text.data(), text_capacity(value), width,
                                                      row_of(current), value_col, filter)
                           : text_edit_field(editor_mode(value.type), text_colors[12], text.data(), width,
                                             row_of(current), value_col, filter);
            // The text is stored before the result is looked at, so values keep the edits even
            // when the form ends with Escape or a function key. An accepted text also clears an
            // earlier refusal of the row.
            refused[static_cast<size_t>(current)] =
                store_edited(value, text.data()) ? std::nullopt : std::optional<std::string>(text.data());
            draw_row(current, text.data());
            if (result == 0) {
                // Looks through the rows from the top, so Enter on a good row can still lead back
                // to a bad one left earlier.
                const auto first = std::find_if(refused.begin(), refused.end(),
                                                [](const std::optional<std::string>& r) { return r.has_value(); });
                if (first == refused.end())
                    return 13;
                // The form stays on the first such row, its text as typed.
                current = static_cast<int16_t>(first - refused.begin());
                show_engine_message(0, number_refusal(labels[current], **first).c_str());
                continue;
            }
            if (result == -1)
                return -1;
            if (fkey_enabled(result))
                return result;
            // Goes to the next editable row and wraps at both ends. Adding count keeps the
            // remainder from going negative: from row 0 by -1 with 5 rows gives 4.
            auto step = [&](int16_t from, int16_t by) {
                int16_t k = from;
                do {
                    k = static_cast<int16_t>((k + by + count) % count);
                } while (!editable(k));
                return k;
            };
            switch (result) {
            case keys::up: current = step(current, -1); break;
            case keys::down: current = step(current, 1); break;
            // Starting on the last row and stepping forward wraps to the first editable row; page
            // down does the reverse.
            case keys::page_up: current = step(static_cast<int16_t>(count - 1), 1); break;
            case keys::page_down: current = step(0, -1); break;
            // Any other result edits the same row again, after moving the entry box if it was a
            // scroll key.
            default:
                if (is_scroll_key(result))
                    just_scrolled = scroll(result);
                break;
            }
        }
    }
};

// A negative depth means that no text screen is left, and wait_without_fields then gives up with
// -1.
bool Form::text_window_state_open() { return screen_stack_depth >= 0; }

}   // namespace

// Leaves the stream just past the closing brace. The lines "a {", "b ; }" and "}" count as 3,
// because the brace in the second follows a semicolon and the line end closes that comment.
int16_t measure_entry_lines(FILE* stream)
{
    int count = 1;
    bool comment = false;
    for (;;) {
        const int c = std::fgetc(stream);
        if (c == EOF || c == 26)
            return -1;
        if (c == '\n') {
            // The count stops at the largest 16-bit value, so the cast at the end cannot turn a
            // huge entry into a negative number, which would read as failure.
            if (count < INT16_MAX)
                ++count;
            comment = false;
        } else if (c == ';') {
            comment = true;
        } else if (c == '}' && !comment) {
            return static_cast<int16_t>(count);
        }
    }
}

std::string whole_number_text(double value)
{
    // The largest double has 309 digits in "%.0f", so the buffer holds any value in full.
    char text[400];
    const double whole = std::trunc(value);
    // The bound lies just under 2^63, beyond which the cast would be undefined; infinities and NaN
    // take the other branch. -2.7 gives "-2", and -0.5 gives "0" where "%.0f" would print "-0".
    if (std::isfinite(whole) && std::fabs(whole) < 9.2e18)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(whole));
    else
        std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

int16_t format_prompt_value(char* out, const PromptValue& value)
{
    // Rows that write nothing below, such as comments, a list with its index out of range or a
    // text row without a buffer, thus give an empty string.
    out[0] = '\0';
    switch (value.type) {
    case 'd': {
        char text[64];
        // Drops digits until the text fits the 20 cells: -1.234567890123457e-100 has 23 characters
        // at 16 digits and is shown as -1.234567890123e-100 at 13. Editing starts from this text,
        // so storing it can round the value.
        for (int precision = 16; precision > 0; --precision) {
            std::snprintf(text, sizeof text, "%.*g", precision, value.number);
            if (std::strlen(text) <= 20)
                break;
        }
        std::snprintf(out, 81, "%s", text);
        break;
    }
    case 'D':
        std::snprintf(out, 81, "%s", whole_number_text(value.number).c_str());
        break;
    case 'f': std::snprintf(out, 81, "%.7g", value.number); break;
    case 'i': std::snprintf(out, 81, "%d", value.integer); break;
    case 'L': std::snprintf(out, 81, "%ld", static_cast<long>(value.long_value)); break;
    case 's': std::snprintf(out, 81, "%.15s", value.text); break;
    case 'l':
        if (value.list.current >= 0 && value.list.current < value.list.count)
            std::snprintf(out, 81, "%s", value.list.words[value.list.current]);
        break;
    case 'y': std::snprintf(out, 81, "%s", value.integer != 0 ? "yes" : "no"); break;
    case '*': break;
    default:
        if (is_text_row(value.type) && value.far_text != nullptr)
            std::snprintf(out, 81, "%.*s", value.type & 0xFF, value.far_text);
        break;
    }
    return display_width(value);
}

// A key that is returned ends the edit and comes back to run as its result; 0 claims nothing.
int16_t value_form_key_filter(int16_t key)
{
    if (key == keys::up || key == keys::page_up || key == keys::down || key == keys::page_down || fkey_enabled(key))
        return key;
    return 0;
}

// Given to the editors only when the entry box scrolls; with a static box the scroll keys are not
// claimed.
int16_t value_form_scroll_filter(int16_t key)
{
    if (is_scroll_key(key))
        return key;
    return value_form_key_filter(key);
}

int16_t text_value_form(const char* title, int16_t count, const char* const* labels, PromptValue* values,
                        int16_t fkey_mask, const char* extra_text)
{
    // Saved and put back so that a form opened while another is running does not change the outer
    // one's keys.
    const int16_t saved_mask = value_form_fkey_mask;
    value_form_fkey_mask = fkey_mask;
    // Done before layout because widths, drawing and editing all treat the row as a list. The
    // change stays in the caller's array: after the form the answer is in list.current, while
    // integer still holds the old one.
    for (int16_t k = 0; k < count; ++k)
        if (values[k].type == 'y') {
            const int16_t answer = values[k].integer != 0 ? 1 : 0;
            values[k].type = 'l';
            values[k].list = ListChoice{answer, 3, yes_no_words, 2};
        }

    Form form;
    form.count = count;
    form.labels = labels;
    form.values = values;
    // A title may name a file or an entry: it is laid out as its cells.
    form.title_lines = split_text_lines(name_cells(title != nullptr ? title : "").c_str());
    if (extra_text != nullptr && *extra_text != '\0') {
        const std::vector<std::string> lines = split_text_lines(extra_text);
        const int16_t t = static_cast<int16_t>(form.title_lines.size());
        for (const std::string& line : lines) {
            // Limits the extra lines so that title, values and box share the screen: one title
            // line and 5 values leave room for 13. The first line is kept even when there is no
            // room.
            if (t + count + static_cast<int>(form.extra_lines.size()) + 1 > 19 && !form.extra_lines.empty())
                break;
            form.extra_lines.push_back(line);
        }
        form.x = static_cast<int16_t>(2 + form.extra_lines.size());
        // Just the lines that are shown are searched for a cut mark, not those dropped above.
        std::string kept;
        for (const std::string& line : form.extra_lines)
            kept += line + "\n";
        // Needs the box height, and has to come before layout because the hint added to the title
        // can widen the box.
        form.entry.open(form.x, kept);
        if (form.entry.scrolls) {
            // The hint goes into the form's own copy of the title.
            std::string& last = form.title_lines.empty() ? form.title_lines.emplace_back() : form.title_lines.back();
            // Leaves 31 characters plus the 39 of the hint, 70 in all, which fits the box with its
            // margins.
            if (last.size() > 31)
                last.resize(31);
            last += ". CTRL+(direction key) to scroll text.)";
        }
    }
    form.layout();
    if (form.x != 0)
        form.draw_extra(form.entry.scrolls ? split_text_lines_of(form.entry.window(static_cast<int16_t>(form.x - 2)))
                                           : form.extra_lines);
    const int16_t result = form.run();
    text_place_cursor(1, 1);
    value_form_fkey_mask = saved_mask;
    return result;
}

// Capacity and width are the same here, so text needs room for field_width + 1 characters.
int16_t text_string_prompt(int16_t mode, const char* title, const char* instructions, char* text,
                           int16_t field_width, FieldKeyRoutine key_routine)
{
    return text_string_prompt_scrolled(mode, title, instructions, text, field_width, field_width, key_routine);
}

// Clears the screen, draws the title band and the instructions, and returns what the editor
// returns. With one title line and c = 40, top is 8 and left 18; the band covers rows 7 to 11,
// with the title on 8 and the field on 10.
int16_t text_string_prompt_scrolled(int16_t mode, const char* title, const char* instructions, char* text,
                                    int capacity, int16_t field_width, FieldKeyRoutine key_routine)
{
    blank_text_screen();
    const std::vector<std::string> lines = split_text_lines(name_cells(title != nullptr ? title : "").c_str());
    const int16_t t = static_cast<int16_t>(lines.size());
    int16_t c = field_width;
    for (const std::string& line : lines)
        c = std::max<int16_t>(c, static_cast<int16_t>(line.size()));
    const int16_t top = static_cast<int16_t>((21 - t) / 2 - (21 - t) / 8);
    const int16_t left = static_cast<int16_t>((c - 90) / 20 + (80 - c) / 2);
    // Up to 3 cells on each side, fewer for a wide box: c = 76 leaves 1 and c = 80 none.
    const int16_t margin = static_cast<int16_t>(std::min((82 - c) / 4, 3));
    paint_text_rows(static_cast<int16_t>(top - 1), static_cast<int16_t>(top + t + 2), static_cast<int16_t>(left - margin),
               static_cast<int16_t>(c + 2 * margin), text_colors[9]);
    // The title lines are centred as one block by the longest of them, so they keep their common
    // left edge.
    size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, line.size());
    for (int16_t k = 0; k < t; ++k)
        text_write_at_body(static_cast<int16_t>(top + k), static_cast<int16_t>(left + (c - static_cast<int>(widest)) / 2),
                           text_colors[11], lines[static_cast<size_t>(k)].c_str());
    int16_t row = static_cast<int16_t>(top + t + 4);
    // The caller's instructions replace the standard line and do not add to it, so they should
    // name the keys themselves.
    if (instructions != nullptr && *instructions != '\0') {
        for (const std::string& line : split_text_lines(instructions))
            text_write_centered(row++, 0, 80, text_colors[7], line.c_str());
    } else {
        text_write_centered(row, 0, 80, text_colors[7], "Press ENTER when finished (or ESCAPE to back out)");
    }
    return text_edit_field_scrolled(mode, text_colors[12], text, capacity, field_width,
                                    static_cast<int16_t>(top + t + 1), static_cast<int16_t>(left + (field_width - c) / 2),
                                    key_routine);
}
