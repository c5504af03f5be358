// The help document printer with fixture help files.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/help_printer.h"
#include "files/help_reader.h"
#include "files/help_test_support.h"
#include "services/text_test_support.h"

namespace {

using namespace help_test;

std::string lines(int count, const char* word)
{
    std::string s;
    for (int k = 0; k < count; ++k)
        s += std::string("|") + word + " " + std::to_string(k) + "\n";
    return s;
}

// The page (from 1) whose text holds `word`; 0 when none.
int page_of(const std::vector<std::string>& pages, const std::string& word)
{
    // The first match wins, so a word that stands on several pages reports the earliest one.
    for (size_t k = 0; k < pages.size(); ++k)
        if (pages[k].find(word) != std::string::npos)
            return static_cast<int>(k + 1);
    return 0;
}

// Splits at form feeds as well as newlines, so the last line of a page is measured on its own. The
// limit of 74 is what the page header fills: 22 blanks, 22 characters of version, 24 blanks and
// the 6 of "Page 1".
void expect_clean_lines(const std::string& doc)
{
    size_t start = 0;
    while (start < doc.size()) {
        size_t end = doc.find_first_of("\n\f", start);
        // Text without a final newline or form feed is still checked; start then passes the size
        // and the loop ends.
        if (end == std::string::npos)
            end = doc.size();
        const std::string line = doc.substr(start, end - start);
        // The empty test must come first, because back() on an empty string is undefined.
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
        EXPECT_LE(line.size(), 74u) << line;
        start = end + 1;
    }
}

class HelpPrinter : public text_test::TextWindowTest {
protected:
    void TearDown() override
    {
        help_close();
        TextWindowTest::TearDown();
    }
    // Compiles and opens the source, prints it to a file and returns the text, after checking the
    // lines of every document. It closes the help file again, so one test can print several
    // fixtures in turn.
    std::string print(const std::string& source, int labels, DocProgress progress = nullptr, int16_t* result = nullptr)
    {
        open_fixture(source, labels);
        const std::string path = scratch_dir() + "/fixture.doc";
        // Without this, a print that wrote nothing would be judged by the previous case's
        // document; a missing file reads as an empty string.
        std::filesystem::remove(path);
        const int16_t r = help_print_document(path.c_str(), progress, 0);
        if (result != nullptr)
            *result = r;
        const std::string doc = read_file(path);
        expect_clean_lines(doc);
        help_close();
        return doc;
    }
};

TEST_F(HelpPrinter, AFirstEntryFlaggedForANewPageGivesNoEmptyFirstPage)
{
    const std::string doc = print("~topic A\n~label L0\n|first words\n~contents new | A | L0\n", 1);
    const std::vector<std::string> pages = document_pages(doc);
    // document_pages counts only text ended by a form feed, so this also shows that the last page
    // is closed by one. An empty first page would make the count 2.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(page_of(pages, "first words"), 1);
    // The header: a new line, the version centred, the page number at
    // column 74, two new lines.
    const std::string header = "\n" + std::string(22, ' ') + "Kelvaron Version 20.04" + std::string(24, ' ') + "Page 1\n\n";
    EXPECT_EQ(doc.substr(0, header.size()), header);
}

// Each limit is tested from both sides: a new entry still fits after 47 lines but not after 48, a
// further topic of the same entry after 52 but not after 53.
TEST_F(HelpPrinter, EntriesAndTopicsBreakWhereTheLineCountsSay)
{
    struct Case {
        const char* what;
        int first_lines;
        bool same_entry;   // the second topic in the first entry, else its own entry
        int mark_page;
    } cases[] = {
        {"46 lines: the next entry follows", 46, false, 1},
        {"47 lines: the next entry follows", 47, false, 1},
        {"48 lines: the next entry starts a page", 48, false, 2},
        {"52 lines: the next topic follows", 52, true, 1},
        {"53 lines: the next topic starts a page", 53, true, 2},
    };
    for (const Case& c : cases) {
        std::string source = "~topic A\n~label L0\n" + lines(c.first_lines, "line") + "~topic B\n~label L1\n|MARK\n";
        source += c.same_entry ? "~contents | A | L0 L1\n" : "~contents | A | L0\n~contents 2 | B | L1\n";
        const std::vector<std::string> pages = document_pages(print(source, 2));
        EXPECT_EQ(page_of(pages, "MARK"), c.mark_page) << c.what;
        // The last numbered line must still be on page 1, so a break falls between the topics and
        // not inside the first.
        EXPECT_EQ(page_of(pages, "line " + std::to_string(c.first_lines - 1)), 1) << c.what;
    }
}

// L2 is in no contents entry, so its topic is not printed and the link to it keeps only its text.
// L1 starts page 2 after the link to it on page 1, so the number has to be known before the target
// is written.
TEST_F(HelpPrinter, LinksCarryTheirTargetsPageOrOnlyTheirText)
{
    const std::string doc = print("~topic A\n~label L0\n|{printed one|L1} and {unprinted one|L2}\n"
                                  "~page\n~topic B\n~label L1\n|B text\n~topic C\n~label L2\n|C text\n"
                                  "~contents | A | L0\n~contents new 2 | B | L1\n",
                                  3);
    const std::vector<std::string> pages = document_pages(doc);
    ASSERT_EQ(page_of(pages, "B text"), 2);
    EXPECT_NE(doc.find("printed one (p. 2) and unprinted one\n"), std::string::npos) << doc;
    EXPECT_EQ(page_of(pages, "C text"), 0);
}

TEST_F(HelpPrinter, ParagraphsFillTo72ColumnsWithTheirIndent)
{
    // Forty words come to 270 characters with their blanks, enough for several continuation lines.
    std::string words;
    for (int k = 0; k < 40; ++k)
        words += "word" + std::to_string(k) + " ";
    const std::string doc = print("~topic A\n~label L0\n~para 0 4\n" + words + "{linked text|L0}\n~contents | A | L0\n", 1);
    // Text lines have the margin of 2; continuation lines the indent of 4.
    EXPECT_NE(doc.find("\n  word0 word1"), std::string::npos);
    // Six blanks: the margin of 2 plus the indent of 4.
    EXPECT_NE(doc.find("\n      word"), std::string::npos);
    EXPECT_NE(doc.find("(p. 1)"), std::string::npos);
}

TEST_F(HelpPrinter, EscapeStopsThePrintAndLeavesThePartialDocument)
{
    stackscreen();
    batch = 1;   // the closing "press any key" backs out
    // The key is queued before the print starts, so it is already waiting when the progress window
    // runs.
    text_window_put_key(0x011B);
    // A value that differs from both expected results, 0 for stopped and 1 for finished, so an
    // unset result shows.
    int16_t result = -9;
    const std::string doc = print("~topic A\n~label L0\n|one\n~page\n|two\n~page\n|three\n~contents | A | L0\n", 1,
                                  doc_progress_window, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(doc.find("Page 1"), std::string::npos);
    // Only the last page is required to be absent; how far the print got beyond page 1 is left
    // open.
    EXPECT_EQ(doc.find("three"), std::string::npos);
    EXPECT_NE(row_text(7).find("Aborted -- Press any key"), std::string::npos);
    EXPECT_EQ(headless::events_of(headless::EventKind::Beep).size(), 2u);

    // Without a key it runs to the end.
    headless::clear_events();
    const std::string whole = print("~topic A\n~label L0\n|one\n~page\n|two\n~page\n|three\n~contents | A | L0\n", 1,
                                    doc_progress_window, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(document_pages(whole).size(), 3u);
    EXPECT_NE(row_text(7).find("Done -- Press any key"), std::string::npos);
    EXPECT_NE(row_text(1).find("Generating kelvaron.doc"), std::string::npos);
}

// Blanks are held back until a character follows: the two between a and b are written, the three
// before the newline are dropped. The line of blanks gives a bare newline without a margin, and
// the blank after c is lost at the form feed.
TEST(DocOutput, BlanksWaitForACharacterAndTheMarginComesFirst)
{
    const std::string path = scratch_dir() + "/put.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    DocOutput out;
    out.stream = f;
    out.margin = 2;
    doc_put_string(out, "a  b   \n  \nc ", 0);
    doc_put_char(out, '\f', 1);
    // Closing flushes the stream, which must happen before the file is read back.
    std::fclose(f);
    EXPECT_EQ(read_file(path), "  a  b\n\n  c\f");
}

}   // namespace
