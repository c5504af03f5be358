// The image browser: the saved images of the current image's directory that
// show a part of the current view, outlined on the image, to load, rename
// or delete one.  No command opens it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The browse settings' start values (taken once at start-up): both checks
// and delete confirmation on, smallest window 6.0, smallest box 3,
// autobrowsing off, mask "*.gif", and a browse name of 12 blanks.
void browser_start_values();


// One listed image: its corners on the screen (top-left, bottom-right,
// top-right, bottom-left), the length of its diagonal, its whole file name,
// and the pixels under its outline.
struct BrowseOutline {
    int16_t corners[4][2] = {};
    double size = 0;
    std::string name;
    int16_t points = 0;
    std::vector<uint8_t> saved;
};
inline constexpr int browse_capacity = 450;
// The images the last listing found (what the choosing keys walk).
extern std::vector<BrowseOutline> browse_outlines;

// Lists the matching images of restore_name's directory (their outlines
// drawn) and lets the user choose one: the last key code.  On Enter the
// chosen file's name has become browse_name.
int16_t browse_matching_images();
// Lists only (the first half of the browser); the number listed.
int16_t list_matching_images();
// One outline through the outline services: the parallelogram, or below
// smallest_box a small corner sign at its top-left.
void draw_browse_outline(int16_t color, BrowseOutline& outline);
