// Saving the image as a GIF file: the choice of the file name, the
// writing through a temporary copy renamed over the target, and the GIF
// stream itself (GIF89a with the program's application blocks, or plain
// GIF87a with gif87a set).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Save-name state (defined with the save names).
extern int16_t savename_hold;     // 1: a save leaves savename unchanged
extern int16_t savename_reused;   // set by a save made while savename_hold is 1

extern FILE* gif_out_stream;      // the stream write_gif writes
extern int16_t init_bits;         // first LZW code width of the image being written

// Saves the image under the name in `name` (80 characters, savename),
// which it may advance.  0 saved, -1 not saved (after its message).
int16_t save_image_file(char* name);

// Writes the whole GIF stream to gif_out_stream: 0 complete, 1 when the
// compression was interrupted or a write failed.
int16_t write_gif_stream();

// Test hook: when set, consulted after every compressed row in place of
// poll_events (non-zero interrupts the save).  Null in the program.
extern int16_t (*gif_save_poll_override)();
