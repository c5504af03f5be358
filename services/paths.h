// Path operations on file names: merging a typed path into a current one,
// taking the name out of a path, and finding an extension.  Separators are
// "/"; a "\" (from files written on other systems) counts as "/".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"

// Room that path buffers given to these routines (and to find_file_on_path)
// must have: results never take more, terminator included.
inline constexpr int path_buffer_size = file_name_size;

// Merges `new_path` into `current` (rewritten in place; path_buffer_size):
// with mode below 2 the directory of new_path replaces that of current when
// it has one; its name and its extension each replace those of current when
// present (any mode).  "./" and names beginning with "./" are made absolute
// from the current directory; a name of an existing directory counts as a
// directory and gets a trailing "/".
// Returns 1 when new_path named a directory, -1 (mode below 2) when the
// resulting directory does not exist, -2 (with `current` as it was) when
// the result does not fit, else 0.
int16_t combine_path_names(char* current, const char* new_path, int16_t mode);
// The same for a buffer of `size` bytes, which may be shorter than
// path_buffer_size.
int16_t combine_path_names(char* current, size_t size, const char* new_path, int16_t mode);

// The box text that refuses a file name chosen or typed in a dialog or a
// chooser ("The file name is too long (more than 4095 characters):\n" and
// the name), or "" when the name is taken.
std::string file_name_refusal(const std::string& name);

// out := the name and extension of path (no directory).
void path_with_default_dir(char* out, const char* path);

// The last "." of path when its file-name part has an extension, else null.
char* find_extension(const char* path);

// Whether path names an existing entry that is not a directory.
bool is_plain_file(const std::string& path);
// The name of a path: the part after its last "/" or "\" (the whole path
// when it has none).
std::string name_of_path(const std::string& path);
// Whether two paths name the same existing file.
bool same_file(const std::string& a, const std::string& b);

// Looks for a data file and writes its path into result (empty when not
// found): with `curdir` set, first the name alone in the current directory;
// an absolute name itself (when missing, only its name goes on); then the
// name in the current directory, the program's directory, the installed data
// directory and each directory of PATH.  Returns result.
char* find_file_on_path(const char* name, char* result);
// Where the program's search finds the file a setting names: the name
// itself when it names a file, else the file of its name (the part after
// its last "/") in the places of find_file_on_path; empty when none holds it.
std::string located_file(const char* name);
// The places of that search that do not depend on the current directory:
// the installed_directories of the data files, then PATH, for a name that
// is not absolute.  Where a shipped data file is found.
char* find_shipped_file(const char* name, char* result);
// Where a file installed with the program is looked for, in order: the
// program's own directory (the build tree keeps everything there), `subdir`
// (such as "share/pelgrave") beside that directory, which finds an install
// tree wherever it was installed or moved to, and `installed`, where the
// build was configured to install it (unless it is the one before).
std::vector<std::string> installed_directories(const char* subdir, const char* installed);

// ---- Path parts (the same splitter as combine_path_names) ----

// Splits path into its directory (up to and including the last "/"), name
// and extension (from the last "." of the name part); each output may be
// null and gets path_buffer_size characters at most.  Names are never cut.
void decompose_path(const char* path, char* directory, char* name, char* extension);
// out := the given parts in order (null ones skipped); -1 without out, else 0.
int16_t compose_path(char* out, const char* directory, const char* name, const char* extension);
// Removes blanks at either end and adds a final "/" unless there is one
// ("" becomes "/").
void ensure_trailing_backslash(char* directory);
// Makes a directory absolute from the current one (case kept): leading
// "./" parts go, each leading "../" takes the last part of the current
// directory off, the rest follows.  The result ends in "/".
void absolute_dir_name(char* directory);
// buffer := directory (when not empty) + file name.
void join_dir_file(char* buffer, const char* directory, const char* file_name);
// Opens / deletes directory + name.
FILE* open_in_dir(const char* directory, const char* name, const char* mode);
int16_t delete_in_dir(const char* directory, const char* name);
// Removes blanks at either end in place; 1 when the path names a
// directory (with or without its final "/"), 0 otherwise or with a wildcard.
int16_t path_is_directory(char* path);

// ---- The directory search of the chooser, the entry search and the browser ----
// The one record the searches fill.
extern FileFindData find_data;
// Starts a search over a template with every kind of entry (read-only,
// hidden, system, directory, archive); 0 when an entry was found.
int16_t find_first_file(const char* path_template);
// The next entry; 0 when found.
int16_t find_next_file();
