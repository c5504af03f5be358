// The help file reader: opens "kelvaron.hlp", checks it, keeps its counts,
// topic offsets and labels in memory and reads topic text on demand.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/help_core/help_document.h"

struct HelpPageRecord {
    uint16_t offset;
    uint16_t length;
    int16_t margin;
};

struct HelpFile {
    FILE* handle = nullptr;        // null: no help
    std::string path;              // of the open file, for messages
    int32_t file_size = 0;
    uint16_t max_pages = 0, max_links = 0, topic_count = 0, label_count = 0, contents_count = 0, document_pages = 0;
    // One block: the topic offsets (u32), the labels (u16 topic, u16
    // offset) and the viewer's 96-byte back history.
    uint8_t* block = nullptr;
    int32_t contents_start = 0;    // from the data base
    // The topic read last.
    int32_t last_topic = -1;
    int32_t text_start = 0;
    uint16_t text_length = 0;
};

// The program's help file.
extern HelpFile help_file;

inline constexpr int32_t HELP_HISTORY_BYTES = 96;
// The places stored in the back history (kept while the file is open).
extern int16_t help_history_count;

// 0, or -2 after a damaged file or a failed allocation.  Without a file
// (or with a damaged one) help stays absent, after a message.
int16_t help_open();
void help_close();
bool help_is_open();

// Copies min(count, text length - offset) bytes of the topic's text from
// offset; returns text length - offset - count.
int32_t help_read_topic_text(int16_t topic, int32_t offset, int32_t count, uint8_t* buffer);
int32_t help_read_label_text(int16_t label, int32_t offset, int32_t count, uint8_t* buffer);

// The label's topic and offset; false for a label outside the table.
bool help_label_place(int16_t label, int16_t* topic, uint16_t* offset);
// The back history area of the open file.
uint8_t* help_history_area();

// The topic's page table and title, checked against the header and the
// text; false for a topic that is missing or damaged.
bool help_read_topic_pages(int16_t topic, std::vector<HelpPageRecord>& pages, std::string& title);

// The contents entries and topic texts of the open file, for the printer.
// A contents entry or a topic text that does not lie whole in the file
// makes the source damaged: it gives nothing more.
class HelpFileDocumentSource : public HelpDocumentSource {
public:
    bool next_entry(HelpContentsEntry& entry) override;
    bool topic_text(uint16_t topic, std::vector<uint8_t>& text) override;
    bool link_has_page(const uint8_t* link) override;
    bool damaged() const { return damaged_; }

private:
    int32_t position_ = -1;   // from the data base
    uint16_t read_ = 0;
    bool damaged_ = false;
};

// "Sorry, <path> is damaged: <what>.\n" for the open help file.
std::string help_damage_message(const char* what);

// Opens and checks the help file at a path (the search is help_open's);
// for tests.  Shows the same messages as help_open.
int16_t help_open_path(const char* path);
