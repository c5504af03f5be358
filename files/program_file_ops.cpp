/*
 * Supplies the file calls that replacement copies run on, and one way to report a failed write. A
 * list passes from open_list_copy through the caller's writes to close_list_copy, which renames
 * the copy over the name only after a clean close. Failed writes reach refuse_written_stream,
 * which also sets batch_write_failed; an unreadable settings file only shows a message.
 */
#include "files/program_file_ops.h"

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "services/messages.h"
#include "state/run_state.h"

namespace {

// The "x" mode makes opening fail if the path exists, so a new copy cannot truncate another file.
FILE* open_exclusive(const char* path) { return file_open(path, "wbx"); }
bool exists(const char* path) { return file_exists(path); }
int rename_file(const char* from, const char* to) { return file_rename(from, to); }
int remove_file(const char* path) { return file_remove(path); }

}  // namespace

const ReplacementFileOps& program_file_ops()
{
    static const ReplacementFileOps ops{open_exclusive, exists, rename_file, remove_file};
    return ops;
}

void refuse_written_stream(const char* what, const char* name, int reason)
{
    show_engine_message(0, failure_text(what, name, reason).c_str());
    batch_write_failed = 1;
}

bool close_written_stream(FILE* stream, const char* name)
{
    int reason = 0;
    // The first failure's reason is kept, with EIO when errno is 0; fclose still runs after a
    // failed flush, so the stream is released either way.
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0)
        reason = errno != 0 ? errno : EIO;
    if (std::fclose(stream) != 0 && reason == 0)
        reason = errno != 0 ? errno : EIO;
    if (reason == 0)
        return true;
    refuse_written_stream("Can't write", name, reason);
    return false;
}

FILE* open_list_copy(const char* name, const char* prefix, std::string& copy_path, bool& refused)
{
    refused = false;
    copy_path.clear();
    if (const int reason = unreplaceable_reason(name)) {
        refused = true;
        refuse_written_stream("Can't write", name, reason);
        return nullptr;
    }
    return create_replacement_copy(name, copy_path, prefix, program_file_ops());
}

bool close_list_copy(FILE* stream, const char* name, std::string& copy_path)
{
    // Emptied before any step can fail, so the caller holds no stale copy name on return.
    const std::string copy = copy_path;
    copy_path.clear();
    if (!close_written_stream(stream, name)) {
        discard_replacement_copy(copy.c_str(), program_file_ops());
        return false;
    }
    if (commit_replacement_copy(copy.c_str(), name, program_file_ops()) != 0) {
        refuse_written_stream("Can't write", name, errno);
        return false;
    }
    return true;
}

FILE* open_settings_file(const char* name)
{
    static bool refusal_said = false;
    // A missing file is no refusal: ENOENT falls through to file_open without a message.
    if (const int reason = unreplaceable_reason(name); reason != 0 && reason != ENOENT) {
        if (!refusal_said)
            show_engine_message(0, failure_text("Can't read", name, reason).c_str());
        refusal_said = true;
        return nullptr;
    }
    return file_open(name, "r");
}
