// The makepar job of a batch run: the entry of a saved image, its
// replacement, and a target that cannot be written.
#include "batch_fixture.h"

namespace {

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

// Values that makepar would have written so that they cannot be read back
// (UBSan reported the conversions): each is refused, exit 2 and no entry;
// the nearest value the range holds is written and draws from its entry.
TEST_F(MakeparBatch, ValuesAnEntryCouldNotHoldAreRefusedAndTheNearestOnesReadBack)
{
    const struct {
        std::string arguments;
        int status;
        const char* written;   // a token the entry holds (status 0)
    } rows[] = {
        {"potential=2147483648", 2, nullptr},
        {"potential=2147483647", 2, nullptr},
        {"potential=255/2/2147483648", 2, nullptr},
        {"potential=32767/2/32767", 0, " potential=32767/2/32767"},
        {"potential=-32768/1e308/-32768", 0, " potential=-32768/1e+308/-32768"},
        {"center-mag=0/0/1/1e308", 2, nullptr},
        {"center-mag=0/0/1e-308", 2, nullptr},
        {"center-mag=0/0/1e-300/1e-10", 2, nullptr},   // corners no real holds
        {"center-mag=0/0/1/1e14", 0, " center-mag="},
        {"center-mag=0/0/1e-300", 0, " center-mag="},
        {"corners=-1e308/1e308/-1/1", 2, nullptr},
        {"corners=-8e307/8e307/-1/1", 0, " corners="},
        {"params=" + std::string(700, 'x'), 2, nullptr},
        {"params=" + std::string(10000, 'x'), 2, nullptr},
        {"rseed=xxxx", 2, nullptr},
        {"rseed=-32768", 0, " rseed=-32768"},
        {"float=nan", 2, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.substr(0, 60));
        std::filesystem::remove(dir_ + "/p.par");
        Outcome r = run("batch=yes " + row.arguments + " makepar=p.par/e");
        EXPECT_EQ(r.status, row.status) << r.errors;
        EXPECT_EQ(count_text(r.errors, "Oops. I couldn't understand the argument:"), row.status == 2 ? 1 : 0)
            << r.errors;
        if (row.status != 0) {
            EXPECT_EQ(files(), std::vector<std::string>{});
            continue;
        }
        const std::string entry = text_of(dir_ + "/p.par");
        EXPECT_NE(entry.find(row.written), std::string::npos) << entry;
        r = run("batch=yes @p.par/e savename=out.gif");
        EXPECT_EQ(r.status, 0) << entry << "\n" << r.errors;
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// makepar of an image that cannot be restored writes nothing and ends as a
// job that wrote nothing (exit 3), as does one of an image name that names
// no image.
TEST_F(MakeparBatch, AnImageThatCannotBeRestoredEndsTheJobWithThree)
{
    std::ofstream(dir_ + "/in.gif") << "no picture";
    for (const char* arguments : {"filename=in.gif makepar=p.par/e", "filename=0 makepar=p.par/e"}) {
        SCOPED_TRACE(arguments);
        Outcome r = run(std::string("batch=yes ") + arguments);
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_NE(r.errors.find("could not be loaded"), std::string::npos) << r.errors;
        EXPECT_EQ(files(), std::vector<std::string>{"in.gif"});
    }
}

// Saved images whose settings lie outside their ranges (the restore_write
// fuzz corpus): makepar warns once, writes their defaults in place of the
// bad values, exit 0, and the entry draws again.
TEST_F(MakeparBatch, TheEntryOfAnImageWithBadSettingsHoldsTheirDefaultsAndDraws)
{
    const std::string corpus = std::string(PELGRAVE_TEST_DATA) + "/fuzz/restore_write/";
    const struct {
        const char* file;
        bool warned;
        const char* written;   // a token the entry holds, or null
        const char* absent;    // a token it must not hold, or null
    } rows[] = {
        {"potential-huge.gif", true, nullptr, " potential="},
        {"potential-negative-nan.gif", true, nullptr, " potential="},
        {"potential-legal.gif", false, " potential=255/820.5/600", nullptr},
        {"view-factor-huge.gif", false, " corners=-1e-300/1e-300/-1/1", " center-mag="},
        {"view-spans-overflow.gif", true, " center-mag=-0.5/", " corners="},
        {"outside-past-range.gif", true, nullptr, " outside="},
        {"bailout-negative.gif", true, nullptr, " bailout="},
        {"periodicity-past-range.gif", true, nullptr, " periodicity="},
        {"cyclerange-upside-down.gif", true, nullptr, " cyclerange="},
        {"release-zero.gif", true, " reset=2004 ", nullptr},
        {"reals-not-finite.gif", true, " initorbit=0/0", " invert="},
        {"maxiter-one.gif", true, nullptr, " maxiter="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        std::filesystem::remove(dir_ + "/p.par");
        Outcome r = run("batch=yes '" + corpus + row.file + "' makepar=p.par/e");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count_text(r.errors, "has bad settings; their defaults are used"), row.warned ? 1 : 0) << r.errors;
        const std::string entry = text_of(dir_ + "/p.par");
        if (row.written != nullptr)
            EXPECT_NE(entry.find(row.written), std::string::npos) << entry;
        if (row.absent != nullptr)
            EXPECT_EQ(entry.find(row.absent), std::string::npos) << entry;
        r = run("batch=yes @p.par/e savename=out.gif");
        EXPECT_EQ(r.status, 0) << entry << "\n" << r.errors;
        std::filesystem::remove(dir_ + "/out.gif");
    }
}
