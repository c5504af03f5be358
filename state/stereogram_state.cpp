/*
 * Starts the stereogram with random dots, middle calibration bars and no image map.
 */
#include "state/stereogram_state.h"

int16_t stereogram_depth = 100;
uint8_t calibration_bars = 1;
uint8_t use_image_map = 0;
uint8_t use_current_map_name = 0;
char image_map_name[file_name_size] = "";
char image_map_mask[16] = "*.gif";
