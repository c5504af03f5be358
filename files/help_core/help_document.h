// The help document formatter: the contents entries in order, with
// headings, their topics' text filled to 72 columns, page ends and page
// references behind links.  It reads through a source and writes through a
// sink, so the printer and the help compiler's measuring run share it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HelpContentsEntry {
    uint16_t flags = 0;            // bit 0: start a new page before the entry
    std::string number;            // such as a section number (up to 80)
    std::string title;             // up to 80
    std::vector<uint16_t> topics;  // printed under the entry, in order
};

class HelpDocumentSource {
public:
    virtual ~HelpDocumentSource() = default;
    // The next contents entry; false when none is left.
    virtual bool next_entry(HelpContentsEntry& entry) = 0;
    // The whole text of a topic; false when it cannot be read.
    virtual bool topic_text(uint16_t topic, std::vector<uint8_t>& text) = 0;
    virtual void topic_done() {}
    // True when the link (at its code byte) carries a printed page.
    virtual bool link_has_page(const uint8_t* link) = 0;
};

class HelpDocumentSink {
public:
    virtual ~HelpDocumentSink() = default;
    // The page header; false stops the document.
    virtual bool page_start(int page) = 0;
    virtual void page_end() = 0;
    virtual void write(const char* text, int count) = 0;
    virtual void write_repeat(char c, int count) = 0;
    virtual void heading(const HelpContentsEntry& entry) = 0;
    // A word or link of `topic` at `offset` is written on `page`.
    virtual void at_text(uint16_t /*topic*/, int32_t /*offset*/, int /*page*/) {}
};

inline constexpr int HELP_DOC_WIDTH = 72;

// Runs to the end (true) or until the sink's page start says stop (false).
// `pages` gets the number of the last page begun.
bool help_format_document(HelpDocumentSource& source, HelpDocumentSink& sink, int* pages);

// The printed text of a link's reference: " (p. N)".
std::string help_page_reference(int page);
