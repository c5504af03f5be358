// Every keyword with hostile values, each followed by makepar, in-process
// (thousands of runs of the program would be too slow under the
// sanitizers): each field of a keyword's sample value in turn takes each
// extreme (0, -1, 2^31-1, 2^31, 1e308, nan, inf, empty) and two texts that
// are no number (a short one and one of 10,000 characters).  A value is
// either refused (a batch run's exit 2) or taken and written; a text in a
// numeric field and a word that is not yes or no in a yes/no field are
// refused; and every written entry reads back: the same command line with
// the entry read after it writes an entry of the same settings
// (support/entry_readback.h).  Under the sanitizer build, no value runs
// undefined arithmetic on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/comments.h"
#include "files/entry_search.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_table.h"
#include "files/parameter_entry_file.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "platform/headless.h"
#include "services/palette.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/entry_readback.h"
#include "support/parameter_save_settings.h"
#include "support/scratch_dir.h"

namespace {

struct Row {
    const char* keyword;
    const char* sample;    // a value it takes, field by field
    std::string context;   // keywords before it, so that its setting is written
};

// Every keyword of the table but the jobs below, with a value of every
// field it reads.
const std::vector<Row> fractal_rows = {
    {"type", "julia", ""},
    {"params", "0.3/0.6/1/2/3/4/5/6/7/8", "type=julia"},
    {"function", "cos/tan/exp/log", "type=fn*fn"},
    {"corners", "-2/2/-1.5/1.5/-1.8/-1.4", ""},
    {"center-mag", "-0.5/0.25/2/1.5/30/10", ""},
    {"viewwindows", "2/1.5/yes/320/200", ""},
    {"aspectdrift", "0.05", ""},
    {"virtual", "yes", ""},
    {"maxiter", "500", ""},
    {"iterincr", "5", ""},
    {"inside", "7", ""},
    {"outside", "12", ""},
    {"fillcolor", "5", ""},
    {"proximity", "0.2", "inside=epsiloncross"},
    {"bailout", "100", ""},
    {"bailoutest", "manr", ""},
    {"symmetry", "xaxis", ""},
    {"periodicity", "5", ""},
    {"potential", "255/2/100/16bit", ""},
    {"float", "yes", ""},
    {"passes", "b", ""},
    {"biomorph", "3", ""},
    {"decomp", "256/1000", ""},
    {"distest", "2/71/640/480", ""},
    {"invert", "0.5/0.1/0.2", ""},
    {"finattract", "yes", ""},
    {"nobof", "yes", ""},
    {"olddemmcolors", "yes", "distest=2"},
    {"logmap", "12", ""},
    {"logmode", "fly", "logmap=yes"},
    {"ranges", "1/-4/10/20", ""},
    {"initorbit", "0.5/-1", "type=mandel"},
    {"miim", "d/r/0.3/0.6/1/2", "type=julia_inverse"},
    {"rseed", "77", ""},
    {"release", "1960", ""},
    {"reset", "1960", ""},
    {"bfdigits", "30", ""},
    {"mathtolerance", "0.1/0.2", ""},
    {"ismand", "no", "type=formula formulafile=kelvaron.frm formulaname=KelvQuad"},
};

const std::vector<Row> startup_and_file_rows = {
    {"maxhistory", "20", ""},
    {"adapter", "vga", ""},
    {"afi", "8514a", ""},
    {"textsafe", "save", ""},
    {"vesadetect", "yes", ""},
    {"biospalette", "yes", ""},
    {"exitnoask", "yes", ""},
    {"fpu", "387", ""},
    {"filename", "x.gif", "3d=yes"},
    {"video", "f3", ""},
    {"map", "froth3.map", ""},
    {"savename", "out.gif", ""},
    {"overwrite", "yes", ""},
    {"warn", "no", ""},
    {"gif87a", "yes", ""},
    {"formulafile", "kelvaron.frm", "type=formula formulaname=KelvQuad"},
    {"lfile", "kelvaron.l", "type=lsystem lname=kv_bush"},
    {"parmfile", "kelvaron.par", ""},
    {"formulaname", "KelvQuad", "type=formula formulafile=kelvaron.frm"},
    {"lname", "kv_bush", "type=lsystem lfile=kelvaron.l"},
    {"ifsfile", "kelvaron.ifs", "type=ifs ifs=kv_fern2"},
    {"ifs", "kv_fern2", "type=ifs ifsfile=kelvaron.ifs"},
    {"ifs3d", "kv_fern2", "type=ifs ifsfile=kelvaron.ifs"},
    {"tempdir", "/tmp", ""},
    {"workdir", "/tmp", ""},
    {"orgfrmdir", "/tmp", ""},
    {"curdir", "yes", ""},
    {"autokey", "play", ""},
    {"autokeyname", "demo.key", ""},
    {"debugflag", "910", ""},
    {"debug", "920", ""},
    {"exitmode", "1f", ""},
};

const std::string three_d = "3d=yes filename=x.gif";
const std::vector<Row> threed_rows = {
    {"3d", "overlay", "filename=x.gif"},
    {"sphere", "yes", three_d},
    {"rotation", "10/20/30", three_d},
    {"longitude", "180/0", (three_d + " sphere=yes")},
    {"latitude", "-90/90", (three_d + " sphere=yes")},
    {"scalexyz", "90/80/30", three_d},
    {"radius", "100", (three_d + " sphere=yes")},
    {"roughness", "30", three_d},
    {"waterline", "10", three_d},
    {"filltype", "6", three_d},
    {"perspective", "150", three_d},
    {"xyshift", "5/-5", three_d},
    {"lightsource", "1/2/3", (three_d + " filltype=6")},
    {"smoothing", "3", (three_d + " filltype=6")},
    {"transparent", "2/9", three_d},
    {"preview", "yes", three_d},
    {"showbox", "yes", (three_d + " preview=yes")},
    {"coarse", "40", (three_d + " preview=yes")},
    {"randomize", "3", three_d},
    {"ambient", "50", three_d},
    {"haze", "20", three_d},
    {"fullcolor", "yes", three_d},
    {"usegrayscale", "yes", three_d},
    {"targa_overlay", "yes", three_d},
    {"brief", "yes", (three_d + " ray=1")},
    {"ray", "2", three_d},
    {"monitorwidth", "12.5", three_d},
    {"background", "10/20/30", three_d},
    {"lightname", "lit", three_d},
    {"truecolor", "yes", three_d},
    {"truemode", "2", three_d},
    {"stereo", "2", three_d},
    {"interocular", "3", (three_d + " stereo=2")},
    {"converge", "10", (three_d + " stereo=2")},
    {"crop", "4/0/0/4", (three_d + " stereo=2")},
    {"bright", "80/100", (three_d + " stereo=2")},
    {"xyadjust", "5/-5", (three_d + " stereo=2")},
};

const std::vector<Row> palette_rows = {
    {"colors", "000zzz<10>00z", ""},
    {"recordcolors", "c", ""},
    {"maxlinelength", "60", ""},
    {"comment", "a/b/c/d", ""},
    {"textcolors", "1f/2e/3d", ""},
    {"cyclerange", "10/200", ""},
    {"cyclelimit", "100", ""},
    {"dither", "yes", ""},
    {"savetime", "5", ""},
    {"minstack", "2000", ""},
    {"fastrestore", "yes", ""},
    {"askvideo", "no", ""},
    {"tplus", "yes", ""},
    {"noninterlaced", "yes", ""},
    {"maxcolorres", "16", ""},
    {"pixelzoom", "2", ""},
    {"tweaklzw", "1/2", ""},
    {"ramvideo", "on", ""},
};

const std::vector<Row> orbit_rows = {
    {"orbitsave", "yes", ""},
    {"orbitdelay", "10", ""},
    {"orbitinterval", "5", ""},
    {"showdot", "15/3", ""},
    {"showorbit", "yes", ""},
    {"orbitcorners", "-1/1/-1/1/-0.9/-1.1", "passes=o screencoords=yes"},
    {"screencoords", "yes", "passes=o orbitcorners=-1/1/-1/1"},
    {"orbitdrawmode", "l", ""},
    {"orbitname", "julia", "type=julibrot"},
    {"3dmode", "red-blue", "type=julibrot"},
    {"julibrot3d", "64/8/8/7/10/24", "type=julibrot"},
    {"julibroteyes", "2", "type=julibrot"},
    {"julibrotfromto", "-0.8/-0.8/0.3/-0.3", "type=julibrot"},
    {"sound", "x/pc/quant", ""},
    {"hertz", "500", ""},
    {"volume", "30", ""},
    {"attenuate", "mid", ""},
    {"polyphony", "4", ""},
    {"wavetype", "2", ""},
    {"attack", "3", ""},
    {"decay", "4", ""},
    {"sustain", "5", ""},
    {"srelease", "6", ""},
    {"scalemap", "2/1/3/4/5/6/7/8/9/10/11/pause", "sound=x/quant"},
    {"printer", "hp/150/2", ""},
    {"printfile", "out.ps", ""},
    {"rleps", "yes", ""},
    {"colorps", "no", ""},
    {"epsf", "1", ""},
    {"title", "yes", ""},
    {"translate", "5", ""},
    {"plotstyle", "2", ""},
    {"halftone", "45/45/1/45/75/1/45/15/1/45/0/1", ""},
    {"linefeed", "crlf", ""},
    {"comport", "1/9600/8n1", ""},
};

// Jobs that end the program or act beyond one entry; each has tests of its
// own through the whole program (batch=yes ends a run at a refused
// argument; makepar is the writing itself).
const std::set<std::string> job_keywords = {"batch", "makepar", "makedoc", "makemig"};

const char* const extremes[] = {"0", "-1", "2147483647", "2147483648", "1e308", "nan", "inf", ""};

std::vector<std::string> fields_of(const std::string& value)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(value);
    while (std::getline(in, field, '/'))
        out.push_back(field);
    return out;
}

std::string joined(const std::vector<std::string>& fields)
{
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k)
        out += (k > 0 ? "/" : "") + fields[k];
    return out;
}

bool is_number(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return *end == '\0' && text.find_first_not_of("0123456789+-.e") == std::string::npos;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int16_t no_image_load(const char*) { return 0; }

// The writer this build binds (constant-initialised, so read before any
// test puts a stand-in in its place).
const auto built_keyword_writer = write_parameter_keywords;

void PrintTo(const std::vector<Row>& rows, std::ostream* os)
{
    *os << rows.size() << " keywords from " << rows.front().keyword;
}

class KeywordValues : public ::testing::TestWithParam<std::vector<Row>> {
protected:
    test_support::ScratchDir dir{"keyword-values"};
    std::string par_a, par_b;

    void SetUp() override
    {
        headless::reset();
        write_parameter_keywords = built_keyword_writer;
        par_a = dir.file("a.par");
        par_b = dir.file("b.par");
    }

    // A start-up run without kvsetup.ini, with a palette of many colours.
    static void fresh_state()
    {
        test_support::reset_startup_run_state(64, 48);
        color_count = 256;
        // An entry of the colours alone stays so for the run once a map
        // made one.
        makepar_mode = 0;
        makepar_colors_only = 0;
        headless::clear_events();
    }

    // One argument as the command line gives it; false when refused.
    static bool take(const std::string& argument)
    {
        std::vector<char> text(argument.begin(), argument.end());
        text.push_back('\0');
        return process_keyword(text.data(), MODE_COMMAND_LINE) >= 0;
    }

    static void take_all(const std::string& keywords)
    {
        std::istringstream in(keywords);
        std::string token;
        while (in >> token)
            ASSERT_TRUE(take(token)) << token;
    }

    // makepar=<file>/e, as the command line runs it (a named image is not
    // read: the entry holds the settings given).  The entry written, or "".
    static std::string makepar(const std::string& file)
    {
        std::remove(file.c_str());
        reset_job_routines();
        makepar_load_image = no_image_load;
        EXPECT_TRUE(take("makepar=" + file + "/e"));
        return read_text(file);
    }

    // The context and the argument, then makepar; when the argument is
    // taken, the same again with the entry read after them.  Returns
    // whether the argument was taken.
    bool run(const Row& row, const std::string& argument)
    {
        fresh_state();
        take_all(row.context);
        if (!take(argument))
            return false;
        const std::string first = makepar(par_a);
        EXPECT_NE(first.find("e                  {"), std::string::npos) << first;
        // The settings are written (only a map given makes an entry of the
        // colours alone).
        if (std::strcmp(row.keyword, "map") != 0) {
            EXPECT_TRUE(first.find(" reset=") != std::string::npos || first.find(" 3d=") != std::string::npos ||
                        first.find("  reset=") != std::string::npos || first.find("  3d=") != std::string::npos)
                << first;
        }

        fresh_state();
        take_all(row.context);
        EXPECT_TRUE(take(argument));
        std::string where = par_a;
        FILE* stream = nullptr;
        EXPECT_EQ(find_file_entry(where, "e", &stream, ENTRY_PAR), 0);
        EXPECT_EQ(where, par_a);
        headless::clear_events();
        if (stream != nullptr)
            read_command_file(stream, MODE_STARTUP_ENTRY);
        // The entry is read whole: no argument of it is refused.
        for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
            ADD_FAILURE() << "reading the entry back: " << e.text;
        const std::string second = makepar(par_b);
        EXPECT_EQ(entry_readback::difference(first, second), "") << "written:\n" << first << "\nread back:\n" << second;
        return true;
    }

    // The failures (test parts) recorded so far in this test.
    static int failures_so_far()
    {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }

    void run_row(const Row& row)
    {
        SCOPED_TRACE(std::string(row.keyword) + "=" + row.sample);
        const int failures_before = failures_so_far();
        EXPECT_TRUE(run(row, std::string(row.keyword) + "=" + row.sample)) << "the sample value is refused";
        const std::vector<std::string> sample = fields_of(row.sample);
        const bool yes_no = std::strcmp(row.sample, "yes") == 0 || std::strcmp(row.sample, "no") == 0;
        std::vector<std::string> values(std::begin(extremes), std::end(extremes));
        values.push_back("xxxx");
        values.push_back(std::string(10000, 'x'));
        for (size_t f = 0; f < sample.size(); ++f) {
            const bool numeric = is_number(sample[f]);
            for (const std::string& v : values) {
                std::vector<std::string> fields = sample;
                fields[f] = v;
                const std::string argument = std::string(row.keyword) + "=" + joined(fields);
                SCOPED_TRACE(argument.substr(0, 80));
                const bool taken = run(row, argument);
                if (numeric && !is_number(v) && !v.empty()) {
                    EXPECT_FALSE(taken) << "a numeric field takes a text";
                }
                if (yes_no) {
                    EXPECT_FALSE(taken) << "a yes/no keyword takes another word";
                }
                if (failures_so_far() != failures_before)
                    return;   // this keyword's first failing case; the next keyword goes on
            }
        }
    }
};

TEST_P(KeywordValues, HostileValuesAreRefusedOrReadBack)
{
    for (const Row& row : GetParam())
        run_row(row);
}

INSTANTIATE_TEST_SUITE_P(Fractal, KeywordValues, ::testing::Values(fractal_rows));
INSTANTIATE_TEST_SUITE_P(StartupAndFile, KeywordValues, ::testing::Values(startup_and_file_rows));
INSTANTIATE_TEST_SUITE_P(ThreeD, KeywordValues, ::testing::Values(threed_rows));
INSTANTIATE_TEST_SUITE_P(Palette, KeywordValues, ::testing::Values(palette_rows));
INSTANTIATE_TEST_SUITE_P(OrbitSoundPrinter, KeywordValues, ::testing::Values(orbit_rows));

// Each range of the range table as the keywords apply it: its two ends are
// taken, the next values beyond them refused (or, for a keyword that takes
// the nearest end, taken too).  Every row of the table is applied by some
// keyword here, or named with the test that covers it.
TEST(SettingRangeEdges, TheKeywordsTakeTheirRangesAndRefuseTheNextValues)
{
    namespace R = setting_range;
    struct Use {
        const char* argument;   // "%" stands for the value
        const SettingRange& range;
    };
    const std::vector<Use> uses = {
        {"maxiter=%", R::maxiter}, {"logmap=%", R::logmap}, {"distest=%", R::distest}, {"biomorph=%", R::biomorph},
        {"inside=%", R::word}, {"fillcolor=%", R::word}, {"decomp=%", R::word}, {"distest=2/%", R::word},
        {"distest=2/71/%/480", R::word}, {"distest=2/71/640/%", R::word}, {"rseed=%", R::word},
        {"viewwindows=4.2/0.75/yes/%", R::word}, {"viewwindows=4.2/0.75/yes/320/%", R::word},
        {"savetime=%", R::word}, {"minstack=%", R::word}, {"tweaklzw=1/%", R::word}, {"pixelzoom=%", R::word},
        {"debugflag=%", R::word}, {"orbitdelay=%", R::word}, {"showdot=%", R::word}, {"showdot=15/%", R::word},
        {"hertz=%", R::word}, {"volume=%", R::word}, {"wavetype=%", R::word}, {"attack=%", R::word},
        {"decay=%", R::word}, {"sustain=%", R::word}, {"srelease=%", R::word}, {"epsf=%", R::word},
        {"translate=%", R::word}, {"plotstyle=%", R::word}, {"halftone=45/%", R::word},
        {"printer=hp/%", R::word}, {"printer=hp/150/%", R::word}, {"truemode=%", R::word},
        {"outside=%", R::outside}, {"decomp=256/%", R::decomp_bailout}, {"bailout=%", R::bailout},
        {"periodicity=%", R::periodicity}, {"potential=%/2/100", R::potential_color},
        {"potential=255/2/%", R::potential_bailout}, {"center-mag=0/0/1/%", R::magnification_factor},
        {"julibroteyes=%", R::single}, {"julibrot3d=64/%", R::single}, {"julibrot3d=%", R::julibrot_zdots},
        {"release=%", R::release}, {"reset=%", R::release}, {"maxhistory=%", R::maxhistory},
        {"bfdigits=%", R::bfdigits}, {"maxlinelength=%", R::maxlinelength}, {"cyclerange=%/255", R::cyclerange},
        {"cyclerange=0/%", R::cyclerange}, {"cyclelimit=%", R::cyclelimit}, {"orbitinterval=%", R::orbitinterval},
        {"polyphony=%", R::polyphony}, {"scalemap=%", R::scalemap}, {"rotation=%/0/0", R::threed_word},
        {"longitude=%/0", R::threed_word}, {"latitude=0/%", R::threed_word}, {"scalexyz=%/90", R::threed_word},
        {"roughness=%", R::threed_word}, {"perspective=%", R::threed_word}, {"xyshift=%/0", R::threed_word},
        {"lightsource=1/1/%", R::threed_word}, {"transparent=%", R::threed_word},
        {"interocular=%", R::threed_word}, {"converge=%", R::threed_word}, {"bright=%/100", R::threed_word},
        {"xyadjust=0/%", R::threed_word}, {"radius=%", R::threed_not_negative},
        {"waterline=%", R::threed_not_negative}, {"smoothing=%", R::threed_not_negative},
        {"filltype=%", R::threed_filltype}, {"coarse=%", R::threed_coarse}, {"randomize=%", R::threed_randomize},
        {"ambient=%", R::threed_percent}, {"haze=%", R::threed_percent}, {"crop=%/0/0/4", R::threed_percent},
        {"ray=%", R::threed_ray}, {"background=%/0/0", R::threed_background}, {"stereo=%", R::glasses_stereo},
    };
    // Rows other tests cover: the INI sizes (SettingsEdgeRun.ImageSizesFromTheIni),
    // the finite reals (every real field takes 1e308 and refuses nan and inf:
    // KeywordValues), the view (MakeparBatch's center-mag rows) and the
    // counts of pieces (MultiImageJoin.FailedJoinsChangeNothing).
    std::set<std::string> covered = {"image_size", "real", "magnification", "makemig"};
    const std::set<std::string> nearest_end = {"periodicity", "orbitinterval"};
    auto text_of = [](long double v, bool whole) {
        char text[64];
        if (whole)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        else
            std::snprintf(text, sizeof text, "%.17Lg", v);
        return std::string(text);
    };
    for (const Use& use : uses) {
        covered.insert(use.range.name);
        const SettingRange& r = use.range;
        // The ends, and the next values beyond them (a real's ends are
        // taken just inside, as its largest single is the unset real).
        const long double in_low = r.whole ? r.low : r.low + std::fabs(r.low) * 1e-9L;
        const long double in_high = r.whole ? r.high : r.high - std::fabs(r.high) * 1e-9L;
        const long double out_low = r.whole ? r.low - 1 : r.low - std::fabs(r.low) * 1e-6L;
        const long double out_high = r.whole ? r.high + 1 : r.high + std::fabs(r.high) * 1e-6L;
        const bool beyond_taken = nearest_end.count(r.name) != 0;
        for (const auto& [value, taken] : {std::pair{in_low, true}, std::pair{in_high, true},
                                            std::pair{out_low, beyond_taken}, std::pair{out_high, beyond_taken}}) {
            std::string argument = use.argument;
            argument.replace(argument.find('%'), 1, text_of(value, r.whole));
            SCOPED_TRACE(argument);
            first_time_init = 0;
            batch = 0;
            set_default_options();
            reset_fractal_defaults();
            std::vector<char> text(argument.begin(), argument.end());
            text.push_back('\0');
            EXPECT_EQ(process_keyword(text.data(), MODE_COMMAND_LINE) >= 0, taken);
        }
    }
    std::vector<std::string> not_applied;
    for (const SettingRange& r : setting_range::table)
        if (covered.count(r.name) == 0)
            not_applied.push_back(r.name);
    EXPECT_EQ(not_applied, std::vector<std::string>{});
}

// A keyword added to the table joins a family above (or the jobs).
TEST(KeywordValuesTable, EveryKeywordHasARow)
{
    std::set<std::string> named = job_keywords;
    for (const auto* family : {&fractal_rows, &startup_and_file_rows, &threed_rows, &palette_rows, &orbit_rows})
        for (const Row& row : *family)
            named.insert(row.keyword);
    std::vector<std::string> missing;
    for (int k = 0; k < keyword_row_count(); ++k)
        if (named.count(keyword_rows_begin()[k].name) == 0)
            missing.push_back(keyword_rows_begin()[k].name);
    EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
