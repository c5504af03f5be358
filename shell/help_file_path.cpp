/*
 * Holds a 128-byte path buffer, initially just a bare file name.
 */
#include "shell/help_file_path.h"

char help_file_path[128] = "pelgrave.hlp";
