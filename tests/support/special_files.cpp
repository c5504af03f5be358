/*
 * Makes a FIFO, a bound Unix socket or a character device at a path, with a branch of system calls
 * for each kind, and turns their results into true or false.
 */
#include "support/special_files.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_support {

bool make_special_file(const std::string& path, SpecialFile kind)
{
    switch (kind) {
    case SpecialFile::fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case SpecialFile::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind is what puts the socket's file at the path; the file stays after the close, with
        // nothing listening behind it.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case SpecialFile::device:
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;   // a null device of our own
    }
    return false;
}

}  // namespace test_support
