// "Save Current Parameters" with text prompts: the form's checks and texts,
// Escape, the line length, the comment slots, and the colours it records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/calc_setup.h"
#include "files/color_map_files.h"
#include "files/entry_search.h"
#include "files/comments.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/parameter_entry_file.h"
#include "files/parameter_save.h"
#include "files/startup_args.h"
#include "formulas/bignum/bignum.h"
#include "platform/files.h"
#include "services/palette.h"
#include "services/text/text_value_form.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "support/scratch_dir.h"
#include "support/view_corners.h"
#include "services/text_test_support.h"
#include "support/parameter_save_settings.h"

using text_test::put_keys;
using text_test::put_text;

namespace {

constexpr int DOWN = 1000 + 80;
constexpr int ESCAPE = 27;
constexpr int ENTER = 13;

// The writer this build binds (constant-initialised, so read before any
// test puts a stand-in in its place).
const auto built_keyword_writer = write_parameter_keywords;

class SaveForm : public text_test::TextWindowTest {
protected:
    test_support::ScratchDir dir{"save-form"};
    char kept_dir[4096] = {};

    void SetUp() override
    {
        TextWindowTest::SetUp();
        write_parameter_keywords = built_keyword_writer;
        ASSERT_NE(getcwd(kept_dir, sizeof kept_dir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        test_support::reset_parameter_save_settings();
        std::strcpy(parmfile, "t.par");
        par_entry_name[0] = '\0';
        xdots = 640;
        ydots = 480;
        setup_image_width = setup_image_height = 0;
        color_count = 256;
        // The screen under the form (the form's own push keeps the keys).
        stackscreen();
        pump();
    }
    void TearDown() override
    {
        setup_image_width = setup_image_height = 0;
        ASSERT_EQ(chdir(kept_dir), 0);
        TextWindowTest::TearDown();
    }
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> texts;
        for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
            texts.push_back(e.text);
        return texts;
    }
    std::string file_text(const char* name) const { return test_support::read_file(dir.file(name)); }
    // Down to editable row `row` of the form (0 the file name, then the name,
    // the four comments, the colours, the number of colours, the line
    // length, X, Y and the video mode).
    static void go_to_row(int row)
    {
        for (int k = 0; k < row; ++k)
            put_keys({DOWN});
    }
};

}   // namespace

TEST_F(SaveForm, EnterWritesTheEntryNamedTest)
{
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    const std::string text = file_text("t.par");
    EXPECT_EQ(text.rfind("test               {\n  reset=2004 type=mandel", 0), 0u) << text;
    EXPECT_EQ(std::string(par_entry_name), "test");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(screen_stack_depth, 0);   // the form's screen is gone
}

TEST_F(SaveForm, ChecksShowTheirTextAndTheFormAgain)
{
    struct Case {
        int row;
        const char* typed;
        int16_t width;
        int16_t setup_width, setup_height;   // the settings file's image size
        const char* message;
    } cases[] = {
        {9, "37", 640, 0, 0, "X and Y components must be 1 to 36"},
        {10, "0", 640, 0, 0, "X and Y components must be 1 to 36"},
        {9, "36", 2000, 0, 0, "Total resolution (X or Y) cannot exceed 65535"},
        // The pieces are the settings file's size, not the loaded image's.
        {9, "36", 640, 2000, 150, "Total resolution (X or Y) cannot exceed 65535"},
        {10, "33", 640, 200, 2000, "Total resolution (X or Y) cannot exceed 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        headless::clear_events();
        xdots = c.width;
        setup_image_width = c.setup_width;
        setup_image_height = c.setup_height;
        go_to_row(c.row);
        put_text(c.typed);
        put_keys({ENTER});
        // The form comes back with the value typed; Escape ends it.
        put_keys({ESCAPE});
        EXPECT_EQ(save_parameters_entry(), 0);
        EXPECT_EQ(boxes(), (std::vector<std::string>{c.message}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
    }
}

TEST_F(SaveForm, TheFormAgainHoldsTheValuesTyped)
{
    put_text("other");
    go_to_row(1);
    put_text("named");
    go_to_row(8);
    put_text("37");
    put_keys({ENTER});
    // Second showing: the X row still holds 37; put 1 there and save.
    go_to_row(9);
    put_text("1");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"X and Y components must be 1 to 36"}));
    EXPECT_EQ(file_text("other.par").rfind("named              {", 0), 0u);
}

// Grids: X by Y pieces of the image's size, one entry each and makemig.sh.
namespace {

using test_support::current_view;
using test_support::set_view;
using test_support::View;

// The view and piece of every body the writer was asked for.
struct Body {
    View view;
    int16_t column, row;
};
std::vector<Body> bodies;
int16_t recording_writer(FILE* out, const char*, int16_t, int16_t, int16_t column, int16_t row)
{
    bodies.push_back({current_view(), column, row});
    std::fputs("  maxiter=7\n", out);
    return 0;
}

// The Bigfloat corners of every body, as distances from the whole view's
// top-left corner (x from its xmin, y from its ymax).
BigOffset big_origin_x = 0, big_origin_y = 0;
std::vector<std::array<long double, 6>> big_bodies;
int16_t recording_big_writer(FILE* out, const char*, int16_t, int16_t, int16_t, int16_t)
{
    const uint16_t* c = view_corners_big;
    big_bodies.push_back({bf_difference(c[0], big_origin_x), bf_difference(c[1], big_origin_x),
                          bf_difference(c[2], big_origin_y), bf_difference(c[3], big_origin_y),
                          bf_difference(c[4], big_origin_x), bf_difference(c[5], big_origin_y)});
    std::fputs("  maxiter=7\n", out);
    return 0;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The first word of every line that opens an entry.
std::vector<std::string> entry_names(const std::string& text)
{
    std::vector<std::string> names;
    for (const std::string& line : lines_of(text))
        if (line.find('{') != std::string::npos)
            names.push_back(line.substr(0, line.find_first_of(" {")));
    return names;
}

// Six corners in extended precision, for views in double or Bigfloat.
struct Corners {
    long double xmin, xmax, ymin, ymax, x3rd, y3rd;
};
Corners corners_of(const View& v) { return {v.xmin, v.xmax, v.ymin, v.ymax, v.x3rd, v.y3rd}; }
struct Steps {
    long double xx, yy, xy, yx;
};

// 2 x 3 pieces of 32 x 24 pixels (column by column) tile the whole view:
// its outer corners are the view's, each piece spans 31 column steps and 23
// row steps, and the next column or row starts one step on.
void expect_tiling(const std::vector<Corners>& pieces, const Corners& whole, const Steps& s, long double tolerance)
{
    ASSERT_EQ(pieces.size(), 6u);
    struct Point {
        long double x, y;
    };
    auto top_left = [](const Corners& v) { return Point{v.xmin, v.ymax}; };
    auto bottom_left = [](const Corners& v) { return Point{v.x3rd, v.y3rd}; };
    auto bottom_right = [](const Corners& v) { return Point{v.xmax, v.ymin}; };
    auto top_right = [](const Corners& v) { return Point{v.xmin + v.xmax - v.x3rd, v.ymax + v.ymin - v.y3rd}; };
    auto expect_at = [&](Point p, Point q, const char* what) {
        EXPECT_NEAR(double(p.x - q.x), 0.0, double(tolerance)) << what;
        EXPECT_NEAR(double(p.y - q.y), 0.0, double(tolerance)) << what;
    };
    auto piece = [&](int i, int j) -> const Corners& { return pieces[size_t(i * 3 + j)]; };
    const Point column_step{s.xx, -s.yx}, row_step{s.xy, -s.yy};
    auto plus = [](Point p, Point step, long double times) {
        return Point{p.x + times * step.x, p.y + times * step.y};
    };
    expect_at(top_left(piece(0, 0)), top_left(whole), "the view's top-left");
    expect_at(bottom_right(piece(1, 2)), bottom_right(whole), "the view's bottom-right");
    expect_at(bottom_left(piece(0, 2)), bottom_left(whole), "the view's bottom-left");
    expect_at(top_right(piece(1, 0)), top_right(whole), "the view's top-right");
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "piece " << i << j);
            const Corners& v = piece(i, j);
            EXPECT_EQ(v.x3rd != v.xmin || v.y3rd != v.ymin, s.xy != 0 || s.yx != 0) << "rotated as the view";
            expect_at(top_right(v), plus(top_left(v), column_step, 31), "its width");
            expect_at(bottom_left(v), plus(top_left(v), row_step, 23), "its height");
            if (i + 1 < 2)
                expect_at(top_left(piece(i + 1, j)), plus(top_right(v), column_step, 1), "the next column one step on");
            if (j + 1 < 3)
                expect_at(top_left(piece(i, j + 1)), plus(bottom_left(v), row_step, 1), "the next row one step down");
        }
}

class GridSave : public SaveForm {
protected:
    void SetUp() override
    {
        SaveForm::SetUp();
        bodies.clear();
        write_parameter_keywords = recording_writer;
        workdir[0] = '\0';
        xdots = 32;
        ydots = 24;
    }
    void TearDown() override
    {
        workdir[0] = '\0';
        bf_math = 0;
        SaveForm::TearDown();
    }
    // The form with a name and X by Y multiples, then Enter.
    static void type_grid(const char* name, const char* x, const char* y)
    {
        go_to_row(1);
        put_text(name);
        go_to_row(8);
        put_text(x);
        go_to_row(1);
        put_text(y);
        put_keys({ENTER});
    }
    std::vector<std::string> left_copies() const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.find(".tmp") != std::string::npos)
                copies.push_back(leaf);
        }
        return copies;
    }
};

}   // namespace

// 2 by 3 pieces of a 32 x 24 image: the pieces in column order, each one
// its own entry with its video and save name, the script rendering them in
// the same order and then joining them; the whole view comes back.
TEST_F(GridSave, TwoByThreePiecesTileTheViewInColumnOrder)
{
    // Whole-image steps 1/64 across and 1/128 down (the view spans 63 and
    // 71 of them), and a tilt of 1/256 and 1/512 per pixel: every corner
    // is exact.
    const double across = 63.0 / 64, down = 71.0 / 128;
    const double tilt_x = 71.0 / 256, tilt_y = 63.0 / 512;
    struct Case {
        const char* what;
        View view;
        double step_xx, step_yy, step_xy, step_yx;
    } cases[] = {
        {"plain", {-1.0, -1.0 + across, 0.25, 0.25 + down, -1.0, 0.25}, 1.0 / 64, 1.0 / 128, 0, 0},
        {"rotated",
         {-1.0, -1.0 + tilt_x + across, 0.25, 0.25 + tilt_y + down, -1.0 + tilt_x, 0.25 + tilt_y},
         1.0 / 64, 1.0 / 128, 1.0 / 256, 1.0 / 512},
    };
    const std::string before = "keep {\n  maxiter=9\n  }\n\nname { ; old\n  maxiter=1\n  }\n\nlast {\n  }\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bodies.clear();
        headless::clear_events();
        dir.write("t.par", before);
        set_view(c.view);
        script::answer_box(IDOK);
        type_grid("name", "2", "3");
        ASSERT_EQ(save_parameters_entry(), 1);

        const std::string text = file_text("t.par");
        EXPECT_EQ(entry_names(text), (std::vector<std::string>{"keep", "name_00", "name_01", "name_02", "name_10",
                                                               "name_11", "name_12", "last"}))
            << text;
        EXPECT_NE(text.find("name_12            {\n  maxiter=7\n  video=     savename=kvmig_12\n  }\n\nlast {"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("old"), std::string::npos);
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               "File already has an entry named name\nContinue to replace it, Cancel to back out"}));

        const View after = current_view();
        EXPECT_EQ(std::memcmp(&after, &c.view, sizeof after), 0) << "the whole view is put back";

        ASSERT_EQ(bodies.size(), 6u);
        for (size_t k = 0; k < bodies.size(); ++k) {
            EXPECT_EQ(bodies[k].column, int16_t(k / 3));
            EXPECT_EQ(bodies[k].row, int16_t(k % 3));
        }
        std::vector<Corners> pieces;
        for (const Body& body : bodies)
            pieces.push_back(corners_of(body.view));
        expect_tiling(pieces, corners_of(c.view), {c.step_xx, c.step_yy, c.step_xy, c.step_yx}, 0);

        const std::string dir_line = "dir='" + std::filesystem::canonical(dir.path()).string() + "'";
        std::vector<std::string> expected = {
            "#!/bin/sh",
            "PELGRAVE=${PELGRAVE:-pelgrave}",
            dir_line,
            "par='t.par'",
            "if ! cd \"$dir\" 2>/dev/null; then",
            "    if [ -d \"$dir\" ]; then why='Permission denied'; else why='No such file or directory'; fi",
            "    echo \"makemig.sh: Can't change to $dir: $why (the directory of $par, where the pieces are made)\" >&2",
            "    exit 3",
            "fi",
            "piece() {",
            "    \"$PELGRAVE\" batch=yes overwrite=yes \"@$par/$1\" && return 0",
            "    status=$?",
            "    echo \"makemig.sh: the piece $2 (entry $1 of $par) was not made, exit status $status; nothing is joined\" >&2",
            "    exit $status",
            "}"};
        for (const char* piece : {"00", "01", "02", "10", "11", "12"})
            expected.push_back(std::string("piece 'name_") + piece + "' 'kvmig_" + piece + ".gif'");
        expected.push_back("\"$PELGRAVE\" batch=yes makemig=2/3");
        expected.push_back("# plainpic kelvmig.gif plainpic.gif  in case you need it");
        const std::string script_text = file_text("makemig.sh");
        EXPECT_EQ(lines_of(script_text), expected) << script_text;
        EXPECT_EQ(script_text.back(), '\n');
        EXPECT_EQ(std::filesystem::status(dir.file("makemig.sh")).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(0755));
        EXPECT_TRUE(left_copies().empty());
    }
}

// A deep view (arbitrary precision, tilted): the pieces split the Bigfloat
// corners the entries are written from, a pixel step of 1e-42 apart, and
// the whole view's Bigfloat corners come back.
TEST_F(GridSave, ADeepViewSplitsItsBigfloatCorners)
{
    char corners[] = "corners=-0.745300000000000000000000000000000000000000/"
                     "-0.745299999999999999999999999999999999999930/"
                     "0.112700000000000000000000000000000000000000/"
                     "0.112700000000000000000000000000000000000077/"
                     "-0.745299999999999999999999999999999999999993/"
                     "0.112700000000000000000000000000000000000006";
    process_keyword(corners, 0);
    setup_image_math();
    ASSERT_NE(bf_math, 0);
    write_parameter_keywords = recording_big_writer;
    big_bodies.clear();
    {
        BignumStackMark stack;
        BigOffset kept[6];
        for (int k = 0; k < 6; ++k) {
            kept[k] = bf_stack_temp();
            bf_copy(kept[k], view_corners_big[k]);
        }
        big_origin_x = kept[0];
        big_origin_y = kept[3];
        auto from_origin = [&](int k) { return bf_difference(kept[k], k == 0 || k == 1 || k == 4 ? kept[0] : kept[3]); };
        const Corners whole{from_origin(0), from_origin(1), from_origin(2), from_origin(3), from_origin(4),
                            from_origin(5)};
        // The whole image is 64 x 72 pixels.
        const Steps steps{(whole.xmax - whole.x3rd) / 63, (whole.ymax - whole.y3rd) / 71,
                          (whole.x3rd - whole.xmin) / 71, (whole.y3rd - whole.ymin) / 63};
        ASSERT_NEAR(double(steps.xx), 1e-42, 1e-50);

        type_grid("deep", "2", "3");
        ASSERT_EQ(save_parameters_entry(), 1);
        std::vector<Corners> pieces;
        for (const auto& b : big_bodies)
            pieces.push_back({b[0], b[1], b[2], b[3], b[4], b[5]});
        expect_tiling(pieces, whole, steps, 1e-48L);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(bf_compare(view_corners_big[k], kept[k]), 0) << "corner " << k << " is put back";
    }
    bf_math = 0;
}

// Piece names: the entry name up to its first blank; a base of 15
// characters gives names of 18, the most the entry reader compares, each
// found at its own entry; columns past 9 are letters; quotes in a name stay
// inside one shell word.
TEST_F(GridSave, PieceNamesAndTheirScriptWords)
{
    struct Case {
        const char* typed;
        const char* x;
        const char* y;
        const char* first_line;
        const char* script_line;
    } cases[] = {
        {"abcdefghijklmno", "2", "1", "abcdefghijklmno_00 {", "piece 'abcdefghijklmno_10' 'kvmig_10.gif'"},
        {"two words", "1", "2", "two_00             {", "piece 'two_01' 'kvmig_01.gif'"},
        {"it's", "12", "1", "it's_00            {", "piece 'it'\\''s_b0' 'kvmig_b0.gif'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove(dir.file("t.par"));
        type_grid(c.typed, c.x, c.y);
        ASSERT_EQ(save_parameters_entry(), 1);
        const std::vector<std::string> lines = lines_of(file_text("t.par"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first_line);
        const std::vector<std::string> script_lines = lines_of(file_text("makemig.sh"));
        EXPECT_NE(std::find(script_lines.begin(), script_lines.end(), c.script_line), script_lines.end())
            << file_text("makemig.sh");
        EXPECT_EQ(std::string(par_entry_name), c.typed);
        // The reader finds every piece at its own entry.
        const std::vector<std::string> names = entry_names(file_text("t.par"));
        EXPECT_EQ(names.size(), size_t(std::atoi(c.x) * std::atoi(c.y)));
        for (const std::string& name : names) {
            FILE* f = std::fopen(dir.file("t.par").c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(collect_file_entries(f, nullptr, name.c_str()), -1) << name;
            char found[40] = {};
            EXPECT_EQ(std::fscanf(f, "%39[^ {]", found), 1);
            EXPECT_EQ(std::string(found), name);
            std::fclose(f);
        }
    }
}

// Names the reader would not find again are refused, with the values typed
// kept: a base longer than 15 characters would give piece names the reader
// cuts to the same 18 (one entry alone keeps its 16 characters, and only
// the base, up to a blank, counts); a name the entry search ends early (at
// a blank, "(", ";", "[" or "{") or a blank one.
TEST_F(GridSave, ANameTheReaderWouldNotFindIsRefused)
{
    const char* refused = "Name for pieces must be at most 15 characters";
    const char* cut = "Entry name must not be blank nor hold a blank, tab, '(', ';', '[' or '{'";
    struct Case {
        const char* typed;
        const char* x;
        const char* y;
        const char* box;   // the refusal, or null
        const char* first_line;
    } cases[] = {
        {"abcdefghijklmnop", "2", "1", refused, nullptr},
        {"abcdefghijklmnop", "1", "3", refused, nullptr},
        {"abcdefghijklmnop", "1", "1", nullptr, "abcdefghijklmnop   {"},
        {"abcdefghijklmno xy", "2", "1", nullptr, "abcdefghijklmno_00 {"},
        {"a b", "1", "1", cut, nullptr},
        {"a(b", "1", "1", cut, nullptr},
        {"a;b", "1", "1", cut, nullptr},
        {"a[b", "1", "1", cut, nullptr},
        {"a{b", "1", "1", cut, nullptr},
        {" ", "1", "1", cut, nullptr},
        {"a(b", "2", "1", cut, nullptr},
        {"a}b", "1", "1", nullptr, "a}b                {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " " << c.x << "x" << c.y);
        headless::clear_events();
        std::filesystem::remove(dir.file("t.par"));
        std::filesystem::remove(dir.file("makemig.sh"));
        type_grid(c.typed, c.x, c.y);
        if (c.box != nullptr)
            put_keys({ESCAPE});
        ASSERT_EQ(save_parameters_entry(), c.box != nullptr ? 0 : 1);
        if (c.box != nullptr) {
            EXPECT_EQ(boxes(), (std::vector<std::string>{c.box}));
            EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
            EXPECT_FALSE(std::filesystem::exists(dir.file("makemig.sh")));
        } else {
            EXPECT_TRUE(boxes().empty());
            const std::string text = file_text("t.par");
            EXPECT_EQ(lines_of(text).at(0), c.first_line);
            // The reader finds the entry by its name.
            const std::string name = lines_of(text).at(0).substr(0, lines_of(text).at(0).find_first_of(" {"));
            FILE* f = std::fopen(dir.file("t.par").c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(collect_file_entries(f, nullptr, name.c_str()), -1) << name;
            std::fclose(f);
        }
    }

    // The form comes back with the multiples typed: a shorter name then
    // writes the 2 x 3 pieces.
    headless::clear_events();
    std::filesystem::remove(dir.file("t.par"));
    type_grid("abcdefghijklmnop", "2", "3");
    go_to_row(1);
    put_text("short");
    put_keys({ENTER});
    ASSERT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{refused}));
    EXPECT_EQ(entry_names(file_text("t.par")),
              (std::vector<std::string>{"short_00", "short_01", "short_02", "short_10", "short_11", "short_12"}));
}

namespace {

// The recording writer, with the view's corners in the body.
int16_t corners_writer(FILE* out, const char* colors, int16_t only, int16_t count, int16_t column, int16_t row)
{
    recording_writer(out, colors, only, count, column, row);
    std::fprintf(out, "  corners=%a/%a/%a/%a\n", view_xmin, view_xmax, view_ymin, view_ymax);
    return 0;
}

// The text of the first entry named `name`, from its name to its "}".
std::string entry_text(const std::string& text, const std::string& name)
{
    for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; ++at)
        if ((at == 0 || text[at - 1] == '\n') && std::string(" {").find(text[at + name.size()]) != std::string::npos)
            return text.substr(at, text.find('}', at) - at);
    return {};
}

}   // namespace

// Saving a grid again drops every old entry of the base name or of a new
// piece's name (in any case), wherever it stands: one question at the
// first of them, the new pieces in its place, the other entries kept.
TEST_F(GridSave, ASecondGridReplacesEveryOldPiece)
{
    write_parameter_keywords = corners_writer;
    const View first{-2.0, 1.0, -1.5, 1.5, -2.0, -1.5}, second{-0.5, 0.0, 0.25, 0.75, -0.5, 0.25};
    const std::vector<std::string> pieces = {"name_00", "name_01", "name_10", "name_11"};
    struct Case {
        const char* what;
        std::string before;
        bool grid_saved_first;            // a first grid save over `before`
        std::vector<std::string> order;   // after the last save
        const char* asked;                // the name in its question
    } cases[] = {
        {"a grid saved twice", "keep {\n  maxiter=9\n  }\n\nname {\n  }\n\nlast {\n  maxiter=8\n  }\n", true,
         {"keep", "name_00", "name_01", "name_10", "name_11", "last"}, "name_00"},
        {"old pieces scattered", 
         "keep {\n  maxiter=9\n  }\n\nNAME_10 { ; old\n  }\n\nlast {\n  maxiter=8\n  }\n\n"
         "name_01 {\n  }\nname {\n  }\n\nname_2 {\n  }\n",
         false, {"keep", "name_00", "name_01", "name_10", "name_11", "last", "name_2"}, "name_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("t.par", c.before);
        if (c.grid_saved_first) {
            set_view(first);
            type_grid("name", "2", "2");
            ASSERT_EQ(save_parameters_entry(), 1);
            ASSERT_EQ(entry_names(file_text("t.par")), c.order) << "the first save's places";
        }

        headless::clear_events();
        bodies.clear();
        set_view(second);
        type_grid("name", "2", "2");
        ASSERT_EQ(save_parameters_entry(), 1);
        const std::string text = file_text("t.par");
        EXPECT_EQ(entry_names(text), c.order) << text;
        EXPECT_EQ(boxes(), (std::vector<std::string>{std::string("File already has an entry named ") + c.asked +
                                                     "\nContinue to replace it, Cancel to back out"}));
        // Each piece holds the corners it was written with this time.
        ASSERT_EQ(bodies.size(), pieces.size());
        for (size_t k = 0; k < pieces.size(); ++k) {
            char corners[160];
            const View& v = bodies[k].view;
            std::snprintf(corners, sizeof corners, "  corners=%a/%a/%a/%a\n", v.xmin, v.xmax, v.ymin, v.ymax);
            EXPECT_NE(entry_text(text, pieces[k]).find(corners), std::string::npos) << pieces[k] << "\n" << text;
            EXPECT_GE(v.xmin, second.xmin);
            EXPECT_LE(v.xmax, second.xmax);
        }
        EXPECT_NE(text.find("keep {\n  maxiter=9\n  }\n\n"), std::string::npos) << text;
        EXPECT_NE(text.find("last {\n  maxiter=8\n  }\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("old"), std::string::npos) << text;
    }
}

// The pieces are the size a batch run renders at, the settings file's
// image size, even when the image loaded last is of another size.
TEST_F(GridSave, PiecesAreTheSettingsFilesImageSize)
{
    setup_image_width = 40;
    setup_image_height = 30;
    xdots = 64;
    ydots = 48;
    // 79 steps of 1/64 across the two pieces, 29 of 1/128 down.
    const double step_x = 1.0 / 64, step_y = 1.0 / 128;
    const View whole{-1.0, -1.0 + 79 * step_x, 0.25, 0.25 + 29 * step_y, -1.0, 0.25};
    set_view(whole);
    type_grid("size", "2", "1");
    ASSERT_EQ(save_parameters_entry(), 1);
    ASSERT_EQ(bodies.size(), 2u);
    const View& left = bodies[0].view;
    const View& right = bodies[1].view;
    EXPECT_EQ(left.xmin, whole.xmin);
    EXPECT_EQ(left.xmax, whole.xmin + 39 * step_x);
    EXPECT_EQ(right.xmin, whole.xmin + 40 * step_x);
    EXPECT_EQ(right.xmax, whole.xmax);
    for (const View* v : {&left, &right}) {
        EXPECT_EQ(v->ymin, whole.ymin);
        EXPECT_EQ(v->ymax, whole.ymax);
    }
}

// A script that cannot be made: "Can't create" with its name and the
// system's reason, the parameter file keeps every byte, and the form comes
// back.  A parameter
// file that is not written (Cancel, a failed rename) leaves the old script.
TEST_F(GridSave, TheScriptAndTheParameterFileGoTogether)
{
    const std::string par_before = "name {\n  maxiter=1\n  }\n";
    const std::string script_before = "#!/bin/sh\necho old\n";
    struct Case {
        const char* what;
        const char* work;      // workdir, under the scratch directory
        bool script_is_dir;
        const char* fail_op;   // an injected failure, or null
        const char* fail_pattern;
        int16_t box_answer;    // the replace question
        const char* message;   // after the scratch directory's path
    } cases[] = {
        {"makemig.sh is a directory", "work/", true, nullptr, nullptr, IDOK, "work/makemig.sh: Is a directory"},
        {"no such workdir", "missing/", false, nullptr, nullptr, IDOK, "missing/makemig.sh: No such file or directory"},
        {"the script's copy fails", "work/", false, "open", "*makemig.tmp*", IDOK, "work/makemig.sh: Permission denied"},
        {"the replace is cancelled", "work/", false, nullptr, nullptr, IDCANCEL, nullptr},
        {"the parameter file's rename fails", "work/", false, "rename", "*kelvaron.tmp*", IDOK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::clear_events();
        std::filesystem::remove_all(dir.file("work"));
        std::filesystem::create_directory(dir.file("work"));
        if (c.script_is_dir)
            std::filesystem::create_directory(dir.file("work/makemig.sh"));
        else
            dir.write("work/makemig.sh", script_before);
        dir.write("t.par", par_before);
        std::snprintf(workdir, sizeof workdir, "%s/%s", dir.path().c_str(), c.work);
        if (c.fail_op != nullptr)
            script::fail_file(c.fail_op, c.fail_pattern, 1);
        if (c.box_answer != IDOK)   // OK is the question's default
            script::answer_box(c.box_answer, "File already has");
        type_grid("name", "2", "3");
        put_keys({ESCAPE});
        EXPECT_EQ(save_parameters_entry(), 0);
        EXPECT_EQ(file_text("t.par"), par_before);
        if (!c.script_is_dir) {
            EXPECT_EQ(file_text("work/makemig.sh"), script_before);
        }
        EXPECT_TRUE(left_copies().empty()) << left_copies().front();
        const std::vector<std::string> texts = boxes();
        if (c.message != nullptr) {
            EXPECT_EQ(texts, (std::vector<std::string>{"Can't create " + dir.path() + "/" + c.message}));
            EXPECT_TRUE(bodies.empty()) << "no entry was written";
        } else {
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.rfind("Can't create", 0) == 0; }),
                      0);
        }
        bodies.clear();
    }
}

// Killed at each step of the pair's commit, the parameter file and
// makemig.sh are both the old ones, both the new ones, or the new script
// beside the old parameter file (whose pieces, one older save of them or
// none, are all it reads); never the old script beside the new pieces.
TEST_F(GridSave, AKillDuringThePairsCommitNeverLeavesTheOldScriptBesideTheNewPieces)
{
    const std::string par_before = "name_00 {\n  maxiter=1\n  }\n";
    const std::string script_before = "#!/bin/sh\necho old\n";
    std::snprintf(workdir, sizeof workdir, "%s/work/", dir.path().c_str());
    auto start_over = [&] {
        // A kill leaves its copies behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                std::filesystem::remove(entry.path());
        std::filesystem::remove_all(dir.file("work"));
        std::filesystem::create_directory(dir.file("work"));
        dir.write("work/makemig.sh", script_before);
        dir.write("t.par", par_before);
    };
    // The form comes back after a failure: Escape then leaves it.
    auto save = [&](bool may_fail) {
        type_grid("name", "2", "3");
        if (may_fail)
            put_keys({ESCAPE});
        return save_parameters_entry();
    };
    // The new pair, saved without a kill.
    start_over();
    ASSERT_EQ(save(false), 1);
    const std::string par_after = file_text("t.par"), script_after = file_text("work/makemig.sh");
    ASSERT_NE(par_after, par_before);
    ASSERT_NE(script_after, script_before);
    ASSERT_TRUE(left_copies().empty());
    const struct {
        const char* what;
        FileOp op;
        const char* pattern;
        int16_t match;   // the kill comes at this match of the pattern
        bool new_par, new_script;
    } rows[] = {
        {"making the script's copy", FileOp::Open, "*makemig.tmp*", 1, false, false},
        {"making the parameter file's copy", FileOp::Open, "*kelvaron.tmp*", 1, false, false},
        {"clearing the name for the old script's second name", FileOp::Remove, "*makemig.tmp*", 1, false, false},
        {"renaming the script", FileOp::Rename, "makemig.sh", 1, false, false},
        {"renaming the parameter file", FileOp::Rename, "t.par", 1, false, true},
        {"removing the old script's second name", FileOp::Remove, "*makemig.tmp*", 2, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        start_over();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            kill_at_file_op(row.op, row.pattern, row.match);
            save(true);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::string par = file_text("t.par"), script = file_text("work/makemig.sh");
        EXPECT_EQ(par, row.new_par ? par_after : par_before);
        EXPECT_EQ(script, row.new_script ? script_after : script_before);
        EXPECT_FALSE(par == par_after && script == script_before) << "the old script beside the new pieces";
    }
    // A parameter file that cannot be renamed puts the old script back.
    start_over();
    script::fail_file("rename", "t.par", 1);
    EXPECT_EQ(save(true), 0);
    EXPECT_EQ(file_text("t.par"), par_before);
    EXPECT_EQ(file_text("work/makemig.sh"), script_before);
    EXPECT_TRUE(left_copies().empty()) << left_copies().front();
}

TEST_F(SaveForm, EscapeWritesNothing)
{
    std::strcpy(par_entry_name, "kept");
    put_keys({ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SaveForm, LineLengthOutOfRangeIsIgnoredSilently)
{
    for (const char* typed : {"39", "129"}) {
        go_to_row(8);
        put_text(typed);
        put_keys({ENTER});
        EXPECT_EQ(save_parameters_entry(), 1);
        EXPECT_EQ(maxlinelength, 72);
    }
    go_to_row(8);
    put_text("40");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(maxlinelength, 40);
    // No text about the length: only the replace questions of the saves
    // after the first.
    EXPECT_EQ(boxes().size(), 2u);
    for (const std::string& box : boxes())
        EXPECT_EQ(box.rfind("File already has an entry named test\n", 0), 0u) << box;
}

TEST_F(SaveForm, AThirdCommentAloneKeepsItsPlace)
{
    split_comment_keyword("//third one");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(file_text("t.par").rfind("test               { ; ;\n"
                                       "                     ; ;\n"
                                       "                     ; third one\n"
                                       "  reset=2004",
                                       0),
              0u)
        << file_text("t.par");
}

TEST_F(SaveForm, CancelOnTheReplaceQuestionChangesNothing)
{
    const std::string before = "keep {\r\n  maxiter=9\r\n  }\r\n\r\ntest {\r\n  maxiter=1 ; a } here\r\n  }\r\n";
    dir.write("t.par", before);
    script::answer_box(IDCANCEL);
    put_keys({ENTER, ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_EQ(file_text("t.par"), before);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front(), "File already has an entry named test\nContinue to replace it, Cancel to back out");

    // OK: only the old entry and the blank lines after it change; CR-LF
    // lines around it keep their bytes.
    headless::clear_events();
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    const std::string after = file_text("t.par");
    EXPECT_EQ(after.rfind("keep {\r\n  maxiter=9\r\n  }\r\n\r\ntest               {\n  reset=2004", 0), 0u) << after;
    EXPECT_EQ(after.find("maxiter=1"), std::string::npos);
}

TEST_F(SaveForm, AFailedRenameKeepsTheOldFileAndTheFormComesBack)
{
    const std::string before = "test {\r\n  maxiter=1\r\n  }\r\n";
    dir.write("t.par", before);
    script::fail_file("rename", "*kelvaron.tmp*", 1);
    put_keys({ENTER, ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_EQ(file_text("t.par"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("kelvaron.tmp"), std::string::npos);
    const std::vector<std::string> texts = boxes();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Can't write t.par: Permission denied");
}

TEST_F(SaveForm, TheTypesOwnSymmetryIsWrittenAsNoneWithAWarning)
{
    forced_symmetry = 1000;
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_NE(file_text("t.par").find(" symmetry=none"), std::string::npos);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Regenerate before <b> to get correct symmetry"}));
    forced_symmetry = 999;
}

// The form may name another parameter file than the one that holds the
// image's "ifs:" entry: the entry still names the file it was found in.
TEST_F(SaveForm, AParameterFilesEntryIsNamedWhereItWasFoundBeforeTheForm)
{
    const std::string shipped = std::string(PELGRAVE_BINARY_DIR) + "/kelvaron.par";
    std::snprintf(parmfile, sizeof parmfile, "%s", shipped.c_str());
    for (const char* words : {"type=ifs", "ifs=kv_fern2"}) {
        char argument[40];
        std::snprintf(argument, sizeof argument, "%s", words);
        ASSERT_GE(process_keyword(argument, MODE_COMMAND_LINE), 0) << words;
    }
    put_text("other");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    const std::string text = file_text("other.par");
    const size_t at = text.find("ifsfile=" + shipped);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = at + std::string("ifsfile=").size() + shipped.size();
    EXPECT_TRUE(text[at - 1] == ' ' && (text[end] == ' ' || text[end] == '\n')) << text;
    EXPECT_NE(text.find("ifs=kv_fern2"), std::string::npos) << text;
    for (const char* words : {"type=mandel", "ifsfile=kelvaron.ifs"}) {
        char argument[40];
        std::snprintf(argument, sizeof argument, "%s", words);
        process_keyword(argument, MODE_COMMAND_LINE);
    }
    ifs_name[0] = '\0';
}

// The makepar job: no form and no screen; an entry of the colours alone
// holds the colours even though no image (and no colour count) was read.
TEST_F(SaveForm, MakeparWritesWithoutTheFormAndColoursAloneHoldTheColours)
{
    makepar_mode = 1;
    makepar_colors_only = 1;
    file_colors = 0;
    std::strcpy(par_entry_name, "pal");
    const int depth = screen_stack_depth;
    EXPECT_EQ(makepar_save_entry(parmfile, par_entry_name), 0);
    EXPECT_EQ(screen_stack_depth, depth);
    const std::string text = file_text("t.par");
    EXPECT_EQ(text.rfind("pal                {\n  colors=", 0), 0u) << text;
    EXPECT_EQ(text.find("reset="), std::string::npos);

    // An image of no colours records none.
    makepar_colors_only = 0;
    std::strcpy(par_entry_name, "plain");
    testing::internal::CaptureStderr();
    EXPECT_EQ(makepar_save_entry(parmfile, par_entry_name), 0);
    testing::internal::GetCapturedStderr();
    const std::string both = file_text("t.par");
    const std::string plain = both.substr(both.find("plain"));
    EXPECT_EQ(plain.find("colors="), std::string::npos) << plain;
    EXPECT_NE(plain.find("reset=2004"), std::string::npos) << plain;
    EXPECT_TRUE(boxes().empty());
    makepar_mode = 0;
}

TEST(ColoursToRecord, FollowTheColoursTheImageUses)
{
    struct Case {
        int16_t colors, in, out;
        int32_t distest;
        int16_t decomposition;
        int16_t potential_on_value;
        double potential_max;
        int16_t expected;
    } cases[] = {
        {256, 1, -1, 0, 0, 0, 0, 256},  {16, 1, -1, 0, 0, 0, 0, 16},   {16, 40, -1, 0, 0, 0, 0, 41},
        {16, 1, 99, 0, 0, 0, 0, 100},   {16, 1, -1, -70, 0, 0, 0, 71}, {16, 1, -1, 0, 64, 0, 0, 64},
        {16, 1, -1, 0, 0, 1, 200, 201}, {256, 300, -1, 0, 0, 0, 0, 256},
        // A maximum colour no reader takes any more counts as 256 (it once
        // converted out of range, or overflowed the count).
        {16, 1, -1, 0, 0, 1, 3e9, 256}, {16, 1, -1, 0, 0, 1, 2147483647, 256},
    };
    for (const Case& c : cases) {
        color_count = c.colors;
        inside = c.in;
        outside = c.out;
        distest_value = c.distest;
        decomp[0] = c.decomposition;
        potential_on = c.potential_on_value;
        potential[0] = c.potential_max;
        EXPECT_EQ(colors_to_record(), c.expected) << c.colors << " " << c.in << " " << c.out;
    }
    color_count = 256;
    inside = 1;
    outside = -1;
    distest_value = 0;
    decomp[0] = 0;
    potential_on = 0;
    potential[0] = 0;
}

TEST(DefaultColoursAnswer, MapsKeepTheirWholeName)
{
    recordcolors = 'a';
    color_state = 2;
    std::strcpy(color_file, "maps/a_rather_long_map_name.map");
    EXPECT_EQ(default_colors_answer(), "@a_rather_long_map_name.map");
    color_state = 3;
    EXPECT_EQ(default_colors_answer(), "y");
    recordcolors = 'c';
    EXPECT_EQ(default_colors_answer(), "@a_rather_long_map_name.map");
    color_state = 1;
    EXPECT_EQ(default_colors_answer(), "y");
    color_state = 0;
    recordcolors = 'a';
}
