/*
 * Defines the keyword settings with the values in force when no keyword changes them. Several use
 * a start value outside their normal range to mean off or not chosen, so 0 stays free as a real
 * choice.
 */
#include "state/keyword_state.h"

int16_t debugflag = 0;
int16_t timing_on = 0;
int16_t curdir = 0;

int16_t batch = 0;
int16_t maxhistory = 10;
char savename[file_name_size] = "kelv001";
uint8_t overwrite = 0;
char tempdir[file_name_size] = "";

// Starts equal to the program's own release, so current behaviour applies until an older release
// is set.
int16_t settings_version = program_version;

int16_t first_time_init = 1;
int16_t show_file = 1;
char restore_name[file_name_size] = "./";
char browse_name[file_name_size] = "";
int16_t map_specified = 0;
int16_t colours_named = 0;
uint8_t map_overrides_image = 0;
// Mode 0 can be a real choice, so -1 marks that none was made.
int16_t video_mode_choice = -1;
uint8_t corners_given = 0, params_given = 0;
// Room for 18 characters and the terminating zero.
char par_entry_name[19] = "";
char parmfile[file_name_size] = "kelvaron.par";
char formulafile[file_name_size] = "kelvaron.frm";
char lfile[file_name_size] = "kelvaron.l";
char ifsfile[file_name_size] = "kelvaron.ifs";
char startup_par_file[file_name_size] = "";
char startup_formula_file[file_name_size] = "";
char startup_lsystem_file[file_name_size] = "";
char startup_ifs_file[file_name_size] = "";
char par_comments[4][57] = {};

int16_t bailoutest = 0;
int16_t nobof = 0;
int16_t finattract = 0;
int16_t decomp[2] = {0, 0};
int16_t sound = 0;
int16_t orbitsave = 0;

int16_t distest_width = 71;
int16_t distest_reference[2] = {0, 0};

int16_t history_ring = 0;
int16_t saved_evolver_info_handle = 0;

char passes = 'g';
int16_t periodicity = 1;
int32_t distest = 0;
int32_t bailout = 0;
// Off is -1 here, as for showdot and fillcolor below, because 0 is a valid colour number.
int16_t biomorph = -1;
// Element 0 doubles as the switch: while it is 0 the slope and bailout have no effect.
double potential[3] = {0, 0, 0};
double proximity = 0.01;
int16_t showdot = -1;
char showdot_kind = 0;
int16_t showdot_size = 0;
int16_t orbitdelay = 0;
int16_t hertz = 200;
int32_t logmap = 0;
int16_t log_mode = 0;
int16_t log_mode_auto = 0;
int16_t ranges[64] = {};
int16_t ranges_count = 0;
double mathtolerance[2] = {0.05, 0.05};
double invert[3] = {0, 0, 0};
// 999 leaves the symmetry unforced, so 0 must not be used to reset it.
int16_t forced_symmetry = 999;
int16_t fillcolor = -1;
int16_t truecolor = 0;
int8_t showorbit = 0;
double aspectdrift = 0.02;
int16_t olddemmcolors = 0;
int16_t old_bof_periodicity = 0;
int16_t old_bof_magnitude = 0;

char map_file_name[file_name_size] = "";
int16_t targa16_input = 0;
int16_t potential_16bit = 0;
int16_t file_xdots = 0, file_ydots = 0, file_colors = 0;
float file_aspect_ratio = 0.0f;
int16_t gif_pixel_skip[2] = {0, 0};
// Each byte is background * 16 + foreground: 31 = 1 * 16 + 15 is colour 15 on colour 1, and 112 =
// 7 * 16 + 0 is colour 0 on colour 7. The order is the index order of the readers, and a missing
// entry would become 0, colour 0 on itself.
uint8_t text_colors[TEXT_COLOR_COUNT] = {31, 26, 46, 112, 40, 113, 49, 120, 112, 23, 31, 30, 47, 63, 95, 7,
                                         13, 113, 112, 120, 15, 112, 14, 15, 79, 32, 23, 32, 40, 15, 7};
