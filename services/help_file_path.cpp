/*
 * The buffer starts with the bare file name, without a directory.
 */
#include "services/help_file_path.h"

char help_file_path[PATH_MAX] = "pelgrave.hlp";
