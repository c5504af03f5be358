#include "files/program_file_ops.h"

#include "platform/files.h"

namespace {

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
