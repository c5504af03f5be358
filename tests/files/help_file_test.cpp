// The shipped help file, the help compiler's errors and the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "files/help_core/help_document.h"
#include "files/help_core/help_labels.h"
#include "files/help_core/help_text.h"
#include "files/help_printer.h"
#include "files/help_reader.h"
#include "files/help_test_support.h"
#include "formulas/type_table.h"
#include "platform/headless.h"

namespace {

using namespace help_test;

// Checks the compiled help file through the reader's own calls, and the compiler and reader on
// small inputs. The helpers decode a topic: topic_text fetches its bytes, links_of and first_word
// walk them token by token. Tests on ShippedHelp open the built kelvaron.hlp; HelpReaderFiles
// compiles a two-label fixture, and its tests change bytes at known offsets and look at the result
// code, help_is_open and the message boxes. The open help file and the headless event log are
// shared state, so the log is cleared before boxes are compared.
std::vector<std::string> box_texts()
{
    std::vector<std::string> out;
    for (const auto& e : headless::events_of(headless::EventKind::Box))
        out.push_back(e.text);
    return out;
}

// Asks for 70000 bytes, more than the two-byte length field of a topic can state. The call returns
// the length still there less the bytes asked for, so a 100-byte text gives -69900 and the buffer
// shrinks to 100.
std::vector<uint8_t> topic_text(int16_t topic)
{
    std::vector<uint8_t> text(70000);
    const int32_t left = help_read_topic_text(topic, 0, static_cast<int32_t>(text.size()), text.data());
    text.resize(static_cast<size_t>(static_cast<int32_t>(text.size()) + left));
    return text;
}

struct LinkSeen {
    int16_t topic;
    int32_t at;
    // The three words after the link's code: target topic, offset into its text and printed page,
    // which is 0xFFFF where the link has none.
    uint16_t target, offset, page;
};

// Steps by whole tokens, so a byte 3 that is an operand or a literal is not taken for the start of
// a link.
std::vector<LinkSeen> links_of(int16_t topic, const std::vector<uint8_t>& text)
{
    std::vector<LinkSeen> out;
    int32_t k = 0;
    while (k < static_cast<int32_t>(text.size())) {
        int32_t size;
        int16_t width;
        const int16_t kind = help_scan_token(text.data() + k, static_cast<int32_t>(text.size()) - k, &size, &width);
        if (kind == HELP_TOK_END)
            break;
        if (kind == HELP_TOK_LINK)
            out.push_back(LinkSeen{topic, k, help_link_word(text.data() + k, 0), help_link_word(text.data() + k, 1),
                                   help_link_word(text.data() + k, 2)});
        k += size;
    }
    return out;
}

// The first word of a text from an offset.
std::string first_word(const std::vector<uint8_t>& text, int32_t offset)
{
    int32_t k = offset;
    while (k < static_cast<int32_t>(text.size())) {
        int32_t size;
        int16_t width;
        // Document mode steps over text meant for the screen alone, so the word found is one the
        // printed page shows.
        const int16_t kind =
            help_find_token(HELP_MODE_DOCUMENT, text.data() + k, static_cast<int32_t>(text.size()) - k, &size, &width);
        if (kind == HELP_TOK_END)
            break;
        if (kind == HELP_TOK_WORD)
            return std::string(reinterpret_cast<const char*>(text.data() + k), static_cast<size_t>(size));
        // A link can be the first thing at the target. Its text starts after the code and three
        // words, 7 bytes, and the closing code makes 8, so a 10-byte link holds 2 letters.
        if (kind == HELP_TOK_LINK)
            return std::string(reinterpret_cast<const char*>(text.data() + k + 7), static_cast<size_t>(size - 8));
        k += size;
    }
    return {};
}

class ShippedHelp : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        ASSERT_EQ(help_open_path(PELGRAVE_BINARY_DIR "/kelvaron.hlp"), 0);
        // A missing file also returns 0 from the open, so this is the check that a file is really
        // there.
        ASSERT_TRUE(help_is_open());
    }
    void TearDown() override { help_close(); }
};

TEST_F(ShippedHelp, EveryLabelAndLinkResolvesAndThePagesCoverEachTopicOnce)
{
    for (const HelpLabelInfo& info : help_label_registry) {
        int16_t topic;
        uint16_t offset;
        ASSERT_TRUE(help_label_place(info.number, &topic, &offset)) << info.name;
        // The + 1 allows a label at the very end of its topic, where no text follows.
        EXPECT_LT(offset, topic_text(topic).size() + 1) << info.name;
    }
    for (int16_t t = 0; t < static_cast<int16_t>(help_file.topic_count); ++t) {
        const std::vector<uint8_t> text = topic_text(t);
        std::vector<HelpPageRecord> pages;
        std::string title;
        ASSERT_TRUE(help_read_topic_pages(t, pages, title)) << t;
        EXPECT_FALSE(title.empty());
        // Pages follow each other from the start to the end of the text.
        uint32_t expected = 0;
        for (const HelpPageRecord& p : pages) {
            // A gap or an overlap between pages fails here: after a first page of 300 bytes the
            // second has to start at 300.
            EXPECT_EQ(p.offset, expected) << title;
            expected = p.offset + p.length;
            // Drawn with room for any number of rows, a page stays on rows 2-23.
            int16_t deepest = -1;
            // With a limit of 1000 rows the layout does not stop at the page end, so an overlong
            // page shows up in deepest. Blank runs may pass the right edge by up to 80 columns;
            // words and links may not.
            help_layout_page(text.data() + p.offset, p.length, p.margin, 1000, [&](const HelpPlacement& at) {
                deepest = std::max(deepest, at.row);
                EXPECT_LE(at.column + at.width, HELP_PAGE_COLUMNS + (at.kind == HELP_TOK_SPACES ? 80 : 0)) << title;
            });
            EXPECT_LT(deepest, HELP_PAGE_ROWS) << title;
        }
        EXPECT_EQ(expected, text.size()) << title;
        EXPECT_TRUE(help_text_is_whole(text.data(), static_cast<int32_t>(text.size()))) << title;
        for (const LinkSeen& l : links_of(t, text)) {
            // The special targets are compared as signed values, so the unsigned word is cast
            // first; what remains after them must be a real topic number.
            const int16_t target = static_cast<int16_t>(l.target);
            if (target == HELP_TARGET_PRINT || target == HELP_TARGET_NOTHING)
                continue;
            ASSERT_GE(target, 0) << title;
            ASSERT_LT(target, help_file.topic_count) << title;
            EXPECT_LE(l.offset, topic_text(target).size()) << title;
        }
    }
    // The index offers the print link, whose text names the file it writes.
    int16_t index;
    uint16_t offset;
    ASSERT_TRUE(help_label_place(HS_INDEX, &index, &offset));
    const std::vector<uint8_t> index_text = topic_text(index);
    bool print_link = false;
    for (const LinkSeen& l : links_of(index, index_text)) {
        if (static_cast<int16_t>(l.target) != HELP_TARGET_PRINT)
            continue;
        print_link = true;
        int32_t size;
        int16_t width;
        // LinkSeen keeps no size, so the token is scanned again to cut its text out.
        help_scan_token(index_text.data() + l.at, static_cast<int32_t>(index_text.size()) - l.at, &size, &width);
        const std::string link_text(reinterpret_cast<const char*>(index_text.data() + l.at + 7),
                                    static_cast<size_t>(size - 8));
        EXPECT_NE(link_text.find(help_viewer_document), std::string::npos) << link_text;
    }
    EXPECT_TRUE(print_link);
}

TEST_F(ShippedHelp, TheTypeTableNamesRegistryLabelsAndEachFormulaLabelGivesItsLines)
{
    // Gives -1 for a number that is not in the registry, which the checks below report as a
    // failure under the type's name.
    auto kind_of = [](int16_t number) -> int {
        for (const HelpLabelInfo& info : help_label_registry)
            if (info.number == number)
                return info.kind;
        return -1;
    };
    for (int k = 0; k < num_fractal_types; ++k) {
        const FractalTypeEntry& row = fractalspecific[k];
        const int type_kind = kind_of(row.type_help_topic);
        EXPECT_TRUE(type_kind == HELP_KIND_TYPE || type_kind == HELP_KIND_TYPE_FORMULA) << row.name;
        // A negative help_formula means the type has no formula label to look up.
        if (row.help_formula >= 0) {
            const int formula_kind = kind_of(row.help_formula);
            EXPECT_TRUE(formula_kind == HELP_KIND_FORMULA || formula_kind == HELP_KIND_TYPE_FORMULA) << row.name;
        }
    }
    for (const HelpLabelInfo& info : help_label_registry) {
        if (info.kind != HELP_KIND_FORMULA && info.kind != HELP_KIND_TYPE_FORMULA)
            continue;
        uint8_t buffer[2000];
        const int32_t left = help_read_label_text(info.number, 0, sizeof buffer, buffer);
        // A negative return means the text ended before the buffer was full: -1400 leaves 600
        // valid bytes of 2000. Otherwise all 2000 are valid.
        const int32_t got = left < 0 ? static_cast<int32_t>(sizeof buffer) + left : static_cast<int32_t>(sizeof buffer);
        int lines = 0;
        const std::string shown = help_formula_lines(buffer, got, 16, &lines);
        EXPECT_GE(lines, 1) << info.name;
        EXPECT_LE(lines, 16) << info.name;
        EXPECT_FALSE(shown.empty()) << info.name;
    }
}

// A printed page number is tested by content: the first word at the link's target has to occur on
// that page of the document.
TEST_F(ShippedHelp, PrintedReferencesNameThePageOfTheirTargetAndARebuildIsIdentical)
{
    const std::string doc_path = scratch_dir() + "/shipped.doc";
    ASSERT_EQ(help_print_document(doc_path.c_str(), nullptr, 0), 1);
    const std::string doc = read_file(doc_path);
    const std::vector<std::string> pages = document_pages(doc);
    ASSERT_EQ(static_cast<int>(pages.size()), help_file.document_pages);
    int checked = 0;
    for (int16_t t = 0; t < static_cast<int16_t>(help_file.topic_count); ++t)
        for (const LinkSeen& l : links_of(t, topic_text(t))) {
            if (l.page == 0xFFFF)
                continue;
            // Page numbers start at 1, so page n is pages[n - 1]; the range is asserted before
            // that lookup.
            ASSERT_GE(l.page, 1);
            ASSERT_LE(l.page, pages.size());
            const std::string word = first_word(topic_text(static_cast<int16_t>(l.target)), l.offset);
            ASSERT_FALSE(word.empty());
            EXPECT_NE(pages[l.page - 1].find(word), std::string::npos) << word << " on page " << l.page;
            ++checked;
        }
    // Guards against a loop that skipped nearly all links and so proved little.
    EXPECT_GT(checked, 50);
    // Lines never end in a blank.
    EXPECT_EQ(doc.find(" \n"), std::string::npos);

    // The compiler run again on the sources gives the same bytes.
    std::vector<HelpSourceFile> sources;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(PELGRAVE_SOURCE_DIR "/data/help"))
        if (e.path().extension() == ".hsrc")
            files.push_back(e.path());
    // directory_iterator gives no fixed order, and the rebuilt bytes are compared with the shipped
    // ones, so the sources go in by sorted path.
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        sources.push_back(HelpSourceFile{f.filename().string(), read_file(f.string())});
    const HelpCompileResult again = help_compile(sources);
    ASSERT_TRUE(again.errors.empty());
    const std::string shipped = read_file(PELGRAVE_BINARY_DIR "/kelvaron.hlp");
    // Wrapped in EXPECT_TRUE, so a mismatch does not print both files byte by byte.
    EXPECT_TRUE(again.file == std::vector<uint8_t>(shipped.begin(), shipped.end()));
}

// ---- Compiler errors ----
TEST(HelpCompiler, EachErrorFromASmallBadSource)
{
    const std::string long_doc(2100, 'x');
    std::string many_lines;
    // 17 lines, one over the 16 allowed. The blanks after the bar make them formula lines; text
    // with no blank in front gives none, as another row shows.
    for (int k = 0; k < 17; ++k)
        many_lines += "|    line " + std::to_string(k) + "\n";
    struct Case {
        const char* what;
        std::string source;
        // 1 in the two rows about formula labels, so that L1 is judged as one; -1 in the others.
        int formula_from;
        const char* error;
    } cases[] = {
        {"registry label missing", "~topic A\n~label L0\ntext\n", -1, "registry label L1 is missing"},
        {"label given twice", "~topic A\n~label L0\n~label L1\n~label L1\n", -1, "label L1 is given twice"},
        {"unknown link target", "~topic A\n~label L0\n~label L1\n{go|L7}\n", -1, "unknown link target L7"},
        {"page over 2000 bytes", "~topic A\n~label L0\n~label L1\n~doc\n" + long_doc + "\n~enddoc\n", -1,
         "longer than 2000 bytes"},
        {"formula label gives nothing", "~topic A\n~label L0\n~label L1\nno blank in front\n", 1, "gives no lines"},
        {"formula label too long", "~topic A\n~label L0\n~label L1\n" + many_lines, 1, "more than 16 lines"},
        {"contents title over 80", "~topic A\n~label L0\n~label L1\n~contents 1 | " + std::string(81, 't') + " | L0\n",
         -1, "longer than 80"},
    };
    for (const Case& c : cases) {
        const HelpCompileResult r = compile(c.source, 2, c.formula_from);
        EXPECT_TRUE(r.file.empty()) << c.what;
        bool found = false;
        // One matching message is enough, as a bad source may raise others beside it.
        for (const std::string& e : r.errors)
            found = found || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (r.errors.empty() ? "no error" : r.errors.front());
    }
    // The same source made good compiles.
    EXPECT_TRUE(compile("~topic A\n~label L0\n~label L1\n|    z = 1\n", 2, 1).errors.empty());
}

// A source that an editor began with a byte-order mark compiles as the same
// source without it: its first line is still a directive.
TEST(HelpCompiler, AByteOrderMarkAtTheStartIsNoText)
{
    const std::string source = "~topic A\n~label L0\n~label L1\ntext\n";
    const HelpCompileResult plain = compile(source, 2);
    ASSERT_TRUE(plain.errors.empty()) << plain.errors.front();
    const HelpCompileResult marked = compile("\xEF\xBB\xBF" + source, 2);
    EXPECT_TRUE(marked.errors.empty()) << marked.errors.front();
    EXPECT_TRUE(marked.file == plain.file);
}

// ---- Reader ----
TEST(HelpReader, TokensHyphensEmptyLinksAndZeroBytes)
{
    // size counts the bytes a token takes in the text, width the columns it draws. They differ
    // where codes are involved: in a, 1, blank, b the 1 makes the blank a literal part of the
    // word, so 4 bytes draw 3 columns; code 8 with operand 12 is 2 bytes and 12 columns; the 8
    // bytes around a link's text draw nothing.
    struct Case {
        const char* what;
        std::vector<uint8_t> text;
        int16_t kind;
        int32_t size;
        int16_t width;
    } cases[] = {
        {"hyphen between letters ends the word after it", {'a', 'b', '-', 'c', 'd'}, HELP_TOK_WORD, 3, 3},
        {"hyphen after a blank does not", {'-', 'c', 'd', ' '}, HELP_TOK_WORD, 3, 3},
        {"hyphen after a hyphen does not", {'a', '-', '-', 'b'}, HELP_TOK_WORD, 2, 2},
        {"byte 0 ends a word", {'a', 'b', 0, 'c'}, HELP_TOK_WORD, 2, 2},
        {"empty link", {3, 1, 0, 2, 0, 0xFF, 0xFF, 3, 'x'}, HELP_TOK_LINK, 8, 0},
        {"link text", {3, 1, 0, 2, 0, 0xFF, 0xFF, 'g', 'o', 3}, HELP_TOK_LINK, 10, 2},
        {"blank run", {' ', ' ', ' ', 'a'}, HELP_TOK_SPACES, 3, 3},
        {"code 8", {8, 12, 'a'}, HELP_TOK_SPACES, 2, 12},
        {"paragraph", {2, 4, 6, 'a'}, HELP_TOK_PARAGRAPH, 3, 0},
        {"literal in a word", {'a', 1, ' ', 'b', ' '}, HELP_TOK_WORD, 4, 3},
    };
    for (const Case& c : cases) {
        // Both start at -1, a value no row expects, so an output the scanner leaves unset shows.
        int32_t size = -1;
        int16_t width = -1;
        EXPECT_EQ(help_scan_token(c.text.data(), static_cast<int32_t>(c.text.size()), &size, &width), c.kind) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
    }
    // The hyphen word after "ab-": the rest is its own word.
    const uint8_t rest[] = {'c', 'd'};
    int32_t size;
    int16_t width;
    EXPECT_EQ(help_scan_token(rest, 2, &size, &width), HELP_TOK_WORD);
    EXPECT_EQ(size, 2);
    // The other medium's block is skipped whole.
    const uint8_t blocks[] = {5, 'd', 'o', 'c', 5, 'x'};
    // On the screen both marks and the three letters go as one token of 5 bytes; in the document
    // the mark alone is the token, 1 byte, and doc follows as text.
    EXPECT_EQ(help_find_token(HELP_MODE_SCREEN, blocks, 6, &size, &width), HELP_TOK_DOC_MARK);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(help_find_token(HELP_MODE_DOCUMENT, blocks, 6, &size, &width), HELP_TOK_DOC_MARK);
    EXPECT_EQ(size, 1);
    // Only x is left on the screen, width 1; the document has doc and x, width 4.
    EXPECT_EQ(help_measure_line(HELP_MODE_SCREEN, blocks, 6), 1);
    EXPECT_EQ(help_measure_line(HELP_MODE_DOCUMENT, blocks, 6), 4);
}

class HelpReaderFiles : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override
    {
        help_close();
        headless::reset();
    }
    // One topic with two labels. The first line is 20 characters and a line end, which puts L1 at
    // offset 21; the tests below count on that and on the field offsets of this exact source.
    std::vector<uint8_t> fixture()
    {
        const HelpCompileResult r = compile("~topic A\n~label L0\n|0123456789abcdefghij\n~label L1\n|tail\n"
                                            "~contents | A | L0\n",
                                            2);
        EXPECT_TRUE(r.errors.empty());
        return r.file;
    }
};

TEST_F(HelpReaderFiles, SignatureVersionAndShortReads)
{
    std::vector<uint8_t> bad_signature = fixture();
    // Byte 2 is the low half of the second signature word, little-endian, so 0xAFBC turns into
    // 0xAFBD.
    bad_signature[2] = 0xBD;
    std::vector<uint8_t> bad_version = fixture();
    bad_version[4] = 101;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int16_t result;
        const char* message;
    } cases[] = {
        {"second word not 0xAFBC", bad_signature, -2, "Invalid help signature in KELVARON.HLP!\n"},
        {"version 101", bad_version, -2, "Wrong help version in KELVARON.HLP!\n"},
    };
    for (const Case& c : cases) {
        headless::clear_events();
        EXPECT_EQ(help_open_path(write_file("bad.hlp", c.file).c_str()), c.result) << c.what;
        EXPECT_FALSE(help_is_open()) << c.what;
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message}) << c.what;
    }
    headless::clear_events();
    // A missing file returns 0 like a good open, unlike the -2 for a bad one; help_is_open and the
    // message tell the cases apart.
    EXPECT_EQ(help_open_path((scratch_dir() + "/none.hlp").c_str()), 0);
    EXPECT_FALSE(help_is_open());
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"Help Files aren't in KELVARON.EXE, and couldn't find KELVARON.HLP!\n"});

    ASSERT_EQ(help_open_path(write_file("good.hlp", fixture()).c_str()), 0);
    const int32_t length = static_cast<int32_t>(topic_text(0).size());
    uint8_t buffer[100];
    // The fixture's text has no #, so a changed byte shows a copy and a kept one shows none.
    std::memset(buffer, '#', sizeof buffer);
    // 10 bytes were left and 100 asked for: 10 - 100 = -90.
    EXPECT_EQ(help_read_topic_text(0, length - 10, 100, buffer), -90);
    EXPECT_EQ(buffer[10], '#');   // 10 copied, the rest untouched
    EXPECT_NE(buffer[9], '#');
    // A label's text starts at the label.
    EXPECT_EQ(help_read_label_text(1, 0, 4, buffer), length - 21 - 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "tail");
}

// The first pass, front to back, sets the reference; a later read must give the same bytes
// whatever was read before it.
TEST_F(HelpReaderFiles, ReadsInAnyOrderGiveTheSameBytes)
{
    ASSERT_EQ(help_open_path(PELGRAVE_BINARY_DIR "/kelvaron.hlp"), 0);
    std::vector<std::vector<uint8_t>> texts;
    for (int16_t t = 0; t < int16_t(help_file.topic_count); ++t)
        texts.push_back(topic_text(t));
    ASSERT_GE(texts.size(), 3u);
    // Again backwards, each twice, and one topic in pieces out of order,
    // each piece read twice.
    for (int16_t t = int16_t(texts.size() - 1); t >= 0; --t)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(topic_text(t), texts[size_t(t)]) << t;
    const std::vector<uint8_t>& whole = texts[0];
    // The offsets step back, repeat, and take the neighbours 33 and 40 in reverse. The guard below
    // skips a piece that would pass the end of the text.
    for (int32_t at : {40, 0, 7, 7, 33, 14, 0}) {
        if (at + 7 > int32_t(whole.size()))
            continue;
        for (int k = 0; k < 2; ++k) {
            uint8_t piece[7];
            help_read_topic_text(0, at, 7, piece);
            EXPECT_EQ(std::vector<uint8_t>(piece, piece + 7),
                      std::vector<uint8_t>(whole.begin() + at, whole.begin() + at + 7))
                << at;
        }
    }
}

// Field offsets of the fixture: base 6; counts at 6..17; one topic offset
// at 18; two labels at 22 and 26; the contents entry at 30.
TEST_F(HelpReaderFiles, DamagedFilesAreRefusedOrShowUnknownTopic)
{
    const std::vector<uint8_t> good = fixture();
    // Overwrites bytes in place on a fresh copy of the fixture, so the file length stays and the
    // rows do not affect one another.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    // Topic offsets count from the base at 6. The low two bytes are enough for a fixture this
    // small.
    const uint32_t topic_at = 6 + (good[18] | (good[19] << 8));
    const char* const tables = "its tables run past the data it holds";
    // Damage that the open itself finds: the header or tables are cut, or a number in them points
    // outside. The fixture has one topic, so T is 1 and a label topic of 1 is already too high; FF
    // 7F reads as 32767.
    struct Refused {
        const char* what;
        std::vector<uint8_t> file;
        const char* damage;
    } refused[] = {
        {"cut inside the counts", std::vector<uint8_t>(good.begin(), good.begin() + 12), "its header is cut short"},
        {"cut inside the tables", std::vector<uint8_t>(good.begin(), good.begin() + 24), tables},
        {"topic count past the file", patched(10, {0xFF, 0x7F}), tables},
        {"label count past the file", patched(12, {0xFF, 0x7F}), tables},
        {"topic offset past the file", patched(18, {0xFF, 0xFF, 0, 0}), tables},
        {"label topic not below T", patched(22, {1, 0}), tables},
        {"contents topic not below T", patched(good.size() > 0 ? 30 + 2 + 1 + 0 + 1 + 1 + 1 : 0, {5, 0}), tables},
        {"no topics", patched(10, {0, 0}), tables},
    };
    for (const Refused& c : refused) {
        headless::clear_events();
        const std::string path = write_file("damaged.hlp", c.file);
        EXPECT_EQ(help_open_path(path.c_str()), -2) << c.what;
        EXPECT_FALSE(help_is_open()) << c.what;
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Sorry, " + path + " is damaged: " + c.damage + ".\n"})
            << c.what;
    }
    // These files open, as their header and tables hold together; the damage shows when the
    // topic's pages are read. The record has its page count at +2 and the first page's offset and
    // length at +4 and +6: D1 07 is 2001, one over the limit.
    struct Unknown {
        const char* what;
        std::vector<uint8_t> file;
    } unknown[] = {
        {"page count over the header maximum", patched(topic_at + 2, {9, 0})},
        {"page beyond the text", patched(topic_at + 4, {0xF0, 0})},
        {"page over 2000 bytes", patched(topic_at + 6, {0xD1, 0x07})},
        {"text past the file", std::vector<uint8_t>(good.begin(), good.end() - 4)},
    };
    for (const Unknown& c : unknown) {
        ASSERT_EQ(help_open_path(write_file("damaged.hlp", c.file).c_str()), 0) << c.what;
        std::vector<HelpPageRecord> pages;
        std::string title;
        EXPECT_FALSE(help_read_topic_pages(0, pages, title)) << c.what;
    }
}

// A topic text cut short inside a token: the document is not written (an
// old one under the name stays), and the message names the file.
TEST_F(HelpReaderFiles, ADocumentOfATextCutInsideATokenIsNotWritten)
{
    const HelpCompileResult r = compile("~topic A\n~label L0\n|see {more|L1}\n~label L1\n|and {back|L0}\n"
                                        "~contents | A | L0\n",
                                        2);
    ASSERT_TRUE(r.errors.empty());
    const std::vector<uint8_t>& good = r.file;
    // The topic's text length field, and the text's last link.
    const size_t record = 6 + (good[18] | (good[19] << 8));
    // The record runs on from here with six bytes a page, a title behind its length byte, a
    // two-byte text length and then the text itself.
    const size_t pages = good[record + 2] | (good[record + 3] << 8);
    const size_t title = record + 4 + 6 * pages;
    const size_t length_at = title + 1 + good[title];
    const size_t text_at = length_at + 2;
    const size_t text_length = good[length_at] | (good[length_at + 1] << 8);
    size_t last_link = 0;
    // Looks for the link whose text begins with b, the word back, 7 bytes after the link's code;
    // the link on more does not match.
    for (size_t k = text_at; k < text_at + text_length; ++k)
        if (good[k] == HELP_CODE_LINK && good.size() > k + 7 && good[k + 7] == 'b')
            last_link = k - text_at;
    ASSERT_GT(last_link, 0u);
    const struct {
        const char* what;
        size_t length;   // of the topic's text
    } rows[] = {
        {"three bytes into the link's words", last_link + 3},
        {"at the link's code", last_link + 1},
        {"before the link's closing code", last_link + 7 + 4},
    };
    const std::string doc = scratch_dir() + "/help.doc";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> cut = good;
        // Only the length field changes, low byte first. The link's remaining bytes stay in the
        // file, but the reader has to stop at the stated length.
        cut[length_at] = static_cast<uint8_t>(row.length);
        cut[length_at + 1] = static_cast<uint8_t>(row.length >> 8);
        const std::string path = write_file("cut.hlp", cut);
        ASSERT_EQ(help_open_path(path.c_str()), 0);
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before the print starts.
        std::ofstream(doc, std::ios::trunc) << "old document";
        headless::clear_events();
        EXPECT_EQ(help_print_document(doc.c_str(), doc_progress_console, 0), -1);
        EXPECT_EQ(box_texts(),
                  std::vector<std::string>{"Sorry, " + path + " is damaged: a topic of its document can't be read.\n"});
        EXPECT_EQ(read_file(doc), "old document");
        help_close();
    }
    // The same file whole prints.
    ASSERT_EQ(help_open_path(write_file("whole.hlp", good).c_str()), 0);
    // The uncut file printed to the same name returns 1 and replaces the old document, so the
    // refusals above come from the cut alone.
    EXPECT_EQ(help_print_document(doc.c_str(), nullptr, 0), 1);
    EXPECT_NE(read_file(doc).find("back"), std::string::npos);
}

// Code 1 takes the next byte with it, even a 3, so a link ending in 1 3 is still open and needs
// another 3. Code 2 needs two operands and code 8 one.
TEST(HelpTextWhole, EveryCodeNeedsItsOperandsAndEveryLinkItsClose)
{
    const struct {
        // Texts with zero bytes are built with an explicit length, since a plain literal would end
        // at the first zero.
        std::string text;
        bool whole;
    } rows[] = {
        {"word", true},
        {std::string("\x03\0\0\0\0\xFF\xFFgo\x03", 10), true},
        {std::string("\x03\0\0\0\0\xFF\xFF\x03", 8), true},        // empty link text
        {std::string("\x03\0\0\0\0\xFF\xFF\x01\x03\x03", 10), true},   // a literal 3 in the text
        {std::string("\x03\0\0", 3), false},
        {std::string("\x03\0\0\0\0\xFF\xFFgo", 9), false},
        {std::string("\x03\0\0\0\0\xFF\xFF\x01\x03", 9), false},
        {"\x02\x01", false},
        {"\x02\x01\x02", true},
        {"ab\x08", false},
        {"ab\x01", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(help_text_is_whole(reinterpret_cast<const uint8_t*>(row.text.data()),
                                     static_cast<int32_t>(row.text.size())),
                  row.whole)
            << testing::PrintToString(row.text);
}

}   // namespace
