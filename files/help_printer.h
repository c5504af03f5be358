// The help document printer: the whole help file as a paginated plain-text
// document, with page headers, form feeds and the page references of links.
#pragma once
#include <cstdint>
#include <cstdio>

// The writer's state: lines never end in blanks because blanks wait until a
// character follows them.
struct DocOutput {
    FILE* stream = nullptr;
    int16_t margin = 0;        // 0 page header, 1 headings, 2 text
    bool line_start = true;
    int32_t pending_blanks = 0;
    int write_errno = 0;       // the first failed write's reason (0: none failed)
};

void doc_put_char(DocOutput& out, char c, int32_t count);
// count 0: up to the terminating zero.
void doc_put_string(DocOutput& out, const char* text, int32_t count);

// The document the help viewer's print link writes (in the current
// directory); its link text and progress line name it.
inline constexpr const char* help_viewer_document = "kelvaron.doc";

// Progress (page, page count) -> 1 go on, 0 stop; then once with -1
// (finished) or -2 (stopped), or with -3 when the document was not written
// (before its message is shown).
using DocProgress = int16_t (*)(int16_t page, int16_t pages);
// The window progress names the file the help viewer's print link writes.
int16_t doc_progress_window(int16_t page, int16_t pages);
int16_t doc_progress_console(int16_t page, int16_t pages);

// Prints the open help file into `output_name`; returns the progress
// callback's last answer (1 when finished, 0 when stopped), or -1 after an
// error (shown in a box).  The save switch is kept for the callers; the
// formatter reads topics into its own buffer, so there is nothing to save.
int16_t help_print_document(const char* output_name, DocProgress progress, int16_t save);

// The makedoc job: opens the help file itself (unless it is open), prints
// with the console progress and closes it again.  0 when written.
int16_t print_help_document_job(const char* file_name);
