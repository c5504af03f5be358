// The loader: header lines, the condensed text, the block's capacities, the
// debug dump and the image set-ups.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "files/keyword_rows_view.h"
#include "services/palette.h"
#include "state/keyword_state.h"
#include "frm_fixture.h"

namespace {
using namespace frm_test;

class Loader : public FrmTest {};

TEST_F(Loader, HeaderLines)
{
    const std::string n18(18, 'n'), n19(19, 'n'), n30 = "abcdefghijklmnopqrstuvwxyz0123";
    struct Case {
        std::string file, name;
        int16_t report;
        int16_t result;
        std::string shown;
        int16_t symmetry;
    } cases[] = {
        {n18 + " {\nz\n}\n", n18, 0, 0, "", 0},
        {n19 + " {\nz\n}\n", n19, 0, 1, "Formula name has too many characters:\n   " + n19 + "\n", 0},
        {n30 + " {\nz\n}\n", n30, 0, 1, "Formula name has too many characters:\n   " + n30.substr(0, 25) + "\n", 0},
        {"t (xaxis) {\nz\n}\n", "t", 0, 0, "", 1},
        {"t ( x a x i s _ n o p a r m ) {\nz\n}\n", "t", 0, 0, "", -1},
        {"t (Pi_Sym) {\nz\n}\n", "t", 0, 0, "", 5},
        {"t (xaxis {\nz\n}\n", "t", 0, 1, "Didn't find matching ')' in symmetry declaration\n", 0},
        {"t (round) {\nz\n}\n", "t", 0, 0, "", 0},
        {"t (round) {\nz\n}\n", "t", 1, 0, "Symmetry below is invalid, will use NOSYM:\n   ROUND\n", 0},
        {"t [maxiter=77 {\nz\n}\n", "t", 1, 1, "Didn't find matching ')' in symmetry declaration\n", 0},
        {"t {\n}\n", "t", 0, 1, "Formula has no executable instructions\n\n", 0},
        // The search says what it missed; the loader adds nothing.
        {"u {\nz\n}\n", "t", 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        use_file(c.file);
        current_symmetry = 77;
        testing::internal::CaptureStdout();
        EXPECT_EQ(load(c.name.c_str(), c.report), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown, c.shown);
        if (c.result == 0) {
            EXPECT_EQ(current_symmetry, c.symmetry);
        }
        EXPECT_EQ(current_type_entry->orbit_step == formula_orbit, c.result == 0);
        if (c.result) {
            EXPECT_EQ(current_type_entry->orbit_step, formula_fail_stub);
        }
    }
}

TEST_F(Loader, HeaderReaderStopsAtLineBreaksAndTheEnd)
{
    struct Case {
        const char* header;
        int16_t report, result;
        const char* shown;
    } cases[] = {
        {"t (xaxis\n) {", 0, 0, "No '{' found on first line\n"},
        {"t [maxiter=5\n] {", 1, 0, "No '{' found on first line\n"},
        {"t [maxiter=5\n] {", 0, 0, "No '{' found on first line\n"},
        {"t\n{", 0, 0, "No '{' found on first line\n"},
        {"t (xaxis", 0, 0, "Unexpected EOF!\n"},
        {"t [maxiter=9 \x1a] {", 1, 0, "Unexpected EOF!\n"},
        {"t (xaxis) [abc] {", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        write_file(path("h.frm"), c.header);
        FILE* f = std::fopen(path("h.frm").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_formula_header(f, c.report), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
        std::fclose(f);
    }
}

TEST_F(Loader, BracketedSettingsOnlyFromTheChooser)
{
    use_file("t (XAXIS) [maxiter=500 inside=0] {\nz\n}\n");
    maxiter = 150;
    inside = 1;
    EXPECT_EQ(load("t", 0), 0) << shown;
    EXPECT_EQ(maxiter, 150);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(load("t", 1), 0) << shown;
    EXPECT_EQ(maxiter, 500);
    EXPECT_EQ(inside, 0);
}

// A file name in the brackets is kept whole, past 29 characters, and may be
// quoted: its blanks, "]" and "{" end no setting and open no body, when the
// settings are read and when they are passed over.
TEST_F(Loader, BracketedFileNamesAreWholeAndMayBeQuoted)
{
    std::filesystem::create_directories(path("my maps"));
    std::string map;
    for (int k = 0; k < 256; ++k)
        map += std::to_string(k) + " 0 " + std::to_string(255 - k) + "\n";
    write_file(path("my maps/a]{b.map"), map);
    use_file("t (XAXIS) [map=\"" + path("my maps/a]{b.map") + "\" maxiter=77] {\nz\n}\n");
    maxiter = 150;
    map_file_name[0] = '\0';
    EXPECT_EQ(load("t", 0), 0) << shown;
    EXPECT_EQ(maxiter, 150);
    EXPECT_EQ(load("t", 1), 0) << shown;
    EXPECT_EQ(maxiter, 77);
    EXPECT_EQ(std::string(map_file_name), path("my maps/a]{b.map"));
    EXPECT_EQ(color_palette[1][2], 254 >> 2);
}

// A symmetry word keeps its first 19 characters and a bracketed setting
// its first 29, however long the header's text.
TEST_F(Loader, HeaderTextsStopAtTheirBounds)
{
    use_file("t (" + std::string(60, 'q') + ") {\nz\n}\n");
    EXPECT_EQ(load("t", 1), 0) << shown;
    EXPECT_EQ(shown, "Symmetry below is invalid, will use NOSYM:\n   " + std::string(19, 'Q') + "\n");
    EXPECT_EQ(current_symmetry, 0);
    // "inside=" and 22 zeros are the 29 characters kept: the 1 after them
    // is dropped.
    use_file("t [inside=" + std::string(40, '0') + "1] {\nz\n}\n");
    inside = 5;
    EXPECT_EQ(load("t", 1), 0) << shown;
    EXPECT_EQ(inside, 0);
}

TEST_F(Loader, CondensedTextAndCapacities)
{
    ASSERT_EQ(load_body("; leading comment\n\n  z = pixel:\n  z = z*z + pixel\n  |z| <= 4"), 0) << shown;
    EXPECT_STREQ(formula_text, "z=pixel:z=z*z+pixel,|z|<=4");
    // Work entries: 17 (statement separators and the end included); variables 19 + the constant 4.
    EXPECT_EQ(Max_Ops, 17 + 4);
    EXPECT_EQ(Max_Args, 20 + 4);
    EXPECT_EQ(formula_memory->load_refs.size(), static_cast<size_t>(21 * 0.8));
    EXPECT_EQ(formula_memory->store_refs.size(), 10u);
}

TEST_F(Loader, TooManyTokenCharactersIsCode11)
{
    // 234 statements of 34 characters, 233 "," and the "}": 8,190 token
    // characters load; one more is refused with code 11.
    const std::string name(32, 'v');
    std::string body;
    for (int i = 0; i < 234; ++i) body += name + "=1\n";
    use_file("t {" + body + "}\n");
    EXPECT_EQ(load("t"), 0) << shown;
    EXPECT_EQ(std::strlen(formula_text), 8189u);   // the text holds no "}"
    body.replace(body.size() - 2, 1, "12");
    // The message names the formula as its file writes it, and the file.
    use_file("TooBig {" + body + "}\n");
    EXPECT_NE(load("toobig"), 0);
    EXPECT_EQ(shown, "Formula is too large: TooBig in " + path("t.frm") + "\n");
    // A 70,000-character body: the count does not wrap.
    std::string big = "z = 1";
    while (big.size() < 70000) big += "+1";
    EXPECT_NE(load_body(big), 0);
    EXPECT_EQ(shown, "Formula is too large: t in " + path("t.frm") + "\n");
}

// A stream of a 4 GiB entry made on demand: `head`, then `pattern` over
// and over.  It keeps the furthest byte any read reached.
struct EndlessEntry {
    std::string head, pattern;
    int64_t position = 0, furthest = 0;
    static constexpr int64_t size = int64_t(1) << 32;

    static ssize_t read(void* cookie, char* buffer, size_t count)
    {
        auto* e = static_cast<EndlessEntry*>(cookie);
        size_t n = 0;
        for (; n < count && e->position < size; ++n, ++e->position) {
            const int64_t p = e->position;
            buffer[n] = p < int64_t(e->head.size())
                            ? e->head[size_t(p)]
                            : e->pattern[size_t((p - int64_t(e->head.size())) % int64_t(e->pattern.size()))];
        }
        e->furthest = std::max(e->furthest, e->position);
        return ssize_t(n);
    }
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* e = static_cast<EndlessEntry*>(cookie);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? e->position : size;
        e->position = base + *offset;
        *offset = e->position;
        return 0;
    }
};

TEST_F(Loader, AnEntryPastTheTextLimitIsRefusedWithoutReadingTheRest)
{
    const struct {
        const char* what;
        std::string head, pattern;
    } rows[] = {
        {"endless statements", "big {\n", "z = z*z + c + 1.5\n"},
        {"an endless name", "big {\nz = ", "abcdefgh"},
        {"an endless number", "big {\nz = 1", "2345678"},
        {"statements among endless comments", "big {\n", "z = z + 1 ; a comment of some length\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EndlessEntry entry{row.head, row.pattern};
        FILE* s = fopencookie(&entry, "r", cookie_io_functions_t{EndlessEntry::read, nullptr, EndlessEntry::seek, nullptr});
        ASSERT_NE(s, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PrepareFormula(s, 0), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Formula is too large\n");
        std::fclose(s);
        // The limit is 8,190 characters of tokens: a few times that is read
        // (and the stream's buffer), never the rest.
        EXPECT_LT(entry.furthest, 256 * 1024);
    }
}

TEST_F(Loader, DebugDumpOfTheCondensedText)
{
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    debugflag = 96;
    use_file("sym (origin) {\n z = 1 + pixel\n}\nplain {\n z\n}\n");
    EXPECT_EQ(load("sym"), 0) << shown;
    EXPECT_EQ(load("plain"), 0) << shown;
    const std::string dump = read_file(path("debugfrm.txt"));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(dump, "sym\nORIGIN\n   z=1+pixel\nplain\n   z\n");
}

TEST_F(Loader, ImageSetupsPickTheArithmetic)
{
    use_file("t {\nz = z*z + pixel\n}\n");
    std::snprintf(formulaname, sizeof formulaname, "t");
    current_type_entry = &fractalspecific[72];
    EXPECT_EQ(formula_setup_integer(), 1);
    EXPECT_EQ(arith_mode, ARITH_FIXED);
    current_type_entry = &fractalspecific[73];
    fpu_type = 0;
    EXPECT_EQ(formula_setup_float(), 1);
    EXPECT_EQ(arith_mode, ARITH_MEFLOAT);
    fpu_type = 387;
    EXPECT_EQ(formula_setup_float(), 1);
    EXPECT_EQ(arith_mode, ARITH_DOUBLE);
    formulaname[0] = 0;
    batch = 0;   // a batch run would end here
    EXPECT_EQ(formula_setup_float(), 0);
    EXPECT_EQ(current_type_entry->orbit_step(nullptr, nullptr, nullptr), 1);
}
}  // namespace
