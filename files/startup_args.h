// Start-up argument processing: the built-in defaults, the program's lines of
// kvsetup.ini and the command-line arguments (keyword settings, "@file",
// "@file/entry" and an image to show), and the reading of command files and
// parameter entries token by token.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

constexpr int TOKEN_BUFFER_SIZE = 10000;
// Characters of one line read from a file: 512, and room for a keyword
// with any file name on one line.
constexpr int COMMAND_LINE_SIZE = 512 + file_name_size;

// The one buffer into which tokens are read.
extern char token_buffer[TOKEN_BUFFER_SIZE];
// Low 16 bits of the calendar time taken by the first start-up processing;
// the option defaults take the default rseed from it.
extern uint16_t clock_seed;

// Applies the defaults, kvsetup.ini and the arguments 1..count-1 (args[0] is
// the program).  Arguments are modified in place.  Returns 0.
int16_t process_startup_arguments(int16_t count, char** args);

// The option defaults and the fractal defaults of every keyword family.
void set_default_options();
void reset_fractal_defaults();
// The first-run defaults: clock seed, comment texts, tempdir from TMP, TEMP
// or TMPDIR.
void set_first_time_defaults();

// Reads keyword tokens from the stream until its end, the end of an entry
// ("}" in modes 2 and 3) or a refused keyword (in kvsetup.ini, mode 1, a
// refused keyword is left out and the reading goes on); closes the stream;
// returns the OR of the change masks.  The previous contents of token_buffer
// are kept.  `source` names the file in messages (by default "kvsetup.ini"
// in mode 1, and in an entry parmfile with the entry's name, "file/entry").
int16_t read_command_file(FILE* stream, int16_t mode, const char* source = nullptr);
// Reads the entry at which the stream stands (mode 2) and closes it.
int16_t load_par_entry(FILE* stream);

// Next token into buffer (length > 0), or -1 at the end or after an error.
// `line` holds COMMAND_LINE_SIZE + 1 characters; `offset` is where the next
// token of the line starts.
int16_t next_command_token(char* buffer, int size, FILE* stream, char* line, int& offset, int16_t mode);
// Next line that counts (mode 1: only the program's section); 0 or -1 at end.
int16_t next_command_file_line(FILE* stream, char* line, int16_t mode);
// One line of at most n characters into buffer (n + 1 bytes); its length, or
// -1 at the end of the file or a Ctrl-Z with nothing read.
int16_t read_text_line(char* buffer, int n, FILE* stream);

// "Oops. I couldn't understand the argument:\n  " and the text (70
// characters); in a batch run it sets batch to 4 and ends the program.
// While kvsetup.ini is read, the box adds the file and the line of the
// argument, which is left out, and the run goes on (a batch run too).
void report_bad_argument(const char* text);
// The same, with a line that says why after the argument (none for an
// empty or null `why`); with `whole` the argument is shown whole (one that
// names a file: no name is cut).
void report_bad_argument_because(const char* text, const char* why, bool whole = false);
// While kvsetup.ini is read, where its argument being read stands and what
// comes of it, as the messages of its refused arguments end: "in line <n> of
// <file>; the argument is left out"; an empty text outside it.
std::string settings_argument_left_out();
// The parameter entry that read_command_file reads ("file/entry"), or an
// empty text outside one.
std::string parameter_entry_being_read();
// Whether, while the start-up processing runs (the defaults, kvsetup.ini,
// the command line and what it names), an argument was refused; false
// outside it.
bool argument_refused_at_startup();
// "Can't find <name>=<text>, please check <source>"; source 0 command line,
// 1 kvsetup.ini, 2 and 3 PAR file.  Returns -1 silently in a batch run.
int16_t report_parse_problem(int16_t flags, const char* name, const char* text, int16_t source);
// The directory of `path` (what keyword=value merged into) does not exist:
// "Can't find <keyword>=<value>, please check <source>: the directory <dir>
// does not exist", in a batch run too (the run goes on).
void report_missing_directory(const char* keyword, const char* value, const char* path, int16_t source);
// Merges value into target (target_size bytes) in the caller's mode, as
// combine_path_names does, reporting a missing directory as a problem of
// keyword=value (report_missing_directory).  The merge's result: -2, with
// target as it was, when the result does not fit (the caller refuses the
// value).
int16_t merge_path_setting(char* target, size_t target_size, const char* keyword, const char* value, int16_t mode);

// The kvsetup.ini that the program reads and the INI settings write: the
// current directory, $XDG_CONFIG_HOME/pelgrave (~/.config/pelgrave), then the
// data-file search (program directory, data directory, PATH).  Empty when
// none exists.
std::string find_setup_ini();
// Where a new kvsetup.ini is created: $XDG_CONFIG_HOME/pelgrave/kvsetup.ini.
std::string setup_ini_create_path();
