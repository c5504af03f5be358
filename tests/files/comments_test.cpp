// The comment texts and their variables.
#include "files/comments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "keyword_test_support.h"
#include "services/timing.h"

namespace {

constexpr std::time_t fixed_time = 1772712345;   // a day in 2026
std::time_t fixed_clock() { return fixed_time; }

std::string local(const char* format)
{
    std::tm parts{};
    std::time_t t = fixed_time;
    localtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

class Comments : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        comment_clock = fixed_clock;
        clear_comment_slots();
    }
    void TearDown() override { clear_comment_slots(); }
    static std::string expand(const std::string& text)
    {
        char out[COMMENT_SLOT];
        std::memset(out, '#', sizeof out);
        expand_comment(out, text.c_str());
        return std::string(out, strnlen(out, sizeof out));
    }
};

TEST_F(Comments, VariablesEscapesAndLimits)
{
    xdots = 640;
    calc_time = 123456;   // hundredths of a second
    struct Case {
        std::string text;
        std::string out;
        std::vector<std::string> messages;
    };
    const std::string date = local("%b %e, %Y");
    const Case cases[] = {
        {"Made_on_$date$", "Made on " + date, {}},
        {"cost \\$5 a\\_b", "cost $5 a_b", {}},
        {"year $Year$ end", "year  end", {"Unknown comment variable Year"}},
        {"$year$/$month$/$day$ $hour$:$min$:$sec$", local("%Y/%b/%e %H:%M:%S"), {}},
        {"at $time$ w$xdots$", "at " + local("%H:%M:%S") + " w640", {}},
        {"v$version$ p$patch$", "v" + std::to_string(settings_version) + " p13", {}},
        {"took $calctime$", "took   0:20:34.56", {}},
        // A name of 20 characters is looked up by its first 12.
        {"$datexxxxxxxxxxxxxxx$", "", {"Unknown comment variable datexxxxxxxx"}},
        // A value past the 56th character is cut there.
        {std::string(50, 'a') + "$date$", std::string(50, 'a') + date.substr(0, 6), {}},
        {std::string(60, 'b'), std::string(56, 'b'), {}},
        // A UTF-8 letter the 56th byte would cut in half goes whole ("é",
        // "日"); one that ends at the 56th byte stays.
        {std::string(55, 'c') + "\xC3\xA9", std::string(55, 'c'), {}},
        {std::string(54, 'c') + "\xE6\x97\xA5", std::string(54, 'c'), {}},
        {std::string(53, 'c') + "\xE6\x97\xA5", std::string(53, 'c') + "\xE6\x97\xA5", {}},
        {std::string(54, 'd') + "\xC3\xA9", std::string(54, 'd') + "\xC3\xA9", {}},
        // A byte that is no UTF-8 (an older Latin-1 comment) keeps its place.
        {std::string(55, 'e') + "\xE9", std::string(55, 'e') + "\xE9", {}},
    };
    for (const Case& c : cases) {
        clear_messages();
        EXPECT_EQ(expand(c.text), c.out) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
    calc_time = -5;   // past what 32 bits of hundredths hold
    EXPECT_EQ(expand("$calctime$"), "A long time! (> 24.855 days)");
    calc_time = 0;
    // An empty text leaves the output as it was.
    char out[4] = "old";
    expand_comment(out, "");
    EXPECT_STREQ(out, "old");
}

TEST_F(Comments, SplittingTheKeywordValue)
{
    split_comment_keyword("First/Second");
    split_comment_keyword("/Other/");
    EXPECT_STREQ(comment_texts[0], "First");
    EXPECT_STREQ(comment_texts[1], "Other");
    // A full slot holds 57 characters and no terminator; a fifth field is
    // ignored.
    split_comment_keyword(("a/b/c/" + std::string(60, 'x') + "/fifth").c_str());
    EXPECT_EQ(std::string(comment_texts[3], COMMENT_SLOT), std::string(57, 'x'));
    EXPECT_STREQ(comment_texts[2], "c");
    expand_comments_into_par_comments();
    EXPECT_STREQ(par_comments[0], "a");
    EXPECT_EQ(std::string(par_comments[3]), std::string(56, 'x'));
    // A field cut at its slot's end keeps its UTF-8 letters whole.
    clear_comment_slots();
    split_comment_keyword((std::string(55, 'y') + "\xE6\x97\xA5/next").c_str());
    EXPECT_EQ(std::string(comment_texts[0], strnlen(comment_texts[0], COMMENT_SLOT)), std::string(55, 'y'));
    EXPECT_STREQ(comment_texts[1], "next");
}

} // namespace
