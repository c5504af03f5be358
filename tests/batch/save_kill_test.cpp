// A large save killed part-way: the target name holds the old file or the
// complete new one, never a partial image.  SIGKILL may leave the temporary
// copy beside it; SIGTERM, SIGINT and SIGHUP remove it before the process
// ends with the signal's status.  The image is drawn once; the runs that are
// killed restore it from that file and save it again, so that each spends
// its time in the save rather than in drawing the same image again.
#include <gtest/gtest.h>

#include "copy_watch.h"
#include "x_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

std::string text_of_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SaveKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-kill-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ + "/xdg");
        std::ofstream ini(dir_ + "/kvsetup.ini");
        ini << "[Pelgrave]\nImageWidth=4096\nImageHeight=4096\n";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts a batch save of a 4096 x 4096 image with much detail (a file of
    // a few megabytes) under big.gif: drawn, or restored from `source`.
    pid_t start_save(const std::string& source = "")
    {
        if (!source.empty())
            return copy_watch::start_batch(dir_, {"batch=yes", source, "savename=big.gif", "overwrite=yes"});
        return copy_watch::start_batch(dir_, {"batch=yes", "maxiter=20", "decomp=256", "savename=big.gif",
                                              "overwrite=yes"});
    }

    // The temporary copies in the directory.
    std::vector<std::string> copies() const { return copy_watch::copies(dir_); }

    // Waits until the copy being written holds at least `bytes` bytes (or
    // the process has ended); true when the copy was seen.
    bool wait_for_copy(pid_t pid, uintmax_t bytes) { return copy_watch::wait_for_copy(dir_, pid, bytes, ended_); }

    // Ends the process with `sig`; its wait status.
    int end_with(pid_t pid, int sig)
    {
        int status = 0;
        if (ended_)
            return status;
        kill(pid, sig);
        waitpid(pid, &status, 0);
        return status;
    }

    std::string target() const { return dir_ + "/big.gif"; }

    // Whether `now` is the whole image: the same length, the same image
    // data up to the settings blocks (they hold the calculation time, which
    // differs from run to run) and the trailer.
    static Bytes::const_iterator settings_blocks(const Bytes& whole)
    {
        static const std::string blocks("!\xFF\x0Bkelvaron");
        return std::search(whole.begin(), whole.end(), blocks.begin(), blocks.end());
    }
    static bool whole_image(const Bytes& now, const Bytes& whole)
    {
        return now.size() == whole.size() && !now.empty() && now.back() == ';' &&
               std::equal(whole.begin(), settings_blocks(whole), now.begin());
    }

    std::string dir_;
    bool ended_ = false;
};

TEST_F(SaveKill, AKilledSaveLeavesTheOldFileOrTheWholeNewOne)
{
    // The complete image, saved without interruption.
    pid_t pid = start_save();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Bytes whole = read_bytes(target());
    ASSERT_GT(whole.size(), 1000000u);
    ASSERT_TRUE(settings_blocks(whole) != whole.end()) << "the saved image carries its settings blocks";
    ASSERT_TRUE(whole_image(whole, whole));
    ASSERT_TRUE(copies().empty());
    fs::copy_file(target(), dir_ + "/source.gif");
    // Restored and saved again, it is the same image.
    ended_ = false;
    pid = start_save("source.gif");
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(whole_image(read_bytes(target()), whole));

    const Bytes old{'O', 'L', 'D', ' ', 'G', 'I', 'F'};
    struct Case {
        const char* name;
        bool replacing;     // an old file is under the name
        double fraction;    // of the whole file written when the signal comes
        int sig;
    };
    const Case cases[] = {
        {"new file, at once", false, 0.0, SIGKILL},
        {"new file, half-way", false, 0.5, SIGKILL},
        {"replacing, at once", true, 0.0, SIGKILL},
        {"replacing, a third", true, 0.33, SIGKILL},
        {"replacing, near the end", true, 0.9, SIGKILL},
        {"replacing, SIGTERM half-way", true, 0.5, SIGTERM},
        {"new file, SIGINT half-way", false, 0.5, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& left : copies())
            fs::remove(left);
        fs::remove(target());
        if (c.replacing) {
            std::ofstream(target(), std::ios::binary).write(old.data(), std::streamsize(old.size()));
        }
        ended_ = false;
        pid = start_save("source.gif");
        const bool seen = wait_for_copy(pid, uintmax_t(double(whole.size()) * c.fraction));
        status = end_with(pid, c.sig);
        EXPECT_TRUE(seen || ended_);
        if (!ended_) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
        // Under the name: the old file (or none), or the whole new image.
        std::error_code ec;
        if (fs::exists(target(), ec)) {
            Bytes now = read_bytes(target());
            EXPECT_TRUE(whole_image(now, whole) || (c.replacing && now == old)) << now.size() << " bytes";
        } else {
            EXPECT_FALSE(c.replacing) << "the old file is gone";
        }
        if (c.sig != SIGKILL) {
            EXPECT_TRUE(copies().empty());
        }
    }
}

#ifdef PELGRAVE_WINDOW_MODULE_BUILT
// The X server of the window ends while File/Save As replaces a file: the
// program says that the display was lost and ends, the copy of the save is
// removed, and the old file is whole under its name.
TEST_F(SaveKill, ADisplayLostDuringASaveLeavesTheOldFileAndNoCopy)
{
    if (!x_session::tools_present())
        GTEST_SKIP() << "Xvfb, openbox and xdotool are not installed";
    pid_t pid = start_save();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const uintmax_t whole = fs::file_size(target());
    fs::rename(target(), dir_ + "/source.gif");
    const Bytes old{'O', 'L', 'D', ' ', 'G', 'I', 'F'};
    std::ofstream(target(), std::ios::binary).write(old.data(), std::streamsize(old.size()));
    fs::create_directory(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all);

    x_session::Session x;
    ASSERT_TRUE(x.ok()) << "the X server and its window manager start";
    const std::string errors = dir_ + "/errors.txt";
    pid = x_session::start_window(x, std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", dir_, {"source.gif"},
                                  {"HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/xdg", "XDG_RUNTIME_DIR=" + dir_ + "/run"},
                                  errors);
    const std::string main = x.window_named(pid, "Kelvaron for Windows - Vers");
    ASSERT_FALSE(main.empty()) << "the main window opens";
    x.keys(main, "s");
    const std::string dialog = x.window_named(pid, "File to SaveAs");
    ASSERT_FALSE(dialog.empty()) << "Save As asks for the file";
    x.keys(dialog, "ctrl+a");
    x.type(dialog, target());
    x.keys(dialog, "Return");
    // The question whether to replace the file (a box of the same title): Yes.
    ASSERT_TRUE(x.gone(pid, dialog));
    const std::string question = x.window_named(pid, "File to SaveAs");
    ASSERT_FALSE(question.empty()) << "Save As asks whether to replace the file";
    x.keys(question, "Return");
    const bool seen = wait_for_copy(pid, whole / 8);
    ASSERT_TRUE(seen) << "the save writes its copy";
    x.kill_server();
    ASSERT_TRUE(x_session::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        << "the program ends when its display is gone";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string said = text_of_file(errors);
    EXPECT_NE(said.find("pelgrave: the connection to the display " + x.display() + " was lost; the program ends\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(read_bytes(target()), old);
}
#endif

// The lists written while an image is drawn, orbits.raw and the notes'
// file, killed part-way: the name keeps the file it held, and the list
// written whole takes it.
TEST_F(SaveKill, AListKilledWhileDrawingLeavesTheOldFile)
{
    std::ofstream(dir_ + "/kvsetup.ini") << "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    const Bytes old{'o', 'l', 'd', '\n'};
    struct Case {
        const char* name;
        const char* prefix;   // of its copy
        const char* saved;    // the orbitsave value that writes it
    };
    for (const Case& c : {Case{"orbits.raw", "orbits.tmp", "yes"}, Case{"sound001.txt", "sound.tmp", "s"}}) {
        SCOPED_TRACE(c.name);
        const std::string target = dir_ + "/" + c.name;
        const std::vector<std::string> args = {"batch=yes", "type=lorenz", "maxiter=4000", "sound=x",
                                               std::string("orbitsave=") + c.saved, "savename=o.gif",
                                               "overwrite=yes"};
        for (const std::string& left : copy_watch::copies(dir_, c.prefix))
            fs::remove(left);
        std::ofstream(target, std::ios::binary).write(old.data(), std::streamsize(old.size()));
        ended_ = false;
        pid_t pid = copy_watch::start_batch(dir_, args);
        // Killed once 200,000 bytes of the list are written, wherever.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(copy_watch::kRunBoundSeconds);
        auto written = [&] {
            std::vector<std::string> places = copy_watch::copies(dir_, c.prefix);
            places.push_back(target);
            for (const std::string& p : places) {
                std::error_code ec;
                if (fs::file_size(p, ec) >= 200000 && !ec)
                    return true;
            }
            return false;
        };
        while (!written() && std::chrono::steady_clock::now() < give_up && waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(written()) << "the list was written";
        int status = end_with(pid, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(read_bytes(target), old);
        // Drawn to the end, the whole list takes the name.
        for (const std::string& left : copy_watch::copies(dir_, c.prefix))
            fs::remove(left);
        pid = copy_watch::start_batch(dir_, {"batch=yes", "type=lorenz", "maxiter=10", "sound=x",
                                             std::string("orbitsave=") + c.saved, "savename=o.gif",
                                             "overwrite=yes"});
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(read_bytes(target), old);
        EXPECT_TRUE(copy_watch::copies(dir_, c.prefix).empty());
    }
}

} // namespace
