// The deferred command executor: runs the command that the main window
// stored in deferred_command, with Windows dialogs or text screens after
// text_prompts_mode.  Also the entry lists of formula, L-system, IFS and
// parameter files.
#pragma once
#include <cstdint>

constexpr int MAX_LISTED_ENTRIES = 80;

struct ListedEntry {
    char name[19];
    int32_t offset;   // first character of the entry (parameter and L-system files)
};
extern ListedEntry listed_entries[MAX_LISTED_ENTRIES];
extern ListedEntry* listed_entry_table[MAX_LISTED_ENTRIES];
extern int16_t listed_entry_count;
extern int16_t chosen_entry;   // the index the type dialog chose

#include "platform/win_types.h"

// 1 for the commands that have a row of the executor (183 and the commands
// the window procedure does not defer have none).
bool command_has_row(WPARAM command);
// Runs deferred_command (only WM_COMMAND is served).
void run_deferred_command_body();

// Entries of the file named by `file_name` (formula or IFS file): 0, or -1
// after "I Can't find %s".
int16_t list_file_entries(const char* file_name);
// Entries of the file named by lfile: 0, or -1 after "I Can't find %s".
int16_t list_par_entries();
// 1 when the chosen entry's formula loaded; 0 after "Can't Parse that Formula".
int16_t load_chosen_formula();
// Writes color_palette as a colour map; 0 written.
int16_t write_map_file(const char* name);
