// The keyword writer: which tokens an image writes, the wrapping of body
// lines, the palette text with its runs, and the round trip through the
// keyword reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/drawing.h"
#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/entry_search.h"
#include "files/parameter_entry_file.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "files/keyword_table.h"
#include "files/parameter_keywords.h"
#include "formulas/bignum/bignum.h"
#include "state/bignum_state.h"
#include "files/startup_args.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/palette.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "support/parameter_save_settings.h"
#include "support/scratch_dir.h"

namespace {

// The state of a start-up run without kvsetup.ini.
void fresh_state() { test_support::reset_startup_run_state(640, 480); }

void apply(const std::string& keywords)
{
    std::istringstream in(keywords);
    std::string token;
    while (in >> token) {
        std::vector<char> text(token.begin(), token.end());
        text.push_back('\0');
        process_keyword(text.data(), 0);
    }
}

// The settings in force after the keywords, with the image's math set up
// (pixel steps, the arithmetic in use).
void image_of(const std::string& keywords)
{
    fresh_state();
    apply(keywords);
    setup_image_math();
}

std::string body(const char* colors = "n", int16_t colors_only = 0, int16_t count = 256)
{
    std::string text;
    EXPECT_TRUE(parameter_keywords_text(text, colors, colors_only, count, 0, 0));
    return text;
}

// The tokens of a body, continuation lines joined as the reader joins them.
std::vector<std::string> tokens_of(const std::string& text)
{
    std::string joined;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            joined += line.substr(2);
        } else {
            joined += line.substr(2) + " ";
        }
    }
    std::vector<std::string> tokens;
    std::istringstream in(joined);
    std::string token;
    while (in >> token)
        tokens.push_back(token);
    return tokens;
}

}   // namespace

// The value of the token "key=..." in a body, or none when it has none.
std::optional<std::string> token_value(const std::vector<std::string>& tokens, const std::string& key)
{
    for (const std::string& t : tokens)
        if (t.rfind(key + "=", 0) == 0)
            return t.substr(key.size() + 1);
    return std::nullopt;
}

int count_of(const std::string& text, char c) { return int(std::count(text.begin(), text.end(), c)); }

// Whether text has the shape of pattern character by character: '#' stands
// for a digit, "[...]" for one of the characters listed, any other character
// for itself.
bool has_shape(const std::string& text, const char* pattern)
{
    size_t at = 0;
    for (const char* p = pattern; *p != '\0'; ++p, ++at) {
        if (at == text.size())
            return false;
        const char c = text[at];
        if (*p == '#') {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        } else if (*p == '[') {
            const char* close = std::strchr(p, ']');
            if (std::find(p + 1, close, c) == close)
                return false;
            p = close;
        } else if (*p != c) {
            return false;
        }
    }
    return at == text.size();
}

struct TokenCase {
    const char* keywords;
    std::function<void()> after;   // state the keywords cannot set (null: none)
    const char* key;
    const char* expected;          // null: absent; "*" present; "~" and a shape (has_shape)
    int slashes;                   // -1: not checked
};

TEST(ParameterKeywords, TokensFollowTheSettings)
{
    const std::vector<TokenCase> cases = {
        {"type=mandel", nullptr, "reset", "2004", -1},
        {"type=mandel", nullptr, "type", "mandel", -1},
        {"type=mandel", nullptr, "params", "0/0", -1},
        {"type=mandel", nullptr, "periodicity", nullptr, -1},
        {"maxiter=150", nullptr, "maxiter", nullptr, -1},
        {"maxiter=151", nullptr, "maxiter", "151", -1},
        {"inside=1", nullptr, "inside", nullptr, -1},
        {"inside=0", nullptr, "inside", "0", -1},
        {"inside=atan", nullptr, "inside", "atan", -1},
        {"inside=epsiloncross proximity=0.2", nullptr, "proximity", "0.2", -1},
        {"inside=atan proximity=0.2", nullptr, "proximity", nullptr, -1},
        {"outside=tdis", nullptr, "outside", "tdis", -1},
        {"outside=12", nullptr, "outside", "12", -1},
        {"logmap=yes", nullptr, "logmap", "yes", -1},
        {"logmap=yes ranges=1/-3/20/40", nullptr, "logmap", nullptr, -1},
        {"ranges=1/-3/20/40", nullptr, "ranges", "1/-3/20/40", -1},
        {"potential=255/820/0/16bit", nullptr, "potential", "255/820/0/16bit", -1},
        {"potential=255/820/40 bailout=100", nullptr, "bailout", nullptr, -1},
        // Values no reader gives are written within their ranges, never
        // converted out of range.
        {"potential=255/2/100", [] { potential[0] = 3e9; potential[2] = -5e9; }, "potential", "32767/2/-32768", -1},
        // A view whose factor the center-mag keyword would refuse is
        // written as its corners.
        {"float=y corners=-1e-14/1e-14/-2/2", [] { use_center_mag = 1; }, "center-mag", nullptr, -1},
        {"float=y corners=-1e-14/1e-14/-2/2", [] { use_center_mag = 1; }, "corners", "-1e-14/1e-14/-2/2", -1},
        {"bailout=100", nullptr, "bailout", "100", -1},
        {"invert=1.5/0.25/-0.5", nullptr, "invert", "1.5/0.25/-0.5", -1},
        {"symmetry=xaxis", nullptr, "symmetry", "xaxis", -1},
        {"symmetry=pi", nullptr, "symmetry", "pi", -1},
        {"symmetry=none", nullptr, "symmetry", "none", -1},
        {"type=mandel", nullptr, "symmetry", nullptr, -1},
        {"type=mandel", [] { sound = 9; }, "sound", nullptr, -1},
        {"type=mandel", [] { sound = 2; }, "sound", "x", -1},
        {"type=mandel", [] { sound = 33; }, "sound", "beep/midi", -1},
        {"type=mandel", [] { sound = 64 + 8 + 3; }, "sound", "y/pc/quant", -1},
        // Corners: six values for a rotated view, four for a plain one.
        {"corners=-2/2/-1.5/1.5/-1.8/-1.4", [] { use_center_mag = 0; }, "corners", "*", 5},
        {"corners=-2/2/-1.5/1.5", [] { use_center_mag = 0; }, "corners", "*", 3},
        {"corners=-2/2/-1.5/1.5", [] { use_center_mag = 0; }, "center-mag", nullptr, -1},
        // Center-mag: three values with factor 1 and no rotation or skew
        // (in floating point, whose set-up keeps the corners as given).
        {"float=y center-mag=-0.5/0.25/2", nullptr, "center-mag", "-0.5/0.25/2", 2},
        {"float=y center-mag=-0.5/0.25/2/2", nullptr, "center-mag", "-0.5/0.25/2/2", 3},
        {"float=y center-mag=-0.5/0.25/2/0.5", nullptr, "center-mag", "-0.5/0.25/2/0.5", 3},
        {"float=y center-mag=-0.5/0.25/2/1/30", nullptr, "center-mag", "*", 4},
        {"float=y center-mag=-0.5/0.25/2/1/30/10", nullptr, "center-mag", "*", 5},
        // "%+20.17lf" at a pixel step of 6e-05 and below, "%g" above (the
        // view's own: 2 / 100 / 479 and 2 / 69 / 479 at 640 x 480).
        {"float=y center-mag=-0.75/0.1/100", nullptr, "center-mag", "~-0.7################/+0.[01]################/100",
         -1},
        {"float=y center-mag=-0.75/0.1/69", nullptr, "center-mag", "-0.75/0.1/69", -1},
        // Parameters up to the last one the type prompts for.
        {"type=julia params=0.25/-0.5", nullptr, "params", "0.25/-0.5", -1},
        {"type=julia params=0.25", nullptr, "params", "0.25/0", -1},
        {"type=mandel4", nullptr, "params", "0/0", -1},
        {"type=cellular params=11/3311100320/41", nullptr, "params", "11.0/3311100320.0/41.0/0.0", -1},
        {"type=plasma", nullptr, "params", "2/0/0/0", -1},
        // Julibrot: its range always, the defaults of its view never.
        {"type=julibrot", nullptr, "julibrotfromto", "*", 3},
        {"type=julibrot", nullptr, "julibrot3d", nullptr, -1},
        {"type=julibrot", nullptr, "orbitname", nullptr, -1},
        // (drawn in floating point, its orbit is julia's twin)
        {"type=julibrot float=y", nullptr, "orbitname", nullptr, -1},
        {"type=julibrot julibrot3d=64/8/8/7/10/24", nullptr, "julibrot3d", "64/8/8/7/10/24", -1},
        {"type=julibrot 3dmode=red-blue", nullptr, "3dmode", "red-blue", -1},
        {"type=julia_inverse miim=depth/right", nullptr, "miim", "depth/right", -1},
        {"passes=1", nullptr, "passes", "1", -1},
        {"passes=g3", nullptr, "passes", "g3", -1},
        {"maxiter=500", [] { float_math = 1; }, "float", "y", -1},
        {"type=mandel", [] { periodicity_check = 0; }, "periodicity", "0", -1},
        {"rseed=123", nullptr, "rseed", "123", -1},
        {"decomp=256", nullptr, "decomp", "256", -1},
        {"biomorph=3", nullptr, "biomorph", "3", -1},
        {"finattract=y", nullptr, "finattract", "y", -1},
        {"cyclerange=2/200", nullptr, "cyclerange", "2/200", -1},
        {"hertz=500 volume=20", nullptr, "volume", "20", -1},
        {"mathtolerance=0.05/0.1", nullptr, "mathtolerance", "0.05/0.1", -1},
        {"viewwindows=2/0.75/no/320/200", nullptr, "viewwindows", "2/0.75/no/320/200", -1},
        // 3D items: a 3D transform writes only them (and the colours).
        {"3d=yes filename=dir/x.gif", nullptr, "3d", "yes", -1},
        {"3d=yes filename=dir/x.gif", nullptr, "filename", "x.gif", -1},
        {"3d=yes filename=dir/x.gif", nullptr, "type", nullptr, -1},
        {"3d=yes filename=dir/x.gif", nullptr, "reset", nullptr, -1},
        {"3d=yes filename=x.gif rotation=10/20/30", nullptr, "rotation", "10/20/30", -1},
        {"3d=yes filename=x.gif sphere=y", nullptr, "rotation", nullptr, -1},
        {"3d=yes filename=x.gif sphere=y", nullptr, "longitude", "*", 1},
        {"3d=yes filename=x.gif filltype=6 lightsource=1/2/3", nullptr, "lightsource", "1/2/3", -1},
        {"3d=yes filename=x.gif filltype=2 lightsource=1/2/3", nullptr, "lightsource", nullptr, -1},
        {"3d=yes filename=x.gif background=1/2/3", nullptr, "background", "1/2/3", -1},
        {"3d=yes filename=x.gif stereo=2", nullptr, "crop", "*", 3},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(std::string(c.keywords) + " -> " + c.key);
        image_of(c.keywords);
        if (c.after)
            c.after();
        const std::vector<std::string> tokens = tokens_of(body("n"));
        const std::optional<std::string> value = token_value(tokens, c.key);
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << *value;
            continue;
        }
        ASSERT_TRUE(value.has_value());
        if (c.expected[0] == '~') {
            EXPECT_TRUE(has_shape(*value, c.expected + 1)) << *value;
        } else if (std::strcmp(c.expected, "*") != 0) {
            EXPECT_EQ(*value, c.expected);
        }
        if (c.slashes >= 0) {
            EXPECT_EQ(count_of(*value, '/'), c.slashes) << *value;
        }
    }
}

// A data file is named as it was found: from the parameter file's
// directory when it lies there or below, else by its absolute path.
// The view as a makepar entry writes it (the keywords and the image set-up,
// no calculation start): a view without rotation or skew keeps its third
// corner on (xmin, ymin) through the fixed-point set-up and writes neither;
// a rotated or skewed view writes its own angles, a zero rotation before a
// skew as "0".  A centre and magnification whose written digits the
// fixed-point grid would move keep their form, with the digits that give
// the grid (the user's own where they do).
TEST(ParameterKeywords, AViewWithoutAnglesWritesNoneAndAnAngledViewItsOwn)
{
    const char* const deep = "center-mag=-0.743643887037158704752191506114774/0.131825904205311970493132056385139";
    struct Case {
        std::string keywords;
        bool plain;
        std::string token;
    };
    const Case cases[] = {
        {"center-mag=-0.7436438/0.1318259/300", true, "center-mag=-0.7436438/0.1318259/300"},
        {"corners=-2/1/-1/1", true, "corners=-2/1/-0.9999998/1"},
        {"float=y center-mag=-0.7436438/0.1318259/300", true,
         "center-mag=-0.74364379999999997/+0.13182590000000000/300"},
        {std::string(deep) + "/1e28", true, std::string(deep) + "/1e+28"},
        // Angled views.
        {"center-mag=-0.5/0/0.6667/1/30", false, "center-mag=-0.5/0/0.6667/1/30"},
        {"center-mag=-0.5/0/0.6667/1/30/10", false, "center-mag=-0.5/0/0.6667/1/30/10"},
        {"center-mag=-0.7436438/0.1318259/300/1/-20/5", false,
         "center-mag=-0.743643832/0.131825767/300.0058/0.999971/-19.99753/4.99968"},
        {"float=y center-mag=-0.5/0/0.6667/1/30", false,
         "center-mag=-0.5/0/0.6667/1/29.9999999999999964/-5.68434188608080149e-14"},
        {"float=y center-mag=-0.5/0/0.6667/1/30/10", false, "center-mag=-0.5/0/0.6667/1/30/10"},
        {"corners=-2/1/-1/1/-1.8/-1.2", false, "corners=-2/0.9999998/-0.99999929/1/-1.8000002/-1.1999996"},
        {std::string(deep) + "/1e28/1/30", false, std::string(deep) + "/1e+28/1/29.9999999999999964"},
        // A skew alone: the rotation before it is 0, not -0.
        {"float=y center-mag=-0.5/0/0.6667/1/0/10", false, "center-mag=-0.5/0/0.6667/1/0/10.0000000000000284"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        image_of(c.keywords);
        const bool plain = bf_math != 0 ? bf_compare(view_corners_big[4], view_corners_big[0]) == 0 &&
                                              bf_compare(view_corners_big[5], view_corners_big[2]) == 0
                                        : view_x3rd == view_xmin && view_y3rd == view_ymin;
        EXPECT_EQ(plain, c.plain);
        const std::vector<std::string> tokens = tokens_of(body("n"));
        std::string token;
        for (const std::string& t : tokens)
            if (t.rfind("center-mag=", 0) == 0 || t.rfind("corners=", 0) == 0)
                token = t;
        EXPECT_EQ(token, c.token);
    }
    reset_bignum_precision();
}

TEST(ParameterKeywords, DataFilesAreNamedFromTheParameterFilesDirectoryOrWhole)
{
    const std::string here = std::filesystem::current_path().string();
    // Found files and how /a/b/pars/e.par names them.
    const std::vector<std::pair<std::string, std::string>> absolute = {
        {"/a/b/pars/x.frm", "x.frm"},
        {"/a/b/pars/sub/x.frm", "sub/x.frm"},
        {"/a/b/pars/./sub/../x.frm", "x.frm"},
        {"/a/b/frm/x.frm", "/a/b/frm/x.frm"},
        {"/a/b/parsley/x.frm", "/a/b/parsley/x.frm"},
        {"/x.frm", "/x.frm"},
    };
    for (const auto& [found, named] : absolute)
        EXPECT_EQ(entry_file_text(found, "/a/b/pars/e.par"), named) << found;
    // Relative names are taken from the current directory.
    EXPECT_EQ(entry_file_text("kelvaron.frm", "e.par"), "kelvaron.frm");
    EXPECT_EQ(entry_file_text("sub/x.l", "e.par"), "sub/x.l");
    EXPECT_EQ(entry_file_text("data/x.ifs", "pars/e.par"), here + "/data/x.ifs");
}

// The formula, L-system and IFS files of an entry: where the search finds
// the entry, named for the parameter file being written, or by the bare
// name that found a shipped file.
TEST(ParameterKeywords, DataFilesAreNamedWhereTheEntryIsFound)
{
    test_support::ScratchDir dir("pkfiles");
    const std::string shipped = PELGRAVE_BINARY_DIR;   // beside the test program too
    dir.write("pars/sub/mine.ifs", "fix_tri {\n 0.5 0 0 0.5 0 0 1\n}\n");
    dir.write("data/mine.l", "fix_weed {\n angle 6\n axiom F\n F=F+F\n}\n");
    const std::string deep = "data/" + std::string(60, 'd');
    dir.write(deep + "/mine.l", "fix_weed {\n angle 6\n axiom F\n F=F+F\n}\n");
    struct Case {
        std::string keywords;
        std::string parameter_file;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"type=ifs ifsfile=" + dir.file("pars/sub/mine.ifs") + " ifs=fix_tri", dir.file("pars/e.par"), "ifsfile",
         "sub/mine.ifs"},
        {"type=ifs ifsfile=" + dir.file("pars/sub/mine.ifs") + " ifs=fix_tri", dir.file("data/e.par"), "ifsfile",
         dir.file("pars/sub/mine.ifs")},
        {"type=lsystem lfile=" + dir.file("data/mine.l") + " lname=fix_weed", dir.file("pars/e.par"), "lfile",
         dir.file("data/mine.l")},
        // An entry that no place holds keeps the setting's name.
        {"type=lsystem lfile=nowhere.l lname=no_such_entry", dir.file("pars/e.par"), "lfile", "nowhere.l"},
        // A shipped file found by its bare name beside the program keeps
        // that name, and so does the name of a named path that does not
        // exist; one named by its path keeps the path.
        {"type=formula formulafile=kelvaron.frm formulaname=KelvQuad", dir.file("pars/e.par"), "formulafile",
         "kelvaron.frm"},
        {"type=lsystem lfile=/no/such/dir/kelvaron.l lname=kv_weed", dir.file("pars/e.par"), "lfile", "kelvaron.l"},
        {"type=ifs ifsfile=" + shipped + "/kelvaron.ifs ifs=kv_dragon", dir.file("pars/e.par"), "ifsfile",
         shipped + "/kelvaron.ifs"},
        // A deep path is written whole, where the search found it (the run
        // is made from the scratch directory).
        {"type=lsystem lfile=" + deep + "/mine.l lname=fix_weed", dir.file("pars/e.par"), "lfile",
         dir.file(deep + "/mine.l")},
    };
    struct Back {
        std::filesystem::path to = std::filesystem::current_path();
        ~Back() { std::filesystem::current_path(to); }
    } back;
    std::filesystem::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords + " into " + c.parameter_file);
        image_of(c.keywords);
        std::snprintf(parmfile, sizeof parmfile, "%s", c.parameter_file.c_str());
        const std::optional<std::string> value = token_value(tokens_of(body("n")), c.key);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
        EXPECT_LT(value->size(), sizeof lfile) << "the setting could not hold it";
    }
    fresh_state();
}

TEST(ParameterKeywords, ColoursOnlyAndColourAnswers)
{
    image_of("type=julia maxiter=500");
    const std::vector<std::string> only = tokens_of(body("y", 1, 2));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0], "colors=000123");
    EXPECT_FALSE(token_value(tokens_of(body("n")), "colors").has_value());
    recordcolors = 'a';
    EXPECT_EQ(token_value(tokens_of(body("@altern.map")), "colors").value_or("(none)"), "@altern.map");
    // Recording "c": the map name, then the colours themselves, which the
    // reader takes last.
    recordcolors = 'c';
    const std::vector<std::string> both = tokens_of(body("@altern.map", 0, 2));
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both[both.size() - 2], "colors=@altern.map");
    EXPECT_EQ(both.back(), "colors=000123");
}

namespace {
std::vector<std::string> names_read;
int16_t record_name(KeywordArgument& arg, int16_t)
{
    names_read.push_back(arg.value);
    return 0;
}
}   // namespace

// A file name that holds a blank, a tab, ";", "#", "{" or "}" is written in
// quotes, at every line length never cut at a blank of it nor so that a
// continued line begins with one, and the keyword reader takes it back
// whole; other names are written as they are; a name with a line break or
// a '"' is refused, saying why.  The colours' map name too.
TEST(ParameterKeywords, FileNamesAreWrittenSoTheReaderTakesThemWhole)
{
    const std::string x(150, 'x');
    const std::vector<std::string> names = {
        "plain/f.frm",
        "my forms/f.frm",
        "Bilder-M\xc3\xbcller/f.frm",
        "\xd0\xa4\xd1\x80\xd0\xb0\xd0\xba\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8b/\xe6\x97\xa5\xe6\x9c\xac/f.frm",
        "a;b #c/p{q}/f.frm",
        "tab\there.frm",
        // 600 characters, with runs of blanks wherever a line may be cut.
        "/deep " + x + "/" + std::string(45, ' ') + x + "/f " + x + std::string(40, ' ') + "g.frm",
    };
    test_support::ScratchDir dir("pkquoted");
    KeywordHandler kept = nullptr;
    ASSERT_TRUE(set_keyword_handler("formulafile", record_name, &kept));
    for (int16_t length : {40, 72, 128}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::to_string(length) + " " + name.substr(0, 30));
            ParameterLineBuffer b;
            b.line_length = length;
            emit_parameter_text(b, " type=formula");
            emit_file_name_text(b, "formulafile", name);
            emit_parameter_text(b, " formulaname=x maxiter=5");
            while (!b.waiting.empty())
                flush_wrapped_line(b);
            EXPECT_EQ(b.refusal, "");
            const bool needs = name.find_first_of(" \t;#{}") != std::string::npos;
            EXPECT_EQ(b.lines.find("formulafile=\"") != std::string::npos, needs) << b.lines;
            if (!needs) {
                const std::vector<std::string> tokens = tokens_of(b.lines);
                EXPECT_NE(std::find(tokens.begin(), tokens.end(), "formulafile=" + name), tokens.end()) << b.lines;
            }
            std::istringstream lines(b.lines);
            bool continued = false;
            for (std::string line; std::getline(lines, line);) {
                if (continued) {
                    EXPECT_TRUE(line.size() > 2 && line[2] != ' ' && line[2] != '\t') << line;
                }
                continued = line.back() == '\\';
            }
            names_read.clear();
            const std::string path = dir.write("e.par", "e {\n" + b.lines + "  }\n");
            read_command_file(file_open(path.c_str(), "r"), MODE_STARTUP_ENTRY);
            EXPECT_EQ(names_read, std::vector<std::string>{name});
        }
    }
    set_keyword_handler("formulafile", kept);

    for (const auto& [name, why] : {std::pair<std::string, std::string>{"line\nbreak.frm", "holds a line break"},
                                    {"a\"b c.frm", "holds a '\"'"},
                                    {"cr\r.frm", "holds a line break"}}) {
        ParameterLineBuffer b;
        emit_file_name_text(b, "lfile", name);
        EXPECT_EQ(b.waiting, "");
        EXPECT_NE(b.refusal.find("the lfile name "), std::string::npos) << b.refusal;
        EXPECT_NE(b.refusal.find(why), std::string::npos) << b.refusal;
    }

    image_of("type=julia maxiter=500");
    recordcolors = 'a';
    EXPECT_EQ(token_value(tokens_of(body("@plain.map")), "colors").value_or("(none)"), "@plain.map");
    EXPECT_NE(body("@my maps/alt.map").find(" colors=@\"my maps/alt.map\"\n"), std::string::npos);
    std::string text, refusal;
    EXPECT_FALSE(parameter_keywords_text(text, "@my\nmap.map", 0, 256, 0, 0, &refusal));
    EXPECT_EQ(text, "");
    EXPECT_EQ(refusal, "the colors name my\\nmap.map holds a line break, which no entry can hold");
    EXPECT_EQ(parameter_entry_refusal("@my\nmap.map", 0, 256), refusal);
}

namespace {

std::string palette_text(int16_t count)
{
    ParameterLineBuffer b;
    b.line_length = 128;
    emit_palette_text(b, count);
    EXPECT_TRUE(b.lines.empty());   // a short text: nothing flushed yet
    return b.waiting;
}

// The whole palette text, however many lines it took.
std::string whole_palette_text(int16_t count)
{
    ParameterLineBuffer b;
    b.line_length = 128;
    emit_palette_text(b, count);
    while (!b.waiting.empty())
        flush_wrapped_line(b);
    std::string joined;
    for (const std::string& t : tokens_of(b.lines))
        joined += t;
    return joined;
}

using Palette = std::vector<std::array<uint8_t, 3>>;

void set_palette(const Palette& p)
{
    std::memset(color_palette, 0, sizeof color_palette);
    for (size_t k = 0; k < p.size(); ++k)
        for (int m = 0; m < 3; ++m)
            color_palette[k][m] = p[k][m];
}

// The palette the keyword reader makes of the written text.
Palette read_back(int count)
{
    const std::string token = "colors=" + whole_palette_text(int16_t(count));
    std::memset(color_palette, 0, sizeof color_palette);
    std::vector<char> text(token.begin(), token.end());
    text.push_back('\0');
    process_keyword(text.data(), 0);
    Palette p(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        for (int m = 0; m < 3; ++m)
            p[size_t(k)][size_t(m)] = color_palette[k][m];
    return p;
}

}   // namespace

// Twelve colours: 0..7 a grey ramp of step 2, then red, green, blue and
// (10, 20, 30).  By hand:
//   colour 0 is written ("000"); J = 1, the scan records the steps of 2 for
//   q = 0..3 and stays on the line until k = 6, where J + 4 < 6 < 12 - 5 and
//   |2 v(6) - v(11) - v(1)| = |24 - 10 - 2| >= 2 ends the run at q = 0;
//   k - J = 5; e is still -1 (< 3): s = 2 and k = 5, then k = 4: "<3>" and
//   colour 4 ("888").  s = 2 writes colours 5 and 6 ("AAA", "CCC").  J = 7:
//   at k = 8 the red jumps by 49 (e = 47): k - J = 1, colour 7 ("EEE").  The
//   same for J = 8, 9, 10 (steps of -63, 0 and 10 against the recorded one):
//   "z00", "0z0", "00z", and colour 11 alone at the end ("AKU").
TEST(ParameterKeywords, PaletteTextOfAHandTracedPalette)
{
    debugflag = 0;
    Palette p;
    for (uint8_t k = 0; k < 8; ++k)
        p.push_back({uint8_t(2 * k), uint8_t(2 * k), uint8_t(2 * k)});
    p.push_back({63, 0, 0});
    p.push_back({0, 63, 0});
    p.push_back({0, 0, 63});
    p.push_back({10, 20, 30});
    set_palette(p);
    EXPECT_EQ(palette_text(12), "000<3>888AAACCCEEEz000z000zAKU");
    EXPECT_EQ(read_back(12), p);
}

TEST(ParameterKeywords, GreyRampRunsAndAllLiteralsUnder920)
{
    Palette grey;
    for (int k = 0; k < 256; ++k)
        grey.push_back({uint8_t(k / 4), uint8_t(k / 4), uint8_t(k / 4)});
    set_palette(grey);
    debugflag = 0;
    const std::string runs = whole_palette_text(256);
    EXPECT_LT(runs.size(), 120u) << runs;
    EXPECT_GE(count_of(runs, '<'), 1) << runs;
    debugflag = 920;
    const std::string literal = whole_palette_text(256);
    EXPECT_EQ(literal.size(), 768u);
    EXPECT_EQ(count_of(literal, '<'), 0);
    debugflag = 0;
    // The ramp reads back within one step per component.
    const Palette back = read_back(256);
    for (int k = 0; k < 256; ++k)
        for (int m = 0; m < 3; ++m)
            EXPECT_LE(std::abs(int(back[size_t(k)][size_t(m)]) - int(grey[size_t(k)][size_t(m)])), 1) << k;
}

TEST(ParameterKeywords, PalettesReadBack)
{
    debugflag = 0;
    std::mt19937 random(35);
    struct Case {
        const char* name;
        std::function<std::array<uint8_t, 3>(int)> colour;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"linear", [](int k) { return std::array<uint8_t, 3>{uint8_t(k / 4), uint8_t(63 - k / 4), 7}; }, 1},
        {"exactly linear runs", [](int k) { return std::array<uint8_t, 3>{uint8_t(k % 64), uint8_t(k % 64), 0}; }, 0},
        {"two segments", [](int k) {
             return k < 128 ? std::array<uint8_t, 3>{uint8_t(k / 4), 0, 0}
                            : std::array<uint8_t, 3>{uint8_t(63 - (k - 128) / 4), uint8_t((k - 128) / 2), 10};
         }, 1},
        {"random", [&](int) {
             return std::array<uint8_t, 3>{uint8_t(random() % 64), uint8_t(random() % 64), uint8_t(random() % 64)};
         }, 0},
        {"sine", [](int k) {
             return std::array<uint8_t, 3>{uint8_t(31.5 + 31.5 * std::sin(k / 20.0)),
                                           uint8_t(31.5 + 31.5 * std::cos(k / 13.0)), uint8_t(k / 4)};
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Palette p;
        for (int k = 0; k < 256; ++k)
            p.push_back(c.colour(k));
        set_palette(p);
        const Palette back = read_back(256);
        int worst = 0;
        for (int k = 0; k < 256; ++k)
            for (int m = 0; m < 3; ++m)
                worst = std::max(worst, std::abs(int(back[size_t(k)][size_t(m)]) - int(p[size_t(k)][size_t(m)])));
        EXPECT_LE(worst, c.tolerance);
    }
}

// Lines of short tokens stay within L - 2 characters; the palette token is
// cut at L characters with "\"; the tokens read back whole.
TEST(ParameterKeywords, WrappingKeepsTokensWhole)
{
    image_of("type=julia params=0.25/-0.5 maxiter=500 inside=0 outside=real fillcolor=3 decomp=256 biomorph=3 "
             "rseed=123 finattract=y cyclerange=2/200 hertz=500 volume=20 mathtolerance=0.05/0.1");
    std::vector<std::string> expected;
    for (int16_t length : {40, 72, 128}) {
        SCOPED_TRACE(length);
        maxlinelength = length;
        const std::string text = body("y");
        std::istringstream lines(text);
        std::string line;
        int cut_lines = 0;
        bool after_cut = false;
        while (std::getline(lines, line)) {
            ASSERT_EQ(line.rfind("  ", 0), 0u);
            EXPECT_NE(line[2], ' ');
            if (line.back() == '\\') {
                ++cut_lines;
                EXPECT_EQ(line.size(), size_t(length) + 3) << line;
                EXPECT_EQ(line.find(' ', 2), std::string::npos) << line;
            } else if (!after_cut) {
                // A line of tokens that each fit in L - 4.
                bool short_tokens = true;
                std::istringstream words(line);
                std::string word;
                while (words >> word)
                    short_tokens = short_tokens && word.size() < size_t(length) - 4;
                if (short_tokens) {
                    EXPECT_LE(line.size(), size_t(length) - 2) << line;
                }
            }
            after_cut = line.back() == '\\';
        }
        EXPECT_GT(cut_lines, 0);
        const std::vector<std::string> tokens = tokens_of(text);
        if (expected.empty())
            expected = tokens;
        EXPECT_EQ(tokens, expected);
    }
    EXPECT_EQ(expected.front(), "reset=2004");
    EXPECT_EQ(expected.back().rfind("colors=", 0), 0u);
}

namespace {

// What an entry holds, as the settings and the values in use.
struct Snapshot {
    int16_t type, inside, outside, potential_16bit, ranges_count, bailoutest, decomp0, biomorph, symmetry;
    int16_t periodicity, float_in_use, rseed_given, julibrot_mode, miim_method, miim_side, display;
    int32_t maxiter, bailout, logmap, rseed;
    double corners[6], params[10], potential[3], invert[3], julibrot[4], proximity;
    int16_t ranges[64];
    int16_t threed[THREED_WORDS];
    int16_t stereo;
    int prompted;   // parameters up to the last one the type prompts for
    JulibrotView julibrot_view_values;
    char passes_setting;
    uint8_t palette[256][3];
};

Snapshot snapshot()
{
    Snapshot s{};
    s.type = fractal_type;
    s.inside = inside;
    s.outside = outside;
    s.potential_16bit = potential_16bit;
    s.ranges_count = ranges_count;
    s.bailoutest = bailoutest;
    s.decomp0 = decomp[0];
    s.biomorph = biomorph;
    s.symmetry = forced_symmetry;
    s.periodicity = periodicity_check;
    s.float_in_use = float_math;
    s.rseed_given = rseed_given;
    s.rseed = rseed_given != 0 ? rseed : 0;
    s.julibrot_mode = julibrot_3d_mode;
    s.miim_method = miim_method;
    s.miim_side = miim_side;
    s.display = display_3d;
    s.maxiter = maxiter;
    s.bailout = bailout;
    s.logmap = logmap;
    const double corners[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    std::memcpy(s.corners, corners, sizeof corners);
    std::memcpy(s.params, param_values, sizeof s.params);
    const int16_t prompt_type = std::strcmp(current_type_entry->name, "julibrot") == 0 ? julibrot_orbit_type
                                                                                        : fractal_type;
    for (int k = 0; k < 10; ++k)
        if (param_prompt_for_type(prompt_type, int16_t(k), nullptr) != 0)
            s.prompted = k + 1;
    std::memcpy(s.potential, potential, sizeof s.potential);
    std::memcpy(s.invert, invert, sizeof s.invert);
    std::memcpy(s.julibrot, julibrot_ranges, sizeof s.julibrot);
    s.proximity = proximity;
    std::memcpy(s.ranges, ranges, sizeof s.ranges);
    for (int k = 0; k < THREED_WORDS; ++k)
        s.threed[k] = threed_word(threed_settings, k);
    s.stereo = glasses_stereo;
    s.julibrot_view_values = julibrot_view;
    s.passes_setting = passes;
    std::memcpy(s.palette, color_palette, sizeof s.palette);
    return s;
}

void expect_same_3d(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.display, b.display);
    for (int k = 0; k < THREED_WORDS; ++k)
        EXPECT_EQ(a.threed[k], b.threed[k]) << "3D word " << k;
    EXPECT_EQ(a.stereo, b.stereo);
    EXPECT_EQ(std::memcmp(a.palette, b.palette, sizeof a.palette), 0);
}

void expect_same(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.inside, b.inside);
    EXPECT_EQ(a.outside, b.outside);
    EXPECT_EQ(a.potential_16bit, b.potential_16bit);
    EXPECT_EQ(a.bailoutest, b.bailoutest);
    EXPECT_EQ(a.decomp0, b.decomp0);
    EXPECT_EQ(a.biomorph, b.biomorph);
    EXPECT_EQ(a.symmetry, b.symmetry);
    EXPECT_EQ(a.periodicity, b.periodicity);
    EXPECT_EQ(a.float_in_use, b.float_in_use);
    EXPECT_EQ(a.rseed_given, b.rseed_given);
    EXPECT_EQ(a.rseed, b.rseed);
    EXPECT_EQ(a.julibrot_mode, b.julibrot_mode);
    EXPECT_EQ(a.miim_method, b.miim_method);
    EXPECT_EQ(a.miim_side, b.miim_side);
    EXPECT_EQ(a.maxiter, b.maxiter);
    EXPECT_EQ(a.bailout, b.bailout);
    EXPECT_EQ(a.logmap, b.logmap);
    EXPECT_EQ(a.passes_setting, b.passes_setting);
    ASSERT_EQ(a.ranges_count, b.ranges_count);
    for (int k = 0; k < a.ranges_count; ++k)
        EXPECT_EQ(a.ranges[k], b.ranges[k]);
    // Corners to a small part of a pixel; parameters to their 17 digits.
    const double size = std::max(std::fabs(a.corners[1] - a.corners[0]), std::fabs(a.corners[3] - a.corners[2]));
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(a.corners[k], b.corners[k], size * 1e-3) << "corner " << k;
    EXPECT_EQ(a.prompted, b.prompted);
    for (int k = 0; k < a.prompted; ++k)
        EXPECT_EQ(a.params[k], b.params[k]) << "param " << k;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.potential[k], b.potential[k]);
        EXPECT_DOUBLE_EQ(a.invert[k], b.invert[k]);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(a.julibrot[k], b.julibrot[k]);
    EXPECT_EQ(a.julibrot_view_values.zdots, b.julibrot_view_values.zdots);
    EXPECT_EQ(a.julibrot_view_values.eyes, b.julibrot_view_values.eyes);
    EXPECT_EQ(a.julibrot_view_values.depth, b.julibrot_view_values.depth);
    EXPECT_DOUBLE_EQ(a.proximity, b.proximity);
    expect_same_3d(a, b);
}

void random_palette()
{
    std::mt19937 random(4);
    for (int k = 0; k < 256; ++k)
        for (int m = 0; m < 3; ++m)
            color_palette[k][m] = uint8_t(random() % 64);
}

// Reads entry `name` of `file` as "@file/entry" does.
void read_entry(const std::string& file, const char* name)
{
    std::string where = file;
    FILE* stream = nullptr;
    ASSERT_EQ(find_file_entry(where, name, &stream, ENTRY_PAR), 0);
    read_command_file(stream, 3);
}

}   // namespace

// The writer this build binds (constant-initialised, so read before any
// test puts a stand-in in its place).
const auto built_keyword_writer = write_parameter_keywords;

class ParameterRoundTrip : public ::testing::Test {
protected:
    test_support::ScratchDir dir{"par-round-trip"};
    void SetUp() override
    {
        headless::reset();
        write_parameter_keywords = built_keyword_writer;
    }
    // The current image's entry `name`, written afresh to name.par in the
    // scratch folder (its path in `file`); true when it was written.
    bool write_entry(const char* name, std::string& file)
    {
        file = dir.file(std::string(name) + ".par");
        std::remove(file.c_str());
        std::snprintf(parmfile, sizeof parmfile, "%s", file.c_str());
        std::snprintf(par_entry_name, sizeof par_entry_name, "%s", name);
        return write_parameter_entry(1, 256) == 1;
    }
};

TEST_F(ParameterRoundTrip, EveryImageReadsBackToItsSettings)
{
    struct Case {
        const char* keywords;
        std::function<void()> after;
        bool only_3d;
        int16_t line_length;
    };
    const std::vector<Case> cases = {
        {"type=julia params=0.3/0.6 maxiter=500", nullptr, false, 72},
        {"type=julia params=0.3/0.6 maxiter=500 inside=bof60 outside=summ", nullptr, false, 40},
        {"float=y corners=-2/2/-1.5/1.5/-1.8/-1.4", [] { use_center_mag = 0; }, false, 72},
        {"float=y center-mag=-0.5/0.25/2/1.5/30/10", nullptr, false, 72},
        {"center-mag=-0.75/0.1/1e12", nullptr, false, 72},
        {"potential=255/820/0/16bit", nullptr, false, 128},
        {"ranges=1/-3/20/40 maxiter=300", nullptr, false, 72},
        {"logmap=yes inside=epsiloncross proximity=0.2 outside=atan symmetry=xaxis", nullptr, false, 72},
        {"invert=0.5/0.1/0.2 decomp=256 biomorph=3 rseed=77 bailoutest=manr passes=1", nullptr, false, 72},
        {"type=julibrot julibrot3d=64/8/8/7/10/24 3dmode=red-blue julibroteyes=2", nullptr, false, 72},
        {"type=julia_inverse miim=depth/right", nullptr, false, 72},
        {"3d=yes filename=x.gif rotation=10/20/30 filltype=6 lightsource=1/2/3 stereo=2", nullptr, true, 72},
        // A 3D orbit type's own view and glasses.
        {"type=lorenz3d rotation=10/20/30 perspective=150 xyshift=5/-5 stereo=1 interocular=2", nullptr, false, 72},
    };
    const std::string file = dir.file("round.par");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        image_of(c.keywords);
        if (c.after)
            c.after();
        random_palette();
        maxlinelength = c.line_length;
        const Snapshot written = snapshot();
        std::snprintf(parmfile, sizeof parmfile, "%s", file.c_str());
        std::strcpy(par_entry_name, "x");
        ASSERT_EQ(write_parameter_entry(1, 256), 1);

        // Reset All Options, then read the entry.
        fresh_state();
        std::memset(color_palette, 0, sizeof color_palette);
        read_entry(file, "x");
        setup_image_math();
        const Snapshot read = snapshot();
        if (c.only_3d)
            expect_same_3d(written, read);
        else
            expect_same(written, read);
    }
}

TEST_F(ParameterRoundTrip, AFortyDigitViewReadsBackInArbitraryPrecision)
{
    // A 40-digit corners view turns arbitrary precision on; written and read
    // back, every corner agrees to the digits written (a pixel step apart).
    const char* corners = "corners=-0.7453000000000000000000000000000000000001/"
                          "-0.7452999999999999999999999999999999999999/"
                          "0.1127000000000000000000000000000000000001/"
                          "0.1127000000000000000000000000000000000003";
    for (int16_t center : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(center);
        image_of(corners);
        ASSERT_NE(bf_math, 0);
        use_center_mag = center;
        std::vector<std::string> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(bf_to_string(30, view_corners_big[i]));
        std::string file;
        ASSERT_TRUE(write_entry("deep", file));
        const std::string text = test_support::read_file(file);
        EXPECT_NE(text.find(center ? "center-mag=" : "corners="), std::string::npos) << text;

        fresh_state();
        read_entry(file, "deep");
        setup_image_math();
        ASSERT_NE(bf_math, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bf_to_string(30, view_corners_big[i]), before[size_t(i)]) << "corner " << i << "\n" << text;
        std::remove(file.c_str());
    }
    bf_math = 0;
}

TEST_F(ParameterRoundTrip, AThinDeepViewKeepsItsHeightInItsEntry)
{
    // A view 22 wide and 5.4e-12 high, its corners in arbitrary precision.
    // Cut to the digits of its pixel step, 16, its ymin would be
    // -8577.500000000005: read back in the precision of those digits, a view
    // 5e-12 high is too thin to be placed in the plane, and the entry's
    // corners would be refused.  Written with the digits it needs, the
    // entry reads back to the same view.
    image_of("float=y corners=-14.0000000145665240001/8.00187683105469460001/-8577.50000000000540001/-8577.5");
    ASSERT_NE(bf_math, 0);
    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(bf_to_string(17, view_corners_big[i]));
    use_center_mag = 0;
    std::string file;
    ASSERT_TRUE(write_entry("thin", file));
    const std::string text = test_support::read_file(file);

    fresh_state();
    headless::reset();
    read_entry(file, "thin");
    setup_image_math();
    ASSERT_NE(bf_math, 0) << text;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bf_to_string(17, view_corners_big[i]), before[size_t(i)]) << "corner " << i << "\n" << text;
    std::remove(file.c_str());
    bf_math = 0;
}

TEST_F(ParameterRoundTrip, AViewItsEntryDrawsInArbitraryPrecisionIsWrittenAsDrawnSo)
{
    // An image of 16 by 12 pixels drawn in reals: the fixed-point grid, tried
    // first, moved its view into the grid's small plane, where reals draw it.
    // Its entry's float=y starts the set-up in reals, which keep the view, and
    // the tolerance for reals, below 1e-300, leaves that view to arbitrary
    // precision at any digits.  The entry holds the text that drawing writes,
    // and reads back as it: written again, it is the same.
    auto entry_of_image = [&](const std::function<void()>& settings) {
        fresh_state();
        xdots = 16;
        ydots = 12;
        settings();
        set_up_image_for_entry();
        std::string file;
        EXPECT_TRUE(write_entry("other", file));
        return test_support::read_file(file);
    };
    const std::string first = entry_of_image([] {
        apply("type=mandel corners=-12287.999973837996/15.000000000091859/-0.140625/32767.990000000031 "
              "params=0.019997160434722897/5 bailout=13874 mathtolerance=-1.0465554698652446e-204/1.82804e-322");
    });
    EXPECT_EQ(bf_math, 0) << "the image is drawn in reals";
    EXPECT_NE(first.find("float=y"), std::string::npos) << first;
    const std::string second = entry_of_image([&] { read_entry(dir.file("other.par"), "other"); });
    EXPECT_NE(bf_math, 0) << "its entry is drawn in arbitrary precision\n" << first;
    EXPECT_EQ(second, first);
    bf_math = 0;
}
