// The Windows help file: the program's directory followed by "pelgrave.hlp"
// (set at start-up).  Declared here until the start-up code takes it over.
#pragma once
#include <climits>

extern char help_file_path[PATH_MAX];   // PATH_MAX: any program directory fits
