// Named entries in parameter, formula, L-system and IFS files: the entry
// scanner, the entry text copier and the search for the file that holds an
// entry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Kinds of entry: 0 parameter entry, 1 formula, 2 L-system, 3 IFS.
constexpr int16_t ENTRY_PAR = 0, ENTRY_FORMULA = 1, ENTRY_LSYSTEM = 2, ENTRY_IFS = 3;

constexpr int MAX_ENTRY_CHOICES = 2000;
constexpr char CUT_MARKER = 17;   // column 76 of a copied line that was longer

// One listed entry: the name (at most 18 characters) and the offset of its
// first character in the file.
struct EntryChoice {
    char name[20];
    int32_t offset;
};

// Listing mode (choices given, wanted null): fills up to 2000 records and
// returns their count.  Search mode (wanted given): -1 when the entry was
// found (the stream then stands at its name, after any prefix), else 0.
int16_t collect_file_entries(FILE* stream, EntryChoice** choices, const char* wanted);

// Copies the window of the entry text at which the stream stands: `lines`
// lines from line `first_line`, columns from `first_col` (75 columns, then
// the cut marker), terminated.  Returns the number of characters stored.
int16_t copy_entry_text(FILE* stream, char* buffer, int16_t lines, int16_t first_line, int16_t first_col);

// Finds the file that holds `entry` of `kind`, trying the named file, the
// parameter file, the start-up file's directory, a bare file name in the
// data-file places (the current directory, the program's directory, the
// installed data directory, PATH), every file of the kind's extension in
// the start-up file's directory and, for formulas, the orgfrmdir file.
// 0 found: file_name is the path where it was found and *stream (when
// stream is given) stands at the entry; -1 not found, after "'<entry>' file
// entry item not found", or with no entry name, after the message of
// report_missing_entry_name.
int16_t find_file_entry(std::string& file_name, const char* entry, FILE** stream, int16_t kind);
// The same for a file-name buffer of 80 characters (the shell's table
// entry): a path that does not fit leaves the buffer as it was.
int16_t find_file_entry(char* file_name, const char* entry, FILE** stream, int16_t kind);

// The orgfrmdir file name for a formula entry: "_m.frm", "_rc5.frm",
// "_rc.frm", "_num.frm" or "_chr.frm".
std::string orgfrmdir_file_name(const char* entry);

// The path of the file where find_file_entry would find the entry, found
// the same way without any message; empty when no place holds it.
std::string locate_entry_file(const char* file_name, const char* entry, int16_t kind);

// "no formula name given: formulaname= names the formula in <file>" (and
// the same for the other kinds), in a message box.
void report_missing_entry_name(int16_t kind, const char* file_name);
