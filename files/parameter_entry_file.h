// Writing one named entry into a parameter file: the rewrite, which keeps
// every byte of the rest of the file, and the frame of an entry (its name
// line, comments and closing brace) around a caller's body.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Writes `file_name` with the entry `entry_name` replaced, or added at the
// end: the lines before the old entry are copied whole, `ask_replace` is
// asked when the old entry is found (false backs out), the old entry is
// skipped up to its first "}" outside a ";" comment, `write_entry` writes
// the new text (false: it failed), empty lines right after the old entry are
// dropped and the rest is copied whole.  Everything goes to a copy that is
// put in place at the end; on any failure or a Cancel the copy goes and the
// old file stays; a device, FIFO or directory of that name is not touched.
// 1 written, 0 not (after "Can't write %s: <the reason>" or "Can't create
// %s: <the reason>" for a failure; to `tell` instead of a message box when
// given).
int16_t rewrite_parameter_file(const char* file_name, const char* entry_name,
                               const std::function<bool()>& ask_replace,
                               const std::function<bool(FILE*)>& write_entry,
                               const std::function<void(const std::string&)>& tell = nullptr);
// The same for a set of entries written together (a grid's pieces): every
// old entry named one of `entry_names` (case-blind) is dropped with the
// empty lines right after it, `ask_replace` is asked once, with the name of
// the first one found, and the new text goes where that one stood (at the
// end when there is none).  `before_commit`, when given, runs once the new
// file is complete, just before it is renamed over the old one; false (after
// its own message) keeps the old file; `after_failed_commit` runs when that
// rename fails.
int16_t rewrite_parameter_entries(const char* file_name, const std::vector<std::string>& entry_names,
                                  const std::function<bool(const std::string&)>& ask_replace,
                                  const std::function<bool(FILE*)>& write_entry,
                                  const std::function<void(const std::string&)>& tell = nullptr,
                                  const std::function<bool()>& before_commit = nullptr,
                                  const std::function<void()>& after_failed_commit = nullptr);

// Writes an entry: "%-19s{" with the name, the comments (an empty slot
// before the last given one becomes ";"), the version line when given (after
// the comment lead), the body, then "  }\n\n".  False when the body or the
// stream failed.
bool write_entry_frame(FILE* out, const char* entry_name, const char (*comments)[57], const char* version_line,
                       const std::function<bool(FILE*)>& body);

// The keyword lines of an entry's body for the current image: the colours
// answer ("y", "n" or "@" and a map file), whether only colours go, the number
// of colours and the piece's column and row.  0 written; -1 when nothing
// could be written (an arbitrary-precision view, a failed stream).
extern int16_t (*write_parameter_keywords)(FILE* out, const char* colors, int16_t colors_only, int16_t color_count,
                                           int16_t column, int16_t row);

// The parameter-entry save after the save dialog: parmfile (".par" added
// when it has no "."), par_entry_name and par_comments; colors_output 0 none,
// 1 the colour values, 2 the map file's name; color_count 1..256.  Asks
// before replacing an entry of the same name.  1 written, else 0.
int16_t write_parameter_entry(int16_t colors_output, int16_t color_count);
// The same for an entry name of the caller's (the save dialog's, up to 49
// characters).
int16_t write_parameter_entry(const char* entry_name, int16_t colors_output, int16_t color_count);
