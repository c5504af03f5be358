// An entry of an image draws that image's pixels: the image drawn, saved and
// written as an entry (makepar), the entry drawn again and written again.
// The two images hold the same pixels and the two entries the same text,
// for every type of the type table at its defaults (one ctest case a type)
// and for zoomed views in fixed point and in floating point.  Each entry is
// drawn in a later second of the clock than its image, so that a type that
// takes its seed from the clock draws from the seed its entry holds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <thread>

#include "batch_fixture.h"

#include <cctype>
#include <cstring>
#include "type_cases.h"

namespace {

// The view token of an entry (center-mag= or corners=, its continuation
// lines joined), or "" when it has none.
std::string view_token(const std::string& entry)
{
    std::string joined;
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\\')
            joined += line.substr(2, line.size() - 3);
        else
            joined += line.substr(std::min<size_t>(2, line.size())) + " ";
    }
    std::istringstream tokens(joined);
    std::string token;
    while (tokens >> token)
        if (token.rfind("center-mag=", 0) == 0 || token.rfind("corners=", 0) == 0)
            return token;
    return "";
}

int values_of(const std::string& token)
{
    int n = 1;
    for (char c : token)
        n += c == '/' ? 1 : 0;
    return n;
}

class EntryImages : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        ASSERT_TRUE(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) << "python3-pil is needed";
        // (The ant's default run is a billion steps: most of a minute under
        // the sanitizers.)
        run_bound_seconds_ = 300;
        for (const char* file : {"kelvaron.frm", "kelvaron.l", "kelvaron.ifs"})
            std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + file, dir_ + "/" + file);
    }
    void size(int width, int height)
    {
        write_ini("[Pelgrave]\nImageWidth=" + std::to_string(width) + "\nImageHeight=" + std::to_string(height) +
                  "\n");
    }
    // Waits until the clock's second has moved past the one it shows now.
    static void next_second()
    {
        const std::time_t now = std::time(nullptr);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::time(nullptr) <= now && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The image drawn with `settings`, its entry, the image the entry draws
    // (in a later second) and that image's entry: the two images differ in
    // no pixel and the entries are the same text.  The first entry.
    std::string expect_entry_draws_image(const std::string& settings)
    {
        for (const char* f : {"a.gif", "b.gif", "a.par", "b.par"})
            std::filesystem::remove(dir_ + "/" + f);
        Outcome r = run("batch=yes " + settings + " savename=a.gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        r = run("batch=yes a.gif makepar=a.par/e");
        EXPECT_EQ(r.status, 0) << r.errors;
        const std::string entry = text_of(dir_ + "/a.par");
        next_second();
        r = run("batch=yes @a.par/e savename=b.gif");
        EXPECT_EQ(r.status, 0) << entry << r.errors;
        EXPECT_EQ(differing_pixels("a.gif", "b.gif"), 0) << entry;
        r = run("batch=yes b.gif makepar=b.par/e");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(text_of(dir_ + "/b.par"), entry);
        return entry;
    }
};

class EveryTypeEntry : public EntryImages, public ::testing::WithParamInterface<TypeCase> {};

}  // namespace

// Before the mend, bifurcation (4,892 of 30,000 pixels), biflambda,
// bifstewart, bif+sinpi, frothybasin, magnet2m, fn(z)+fn(pix), sierpinski
// and their twins drew another picture from their entry (the entry's
// digits gave another view, on the fixed-point grid or in reals), and
// plasma and diffusion drew another picture in every other second (their
// entry held no seed).
TEST_P(EveryTypeEntry, DrawsItsImage)
{
    const TypeCase& c = GetParam();
    size(200, 150);
    const std::string entry = expect_entry_draws_image(quoted("type=" + c.type) + " " + c.args);
    const std::string plain = c.type[0] == '*' ? c.type.substr(1) : c.type;
    if (plain == "plasma" || plain == "diffusion") {
        EXPECT_NE(entry.find(" rseed="), std::string::npos) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(AtItsDefaults, EveryTypeEntry, ::testing::ValuesIn(every_type()),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.label; });

// A julia with the inside coloured by bof60 shows every change of its
// fixed-point grid: its entry held the view in 7 digits (16 pixels differed).
TEST_F(EntryImages, AJuliaWithBof60DrawsItsImage)
{
    size(200, 150);
    expect_entry_draws_image("type=julia inside=bof60");
}

// A cellular image whose rule or first row came from random numbers, with
// the user's seed or the clock's: the rule drawn at random ahead of a random
// first row is drawn again from the entry's seed (a rule written out left
// the seed's first numbers to the row: 15,139 pixels differed), and a rule
// drawn for a given first row is written out.
TEST_F(EntryImages, ACellularImageOfRandomNumbersDrawsItsImage)
{
    size(200, 150);
    const struct {
        const char* settings;
        const char* params;   // as the entry writes them
    } rows[] = {
        {"type=cellular params=11/0/41/0 rseed=7", "params=11.0/0.0/41.0/0.0"},
        {"type=cellular params=-1/0/41/0 rseed=-5", "params=-1.0/0.0/41.0/0.0"},
        {"type=cellular params=-1/0/41/0", "params=-1.0/0.0/41.0/0.0"},
        {"type=cellular params=0/0/41/0", "params=0.0/0.0/41.0/0.0"},
        {"type=cellular params=-1/3311100320/41/0 rseed=9", "params=-1.0/3311100320.0/41.0/0.0"},
        // A start of 2^32 is 0 as a 32-bit whole number, a random first row
        // (its entry held no seed before: another row in every second).
        {"type=cellular params=4294967296/0/41/0", "params=4294967296.0/0.0/41.0/0.0"},
        {"type=cellular params=11/0/41/0", nullptr},   // the rule drawn, written out
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        const std::string entry = expect_entry_draws_image(row.settings);
        if (row.params != nullptr) {
            const size_t at = entry.find(std::string(" ") + row.params);
            EXPECT_TRUE(at != std::string::npos && std::isspace(static_cast<unsigned char>(
                                                       entry[at + 1 + std::strlen(row.params)])))
                << entry;
            EXPECT_TRUE(contains(entry, " rseed=")) << entry;
        } else {
            EXPECT_TRUE(contains(entry, " params=11.0/") && !contains(entry, "/0.0/41.0/")) << entry;
        }
    }
}

namespace {

// Zoomed views: the shipped Seahorse_Valley, three typed, five at random
// (a seeded draw, the same in every run), one rotated and skewed (drawn
// without its third corner, as every calculation start draws it).  Each is
// drawn at one size and in one arithmetic; its entry holds center-mag, with
// three values where the view is square.
struct ZoomCase {
    int width, height;
    bool in_float;
    std::string label;
};

std::ostream& operator<<(std::ostream& out, const ZoomCase& c) { return out << c.label; }

class ZoomedEntry : public EntryImages, public ::testing::WithParamInterface<ZoomCase> {};

std::vector<std::pair<std::string, int>> zoomed_views()
{
    std::vector<std::pair<std::string, int>> views = {
        {"@kelvaron.par/Seahorse_Valley", 3},
        {"center-mag=-0.7436438/0.1318259/300", 3},
        {"center-mag=-0.7436438/0.1318259/3000", 3},
        {"center-mag=0.25/0/4", 3},
        {"center-mag=-1.25/0.02/12/1.2/-15/8", 4},
    };
    std::mt19937 random(79);
    std::uniform_real_distribution<double> x(-1.9, 0.4), y(-1.0, 1.0), depth(0, 5);
    for (int k = 0; k < 5; ++k) {
        char text[96];
        const double cx = x(random), cy = y(random), mag = std::pow(10.0, depth(random));
        std::snprintf(text, sizeof text, "center-mag=%.7g/%.7g/%.4g", cx, cy, mag);
        views.push_back({text, 3});
    }
    return views;
}

}  // namespace

// Before the mend, Seahorse_Valley saved and written again became
// center-mag=-0.7463/0.1102/50.00015 (1,278 of 30,000 pixels differed,
// 16,527 of 307,200 at 640 x 480), a zoom by 300 was written as corners,
// and the random and rotated views drew other pixels.
TEST_P(ZoomedEntry, HoldsItsCentreAndMagnificationAndDrawsItsImage)
{
    const ZoomCase& c = GetParam();
    size(c.width, c.height);
    for (const auto& [view, values] : zoomed_views()) {
        SCOPED_TRACE(view);
        const std::string entry = expect_entry_draws_image(view + (c.in_float ? " float=y" : ""));
        const std::string token = view_token(entry);
        EXPECT_EQ(token.rfind("center-mag=", 0), 0u) << entry;
        EXPECT_EQ(values_of(token), values) << token;
    }
}

INSTANTIATE_TEST_SUITE_P(FixedAndFloat, ZoomedEntry,
                         ::testing::Values(ZoomCase{200, 150, false, "fixed_200x150"},
                                           ZoomCase{200, 150, true, "float_200x150"},
                                           ZoomCase{640, 480, false, "fixed_640x480"},
                                           ZoomCase{640, 480, true, "float_640x480"}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) { return info.param.label; });

// An entry without rseed draws a new picture each time: a plasma entry
// drawn in two seconds of the clock gives two pictures, and the entry of
// the settings alone (no image drawn) holds no seed.
TEST_F(EntryImages, AnEntryWithoutASeedDrawsANewPictureEachTime)
{
    std::ofstream(dir_ + "/p.par") << "p {\n  type=plasma\n  }\n";
    ASSERT_EQ(run("batch=yes @p.par/p savename=one.gif").status, 0);
    next_second();
    ASSERT_EQ(run("batch=yes @p.par/p savename=two.gif").status, 0);
    EXPECT_GT(differing_pixels("one.gif", "two.gif"), 0);
    ASSERT_EQ(run("batch=yes type=plasma makepar=s.par/s").status, 0);
    EXPECT_EQ(text_of(dir_ + "/s.par").find("rseed="), std::string::npos) << text_of(dir_ + "/s.par");
}
