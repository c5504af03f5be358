/*
 * Replaces files by way of a copy: create_replacement_copy opens one beside the file the target
 * resolves to, the caller writes and closes it, and commit_replacement_copy renames it into place
 * or discard_replacement_copy removes it. Both ends resolve the target's links again through
 * resolved_target. Between them the copy's path sits in a fixed slot, which the signal handler
 * reads to remove unfinished copies before the process ends. Failures are passed on in errno,
 * which also carries the REASON_ values.
 */
#include "files/replace/replace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FILE* system_open_exclusive(const char* path)
{
    // O_EXCL makes the call fail when the name exists, even as a link, so no file is ever opened
    // over another.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr)
        ::close(fd);
    return f;
}

bool system_exists(const char* path)
{
    // lstat looks at the link itself, so a link whose file is gone still counts as a taken name.
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

int system_rename(const char* from, const char* to) { return ::rename(from, to); }
int system_remove(const char* path) { return ::unlink(path); }

// Copies in progress, in fixed buffers that a signal handler may read.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char slot_path[kSlots][kPathBytes];
volatile sig_atomic_t slot_used[kSlots];

// The path is stored before its flag is set, since a set flag tells the handler that the path is
// whole. A path of 4096 bytes or more, or a fifth copy at the same time, gets no slot, and a
// signal then leaves that copy behind.
void remember(const std::string& path)
{
    if (path.size() >= kPathBytes)
        return;
    for (int i = 0; i < kSlots; ++i) {
        if (slot_used[i] == 0) {
            std::memcpy(slot_path[i], path.c_str(), path.size() + 1);
            slot_used[i] = 1;
            return;
        }
    }
}

void forget(const char* path)
{
    for (int i = 0; i < kSlots; ++i)
        if (slot_used[i] != 0 && std::strcmp(slot_path[i], path) == 0)
            slot_used[i] = 0;
}

// Holds off the ending signals while a copy is made and remembered, so that
// none can leave an unremembered copy behind.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        // A signal that arrives meanwhile stays pending until the destructor puts the old mask
        // back. Restoring that mask, rather than unblocking the three signals, keeps blocked what
        // the caller had blocked.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

void (*volatile also_on_signal)() = nullptr;

// The name of a copy: the prefix and six hexadecimal digits where `room`
// characters take them, else "~" and as many digits as fit, else (a room of
// one) a single letter or digit.
std::string copy_name(const std::string& prefix, size_t room, std::mt19937& names)
{
    static const char kDigits[] = "0123456789abcdef";
    static const char kOne[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const unsigned n = unsigned(names());
    if (prefix.size() + 6 <= room) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", n & 0xFFFFFFu);
        return prefix + suffix;
    }
    if (room >= 2) {
        std::string name = "~";
        unsigned bits = n;
        // The name is at most "~" and six digits; a room of 5 gives "~" and four, taken from the
        // low end of the number.
        while (name.size() < std::min<size_t>(room, 7)) {
            name += kDigits[bits & 15];
            bits >>= 4;
        }
        return name;
    }
    return std::string(1, kOne[n % (sizeof kOne - 1)]);
}

// The file a write of `target` replaces, its links followed; `refused`
// gets why it may not be replaced (0 when it may).
std::string resolved_target(const char* target, int& refused)
{
    std::string path = target;
    refused = 0;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // Any failure of lstat ends here, not just a missing file; `refused` stays 0, and the
        // later open of the copy meets the trouble. A link to a missing file yields the name it
        // points to.
        if (::lstat(path.c_str(), &st) != 0)
            return path;   // a new file
        if (S_ISREG(st.st_mode))
            return path;
        if (!S_ISLNK(st.st_mode)) {
            refused = S_ISDIR(st.st_mode)    ? EISDIR
                      : S_ISCHR(st.st_mode)  ? REASON_CHARACTER_DEVICE
                      : S_ISBLK(st.st_mode)  ? REASON_BLOCK_DEVICE
                      : S_ISFIFO(st.st_mode) ? REASON_FIFO
                                             : REASON_SOCKET;
            return path;
        }
        char link[PATH_MAX];
        const ssize_t length = hops < 40 ? ::readlink(path.c_str(), link, sizeof link) : -1;
        // readlink writes no final zero and cuts a long text silently, so a full buffer is refused
        // as possibly cut. Forty links are followed; one more gives ELOOP.
        if (length <= 0 || size_t(length) >= sizeof link) {
            refused = ELOOP;
            return path;
        }
        const size_t slash = path.find_last_of('/');
        // A relative link counts from its own directory: /a/b pointing to ../c becomes /a/../c.
        if (link[0] == '/' || slash == std::string::npos)
            path.assign(link, size_t(length));
        else
            path = path.substr(0, slash + 1) + std::string(link, size_t(length));
    }
}

void on_ending_signal(int sig)
{
    remove_replacement_copies_in_progress();
    if (also_on_signal != nullptr)
        also_on_signal();
    // The signal is blocked while its handler runs, so the default action is set first, then the
    // signal unblocked and raised again. The process so ends with the status of that signal, not
    // of a normal exit.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}  // namespace

std::string replacement_target(const char* target)
{
    int refused = 0;
    return resolved_target(target, refused);
}

int unreplaceable_reason(const char* target)
{
    int refused = 0;
    resolved_target(target, refused);
    return refused;
}

std::string failure_reason(int reason)
{
    switch (reason) {
    case REASON_CHARACTER_DEVICE: return "Is a character device, not a regular file";
    case REASON_BLOCK_DEVICE: return "Is a block device, not a regular file";
    case REASON_FIFO: return "Is a FIFO, not a regular file";
    case REASON_SOCKET: return "Is a socket, not a regular file";
    default: return std::strerror(reason != 0 ? reason : EIO);
    }
}

std::string failure_text(const char* what, const std::string& name, int reason)
{
    return std::string(what) + " " + name + ": " + failure_reason(reason);
}

const ReplacementFileOps& system_file_ops()
{
    static const ReplacementFileOps ops{system_open_exclusive, system_exists, system_rename, system_remove};
    return ops;
}

FILE* create_replacement_copy(const char* target, std::string& copy_path, const char* prefix,
                              const ReplacementFileOps& ops)
{
    int refused = 0;
    const std::string target_path = resolved_target(target, refused);
    if (refused != 0) {
        errno = refused;
        return nullptr;
    }
    std::string dir = target_path;
    // The copy shares the target's directory, so the later rename stays within one file system. A
    // target without "/" leaves `dir` empty, which means the current directory.
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    // The copy's path must be one the system takes, as the target's is: in
    // a folder whose path leaves no room for the usual name, the copy gets
    // a shorter one, down to a single character beside a target of one.
    const size_t room = dir.size() < size_t(PATH_MAX) - 1 ? size_t(PATH_MAX) - 1 - dir.size() : 0;
    const std::string usual_prefix = prefix;
    static std::mt19937 names(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        copy_path = dir + copy_name(usual_prefix, room, names);
        // A target that does not exist yet passes the exists() test, so its own name must be ruled
        // out separately.
        if (copy_path == target_path || ops.exists(copy_path.c_str()))
            continue;
        // Held until this round of the loop ends, so that opening the copy and remembering it
        // cannot be split by a signal.
        EndingSignalsHeld held;
        FILE* f = ops.open_exclusive(copy_path.c_str());
        if (f != nullptr) {
            remember(copy_path);
            return f;
        }
        // errno tells the caller why (the look that follows may change it).
        const int reason = errno;
        if (ops.exists(copy_path.c_str()))
            continue;   // someone else took the name
        errno = reason;
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

int16_t commit_replacement_copy(const char* copy_path, const char* target, const ReplacementFileOps& ops)
{
    int refused = 0;
    const std::string real = resolved_target(target, refused);
    int fd = refused == 0 ? ::open(copy_path, O_RDONLY | O_CLOEXEC) : -1;
    bool ok = fd >= 0;
    if (ok) {
        // The mode is set before fsync so that it is flushed with the contents. Without an old
        // regular file the copy keeps its own mode.
        struct stat old_stat {};
        if (::stat(real.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode))
            ok = ::fchmod(fd, old_stat.st_mode & 07777) == 0;
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
    }
    if (refused != 0)
        errno = refused;
    else if (ok && ops.rename(copy_path, real.c_str()) == 0) {
        forget(copy_path);
        return 0;
    }
    // Removing the copy may change errno, so the reason is kept across it.
    const int reason = errno;
    discard_replacement_copy(copy_path, ops);
    errno = reason;
    return -1;
}

void discard_replacement_copy(const char* copy_path, const ReplacementFileOps& ops)
{
    // Removed before it is forgotten: a signal between the two still finds the path in its slot.
    ops.remove(copy_path);
    forget(copy_path);
}

void remove_replacement_copies_in_progress()
{
    for (int i = 0; i < kSlots; ++i) {
        if (slot_used[i] != 0) {
            slot_used[i] = 0;
            // Calls unlink directly, whatever operations made the copy, since a slot holds nothing
            // but the path.
            unlink(slot_path[i]);
        }
    }
}

void install_replacement_copy_cleanup(void (*also)())
{
    // Set before the handlers go in, so that the first signal already finds it.
    also_on_signal = also;
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
