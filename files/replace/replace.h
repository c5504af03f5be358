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

// The file a write of `target` replaces: a symbolic link is followed (a
// relative one from its own directory) to the file it names, so that the
// copy goes beside that file and the link stays.  The name itself when it
// is no link.
std::string replacement_target(const char* target);

// Reasons beyond the system's errno values: the target exists and is
// neither a regular file nor a directory (a directory is EISDIR).
enum : int {
    REASON_CHARACTER_DEVICE = 0x10000,
    REASON_BLOCK_DEVICE,
    REASON_FIFO,
    REASON_SOCKET,
};
// 0 when the file a write of `target` replaces (as above) does not exist
// yet or is a regular file; else why it is not replaced: EISDIR, one of the
// reasons above, or ELOOP for a chain of links that does not end.
int unreplaceable_reason(const char* target);
// The text of a reason: the system's for an errno value (EIO for 0), ours
// for the reasons above.
std::string failure_reason(int reason);
// "<what> <name>: <the reason>", the message of a file not written.
std::string failure_text(const char* what, const std::string& name, int reason);

// Creates and opens a copy beside the file `target` names (as above) whose
// name begins with `prefix` followed by six hexadecimal digits.  Returns the
// stream (null when none could be made, errno saying why: the reason above
// when that file may not be replaced) and its path.  The copy is remembered
// as a save in progress until it is committed or discarded.
FILE* create_replacement_copy(const char* target, std::string& copy_path,
                              const char* prefix = "kelvaron.tmp",
                              const ReplacementFileOps& ops = system_file_ops());

// Flushes the (closed) copy to the disk, gives it the mode of the file it
// replaces (a new file keeps the mode it was created with) and renames it
// over the file `target` names (as above).  0 on success; on failure the copy is removed, the target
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
