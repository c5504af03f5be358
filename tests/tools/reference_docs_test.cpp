// The keyword and type references: the committed files list every keyword
// and type; the notes are checked against the keyword table; the ranges are
// measured from what a handler accepts; the listed words are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/keyword_frame.h"
#include "files/keyword_table.h"
#include "files/keyword_words.h"
#include "tools/reference_docs/reference_docs.h"

namespace {

std::string read_source_file(const std::string& relative)
{
    std::ifstream in(std::string(PELGRAVE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool any_error_holds(const std::vector<std::string>& errors, const std::string& text)
{
    for (const std::string& e : errors)
        if (e.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ReferenceDocs, CommittedFilesListEveryKeywordAndEveryType)
{
    const std::string keywords = read_source_file("docs/keywords.md");
    const std::string types = read_source_file("docs/types.md");
    ASSERT_FALSE(keywords.empty());
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(reference_docs::keywords_not_listed(keywords), std::vector<std::string>{});
    EXPECT_EQ(reference_docs::types_not_listed(types), std::vector<std::string>{});
    // The lists look at entries, not at mentions in the text.
    EXPECT_EQ(reference_docs::keywords_not_listed("maxiter and type are mentioned here").size(),
              size_t(keyword_row_count()));
}

// The notes of the source tree, parsed.
reference_docs::KeywordNotes shipped_notes()
{
    std::vector<std::string> errors;
    reference_docs::KeywordNotes notes =
        reference_docs::parse_keyword_notes(read_source_file("tools/reference_docs/keyword_notes.txt"), errors);
    EXPECT_EQ(errors, std::vector<std::string>{});
    return notes;
}

TEST(ReferenceDocs, AKeywordWithoutANoteAndANoteWithoutAKeywordAreErrors)
{
    reference_docs::KeywordNotes notes = shipped_notes();
    std::vector<std::string> errors;
    reference_docs::keyword_reference(notes, errors);
    EXPECT_EQ(errors, std::vector<std::string>{});

    for (size_t k = 0; k < notes.keywords.size(); ++k)
        if (notes.keywords[k].keyword == "bailoutest") {
            notes.keywords.erase(notes.keywords.begin() + long(k));
            break;
        }
    reference_docs::KeywordNote stray = notes.keywords.front();
    stray.keyword = "bailouttest";
    notes.keywords.push_back(stray);
    errors.clear();
    const std::string text = reference_docs::keyword_reference(notes, errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(any_error_holds(errors, "keyword bailoutest of the keyword table has no note")) << errors[0];
    EXPECT_TRUE(any_error_holds(errors, "bailouttest is no keyword of the keyword table")) << errors[1];
    EXPECT_EQ(reference_docs::keywords_not_listed(text), std::vector<std::string>{"bailoutest"});
}

TEST(ReferenceDocs, NotesThatCannotBeReadAreErrorsNamingTheirLine)
{
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"field outside a note", "takes yes\n", "line 1: \"takes\" outside a keyword's note"},
        {"no such section", "keyword batch\nfamily nowhere\ntakes yes\ndefault no\nmeans Runs.\n",
         "line 1: batch: no section \"nowhere\""},
        {"incomplete", "section s | S | x\nkeyword batch\nfamily s\ntakes yes\n",
         "line 2: batch: a note needs takes, default and means"},
        {"twice", "section s | S | x\nkeyword debug\nsame batch\nfamily s\nkeyword debug\nsame batch\nfamily s\n",
         "line 5: a second note for debug"},
        {"second name of nothing", "section s | S | x\nkeyword debug\nfamily s\nsame debugger\n",
         "line 2: debug: \"same\" names debugger, which has no note"},
        {"probe without a sample", "section s | S | x\nkeyword maxiter\nfamily s\nprobe 150\n",
         "line 4: a probe needs one [sample]"},
        {"probe sample not a number", "section s | S | x\nkeyword maxiter\nfamily s\nprobe [x]\n",
         "line 4: the sample of a probe is no number"},
        {"unknown field", "section s | S | x\nkeyword maxiter\nfamily s\nmeaning Iterations.\n",
         "line 4: unknown field \"meaning\""},
        {"continuation of nothing", "  more text\n", "line 1: a continued line follows no field"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        reference_docs::parse_keyword_notes(c.text, errors);
        EXPECT_TRUE(any_error_holds(errors, c.error)) << c.name << ": " << (errors.empty() ? "no error" : errors[0]);
    }
}

// ---- Ranges measured from a handler ----

// Test handlers, installed on the row of a keyword that takes anything.
int16_t accepts_3_to_17(KeywordArgument& arg, int16_t)
{
    return arg.first_is_integer && arg.wide_integers[0] >= 3 && arg.wide_integers[0] <= 17 ? 0 : refuse_argument(arg);
}
int16_t accepts_16_bit_not_negative(KeywordArgument& arg, int16_t)
{
    return arg.first_is_integer && arg.first_integer >= 0 ? 0 : refuse_argument(arg);
}
int16_t accepts_16_bit_at_most_9(KeywordArgument& arg, int16_t)
{
    return arg.first_is_integer && arg.first_integer <= 9 ? 0 : refuse_argument(arg);
}
int16_t accepts_any_integer(KeywordArgument& arg, int16_t) { return arg.first_is_integer ? 0 : refuse_argument(arg); }
int16_t accepts_odd(KeywordArgument& arg, int16_t)
{
    return arg.first_is_integer && arg.wide_integers[0] % 2 != 0 ? 0 : refuse_argument(arg);
}
int16_t accepts_second_field_to_100(KeywordArgument& arg, int16_t)
{
    return arg.field_count == 2 && arg.integer_count == 2 && arg.wide_integers[0] == 5 && arg.wide_integers[1] >= 0 &&
                   arg.wide_integers[1] <= 100
               ? 0
               : refuse_argument(arg);
}
int16_t accepts_reals_within_1e14(KeywordArgument& arg, int16_t)
{
    return arg.field_count == 1 && arg.real_texts[0] != nullptr && std::fabs(arg.real_values[0]) <= 1e14
               ? 0
               : refuse_argument(arg);
}
int16_t accepts_reals_not_negative(KeywordArgument& arg, int16_t)
{
    return arg.field_count == 1 && arg.real_texts[0] != nullptr && arg.real_values[0] >= 0 ? 0 : refuse_argument(arg);
}

class MeasuredRanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference_docs::start_program_state();
        ASSERT_TRUE(set_keyword_handler("iterincr", accepts_any_integer, &kept_));
    }
    void TearDown() override { set_keyword_handler("iterincr", kept_); }
    KeywordHandler kept_ = nullptr;
};

TEST_F(MeasuredRanges, AreTheValuesWhereTheHandlerStartsRefusing)
{
    const struct {
        const char* name;
        KeywordHandler handler;
        const char* probe;   // "[sample]" with what surrounds it
        bool real;
        const char* range;   // "" unbounded; null: not one interval
    } cases[] = {
        {"a range", accepts_3_to_17, "[5]", false, "3 to 17"},
        {"a range with the sample at its end", accepts_3_to_17, "[17]", false, "3 to 17"},
        {"a 16-bit setting whose large values wrap", accepts_16_bit_not_negative, "[10]", false, "0 to 32767"},
        {"a 16-bit limit above", accepts_16_bit_at_most_9, "[1]", false, "-32768 to 9"},
        {"no limit", accepts_any_integer, "[0]", false, ""},
        {"a second field", accepts_second_field_to_100, "5/[50]", false, "0 to 100"},
        {"reals", accepts_reals_within_1e14, "[1]", true, "-1e+14 to 1e+14"},
        {"reals from 0", accepts_reals_not_negative, "[0.02]", true, "at least 0"},
        {"not one interval", accepts_odd, "[1]", false, nullptr},
        {"a sample refused", accepts_3_to_17, "[2]", false, nullptr},
    };
    for (const auto& c : cases) {
        set_keyword_handler("iterincr", c.handler);
        std::vector<std::string> errors;
        const std::string note = std::string("section s | S | x\nkeyword iterincr\nfamily s\ntakes a number\ndefault 0\nmeans Test.\n") +
                                 (c.real ? "probe-real " : "probe ") + c.probe + "\n";
        const reference_docs::KeywordNotes notes = reference_docs::parse_keyword_notes(note, errors);
        ASSERT_EQ(errors, std::vector<std::string>{}) << c.name;
        reference_docs::MeasuredRange range;
        std::string error;
        const bool measured = reference_docs::measure_range("iterincr", notes.keywords[0].probes[0], range, error);
        if (c.range == nullptr) {
            EXPECT_FALSE(measured) << c.name << ": " << reference_docs::describe_range(range);
            EXPECT_FALSE(error.empty()) << c.name;
        } else {
            ASSERT_TRUE(measured) << c.name << ": " << error;
            EXPECT_EQ(reference_docs::describe_range(range), c.range) << c.name;
        }
    }
}

// Every word the reference lists is taken by its keyword.
TEST(KeywordWords, EveryListedWordIsTakenByItsKeyword)
{
    const KeywordWordList* lists = keyword_word_lists_begin();
    for (int k = 0; k < keyword_word_list_count(); ++k) {
        ASSERT_NE(find_keyword_row(lists[k].keyword), nullptr) << lists[k].keyword;
        for (int w = 0; w < lists[k].count; ++w) {
            reference_docs::start_program_state();
            std::string argument = std::string(lists[k].keyword) + "=" + lists[k].words[w].word;
            EXPECT_NE(process_keyword(argument.data(), MODE_COMMAND_LINE), CHANGE_REFUSED) << argument;
        }
    }
    reference_docs::start_program_state();
}

} // namespace
