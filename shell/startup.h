// Program entry and start-up: WinMain registers the window classes, sets up
// the instance (processor words, the main window, the work buffer, the
// palette, the bitmap header and the first image buffer), runs the engine
// loop once and frees what it allocated.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

constexpr uint32_t WORK_BUFFER_BYTES = 1310680;
constexpr uint32_t TRIAL_BLOCK_BYTES = 40000;

extern uint16_t windows_version;      // major version in the high byte
extern HINSTANCE instance_handle;
extern HGLOBAL work_buffer_handle;
extern uint8_t* work_buffer;          // the engine's locked work area of WORK_BUFFER_BYTES
extern HGLOBAL icon_bits;             // the minimised window's picture
extern char base_title[80];           // "Kelvaron for Windows - Vers 20.04"

// 0 after a normal quit; 1 when start-up failed (the process then ends 1).
int16_t WinMain(HINSTANCE instance, HINSTANCE previous_instance, const char* command_line, int16_t show);
// 1 on success, 0 after an error box.
int16_t start_instance(HINSTANCE instance, int16_t show);
// help_file_path := the program's directory followed by "pelgrave.hlp".
void make_help_path(char* buffer, size_t size);
// base_title from release (the debugflag 17500 rebuild).
void rebuild_base_title();
// The program's command line, run on the engine thread: WinMain's result.
int pelgrave_engine_main();
