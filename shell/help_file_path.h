// The Windows help file: the program's directory followed by "pelgrave.hlp"
// (set at start-up).  Declared here until the start-up code takes it over.
#pragma once

extern char help_file_path[128];
