// The keyword lines of a parameter entry's body: the settings of the current
// image as keyword=value tokens, wrapped into lines of at most
// maxlinelength, and the palette as a colors= text with runs.
#pragma once
#include <cstdint>
#include <string>

// The line buffer of one writing: the characters waiting and the finished
// body lines.  Owned by each call.
struct ParameterLineBuffer {
    std::string waiting;
    std::string lines;   // "  " + text (+ "\\") + "\n" each
    int16_t line_length = 72;
};

// Appends text (a leading blank is left out while nothing waits), then
// writes lines while more than 200 characters wait.
void emit_parameter_text(ParameterLineBuffer& buffer, const std::string& text);
// Writes one body line from the front of the waiting text.
void flush_wrapped_line(ParameterLineBuffer& buffer);
// " keyword=" and the part of path after its last "/" or "\"; nothing when
// that part is empty.
void emit_file_name_keyword(ParameterLineBuffer& buffer, const char* keyword, const char* path);
// How an entry of parameter_file names a data file found at `found`:
// relative to the parameter file's directory when the file lies there or
// below it, else its absolute path.
std::string entry_file_text(const std::string& found, const char* parameter_file);
// " keyword=" and the file where the entry search finds `entry` of `kind`
// (searched from `file`): by its bare name when it is a shipped file found
// by that name (beside the program, in the installed data directory, along
// PATH), else as entry_file_text names it in the parameter file being
// written; `file` itself when no place holds the entry; nothing for an
// empty `file`.
void emit_entry_file_keyword(ParameterLineBuffer& buffer, const char* keyword, const char* file, const char* entry,
                             int16_t kind);

// The palette text of the first `count` colours of color_palette, with
// "<n>" runs where colours lie on a line.
void emit_palette_text(ParameterLineBuffer& buffer, int16_t count);

// The body lines for the current image (see write_parameter_keywords in
// files/parameter_entry_file.h).  False (nothing to write) when the view is
// in arbitrary precision, which this build cannot write.
bool parameter_keywords_text(std::string& body, const char* colors, int16_t colors_only, int16_t color_count,
                             int16_t column, int16_t row);
