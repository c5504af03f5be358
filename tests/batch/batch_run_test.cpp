// End-to-end batch runs of the built program in scratch directories, each
// with its own kvsetup.ini (a small image) and XDG_CONFIG_HOME: the image
// is computed and saved without a window, and the exit status tells how.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
    int status = -1;
    std::string errors;
};

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pelgrave-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directory(dir_ + "/xdg");
        std::ofstream ini(dir_ + "/kvsetup.ini");
        ini << "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    Outcome run(const std::string& args, const std::string& script = "")
    {
        const std::string program = std::string(PELGRAVE_BINARY_DIR) + "/pelgrave";
        std::string command = "cd '" + dir_ + "' && env XDG_CONFIG_HOME='" + dir_ + "/xdg' HOME='" + dir_ + "'";
        if (!script.empty())
            command += " PELGRAVE_SCRIPT='" + script + "'";
        command += " timeout 120 '" + program + "' " + args + " </dev/null >/dev/null 2>'" + dir_ + "/stderr.txt'";
        Outcome r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::vector<uint8_t> e = read_bytes(dir_ + "/stderr.txt");
        r.errors.assign(e.begin(), e.end());
        std::filesystem::remove(dir_ + "/stderr.txt");
        return r;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.is_regular_file() && entry.path().filename() != "kvsetup.ini")
                out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string dir_;
};

int u16(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }

} // namespace

TEST_F(BatchRun, RendersAndSavesWithoutAWindow)
{
    Outcome r = run("batch=yes type=julia savename=out.gif");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<uint8_t> f = read_bytes(dir_ + "/out.gif");
    ASSERT_GT(f.size(), 13u + 768u + 521u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
    EXPECT_EQ(u16(f, 6), 64);
    EXPECT_EQ(u16(f, 8), 48);
    EXPECT_EQ(f.back(), ';');
    // The record names julia (type 1) and a complete image.
    const size_t rec = f.size() - 507;
    EXPECT_EQ(std::string(f.begin() + long(rec), f.begin() + long(rec) + 7), "Fractal");
    EXPECT_EQ(u16(f, rec + 10), 1);
    EXPECT_EQ(u16(f, rec + 202), 4);
    EXPECT_EQ(files(), (std::vector<std::string>{"out.gif"}));
}

TEST_F(BatchRun, FreshRunSavesKelv001)
{
    Outcome r = run("batch=yes type=mandel maxiter=50");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"kelv001.gif"}));
}

TEST_F(BatchRun, RefusedArgumentWritesNothingAndEndsWithTwo)
{
    Outcome r = run("batch=yes maxiter=1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("Oops. I couldn't understand the argument:"), std::string::npos) << r.errors;
    EXPECT_TRUE(files().empty());
}

TEST_F(BatchRun, MissingDirectoryEndsWithThree)
{
    Outcome r = run("batch=yes type=julia savename=nodir/out.gif");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.errors.find("Can't create nodir/out.gif"), std::string::npos) << r.errors;
    EXPECT_TRUE(files().empty());
}

TEST_F(BatchRun, InterruptedSaveKeepsTheOldFileAndEndsWithThree)
{
    {
        std::ofstream old(dir_ + "/out.gif", std::ios::binary);
        old << "an older picture";
    }
    const std::vector<uint8_t> before = read_bytes(dir_ + "/out.gif");
    Outcome r = run("batch=yes type=julia savename=out.gif overwrite=yes", "fail write *kelvaron.tmp* 1000");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("Error Writing to disk (Disk full?)"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("interrupted"), std::string::npos) << r.errors;
    EXPECT_EQ(read_bytes(dir_ + "/out.gif"), before);
    EXPECT_EQ(files(), (std::vector<std::string>{"out.gif"}));
}

TEST_F(BatchRun, MakedocWritesTheHelpDocumentAndEndsWithZero)
{
    Outcome r = run("batch=yes makedoc=out.doc");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"out.doc"}));
    const std::vector<uint8_t> doc = read_bytes(dir_ + "/out.doc");
    const std::string text(doc.begin(), doc.end());
    EXPECT_EQ(text.rfind("\n                      Kelvaron Version 20.04", 0), 0u);
    EXPECT_NE(text.find("Page 2\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\f');
    EXPECT_GT(std::count(text.begin(), text.end(), '\f'), 5);
    // The progress goes to standard error.
    EXPECT_NE(r.errors.find("\rcompleted 100%\n"), std::string::npos) << r.errors;
}

TEST_F(BatchRun, MakedocWithoutAHelpFileSaysSoAndEndsWithThree)
{
    // The program alone in a directory of its own, with no help file on
    // any of the paths searched.
    std::filesystem::create_directory(dir_ + "/bin");
    std::filesystem::copy_file(std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", dir_ + "/bin/pelgrave");
    std::filesystem::permissions(dir_ + "/bin/pelgrave", std::filesystem::perms::owner_all);
    const std::string command = "cd '" + dir_ + "' && env PATH=/usr/bin:/bin XDG_CONFIG_HOME='" + dir_ + "/xdg' HOME='" +
                                dir_ + "' timeout 120 '" + dir_ + "/bin/pelgrave' batch=yes makedoc=out.doc </dev/null "
                                "2>'" + dir_ + "/stderr.txt' >/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    const std::vector<uint8_t> e = read_bytes(dir_ + "/stderr.txt");
    EXPECT_NE(std::string(e.begin(), e.end()).find("couldn't find KELVARON.HLP!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.doc"));
}
