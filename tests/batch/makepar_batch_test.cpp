// The makepar job of a batch run: the entry of a saved image, its
// replacement, and a target that cannot be written.
#include "batch_fixture.h"

namespace {

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int count_text(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MakeparBatch : public BatchRun {};

}   // namespace

TEST_F(MakeparBatch, MakeparWritesTheEntryOfASavedImage)
{
    ASSERT_EQ(run("batch=yes type=julia params=0.3/0.6 maxiter=500 savename=saved.gif").status, 0);
    Outcome r = run("batch=yes saved.gif makepar=p.par/x");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("unscripted"), std::string::npos) << r.errors;
    const std::string entry = text_of(dir_ + "/p.par");
    EXPECT_EQ(entry.rfind("x                  {\n", 0), 0u) << entry;
    EXPECT_NE(entry.find(" type=julia "), std::string::npos) << entry;
    EXPECT_NE(entry.find(" params=0.29999999999999999/0.59999999999999998 "), std::string::npos) << entry;
    EXPECT_NE(entry.find(" maxiter=500"), std::string::npos) << entry;
    EXPECT_EQ(entry.substr(entry.size() - 5), "  }\n\n");

    // The image drawn from the entry gives an entry of the same type,
    // parameters and iteration limit.
    r = run("batch=yes @p.par/x savename=again.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run("batch=yes again.gif makepar=q.par/x");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string again = text_of(dir_ + "/q.par");
    for (const char* token : {" type=julia ", " params=0.29999999999999999/0.59999999999999998 ", " maxiter=500"})
        EXPECT_NE(again.find(token), std::string::npos) << token << "\n" << again;
}

TEST_F(MakeparBatch, MakeparReplacesAnEntryOfTheSameName)
{
    ASSERT_EQ(run("batch=yes type=julia maxiter=77 savename=saved.gif").status, 0);
    std::ofstream(dir_ + "/p.par") << "keep { ; before\n  maxiter=9\n  }\n\nx {\n  maxiter=1\n  }\n\nlast {\n  }\n";
    Outcome r = run("batch=yes saved.gif makepar=p.par/x");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("File already has an entry named x\n... Replacing ..."), std::string::npos) << r.errors;
    const std::string file = text_of(dir_ + "/p.par");
    EXPECT_EQ(file.rfind("keep { ; before\n  maxiter=9\n  }\n\nx                  {\n", 0), 0u) << file;
    EXPECT_EQ(count_text(file, "maxiter="), 2) << file;
    EXPECT_NE(file.find(" maxiter=77"), std::string::npos) << file;
    const std::string tail = "  }\n\nlast {\n  }\n";
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

// A target that cannot be written ends the job: no form, the message on
// standard error, nothing written, status 3.  A directory named as the
// parameter file is no file to write: the argument is refused.
TEST_F(MakeparBatch, MakeparToAnUnwritableTargetEndsWithThree)
{
    ASSERT_EQ(run("batch=yes type=julia savename=saved.gif").status, 0);
    std::ofstream(dir_ + "/p.par") << "old {\n  maxiter=9\n  }\n";
    const std::vector<uint8_t> old = read_bytes(dir_ + "/p.par");
    Outcome r = run("batch=yes saved.gif makepar=p.par/x", "fail open *p.par 1000");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("Can't write p.par"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("not written"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("unscripted"), std::string::npos) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"p.par", "saved.gif"}));
    EXPECT_EQ(read_bytes(dir_ + "/p.par"), old);

    std::filesystem::remove(dir_ + "/p.par");
    std::filesystem::create_directory(dir_ + "/p.par");
    r = run("batch=yes saved.gif makepar=p.par/x");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("makepar=p.par/x"), std::string::npos) << r.errors;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/p.par"));

    // The same through a failed copy: the temporary copy cannot be made.
    std::filesystem::remove(dir_ + "/p.par");
    r = run("batch=yes saved.gif makepar=p.par/x", "fail open *kelvaron.tmp* 1000");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"saved.gif"}));
}
