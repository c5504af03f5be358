// The start-up and file keywords beside those of keyword_rows_startup.h:
// adapter, afi, textsafe, vesadetect, biospalette, exitnoask, fpu, makedoc,
// makepar and the file and job keywords.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

#include "files/keyword_frame.h"

// ---- Settings ----
extern int16_t adapter, mono_display;   // read only by the video-mode list
extern int16_t afi, textsafe, vesadetect, biospalette, exitnoask;
extern char image_file_mask[16];        // "*" and an extension (filename=.ext)
extern int16_t gif87a;
extern char formulaname[19], lname[19];
extern char ifs_name[19];               // keyword ifs: the IFS entry to draw
extern char workdir[file_name_size];               // "" or ending in "/"
extern int16_t orgfrmdir_on;
extern char orgfrmdir[file_name_size];             // ending in "/"
extern int16_t autokey;                 // 0 off, 1 play, 2 record
extern char autokeyname[file_name_size];           // "auto.key"
extern int16_t exitmode;                // low byte of a hexadecimal value
// Without makepar_colors_only, an entry of makepar with no image named
// (restore_name empty) holds the settings given.  makepar_colors_only is
// set for a map named with no image and no setting given.
extern int16_t makepar_mode, makepar_colors_only;

// A relative path with a directory part named in a parameter entry: the
// file beside the parameter file (parmfile) when there is one, else the path
// as it is.
std::string entry_file_path(const char* value);

// Notes an argument of the command line, a command file or an entry named
// there (mode 0 or 3; others are not noted) before it is processed: a map
// (map=, colors=@) or a setting that an entry describes, for makepar.
void note_given_argument(const char* argument, int16_t mode);

// The calculation set-up of the image whose entry makepar writes, as for a
// new image (the entry is drawn afresh, a resumable image too), its real
// view kept as it is: the writer writes the text of the view its entry
// draws, starting from the view the image holds (an image's view the set-up
// could move once more, such as one the fixed-point grid took a hair past
// the plane).
void set_up_image_for_entry();

// ---- The job routines (tests may replace them) ----
// The saved-image reader's settings load for makepar: 0 loaded.
extern int16_t (*makepar_load_image)(const char* image_name);
// The parameter writer, without its prompt form: 0 written.
extern int16_t (*makepar_write_entry)(const char* par_file, const char* entry_name);
// The help document printer (the makedoc job): 0 written.
extern int16_t (*print_help_document)(const char* file_name);
// The joiner of x by y piece images (assemble_multi_image_gif): 0 written;
// fatal input ends the program.
extern int16_t (*join_piece_images)(int16_t x, int16_t y);
// Puts the four job routines back to their defaults.
void reset_job_routines();

int16_t keyword_adapter(KeywordArgument& arg, int16_t mode);
int16_t keyword_afi(KeywordArgument& arg, int16_t mode);
int16_t keyword_textsafe(KeywordArgument& arg, int16_t mode);
int16_t keyword_vesadetect(KeywordArgument& arg, int16_t mode);
int16_t keyword_biospalette(KeywordArgument& arg, int16_t mode);
int16_t keyword_exitnoask(KeywordArgument& arg, int16_t mode);
int16_t keyword_fpu(KeywordArgument& arg, int16_t mode);
int16_t keyword_makedoc(KeywordArgument& arg, int16_t mode);
int16_t keyword_makepar(KeywordArgument& arg, int16_t mode);
int16_t keyword_filename(KeywordArgument& arg, int16_t mode);
int16_t keyword_video(KeywordArgument& arg, int16_t mode);
int16_t keyword_map(KeywordArgument& arg, int16_t mode);
int16_t keyword_gif87a(KeywordArgument& arg, int16_t mode);
int16_t keyword_formulafile(KeywordArgument& arg, int16_t mode);
int16_t keyword_lfile(KeywordArgument& arg, int16_t mode);
int16_t keyword_parmfile(KeywordArgument& arg, int16_t mode);
int16_t keyword_formulaname(KeywordArgument& arg, int16_t mode);
int16_t keyword_lname(KeywordArgument& arg, int16_t mode);
int16_t keyword_ifsfile(KeywordArgument& arg, int16_t mode);
int16_t keyword_ifs(KeywordArgument& arg, int16_t mode);
int16_t keyword_workdir(KeywordArgument& arg, int16_t mode);
int16_t keyword_orgfrmdir(KeywordArgument& arg, int16_t mode);
int16_t keyword_curdir(KeywordArgument& arg, int16_t mode);
int16_t keyword_autokey(KeywordArgument& arg, int16_t mode);
int16_t keyword_autokeyname(KeywordArgument& arg, int16_t mode);
int16_t keyword_makemig(KeywordArgument& arg, int16_t mode);
int16_t keyword_exitmode(KeywordArgument& arg, int16_t mode);

void file_keyword_option_defaults();
void file_keyword_fractal_defaults();
