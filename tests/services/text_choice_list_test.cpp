// The choice list and the two field editors.
#include <cstring>
#include <string>
#include <vector>

#include "services/text/text_choice_list.h"
#include "services/text/text_fields.h"
#include "text_test_support.h"

using text_test::put_keys;
using text_test::put_text;
using text_test::TextWindowTest;

namespace {

// Queues key codes as the text window would: a character, or 1000 + scan code.

class ChoiceList : public TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        pump();
    }
};

const char* const fruit[] = {"alpha", "beta", "mango", "mars", "nut", "zeta"};

int16_t run_list(const char* const* choices, int16_t count, const int16_t* attributes, int16_t current,
                 char* speed = nullptr, ChoiceKeyRoutine routine = nullptr, int16_t columns = 0, int16_t rows = 0)
{
    return text_choice_list(0, "Pick", nullptr, nullptr, count, choices, attributes, columns, rows, 0, current,
                            nullptr, speed, nullptr, routine);
}

}   // namespace

TEST_F(ChoiceList, LayoutTakesColumnsAndRowsFromTheRoomLeft)
{
    struct Case {
        const char* what;
        const char* title;
        bool speed;
        int16_t count, width;
        int16_t available, columns, rows;
    } cases[] = {
        // No title, no instructions: 3 + 2 rows reserved.
        {"10 choices in 20 rows: one column", nullptr, false, 10, 8, 20, 1, 10},
        // A two-line title (6), no instructions (2), a speed text (1).
        {"100 of width 12 in 16 rows: 6 columns of 16", "one\ntwo", true, 100, 12, 16, 6, 16},
        // 60 / 11 = 5 columns need 8 rows of the 18 that fit.
        {"40 of width 10 in 20 rows: 5 columns of 8", nullptr, false, 40, 10, 20, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChoiceListLayout l = choice_list_layout(0, c.title, nullptr, c.count, 0, 0, c.width, c.speed);
        EXPECT_EQ(l.available_rows, c.available);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
    }
    // Six columns of width 12: no gap, pitch 12, box 72 wide at column
    // (72 - 90) / 20 + 4 = 4 (the division truncates toward zero).
    ChoiceListLayout six = choice_list_layout(0, "one\ntwo", nullptr, 100, 0, 0, 12, true);
    EXPECT_EQ(six.pitch, 12);
    EXPECT_EQ(six.box_width, 72);
    EXPECT_EQ(six.box_left, 4);
    // Two columns in a narrow box: the box and the pitch grow by one.
    ChoiceListLayout two = choice_list_layout(0, nullptr, nullptr, 2, 2, 1, 10, false);
    EXPECT_EQ(two.pitch, 14);
    EXPECT_EQ(two.box_width, 30);
}

TEST_F(ChoiceList, ChoicesAreDrawnRowMajorAndTheCurrentOneHighlighted)
{
    std::vector<std::string> names;
    std::vector<const char*> choices;
    for (int k = 0; k < 120; ++k)
        names.push_back("c" + std::to_string(100 + k));
    for (const std::string& n : names)
        choices.push_back(n.c_str());
    put_keys({27});
    EXPECT_EQ(text_choice_list(0, "one\ntwo", nullptr, nullptr, 120, choices.data(), nullptr, 0, 0, 12, 7, nullptr,
                               nullptr, nullptr, nullptr),
              -1);
    const ChoiceListLayout l = choice_list_layout(0, "one\ntwo", nullptr, 120, 0, 0, 12, false);
    const int row = find_row("c100");
    ASSERT_GE(row, 0);
    EXPECT_EQ(row, l.top_row);
    EXPECT_EQ(row_text(row).substr(static_cast<size_t>(l.list_left), 4), "c100");
    // Choice 7 is the second of the second row, in the highlight colour.
    const int at = (row + 1) * TEXT_COLUMNS + l.list_left + l.pitch;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text_cells) + at, 4), "c107");
    EXPECT_EQ(text_attrs[at], text_colors[14]);
    EXPECT_EQ(text_attrs[at - l.pitch], text_colors[10]);
    // 102 of the 120 on the page: "(more)" below it.
    EXPECT_EQ(find_row("(more)"), l.top_row + l.rows);
}

TEST_F(ChoiceList, SpeedKeysFindTheFirstMatchOrTheChoiceBefore)
{
    struct Case {
        const char* typed;
        int16_t expected;
    } cases[] = {{"ma", 2}, {"mz", 3}, {"zz", 5}, {"a", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char speed[SPEED_TEXT_MAX + 1] = "";
        put_text(c.typed);
        put_keys({13});
        EXPECT_EQ(run_list(fruit, 6, nullptr, 5, speed), c.expected);
        EXPECT_STREQ(speed, c.typed);
    }
    // A text on entry picks the first highlight and is then emptied.
    char seeded[SPEED_TEXT_MAX + 1] = "nu";
    put_keys({13});
    EXPECT_EQ(run_list(fruit, 6, nullptr, 0, seeded), 4);
    EXPECT_STREQ(seeded, "");
    // A move clears the typed text.
    char moved[SPEED_TEXT_MAX + 1] = "";
    put_text("ma");
    put_keys({keys::down, 13});
    EXPECT_EQ(run_list(fruit, 6, nullptr, 0, moved), 3);
    EXPECT_STREQ(moved, "");
}

TEST_F(ChoiceList, MovesSkipHeadingsAndStopAtTheEnds)
{
    const int16_t heading_first[] = {CHOICE_HEADING, 0, 0, CHOICE_HEADING, 0, 0};
    struct Case {
        const char* what;
        const int16_t* attributes;
        int16_t current;
        std::vector<int> keys;
        int16_t expected;
    } cases[] = {
        {"Ctrl+Home skips a leading heading", heading_first, 5, {keys::ctrl_home, 13}, 1},
        {"the first highlight skips a heading", heading_first, 0, {13}, 1},
        {"Down steps past a heading", heading_first, 2, {keys::down, 13}, 4},
        {"Up onto a leading heading turns back", heading_first, 1, {keys::up, 13}, 1},
        {"Down on the last row stays", nullptr, 5, {keys::down, keys::down, 13}, 5},
        {"Ctrl+End goes to the last", nullptr, 1, {keys::ctrl_end, 13}, 5},
        {"Left and Right do nothing in one column", nullptr, 2, {keys::left, keys::right, keys::right, 13}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k : c.keys)
            put_keys({k});
        EXPECT_EQ(run_list(fruit, 6, c.attributes, c.current), c.expected);
    }
    // Nothing choosable: -1 at once.
    const int16_t all_headings[] = {CHOICE_HEADING, CHOICE_HEADING};
    EXPECT_EQ(run_list(fruit, 2, all_headings, 0), -1);
}

// The script's key steps with ctrl reach the list as Ctrl+End and Ctrl+Home
// (plain End and Home do not move it).
TEST_F(ChoiceList, ScriptedCtrlEndAndCtrlHomeGoToTheLastAndTheFirst)
{
    ASSERT_TRUE(script::run_script("key End ctrl\nkey Enter"));
    EXPECT_EQ(run_list(fruit, 6, nullptr, 1), 5);
    ASSERT_TRUE(script::run_script("key Home ctrl\nkey Enter"));
    EXPECT_EQ(run_list(fruit, 6, nullptr, 4), 0);
    ASSERT_TRUE(script::run_script("key End\nkey Enter"));
    EXPECT_EQ(run_list(fruit, 6, nullptr, 2), 2);
}

TEST_F(ChoiceList, PageKeysMoveTheTopAndTheHighlightByAPage)
{
    std::vector<std::string> names;
    std::vector<const char*> choices;
    for (int k = 0; k < 50; ++k)
        names.push_back("item" + std::to_string(100 + k));
    for (const std::string& n : names)
        choices.push_back(n.c_str());
    put_keys({keys::page_down, keys::page_down, keys::page_up, 13});
    EXPECT_EQ(run_list(choices.data(), 50, nullptr, 0, nullptr, nullptr, 1, 10), 10);
    // The page shows items 110..119 with "(more)" on both sides.
    EXPECT_GE(find_row("item110"), 0);
    EXPECT_EQ(find_row("item109"), -1);
    EXPECT_EQ(find_row("item120"), -1);
    EXPECT_EQ(find_row("item119") - find_row("item110"), 9);
    // PgDn past the end stops at the last choice.
    put_keys({keys::page_down, keys::page_down, keys::page_down, keys::page_down, keys::page_down, keys::page_down, 13});
    EXPECT_EQ(run_list(choices.data(), 50, nullptr, 0, nullptr, nullptr, 1, 10), 49);
}

namespace {
int routine_calls = 0;
int16_t scribbling_routine(int16_t key, int16_t)
{
    ++routine_calls;
    if (key == 'r') {
        std::memset(text_cells + TEXT_COLUMNS * 5, 'X', TEXT_COLUMNS * 15);
        return -1;
    }
    return key == 'q' ? 5 : 0;
}
}   // namespace

TEST_F(ChoiceList, AKeyRoutineRedrawsOnMinusOneAndEndsTheListWithItsValue)
{
    routine_calls = 0;
    put_keys({'r', 'x', 'q', 13});
    EXPECT_EQ(run_list(fruit, 6, nullptr, 0, nullptr, scribbling_routine), 5);
    EXPECT_EQ(routine_calls, 3);
    EXPECT_GE(find_row("mango"), 0);
    EXPECT_EQ(find_row("XXXXXXXXXX"), -1);
    EXPECT_GE(find_row("Press ENTER for highlighted choice, or ESCAPE to back out"), 0);
}

TEST_F(ChoiceList, TheTextEditorTakesNumbersAndConstants)
{
    struct Case {
        const char* what;
        int16_t mode, width;
        const char* start;
        const char* typed;   // characters; '#' stands for F5, '<' for End, Left, Insert
        const char* expected;
    } cases[] = {
        {"p in a width-14 field", FIELD_NUMERIC, 14, "1", "p", "3.14159274101"},
        {"p in a width-20 field", FIELD_NUMERIC, 20, "1", "p", "3.14159274101257"},
        {"p with full constants", FIELD_NUMERIC | FIELD_FULL_CONSTANTS, 20, "1", "p", "3.14159265358979"},
        {"e single precision", FIELD_NUMERIC, 20, "1", "e", "2.71828174591064"},
        {"x refused, -1.5e3 taken", FIELD_NUMERIC, 20, "12345678", "x-1.5e3", "-1.5e3"},
        {"the integer bit refuses points", FIELD_NUMERIC | FIELD_INTEGER, 6, "0", "1.5", "15"},
        {"the first key empties the field", 0, 15, "old text", "new", "new"},
        {"a move before typing keeps the text", 0, 15, "old", "<x", "olxd"},
        {"F5 puts the starting text back", 0, 15, "seven", "abc#", "seven"},
        {"after F5 the first key empties again", 0, 15, "seven", "abc#z", "z"},
        {"the field width stops typing", 0, 4, "", "abcdef", "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[32];
        std::strcpy(text, c.start);
        for (const char* p = c.typed; *p; ++p) {
            if (*p == '#')
                put_keys({keys::f5});
            else if (*p == '<') {
                put_keys({keys::end, keys::left, keys::insert});
            } else
                put_keys({*p});
        }
        put_keys({13});
        EXPECT_EQ(text_edit_field(c.mode, 12, text, c.width, 5, 10, nullptr), 0);
        EXPECT_STREQ(text, c.expected);
    }
}

// A name longer than its field is edited whole: the field shows the part
// around the caret, and the text keeps every character.
TEST_F(ChoiceList, AFieldNarrowerThanItsTextScrollsAndKeepsItWhole)
{
    std::string name;
    for (int k = 0; name.size() < 250; ++k)
        name += "/part" + std::to_string(k);
    std::vector<char> text(300, '\0');
    std::snprintf(text.data(), text.size(), "%s", name.c_str());
    // End, then more typed after the name: the field shows its end.
    put_keys({keys::end});
    put_text("/more");
    put_keys({13});
    EXPECT_EQ(text_edit_field_scrolled(0, 12, text.data(), 299, 20, 5, 10, nullptr), 0);
    const std::string edited = name + "/more";
    EXPECT_EQ(std::string(text.data()), edited);
    EXPECT_EQ(row_text(5).substr(10, 20), edited.substr(edited.size() - 19) + " ");
    // Home shows its start; the text stays whole.
    put_keys({keys::home, 13});
    EXPECT_EQ(text_edit_field_scrolled(0, 12, text.data(), 299, 20, 5, 10, nullptr), 0);
    EXPECT_EQ(row_text(5).substr(10, 20), edited.substr(0, 20));
    EXPECT_EQ(std::string(text.data()), edited);
    // Typed over, a text as long as the field's room is kept whole.
    put_text(std::string(70, 'x').c_str());
    put_keys({13});
    EXPECT_EQ(text_edit_field_scrolled(0, 12, text.data(), 299, 20, 5, 10, nullptr), 0);
    EXPECT_EQ(std::string(text.data()), std::string(70, 'x'));
}

// A text field holds UTF-8: a letter typed from the code page goes in as
// its UTF-8 bytes, the caret, Backspace and Delete move over whole
// characters, the room counts bytes and the field shows one cell a
// character.
TEST_F(ChoiceList, TheTextEditorKeepsUtf8NamesWhole)
{
    const std::string S(1, '\xB1');   // the stand-in
    struct Case {
        const char* what;
        int16_t mode, width;
        int room;
        const char* start;
        std::vector<int> keys;   // then Enter
        std::string expected;
        std::string shown;       // the field's cells at the end
    } cases[] = {
        {"typed letters", 0, 10, 10, "", {'M', 0x81, 'l', 'l', 'e', 'r'}, "M\xC3\xBCller", "M\x81ller    "},
        {"Backspace takes a whole letter", 0, 10, 10, "Stra\xC3\x9F" "e",
         {keys::end, keys::backspace, keys::backspace, 's', 's', 'e'}, "Strasse", "Strasse   "},
        {"Left and Delete over whole letters", 0, 8, 8, "\xC3\x84rger",
         {keys::end, keys::left, keys::left, keys::left, keys::left, keys::left, keys::del}, "rger", "rger    "},
        {"overtype replaces a whole letter", 0, 8, 8, "Gr\xC3\xBC\xC3\x9F" "e",
         {keys::home, keys::right, keys::right, 'u'}, "Gru\xC3\x9F" "e", "Gru\xE1" "e   "},
        {"insert between letters the code page lacks", 0, 8, 12, "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE",
         {keys::home, keys::right, keys::insert, 'x'}, "\xD0\xA4x\xD0\xBE\xD1\x82\xD0\xBE",
         S + "x" + S + S + S + "   "},
        {"the room counts bytes", 0, 4, 4, "", {0x81, 0x81, 0x81}, "\xC3\xBC\xC3\xBC", "\x81\x81  "},
        {"an invalid byte is one character", 0, 6, 6, "a\xFF" "b", {keys::end, keys::left, keys::backspace}, "ab",
         "ab    "},
        {"a number field refuses letters", FIELD_NUMERIC, 6, 6, "", {'1', 0x81, '2'}, "12", "12    "},
        {"a narrow field scrolls by characters", 0, 6, 40, "Bilder-M\xC3\xBCller", {keys::end},
         "Bilder-M\xC3\xBCller", "\x81ller "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[64];
        std::strcpy(text, c.start);
        for (int k : c.keys)
            put_keys({k});
        put_keys({13});
        EXPECT_EQ(text_edit_field_scrolled(c.mode, 12, text, c.room, c.width, 5, 10, nullptr), 0);
        EXPECT_EQ(std::string(text), c.expected);
        EXPECT_EQ(row_text(5).substr(10, size_t(c.width)), c.shown);
    }
}

TEST_F(ChoiceList, TheListEditorCyclesAndGoesBackOnF5)
{
    const char* const words[] = {"none", "some", "all", "sum"};
    struct Case {
        const char* what;
        const char* start;
        std::vector<int> keys;
        const char* expected;
        int16_t result;
    } cases[] = {
        {"Left from the first goes to the last", "none", {keys::left, 13}, "sum", 0},
        {"Right from the last goes to the first", "sum", {keys::right, 13}, "none", 0},
        {"a letter finds the next word with it", "some", {'S', 13}, "sum", 0},
        {"F5 returns to the word shown first", "some", {keys::right, keys::right, keys::f5, 13}, "some", 0},
        {"an unknown word starts at the first", "many", {13}, "none", 0},
        {"Escape still gives the word", "none", {keys::right, 27}, "some", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListChoice list{0, 4, words, 4};
        char text[16];
        std::strcpy(text, c.start);
        for (int k : c.keys)
            put_keys({k});
        EXPECT_EQ(edit_list_choice(13, text, 4, list, 5, 10, nullptr), c.result);
        EXPECT_STREQ(text, c.expected);
    }
}
