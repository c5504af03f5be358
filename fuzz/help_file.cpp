// Fuzz target: the help file reader, its page tables and the layout and
// document formatter over whatever topic text the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "files/help_core/help_document.h"
#include "files/help_core/help_text.h"
#include "files/help_reader.h"

namespace {

class NullSink : public HelpDocumentSink {
public:
    int pages = 0;
    // The count rises before the test, so the first 499 calls answer true and the 500th answers
    // false.
    bool page_start(int) override { return ++pages < 500; }
    void page_end() override {}
    void write(const char*, int) override {}
    void write_repeat(char, int) override {}
    void heading(const HelpContentsEntry&) override {}
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id in the name keeps fuzzing processes that run side by side from overwriting
    // each other's input.
    const std::string path = "/tmp/pelgrave_fuzz_help_" + std::to_string(::getpid()) + ".hlp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (help_open_path(path.c_str()) == 0 && help_is_open()) {
        // The limit of 200 topics bounds the time one input can take, whatever count its header
        // gives.
        for (int16_t t = 0; t < static_cast<int16_t>(help_file.topic_count) && t < 200; ++t) {
            std::vector<HelpPageRecord> pages;
            std::string title;
            if (!help_read_topic_pages(t, pages, title))
                continue;
            uint8_t buffer[2000];
            for (const HelpPageRecord& p : pages) {
                help_read_topic_text(t, p.offset, p.length, buffer);
                // The placements are thrown away: only the layout's own walk over the topic bytes
                // is exercised.
                help_layout_page(buffer, p.length, p.margin, HELP_PAGE_ROWS, [](const HelpPlacement&) {});
            }
        }
        HelpFileDocumentSource source;
        NullSink sink;
        help_format_document(source, sink, nullptr);
    }
    // Reached whether or not the open succeeded, and before the file is removed, so the next input
    // starts with no help file open.
    help_close();
    std::remove(path.c_str());
    return 0;
}
