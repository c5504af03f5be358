// The video-mode table a text-mode host reads from "kelvaron.cfg": its
// entries, the line of the file each came from, and the function-key table
// of the modes that have a key.  In this program the table is empty (no
// loader fills it); tests fill it with their own rows.
#pragma once
#include <cstdint>
#include <vector>

#include "services/dib.h"

extern std::vector<VideoModeEntry> video_mode_table;
// For each entry the line of "kelvaron.cfg" it came from, counted from 1.
extern std::vector<int16_t> video_mode_config_lines;
// Non-zero when the configuration file could not be used (keys then cannot
// be reassigned); 0 in this program.
extern int16_t video_config_bad;
// The kind of display the negative start of the list describes (1 to 3;
// other values a 256-colour display) and its alternate flag.
extern int16_t video_display_kind;
extern int16_t video_display_alternate;

// Assignable keys: the shifted, control and alternate function keys.
inline constexpr int16_t first_assignable_video_key = 1084;
inline constexpr int16_t last_assignable_video_key = 1113;
// The function-key table: a copy of every mode that has a key, 40 at most.
inline constexpr int video_key_table_capacity = 40;
extern std::vector<VideoModeEntry> video_key_table;
