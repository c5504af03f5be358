// The image and option dialogs: image size and colours ("SelectImage"),
// Basic Options ("SelectDoodads"), Extended Options ("SelectExtended"),
// colour cycling ("SelectCycle"), the starfield ("Starfield") and the
// choices for saving a parameter entry ("SelectSavePar").  Each is a model
// (open fills the controls from the settings, OK stores them back with the
// clamps and range rules) and a thin procedure over its template.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "shell/dialogs/dialog_support.h"

// ---- Image size and colours ----
struct ImageControls {
    int16_t size_button = 257;    // 251..257
    std::string x, y;
    int16_t color_button = 273;   // 271..273
};
ImageControls image_open();
// A preset button writes its size; "&Custom" only checks itself.
void image_press_size(ImageControls& c, int16_t button);
// Stores the size (a size outside 1..32767 keeps the old one) and the colour
// count.  The image itself is set up by apply_image_settings.  A size that
// is no number stays with its message, and nothing is stored.
DialogOutcome image_ok(const ImageControls& c);
// After image_ok: keeps the palette for the next image, sets up the image
// buffer (memory refused: "Not Enough Memory for that sized Image", the old
// size and colours once more, and when that fails too the box again and the
// image left without a bitmap), the calculation window and scroll offsets,
// asks for a calculation and writes "ImageWidth" and "ImageHeight".  1 when
// an image buffer stands, else 0.
int16_t apply_image_settings(HWND owner, int16_t old_xdots, int16_t old_ydots, int16_t old_colors);

// ---- Basic Options ----
struct BasicOptionsControls {
    int16_t pass_button = 301;      // 301..307
    int16_t inside_button = 346;    // 346..355
    int16_t outside_button = 361;   // 361..369
    bool float_check = false;
    std::string maxiter, inside, outside, logmap, biomorph, decomp, fillcolor;
};
BasicOptionsControls basic_options_open();
// A field that is no number stays with its message, and nothing is
// stored; otherwise the clamps and range rules, result 1.
DialogOutcome basic_options_ok(const BasicOptionsControls& c);

// ---- Extended Options ----
struct ExtendedOptionsControls {
    std::string finattract, potential_max, potential_slope, potential_bailout;
    bool potential_16bit = false;
    std::string distest, distest_width;
    std::array<std::string, 3> invert;
    std::string cycle_low, cycle_high;
};
ExtendedOptionsControls extended_options_open();
// Result 1 when a calculation setting changed, 0 when only the cycling range
// did (or nothing); a field that is no number stays with its message, and
// nothing is stored.
DialogOutcome extended_options_ok(const ExtendedOptionsControls& c);

// ---- Colour cycling ----
struct CycleControls {
    bool running = false;
    int16_t direction = -1;   // -1 out, 1 in
    int16_t random = 0;       // 0 off, 1 on
    int16_t speed = 0;        // 0 low, 1 med, 2 high
};
CycleControls cycle_open();
int16_t cycle_ok(const CycleControls& c);

// ---- Starfield ----
struct StarfieldControls {
    std::array<std::string, 3> values;
};
StarfieldControls starfield_open();
// A value that is no number stays with its message; a negative one (or one
// beyond 32 bits) keeps the old value.
DialogOutcome starfield_ok(const StarfieldControls& c);

// ---- Save parameters ----
// The choices for writing a parameter entry, kept for the entry writer.
extern char par_save_entry_name[50];
extern int16_t par_colors_output;    // 0 none, 1 the colour values, 2 the map file's name
extern int16_t par_colors_count;     // colours to write, 1..256
struct SaveParControls {
    std::string parmfile, name;
    std::array<std::string, 4> comments;
    int16_t colors_button = 222;   // 221 no, 222 yes, 223 from file
    std::string color_count;
    std::string map_file;
};
// The colours the entry proposes to write.
int16_t proposed_color_count();
SaveParControls save_par_open();
// A file name longer than its setting holds stays with its message.
DialogOutcome save_par_ok(const SaveParControls& c);

// ---- Procedures ----
BOOL SELECTIMAGE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTDOODADS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTEXTENDED(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTCYCLE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTSTARFIELD(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTSAVEPAR(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void register_option_dialog_templates();
