// The option screens of the image settings: basic and extended options, the
// passes screen, the command string, and the image and screen coordinates.
#pragma once
#include <cstdint>

// The marker of an "auto" inversion value, which the calculation replaces.
constexpr double AUTO_INVERSION = -123456.789;

// The last command string typed (shown again at the next prompt).
extern char command_string_text[61];

// -1 escaped, else the number of changes that need a new image.
int16_t edit_basic_options();
// -1 escaped, 1 when a change needs a new image, else 0.
int16_t edit_extended_options();
// -1 escaped, else 0, 1 or 2 reasons for a new image.
int16_t edit_passes_options();
// -1 escaped, 0 for an empty text, else the keyword parser's change mask.
int16_t ask_command_string();

// 1 the corners changed, 0 unchanged (the saved corners put back exactly),
// -1 escaped (corners restored).
int16_t edit_image_coordinates();
// The same for the orbit window's corners.
int16_t edit_screen_coordinates();

// 1 when new_value differs by at least the double epsilon from old_value as
// a 'd' row shows it and reads it back, else 0.
int16_t value_was_edited(double old_value, double new_value);

// A colour at or above the colour count c folded once: v div c + v mod c.
int16_t fold_color(int32_t value, int16_t colors);
