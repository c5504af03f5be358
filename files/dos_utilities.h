// Utilities of a text-mode host that no command calls: the escape to the
// command interpreter, the memory report with its two probes, and the
// editor of the text screen's colour attributes.
#pragma once
#include <cstdint>

// With COMSPEC set: sets PROMPT, keeps the current directory (whole, however
// long), runs the interpreter through spawn_command_shell and returns to the
// kept directory.  Without it: "Cannot find COMMAND.COM.\n" on the console.
void shell_to_command_interpreter();

// Free bytes of the stack below the caller.
int32_t stack_available();

// The largest block alloc_global_block gives, found by trying the size plus
// 262,144 bytes and then each half of that step down to 1 byte.
int32_t largest_far_block();

// The processor, memory and stack report on the console; then waits for a key.
void memory_info_screen();

// Edits the attributes of the text window's 80 x 25 cells (see the .cpp for
// its keys) until Escape; debugflag is 0 while it runs.
void text_attribute_editor();
// The 128 attribute samples: 8 rows of 16 cell pairs, each showing its
// attribute's two hexadecimal digits in that attribute, over a blank screen.
void show_attribute_samples();
