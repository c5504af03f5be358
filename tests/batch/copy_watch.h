// A batch run in a child process of its own, watched while it writes the
// replacement copy of a file ("kelvaron.tmp", or another prefix, and six
// hexadecimal digits), so that a test can end it part-way.
#pragma once
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace copy_watch {

// How long a run may take before it counts as hung: the child's alarm ends
// it then, and no wait for it lasts longer.
constexpr int kRunBoundSeconds = 150;

// Starts the program in dir (its own XDG_CONFIG_HOME and HOME there, no
// script, no output) with the arguments; the child's pid.
inline pid_t start_batch(const std::string& dir, const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        unsetenv("PELGRAVE_SCRIPT");
        if (freopen("/dev/null", "w", stderr) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        alarm(kRunBoundSeconds);
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The replacement copies in dir (names beginning with `prefix`).
inline std::vector<std::string> copies(const std::string& dir, const std::string& prefix = "kelvaron.tmp")
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(e.path().string());
    return out;
}

// Waits until a copy in dir holds at least `bytes` bytes (true), or the
// process has ended (false, with ended set); false too when the run's bound
// passed first.
inline bool wait_for_copy(const std::string& dir, pid_t pid, uintmax_t bytes, bool& ended,
                          const std::string& prefix = "kelvaron.tmp")
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kRunBoundSeconds);
    while (std::chrono::steady_clock::now() < give_up) {
        for (const std::string& c : copies(dir, prefix)) {
            std::error_code ec;
            const uintmax_t size = std::filesystem::file_size(c, ec);
            if (!ec && size >= bytes)
                return true;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace copy_watch
