// An X server of a test's own (Xvfb, its number chosen by the server) with
// a window manager (openbox), for tests that start the program's real
// window, and xdotool to find the program's windows and type into them.
// Every wait is bounded only against a hang.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace x_session {

constexpr int kBoundSeconds = 60;

inline bool on_path(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the tools are installed (the README's packages xvfb, openbox,
// xdotool).
inline bool tools_present() { return on_path("Xvfb") && on_path("openbox") && on_path("xdotool"); }

// Waits until `done` holds (true) or the bound passes (false).
inline bool wait_until(const std::function<bool()>& done, int seconds = kBoundSeconds)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < give_up) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

class Session {
public:
    Session()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            if (freopen("/dev/null", "w", stderr) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
                _exit(126);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        display_ = ":" + number;
        wm_ = fork();
        if (wm_ == 0) {
            setenv("DISPLAY", display_.c_str(), 1);
            if (freopen("/dev/null", "w", stderr) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
                _exit(126);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
        // openbox manages the screen once its own window is there.
        ok_ = wait_until([this] { return !xdo("search --class openbox").empty(); });
    }
    ~Session()
    {
        end(wm_);
        end(xvfb_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return ok_; }
    const std::string& display() const { return display_; }

    // The X server ends at once, as a server that dies does.
    void kill_server()
    {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGKILL);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = -1;
        }
    }

    // xdotool's output for the arguments (words the shell splits).
    std::string xdo(const std::string& args) const
    {
        const std::string command = "DISPLAY=" + display_ + " timeout 20 xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p) != nullptr)
                out += buffer;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // The shown windows of the process.
    std::vector<std::string> windows(pid_t pid) const
    {
        std::vector<std::string> ids;
        std::istringstream in(xdo("search --onlyvisible --pid " + std::to_string(pid)));
        for (std::string id; in >> id;)
            ids.push_back(id);
        return ids;
    }
    std::string name_of(const std::string& window) const { return xdo("getwindowname " + window); }

    // A shown window of the process whose name `matches`; "" when none came
    // (or the process ended) within the bound.
    std::string window(pid_t pid, const std::function<bool(const std::string&)>& matches) const
    {
        std::string found;
        wait_until([&] {
            if (kill(pid, 0) != 0)
                return true;
            for (const std::string& w : windows(pid))
                if (matches(name_of(w))) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::string window_named(pid_t pid, const std::string& prefix) const
    {
        return window(pid, [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
    }
    // Waits until the window is no longer shown.
    bool gone(pid_t pid, const std::string& window) const
    {
        return wait_until([&] {
            for (const std::string& w : windows(pid))
                if (w == window)
                    return false;
            return true;
        });
    }

    // Keys to the window once the window manager has made it active.
    void keys(const std::string& window, const std::string& keys) const
    {
        xdo("windowactivate --sync " + window);
        xdo("key --clearmodifiers --delay 60 " + keys);
    }
    void type(const std::string& window, const std::string& text) const
    {
        xdo("windowactivate --sync " + window);
        xdo("type --delay 20 '" + text + "'");
    }

private:
    static void end(pid_t& pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }

    pid_t xvfb_ = -1, wm_ = -1;
    std::string display_;
    bool ok_ = false;
};

// Starts a program in `dir` with the session's display (no script, the
// module's window): its pid.  Standard error goes to `errors`; `env` holds
// further NAME=value settings.
inline pid_t start_window(const Session& s, const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& errors)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", s.display().c_str(), 1);
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PELGRAVE_SCRIPT", "XDG_SESSION_TYPE"})
            unsetenv(name);
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen(errors.c_str(), "w", stderr) == nullptr)
            _exit(126);
        alarm(4 * kBoundSeconds);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

}   // namespace x_session
