// The main window's file commands with "Kelvaron-style prompts": the image
// and colour-map choosers on the text screens; and the help viewer of the
// help menu and Ctrl+F1.
#pragma once
#include <cstdint>

// Open (512), 3D transform (514) and 3D overlay (515) through the file
// chooser: a chosen image whose settings load is displayed next.
void text_open_image_command(uint16_t command);
// The 3D state of the image that a restore, a 3D transform or a 3D overlay
// is about to load, the same from the menu and from the text commands: the
// 3D mode screens open before every 3D transform and never before a plain
// restore, and a plain restore after a 3D one is plain again.
void set_image_load_3d_state(bool threed, bool overlay);
// The colour-map chooser (523); the palette is applied afterwards.
void text_load_map_command();
