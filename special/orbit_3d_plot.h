// Plotting of one projected 3D point, shared by the 3D orbits and 3D IFS.
#pragma once
#include <cstdint>

struct EyePrevious {
    int16_t column = -1, row = -1;
};
// Plots (or joins) the eye's pixel when its column is >= 0 (current_eye set
// to eye when two eyes are drawn); the previous pixel becomes this one.
// True when the point lies far outside (column -2).
bool plot_projected_eye(int16_t column, int16_t row, EyePrevious& prev, int16_t eye, bool connect, int16_t color,
                        const double* tone);
// Sets the 3D mode and two_eyes for stereo and runs the loop through the
// stereo passes; a completed drawing ends the image (calc_status 4).
int16_t draw_3d_in_stereo_passes(int16_t (*loop)());
