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

// True for a character at which the entry search ends an entry's name.
bool ends_entry_name(int c);

// Why an entry written under this name could not be found again: the name
// is blank, or it holds a character that ends a name; nullptr for a name
// that a search finds.
const char* entry_name_fault(const char* name);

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
// the start-up file's directory and, for formulas, the orgfrmdir file.  A
// bare parameter file name is looked for in the data-file places too, and
// a named file may hold the entry with its prefix as a parameter file does.
// A named path that does not exist falls back to the data-file places for
// its name, saying so once ("The formula file <named> does not exist:
// <found> is read instead").
// 0 found: file_name is the path where it was found and *stream (when
// stream is given) stands at the entry; -1 not found, after "The formula
// file <file> cannot be found (formula '<entry>')" when the named file
// exists nowhere, else "'<entry>' file entry item not found in <file>", or
// with no entry name, after the message of report_missing_entry_name.
int16_t find_file_entry(std::string& file_name, const char* entry, FILE** stream, int16_t kind);
// The same for a file-name buffer of file_name_size bytes (the settings): a
// path that does not fit leaves the buffer as it was.
int16_t find_file_entry(char* file_name, const char* entry, FILE** stream, int16_t kind);

// The orgfrmdir file name for a formula entry: "_m.frm", "_rc5.frm",
// "_rc.frm", "_num.frm" or "_chr.frm".
std::string orgfrmdir_file_name(const char* entry);

// The path of the file where find_file_entry would find the entry, found
// the same way without any message; empty when no place holds it.  With
// by_bare_name: whether the file is a shipped one found by its bare name
// (beside the program, in the installed data directory or along PATH), as
// a bare name given or a named path that does not exist finds it, which an
// entry names by that bare name.
std::string locate_entry_file(const char* file_name, const char* entry, int16_t kind, bool* by_bare_name = nullptr);

// Puts into the setting file_name (a buffer of `size`) the path where the
// entry is found now, as find_file_entry would, without a message; the
// setting stays as it was when no place holds it or the path does not fit.
// For a writer that must find the entries before parmfile names another file.
void pin_entry_file(char* file_name, size_t size, const char* entry, int16_t kind);

// pin_entry_file for formulafile, lfile and ifsfile with their entry names.
void pin_data_entry_files();

// A file keyword was given: the setting of that kind no longer stands for
// a bare name that the search found.
void forget_bare_name_find(int16_t kind);

// "no formula name given: formulaname= names the formula in <file>" (and
// the same for the other kinds), in a message box.
void report_missing_entry_name(int16_t kind, const char* file_name);
