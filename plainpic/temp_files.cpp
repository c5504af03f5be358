/*
 * Keeps the path of one work file in static storage, so that normal exit and the signal handler
 * can delete it through the same routine.
 */
#include "plainpic/temp_files.h"

#include "files/replace/replace.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Fixed buffers: the signal handler may only use async-signal-safe calls.
char work_path[4096];
volatile sig_atomic_t have_work = 0;

void remember(char* buffer, volatile sig_atomic_t& flag, const char* path)
{
    // The flag is down while the buffer is rewritten, so a signal arriving then does not unlink a
    // half-copied path.
    flag = 0;
    if (path == nullptr || std::strlen(path) >= sizeof work_path)
        return;
    std::strcpy(buffer, path);
    flag = 1;
}

void unlink_remembered()
{
    if (have_work) {
        have_work = 0;
        unlink(work_path);
    }
    remove_replacement_copies_in_progress();
}

}  // namespace

void set_work_file_path(const char* path) { remember(work_path, have_work, path); }

void remove_temporary_files() { unlink_remembered(); }

void install_temporary_file_cleanup() { install_replacement_copy_cleanup(unlink_remembered); }
