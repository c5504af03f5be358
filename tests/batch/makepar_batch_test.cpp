// The makepar job of a batch run: the entry of a saved image, its
// replacement, and a target that cannot be written.
#include "batch_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "files/image_info.h"

namespace {

int count_text(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MakeparBatch : public BatchRun {};

// The blank-separated words of an entry.
std::vector<std::string> entry_tokens(const std::string& entry)
{
    std::istringstream in(entry);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// Gives the application block `from` of an image another identifier (the
// restore skips a block it does not know).
void rename_block(const std::string& path, const std::string& from, const std::string& to)
{
    std::vector<uint8_t> data = read_bytes(path);
    const auto at = std::search(data.begin(), data.end(), from.begin(), from.end());
    ASSERT_NE(at, data.end()) << path;
    std::copy(to.begin(), to.end(), at);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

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
        // A centre whose corners are not finite and distinct, a view of no
        // width or height, or whose edges lie on one line: refused.  A
        // centre far outside the plane of the calculation is brought into
        // it and written so.
        {"center-mag=1e308/1e308/1e-300", 2, nullptr},
        {"center-mag=1e308/1e308/1e-5", 2, nullptr},
        {"center-mag=1e300/0/1", 2, nullptr},
        {"center-mag=1e20/0/1e-25", 0, " center-mag="},
        {"corners=-1/1/0/0", 2, nullptr},
        {"corners=-1.2500000540167/-1.25000005/0/0", 2, nullptr},
        {"corners=-2/2/-1.5/1.5/0/0", 2, nullptr},
        {"corners=-1e308/1e308/-1/1", 2, nullptr},
        // A view narrower than 1e-15 of its extent has no area beside its
        // size; one of 1e-14 is brought into the plane and written so.
        {"corners=-8e307/8e307/-1/1", 2, nullptr},
        {"corners=-1e14/1e14/-1/1", 0, " corners="},
        {"params=" + std::string(700, 'x'), 2, nullptr},
        {"params=" + std::string(10000, 'x'), 2, nullptr},
        {"rseed=xxxx", 2, nullptr},
        {"rseed=-32768", 0, " rseed=-32768"},
        // Reals near the largest are written with the digits that read
        // back (15 would round them past it).
        {"proximity=1.7976931348623157e308", 0, " proximity=1.7976931348623157e+308"},
        {"invert=1.7976931348623157e308/-1.7976931348623157e308/0", 0,
         " invert=1.7976931348623157e+308/-1.7976931348623157e+308/0"},
        {"initorbit=1.7976931348623157e308/-1.7976931348623157e308", 0,
         " initorbit=1.7976931348623157e+308/-1.7976931348623157e+308"},
        {"type=julibrot julibrotfromto=1.7976931348623157e308/-1.7976931348623157e308/0.25/-0.25", 0,
         " julibrotfromto=1.7976931348623157e+308/-1.7976931348623157e+308/0.25"},
        // (the largest single-precision real: its 9 digits read as a real
        // lie past it)
        {"type=julibrot julibroteyes=-3.4028234663852886e38", 0, " julibroteyes=-3.402823466e+38"},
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

// A parameter a drawing takes otherwise than it is held, and writes back,
// is written in an entry as the drawing uses it (its newton degree, plasma
// graininess, cellular rule drawn from the seed, ...), whether the entry is made
// before the drawing (from the keywords) or after it (from the image): the
// entry drawn and written again is the same text.  A value the drawing keeps
// is written as held.
TEST_F(MakeparBatch, AnEntryHoldsTheParametersItsDrawingUses)
{
    write_ini("[Pelgrave]\nImageWidth=16\nImageHeight=12\n");
    const std::string huge = "1.7976931348623157e+308";
    const struct {
        std::string settings;
        const char* written;
    } rows[] = {
        {"type=newton params=" + huge, "params=3"},
        {"type=newton params=-" + huge, "params=3"},
        {"type=newton params=-4.9e-324", "params=3"},
        {"type=newton params=-0", "params=3"},
        {"type=newton params=7.5", "params=7"},
        {"type=newtbasin params=1e10/1", "params=3/1"},
        // (halley's set-up turns the periodicity check off, which the entry
        // of its image says)
        {"type=halley params=-0/0.5/1e-6/0 periodicity=0", "params=2/0.5/9.9999999999999995e-07/0"},
        {"type=plasma params=" + huge + " rseed=5", "params=100/0/0/0"},
        {"type=plasma params=-" + huge + " rseed=5", "params=0/0/0/0"},
        {"type=plasma params=-0 rseed=5", "params=0/0/0/0"},
        {"type=plasma params=1e-300 rseed=5", "params=0/0/0/0"},
        {"type=plasma params=2.3/5/-1 rseed=5", "params=2.25/1/0/0"},
        {"type=bifmay params=300/0.9/1e10", "params=300/0.90000000000000002/2"},
        // (a rule drawn at random ahead of a random first row is drawn again
        // from the seed: written out, it would leave the seed to the row)
        {"type=cellular params=11/0/41/0 rseed=7", "params=11.0/0.0/41.0/0.0"},
        // The other set-ups that write a parameter back.
        {"type=vorksmandel params=0/0", "params=0/0/1"},
        {"type=vorksjulia params=0.1/0.9/0.5", "params=0.10000000000000001/0.90000000000000002/1"},
        {"type=phoenix params=0.56667/-0.5/1.5", "params=0.56667000000000001/-0.5/0"},
        {"type=frothybasin params=0.5/3", "params=1/1/0"},
        {"type=volterra-lotka params=1e10/-1", "params=1/0"},
        {"type=julia_inverse params=-0.11/0.6557/1e10/1024", "params=-0.11/0.65569999999999995/255"},
        {"type=kamtorus params=1.3/-1/1.5/150", "params=1.3/0.01/1.5/150"},
        {"type=ant params=1100/1000/1e10 rseed=5", "params=1100.0/1000.0/256.0/0.0/0.0/0.0"},
        {"type=julia params=-0/1e-300", "params=-0/1e-300"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        for (const char* f : {"a.par", "b.par", "c.par"})
            std::filesystem::remove(dir_ + "/" + f);
        ASSERT_EQ(run("batch=yes " + row.settings + " makepar=a.par/e").status, 0);
        const std::string entry = text_of(dir_ + "/a.par");
        const std::vector<std::string> tokens = entry_tokens(entry);
        if (row.written != nullptr) {
            EXPECT_NE(std::find(tokens.begin(), tokens.end(), row.written), tokens.end()) << entry;
        } else {   // the cellular rule the drawing draws from seed 7, not 0
            EXPECT_TRUE(contains(entry, " params=11.0/") && !contains(entry, "/0.0/41.0/")) << entry;
        }
        const Outcome one = run("batch=yes @a.par/e savename=one.gif overwrite=yes");
        ASSERT_EQ(one.status, 0) << entry << one.errors;
        ASSERT_EQ(run("batch=yes one.gif makepar=b.par/e").status, 0);
        EXPECT_EQ(text_of(dir_ + "/b.par"), entry);
        // The image drawn from the keywords holds those parameters too (its
        // palette may be the drawing's own).
        ASSERT_EQ(run("batch=yes " + row.settings + " savename=two.gif overwrite=yes").status, 0);
        ASSERT_EQ(run("batch=yes two.gif makepar=c.par/e").status, 0);
        auto params_of = [](const std::vector<std::string>& words) {
            const auto at = std::find_if(words.begin(), words.end(),
                                         [](const std::string& w) { return w.rfind("params=", 0) == 0; });
            return at == words.end() ? std::string() : *at;
        };
        EXPECT_EQ(params_of(entry_tokens(text_of(dir_ + "/c.par"))), params_of(tokens));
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
        // (A view 1e300 times as high as wide has the width of none.)
        {"view-factor-huge.gif", true, " center-mag=-0.5/", " corners="},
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
        if (row.written != nullptr) {
            EXPECT_NE(entry.find(row.written), std::string::npos) << entry;
        }
        if (row.absent != nullptr) {
            EXPECT_EQ(entry.find(row.absent), std::string::npos) << entry;
        }
        r = run("batch=yes @p.par/e savename=out.gif");
        EXPECT_EQ(r.status, 0) << entry << "\n" << r.errors;
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// A saved view of no width or height, with its edges on one line or far
// beyond the plane of the calculation is damage (the type's view, with the
// warning); one with reversed spans, or with a rotation or skew, is drawn as
// the calculation start draws it (turned, without its third corner); a
// drawing mode of 0 and other damaged fields are damage too, and each is
// replaced by a value its keyword takes.  Each image's entry draws the image
// the program draws from it (for the rows marked so, the image saved), and
// the image drawn from the entry writes the same text again: so do views the
// keywords take that the restore once refused, and views the set-up moves
// (onto the fixed-point grid, into the plane).  So does a 3D IFS image,
// whose type the entry names.
TEST_F(MakeparBatch, AnEntryOfADamagedOrReversedViewIsWrittenTheSameTwiceAndDrawsItsImage)
{
    namespace I = info_at;
    std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/kelvaron.ifs", dir_ + "/kelvaron.ifs");
    const std::vector<uint8_t> first_word = {0xFF, 0xFF};   // -1 as a 16-bit field
    const struct {
        const char* name;
        const char* settings;   // of the image saved
        int width, height;
        std::vector<RecordChange> changes;
        bool warned;
        bool saved_picture;     // the entry draws the image saved
        bool entry_block_lost = false;   // the block of the entry's name is gone
    } rows[] = {
        {"no width", "", 64, 48, {real_at(I::xmin, -0.5), real_at(I::xmax, -0.5), real_at(I::x3rd, -0.5)}, true, true},
        {"no height", "", 64, 48, {real_at(I::ymin, 0.25), real_at(I::ymax, 0.25), real_at(I::y3rd, 0.25)}, true, true},
        {"edges on one line", "", 64, 48,
         {real_at(I::xmin, -2), real_at(I::xmax, 2), real_at(I::ymin, -1.5), real_at(I::ymax, 1.5), real_at(I::x3rd, 0),
          real_at(I::y3rd, 0)},
         true, true},
        {"beyond the plane", "", 64, 48, {real_at(I::xmin, 1e6), real_at(I::xmax, 1e6 + 4), real_at(I::x3rd, 1e6)}, true,
         true},
        {"x reversed", "", 64, 48, {real_at(I::xmin, 1.5), real_at(I::xmax, -2.5), real_at(I::x3rd, 1.5)}, false, true},
        {"both reversed", "", 64, 48,
         {real_at(I::xmin, 1.5), real_at(I::xmax, -2.5), real_at(I::ymin, 1.5), real_at(I::ymax, -1.5),
          real_at(I::x3rd, 1.5), real_at(I::y3rd, 1.5)},
         false, true},
        {"drawing mode 0", "", 64, 48, {{I::drawing_mode, {0}}}, true, true},
        // The julibrot's orbit type in its place is its default (julia),
        // a name orbitname takes.
        {"julibrot orbit out of range", "type=julibrot", 16, 12, {{I::julibrot_orbit, first_word}}, true, true},
        // A view narrower than 1e-14 of its width, which center-mag takes.
        {"a view the keywords take", "center-mag=0/0/1/1e-14", 8, 6, {}, false, true},
        // A third corner: drawn without it, and written so the first time.
        {"rotated and skewed", "", 64, 48, {real_at(I::x3rd, -2.3), real_at(I::y3rd, -1.4)}, false, true},
        // A view with an area whose rectangle (xmin to xmax, ymin to ymax)
        // has none: damage.
        {"no width without the third corner", "", 64, 48,
         {real_at(I::xmin, -0.5), real_at(I::xmax, -0.5), real_at(I::x3rd, -2.5)}, true, true},
        // Views the set-up moves: a huge one into the plane (its factor
        // rounded to 4 decimals takes it past the plane again), and one the
        // coarse fixed-point grid of lorenz moves with every drawing.
        {"a huge square view", "corners=-1e14/1e14/-1e14/1e14", 64, 48, {}, false, true},
        {"a view on a coarse grid", "type=lorenz", 48, 36, {}, false, true},
        // A view the set-up brings into the plane, whose grid then takes
        // it a hair past the plane (the set-up of its image would move it
        // once more).
        {"a view the grid takes past the plane", "type=lorenz", 48, 36, {real_at(I::ymin, 32767.99)}, false, false},
        // A tolerance the image's grid meets and the entry's digits do not:
        // the entry is drawn in floating point, and says so.
        {"a tolerance finer than the digits", "type=julibrot", 16, 12, {real_at(I::mathtolerance, 1e-30)}, false,
         false},
        // A ymax far smaller than its span, which the calculation start
        // would lose in a sum.
        {"a tiny ymax", "type=*mandel invert=1/0.1/0.2", 48, 36, {real_at(I::ymax, 1e-30)}, false, false},
        // Fields whose values draw no other picture: a 16-bit flag without
        // potential colouring (damage: it would halve the image's width),
        // a distance estimator of a type that draws itself (none is drawn),
        // and a cellular view (the keywords take none).
        {"a 16-bit flag without potential", "type=lorenz", 64, 48, {{I::potential16, {1, 0}}}, true, true},
        {"distest of an IFS", "type=ifs ifs=kv_triangle", 64, 48, {{I::distest, {1, 0, 0, 0}}}, false, true},
        {"a cellular view", "type=cellular", 64, 48, {real_at(I::xmax, 0)}, false, true},
        // A view 22 wide and 5.4e-12 high in arbitrary precision: cut to the
        // digits of its pixel step, its corners read back would leave it no
        // height.
        {"a very thin deep view",
         "float=y corners=-14.0000000145665240001/8.00187683105469460001/-8577.50000000000540001/-8577.5", 64, 48, {},
         false, true},
        // An image of reals whose view, past the fixed-point grid's plane,
        // its entry's set-up hands to arbitrary precision at any digits (a
        // tolerance for reals below 1e-300).
        {"a view its entry draws in arbitrary precision", "params=0.019997160434722897/5 bailout=13874", 16, 12,
         {real_at(I::xmin, -12287.999973837996), real_at(I::xmax, 15.000000000091859), real_at(I::ymin, -0.140625),
          real_at(I::ymax, 32767.990000000031), real_at(I::x3rd, -12287.999973837996), real_at(I::y3rd, -0.140625),
          real_at(I::mathtolerance, -1.0465554698652446e-204), real_at(I::mathtolerance + 8, 1.82804e-322)},
         false, false},
        // A version below 0, which no record has: the record is read as one
        // of the version written now (the names of formula, L-system and
        // IFS entries too, and a cellular image's type and starting row).
        {"record version -1 of a formula", "type=formula formulaname=KelvMandJul", 16, 12, {{I::version, first_word}},
         true, true},
        {"record version -1 of an L-system", "type=lsystem lname=kv_snowflake", 16, 12, {{I::version, first_word}},
         true, true},
        {"record version -1 of a 3D IFS", "type=ifs3d ifs=kv_pyramid", 16, 12, {{I::version, first_word}}, true,
         true},
        {"record version -1 of a cellular image", "type=cellular", 16, 12, {{I::version, first_word}}, true, true},
        // A formula image without the name of its formula draws nothing of
        // its own: it becomes the type a bad type number gives, with that
        // type's defaults.
        {"a formula without its name", "type=formula formulaname=KelvMandJul", 16, 12, {}, true, false, true},
        // Values the type's drawing refuses: the type's defaults.
        {"julibrot depth slices -1", "type=julibrot", 16, 12, {{I::zdots, first_word}}, true, true},
        {"an L-system order of 1.8e308", "type=lsystem lname=kv_snowflake", 16, 12,
         {real_at(I::param1, 1.7976931348623157e308)}, true, true},
        {"a cellular type of 0", "type=cellular", 16, 12, {real_at(I::param3, 0)}, true, true},
        // Counts no drawing finishes: the grid of orbits, the filter cycles
        // and the starting row (each ran on until killed).
        {"dynamic of 1.8e308 intervals", "type=dynamic", 16, 12, {real_at(I::param1, 1.7976931348623157e308)}, true,
         true},
        {"mandelcloud of -1.8e308 intervals", "type=mandelcloud", 16, 12,
         {real_at(I::param1, -1.7976931348623157e308)}, true, true},
        {"bifurcation of 1.8e308 filter cycles", "type=bifurcation", 16, 12,
         {real_at(I::param1, 1.7976931348623157e308)}, true, false},
        {"a cellular starting row of 1e20", "type=cellular", 16, 12, {real_at(I::param4, 1e20)}, true, true},
    };
    for (const char* file : {"kelvaron.frm", "kelvaron.l"})
        std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + file, dir_ + "/" + file);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_ini("[Pelgrave]\nImageWidth=" + std::to_string(row.width) + "\nImageHeight=" + std::to_string(row.height) +
                  "\n");
        std::filesystem::remove(dir_ + "/a.par");
        std::filesystem::remove(dir_ + "/b.par");
        ASSERT_EQ(run(std::string("batch=yes ") + row.settings + " savename=saved.gif overwrite=yes").status, 0);
        write_patched_copy(dir_ + "/saved.gif", dir_ + "/p.gif", row.changes);
        if (row.entry_block_lost)
            rename_block(dir_ + "/p.gif", "kelvaron003", "kelvaron009");
        const Outcome r = run("batch=yes p.gif makepar=a.par/e");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count_text(r.errors, "has bad settings; their defaults are used"), row.warned ? 1 : 0) << r.errors;
        const std::string entry = text_of(dir_ + "/a.par");
        EXPECT_EQ(entry.find(" passes="), std::string::npos) << entry;
        // Drawn again, the damaged view is the type's and the reversed one
        // turned: the picture of the image saved.
        const Outcome one = run("batch=yes @a.par/e savename=one.gif overwrite=yes");
        if (one.status != 0) {
            ADD_FAILURE() << "the entry is refused (" << one.status << "):\n" << entry << one.errors;
            continue;
        }
        if (row.saved_picture) {
            EXPECT_EQ(differing_pixels("saved.gif", "one.gif"), 0) << entry;
        }
        EXPECT_EQ(run("batch=yes one.gif makepar=b.par/e").status, 0);
        EXPECT_EQ(text_of(dir_ + "/b.par"), entry);
    }

    write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=48\n");
    ASSERT_EQ(run("batch=yes type=*ifs3d ifs=kv_pyramid savename=ifs3d.gif").status, 0);
    std::filesystem::remove(dir_ + "/a.par");
    ASSERT_EQ(run("batch=yes ifs3d.gif makepar=a.par/e").status, 0);
    const std::string entry = text_of(dir_ + "/a.par");
    EXPECT_NE(entry.find(" type=ifs3d "), std::string::npos) << entry;
    ASSERT_EQ(run("batch=yes @a.par/e savename=one.gif overwrite=yes").status, 0) << entry;
    EXPECT_EQ(differing_pixels("ifs3d.gif", "one.gif"), 0) << entry;
    ASSERT_EQ(run("batch=yes one.gif makepar=b.par/e").status, 0);
    EXPECT_EQ(text_of(dir_ + "/b.par"), entry);
    // The type's name as the entry writes it draws the same picture.
    ASSERT_EQ(run("batch=yes type=ifs3d ifs=kv_pyramid savename=named.gif").status, 0);
    EXPECT_EQ(differing_pixels("ifs3d.gif", "named.gif"), 0);
}
