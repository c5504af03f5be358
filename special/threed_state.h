// State shared by the 3D transform of images, its Targa and scene outputs,
// the stereo-glasses plotting and the 3D orbit types.
#pragma once
#include <cstdint>

#include "platform/files.h"

#include "services/display_hooks.h"

// Screen points join only inside this band around the image.
constexpr int16_t edge_margin = 3000;

// 0 both eyes (no glasses), 1 the first (left, red) eye, 2 the second
// (right, blue) eye.
extern int16_t current_eye;
// The plot routine for the eye being drawn (setup_glasses_plot).
extern PixelWriter threed_plot_hook;
// Set by drawings that draw both eyes in one pass (3D orbits, 3D IFS, with
// stereo 1 or 2); run_stereo_passes clears it and runs one pass.
extern int16_t two_eyes;

// 0 none, 1 a file did not open, 2 disk full, 3 an overlay of another size,
// 4 an overlay that is not an uncompressed 24-bit top-down Targa.
extern int16_t output_error_state;

// Light scale of lit colours, trunc((100 - ambient) x 2.55), at least 1.
extern int16_t ambient_scale;
// Percent of the light a row keeps under haze (100 without haze).
extern int16_t haze_factor;
// The current source colour of the 3D transform (the height colour).
extern int16_t threed_source_color;

// Shifts and adjustments in pixels for the eye being drawn
// (setup_glasses_plot); the 3D transform's centre and offsets.
extern int16_t threed_x_shift, threed_y_shift;
extern int16_t threed_x_adjust, threed_y_adjust;
// Copies for the 3D orbit types.
extern int16_t orbit_x_shift, orbit_y_shift, orbit_eye_adjust;
// Crop columns of each eye: an eye draws where left < x < right.
extern int16_t red_crop_left, red_crop_right, blue_crop_left, blue_crop_right;

// The colour map that the glasses draw in (the 3D screens and dialogs name
// it, for example "glasses1.map", and so does a map= keyword); the flag says
// one is pending.  Every setup_glasses_plot with glasses on loads it, for
// each image until the glasses choose again or a later colors= replaces it;
// with glasses off it is left alone.
extern char glasses_map_name[file_name_size];
extern int16_t glasses_map_pending;

// The scene file's base name ("kelv001"), made unique with ".ray".
extern char ray_name[file_name_size];

// The image's end routine (threed_image_end for a 3D transform); the stereo
// driver runs it after each pass and clears it.
using EndOfImageRoutine = int16_t (*)();
extern EndOfImageRoutine end_of_image_routine;
