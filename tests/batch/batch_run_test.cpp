// End-to-end batch runs of the built program in scratch directories, each
// with its own kvsetup.ini (a small image) and XDG_CONFIG_HOME: the image
// is computed and saved without a window, and the exit status tells how.
#include "batch_fixture.h"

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
