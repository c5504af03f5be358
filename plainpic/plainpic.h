// plainpic: rewrites any GIF file as one plain GIF87a image of the whole
// logical screen, through the work file "PLAINPIC.TMP" in the current
// directory.
#pragma once
#include <cstdint>

// The main routine: "[-i] input output"; returns the exit code (0 or 1).
int plainpic_main(int argc, char** argv);

// Test seam: the free space reported for the work file's disk (negative:
// the real figure from statvfs).
void set_plainpic_free_space(int64_t bytes);
