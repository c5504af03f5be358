// What a waiting thread did, rather than how long it took: how often it went
// to sleep, the processor time it used, and whether it sleeps now.  A test of
// a wait checks these and the order of events, so that it holds however busy
// the machine is; its only wall-clock bounds are ones that only a hang
// reaches.  Header only, for every test program.
#pragma once
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace thread_watch {

// A bound for a wait on something that comes unless the code hangs.
constexpr std::chrono::seconds kHangBound{30};

// How long a test watches a thread that must stay asleep meanwhile (no
// wake-up, no poll).  What is checked holds over any span; a busy machine
// only stretches it.
constexpr std::chrono::milliseconds kQuietSpan{100};

// The calling thread's id (for the functions below that watch another).
inline pid_t this_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Times the calling thread has gone to sleep so far: its voluntary context
// switches.  Blocking in a wait counts one, being preempted by another
// process counts none, so a busy machine does not change the count.
inline long sleeps()
{
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return use.ru_nvcsw;
}

// Processor time used so far by the calling thread, and by the process.
inline double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
inline double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Times thread `tid` of this process has gone to sleep so far (as sleeps(),
// read from another thread); -1 when it is gone.
inline long sleeps_of(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Whether thread `tid` of this process is asleep (blocked in a wait) now.
inline bool asleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "tid (name) S ...": the state follows the name's closing parenthesis.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Waits until `done` holds, looking every 200 microseconds; false when the
// bound passed first.
inline bool wait_until(const std::function<bool()>& done, std::chrono::steady_clock::duration bound = kHangBound)
{
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits until thread `tid` sleeps: a thread that is to be woken by what
// the caller does next has reached its wait.
inline bool wait_until_asleep(pid_t tid, std::chrono::steady_clock::duration bound = kHangBound)
{
    return wait_until([tid] { return asleep(tid); }, bound);
}

}  // namespace thread_watch
