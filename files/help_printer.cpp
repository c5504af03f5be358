/*
 * Writes the help document as plain text and reports its progress to a window or the console.
 * help_print_document joins a HelpFileDocumentSource to a FileSink and lets help_format_document
 * drive both; the sink's output goes through doc_put_char, which holds back blanks and puts in the
 * margin. The first failed write is remembered in DocOutput, and the sink turns it into a stop at
 * the next page start. The text goes into a copy, which is committed under the output name only
 * after its stream has closed without an error.
 */
#include "files/help_printer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "files/program_file_ops.h"
#include "files/help_core/help_document.h"
#include "files/help_reader.h"
#include "platform/windows.h"
#include "services/messages.h"
#include "services/service_hooks.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "state/keyword_state.h"

namespace {
// Keeps the reason of the first failure only, as later ones tend to be its consequences. EIO
// stands in when errno is 0, since a write_errno of 0 means that no write failed.
void put(DocOutput& out, char c)
{
    if (std::fputc(c, out.stream) == EOF && out.write_errno == 0)
        out.write_errno = errno != 0 ? errno : EIO;
}
}   // namespace

// Blanks are only counted until a visible character needs them, so "a", two blanks and a new line
// come out as "a" and the new line. The margin is read when the first visible character of a line
// arrives; changing it in the middle of a line affects the next line only.
void doc_put_char(DocOutput& out, char c, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        if (c == '\n' || c == '\f') {
            out.line_start = true;
            out.pending_blanks = 0;
            put(out, c);
        } else if (c == ' ') {
            ++out.pending_blanks;
        } else {
            if (out.line_start) {
                // The margin goes out before the waiting blanks, so blanks at the start of a line
                // indent from the margin.
                for (int16_t m = 0; m < out.margin; ++m)
                    put(out, ' ');
                out.line_start = false;
            }
            for (; out.pending_blanks > 0; --out.pending_blanks)
                put(out, ' ');
            put(out, c);
        }
    }
}

void doc_put_string(DocOutput& out, const char* text, int32_t count)
{
    if (count == 0)
        count = static_cast<int32_t>(std::strlen(text));
    for (int32_t k = 0; k < count; ++k)
        doc_put_char(out, text[k], 1);
}

namespace {

class FileSink : public HelpDocumentSink {
public:
    FileSink(DocOutput& out, DocProgress progress, int16_t pages) : out_(out), progress_(progress), pages_(pages) {}
    bool page_start(int page) override
    {
        // A write that failed stops the document before its progress says more.
        if (std::fflush(out_.stream) != 0 && out_.write_errno == 0)
            out_.write_errno = errno != 0 ? errno : EIO;
        if (out_.write_errno != 0)
            return false;
        // A stop asked for here still lets the header be written; the answer goes back to the
        // formatter at the end.
        const bool go_on = progress_ == nullptr || progress_(static_cast<int16_t>(page), pages_) != 0;
        out_.margin = 0;
        doc_put_char(out_, '\n', 1);
        char version[48];
        const int v = program_version;
        // The second decimal is left blank when it is zero: 712 gives "7.12" and 710 gives "7.1 ".
        const char last = static_cast<char>(v % 10 == 0 ? ' ' : '0' + v % 10);
        std::snprintf(version, sizeof version, "Kelvaron Version %d.%01d%c", v / 100, (v % 100) / 10, last);
        char page_text[24];
        std::snprintf(page_text, sizeof page_text, "Page %d", page);
        const int version_length = static_cast<int>(std::strlen(version));
        const int page_length = static_cast<int>(std::strlen(page_text));
        // The header fills 74 columns, the text margin of 2 plus the 72 columns of text. With
        // "Kelvaron Version 7.12" (21) and "Page 5" (6), the version starts after (74 - 21) / 2 -
        // 4 = 22 blanks and the gap is 74 - 6 - 22 - 21 = 25.
        const int version_at = (74 - version_length) / 2 - 4;
        doc_put_char(out_, ' ', version_at);
        doc_put_string(out_, version, 0);
        const int gap = 74 - page_length - version_at - version_length;
        doc_put_char(out_, ' ', gap > 1 ? gap : 1);
        doc_put_string(out_, page_text, 0);
        doc_put_char(out_, '\n', 2);
        // Set only after the header's characters are out, because they need the margin of 0.
        out_.margin = 2;
        return go_on;
    }
    void page_end() override { doc_put_char(out_, '\f', 1); }
    void write(const char* text, int count) override
    {
        out_.margin = 2;
        // Not passed on to doc_put_string, where a count of 0 means up to the terminating zero;
        // here it must write nothing.
        for (int k = 0; k < count; ++k)
            doc_put_char(out_, text[k], 1);
    }
    void write_repeat(char c, int count) override
    {
        out_.margin = 2;
        doc_put_char(out_, c, count);
    }
    void heading(const HelpContentsEntry& entry) override
    {
        // Headings stand one column to the left of the text. The margin goes back to 2 once the
        // heading's line has ended.
        out_.margin = 1;
        if (!entry.number.empty()) {
            doc_put_string(out_, entry.number.c_str(), 0);
            doc_put_char(out_, ' ', 1);
        }
        doc_put_string(out_, entry.title.c_str(), 0);
        doc_put_char(out_, '\n', 1);
        out_.margin = 2;
    }

private:
    DocOutput& out_;
    DocProgress progress_;
    int16_t pages_;
};

// The help viewer's colours.
uint8_t color(int k) { return text_colors[k]; }

void put_row_text(int16_t row, int16_t column, uint8_t attribute, const char* text)
{
    text_write_at_body(row, column, attribute, text);
}

int16_t window_pages = 0;
// The console's progress line has text and no new line yet.
bool console_line_open = false;

}   // namespace

// The page argument also carries the stage: 0 paints the screen, a positive page updates the
// percentage and looks for Escape, -1 and -2 show the closing line and wait for a key. Only a
// positive page can answer 0.
int16_t doc_progress_window(int16_t page, int16_t pages)
{
    if (page == -3)
        return 1;   // the message box follows
    if (page == 0) {
        window_pages = pages;
        std::memset(text_cells, ' ', sizeof text_cells);
        std::memset(text_attrs, color(3), sizeof text_attrs);
        text_window_paint(0, TEXT_COLUMNS - 1, 0, TEXT_ROWS - 1);
        text_paint_cells(24, 0, color(4), 80);
        put_row_text(24, 1, color(4), "Escape");
        put_row_text(24, 7, color(4), ":Abort  ");
        for (int16_t row = 2; row <= 23; ++row)
            text_paint_cells(row, 0, color(3), 80);
        const std::string title = std::string("Generating ") + help_viewer_document;
        text_write_centered(1, 0, 80, color(2), title.c_str());
        put_row_text(7, 30, color(3), "Completed:");
        return 1;
    }
    if (page > 0) {
        char percent[16];
        const int pages_known = pages > 0 ? pages : 1;
        std::snprintf(percent, sizeof percent, "%d%%", 100 / pages_known * page);
        put_row_text(7, 41, color(3), percent);
        // Every pending key is taken; Escape stops.
        for (;;) {
            const int16_t key = text_poll_key(0);
            if (key == 0)
                break;
            text_poll_key(1);
            if (key == 27)
                return 0;
        }
        return 1;
    }
    MessageBeep(0);
    if (page == -2)
        MessageBeep(0);
    text_write_centered(7, 0, 80, color(3), page == -1 ? "Done -- Press any key" : "Aborted -- Press any key");
    text_wait_key();
    return 1;
}

// The carriage return makes each percentage overwrite the one before: page 5 of 40 shows 100 * 5 /
// 40 = 12%. It answers 1 in every case, so it never stops a document.
int16_t doc_progress_console(int16_t page, int16_t pages)
{
    if (page > 0) {
        const int pages_known = pages > 0 ? pages : 1;
        print_to_console("\rcompleted %d%%", 100 * page / pages_known);
        console_line_open = true;
    } else if (page == -2) {
        print_to_console("\n*** aborted");
        print_to_console("\n");
        // Cleared whenever the line is ended, so that -3 adds a new line only after a percentage
        // was shown.
        console_line_open = false;
    } else if (page == -1 || (page == -3 && console_line_open)) {
        print_to_console("\n");
        console_line_open = false;
    }
    return 1;
}

int16_t help_print_document(const char* output_name, DocProgress progress, int16_t)
{
    if (!help_is_open())
        return -1;
    const int16_t pages = static_cast<int16_t>(help_file.document_pages);
    if (progress != nullptr)
        progress(0, pages);
    // The progress line ends before the message of a document not written.
    auto fail = [&](const std::string& text) {
        if (progress != nullptr)
            progress(-3, pages);
        if (text_window_state == 2)
            text_screen_header();
        show_engine_message(1, text.c_str());
        return int16_t(-1);
    };
    std::string copy_path;
    // From here every way out must either commit or discard the copy. Until the commit, the text
    // goes only to the copy's stream.
    FILE* stream = create_replacement_copy(output_name, copy_path, "kelvaron.tmp", program_file_ops());
    if (stream == nullptr)
        return fail(failure_text("Unable to create output file", output_name, errno) + "\n");
    DocOutput out;
    out.stream = stream;
    HelpFileDocumentSource source;
    FileSink sink(out, progress, pages);
    const bool finished = help_format_document(source, sink, nullptr);
    // Both the flush and the close can be the first to report a failed write, so the result is
    // judged only after both, and the stream is closed before the copy is discarded or committed.
    if (std::fflush(stream) != 0 && out.write_errno == 0)
        out.write_errno = errno;
    if (std::fclose(stream) != 0 && out.write_errno == 0)
        out.write_errno = errno;
    const bool written = out.write_errno == 0;
    // A damaged help file writes nothing; a stopped document is kept as far
    // as it got.
    if (!written || source.damaged())
        discard_replacement_copy(copy_path.c_str(), program_file_ops());
    // Damage is reported ahead of a write failure when both happened.
    if (source.damaged())
        return fail(help_damage_message("a topic of its document can't be read"));
    // A failed commit leaves its reason in errno, while a failed write has it in write_errno,
    // since later calls may have changed errno.
    if (!written || commit_replacement_copy(copy_path.c_str(), output_name, program_file_ops()) != 0)
        return fail(failure_text("Unable to write output file", output_name, written ? errno : out.write_errno) +
                    "\n");
    // Sent only after the commit, so "Done" is never shown for a document that could not be put in
    // place.
    if (progress != nullptr)
        progress(static_cast<int16_t>(finished ? -1 : -2), pages);
    return finished ? 1 : 0;
}

int16_t print_help_document_job(const char* file_name)
{
    // A help file that was open before stays open for its user; only one opened here is closed
    // again.
    const bool was_open = help_is_open();
    if (!was_open)
        help_open();
    if (!help_is_open())
        return 1;
    const int16_t result = help_print_document(file_name, doc_progress_console, 0);
    if (!was_open)
        help_close();
    // A stopped document (0) and an error (-1) both give 1.
    return result == 1 ? 0 : 1;
}
