// plainpic's work file against the free space of its disk, a huge logical
// screen, and the mode of a replaced output.
#include "plainpic/plainpic.h"
#include "plainpic/screen_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using gif_fixture::Bytes;

// A 35-byte GIF: a 65535 x 65535 logical screen holding one 1 x 1 image.
Bytes huge_screen_gif()
{
    // Screen sizes are stored low byte first, and 0x80 announces a global table of two entries.
    // The image data has 3-bit codes packed from the lowest bit up: clear 4, color 0 and end 5
    // give 4 + (0 << 3) + (5 << 6) = 0x144, stored as 0x44, 0x01.
    return Bytes{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0,
                 0, 0, 0, 255, 255, 255,                           // two colours
                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,                   // the image
                 2, 2, 0x44, 0x01, 0,                              // clear, 0, end
                 ';'};
}

Bytes small_gif(int width, int height)
{
    screen_fixture::ScreenSpec s;
    s.width = width;
    s.height = height;
    s.global = gif_fixture::make_palette(7, 3);
    screen_fixture::ImageSpec im;
    im.width = width;
    im.height = height;
    // One image covers the whole screen with a single color index. The casts come before the
    // product so that it is computed in size_t.
    im.pixels = Bytes(size_t(width) * size_t(height), 6);
    s.images = {im};
    return screen_fixture::build(s);
}

struct Outcome {
    int exit_code = -1;
    std::string out;
};

// Runs plainpic's main routine in a child in `dir` with the free space its
// work file's disk reports set to `free_bytes`.
Outcome run_with_free_space(const tool_run::Scratch& dir, int64_t free_bytes)
{
    const std::string log = dir.path("console.txt");
    // The working directory, the redirected stdout and the free space setting all change in the
    // child only, so the test process and later cases keep their own.
    pid_t pid = fork();
    if (pid == 0) {
        // The log is opened after the change of directory, so its path must not depend on the
        // working directory. Status 126 keeps a failed setup apart from the 0 and 1 the cases
        // expect.
        if (chdir(dir.dir().c_str()) != 0 || std::freopen(log.c_str(), "w", stdout) == nullptr)
            _exit(126);
        // A hanging run is ended by SIGALRM after 60 seconds, so waitpid below returns and the
        // outcome becomes -1.
        alarm(60);
        set_plainpic_free_space(free_bytes);
        char prog[] = "plainpic", in[] = "in.gif", out[] = "out.gif";
        char* argv[] = {prog, in, out, nullptr};
        int code = plainpic_main(3, argv);
        // _exit does not flush stdio buffers, so without this the console text could be lost.
        // Plain exit would also run the exit handlers inherited from the test process.
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes text = tool_run::read_file(log);
    r.out.assign(text.begin(), text.end());
    std::remove(log.c_str());
    return r;
}

TEST(PlainpicSpace, TheWorkFileMustFitTheFreeSpaceBeforeItIsWritten)
{
    struct Case {
        const char* name;
        Bytes input;
        int64_t free_bytes;
        int exit_code;
        std::string message;   // the whole console text when refused
    };
    // The work file needs one byte per screen pixel, however small the image: 65535 * 65535 =
    // 4294836225. That exceeds a signed 32-bit integer, so the size must be computed in a wider
    // type.
    const Bytes huge = huge_screen_gif();
    ASSERT_EQ(huge.size(), 35u);
    // The last two cases sit on either side of the limit: 30 * 20 = 600 bytes are refused with 599
    // free and accepted with exactly 600.
    const Case cases[] = {
        {"huge screen, 1 GiB free", huge, int64_t(1) << 30, 1,
         " Oops - the temporary file needs 4294836225 bytes but its disk has only 1073741824 bytes free\n"},
        {"30 x 20, one byte short", small_gif(30, 20), 599, 1,
         " Oops - the temporary file needs 600 bytes but its disk has only 599 bytes free\n"},
        {"30 x 20, just enough", small_gif(30, 20), 600, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool_run::Scratch dir;
        tool_run::write_file(dir.path("in.gif"), c.input);
        // An older output is in place beforehand, so the test can tell that a refused run leaves
        // it untouched and a successful one replaces it.
        tool_run::write_file(dir.path("out.gif"), Bytes{'O', 'L', 'D'});
        Outcome r = run_with_free_space(dir, c.free_bytes);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        EXPECT_FALSE(dir.exists("PLAINPIC.TMP"));
        if (c.exit_code != 0) {
            // Refused before any work file: no "creating a temporary disk file" line.
            EXPECT_EQ(r.out, c.message);
            EXPECT_EQ(tool_run::read_file(dir.path("out.gif")), (Bytes{'O', 'L', 'D'}));
        } else {
            const Bytes written = tool_run::read_file(dir.path("out.gif"));
            // The first six bytes are copied by iterator below, which is valid only if the file
            // has at least that many.
            ASSERT_GT(written.size(), 6u) << r.out;
            EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), (Bytes{'G', 'I', 'F', '8', '7', 'a'}));
        }
    }
}

TEST(PlainpicSpace, AReplacedOutputKeepsItsMode)
{
    // Fixes the mask so the result does not depend on the caller's environment: a file created
    // with mode 0666 ends up as 0644.
    const mode_t mask = umask(022);
    // Both modes differ from the 0644 of a new file, so a replacement that merely took the default
    // mode would fail.
    for (mode_t old_mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(old_mode);
        tool_run::Scratch dir;
        tool_run::write_file(dir.path("in.gif"), small_gif(4, 3));
        tool_run::write_file(dir.path("out.gif"), Bytes{'O', 'L', 'D'});
        ASSERT_EQ(chmod(dir.path("out.gif").c_str(), old_mode), 0);
        tool_run::Result r = tool_run::plainpic(dir, {"in.gif", "out.gif"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        r = tool_run::plainpic(dir, {"in.gif", "new.gif"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        struct stat replaced {}, fresh {};
        ASSERT_EQ(stat(dir.path("out.gif").c_str(), &replaced), 0);
        ASSERT_EQ(stat(dir.path("new.gif").c_str(), &fresh), 0);
        // The mask drops the file type bits that st_mode also carries and keeps the permission,
        // set-id and sticky bits.
        EXPECT_EQ(replaced.st_mode & 07777, old_mode);
        EXPECT_EQ(fresh.st_mode & 07777, 0644u);
        const Bytes written = tool_run::read_file(dir.path("out.gif"));
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), (Bytes{'G', 'I', 'F', '8', '7', 'a'}));
    }
    umask(mask);
}

} // namespace
