// The commands that run the Windows dialogs: each makes a procedure
// instance, runs its dialog over the main window and, after OK, sets the
// requests the engine loop serves.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// Registers every template of the dialogs (with the program's resources).
void register_dialog_templates();

// A new image: calc_requested, cycling stopped, calc_status 0.
void request_recalculation();

// A modal dialog over the main window: its EndDialog result.
int16_t run_dialog(const char* template_name, DLGPROC procedure);

// The list dialog over the entries of the last file list, titled `title`:
// the chosen index into listed_entry_table, -1 on Cancel.
int16_t choose_listed_entry(const char* title);

void choose_type_command();        // 172 (and 511 with dialogs)
void type_parameters_command();    // 176 (and 519)
void image_settings_command(HWND window);   // 173, 510
void basic_options_command();      // 174 (and 517)
void extended_options_command();   // 175 (and 518)
void cycling_command();            // 177, 520 (when cycling is allowed)
void starfield_command();          // 179 (and 528)
void read_parameter_entry_command();   // 118 (and 521)
void save_parameter_entry_command();   // 119
void about_command();              // 106
void status_command();             // 340 (and 509)

// The writer of the chosen entry that the save command calls after OK: 1
// written, 0 not.  Its default is the dialog's entry writer; tests install
// stand-ins.
extern int16_t (*write_parameter_entry_routine)();
