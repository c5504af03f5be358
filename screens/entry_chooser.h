// The file-and-entry chooser of the text screens: a file of formula,
// L-system, IFS or parameter entries, the list of its entries with a detail
// view of each, and the loading of the chosen one; and the parameter-set
// screen built on it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/entry_search.h"

// Chooser kinds (the chooser's own numbering).
constexpr int16_t CHOOSE_FORMULA = 0, CHOOSE_LSYSTEM = 1, CHOOSE_IFS = 2, CHOOSE_PARAMETER_SET = 3;

// 1 while the entry list is sorted by name (the start); F4 flips it and it
// keeps its value for the run.
extern int16_t entry_list_sorted;

// The screens' own storage of the listed entries and the stream buffer of
// the file being listed.
extern EntryChoice entry_choices[MAX_ENTRY_CHOICES];
extern EntryChoice* entry_choice_ptrs[MAX_ENTRY_CHOICES];
constexpr int CHOOSER_STREAM_BUFFER = 4096;

// Kinds 0-2: 0 when the entry was loaded, -1 when the user backed out; kind
// 3: the chosen entry's offset, or -1.  file_name is a buffer of file_name_size
// characters, entry_name one of the kind's entry-name size (19).
int32_t select_file_entry(int16_t kind, const char* display_name, const char* mask, char* file_name,
                          char* entry_name);

// The list of the entries of the open chooser file (closed on return): the
// chosen offset (its name copied into entry_name), -1 on Escape, -2 when
// another file is wanted (F6, or a file without entries).
int32_t choose_file_entry(int16_t kind, const char* display_name, const char* file_name, char* entry_name,
                          FILE* stream);

// The list's key routine: F6 and F4 end the list, F2 shows the details of
// the highlighted entry; anything else goes on (0).
int16_t file_entry_details_key(int16_t key, int16_t index);
// The end values of the key routine for F6 and F4.
constexpr int16_t ENTRY_LIST_F6 = -106, ENTRY_LIST_F4 = -104;

// One line of the parameter-set list: the entry name padded to 20 columns
// and the start of its body padded to 56, in characters (a buffer of
// CHOICE_TEXT_SIZE bytes).
void format_entry_line(int16_t index, char* buffer);
// The start of the body of the entry at which the stream stands: up to 56
// bytes of the line after its "{" and the blanks, tabs and ";" that follow
// (a tab becomes a blank; a UTF-8 character the limit would cut is left
// out), into body (57 bytes).
void entry_body_start(FILE* stream, char* body);

// The lines and widest line of the entry at which the stream stands (tabs
// to multiples of 8, ";" comments to the line end, the first "}" outside
// a comment ends it).
struct EntrySize {
    int16_t lines = 0, widest = 0;
};
EntrySize measure_entry(FILE* stream);

// The parameter-set screen: the change mask of the entry read, 0 when
// nothing was read.
int16_t select_parameter_set();
