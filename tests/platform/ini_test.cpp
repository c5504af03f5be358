// INI files: reads ignore case; a write changes only its own line and goes
// through a renamed copy, so a failed rename keeps the old file; a write
// holds the file's lock, so two programs' changes both stay.
#include "platform_fixture.h"

#include "support/lock_holder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
const char kFixture[] =
    "; shared settings of the Kelvaron programs\r\n"
    "maxiter=250\r\n"
    "\r\n"
    "[KELVARON]\r\n"
    "; keywords read at start-up\r\n"
    "type=mandel\r\n"
    "inside = 0\r\n"
    "\r\n"
    "[Pelgrave]\r\n"
    "ImageWidth=640\r\n"
    "ImageHeight=480\r\n"
    "; the window\r\n"
    "PelgravePosition=140, 100\r\n"
    "\r\n"
    "[other]\r\n"
    "x=1\r\n";

class Ini : public PlatformTest {
protected:
    std::string path;
    void SetUp() override
    {
        PlatformTest::SetUp();
        path = scratch() + "/kvsetup.ini";
        write_file(path, kFixture);
        // A wait for another process's lock is bounded only against a hang.
        set_profile_lock_wait(60000);
    }
    void TearDown() override
    {
        set_profile_write_observer(nullptr);
        set_profile_lock_wait(default_lock_wait);
        PlatformTest::TearDown();
    }
    // The names in the scratch directory.
    std::vector<std::string> files_here()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static inline const int32_t default_lock_wait = profile_lock_wait();
    std::string get(const char* section, const char* key, const char* def = "?")
    {
        char buf[128];
        GetPrivateProfileString(section, key, def, buf, sizeof(buf), path.c_str());
        return buf;
    }
};

// Lines of a text, each with its end.
std::vector<std::string> lines_of(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('\n', i);
        j = j == std::string::npos ? s.size() : j + 1;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}
}   // namespace

TEST_F(Ini, ReadsIgnoreCaseAndTrimBlanks)
{
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"kelvaron", "TYPE", "mandel"}, {"Kelvaron", "inside", "0"}, {"PELGRAVE", "imagewidth", "640"},
        {"pelgrave", "PelgravePosition", "140, 100"}, {"pelgrave", "missing", "?"}, {"nosuch", "x", "?"},
        {"Other", "X", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileInt("pelgrave", "ImageHeight", 7, path.c_str()), 480u);
    EXPECT_EQ(GetPrivateProfileInt("pelgrave", "nothing", 7, path.c_str()), 7u);
    // A read with a small buffer truncates.
    char small[4];
    EXPECT_EQ(GetPrivateProfileString("kelvaron", "type", "", small, sizeof(small), path.c_str()), 3);
    EXPECT_STREQ(small, "man");
}

TEST_F(Ini, AWriteChangesOnlyThatKeysLine)
{
    ASSERT_TRUE(WritePrivateProfileString("PELGRAVE", "imagewidth", "800", path.c_str()));
    std::vector<std::string> before = lines_of(kFixture), after = lines_of(read_file(path));
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            ++changed;
            EXPECT_EQ(after[i], "imagewidth=800\r\n");
        }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(get("Pelgrave", "ImageWidth"), "800");
    auto writes = headless::events_of(headless::EventKind::IniWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].text, "PELGRAVE|imagewidth|800");
}

TEST_F(Ini, NewKeysJoinTheirSectionAndNewSectionsGoAtTheEnd)
{
    ASSERT_TRUE(WritePrivateProfileString("pelgrave", "ZoomOut", "1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Extra", "a", "b", path.c_str()));
    std::string text = read_file(path);
    // The new key follows the last key line of its section, before its blank line.
    EXPECT_NE(text.find("PelgravePosition=140, 100\r\nZoomOut=1\r\n\r\n[other]"), std::string::npos);
    EXPECT_NE(text.find("x=1\r\n\r\n[Extra]\r\na=b\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("; shared settings", 0), 0u);   // the lines before the first section stay
    // Removing a key and a section.
    ASSERT_TRUE(WritePrivateProfileString("pelgrave", "zoomout", nullptr, path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("extra", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(get("pelgrave", "zoomout"), "?");
    EXPECT_EQ(get("extra", "a"), "?");
}

TEST_F(Ini, AFailedRenameKeepsTheOldFile)
{
    fail_next_file_op(FileOp::Rename, "*kvsetup.ini");
    EXPECT_FALSE(WritePrivateProfileString("pelgrave", "ImageWidth", "1024", path.c_str()));
    EXPECT_EQ(read_file(path), kFixture);
    EXPECT_EQ(injected_file_failures() > 0, true);
    // No temporary copy is left behind.
    FileFindData f;
    int n = 0;
    for (int16_t r = file_find_first((scratch() + "/*").c_str(), FA_HIDDEN, &f); r == 0; r = file_find_next(&f)) ++n;
    EXPECT_EQ(n, 1);
    // A failed write of the copy does the same.
    fail_next_file_op(FileOp::Write, "*.new");
    EXPECT_FALSE(WritePrivateProfileString("pelgrave", "ImageWidth", "1024", path.c_str()));
    EXPECT_EQ(read_file(path), kFixture);
    // And the next write works again.
    EXPECT_TRUE(WritePrivateProfileString("pelgrave", "ImageWidth", "1024", path.c_str()));
    EXPECT_EQ(get("pelgrave", "imagewidth"), "1024");
}

TEST_F(Ini, AMissingFileIsCreatedWithCrLfLines)
{
    std::string fresh = scratch() + "/new.ini";
    EXPECT_EQ(get("a", "b", "dflt"), "dflt");
    ASSERT_TRUE(WritePrivateProfileString("Sec", "Key", "Value", fresh.c_str()));
    EXPECT_EQ(read_file(fresh), "[Sec]\r\nKey=Value\r\n");
}

TEST_F(Ini, AWriteThatChangesNoByteLeavesTheFileAlone)
{
    struct stat was;
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    // The value already there, in the key's own spelling: nothing is written.
    ASSERT_TRUE(WritePrivateProfileString("pelgrave", "ImageWidth", "640", path.c_str()));
    struct stat now;
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(read_file(path), kFixture);
    EXPECT_EQ(headless::events_of(headless::EventKind::IniWrite).size(), 1u);
    // The same value under another spelling of the key changes its line.
    ASSERT_TRUE(WritePrivateProfileString("pelgrave", "imagewidth", "640", path.c_str()));
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);
    EXPECT_NE(read_file(path).find("\r\nimagewidth=640\r\n"), std::string::npos);
    // A missing file is still created, even by the removal of a key.
    const std::string fresh = scratch() + "/none.ini";
    ASSERT_TRUE(WritePrivateProfileString("Sec", "Key", nullptr, fresh.c_str()));
    ASSERT_EQ(::stat(fresh.c_str(), &now), 0);
    EXPECT_EQ(now.st_size, 0);
}

// Two programs that rewrite one file at the same time each write a copy of
// their own: every write succeeds and the file stays whole.
// Each program's own key reads back what it wrote, however the other's
// writes fall between.
TEST_F(Ini, TwoProgramsWritingAtOnceKeepTheFileWhole)
{
    constexpr int writes = 300;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* key = child == 0 ? "ChildKey" : "ParentKey";
    int failed = 0, lost = 0;
    for (int i = 0; i < writes; ++i) {
        if (!WritePrivateProfileString("Pelgrave", key, std::to_string(i).c_str(), path.c_str())) ++failed;
        if (get("Pelgrave", key) != std::to_string(i)) ++lost;
    }
    if (child == 0) _exit(failed == 0 && lost == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0) << "writes of the other program undid this one's";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of the other program failed or was undone";
    EXPECT_EQ(get("Pelgrave", "ImageWidth"), "640");
    EXPECT_EQ(get("other", "x"), "1");
    EXPECT_EQ(get("Pelgrave", "ChildKey"), std::to_string(writes - 1));
    EXPECT_EQ(get("Pelgrave", "ParentKey"), std::to_string(writes - 1));
    // No temporary copy and no lock file is left.
    EXPECT_EQ(files_here(), std::vector<std::string>{"kvsetup.ini"});
}

// A step by its name in a failure's message.
static void PrintTo(ProfileWriteStep step, std::ostream* out)
{
    *out << (step == ProfileWriteStep::WaitingForLock ? "WaitingForLock" : "FileRead");
}

namespace {
// The fixture with lines added at the end of its [Pelgrave] section.
std::string fixture_with(const std::string& pelgrave_lines)
{
    std::string text = kFixture;
    const std::string after = "PelgravePosition=140, 100\r\n";
    text.insert(text.find(after) + after.size(), pelgrave_lines);
    return text;
}

// The steps of this process's writes, and what the writes waiting for
// another do meanwhile.
std::vector<ProfileWriteStep> steps_seen;
std::function<void(ProfileWriteStep)> on_step;
void record_step(ProfileWriteStep step, const char*)
{
    steps_seen.push_back(step);
    if (on_step) on_step(step);
}
void observe_steps(std::function<void(ProfileWriteStep)> action)
{
    steps_seen.clear();
    on_step = std::move(action);
    set_profile_write_observer(record_step);
}
using Steps = std::vector<ProfileWriteStep>;
constexpr ProfileWriteStep kWaited = ProfileWriteStep::WaitingForLock, kRead = ProfileWriteStep::FileRead;
}   // namespace

// The race of two programs: A reads the file, B reads it, A saves, B saves.
// B must not save the old contents it read over A's change: B's write waits
// for A's and reads what A saved.
TEST_F(Ini, TwoWritersThatStartFromTheSameFileKeepBothChanges)
{
    test_support::Channel a_has_read, a_may_save;
    const pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        observe_steps([&](ProfileWriteStep step) {
            if (step != kRead) return;
            a_has_read.send('r');
            a_may_save.receive();
        });
        _exit(WritePrivateProfileString("Pelgrave", "PixelByPixel", "True", path.c_str()) ? 0 : 1);
    }
    ASSERT_EQ(a_has_read.receive(), 'r');
    // B: once it waits, or once it has read, A saves and ends.
    int a_status = -1;
    observe_steps([&](ProfileWriteStep) {
        if (a_status != -1) return;
        a_may_save.send('s');
        ::waitpid(a, &a_status, 0);
    });
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "WindowSizing", "True", path.c_str()));
    ASSERT_TRUE(WIFEXITED(a_status));
    EXPECT_EQ(WEXITSTATUS(a_status), 0);
    EXPECT_EQ(steps_seen, (Steps{kWaited, kRead}));
    EXPECT_EQ(read_file(path), fixture_with("PixelByPixel=True\r\nWindowSizing=True\r\n"));
    EXPECT_EQ(files_here(), std::vector<std::string>{"kvsetup.ini"});
}

// Any program that takes an exclusive flock on "<file>.lock" holds the
// writes off: a write waits for it, then reads what it left.
TEST_F(Ini, AWriteWaitsForTheHolderOfTheLockFile)
{
    const std::string holders = std::string(kFixture) + "\r\n[holder]\r\nsaved=1\r\n";
    test_support::LockHolder holder(path + ".lock", [&] {
        write_file(path + ".holder", holders);
        (void)!::rename((path + ".holder").c_str(), path.c_str());
    });
    ASSERT_TRUE(holder.held());
    observe_steps([&](ProfileWriteStep step) {
        if (step == kWaited) holder.let_go();
    });
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "ImageWidth", "800", path.c_str()));
    holder.release();
    EXPECT_EQ(steps_seen, (Steps{kWaited, kRead}));
    std::string want = holders;
    want.replace(want.find("ImageWidth=640"), 14, "ImageWidth=800");
    EXPECT_EQ(read_file(path), want);
    // The lock file the holder left is gone with the write's own lock.
    EXPECT_EQ(files_here(), std::vector<std::string>{"kvsetup.ini"});
}

// A holder that removes the lock file as it lets go (as a write does) and a
// third program that makes and locks a new one meanwhile: the waiting write
// that then gets the old, removed file's lock does not take it for the lock,
// but waits for the new one.
TEST_F(Ini, AWriteWaitingForARemovedLockFileWaitsForItsSuccessor)
{
    const std::string lock = path + ".lock";
    test_support::LockHolder first(lock);
    ASSERT_TRUE(first.held());
    std::unique_ptr<test_support::LockHolder> third;
    bool third_held = false;
    observe_steps([&](ProfileWriteStep step) {
        if (step != kWaited) return;
        if (!third) {
            ::unlink(lock.c_str());
            third = std::make_unique<test_support::LockHolder>(lock, [&] {
                write_file(path + ".third", std::string(kFixture) + "[third]\r\nsaved=1\r\n");
                (void)!::rename((path + ".third").c_str(), path.c_str());
            });
            third_held = third->held();
            first.release();
        } else {
            third->let_go();
        }
    });
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "ImageWidth", "800", path.c_str()));
    if (third) third->release();
    ASSERT_TRUE(third_held);
    EXPECT_EQ(steps_seen, (Steps{kWaited, kWaited, kRead}));
    std::string want = std::string(kFixture) + "[third]\r\nsaved=1\r\n";
    want.replace(want.find("ImageWidth=640"), 14, "ImageWidth=800");
    EXPECT_EQ(read_file(path), want);
    EXPECT_EQ(files_here(), std::vector<std::string>{"kvsetup.ini"});
}

// A lock that cannot be had does not stop a write: where no lock file can
// be made the write goes on at once and quietly; while another program keeps
// the lock past the wait the write goes on after it and says so, and the
// next writes go on without waiting again until one has the lock.
TEST_F(Ini, AWriteGoesOnWithoutALockItCannotHave)
{
    const std::string lock = path + ".lock";
    ASSERT_TRUE(std::filesystem::create_directory(lock));   // no file can be made there
    observe_steps({});
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "ZoomOut", "True", path.c_str()));
    EXPECT_EQ(steps_seen, Steps{kRead});
    EXPECT_EQ(profile_lock_missed(), "");
    EXPECT_TRUE(std::filesystem::is_directory(lock));
    std::filesystem::remove(lock);

    set_profile_lock_wait(20);
    test_support::LockHolder holder(lock);
    ASSERT_TRUE(holder.held());
    struct Case {
        const char* key;
        Steps steps;
        std::string missed;
    } const cases[] = {
        {"PixelByPixel", {kWaited, kRead}, lock},   // waits for the bound, then goes on
        {"WindowSizing", {kRead}, ""},              // tries once
    };
    std::string lines = "ZoomOut=True\r\n";
    for (const Case& c : cases) {
        steps_seen.clear();
        EXPECT_TRUE(WritePrivateProfileString("Pelgrave", c.key, "True", path.c_str())) << c.key;
        EXPECT_EQ(steps_seen, c.steps) << c.key;
        EXPECT_EQ(profile_lock_missed(), c.missed) << c.key;
        lines += std::string(c.key) + "=True\r\n";
        EXPECT_EQ(read_file(path), fixture_with(lines)) << c.key;
    }
    // Once the holder is gone the next write has the lock (and removes the
    // file the holder left); the one after waits again for a holder.
    holder.release();
    steps_seen.clear();
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "ZoomOut", "False", path.c_str()));
    EXPECT_EQ(steps_seen, Steps{kRead});
    EXPECT_EQ(files_here(), std::vector<std::string>{"kvsetup.ini"});
    test_support::LockHolder second(lock);
    ASSERT_TRUE(second.held());
    steps_seen.clear();
    EXPECT_TRUE(WritePrivateProfileString("Pelgrave", "ZoomOut", "True", path.c_str()));
    EXPECT_EQ(steps_seen, (Steps{kWaited, kRead}));
    EXPECT_EQ(profile_lock_missed(), lock);
}

// A name that holds no regular file (a FIFO, whose reading would wait for a
// writer) reads as an empty file, and a write does not replace it.
TEST_F(Ini, AFileThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    const std::string fifo = scratch() + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    char buf[32];
    GetPrivateProfileString("Pelgrave", "ImageWidth", "dflt", buf, sizeof(buf), fifo.c_str());
    EXPECT_STREQ(buf, "dflt");
    EXPECT_FALSE(WritePrivateProfileString("Pelgrave", "ImageWidth", "1024", fifo.c_str()));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(files_here(), (std::vector<std::string>{"fifo.ini", "kvsetup.ini"}));
}
