// Path operations on file names: merging a typed path into a current one,
// taking the name out of a path, and finding an extension.  Separators are
// "/"; a "\" (from files written on other systems) counts as "/".
#pragma once
#include <cstdint>

// Room that path buffers given to these routines (and to find_file_on_path)
// must have: results never take more, terminator included.
inline constexpr int path_buffer_size = 260;

// Merges `new_path` into `current` (rewritten in place; path_buffer_size):
// with mode below 2 the directory of new_path replaces that of current when
// it has one; its name and its extension each replace those of current when
// present (any mode).  "./" and names beginning with "./" are made absolute
// from the current directory; a name of an existing directory counts as a
// directory and gets a trailing "/".
// Returns 1 when new_path named a directory, -1 (mode below 2) when the
// resulting directory does not exist, else 0.
int16_t combine_path_names(char* current, const char* new_path, int16_t mode);

// out := the name and extension of path (no directory).
void path_with_default_dir(char* out, const char* path);

// The last "." of path when its file-name part has an extension, else null.
char* find_extension(const char* path);
