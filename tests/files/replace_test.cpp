// The shared replacement routines: a copy beside the target under a unique
// name, the replaced file's mode, a failed rename, and the ending signals.
#include "files/replace/replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory under /tmp, so that names() can list exactly what a
// replacement left behind. The tests mostly follow one path: create_replacement_copy opens a
// stream on a copy and hands back its path, the test writes and closes the stream, and
// commit_replacement_copy puts the copy in the target's place. A copy left over would show as an
// extra name in the directory.
class ReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique letters over the X's in place, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/pelgrave-replace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        // directory_iterator gives entries in no fixed order; sorting makes the lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& p, const char* text) { std::ofstream(p, std::ios::binary) << text; }

    std::string dir_;
};

// Touches no file, so after the failure both the old file and the copy are still there for the
// commit to deal with.
int failing_rename(const char*, const char*) { return -1; }

TEST_F(ReplaceTest, TheTargetKeepsItsModeAndANewFileTakesTheUmask)
{
    struct Case {
        const char* name;
        int old_mode;   // -1: no old file
        mode_t expected;
    };
    const Case cases[] = {
        {"new file", -1, 0644},
        {"private old file", 0600, 0600},
        {"executable old file", 0750, 0750},
        {"read-only old file", 0444, 0444},
    };
    // A fixed umask makes the "new file" row the same for every caller: 0666 without 022 is 0644.
    // The old mask is put back after the loop.
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path("out.gif");
        fs::remove(target);
        if (c.old_mode >= 0) {
            write(target, "old");
            // chmod sets the exact bits, while a mode given at creation would pass through the
            // umask.
            ASSERT_EQ(chmod(target.c_str(), mode_t(c.old_mode)), 0);
        }
        std::string copy;
        FILE* f = create_replacement_copy(target.c_str(), copy);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(dir_));
        EXPECT_EQ(fs::path(copy).filename().string().rfind("kelvaron.tmp", 0), 0u);
        // 18 is the 12 characters of "kelvaron.tmp" and 6 more that make the name unique.
        EXPECT_EQ(fs::path(copy).filename().string().size(), 18u);
        std::fputs("new", f);
        std::fclose(f);
        ASSERT_EQ(commit_replacement_copy(copy.c_str(), target.c_str()), 0);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(contents(target), "new");
        EXPECT_EQ(names(), std::vector<std::string>{"out.gif"});
    }
    umask(mask);
}

TEST_F(ReplaceTest, TwoCopiesOfOneTargetHaveTheirOwnNames)
{
    std::string a, b;
    FILE* fa = create_replacement_copy(path("x.map").c_str(), a);
    FILE* fb = create_replacement_copy(path("x.map").c_str(), b);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(a, b);
    std::fclose(fa);
    std::fclose(fb);
    // Neither copy is committed, so the empty directory below also shows that creating a copy does
    // not create the target.
    discard_replacement_copy(a.c_str());
    discard_replacement_copy(b.c_str());
    EXPECT_TRUE(names().empty());
}

TEST_F(ReplaceTest, AFailedRenameKeepsTheOldFileAndRemovesTheCopy)
{
    write(path("old.bmp"), "old");
    // Only rename is replaced; the other operations remain the system's, so the copy is really
    // created and removed.
    ReplacementFileOps ops = system_file_ops();
    ops.rename = failing_rename;
    std::string copy;
    FILE* f = create_replacement_copy(path("old.bmp").c_str(), copy, "kelvaron.tmp", ops);
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(commit_replacement_copy(copy.c_str(), path("old.bmp").c_str(), ops), -1);
    EXPECT_EQ(contents(path("old.bmp")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"old.bmp"});
    // No directory to put the copy in.
    EXPECT_EQ(create_replacement_copy(path("nodir/new.gif").c_str(), copy), nullptr);
}

// A folder whose path leaves less room than the usual copy name takes: the
// copy gets a name that fits beside the target, down to a target of one
// character in a folder of PATH_MAX - 3, and replaces it.
TEST_F(ReplaceTest, AFolderNearThePathLimitGetsACopyNameThatFits)
{
    const size_t limit = size_t(PATH_MAX) - 1;   // the longest path the system takes
    // The usual 18-character copy name still fits the first row when PATH_MAX is 4096: 4075 + 1 +
    // 18 = 4094, within 4095. With a folder of 4080 it would need 4099, so a shorter name is
    // required. In the last three rows the target's own path is exactly 4095 long.
    const struct {
        size_t folder;      // the folder's path, without its last "/"
        const char* name;   // the target's name in it
    } cases[] = {
        {limit - 20, "kelv001.gif"}, {4080, "x.gif"}, {limit - 6, "x.gif"}, {limit - 3, "xy"}, {limit - 2, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string folder = dir_;
        // Each "/." adds two characters and still names the same folder, so the loop stops at most
        // one short. From a 28-character dir_ to 4075, 2023 rounds give 4074 and the single "/"
        // below adds the last.
        while (folder.size() + 2 <= c.folder)
            folder += "/.";
        if (folder.size() < c.folder)
            folder += "/";   // "//" is one more character of the same folder
        ASSERT_EQ(folder.size(), c.folder);
        const std::string target = folder + "/" + c.name;
        ASSERT_LE(target.size(), limit);
        // The first pass replaces an existing file, the second creates the target where none is.
        for (const char* old : {"old", ""}) {
            if (old[0] != '\0')
                write(path(c.name), old);
            std::string copy;
            FILE* f = create_replacement_copy(target.c_str(), copy);
            ASSERT_NE(f, nullptr) << std::strerror(errno);
            EXPECT_LE(copy.size(), limit);
            std::fputs("new", f);
            std::fclose(f);
            ASSERT_EQ(commit_replacement_copy(copy.c_str(), target.c_str()), 0) << std::strerror(errno);
            EXPECT_EQ(contents(path(c.name)), "new");
            EXPECT_EQ(names(), std::vector<std::string>{c.name});
            fs::remove(path(c.name));
        }
    }
}

TEST_F(ReplaceTest, EndingSignalsRemoveTheCopyAndEndWithTheSignal)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        write(path("old.gif"), "old");
        // The signal must end a process, so a child takes it and the test program lives on to look
        // at the directory.
        pid_t pid = fork();
        if (pid == 0) {
            install_replacement_copy_cleanup();
            std::string copy;
            FILE* f = create_replacement_copy(path("old.gif").c_str(), copy);
            // _exit skips the exit handlers and stdio buffers inherited from the parent. Codes 2
            // and 3 both make WIFSIGNALED false, and the printed status tells them apart.
            if (f == nullptr)
                _exit(2);
            std::fputs("partial", f);
            // Puts the partial text in the file itself, so the signal arrives while a half-written
            // copy is on disk.
            std::fflush(f);
            raise(sig);
            _exit(3);   // not reached: the signal ends the process
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Removing the copy and then calling exit would not pass: the parent has to see the
        // process ended by the same signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(names(), std::vector<std::string>{"old.gif"});
        EXPECT_EQ(contents(path("old.gif")), "old");
    }
}

} // namespace
