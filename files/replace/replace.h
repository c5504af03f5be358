// Safe new files: every file is first written to a copy created exclusively
// beside the target under a unique name, then renamed over the target, so
// the target name only ever holds the old file or the complete new one.
// Standard library and POSIX only; both programs link it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The file operations the copy goes through.  A program may route them
// through its own file services (for injected failures in its tests); the
// defaults are the plain system calls.
struct ReplacementFileOps {
    FILE* (*open_exclusive)(const char* path);   // create and open for writing, failing if it exists
    bool (*exists)(const char* path);
    int (*rename)(const char* from, const char* to);   // 0 on success
    int (*remove)(const char* path);                   // 0 on success
};
const ReplacementFileOps& system_file_ops();

// Creates and opens a copy in the target's directory whose name begins with
// `prefix` followed by six hexadecimal digits.  Returns the stream (null when
// none could be made, errno saying why) and its path.  The copy is
// remembered as a save in progress until it is committed or discarded.
FILE* create_replacement_copy(const char* target, std::string& copy_path,
                              const char* prefix = "kelvaron.tmp",
                              const ReplacementFileOps& ops = system_file_ops());

// Flushes the (closed) copy to the disk, gives it the mode of the file it
// replaces (a new file keeps the mode it was created with) and renames it
// over the target.  0 on success; on failure the copy is removed, the target
// stays, and -1 is returned (errno saying why).
int16_t commit_replacement_copy(const char* copy_path, const char* target,
                                const ReplacementFileOps& ops = system_file_ops());

// Removes a copy that is not to be committed and forgets it.
void discard_replacement_copy(const char* copy_path,
                              const ReplacementFileOps& ops = system_file_ops());

// Removes every copy still in progress (async-signal-safe: for the handlers
// of a program that ends on a signal).
void remove_replacement_copies_in_progress();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the copies in
// progress, call `also` (when given: async-signal-safe calls only) and end
// the process with the signal's usual status.
void install_replacement_copy_cleanup(void (*also)() = nullptr);
