/*
 * Exercises small helpers for numbers, text and files, largely through tables of inputs and
 * expected results. The wrapped-text tests check the layout by itself first and then the calls
 * that reach the screen, captured by a recorder installed in text_write_at. The file-search test
 * builds a directory tree in a scratch process and compares the path found for each name. Some
 * helpers work on global state (the pushed-back key, text_write_at, curdir), so the tests restore
 * it or set it before each call.
 */
#include "files/utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "state/keyword_state.h"
#include "platform/files.h"
#include "services/later_routines.h"
#include "services/paths.h"
#include "support/scratch_dir.h"

// The exponent has to come from the rounded text, not from a logarithm: 9.96 has a floor(log10) of
// 0 but prints as 1.0e+01, so 1 is expected, and -9.96e-10 likewise gives -9 rather than -10. The
// 1e4000L case needs a long double with a wider exponent range than double.
TEST(DecimalExponent, ReadsTheExponentOfTheOneDigitText)
{
    struct Case { long double x; int16_t expected; };
    const long double inf = std::numeric_limits<long double>::infinity();
    const Case cases[] = {
        {1234.5L, 3}, {0.00012L, -4}, {1.0L, 0}, {9.96L, 1},   // 9.96 rounds to 1.0e+01
        {0.0L, 0}, {-5e-300L, -300}, {1e4000L, 4000}, {-9.96e-10L, -9},
        // Non-finite values have no exponent in their text.
        {inf, 0}, {-inf, 0}, {std::numeric_limits<long double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(decimal_exponent(c.x), c.expected) << static_cast<double>(c.x);
}

// The expected values keep 7 significant digits for float and 15 for double: 1.23456789 becomes
// 1.234568 in the first and is unchanged in the second. A plain cast to float would not do, since
// 6.666667e299 is far outside float's range and 0.1 would pick up float's error. The comparison is
// exact, so a result one bit away from the literal fails.
TEST(TrimDigits, RoundsThroughTheText)
{
    struct Case { double x; double as_float; double as_double; };
    const Case cases[] = {
        {0.1, 0.1, 0.1},
        {1e-20, 1e-20, 1e-20},
        {1.23456789, 1.234568, 1.23456789},
        {1.0 / 3.0, 0.3333333, 0.333333333333333},
        {-98765432.1, -98765430.0, -98765432.1},
        {2.0 / 3.0 * 1e300, 6.666667e299, 6.66666666666667e299},
    };
    for (const Case& c : cases) {
        // Both functions change their argument in place, so each gets its own copy of the input.
        double f = c.x, d = c.x;
        trim_to_float_digits(&f);
        trim_to_double_digits(&d);
        EXPECT_EQ(f, c.as_float) << c.x;
        EXPECT_EQ(d, c.as_double) << c.x;
    }
}

TEST(SmallUtilities, EndsWithBackslashAndPushBackKey)
{
    EXPECT_TRUE(ends_with_backslash("a\\"));
    EXPECT_TRUE(ends_with_backslash("\\"));
    EXPECT_FALSE(ends_with_backslash(""));
    EXPECT_FALSE(ends_with_backslash("a\\b"));
    EXPECT_FALSE(ends_with_backslash("dir/"));

    // push_back_key stores the new key and returns the one it replaces. The slot goes from its
    // earlier value to 102, to 1059 and back to the earlier value, so later tests find it as it
    // was.
    int16_t before = push_back_key(102);
    EXPECT_EQ(push_back_key(1059), 102);
    EXPECT_EQ(push_back_key(before), 1059);
}

namespace {

std::string digits(int n)
{
    // 7 and 10 share no factor, so the sequence 3074185296 holds each digit once before repeating.
    // A character lost or doubled at a row break therefore shows up in the comparison.
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i * 7 + 3) % 10);
    return s;
}

// Joins the pieces' text without their row-end markers.
std::string written_text(const WrappedLayout& layout)
{
    std::string out;
    for (const WrappedPiece& p : layout.pieces) {
        std::string t = p.text;
        // The last piece carries a marker only when the text was cut (result 1); the earlier ones
        // end in one in either case. The address test needs p to be a reference into the vector,
        // as a copy would never match back().
        if (&p != &layout.pieces.back() || layout.result == 1) t.pop_back();
        out += t;
    }
    return out;
}

}  // namespace

TEST(WrappedText, LaysOutLongNumbers)
{
    struct Piece { int16_t row; int16_t column; char marker; };   // marker 0: none
    struct Case {
        std::string text;
        int16_t col, max_col, row_limit;
        std::vector<Piece> pieces;
        int16_t last_row, result;
    };
    const std::string sixty = digits(60);
    // The expected columns put the point, or the end of a number without one, at col + 3 or
    // further right, and continuations start one column after it. With col 10 and max_col 40,
    // sixty digits start at 13: 27 digits fill columns 13 to 39 and the marker takes 40. The next
    // row starts at 14 and holds 26, leaving 7 for a third row.
    const Case cases[] = {
        // No point: 3 columns further right, continuation one column after.
        {sixty, 10, 40, 2, {{5, 13, '\\'}, {6, 14, '+'}}, 6, 1},
        {sixty, 10, 75, 2, {{5, 13, 0}}, 5, 0},
        {sixty, 10, 40, 3, {{5, 13, '\\'}, {6, 14, '\\'}, {7, 14, 0}}, 7, 0},
        {sixty, 10, 40, 1, {{5, 13, '+'}}, 5, 1},
        // Points line up: "1.5" starts 2 further right; "12345.6" where it is.
        {"1.5", 10, 40, 2, {{5, 12, 0}}, 5, 0},
        {"-12." + digits(40), 10, 30, 4, {{5, 10, '\\'}, {6, 14, '\\'}, {7, 14, 0}}, 7, 0},
        {"12345." + digits(40), 0, 30, 2, {{5, 0, '\\'}, {6, 6, 0}}, 6, 0},
        // Text that fills the row exactly is written whole.
        {digits(27), 10, 40, 1, {{5, 13, 0}}, 5, 0},
        {digits(28), 10, 40, 1, {{5, 13, '+'}}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " col " + std::to_string(c.col) + " max " + std::to_string(c.max_col));
        WrappedLayout layout = layout_wrapped_text(5, c.col, c.max_col, c.text.c_str(), c.row_limit);
        EXPECT_EQ(layout.result, c.result);
        EXPECT_EQ(layout.last_row, c.last_row);
        // The sizes must agree before the loop indexes both vectors; a mismatch ends the whole
        // test here.
        ASSERT_EQ(layout.pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const WrappedPiece& p = layout.pieces[i];
            EXPECT_EQ(p.row, c.pieces[i].row) << i;
            EXPECT_EQ(p.column, c.pieces[i].column) << i;
            // A piece expected without a marker needs no check here: written_text keeps its last
            // character, so a stray marker would make the joined text differ from the input.
            if (c.pieces[i].marker) {
                EXPECT_EQ(p.text.back(), c.pieces[i].marker) << i;
            }
            // The last column used never passes max_col (the marker sits on it).
            EXPECT_LE(p.column + static_cast<int>(p.text.size()) - 1, c.max_col) << i;
        }
        // Every character once and in order (the cut text is a prefix).
        std::string written = written_text(layout);
        if (c.result == 0) {
            EXPECT_EQ(written, c.text);
        } else {
            EXPECT_EQ(c.text.compare(0, written.size(), written), 0);
        }
    }
}

namespace {
// The text is held as a std::string, so it can still be compared after the writer's own buffer is
// gone.
struct TextCall { int16_t row, col, color; std::string text; };
std::vector<TextCall> text_calls;
void record_text(int16_t row, int16_t col, int16_t color, const char* text)
{
    text_calls.push_back({row, col, color, text});
}
}  // namespace

TEST(WrappedText, WritesThroughTheTextScreenAndMovesTheRowCounter)
{
    auto saved = text_write_at;
    text_write_at = record_text;
    text_calls.clear();
    int16_t row = 3;
    const std::string sixty = digits(60);
    EXPECT_EQ(write_wrapped_text(row, 10, 40, 17, sixty.c_str(), 2), 1);
    // Restored before the first ASSERT, which returns from the test on failure and would leave the
    // recorder installed for later tests.
    text_write_at = saved;
    // The counter ends on the last row written, not the one after it: two rows from 3 leave it at
    // 4.
    EXPECT_EQ(row, 4);
    ASSERT_EQ(text_calls.size(), 2u);
    EXPECT_EQ(text_calls[0].row, 3);
    EXPECT_EQ(text_calls[0].col, 13);
    EXPECT_EQ(text_calls[0].color, 17);
    EXPECT_EQ(text_calls[0].text, sixty.substr(0, 27) + "\\");
    EXPECT_EQ(text_calls[1].row, 4);
    EXPECT_EQ(text_calls[1].col, 14);
    EXPECT_EQ(text_calls[1].text, sixty.substr(27, 26) + "+");
}

namespace {

// Runs body in a child process inside a fresh scratch directory with the
// subdirectories cwd, prog (the program's), share/pelgrave (the data
// directory of an install tree there), path1, path2 and cwd/sub; the working
// directory is cwd.  body gets the scratch path and returns "" when its
// checks held.
template <class Body>
void in_search_fixture(Body body)
{
    test_support::in_scratch_process("find", [&](const std::string& root) -> std::string {
        for (const char* d : {"/cwd/sub", "/prog", "/" PELGRAVE_DATA_SUBDIR, "/path1", "/path2"})
            std::filesystem::create_directories(root + d);
        if (chdir((root + "/cwd").c_str()) != 0) return "cannot enter " + root + "/cwd";
        set_module_file_name((root + "/prog/pelgrave").c_str());
        // One entry ends in a slash and the other does not, so the search must add a separator
        // only where it is lacking.
        set_test_environment("PATH", (root + "/path1/:" + root + "/path2").c_str());
        return body(root);
    });
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before any
// search looks for it.
void make_file(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(FindFileOnPath, SearchesCurrentProgramAndPathDirectoriesInOrder)
{
    in_search_fixture([](const std::string& root) {
        // Most names also exist in a directory that comes later in the search, so a wrong order
        // yields a different path instead of a miss.
        make_file(root + "/path2/only_path2.map");
        make_file(root + "/path1/both.map");
        make_file(root + "/path2/both.map");
        make_file(root + "/prog/prog.map");
        make_file(root + "/" PELGRAVE_DATA_SUBDIR "/prog.map");
        make_file(root + "/path1/prog.map");
        make_file(root + "/" PELGRAVE_DATA_SUBDIR "/installed.map");
        make_file(root + "/path1/installed.map");
        make_file(root + "/cwd/here.map");
        make_file(root + "/path1/here.map");
        make_file(root + "/cwd/sub/deep.map");
        make_file(root + "/cwd/deep.map");
        make_file(root + "/path1/abs.map");
        std::filesystem::create_directories(root + "/path1/adir.map");
        struct Case { int16_t curdir; std::string name; std::string expected; };
        const Case cases[] = {
            {0, "only_path2.map", root + "/path2/only_path2.map"},
            {0, "both.map", root + "/path1/both.map"},          // PATH order; "path1/" gives no "//"
            {0, "prog.map", root + "/prog/prog.map"},            // the program's directory first
            {0, "installed.map", root + "/" PELGRAVE_DATA_SUBDIR "/installed.map"},   // then share/pelgrave, then PATH
            {0, "here.map", root + "/cwd/here.map"},             // the current directory first
            {0, "sub/deep.map", root + "/cwd/sub/deep.map"},
            {1, "sub/deep.map", root + "/cwd/deep.map"},         // curdir: the name alone, here
            {1, root + "/nowhere/deep.map", root + "/cwd/deep.map"},
            {0, root + "/path2/both.map", root + "/path2/both.map"},   // an absolute name itself
            {0, root + "/nowhere/abs.map", root + "/path1/abs.map"},   // missing: its name goes on
            {0, "\\nowhere\\abs.map", root + "/path1/abs.map"},
            {0, "missing.map", ""},
            {0, "adir.map", ""},                                 // directories are not files
        };
        std::string failures;
        for (const Case& c : cases) {
            // The search reads curdir as a global, so it is set anew for each case.
            curdir = c.curdir;
            // The junk shows that a miss really empties the buffer, as the cases expecting ""
            // require.
            char result[path_buffer_size] = "junk";
            find_file_on_path(c.name.c_str(), result);
            if (c.expected != result)
                failures += c.name + " curdir " + std::to_string(c.curdir) + ": [" + result + "]\n";
        }
        return failures;
    });
}
