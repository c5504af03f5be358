/*
 * Opens the help file, checks its tables and reads topics, labels, page tables and contents
 * entries from it. The one open file is the global help_file: help_open_path fills it and loads
 * the topic and label tables into its block, and later calls find their place through that block
 * and read the rest from disk. locate_topic remembers the last topic found, so repeated reads of
 * one topic skip its record. HelpFileDocumentSource feeds the same data to the document formatter
 * and remembers any damage it meets.
 */
#include "files/help_reader.h"

#include <cstring>

#include "files/help_core/help_text.h"
#include "files/utilities.h"
#include "services/global_blocks.h"
#include "services/messages.h"

HelpFile help_file;
int16_t help_history_count = 0;

namespace {

// The signature and version fill the first 6 bytes, and the offsets stored in the file count from
// after them. The tables, 12 bytes into that data, therefore start at byte 18 of the file.
constexpr int32_t BASE = 6;
constexpr const char* BAD_SIGNATURE = "Invalid help signature in KELVARON.HLP!\n";

void info(const char* text) { show_engine_message(1, text); }

// Where the stream stands after the last read, -1 when not known: a read
// that goes on from there needs no seek.
int32_t stream_at = -1;

// Every read goes through here, which keeps stream_at true and keeps reads inside the file size.
// After a failed seek or a short read the position is unknown, so the next call seeks again.
bool read_at(int32_t position, void* out, int32_t count)
{
    if (help_file.handle == nullptr || position < 0 || count < 0 || position + count > help_file.file_size)
        return false;
    if (position != stream_at && std::fseek(help_file.handle, position, SEEK_SET) != 0) {
        stream_at = -1;
        return false;
    }
    const bool whole = std::fread(out, 1, static_cast<size_t>(count), help_file.handle) == static_cast<size_t>(count);
    stream_at = whole ? position + count : -1;
    return whole;
}

// Builds the value byte by byte, low byte first, whatever the machine's own order: 0x23, 0x18
// gives 0x1823.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(le16(p)) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

bool read16(int32_t position, uint16_t* value)
{
    uint8_t b[2];
    if (!read_at(position, b, 2))
        return false;
    *value = le16(b);
    return true;
}

void close_handle()
{
    if (help_file.handle != nullptr)
        std::fclose(help_file.handle);
    help_file.handle = nullptr;
    // Without this, the first read of the next file could skip its seek because of a position in
    // the old one.
    stream_at = -1;
}

// Reads the contents entry at the data base offset `at` and moves past it;
// false when it runs out of the file or names a topic outside the table.
bool read_contents_entry(int32_t& at, HelpContentsEntry& entry)
{
    entry = HelpContentsEntry{};
    uint16_t flags;
    if (!read16(BASE + at, &flags))
        return false;
    entry.flags = flags;
    at += 2;
    // Each string is a length byte followed by that many characters.
    for (std::string* text : {&entry.number, &entry.title}) {
        uint8_t length;
        if (!read_at(BASE + at, &length, 1))
            return false;
        text->resize(length);
        if (length > 0 && !read_at(BASE + at + 1, text->data(), length))
            return false;
        if (text->size() > 80)
            text->resize(80);
        // Moves by the stored length, not the shortened one: a title of 100 keeps 80 characters,
        // but the position goes on by 101 to the topic count.
        at += 1 + length;
    }
    uint8_t n;
    if (!read_at(BASE + at, &n, 1))
        return false;
    ++at;
    for (int k = 0; k < n; ++k) {
        uint16_t t;
        if (!read16(BASE + at, &t) || t >= help_file.topic_count)
            return false;
        entry.topics.push_back(t);
        at += 2;
    }
    return true;
}

// Walks all entries once when the file is opened and keeps none of them; only whether they can be
// read matters.
bool check_contents(int32_t at, uint16_t count)
{
    HelpContentsEntry entry;
    for (uint16_t e = 0; e < count; ++e)
        if (!read_contents_entry(at, entry))
            return false;
    return true;
}

// The header's counts and tables against the file's size.
bool check_tables()
{
    const HelpFile& h = help_file;
    // Counted from BASE and including the 12 header bytes: 3 topics and 2 labels give 12 + 4 * 5 =
    // 32, which is also where the contents entries begin.
    const int32_t tables = 12 + 4 * (static_cast<int32_t>(h.topic_count) + h.label_count);
    if (h.topic_count == 0 || BASE + tables > h.file_size)
        return false;
    for (uint16_t t = 0; t < h.topic_count; ++t) {
        const uint32_t offset = le32(h.block + 4 * t);
        // A topic record has at least its flags, page count, title length
        // and text length.
        if (offset < static_cast<uint32_t>(tables) || offset + BASE + 7 > static_cast<uint32_t>(h.file_size))
            return false;
    }
    for (uint16_t l = 0; l < h.label_count; ++l)
        if (le16(h.block + 4 * (h.topic_count + l)) >= h.topic_count)
            return false;
    return check_contents(tables, h.contents_count);
}

// Seeks the topic's record; on success the text start and length are kept.
bool locate_topic(int16_t topic)
{
    HelpFile& h = help_file;
    if (h.handle == nullptr || topic < 0 || topic >= h.topic_count)
        return false;
    // The kept start and length still hold. help_close resets last_topic to -1, which no accepted
    // topic equals, so a newly opened file can't be given the old file's place.
    if (topic == h.last_topic)
        return true;
    int32_t at = BASE + static_cast<int32_t>(le32(h.block + 4 * topic));
    uint16_t pages;
    if (!read16(at + 2, &pages))
        return false;
    // Skips the flags, the page count and 6 bytes for each page. With 2 pages and a title of 5,
    // the title length is at 16, the text length at 16 + 1 + 5 = 22 and the text at 24, counted
    // from the record.
    at += 4 + 6 * pages;
    uint8_t title_length;
    if (!read_at(at, &title_length, 1))
        return false;
    at += 1 + title_length;
    uint16_t length;
    if (!read16(at, &length) || at + 2 + length > h.file_size)
        return false;
    // Changed only after every read and check has passed, so a failure leaves the earlier topic's
    // values usable.
    h.last_topic = topic;
    h.text_start = at + 2;
    h.text_length = length;
    return true;
}

}   // namespace

// Returns 0 both for a file opened and for one not found, and -2 for one that was refused, so a
// caller must ask help_is_open, as print_help_document_job does. Each failure shows its own
// message.
int16_t help_open_path(const char* path)
{
    // Must come before the fields are reset below, or the old handle and block would be lost
    // without being released.
    help_close();
    HelpFile& h = help_file;
    h = HelpFile{};
    if (path != nullptr && path[0] != '\0') {
        h.handle = std::fopen(path, "rb");
        h.path = path;
    }
    if (h.handle == nullptr) {
        info("Help Files aren't in KELVARON.EXE, and couldn't find KELVARON.HLP!\n");
        return 0;
    }
    std::fseek(h.handle, 0, SEEK_END);
    stream_at = -1;
    const long size = std::ftell(h.handle);
    // A size that can't be told or doesn't fit becomes 0; read_at then refuses the first 6 bytes
    // and the file is turned away with the signature message.
    h.file_size = size > 0 && size < 0x7FFFFFFF ? static_cast<int32_t>(size) : 0;
    uint8_t head[18];
    if (!read_at(0, head, 6) || le16(head) != 0x1823 || le16(head + 2) != 0xAFBC) {
        close_handle();
        info(BAD_SIGNATURE);
        return -2;
    }
    if (le16(head + 4) != 100) {
        close_handle();
        info("Wrong help version in KELVARON.HLP!\n");
        return -2;
    }
    if (!read_at(6, head + 6, 12)) {
        close_handle();
        info(help_damage_message("its header is cut short").c_str());
        return -2;
    }
    h.max_pages = le16(head + 6);
    h.max_links = le16(head + 8);
    h.topic_count = le16(head + 10);
    h.label_count = le16(head + 12);
    h.contents_count = le16(head + 14);
    h.document_pages = le16(head + 16);
    const int32_t tables = 4 * (static_cast<int32_t>(h.topic_count) + h.label_count);
    // One block holds the topic table, the label table and then the history area, 4 bytes for each
    // topic or label.
    h.block = static_cast<uint8_t*>(alloc_global_block(tables + HELP_HISTORY_BYTES));
    if (h.block == nullptr) {
        close_handle();
        info("Not enough memory for help system!\n");
        return -2;
    }
    std::memset(h.block, 0, static_cast<size_t>(tables + HELP_HISTORY_BYTES));
    if (!read_at(BASE + 12, h.block, tables) || !check_tables()) {
        const std::string message = help_damage_message("its tables run past the data it holds");
        // The block exists by now, so help_close is needed to free it; the earlier failures had
        // only the handle to close.
        help_close();
        info(message.c_str());
        return -2;
    }
    h.contents_start = 12 + tables;
    return 0;
}

int16_t help_open()
{
    char path[path_buffer_size];
    find_file_on_path("kelvaron.hlp", path);
    return help_open_path(path);
}

void help_close()
{
    close_handle();
    if (help_file.block != nullptr)
        free_global_block(help_file.block);
    // The path and counts stay as they were, so help_is_open goes by the handle and the block.
    help_file.block = nullptr;
    help_file.last_topic = -1;
    help_history_count = 0;
}

bool help_is_open() { return help_file.handle != nullptr && help_file.block != nullptr; }

// The result is the number of bytes left after the request, negative when the text is too short
// for it. For a text of 100, offset 90 and count 30 read 10 bytes and return -20; offset 0 returns
// 70. A topic that can't be found gives -count, as if no text were left.
int32_t help_read_topic_text(int16_t topic, int32_t offset, int32_t count, uint8_t* buffer)
{
    if (!locate_topic(topic))
        return -count;
    const int32_t left = help_file.text_length - offset;
    const int32_t take = count < left ? count : left;
    if (take > 0 && offset >= 0)
        read_at(help_file.text_start + offset, buffer, take);
    return left - count;
}

bool help_label_place(int16_t label, int16_t* topic, uint16_t* offset)
{
    if (!help_is_open() || label < 0 || label >= help_file.label_count)
        return false;
    // Label entries follow the topic entries, each a topic and an offset in its text: with 3
    // topics, label 1 is at 4 * (3 + 1) = 16.
    const uint8_t* p = help_file.block + 4 * (help_file.topic_count + label);
    *topic = static_cast<int16_t>(le16(p));
    *offset = le16(p + 2);
    return true;
}

// The offset counts from the label's place, and the result has the same meaning as that of
// help_read_topic_text.
int32_t help_read_label_text(int16_t label, int32_t offset, int32_t count, uint8_t* buffer)
{
    int16_t topic;
    uint16_t start;
    if (!help_label_place(label, &topic, &start))
        return -count;
    return help_read_topic_text(topic, start + offset, count, buffer);
}

// The pointer lies inside the file's block, so it must not be used after help_close.
uint8_t* help_history_area()
{
    if (!help_is_open())
        return nullptr;
    return help_file.block + 4 * (help_file.topic_count + help_file.label_count);
}

bool help_read_topic_pages(int16_t topic, std::vector<HelpPageRecord>& pages, std::string& title)
{
    pages.clear();
    title.clear();
    // Also sets text_length, which the page checks below compare against.
    if (!locate_topic(topic))
        return false;
    const HelpFile& h = help_file;
    const int32_t at = BASE + static_cast<int32_t>(le32(h.block + 4 * topic));
    uint16_t count;
    if (!read16(at + 2, &count) || count == 0 || count > h.max_pages)
        return false;
    std::vector<uint8_t> table(6u * count);
    if (!read_at(at + 4, table.data(), static_cast<int32_t>(table.size())))
        return false;
    for (uint16_t k = 0; k < count; ++k) {
        const HelpPageRecord p{le16(&table[6u * k]), le16(&table[6u * k + 2]),
                               static_cast<int16_t>(le16(&table[6u * k + 4]))};
        // A page must fit the layout's byte limit and lie inside the topic's text. A failure here
        // leaves the earlier pages in the list, so the lists count only when the result is true.
        if (p.length > HELP_PAGE_MAX_BYTES || p.offset + p.length > h.text_length || p.margin > HELP_PAGE_COLUMNS)
            return false;
        pages.push_back(p);
    }
    uint8_t length;
    const int32_t title_at = at + 4 + 6 * count;
    if (!read_at(title_at, &length, 1))
        return false;
    title.resize(length);
    if (length > 0 && !read_at(title_at + 1, title.data(), length))
        return false;
    if (title.size() > 76)
        title.resize(76);
    return true;
}

bool HelpFileDocumentSource::next_entry(HelpContentsEntry& entry)
{
    if (damaged_ || !help_is_open() || read_ >= help_file.contents_count)
        return false;
    // A negative position means that no entry has been read yet; the start is taken from the file
    // once it is known to be open.
    if (position_ < 0)
        position_ = help_file.contents_start;
    if (!read_contents_entry(position_, entry)) {
        // Once set, the flag makes both this method and topic_text refuse further work, so the
        // formatter runs out of entries.
        damaged_ = true;
        return false;
    }
    ++read_;
    return true;
}

bool HelpFileDocumentSource::topic_text(uint16_t topic, std::vector<uint8_t>& text)
{
    text.clear();
    if (damaged_)
        return false;
    if (!locate_topic(static_cast<int16_t>(topic))) {
        damaged_ = true;
        return false;
    }
    text.assign(help_file.text_length, 0);
    // The whole-text check matters because link_has_page reads a link's words without being given
    // a length.
    if (!read_at(help_file.text_start, text.data(), help_file.text_length) ||
        !help_text_is_whole(text.data(), static_cast<int32_t>(text.size()))) {
        damaged_ = true;
        text.clear();
        return false;
    }
    return true;
}

// The third word, bytes 5 and 6 of the link, is its printed page; 0xFFFF means that it has none.
bool HelpFileDocumentSource::link_has_page(const uint8_t* link) { return help_link_word(link, 2) != 0xFFFF; }

std::string help_damage_message(const char* what)
{
    return "Sorry, " + help_file.path + " is damaged: " + what + ".\n";
}
