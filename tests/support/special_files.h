// Files that are no regular file, made where a test wants a writer or a
// reader to meet one: a FIFO, a socket, or a device node (root only).
#pragma once
#include <string>

namespace test_support {

enum class SpecialFile { fifo, socket, device };

// Makes the file at `path` (nothing must be there): true when it was made.
bool make_special_file(const std::string& path, SpecialFile kind);

}  // namespace test_support
