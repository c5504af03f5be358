// Which runs load the window's module and the Qt libraries.  The dynamic
// loader's record of every file it maps (LD_DEBUG=files, on standard error)
// shows them: a batch run, a scripted run and a run without a display map
// none; a run with a display maps the module and Qt; a module that is
// missing or cannot be loaded is named with the reason, and the run ends as
// a run without a display does.
#include "batch_fixture.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <thread>

namespace {

const char* const no_display = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

// The loader's lines that name a file whose name contains `part`.
std::vector<std::string> mapped(const std::string& log, const char* part)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("file=") != std::string::npos && line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}

bool has_line(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

class WindowModule : public BatchRun {};

TEST_F(WindowModule, RunsWithoutAWindowMapNoQtLibrary)
{
    struct Case {
        const char* what;
        const char* args;
        const char* script;
        std::string environment;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"batch with a display", "batch=yes savename=out.gif", "", "DISPLAY=:77", 0, nullptr},
        {"batch without a display", "batch=yes savename=out.gif", "", no_display, 0, nullptr},
        {"scripted with a display", "", "close", "DISPLAY=:77", 0, nullptr},
#ifdef PELGRAVE_WINDOW_MODULE_BUILT
        {"interactive without a display", "", "", no_display, 1, "no display available; use batch=yes"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.args, c.script, c.environment + " LD_DEBUG=files");
        EXPECT_EQ(r.status, c.status) << r.errors;
        // The record is there (the C++ library is mapped), and names no Qt.
        EXPECT_TRUE(has_line(r.errors, "file=libstdc++")) << r.errors;
        EXPECT_EQ(mapped(r.errors, "libQt"), std::vector<std::string>{});
        EXPECT_EQ(mapped(r.errors, "pelgrave-qt"), std::vector<std::string>{});
        if (c.says != nullptr) {
            EXPECT_TRUE(has_line(r.errors, c.says)) << r.errors;
        }
    }
    EXPECT_FALSE(read_bytes(dir_ + "/out.gif").empty());
}

#ifdef PELGRAVE_WINDOW_MODULE_BUILT
// A run with a display (Qt's offscreen one) maps the module beside the
// program and Qt's libraries; it is ended once they are mapped.
TEST_F(WindowModule, RunWithADisplayMapsTheModuleAndQt)
{
    const std::string log = dir_ + "/loader.txt";
    const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir_.c_str()) != 0)
            _exit(127);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("PELGRAVE_SCRIPT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LD_DEBUG", "files", 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        std::vector<uint8_t> bytes = read_bytes(log);
        text.assign(bytes.begin(), bytes.end());
        if (has_line(text, "calling init: ") && has_line(text, "libQt6Widgets.so") &&
            has_line(text, "pelgrave-qt.so") && has_line(text, "libqoffscreen.so"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(has_line(text, "file=" + std::string(PELGRAVE_BINARY_DIR) + "/pelgrave-qt.so")) << text;
    EXPECT_TRUE(has_line(text, "file=libQt6Widgets.so")) << text;
    // Qt's platform plugin came up: the display is Qt's.
    EXPECT_TRUE(has_line(text, "libqoffscreen.so")) << text;
}

// The module missing, not a shared library, or one without the entry: the
// message names it and the reason, and the run ends as one without a
// display, before its first image and without waiting for input that
// cannot come; a batch run of the same program saves.
TEST_F(WindowModule, MissingOrBrokenModuleIsNamedAndTheRunEndsAsWithoutADisplay)
{
    const std::string installed = PELGRAVE_MODULE_DIR;
    if (std::filesystem::exists(installed + "/pelgrave-qt.so"))
        GTEST_SKIP() << "an installed module is found after the program's own directory";
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directory(bin);
    const std::string program = bin + "/pelgrave";
    std::filesystem::copy_file(std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", program);
    // A shared library that is no display module: the C library's maths.
    std::string libm;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (size_t at = line.find("/libm.so"); at != std::string::npos) {
                libm = line.substr(line.find('/'));
                break;
            }
    }
    ASSERT_FALSE(libm.empty());
    struct Case {
        const char* what;
        const char* module;   // what is copied in as the module, or null
        std::string says;
    };
    const Case cases[] = {
        {"missing", nullptr,
         "pelgrave: no window: the display module pelgrave-qt.so is not in " + bin + " nor " + dir_ + "/" +
             PELGRAVE_MODULE_SUBDIR + " nor " + installed + "\n"},
        {"not a shared library", "kvsetup.ini",
         "pelgrave: no window: the display module " + bin + "/pelgrave-qt.so cannot be loaded: "},
        {"no entry", libm.c_str(),
         "pelgrave: no window: the display module " + bin + "/pelgrave-qt.so has no entry pelgrave_display_module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(bin + "/pelgrave-qt.so");
        if (c.module != nullptr)
            std::filesystem::copy_file(c.module[0] == '/' ? c.module : dir_ + "/" + c.module, bin + "/pelgrave-qt.so");
        Outcome r = run("", "", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:77 LD_DEBUG=files", program);
        EXPECT_TRUE(has_line(r.errors, c.says)) << r.errors;
        EXPECT_EQ(mapped(r.errors, "libQt"), std::vector<std::string>{});
        // The reason, then what a run without a display says, and its status.
        const size_t reason = r.errors.find("pelgrave: no window: ");
        const size_t ends = r.errors.find("no display available; use batch=yes\n");
        EXPECT_NE(ends, std::string::npos) << r.errors;
        EXPECT_LT(reason, ends) << r.errors;
        EXPECT_FALSE(has_line(r.errors, "unscripted wait")) << r.errors;
        EXPECT_EQ(r.status, 1);
    }
    Outcome saved = run("batch=yes savename=out.gif", "", "DISPLAY=:77", program);
    EXPECT_EQ(saved.status, 0) << saved.errors;
    EXPECT_FALSE(read_bytes(dir_ + "/out.gif").empty());
}

// The arguments that the start-up refused are not dropped when the run ends
// for want of a display: their boxes, held for the window, are printed in
// order before the run ends, whether no display is named or the module that
// would show it cannot be found.
TEST_F(WindowModule, ARunEndingWithoutADisplayStillNamesTheRefusedArguments)
{
    const std::string installed = PELGRAVE_MODULE_DIR;
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directory(bin);
    const std::string alone = bin + "/pelgrave";
    std::filesystem::copy_file(std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", alone);
    struct Case {
        const char* what;
        std::string program;
        const char* environment;
    };
    const Case cases[] = {
        {"no display", "", no_display},
        {"no module", alone, "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.program.empty() && std::filesystem::exists(installed + "/pelgrave-qt.so"))
            continue;   // an installed module would be found
        Outcome r = run("maxiterr=5 type=mandle", "", c.environment, c.program);
        EXPECT_EQ(r.status, 1) << r.errors;
        const size_t first = r.errors.find("Oops. I couldn't understand the argument:\n  maxiterr=5\n");
        const size_t second = r.errors.find("Oops. I couldn't understand the argument:\n  type=mandle\n");
        const size_t ends = r.errors.find("no display available; use batch=yes\n");
        ASSERT_NE(first, std::string::npos) << r.errors;
        ASSERT_NE(second, std::string::npos) << r.errors;
        EXPECT_LT(first, second) << r.errors;
        EXPECT_LT(second, ends) << r.errors;
        EXPECT_EQ(ends, r.errors.size() - std::strlen("no display available; use batch=yes\n")) << r.errors;
    }
}

// A display named that cannot be reached (no X server at DISPLAY, no
// compositor at WAYLAND_DISPLAY and no X): the run ends as one without a
// display, its refused arguments said first, then the display it could not
// reach; nothing aborts.
TEST_F(WindowModule, AnUnreachableDisplayIsNamedAndTheRunEndsAsWithoutOne)
{
    std::string x;
    for (int n = 271; n < 999 && x.empty(); ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            x = ":" + std::to_string(n);
    const std::string wayland = "wayland-none-" + std::to_string(getpid());
    const struct {
        const char* what;
        std::string environment;
        std::string name;
    } cases[] = {
        {"no X server", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + x, x},
        {"no compositor and no X",
         "-u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=" + wayland + " XDG_RUNTIME_DIR='" + dir_ + "'", wayland},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run("maxiterr=5", "", c.environment);
        EXPECT_EQ(r.status, 1) << r.errors;
        const std::string oops = "Oops. I couldn't understand the argument:\n  maxiterr=5\n";
        const std::string reach = "pelgrave: no window: cannot connect to the display " + c.name + "\n";
        const std::string ends = "no display available; use batch=yes\n";
        const size_t at_oops = r.errors.find(oops), at_reach = r.errors.find(reach), at_end = r.errors.find(ends);
        ASSERT_NE(at_oops, std::string::npos) << r.errors;
        ASSERT_NE(at_reach, std::string::npos) << r.errors;
        EXPECT_LT(at_oops, at_reach) << r.errors;
        EXPECT_EQ(at_reach + reach.size(), at_end) << r.errors;
        EXPECT_EQ(at_end + ends.size(), r.errors.size()) << r.errors;
        EXPECT_FALSE(has_line(r.errors, "Reinstalling")) << r.errors;
    }
}
#endif

} // namespace
