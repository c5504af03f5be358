// Another program that holds a file's advisory lock: a child process that
// takes an exclusive flock on the path and keeps it until it is let go.  And
// the one-byte messages that order two processes.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace test_support {

// Bytes from one process to another.  A wait is bounded only against a hang.
class Channel {
public:
    Channel()
    {
        if (::pipe(fd_) != 0)
            fd_[0] = fd_[1] = -1;
    }
    ~Channel()
    {
        for (int f : fd_)
            if (f >= 0)
                ::close(f);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    void send(char c) const { (void)!::write(fd_[1], &c, 1); }
    // The next byte, or 0 when none came within a minute.
    char receive() const
    {
        pollfd p{fd_[0], POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 60000) == 1 && ::read(fd_[0], &c, 1) == 1)
            return c;
        return 0;
    }

private:
    int fd_[2] = {-1, -1};
};

class LockHolder {
public:
    // Returns once the child holds the lock.  When let go, the child runs
    // `before_release` while still holding it, then ends, which drops it.
    explicit LockHolder(const std::string& lock_path, std::function<void()> before_release = {})
    {
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            to_parent_.send(locked ? 'l' : 'x');
            if (locked && to_child_.receive() == 'u' && before_release)
                before_release();
            _exit(locked ? 0 : 1);
        }
        held_ = child_ > 0 && to_parent_.receive() == 'l';
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }
    // Lets the child go without waiting for it.
    void let_go()
    {
        if (!let_go_)
            to_child_.send('u');
        let_go_ = true;
    }
    // Lets it go and returns once it has ended.
    void release()
    {
        if (child_ <= 0)
            return;
        let_go();
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }

private:
    Channel to_parent_, to_child_;
    pid_t child_ = -1;
    bool held_ = false;
    bool let_go_ = false;
};

} // namespace test_support
