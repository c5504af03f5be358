// The keyword and type references: the committed files list every keyword
// and type; the notes are checked against the keyword table; the ranges are
// measured from what a handler accepts; the listed words are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "files/keyword_frame.h"
#include "files/keyword_table.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_words.h"
#include "support/source_file.h"
#include "tools/reference_docs/effect_claims.h"
#include "tools/reference_docs/reference_docs.h"

namespace {


// Matches by substring, so that a test states only the part of a message it cares about and does
// not depend on the order of the errors. An empty list gives false.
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
    // An unreadable file comes back as "", so the test stops here instead of going on to report
    // the whole table as unlisted.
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
    // An expectation and not an assertion, since the function returns a value: a test that calls
    // it goes on with whatever was parsed, already marked as failed.
    EXPECT_EQ(errors, std::vector<std::string>{});
    return notes;
}

// The shipped notes must first give no error at all; only then do the two errors after the edit
// prove that the edit caused them. One note is removed and one added under a name that differs by
// a single letter, so that both directions of the comparison are tried in one call.
TEST(ReferenceDocs, AKeywordWithoutANoteAndANoteWithoutAKeywordAreErrors)
{
    reference_docs::KeywordNotes notes = shipped_notes();
    std::vector<std::string> errors;
    reference_docs::keyword_reference(notes, errors);
    EXPECT_EQ(errors, std::vector<std::string>{});

    for (size_t k = 0; k < notes.keywords.size(); ++k)
        if (notes.keywords[k].keyword == "bailoutest") {
            notes.keywords.erase(notes.keywords.begin() + long(k));
            // The erase shifts the later notes down and shortens the list, so the search ends with
            // the first match.
            break;
        }
    // A copy of a good note, so that its unknown name is the only thing wrong with it.
    reference_docs::KeywordNote stray = notes.keywords.front();
    stray.keyword = "bailouttest";
    notes.keywords.push_back(stray);
    errors.clear();
    const std::string text = reference_docs::keyword_reference(notes, errors);
    // Must stop the test on another count, because the messages below index errors[0] and
    // errors[1].
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(any_error_holds(errors, "keyword bailoutest of the keyword table has no note")) << errors[0];
    EXPECT_TRUE(any_error_holds(errors, "bailouttest is no keyword of the keyword table")) << errors[1];
    // The text is still produced when there are errors. It lacks just the keyword whose note was
    // removed.
    EXPECT_EQ(reference_docs::keywords_not_listed(text), std::vector<std::string>{"bailoutest"});
}

TEST(ReferenceDocs, NotesThatCannotBeReadAreErrorsNamingTheirLine)
{
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"field outside a note", "takes yesno\n", "line 1: \"takes\" outside a keyword's note"},
        {"no such section", "keyword batch\nfamily nowhere\ntakes yesno\nmeans Runs.\n",
         "line 1: batch: no section \"nowhere\""},
        {"incomplete", "section s | S | x\nkeyword batch\nfamily s\ntakes yesno\n",
         "line 2: batch: a note needs takes and means"},
        {"no such kind", "section s | S | x\nkeyword batch\nfamily s\ntakes yes\n",
         "line 4: no field kind \"yes\": yes"},
        {"a length missing", "section s | S | x\nkeyword lname\nfamily s\ntakes text\n",
         "line 4: the kind text needs a length (text:N): text"},
        {"counts that are no counts", "section s | S | x\nkeyword rotation\nfamily s\ntakes integer three\n",
         "line 4: counts are \"n\", \"n-m\", \"n-\" or a list of them"},
        {"more fields than kinds", "section s | S | x\nkeyword miim\nfamily s\ntakes word/word 0-3\n",
         "line 4: a value of different kinds has at most one field of each"},
        {"a form in words without a refusal",
         "section s | S | x\nkeyword type\nfamily s\nmeans Types.\ntakes-form a name\nexample julia\n",
         "line 2: type: a form in words (takes-form) needs an example and a refused one"},
        {"a gloss with a backquote", "section s | S | x\nkeyword passes\nfamily s\nword g | `g1`\n",
         "line 4: a word's gloss holds no backquote"},
        {"a sphere default without its place",
         "section s | S | x\nkeyword radius\nfamily s\ndefault-sphere with the sphere\n",
         "line 4: default-sphere needs {} where the default stands"},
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
        // A new list for each case, so that an error of an earlier text cannot satisfy a later
        // one.
        std::vector<std::string> errors;
        reference_docs::parse_keyword_notes(c.text, errors);
        EXPECT_TRUE(any_error_holds(errors, c.error)) << c.name << ": " << (errors.empty() ? "no error" : errors[0]);
    }
}

// ---- Ranges measured from a handler ----

// Test handlers, installed on the row of a keyword that takes anything.
int16_t accepts_3_to_17(KeywordArgument& arg, int16_t)
{
    // Whether there is an integer is asked before its value is used. The wide value is compared,
    // so a number too large for 16 bits is judged as it was written.
    return arg.first_is_integer && arg.wide_integers[0] >= 3 && arg.wide_integers[0] <= 17 ? 0 : refuse_argument(arg);
}
int16_t accepts_16_bit_not_negative(KeywordArgument& arg, int16_t)
{
    // Looks at first_integer and not at the wide value. In 16 bits 65536 wraps to 0 and would pass
    // again, so accepted values return far above the limit; the measured range must still end at
    // 32767, the first edge above the sample.
    return arg.first_is_integer && arg.first_integer >= 0 ? 0 : refuse_argument(arg);
}
int16_t accepts_16_bit_at_most_9(KeywordArgument& arg, int16_t)
{
    // The same wrap at the other end: one below -32768 becomes 32767, which is more than 9 and
    // refused, so the lower edge is expected at -32768.
    return arg.first_is_integer && arg.first_integer <= 9 ? 0 : refuse_argument(arg);
}
// Has no limit of its own, which the measurement must describe as an empty range. The fixture
// below also installs it as its first handler.
int16_t accepts_any_integer(KeywordArgument& arg, int16_t) { return arg.first_is_integer ? 0 : refuse_argument(arg); }
int16_t accepts_odd(KeywordArgument& arg, int16_t)
{
    // Compared with 0 and not with 1, because the remainder of a negative odd number is -1 in C++.
    // Around the sample 1, both 0 and 2 are refused while 3 is taken, so the accepted values form
    // no single interval.
    return arg.first_is_integer && arg.wide_integers[0] % 2 != 0 ? 0 : refuse_argument(arg);
}
int16_t accepts_second_field_to_100(KeywordArgument& arg, int16_t)
{
    // The first field has to be exactly 5, so the range 0 to 100 can only be found if the probe
    // "5/[50]" is tried with the text before its bracket left as it is.
    return arg.field_count == 2 && arg.integer_count == 2 && arg.wide_integers[0] == 5 && arg.wide_integers[1] >= 0 &&
                   arg.wide_integers[1] <= 100
               ? 0
               : refuse_argument(arg);
}
int16_t accepts_reals_within_1e14(KeywordArgument& arg, int16_t)
{
    // The text pointer is tested before the value is used, so an argument whose first field has no
    // real number is refused.
    return arg.field_count == 1 && arg.real_texts[0] != nullptr && std::fabs(arg.real_values[0]) <= 1e14
               ? 0
               : refuse_argument(arg);
}
int16_t accepts_reals_not_negative(KeywordArgument& arg, int16_t)
{
    // Limited on one side only, which gives "at least 0" and not a pair of edges.
    return arg.field_count == 1 && arg.real_texts[0] != nullptr && arg.real_values[0] >= 0 ? 0 : refuse_argument(arg);
}

// Borrows the row of iterincr for the test handlers. The keyword table outlasts a test, so
// TearDown puts the row's own handler back; without that, later tests in the same process would
// meet the last test handler.
class MeasuredRanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference_docs::start_program_state();
        // The third argument receives the handler that was there. The calls in the test body leave
        // it out, so kept_ still holds the original at the end.
        ASSERT_TRUE(set_keyword_handler("iterincr", accepts_any_integer, &kept_));
    }
    void TearDown() override { set_keyword_handler("iterincr", kept_); }
    KeywordHandler kept_ = nullptr;
};

// Starting from the sample in brackets, the measurement must find where acceptance ends on each
// side. Samples in the middle and at the very end of a range (5 and 17 of 3 to 17) must give the
// same answer, and a sample that is itself refused (2) gives none.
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
        // The probe goes through the real parser inside the smallest complete note, so it has the
        // form a probe of the notes file would have.
        const std::string note = std::string("section s | S | x\nkeyword iterincr\nfamily s\ntakes integer\nmeans Test.\n") +
                                 (c.real ? "probe-real " : "probe ") + c.probe + "\n";
        const reference_docs::KeywordNotes notes = reference_docs::parse_keyword_notes(note, errors);
        // Stops before notes.keywords[0].probes[0] is indexed, which needs a note that parsed.
        ASSERT_EQ(errors, std::vector<std::string>{}) << c.name;
        reference_docs::MeasuredRange range;
        std::string error;
        const bool measured = reference_docs::measure_range("iterincr", notes.keywords[0].probes[0], range, error);
        // Where no range is expected, the measurement has to fail and also say why.
        if (c.range == nullptr) {
            EXPECT_FALSE(measured) << c.name << ": " << reference_docs::describe_range(range);
            EXPECT_FALSE(error.empty()) << c.name;
        } else {
            ASSERT_TRUE(measured) << c.name << ": " << error;
            EXPECT_EQ(reference_docs::describe_range(range), c.range) << c.name;
        }
    }
}

// ---- Claims of a note checked against the handler ----

// Test handlers of cyclelimit (whose setting the readers know) and of
// iterincr (which keeps none).
int16_t limit_from_a_number(KeywordArgument& arg, int16_t)
{
    // Takes any single number and drops its fraction when it stores it: 60.5 becomes 60. A note
    // that says "takes integer" is therefore untrue of this handler.
    if (arg.field_count != 1 || arg.real_texts[0] == nullptr)
        return refuse_argument(arg);
    cyclelimit = int16_t(arg.real_values[0]);
    return 0;
}
int16_t limit_from_one_integer(KeywordArgument& arg, int16_t)
{
    // Takes one integer and stores it unchanged, so most of the cases that use it have their
    // mistake in the note. It writes cyclelimit whichever row it is installed on; on iterincr that
    // is the change which contradicts "keeps nothing".
    if (arg.field_count != 1 || !arg.first_is_integer)
        return refuse_argument(arg);
    cyclelimit = arg.first_integer;
    return 0;
}
int16_t limit_from_a_first_letter(KeywordArgument& arg, int16_t)
{
    // Only the first character decides, so "yesx" passes just as "yes" does.
    if (arg.value[0] != 'y' && arg.value[0] != 'n')
        return refuse_argument(arg);
    cyclelimit = arg.value[0] == 'y' ? 1 : 0;
    return 0;
}
int16_t limit_one_more(KeywordArgument& arg, int16_t)
{
    if (arg.field_count != 1 || !arg.first_is_integer)
        return refuse_argument(arg);
    // Stores one more than it was given, so the default 55 given again reads back as 56.
    cyclelimit = int16_t(arg.first_integer + 1);
    return 0;
}
int16_t integer_kept_nowhere(KeywordArgument& arg, int16_t)
{
    // Accepts an integer and stores nothing. On cyclelimit the setting stays at 55 whatever is
    // given; on iterincr there is no setting to read.
    return arg.field_count == 1 && arg.first_is_integer ? 0 : refuse_argument(arg);
}

// Keeps the handlers of two rows and restores both afterwards. SetUp passes nullptr just to fetch
// the current handlers, so a case has to install its own on its keyword before the note is
// checked.
class NoteClaims : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference_docs::start_program_state();
        ASSERT_TRUE(set_keyword_handler("cyclelimit", nullptr, &kept_limit_));
        ASSERT_TRUE(set_keyword_handler("iterincr", nullptr, &kept_incr_));
    }
    void TearDown() override
    {
        set_keyword_handler("cyclelimit", kept_limit_);
        set_keyword_handler("iterincr", kept_incr_);
    }
    KeywordHandler kept_limit_ = nullptr, kept_incr_ = nullptr;
};

// Pairs a handler with a note that is untrue of it, and expects an error that quotes the value
// showing the difference. The first case is the control: its note is true and must give no error.
// Several expected texts contain 55, the setting cyclelimit has at start-up, and depend on that
// default.
TEST_F(NoteClaims, ThatDoNotHoldAreErrorsNamingTheValue)
{
    const struct {
        const char* name;
        const char* keyword;
        KeywordHandler handler;
        const char* note;    // after "keyword K\nfamily s\nmeans M.\n"
        const char* error;   // "" for none
    } cases[] = {
        {"true claims", "cyclelimit", limit_from_one_integer, "takes integer\nsample 60\nexample 70 => 70\n", ""},
        {"a whole number that takes fractions", "cyclelimit", limit_from_a_number, "takes integer\nsample 60\n",
         "takes integer: `cyclelimit=60.5` is taken"},
        {"a fraction taken as its whole part, said to be a whole number", "cyclelimit", limit_from_one_integer,
         "takes whole-part\nsample 60.5\n", "takes whole-part: `cyclelimit=60.5` is refused"},
        {"two fields where one is taken", "cyclelimit", limit_from_one_integer, "takes integer 1-2\nsample 60/70\n",
         "takes integer 1-2: `cyclelimit=60/70` is refused"},
        {"a yes/no value that takes any word of its letters", "cyclelimit", limit_from_a_first_letter,
         "takes yesno\n", "takes yesno: `cyclelimit=yesx` is taken"},
        {"an example that reads otherwise", "cyclelimit", limit_from_one_integer, "takes integer\nexample 70 => 71\n",
         "the example `cyclelimit=70` (notes line 6) reads `70`, not `71`"},
        {"a refused example that is taken", "cyclelimit", limit_from_one_integer,
         "takes integer\nrefused 70\n", "the refused example `cyclelimit=70` (notes line 6) is taken"},
        {"a word that is refused", "cyclelimit", limit_from_one_integer, "takes integer\nword off\n",
         "the word off: `cyclelimit=off` is refused"},
        {"a default that does not read back", "cyclelimit", limit_one_more, "takes integer\nsample 60\n",
         "its default `cyclelimit=55` reads back as `56`"},
        {"a default that no value changes", "cyclelimit", integer_kept_nowhere, "takes integer\nsample 60\n",
         "no value of its note changes its setting from `55`"},
        {"a keyword said to keep no setting that keeps one", "iterincr", limit_from_one_integer,
         "takes integer\nkeeps nothing\n", "keeps no setting, but `iterincr=1` changes cyclelimit from `55` to `1`"},
        {"a keyword said to keep a setting with no reader", "iterincr", integer_kept_nowhere, "takes integer\n",
         "no reader of its setting"},
    };
    for (const auto& c : cases) {
        set_keyword_handler(c.keyword, c.handler);
        std::vector<std::string> errors;
        const std::string text = std::string("section s | S | x\nkeyword ") + c.keyword + "\nfamily s\nmeans M.\n" + c.note;
        const reference_docs::KeywordNotes notes = reference_docs::parse_keyword_notes(text, errors);
        // The list has to be empty here, because check_keyword_note adds to the same one and what
        // it holds afterwards must come from the check alone.
        ASSERT_EQ(errors, std::vector<std::string>{}) << c.name;
        reference_docs::check_keyword_note(notes.keywords[0], errors);
        if (c.error[0] == '\0') {
            EXPECT_EQ(errors, std::vector<std::string>{}) << c.name;
        } else {
            // The keyword's prefix and the claim's text are looked for separately, so a message
            // may have other words between them.
            EXPECT_TRUE(any_error_holds(errors, std::string(c.keyword) + ": ") && any_error_holds(errors, c.error))
                << c.name << ": " << (errors.empty() ? "no error" : errors[0]);
        }
    }
}

// ---- Claims of what a keyword does, drawn by the program ----

// Each claim says what its keyword changes: run by a stand-in of the program
// that drops every argument of that keyword (and runs the program with the
// rest), it no longer holds.  So no claim holds whatever the keyword does.
TEST(EffectClaims, FailWhenTheProgramIgnoresTheirKeyword)
{
    const std::string program = reference_docs::built_program();
    ASSERT_FALSE(program.empty());
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char tmpl[] = "/tmp/pelgrave-stand-in-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::vector<reference_docs::EffectClaim>& claims = reference_docs::effect_claims();
    ASSERT_FALSE(claims.empty());
    // Every claim with the program and with its stand-in, all at once.
    std::vector<std::future<std::string>> with, without;
    for (const reference_docs::EffectClaim& claim : claims) {
        const std::string stand_in = dir + "/without-" + claim.keyword;
        // The shell fixes the list of "for a" before the first round. Each round shifts one
        // argument off the front and appends it again unless it begins with the keyword and "=",
        // so the rest end up in their old order: without maxiter, "type=julia maxiter=50" becomes
        // "type=julia". The temporary stream closes the file at the end of this statement, before
        // the script is made executable and run.
        std::ofstream(stand_in) << "#!/bin/sh\n"
                                   "for a; do shift; case \"$a\" in " << claim.keyword << "=*) ;; *) set -- \"$@\" \"$a\";; esac; done\n"
                                   "exec '" << program << "' \"$@\"\n";
        std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
        // The claim is an element of a list that outlives the loop, so a reference to it will do.
        // The script's path below is local to one round and has to be copied into its task.
        with.push_back(std::async(std::launch::async, [&claim, program] { return reference_docs::check_effect_claim(claim, program); }));
        without.push_back(
            std::async(std::launch::async, [&claim, stand_in] { return reference_docs::check_effect_claim(claim, stand_in); }));
    }
    for (size_t k = 0; k < claims.size(); ++k) {
        SCOPED_TRACE(claims[k].keyword);
        // An empty result means that the claim holds. get() waits for the task, so by the end of
        // this loop no run needs the scripts any more and the directory can go.
        EXPECT_EQ(with[k].get(), "");
        EXPECT_NE(without[k].get(), "") << "without " << claims[k].keyword << "=";
    }
    // With an error code, a failed removal does not throw and so cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A sentence that shows in backquotes what no run of its claim ran is a
// problem of the claim.
TEST(EffectClaims, ASentenceNamesWhatItsRunsRan)
{
    // A copy, so that the shared list of claims stays as it is. Its said is a plain pointer, so
    // the string it is pointed at has to live until the check is done.
    reference_docs::EffectClaim claim = reference_docs::effect_claims().front();
    const std::string said = std::string(claim.said) + " So does `maxiter=77`.";
    claim.said = said.c_str();
    EXPECT_NE(reference_docs::check_effect_claim(claim, reference_docs::built_program()).find("`maxiter=77` is said and not run"),
              std::string::npos);
}

// Every word the reference lists is taken by its keyword.
TEST(KeywordWords, EveryListedWordIsTakenByItsKeyword)
{
    const KeywordWordList* lists = keyword_word_lists_begin();
    for (int k = 0; k < keyword_word_list_count(); ++k) {
        ASSERT_NE(find_keyword_row(lists[k].keyword), nullptr) << lists[k].keyword;
        for (int w = 0; w < lists[k].count; ++w) {
            // Begins each word from the start-up settings, so that the result cannot depend on
            // what the words before it set.
            reference_docs::start_program_state();
            // A new string for each call, because process_keyword is given a writable buffer.
            std::string argument = std::string(lists[k].keyword) + "=" + lists[k].words[w].word;
            // A result other than CHANGE_REFUSED counts as taken; which change the word caused
            // does not matter here.
            EXPECT_NE(process_keyword(argument.data(), MODE_COMMAND_LINE), CHANGE_REFUSED) << argument;
        }
    }
    // Leaves the start-up settings, and not those of the last word, to the tests that run after
    // this one in the process.
    reference_docs::start_program_state();
}

} // namespace
