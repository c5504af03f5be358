// The help viewer: the topic of the screen on view (`help_topic`), page by
// page on the text window, with links and a back history that lasts while
// the help file is open.  Reached only through the toolkit's guarded
// run_help_viewer.
#pragma once
#include <cstdint>

struct HelpPlace {
    int16_t topic;     // or a negative special target
    uint16_t offset;   // the page on view, or the label's offset
    int16_t link;      // the selected link
};

struct HelpLinkRecord {
    uint8_t row, column;
    uint16_t width;
    uint16_t text_offset;   // in the page buffer
    uint16_t topic;
    uint16_t offset;
};

// Results of help_show_topic.
inline constexpr int16_t HELP_FOLLOW = 0, HELP_BACK = 1, HELP_TO_INDEX = 3, HELP_LEAVE = 4;

// The viewer (bound to the toolkit's help_show pointer through
// help_show_entry); mode 0 starts at help_topic, the only mode callers pass.
int16_t help_show_mode(int16_t mode);
// The entry the toolkit's help_show pointer is bound to.
int16_t help_show_entry();

int16_t help_show_topic(HelpPlace& place, HelpPlace& target, int16_t flags);

// The whole screen of one page: the window cleared, the key bar, the text
// rows painted, the title and page counter (page from 0), the page drawn.
void help_draw_screen(const char* title, const uint8_t* text, int16_t length, int16_t page, int16_t page_count,
                      int16_t margin, int16_t* link_count, HelpLinkRecord* links, int16_t max_links);
void help_draw_key_bar();
void help_put_char(int16_t row, int16_t column, uint8_t color, uint8_t character);
void help_put_text(int16_t row, int16_t column, uint8_t color, const uint8_t* text, int16_t count);
void help_draw_link(const HelpLinkRecord& link, const uint8_t* page_text, uint8_t color);
void help_draw_page(const uint8_t* text, int16_t length, int16_t margin, int16_t* link_count, HelpLinkRecord* links,
                    int16_t max_links);

// Link choosers: the new index, or -1 when there is none in that direction.
using HelpLinkChooser = int16_t (*)(const HelpLinkRecord* links, int16_t count, int16_t current, int16_t key);
extern HelpLinkChooser help_link_up_down;
extern HelpLinkChooser help_link_left_right;
extern HelpLinkChooser help_link_tab;
// 1 when the selection moved; with no chooser the key is the new index.
int16_t help_move_link(const HelpLinkRecord* links, int16_t count, int16_t& current, HelpLinkChooser chooser,
                       int16_t key);
