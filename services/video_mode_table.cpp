/*
 * Defines the video-mode tables, initially empty, and their display settings, initially zero.
 */
#include "services/video_mode_table.h"

std::vector<VideoModeEntry> video_mode_table;
std::vector<int16_t> video_mode_config_lines;
int16_t video_config_bad = 0;
int16_t video_display_kind = 0;
int16_t video_display_alternate = 0;
std::vector<VideoModeEntry> video_key_table;
