/*
 * Runs the full-screen help: it lays out a page of a topic, moves a highlight between the links on
 * it, turns pages and goes from topic to topic until the user leaves. help_show_mode is the outer
 * loop that picks the next place, and help_show_topic is the inner loop that reads keys for one
 * topic and reports why it ended. A place is a topic, a text offset and a link number; places left
 * behind go on a stack in the open help file's block, so a later call can resume from them. The
 * page text and link table of the page on screen are shared through work, which help_show_mode
 * must fill before a topic is shown and clears at the end.
 */
#include "files/help_viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/help_core/help_labels.h"
#include "files/help_core/help_text.h"
#include "files/help_printer.h"
#include "files/help_reader.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/global_blocks.h"
#include "services/messages.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "services/timing.h"
#include "state/keyword_state.h"

namespace {

// Colours of the viewer, entries of text_colors.
uint8_t title_color() { return text_colors[2]; }
uint8_t text_color() { return text_colors[3]; }
uint8_t bar_color() { return text_colors[4]; }
uint8_t link_color() { return text_colors[5]; }
uint8_t selected_color() { return text_colors[6]; }

// The page text starts at row 2, column 1 of the window.
constexpr int16_t ORIGIN_ROW = 2, ORIGIN_COLUMN = 1;
// Size of the page text at the start of the work block. It is both the amount zeroed before each
// page is read and the limit at which help_draw_link stops looking for a closing code.
constexpr int32_t PAGE_BUFFER_BYTES = 2000;

constexpr int16_t KEY_ENTER = 13, KEY_ENTER_PAD = 1013, KEY_ESCAPE = 27, KEY_F1 = 1059, KEY_BACKSPACE = 8,
                  KEY_ALT_F1 = 1104, KEY_TAB = 9, KEY_SHIFT_TAB = 1015, KEY_UP = 1072, KEY_DOWN = 1080,
                  KEY_LEFT = 1075, KEY_RIGHT = 1077, KEY_PAGE_UP = 1073, KEY_PAGE_DOWN = 1081, KEY_HOME = 1071,
                  KEY_END = 1079;

// The last column is inclusive: a link at column 10 with width 5 ends at 14.
int16_t link_last_column(const HelpLinkRecord& l) { return static_cast<int16_t>(l.column + l.width - 1); }

// Picks the link for Up or Down, or -1 when no link lies in that direction. Links that share
// columns with the current one are preferred, and among those the nearest row wins. On a tie the
// earlier table entry stays.
int16_t up_down(const HelpLinkRecord* links, int16_t count, int16_t current, int16_t key)
{
    const HelpLinkRecord& c = links[current];
    int16_t best = -1, best_score = 0, best_distance = 0;
    for (int16_t k = 0; k < count; ++k) {
        const HelpLinkRecord& l = links[k];
        const bool wanted = key == KEY_UP ? l.row < c.row : l.row > c.row;
        if (!wanted)
            continue;
        const int16_t distance = static_cast<int16_t>(std::abs(l.row - c.row));
        // Shared columns less one: columns 10-19 against 12-15 give 15 - 12 = 3, one shared column
        // gives 0, and links side by side give a negative value, the further apart the lower.
        const int16_t overlap = static_cast<int16_t>(std::min(link_last_column(l), link_last_column(c)) -
                                                     std::max<int16_t>(l.column, c.column));
        // Beyond three rows the penalty outweighs the overlap. With the current link on row 5,
        // columns 10-19, a link on row 8 at 12-15 scores 3 and beats one on row 6 at 30-35, which
        // scores -11. Moved to row 10 it scores 3 - 500 = -497 and loses.
        const int16_t score = static_cast<int16_t>(overlap - (distance > 3 ? 100 * distance : 0));
        bool take = best < 0;
        if (!take) {
            // A negative score means no shared column or a distant row, so the scores decide. When
            // both are zero or more, both links are in line and close, and only the row distance
            // counts.
            if (score < 0 || best_score < 0)
                take = score > best_score;
            else
                take = distance < best_distance;
        }
        if (take) {
            best = k;
            best_score = score;
            best_distance = distance;
        }
    }
    return best;
}

// Picks the link for Left or Right, or -1. A candidate may be on another row, but it must lie
// wholly to the left or right of the current link's columns. The smallest row distance wins, so a
// link on the same row beats one on a different row.
int16_t left_right(const HelpLinkRecord* links, int16_t count, int16_t current, int16_t key)
{
    const HelpLinkRecord& c = links[current];
    int16_t best = -1, best_distance = 0;
    for (int16_t k = 0; k < count; ++k) {
        const HelpLinkRecord& l = links[k];
        const bool wanted = key == KEY_LEFT ? link_last_column(l) < c.column : l.column > link_last_column(c);
        if (!wanted)
            continue;
        const int16_t distance = static_cast<int16_t>(std::abs(l.row - c.row));
        bool take = best < 0;
        if (!take) {
            if (distance != 0 || best_distance != 0) {
                // The equality lets the later entry win a tie off the row: pressing Right with
                // candidates one row above and one row below takes whichever comes later in the
                // table.
                take = distance <= best_distance;
            } else {
                // Both on the current link's row: the nearer facing edge.
                const HelpLinkRecord& b = links[best];
                take = key == KEY_LEFT ? link_last_column(l) > link_last_column(b) : l.column < b.column;
            }
        }
        if (take) {
            best = k;
            best_distance = distance;
        }
    }
    return best;
}

// Steps through the table in the order help_draw_page stored it. It does not wrap: the -1 at
// either end lets help_show_topic turn the page instead.
int16_t tab_order(const HelpLinkRecord*, int16_t count, int16_t current, int16_t key)
{
    if (key == KEY_SHIFT_TAB)
        return current > 0 ? static_cast<int16_t>(current - 1) : -1;
    return current + 1 < count ? static_cast<int16_t>(current + 1) : -1;
}

// ---- History: 6-byte places in the help tables' 96-byte area ----
void store_place(uint8_t* at, const HelpPlace& p)
{
    const uint16_t words[3] = {static_cast<uint16_t>(p.topic), p.offset, static_cast<uint16_t>(p.link)};
    for (int k = 0; k < 3; ++k) {
        at[2 * k] = static_cast<uint8_t>(words[k] & 0xFF);
        at[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
    }
}

HelpPlace load_place(const uint8_t* at)
{
    auto word = [&](int k) { return static_cast<uint16_t>(at[2 * k] | (at[2 * k + 1] << 8)); };
    return HelpPlace{static_cast<int16_t>(word(0)), word(1), static_cast<int16_t>(word(2))};
}

// 96 / 6 = 16 places.
constexpr int16_t HISTORY_PLACES = HELP_HISTORY_BYTES / 6;

// Adds a place on top of the stack, and does nothing without a history area.
void push_place(const HelpPlace& p)
{
    uint8_t* area = help_history_area();
    if (area == nullptr)
        return;
    if (help_history_count >= HISTORY_PLACES) {
        // When full, the oldest place is dropped: 15 places, 90 bytes, slide down over slot 0 and
        // the new one goes into slot 15. The ranges overlap, hence memmove.
        std::memmove(area, area + 6, 6 * (HISTORY_PLACES - 1));
        help_history_count = HISTORY_PLACES - 1;
    }
    store_place(area + 6 * help_history_count, p);
    ++help_history_count;
}

// Takes the newest place off the stack. On an empty history p is left untouched, and
// help_show_mode relies on that because it ignores the result.
bool pop_place(HelpPlace& p)
{
    uint8_t* area = help_history_area();
    if (area == nullptr || help_history_count <= 0)
        return false;
    --help_history_count;
    p = load_place(area + 6 * help_history_count);
    return true;
}

void clear_window()
{
    std::memset(text_cells, ' ', sizeof text_cells);
    std::memset(text_attrs, text_color(), sizeof text_attrs);
    text_window_paint(0, TEXT_COLUMNS - 1, 0, TEXT_ROWS - 1);
}

// The text goes through help_put_text, so a literal code within it is treated as a prefix and not
// shown as a character.
void write_plain(int16_t row, int16_t column, uint8_t color, const char* text)
{
    help_put_text(row, column, color, reinterpret_cast<const uint8_t*>(text),
                  static_cast<int16_t>(std::strlen(text)));
}

// Title and page counter on row 1.
void draw_title(const std::string& title, int16_t page, int16_t pages)
{
    // Centres the title: 20 characters start at column 30. A title wider than the row gives a
    // negative start, which is raised to 0.
    const int16_t start = static_cast<int16_t>((80 - static_cast<int16_t>(title.size())) / 2);
    write_plain(1, start < 0 ? 0 : start, title_color(), title.c_str());
    char counter[24];
    std::snprintf(counter, sizeof counter, "%2d of %d", page, pages);
    // Starting one column earlier from ten pages on keeps the counter's end in column 78: " 1 of
    // 9" runs from 72 and " 1 of 12" from 71. It is drawn after the title and so overwrites a long
    // one.
    write_plain(1, pages >= 10 ? 71 : 72, bar_color(), counter);
}

void hide_cursor() { text_window_move_caret(TEXT_COLUMNS - 1, TEXT_ROWS - 1, 0); }

int16_t wait_key()
{
    hide_cursor();
    return text_wait_key_at(-2, -2);
}

// The screen of a topic that cannot be shown: result 4, 3 or 1.
int16_t show_unknown_topic(int16_t flags)
{
    clear_window();
    help_draw_key_bar();
    for (int16_t row = 2; row <= 23; ++row)
        text_paint_cells(row, 0, text_color(), 80);
    draw_title("Unknown Help Topic", 1, 1);
    for (;;) {
        const int16_t key = wait_key();
        if (key == KEY_ESCAPE)
            return HELP_LEAVE;
        if (key == KEY_F1)
            return HELP_TO_INDEX;
        // Bit 0 of flags means the history holds a place to go back to; without it the key is
        // ignored and the wait goes on.
        if ((key == KEY_ALT_F1 || key == KEY_BACKSPACE) && (flags & 1) != 0)
            return HELP_BACK;
    }
}

// Storage for one run of the viewer. page_text points into block, while links points into a vector
// local to help_show_mode, so only block is freed. The offsets in links refer to page_text, so
// both must belong to the same page.
struct WorkBlock {
    uint8_t* block = nullptr;
    uint8_t* page_text = nullptr;
    HelpLinkRecord* links = nullptr;
    int16_t max_links = 0;
};

WorkBlock work;

}   // namespace

// The arrow and tab keys reach their choosers through these pointers. A chooser returns a link
// index, or -1 for no move. They must not be null, because help_move_link would then take the key
// code itself as the index.
HelpLinkChooser help_link_up_down = up_down;
HelpLinkChooser help_link_left_right = left_right;
HelpLinkChooser help_link_tab = tab_order;

void help_put_char(int16_t row, int16_t column, uint8_t color, uint8_t character)
{
    if (row < 0 || row >= TEXT_ROWS || column < 0 || column >= TEXT_COLUMNS)
        return;
    text_cells[row * TEXT_COLUMNS + column] = character;
    text_attrs[row * TEXT_COLUMNS + column] = color;
    text_window_paint(column, column, row, row);
}

// Writes count bytes of text on one row. Columns outside the window are counted but not drawn, so
// text that starts at column -2 shows from its third character on.
void help_put_text(int16_t row, int16_t column, uint8_t color, const uint8_t* text, int16_t count)
{
    if (row < 0 || row >= TEXT_ROWS)
        return;
    const int16_t first = column;
    for (int16_t k = 0; k < count; ++k) {
        uint8_t c = text[k];
        // The literal code takes up no column: the byte after it is shown as it is. As the very
        // last byte it has nothing to introduce and is shown itself.
        if (c == HELP_CODE_LITERAL && k + 1 < count)
            c = text[++k];
        if (column >= 0 && column < TEXT_COLUMNS) {
            text_cells[row * TEXT_COLUMNS + column] = c;
            text_attrs[row * TEXT_COLUMNS + column] = color;
        }
        ++column;
    }
    const int16_t last = static_cast<int16_t>(column - 1 < TEXT_COLUMNS ? column - 1 : TEXT_COLUMNS - 1);
    // With no characters last is first - 1, so nothing is painted.
    if (last >= first && first < TEXT_COLUMNS)
        text_window_paint(first < 0 ? 0 : first, last, row, row);
}

void help_draw_key_bar()
{
    text_paint_cells(24, 0, bar_color(), 80);
    // The bar text covers columns 1 to 76 only, so the whole row is blanked first.
    for (int16_t c = 0; c < 80; ++c)
        help_put_char(24, c, bar_color(), ' ');
    static const uint8_t arrows[] = {24, 25, 27, 26};
    std::string bar = "F1:Index  ";
    bar += std::string(reinterpret_cast<const char*>(arrows), 4);
    bar += ":Select  Enter:Go to  Backspace:Last topic  Escape:Exit help  ";
    help_put_text(24, 1, bar_color(), reinterpret_cast<const uint8_t*>(bar.data()), static_cast<int16_t>(bar.size()));
}

// Draws everything for one page. page counts from 0 and is shown from 1. The clearing has to come
// first, as it wipes the whole window; link_count and links are filled by help_draw_page at the
// end.
void help_draw_screen(const char* title, const uint8_t* text, int16_t length, int16_t page, int16_t page_count,
                      int16_t margin, int16_t* link_count, HelpLinkRecord* links, int16_t max_links)
{
    clear_window();
    help_draw_key_bar();
    for (int16_t row = 2; row <= 23; ++row)
        text_paint_cells(row, 0, text_color(), 80);
    draw_title(title, static_cast<int16_t>(page + 1), page_count);
    help_draw_page(text, length, margin, link_count, links, max_links);
}

// Redraws one link in the given colour, to set or remove the highlight. page_text must be the
// buffer the link was recorded from, and must hold PAGE_BUFFER_BYTES bytes, since the scan may run
// that far.
void help_draw_link(const HelpLinkRecord& link, const uint8_t* page_text, uint8_t color)
{
    // The link text runs from its offset to the closing code.
    int16_t count = 0;
    while (link.text_offset + count < PAGE_BUFFER_BYTES && page_text[link.text_offset + count] != HELP_CODE_LINK)
        ++count;
    help_put_text(static_cast<int16_t>(ORIGIN_ROW + link.row), static_cast<int16_t>(ORIGIN_COLUMN + link.column), color,
                  page_text + link.text_offset, count);
}

// Draws the words and links that help_layout_page places, and records the links in layout order,
// which is also the Tab order. Links past max_links are still drawn but not recorded, so they
// cannot be selected.
void help_draw_page(const uint8_t* text, int16_t length, int16_t margin, int16_t* link_count, HelpLinkRecord* links,
                    int16_t max_links)
{
    int16_t count = 0;
    help_layout_page(text, length, margin, HELP_PAGE_ROWS, [&](const HelpPlacement& p) {
        const int16_t row = static_cast<int16_t>(ORIGIN_ROW + p.row);
        const int16_t column = static_cast<int16_t>(ORIGIN_COLUMN + p.column);
        if (p.kind == HELP_TOK_WORD) {
            help_put_text(row, column, text_color(), text + p.offset, static_cast<int16_t>(p.size));
        } else if (p.kind == HELP_TOK_LINK) {
            // The link's text after its code and three words.
            const int32_t text_offset = p.offset + 7;
            // A link token is one code byte, three 2-byte words, the text and a closing code byte:
            // a size of 13 leaves 13 - 8 = 5 bytes of text.
            const int16_t text_size = static_cast<int16_t>(p.size >= 8 ? p.size - 8 : 0);
            help_put_text(row, column, link_color(), text + text_offset, text_size);
            if (count < max_links && p.size >= 7) {
                links[count] = HelpLinkRecord{static_cast<uint8_t>(p.row), static_cast<uint8_t>(p.column),
                                              static_cast<uint16_t>(p.width), static_cast<uint16_t>(text_offset),
                                              help_link_word(text + p.offset, 0), help_link_word(text + p.offset, 1)};
                ++count;
            }
        }
    });
    *link_count = count;
}

// Moves the highlight and returns 1, or returns 0 if there is nowhere to go, which callers use to
// turn the page. With a null chooser, key is the wanted link index itself, as Home and End use it.
// current must already be a valid index, and links must belong to the page in work.
int16_t help_move_link(const HelpLinkRecord* links, int16_t count, int16_t& current, HelpLinkChooser chooser,
                       int16_t key)
{
    const int16_t next = chooser != nullptr ? chooser(links, count, current, key) : key;
    if (next < 0 || next >= count || next == current)
        return 0;
    help_draw_link(links[current], work.page_text, link_color());
    current = next;
    help_draw_link(links[current], work.page_text, selected_color());
    return 1;
}

// Shows a topic from place and handles keys until the user leaves it. place is kept up to date
// with the page and link on screen, so that pushing it later brings the user back to the same
// spot; target is set only for HELP_FOLLOW. In flags, bit 0 allows going back and bit 1 says this
// is the index topic, where F1 does nothing.
int16_t help_show_topic(HelpPlace& place, HelpPlace& target, int16_t flags)
{
    std::vector<HelpPageRecord> pages;
    std::string title;
    if (!help_read_topic_pages(place.topic, pages, title))
        return show_unknown_topic(flags);
    const int16_t page_count = static_cast<int16_t>(pages.size());
    int16_t page = 0;
    // Finds the page that holds the offset: with pages at 0 (length 500) and 500 (length 400),
    // offset 620 opens the second. An offset that falls in no page leaves the first.
    for (int16_t k = 0; k < page_count; ++k)
        if (place.offset >= pages[k].offset && place.offset < pages[k].offset + pages[k].length) {
            page = k;
            break;
        }
    // An offset at or past the end of the text, 900 or more in that example, opens the last page.
    if (place.offset >= pages.back().offset + pages.back().length && place.offset > 0)
        page = static_cast<int16_t>(page_count - 1);

    // The stored link counts only for the first page shown. After a page turn the choice depends
    // on the direction: the last link when moving backwards, otherwise the first.
    int16_t current = place.link;
    bool first_display = true;
    bool backwards = false;
    for (;;) {
        // Display the page.
        const HelpPageRecord& p = pages[page];
        std::memset(work.page_text, 0, PAGE_BUFFER_BYTES);
        help_read_topic_text(place.topic, p.offset, p.length, work.page_text);
        int16_t links = 0;
        help_draw_screen(title.c_str(), work.page_text, static_cast<int16_t>(p.length), page, page_count, p.margin,
                         &links, work.links, work.max_links);
        if (!first_display)
            current = backwards ? static_cast<int16_t>(links - 1) : 0;
        // Catches a stored link number that the page does not have, and the -1 that a backward
        // move gives on a page without links. current is then 0 even with no links, so the uses
        // below check links first.
        if (current < 0 || current >= links)
            current = 0;
        first_display = false;
        if (links > 0)
            help_draw_link(work.links[current], work.page_text, selected_color());
        // Storing the start of the page, not the offset asked for, makes a return open the page
        // the user last saw.
        place.offset = p.offset;
        place.link = current;

        // Keys until the page changes or the viewer leaves.
        int16_t new_page = page;
        // Cleared before each wait, so that Page Up, which does not set it, selects the first link
        // of the previous page.
        backwards = false;
        while (new_page == page) {
            const int16_t key = wait_key();
            switch (key) {
            case KEY_ENTER:
            case KEY_ENTER_PAD:
                if (links > 0) {
                    target = HelpPlace{static_cast<int16_t>(work.links[current].topic), work.links[current].offset, 0};
                    place.link = current;
                    return HELP_FOLLOW;
                }
                break;
            case KEY_ESCAPE:
                place.link = current;
                return HELP_LEAVE;
            case KEY_F1:
                if ((flags & 2) == 0) {
                    place.link = current;
                    return HELP_TO_INDEX;
                }
                break;
            case KEY_BACKSPACE:
            case KEY_ALT_F1:
                if ((flags & 1) != 0) {
                    place.link = current;
                    return HELP_BACK;
                }
                break;
            case KEY_TAB:
            case KEY_SHIFT_TAB: {
                if (links > 1 && help_move_link(work.links, links, current, help_link_tab, key) != 0)
                    break;
                const bool back = key == KEY_SHIFT_TAB;
                // Also true on a page with no link or just one (current is 0 and links - 1 is at
                // most 0), so Tab turns such a page at once.
                const bool at_end = back ? current <= 0 : current >= links - 1;
                if (at_end) {
                    if (back && page > 0) {
                        new_page = static_cast<int16_t>(page - 1);
                        backwards = true;
                    } else if (!back && page + 1 < page_count) {
                        new_page = static_cast<int16_t>(page + 1);
                    }
                }
                break;
            }
            case KEY_UP:
            case KEY_DOWN:
                if (links > 1 && help_move_link(work.links, links, current, help_link_up_down, key) != 0)
                    break;
                // Reached when no link lies above or below, even if others remain elsewhere on the
                // page.
                if (key == KEY_UP && page > 0) {
                    new_page = static_cast<int16_t>(page - 1);
                    backwards = true;
                } else if (key == KEY_DOWN && page + 1 < page_count) {
                    new_page = static_cast<int16_t>(page + 1);
                }
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                if (links > 1)
                    help_move_link(work.links, links, current, help_link_left_right, key);
                break;
            case KEY_PAGE_UP:
                if (page > 0)
                    new_page = static_cast<int16_t>(page - 1);
                break;
            case KEY_PAGE_DOWN:
                if (page + 1 < page_count)
                    new_page = static_cast<int16_t>(page + 1);
                break;
            // Works in two steps: from a later page it goes to the first one, and on the first
            // page it moves to the first link. End mirrors this with the last page and last link.
            case KEY_HOME:
                if (page > 0)
                    new_page = 0;
                else if (links > 1)
                    help_move_link(work.links, links, current, nullptr, 0);
                break;
            case KEY_END:
                if (page + 1 < page_count) {
                    new_page = static_cast<int16_t>(page_count - 1);
                    backwards = true;
                } else if (links > 1) {
                    help_move_link(work.links, links, current, nullptr, static_cast<int16_t>(links - 1));
                }
                break;
            default:
                break;
            }
            place.link = current;
        }
        page = new_page;
    }
}

// Runs the viewer until the user leaves, and returns 0 on each path. Mode 0 starts at help_topic,
// 1 goes back one place, 2 goes back two and 3 opens the index. The place left on exit is pushed
// as well, so a later call with mode 1 resumes there, or starts at help_topic if the history is
// empty.
int16_t help_show_mode(int16_t mode)
{
    if (help_topic == -1)
        return 0;
    if (!help_is_open()) {
        MessageBeep(0);
        return 0;
    }
    // Capped before the cast: a 16-bit count above 32767 would turn negative as int16_t.
    work.max_links = static_cast<int16_t>(help_file.max_links > 1000 ? 1000 : help_file.max_links);
    const int32_t bytes = PAGE_BUFFER_BYTES + 10 * work.max_links + 6 * help_file.max_pages;
    work.block = static_cast<uint8_t*>(alloc_global_block(bytes));
    // This return comes before the timer and the screen are touched, so there is nothing to undo.
    if (work.block == nullptr) {
        MessageBeep(0);
        return 0;
    }
    // The extra element keeps the table from being empty when the file has no links.
    std::vector<HelpLinkRecord> link_table(static_cast<size_t>(work.max_links) + 1);
    work.page_text = work.block;
    work.links = link_table.data();

    // Time in the viewer is not calculation time.
    calc_timer_base -= processor_clock_ms();
    stackscreen();
    const int16_t saved_topic = help_topic;

    HelpPlace start{help_topic, 0, 0};
    // From 0 up, help_topic is a label number and must be turned into a topic and offset. A
    // negative value is used as the topic directly, so it can also name one of the special targets
    // tested below.
    if (help_topic >= 0) {
        int16_t topic;
        uint16_t offset;
        if (help_label_place(help_topic, &topic, &offset))
            start = HelpPlace{topic, offset, 0};
        else
            start = HelpPlace{-1, 0, 0};
    }
    // The index is the place of label 0, or the start of topic 0 if that label cannot be found.
    HelpPlace index{0, 0, 0};
    {
        int16_t topic;
        uint16_t offset;
        if (help_label_place(0, &topic, &offset))
            index = HelpPlace{topic, offset, 0};
    }

    HelpPlace place = start;
    constexpr int16_t SHOW_PLACE = -1;
    for (;;) {
        switch (mode) {
        case 0:
            place = start;
            break;
        case 1:
            pop_place(place);
            break;
        case 2:
            pop_place(place);
            pop_place(place);
            break;
        case 3:
            place = index;
            break;
        default:
            break;
        }
        // The mode applies to one round only. Afterwards place stands as it is, which lets a
        // followed link survive the switch.
        mode = SHOW_PLACE;
        // Worked out after the pops and before the push, so bit 0 tells whether the history holds
        // a place besides the one about to be shown.
        const int16_t flags = static_cast<int16_t>((place.topic == index.topic ? 2 : 0) | (help_history_count > 0 ? 1 : 0));
        int16_t result;
        HelpPlace target{0, 0, 0};
        if (place.topic >= 0) {
            result = help_show_topic(place, target, flags);
        } else if (place.topic == HELP_TARGET_PRINT) {
            help_print_document(help_viewer_document, doc_progress_window, 1);
            // The continue skips push_place, so a special target does not enter the history
            // itself.
            mode = 2;
            continue;
        } else if (place.topic == HELP_TARGET_NOTHING) {
            mode = 2;
            continue;
        } else {
            result = show_unknown_topic(flags);
        }
        // A place left by going back is not pushed; otherwise the next Backspace would return to
        // it and the user would swing between two topics.
        if (result != HELP_BACK && result != 2)
            push_place(place);
        if (result == HELP_LEAVE)
            break;
        if (result == HELP_FOLLOW)
            place = target;
        else if (result == HELP_BACK)
            mode = 1;
        else if (result == HELP_TO_INDEX)
            mode = 3;
    }

    free_global_block(work.block);
    // Drops the pointers to the freed block and to link_table, which ends with this function.
    work = WorkBlock{};
    restore_stacked_screen();
    help_topic = saved_topic;
    // With the subtraction at the start, this moves the base forward by the time spent here:
    // entering at 1000 ms and leaving at 6000 adds 5000.
    calc_timer_base += processor_clock_ms();
    return 0;
}

int16_t help_show_entry() { return help_show_mode(0); }
