// The keyword lines of a parameter entry's body: the settings of the current
// image as keyword=value tokens, wrapped into lines of at most
// maxlinelength, and the palette as a colors= text with runs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The line buffer of one writing: the characters waiting and the finished
// body lines.  Owned by each call.
struct ParameterLineBuffer {
    std::string waiting;
    std::string lines;   // "  " + text (+ "\\") + "\n" each
    int16_t line_length = 72;
    // Why a name of the entry cannot be written (empty: none); the entry is
    // then not written.
    std::string refusal;
    // The waiting text begins inside a quoted name that a line cut.
    bool in_quoted_name = false;
    // A trial writing, for its refusal: it says nothing, and leaves out the
    // view and the palette text (no refusal comes from them).
    bool trial = false;
};

// Appends text (a leading blank is left out while nothing waits), then
// writes lines while more than 200 characters wait.
void emit_parameter_text(ParameterLineBuffer& buffer, const std::string& text);
// Writes one body line from the front of the waiting text.
void flush_wrapped_line(ParameterLineBuffer& buffer);
// " keyword=" and the name, in quotes where it needs them; a name no entry
// can hold (a line break, a '"') is refused in buffer.refusal instead.
void emit_file_name_text(ParameterLineBuffer& buffer, const char* keyword, std::string_view name);
// emit_file_name_text of the part of path after its last "/" or "\";
// nothing when that part is empty.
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
// files/parameter_entry_file.h).  False (nothing to write) when a file name
// of the entry cannot be written; `refusal` then says why.
bool parameter_keywords_text(std::string& body, const char* colors, int16_t colors_only, int16_t color_count,
                             int16_t column, int16_t row, std::string* refusal = nullptr);
// Why the entry of the current image with these colours cannot be
// written (a file name it names that no entry can hold), or empty.
std::string parameter_entry_refusal(const char* colors, int16_t colors_only, int16_t color_count);
