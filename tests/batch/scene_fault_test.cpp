// The ray-tracer scene of a 3D batch run under faults: a full disk, a
// directory where no file can be made, a rename refused and a kill part-way.
// The scene's name holds the old file or the complete new one, never a
// partial one; every failure is reported and the run exits 3.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const Bytes old_scene{'O', 'L', 'D', ' ', 'S', 'C', 'E', 'N', 'E'};

// The 3D run: the source image as a relief, its RAW scene of every row (a
// few megabytes) as kelv001.ray.
const char* const transform_args =
    "batch=yes 3d=yes filename=src.gif ray=3 coarse=2000 overwrite=yes savename=out.gif";

class SceneFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-scene-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ + "/xdg");
        std::ofstream(dir_ + "/kvsetup.ini") << "[Pelgrave]\nImageWidth=400\nImageHeight=300\n";
        ASSERT_EQ(run("batch=yes type=plasma rseed=8 savename=src.gif"), 0) << errors_;
    }
    void TearDown() override
    {
        chmod(dir_.c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A batch run in the directory; its exit status (standard error kept).
    int run(const std::string& args, const std::string& script = "")
    {
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        std::string command = "cd '" + dir_ + "' && env XDG_CONFIG_HOME='" + dir_ + "/xdg' HOME='" + dir_ + "'";
        if (!script.empty())
            command += " PELGRAVE_SCRIPT='" + script + "'";
        command += " timeout 150 '" + program + "' " + args + " </dev/null >/dev/null 2>/tmp/" +
                   fs::path(dir_).filename().string() + ".err";
        const int raw = std::system(command.c_str());
        const std::string err = "/tmp/" + fs::path(dir_).filename().string() + ".err";
        const Bytes e = read_bytes(err);
        errors_.assign(e.begin(), e.end());
        fs::remove(err);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The same run in a child process of its own, to be killed.
    pid_t start()
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
            setenv("HOME", dir_.c_str(), 1);
            unsetenv("PELGRAVE_SCRIPT");
            if (freopen("/dev/null", "w", stderr) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
                _exit(126);
            alarm(150);
            const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
            execl(program.c_str(), program.c_str(), "batch=yes", "3d=yes", "filename=src.gif", "ray=3", "coarse=2000",
                  "overwrite=yes", "savename=out.gif", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    std::vector<std::string> copies() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("kelvaron.tmp", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    // Waits until a copy holds at least `bytes` bytes or the process has
    // ended (ended_ is then set).
    bool wait_for_copy(pid_t pid, uintmax_t bytes)
    {
        for (int i = 0; i < 200000; ++i) {
            for (const std::string& c : copies()) {
                std::error_code ec;
                const uintmax_t size = fs::file_size(c, ec);
                if (!ec && size >= bytes)
                    return true;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    std::string scene() const { return dir_ + "/kelv001.ray"; }
    void put_old_scene() const
    {
        std::ofstream(scene(), std::ios::binary).write(old_scene.data(), std::streamsize(old_scene.size()));
    }

    std::string dir_;
    std::string errors_;
    bool ended_ = false;
};

}  // namespace

TEST_F(SceneFault, FailuresKeepTheOldSceneReportAndExitThree)
{
    // Root writes into a read-only directory all the same: there the
    // refusal to create the copy is injected too.
    const std::string refused_open = geteuid() == 0 ? "fail open *kelvaron.tmp* 10" : "";
    struct Case {
        const char* name;
        std::string script;
        bool read_only;
        const char* message;
    };
    const Case cases[] = {
        {"full disk", "fail write *kelvaron.tmp* 30000", false, "OOPS, ran out of disk space. < kelv001.ray >"},
        {"read-only directory", refused_open, true, "Can't create kelv001.ray"},
        {"rename refused", "fail rename *kelvaron.tmp* 10", false, "Can't write kelv001.ray"},
    };
    for (const Case& c : cases)
        for (bool replacing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (replacing ? ", replacing" : ", new file"));
            fs::remove(scene());
            if (replacing)
                put_old_scene();
            if (c.read_only)
                ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
            const int status = run(transform_args, c.script);
            chmod(dir_.c_str(), 0755);
            EXPECT_EQ(status, 3) << errors_;
            EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
            if (replacing)
                EXPECT_EQ(read_bytes(scene()), old_scene);
            else
                EXPECT_FALSE(fs::exists(scene()));
            EXPECT_TRUE(copies().empty());
            EXPECT_FALSE(fs::exists(dir_ + "/out.gif"));
        }
}

TEST_F(SceneFault, AKilledSceneLeavesTheOldFileOrTheWholeNewOne)
{
    // The whole scene, written without interruption.
    ASSERT_EQ(run(transform_args), 0) << errors_;
    const Bytes whole = read_bytes(scene());
    ASSERT_GT(whole.size(), 2000000u);
    const std::string tail = "{ No. Of Triangles = ";
    ASSERT_NE(std::string(whole.begin(), whole.end()).find(tail), std::string::npos);
    ASSERT_TRUE(copies().empty());

    struct Case {
        const char* name;
        bool replacing;   // an old scene is under the name
        double fraction;  // of the whole scene written when the signal comes
        int sig;
    };
    const Case cases[] = {
        {"replacing, at once", true, 0.0, SIGKILL},
        {"replacing, a third", true, 0.33, SIGKILL},
        {"new file, two thirds", false, 0.66, SIGKILL},
        {"replacing, two thirds", true, 0.66, SIGKILL},
        {"replacing, all written", true, 1.0, SIGKILL},
        {"replacing, SIGTERM half-way", true, 0.5, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& left : copies())
            fs::remove(left);
        fs::remove(scene());
        fs::remove(dir_ + "/out.gif");
        if (c.replacing)
            put_old_scene();
        ended_ = false;
        const pid_t pid = start();
        const bool seen = wait_for_copy(pid, uintmax_t(double(whole.size()) * c.fraction));
        int status = 0;
        if (!ended_) {
            kill(pid, c.sig);
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
        EXPECT_TRUE(seen || ended_);
        if (c.fraction < 1.0) {
            EXPECT_FALSE(ended_) << "the run ended before the signal";
        }
        std::error_code ec;
        if (fs::exists(scene(), ec)) {
            const Bytes now = read_bytes(scene());
            EXPECT_TRUE(now == whole || (c.replacing && now == old_scene)) << now.size() << " bytes";
        } else {
            EXPECT_FALSE(c.replacing) << "the old scene is gone";
        }
        if (c.sig != SIGKILL) {
            EXPECT_TRUE(copies().empty());
        }
    }
}
