// INI files: reads ignore case; a write changes only its own line and goes
// through a renamed copy, so a failed rename keeps the old file.
#include "platform_fixture.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    }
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
TEST_F(Ini, TwoProgramsWritingAtOnceKeepTheFileWhole)
{
    constexpr int writes = 300;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* key = child == 0 ? "ChildKey" : "ParentKey";
    int failed = 0;
    for (int i = 0; i < writes; ++i)
        if (!WritePrivateProfileString("Pelgrave", key, std::to_string(i).c_str(), path.c_str())) ++failed;
    if (child == 0) _exit(failed == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of the other program failed";
    EXPECT_EQ(get("Pelgrave", "ImageWidth"), "640");
    EXPECT_EQ(get("other", "x"), "1");
    for (const auto& entry : std::filesystem::directory_iterator(scratch()))
        EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}
