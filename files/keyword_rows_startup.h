// Handlers of the start-up and file keywords built so far: batch,
// maxhistory, savename, overwrite, warn, tempdir, debugflag (and its second
// name debug).
#pragma once
#include <cstdint>

#include "files/keyword_frame.h"

int16_t keyword_batch(KeywordArgument& arg, int16_t mode);
int16_t keyword_maxhistory(KeywordArgument& arg, int16_t mode);
int16_t keyword_savename(KeywordArgument& arg, int16_t mode);
int16_t keyword_overwrite(KeywordArgument& arg, int16_t mode);
int16_t keyword_warn(KeywordArgument& arg, int16_t mode);
int16_t keyword_tempdir(KeywordArgument& arg, int16_t mode);
int16_t keyword_debugflag(KeywordArgument& arg, int16_t mode);

// Defaults of these keywords for set_default_options and
// reset_fractal_defaults.
void startup_keyword_option_defaults();
void startup_keyword_fractal_defaults();

// True when path names an existing directory.
bool is_existing_directory(const char* path);
// The value rule of the directory keywords (tempdir, workdir, orgfrmdir):
// an existing directory, copied into target (file_name_size bytes) with a
// trailing "/"; CHANGE_NOTHING, or CHANGE_REFUSED.
int16_t directory_setting(KeywordArgument& arg, char* target);
