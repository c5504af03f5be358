// Settings that the keyword parser writes and every subsystem reads.
#pragma once
#include <cstdint>

#include "platform/files.h"

// Reports and behaviour switches chosen by number (keyword debugflag).
extern int16_t debugflag;

// Timed operations append their times to "bench" when 1 (bit 0 of the
// keyword debugflag; the shell's description calls it timing_enabled).
extern int16_t timing_on;
// Data files are looked for in the current directory first (keyword curdir).
extern int16_t curdir;

// ---- Start-up keywords ----
// Batch run: 0 off, 1 on, -1 after a displayed resumable image, 4 after a
// refused argument (the shell's batch_mode).
extern int16_t batch;
extern int16_t maxhistory;          // records of the image-history ring
extern char savename[file_name_size];           // where a batch run and the save commands write
extern uint8_t overwrite;           // an existing save name is overwritten, not advanced
extern char tempdir[file_name_size];            // the memory manager's temporary files; "" or ending in "/"

// The release whose settings are in force, and the program's own.
constexpr int16_t program_version = 2004;
extern int16_t settings_version;

// ---- Start-up state ----
extern int16_t first_time_init;     // 1 while the first start-up processing runs
extern int16_t show_file;           // 0: restore_name is to be shown (the shell's file_shown)
extern char restore_name[file_name_size];       // the image to show (the shell's image_file_name)
extern char browse_name[file_name_size];        // its name and extension alone
extern int16_t map_specified;       // a color map was given (colors= or a loaded map)
// The colours were named by the user (map=, colors=, a map loaded by a
// command) and stay theirs: the types with colours of their own (plasma,
// cellular, frothy basins) keep them.  Unlike map_specified, which the engine
// loop clears once it has put the kept palette in force, this lasts until
// the fractal defaults are reset.
extern int16_t colours_named;
extern uint8_t map_overrides_image; // keep the given map when the named image is shown
extern int16_t video_mode_choice;   // -1 none
extern uint8_t corners_given, params_given;
extern char par_entry_name[19];     // entry name of the last "@file/entry"
extern char parmfile[file_name_size], formulafile[file_name_size], lfile[file_name_size], ifsfile[file_name_size];
extern char startup_par_file[file_name_size], startup_formula_file[file_name_size],
    startup_lsystem_file[file_name_size], startup_ifs_file[file_name_size];
// The four comment slots of the current parameter entry (56 characters each).
extern char par_comments[4][57];

// ---- Fractal keywords read by the formula kernels ----
extern int16_t bailoutest;          // 0 mod, 1 real, 2 imag, 3 or, 4 and, 5 manh, 6 manr
extern int16_t nobof;               // bof60/bof61 starts add the perturbation
extern int16_t finattract;          // look for finite attractors
extern int16_t decomp[2];           // decomposition colours, bailout
extern int16_t sound;               // sound mode; & 7 below 2 is silent
extern int16_t orbitsave;           // bit 0 orbits.raw, bit 1 sound file

// ---- Distance estimation (keyword distest: the estimator is the setting
// distest below, which every image start copies into the image state
// distest_value) ----
extern int16_t distest_width;         // 71 by default
extern int16_t distest_reference[2];  // width and height the width was chosen for

// ---- Memory handles held by the image files' code (0 when not allocated) ----
extern int16_t history_ring;               // the image-history ring of maxhistory records
extern int16_t saved_evolver_info_handle;  // a 200-byte copy of an unfinished evolver record

// ---- Settings the calculation engine reads (keyword values) ----
extern char passes;                  // drawing mode: '1' '2' '3' 'g' 'b' 't' 'd' 's' 'o'
extern int16_t periodicity;          // 0 off; negative: caught orbits get colour 7
extern int32_t distest;              // distance estimator (0 off)
extern int32_t bailout;              // 0 = the type's default
extern int16_t biomorph;             // -1 off
extern double potential[3];          // max colour, slope, bailout; on when [0] != 0
extern double proximity;             // epsiloncross / fmod closeness
extern int16_t showdot;              // marker colour, -1 off
extern char showdot_kind;            // 'a' 'b' bright, 'm' medium, 'd' dark, else the number
extern int16_t showdot_size;         // 0 = dot only
extern int16_t orbitdelay;           // in 100-microsecond units
extern int16_t hertz;                // base frequency of orbit tones
extern int32_t logmap;               // 0 off; see the log-map table
extern int16_t log_mode;             // keyword logmode: 1 on the fly, 2 old table size
extern int16_t log_mode_auto;        // logmode asks for the automatic logmap
extern int16_t ranges[64];           // the ranges list (-1 stripe markers inside)
extern int16_t ranges_count;
extern double mathtolerance[2];      // fixed-point and double grid tolerance (0.05 each)
extern double invert[3];             // radius, centre x, centre y; -123456.789 automatic
extern int16_t forced_symmetry;      // keyword symmetry: 999 none forced, 1000 record the type's
extern int16_t fillcolor;            // -1 normal
extern int16_t truecolor;            // Targa output beside the image
extern int8_t showorbit;             // orbit display at the start of each image
extern double aspectdrift;           // 0.02
extern int16_t olddemmcolors;        // older distance-estimator colours
extern int16_t old_bof_periodicity;  // older images' bof60/61 periodicity spacing
extern int16_t old_bof_magnitude;    // older images' bof60/61 magnitude rule

// ---- Files and image reading ----
extern char map_file_name[file_name_size];      // the color map in use ("defaultw.map" at start-up)
extern int16_t targa16_input;       // the file to display is a 16-bit Targa image
extern int16_t potential_16bit;     // continuous potential kept in 16 bits
// Size and colours of the image file being read (the image's own otherwise).
extern int16_t file_xdots, file_ydots, file_colors;
// Display state of the image file being read, reset when the shell accepts
// the file's display mode: the screen aspect ratio the file asks for (0.75
// once accepted) and the reader's two pixel-skip factors (width, height; 0
// keeps every pixel).
extern float file_aspect_ratio;
extern int16_t gif_pixel_skip[2];

// The text screens' colours (keyword textcolors): attribute bytes, background
// * 16 + foreground, read by the text-screen writers.
constexpr int TEXT_COLOR_COUNT = 31;
extern uint8_t text_colors[TEXT_COLOR_COUNT];
