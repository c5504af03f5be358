// Settings that the keyword parser writes and every subsystem reads.
#pragma once
#include <cstdint>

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
extern char savename[80];           // where a batch run and the save commands write
extern uint8_t overwrite;           // an existing save name is overwritten, not advanced
extern char tempdir[80];            // the memory manager's temporary files; "" or ending in "/"

// The release whose settings are in force, and the program's own.
constexpr int16_t program_version = 2004;
extern int16_t settings_version;

// ---- Start-up state ----
extern int16_t first_time_init;     // 1 while the first start-up processing runs
extern int16_t show_file;           // 0: restore_name is to be shown (the shell's file_shown)
extern char restore_name[80];       // the image to show (the shell's image_file_name)
extern char browse_name[80];        // its name and extension alone
extern int16_t map_specified;       // a color map was given (colors= or a loaded map)
extern uint8_t map_overrides_image; // keep the given map when the named image is shown
extern int16_t video_mode_choice;   // -1 none
extern uint8_t corners_given, params_given;
extern char par_entry_name[19];     // entry name of the last "@file/entry"
extern char parmfile[80], formulafile[80], lfile[80], ifsfile[80];
extern char startup_par_file[80], startup_formula_file[80], startup_lsystem_file[80], startup_ifs_file[80];
// The four comment slots of the current parameter entry (56 characters each).
extern char par_comments[4][57];

// ---- Fractal keywords read by the formula kernels ----
extern int16_t bailoutest;          // 0 mod, 1 real, 2 imag, 3 or, 4 and, 5 manh, 6 manr
extern int16_t nobof;               // bof60/bof61 starts add the perturbation
extern int16_t finattract;          // look for finite attractors
extern int16_t decomp[2];           // decomposition colours, bailout
extern int16_t sound;               // sound mode; & 7 below 2 is silent
extern int16_t orbitsave;           // bit 0 orbits.raw, bit 1 sound file

// ---- Distance estimation (keyword distest; the estimator value itself is
// the image state distest_value) ----
extern int16_t distest_width;         // 71 by default
extern int16_t distest_reference[2];  // width and height the width was chosen for

// ---- Memory handles held by the image files' code (0 when not allocated) ----
extern int16_t history_ring;               // the image-history ring of maxhistory records
extern int16_t saved_evolver_info_handle;  // a 200-byte copy of an unfinished evolver record
