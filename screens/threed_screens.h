// The 3D text screens: the "3D Parameters" form of the 3D fractal types, the
// chain a 3D transform of a saved image passes through (mode selection, fill
// type, sphere or planar form, light source), the stereo-glasses form and
// the colour-map question of a 3D image.  Each returns 0 accepted, -1
// escaped.
#pragma once
#include <cstdint>

int16_t edit_3d_parameters();
// 0 at once unless the text window is open.
int16_t edit_3d_mode();
int16_t edit_light_source();
int16_t edit_glasses_parameters();
int16_t ask_map_file_name();
