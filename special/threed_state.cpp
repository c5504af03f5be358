/*
 * Gives the state shared by the 3D transform, its file outputs and the glasses plotting its values
 * before an image sets them: no shifts, unhazed light at 100 percent, and no plot or end routine.
 */
#include "special/threed_state.h"

int16_t current_eye = 0;
PixelWriter threed_plot_hook = nullptr;
int16_t two_eyes = 0;
int16_t output_error_state = 0;
int16_t ambient_scale = 1;
int16_t haze_factor = 100;
int16_t threed_source_color = 0;
int16_t threed_x_shift = 0, threed_y_shift = 0;
int16_t threed_x_adjust = 0, threed_y_adjust = 0;
int16_t orbit_x_shift = 0, orbit_y_shift = 0, orbit_eye_adjust = 0;
int16_t red_crop_left = 0, red_crop_right = 0, blue_crop_left = 0, blue_crop_right = 0;
char glasses_map_name[file_name_size] = "";
int16_t glasses_map_pending = 0;
char ray_name[file_name_size] = "kelv001";
EndOfImageRoutine end_of_image_routine = nullptr;
