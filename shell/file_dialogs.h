// The open and save file dialogs of the main window's file commands.
#pragma once
#include <cstdint>
#include <string>

#include "shell/file_dispatch.h"

extern char file_dialog_title[80];      // set by the caller ("File to Open" ...)
extern char file_dialog_extension[8];   // default extension (".gif", ".map" ...)
// save_format (113 GIF, 115 BMP) is the save step's (shell/file_dispatch.h).

// The filter text for a default extension, '|'-separated as the table holds
// it ("GIF Files (*.GIF)|*.gif|...Any File (*.*)|*.*|").
std::string file_dialog_filter(const char* extension, bool for_save);
// 115 for a name longer than 4 characters ending ".BMP" in any case, else 113.
int16_t save_format_for(const char* name);
// The directory a dialog starts in for a proposed path (absolute paths alone).
std::string file_dialog_start_dir(const char* path);

// Both take and return the name in `path` (file_name_size bytes); the result is non-zero
// when a file was chosen.  After a cancel `path` holds the proposed name.
int16_t open_file_dialog(char* path);
int16_t save_file_dialog(char* path);

// The open dialog for a file the program searches for (a formula,
// L-system, IFS, parameter or map file), for the setting in `path`: the
// dialog opens in the folder where the search finds the file the setting
// names and proposes that file; where it finds none, it opens in the
// current folder and proposes the setting's name.  A bare name whose file
// is chosen stays the bare name, which the search finds again wherever the
// program runs; any other choice is the path chosen.
int16_t open_searched_file_dialog(char* path);
// The path that dialog proposes for a setting (its folder is where the
// dialog opens).
std::string searched_file_proposal(const char* setting);
