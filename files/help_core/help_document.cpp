/*
 * Lays out contents entries and their topics as numbered pages of text, pulling entries and coded
 * text from a source and pushing the output to a sink. run walks the entries and topics,
 * format_text walks the tokens of one topic, and smaller helpers write words, links and breaks.
 * They share the page, line and column counters, which must keep step with what is written,
 * because the breaks are decided from them. A sink that refuses a page sets `stopped`, which ends
 * the run.
 */
#include "files/help_core/help_document.h"

#include <cstdio>

#include "files/help_core/help_text.h"

std::string help_page_reference(int page)
{
    char text[24];
    std::snprintf(text, sizeof text, " (p. %d)", page);
    return text;
}

namespace {

// Set up as an aggregate from the source and the sink, so these two must stay the first members.
struct Formatter {
    HelpDocumentSource& source;
    HelpDocumentSink& sink;
    int page = 1;
    int lines = 0;        // lines on the page
    int column = 0;       // on the current line, after the text margin
    int indent = 0;
    bool in_paragraph = false;
    bool fresh = false;   // the page was just begun by the text itself
    bool stopped = false;
    uint16_t topic = 0;

    void newline() { sink.write("\n", 1); }

    // Ends the page and begins the next.
    void next_page()
    {
        sink.page_end();
        ++page;
        lines = 0;
        column = 0;
        // The flag is tested between tokens, so the rest of the token in hand can still reach the
        // sink after a refusal.
        if (!sink.page_start(page))
            stopped = true;
    }

    // A new line inside a paragraph at a fill break.
    void fill_break()
    {
        newline();
        ++lines;
        column = 0;
        if (lines > 55)
            next_page();
        // Written after the possible page change, so a paragraph that runs over to a new page
        // keeps its indent there.
        sink.write_repeat(' ', indent);
        column = indent;
    }

    // A new line of the text (step 3).
    void text_newline()
    {
        // Drops empty lines at the top of a page that the text itself began, so a break leaves no
        // gap there.
        if (fresh && column == 0)
            return;
        ++lines;
        // An empty line gives way to a new page sooner than a line with text. With 53 lines done,
        // the count becomes 54: an empty line starts the next page, while a text line is still
        // ended on this one.
        if (lines > (column == 0 ? 53 : 55)) {
            if (column != 0)
                newline();
            next_page();
            fresh = true;
        } else {
            newline();
        }
        column = 0;
    }

    // Writes a word of `width` columns, filled when inside a paragraph.
    void put_word(const char* text, int count, int width)
    {
        // The test against indent leaves a word that is already first on its line where it is,
        // however wide; a break would gain no room.
        if (in_paragraph && column + width > HELP_DOC_WIDTH && column > indent)
            fill_break();
        sink.write(text, count);
        column += width;
    }

    // The characters of a word token, literal codes resolved.
    static std::string word_text(const uint8_t* text, int32_t size)
    {
        std::string out;
        for (int32_t k = 0; k < size; ++k) {
            if (text[k] == HELP_CODE_LITERAL && k + 1 < size)
                ++k;
            out += static_cast<char>(text[k]);
        }
        return out;
    }

    void put_link(const uint8_t* link, int32_t size, int32_t offset)
    {
        // A link cut short by the end of its text has no page word.
        const bool has_page = size >= 7 && source.link_has_page(link);
        const int reference_page = has_page ? static_cast<int16_t>(help_link_word(link, 2)) : 0;
        // The seven bytes before the text and the closing code are taken off: a link showing
        // "Help" has size 12, so text_size is 4.
        const int32_t text_size = size >= 8 ? size - 8 : (size > 7 ? size - 7 : 0);
        const std::string text = size > 7 ? word_text(link + 7, text_size) : std::string();
        if (!in_paragraph) {
            sink.at_text(topic, offset, page);
            sink.write(text.data(), static_cast<int>(text.size()));
            column += static_cast<int>(text.size());
            if (has_page) {
                const std::string ref = help_page_reference(reference_page);
                sink.write(ref.data(), static_cast<int>(ref.size()));
                column += 9;
            }
            return;
        }
        // Inside a paragraph the link's words are filled like other words.
        size_t k = 0;
        bool first = true;
        while (k < text.size()) {
            size_t blanks = 0;
            while (k + blanks < text.size() && text[k + blanks] == ' ')
                ++blanks;
            if (blanks > 0) {
                put_spaces(static_cast<int>(blanks));
                k += blanks;
                continue;
            }
            size_t end = k;
            while (end < text.size() && text[end] != ' ')
                ++end;
            if (in_paragraph && column + static_cast<int>(end - k) > HELP_DOC_WIDTH && column > indent)
                fill_break();
            // Reported after a possible fill_break, so the page is the one where the link's first
            // word really lands.
            if (first)
                sink.at_text(topic, offset, page);
            first = false;
            sink.write(text.data() + k, static_cast<int>(end - k));
            column += static_cast<int>(end - k);
            k = end;
        }
        // A link with empty or blank text had no word to report, so its position is reported here.
        if (first)
            sink.at_text(topic, offset, page);
        if (has_page) {
            put_spaces(1);
            char word[16];
            const int n = std::snprintf(word, sizeof word, "(p. %d)", reference_page);
            // Counted as 8 columns whatever is written: "(p. 123)" fills them, "(p. 5)" writes 6.
            // The fixed width keeps line breaks independent of the number, which a measuring run
            // does not know yet.
            put_word(word, n, 8);
        }
    }

    void put_spaces(int width)
    {
        if (in_paragraph && column + width > HELP_DOC_WIDTH) {
            fill_break();   // the blanks at a break are dropped
            return;
        }
        sink.write_repeat(' ', width);
        column += width;
    }

    // One topic's tokens from `k`.
    void format_text(const std::vector<uint8_t>& text, int32_t k)
    {
        const int32_t length = static_cast<int32_t>(text.size());
        in_paragraph = false;
        while (k < length && !stopped) {
            int32_t size;
            int16_t width;
            const uint8_t* at = text.data() + k;
            // k counts from the start of the topic's text even when leading codes were skipped, so
            // the offsets given to at_text compare directly with label offsets.
            const int16_t kind = help_find_token(HELP_MODE_DOCUMENT, at, length - k, &size, &width);
            if (kind == HELP_TOK_END)
                break;
            switch (kind) {
            case HELP_TOK_SPACES:
                fresh = false;
                put_spaces(width);
                break;
            case HELP_TOK_WORD: {
                fresh = false;
                const std::string word = word_text(at, size);
                if (in_paragraph && column + width > HELP_DOC_WIDTH && column > indent)
                    fill_break();
                sink.at_text(topic, k, page);
                sink.write(word.data(), static_cast<int>(word.size()));
                column += width;
                break;
            }
            case HELP_TOK_LINK:
                fresh = false;
                put_link(at, size, k);
                break;
            case HELP_TOK_CENTER: {
                // Measures what follows the code up front, as the blanks must go out before the
                // text. An odd remainder leaves the extra column on the right.
                const int rest = help_measure_line(HELP_MODE_DOCUMENT, at + size, length - k - size);
                const int blanks = rest < HELP_DOC_WIDTH ? (HELP_DOC_WIDTH - rest) / 2 : 0;
                sink.write_repeat(' ', blanks);
                column += blanks;
                break;
            }
            case HELP_TOK_NEWLINE:
                if (in_paragraph) {
                    in_paragraph = false;
                    fresh = false;
                }
                text_newline();
                break;
            case HELP_TOK_PAGE:
                if (in_paragraph) {
                    in_paragraph = false;
                    fresh = false;
                }
                // A page code right after a break made by the text adds nothing, which avoids an
                // empty page.
                if (!fresh) {
                    next_page();
                    fresh = true;
                }
                break;
            case HELP_TOK_PARAGRAPH: {
                fresh = false;
                const int first = size >= 2 ? at[1] : 0;
                indent = size >= 3 ? at[2] : 0;
                // Leaves continuation lines at least 8 columns, the width counted for a page
                // reference.
                if (indent > HELP_DOC_WIDTH - 8)
                    indent = HELP_DOC_WIDTH - 8;
                sink.write_repeat(' ', first);
                column += first;
                in_paragraph = true;
                break;
            }
            default:   // markers
                break;
            }
            k += size;
        }
        // A text that ends inside a paragraph is finished as if a newline code followed.
        if (in_paragraph && !stopped) {
            in_paragraph = false;
            fresh = false;
            text_newline();
        }
    }

    // Skips the new lines and markers at the start of a topic.
    static int32_t skip_leading(const std::vector<uint8_t>& text)
    {
        int32_t k = 0;
        const int32_t length = static_cast<int32_t>(text.size());
        while (k < length) {
            int32_t size;
            int16_t width;
            const int16_t kind = help_find_token(HELP_MODE_DOCUMENT, text.data() + k, length - k, &size, &width);
            // A page code is not skipped, so a topic can still open with a forced break.
            if (kind != HELP_TOK_NEWLINE && kind != HELP_TOK_DOC_MARK && kind != HELP_TOK_SCREEN_MARK)
                break;
            k += size;
        }
        return k;
    }

    // The first entry is printed without a heading and keeps its leading newlines; later entries
    // get a heading and lose them.
    bool run()
    {
        if (!sink.page_start(page))
            return false;
        HelpContentsEntry entry;
        bool first_entry = true;
        std::vector<uint8_t> text;
        while (!stopped && source.next_entry(entry)) {
            // Flag 1 starts a new page only if this one has lines on it. An entry that would begin
            // after more than 47 lines moves on as well, so its heading is not left near the
            // bottom.
            if (((entry.flags & 1) != 0 && lines > 0) || lines > 47) {
                next_page();
                if (stopped)
                    break;
            } else if (lines > 0) {
                newline();
                newline();
                lines += 2;
            }
            column = 0;
            if (!first_entry) {
                sink.heading(entry);
                ++lines;
            }
            for (size_t t = 0; t < entry.topics.size() && !stopped; ++t) {
                topic = entry.topics[t];
                text.clear();
                // A topic the source cannot give is printed as an empty one.
                if (!source.topic_text(topic, text))
                    text.clear();
                int32_t start = 0;
                if (!first_entry) {
                    start = skip_leading(text);
                    // The empty line under the heading is left out when the entry's first topic
                    // has nothing to print.
                    if (t == 0 && start < static_cast<int32_t>(text.size())) {
                        newline();
                        ++lines;
                    }
                }
                // Near the bottom the topic starts a new page, and the separating line between
                // topics is then not needed.
                if (lines > 52) {
                    next_page();
                    if (stopped)
                        break;
                } else if (t > 0) {
                    newline();
                    ++lines;
                }
                column = 0;
                fresh = false;
                format_text(text, start);
                source.topic_done();
            }
            first_entry = false;
        }
        // The refused page was never begun, so it gets no page_end.
        if (stopped)
            return false;
        sink.page_end();
        return true;
    }
};

}   // namespace

bool help_format_document(HelpDocumentSource& source, HelpDocumentSink& sink, int* pages)
{
    Formatter f{source, sink};
    const bool done = f.run();
    // Stored for a stopped run too, where it is the number of the page that was refused.
    if (pages != nullptr)
        *pages = f.page;
    return done;
}
