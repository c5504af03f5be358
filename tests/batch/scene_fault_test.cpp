// The ray-tracer scene of a 3D batch run under faults: a full disk, a
// directory where no file can be made, a rename refused and a kill part-way.
// The scene's name holds the old file or the complete new one, never a
// partial one; every failure is reported and the run exits 3.
#include "batch_fixture.h"
#include "copy_watch.h"

#include <csignal>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes old_scene{'O', 'L', 'D', ' ', 'S', 'C', 'E', 'N', 'E'};

// The 3D run: the source image as a relief, its RAW scene of every row (a
// few megabytes) as kelv001.ray.
const std::vector<std::string> transform_args = {"batch=yes", "3d=yes",         "filename=src.gif", "ray=3",
                                                 "coarse=2000", "overwrite=yes", "savename=out.gif"};

class SceneFault : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        write_ini("[Pelgrave]\nImageWidth=400\nImageHeight=300\n");
        ASSERT_EQ(run("batch=yes type=plasma rseed=8 savename=src.gif").status, 0);
    }

    Outcome run_transform(const std::string& script = "")
    {
        std::string args;
        for (const std::string& a : transform_args)
            args += a + " ";
        return run(args, script);
    }
    std::vector<std::string> copies() const { return copy_watch::copies(dir_); }
    std::string scene() const { return dir_ + "/kelv001.ray"; }
    void put_old_scene() const
    {
        std::ofstream(scene(), std::ios::binary)
            .write(reinterpret_cast<const char*>(old_scene.data()), std::streamsize(old_scene.size()));
    }
};

}  // namespace

TEST_F(SceneFault, FailuresKeepTheOldSceneReportAndExitThree)
{
    // A read-only directory refuses to create the copy (injected: root
    // would write there all the same).
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"full disk", "fail write *kelvaron.tmp* 30000", "OOPS, ran out of disk space. < kelv001.ray >"},
        {"read-only directory", "fail open *kelvaron.tmp* 10", "Can't create kelv001.ray"},
        {"rename refused", "fail rename *kelvaron.tmp* 10", "Can't write kelv001.ray"},
    };
    for (const Case& c : cases)
        for (bool replacing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (replacing ? ", replacing" : ", new file"));
            fs::remove(scene());
            if (replacing)
                put_old_scene();
            const Outcome r = run_transform(c.script);
            EXPECT_EQ(r.status, 3) << r.errors;
            EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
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
    const Outcome first = run_transform();
    ASSERT_EQ(first.status, 0) << first.errors;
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
        bool ended = false;
        const pid_t pid = copy_watch::start_batch(dir_, transform_args);
        const bool seen = copy_watch::wait_for_copy(dir_, pid, uintmax_t(double(whole.size()) * c.fraction), ended);
        int status = 0;
        if (!ended) {
            kill(pid, c.sig);
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
        EXPECT_TRUE(seen || ended);
        if (c.fraction < 1.0) {
            EXPECT_FALSE(ended) << "the run ended before the signal";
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
