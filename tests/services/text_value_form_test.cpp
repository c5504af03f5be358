// The value form and the string prompt.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/runtime.h"
#include "services/later_routines.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_value_form.h"
#include "support/scratch_dir.h"
#include "text_test_support.h"

using text_test::put_keys;
using text_test::put_text;
using text_test::TextWindowTest;

namespace {

// Drives the value form and the string prompt by queuing keys into the text window's ring before
// the call. The form returns only on Enter, Escape or an enabled function key, so a test must
// queue one of these, or have the event wait supply it. The form edits the caller's PromptValue
// array in place, and the tests then read that array, the rows left in text_cells and the global
// scroll position. The fixture opens a screen first and afterwards puts back the two function
// pointers that some tests replace.
PromptValue number_row(uint16_t type, double x)
{
    PromptValue v;
    v.type = type;
    v.number = x;
    return v;
}
// Fills both integer members, since 'i' rows are read through the 16-bit one and 'L' rows through
// long_value. A number such as 2000000000 does not fit the first, which does not matter for an 'L'
// row.
PromptValue integer_row(uint16_t type, int32_t n)
{
    PromptValue v;
    v.type = type;
    v.integer = static_cast<int16_t>(n);
    v.long_value = n;
    return v;
}

class ValueForm : public TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        pump();
        // The scroll position is global, so a test that scrolls an entry would otherwise pass its
        // position on to the next one.
        entry_scroll_row = entry_scroll_col = 0;
    }
    void TearDown() override
    {
        open_current_type_entry = saved_open;
        wait_for_event = saved_wait;
        TextWindowTest::TearDown();
    }
    // Member initializers run when the fixture is built, before SetUp and the test body, so this
    // and saved_wait hold the pointers as they were before a test replaced them.
    FILE* (*saved_open)() = open_current_type_entry;
    test_support::ScratchDir scratch{"form"};
    int16_t (*saved_wait)() = wait_for_event;
};

}   // namespace

TEST_F(ValueForm, RowsShowTheirValuesAsTheTableGivesThem)
{
    const char* const words[] = {"first", "second"};
    char far_buffer[12] = "far text";
    PromptValue list_row;
    list_row.type = 'l';
    list_row.list = ListChoice{1, 6, words, 2};
    PromptValue text_row;
    // The type itself carries the width of a text row: adding 10 gives a field of 10, though the
    // text has only 8 characters.
    text_row.type = PROMPT_TEXT_ROW + 10;
    text_row.far_text = far_buffer;
    PromptValue s_row;
    s_row.type = 's';
    std::strcpy(s_row.text, "fifteen chars!!");
    struct Case {
        const char* what;
        PromptValue value;
        const char* shown;
        int16_t width;
    } cases[] = {
        {"'D' shows its whole part", number_row('D', -2.5), "-2", 20},
        {"'d' takes the longest text of at most 20", number_row('d', 1.0 / 3.0), "0.3333333333333333", 20},
        {"'d' of a large number", number_row('d', -1.0 / 3.0 * 1e-300), "-3.333333333333e-301", 20},
        {"'f'", number_row('f', 0.1f), "0.1", 14},
        {"'i'", integer_row('i', -123), "-123", 6},
        {"'L'", integer_row('L', 2000000000), "2000000000", 10},
        {"'y'", integer_row('y', 1), "yes", 3},
        {"'l'", list_row, "second", 6},
        {"'s'", s_row, "fifteen chars!!", 15},
        {"a text row", text_row, "far text", 10},
        {"a comment", PromptValue{}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[96];
        // The result is the width of the field, not the length of the text: "-2" has two
        // characters in a field of 20. In a 'd' row the number gets as many digits as fit, and
        // "-3.333333333333e-301" fills all 20.
        EXPECT_EQ(format_prompt_value(out, c.value), c.width);
        EXPECT_STREQ(out, c.shown);
    }
}

TEST_F(ValueForm, EditedTextsAreStoredOrKeepTheOldValue)
{
    struct Case {
        const char* what;
        PromptValue value;
        const char* typed;
        double number;      // 'd', 'D', 'f'
        int32_t integer;    // 'i', 'L'
        const char* shown;  // what the row shows afterwards (empty: not checked)
    } cases[] = {
        {"p in an 'f' row", number_row('f', 1), "p", static_cast<float>(3.14159274101), 0, "3.14159274101"},
        {"0.1 in an 'f' row is single precision", number_row('f', 1), "0.1", static_cast<float>(0.1), 0, ""},
        {"p in a 'd' row keeps full precision", number_row('d', 1), "p", 3.14159265358979, 0, "3.14159265358979"},
        {"99999 in an 'i' row keeps the old value", integer_row('i', 12), "99999", 0, 12, ""},
        {"-32768 in an 'i' row", integer_row('i', 12), "-32768", 0, -32768, ""},
        {"a number past s32 in an 'L' row keeps the old value", integer_row('L', 7), "9999999999", 0, 7, ""},
        {"'D' takes an integer", number_row('D', 1.5), "-40", -40, 0, ""},
        {"'D' past s32 keeps the old value", number_row('D', 1.5), "3000000000", 1.5, 0, ""},
        {"1e999 in a 'd' row keeps the old value", number_row('d', 2), "1e999", 2, 0, ""},
    };
    // The refused integers lie just outside their type's range or far beyond it: 99999 is over
    // 32767 and 3000000000 is over 2147483647, while -32768 is the lowest value an 'i' row takes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PromptValue values[1] = {c.value};
        const char* labels[] = {"Value"};
        // The first character typed replaces the shown value, so no key is needed to clear the
        // row.
        put_text(c.typed);
        put_keys({13});
        // A number out of range does not hold the form open: Enter still returns 13 and only the
        // old value stays. A text that is no number at all is treated differently, as the next
        // test shows.
        EXPECT_EQ(text_value_form("Title", 1, labels, values, 0, nullptr), 13);
        if (c.value.type == 'i')
            EXPECT_EQ(values[0].integer, c.integer);
        else if (c.value.type == 'L')
            EXPECT_EQ(values[0].long_value, c.integer);
        else
            EXPECT_EQ(values[0].number, c.number);
        if (*c.shown != '\0') {
            const int row = find_row("Value");
            ASSERT_GE(row, 0);
            // The blank after the number proves that no more digits follow it, so the 'f' row's pi
            // really stops at 3.14159274101.
            EXPECT_NE(row_text(row).find(std::string(c.shown) + " "), std::string::npos) << row_text(row);
        }
    }
    // A range given by the caller keeps the old value too.
    PromptValue ranged = integer_row('i', 5);
    ranged.ranged = true;
    ranged.low = 1;
    ranged.high = 100;
    const char* labels[] = {"Value"};
    put_text("200");
    put_keys({13});
    EXPECT_EQ(text_value_form("Title", 1, labels, &ranged, 0, nullptr), 13);
    EXPECT_EQ(ranged.integer, 5);
}

// Enter refuses a form while a number row holds a text that is no number
// (one typed, or the shown text of a value that is none), with a box that
// names the row; the row then takes the keys typed next.
TEST_F(ValueForm, ANumberRowWhoseTextIsNoNumberIsRefusedByName)
{
    const struct {
        const char* what;
        PromptValue value;
        const char* typed;
        const char* refused;   // the text the box quotes
    } cases[] = {
        {"1e typed in a 'd' row", number_row('d', 2), "1e", "1e"},
        {"a 'd' row holding nan", number_row('d', std::numeric_limits<double>::quiet_NaN()), "", "nan"},
        {"an 'f' row holding inf", number_row('f', std::numeric_limits<double>::infinity()), "", "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the boxes of the case before, so that the count below belongs to this case alone.
        headless::clear_events();
        PromptValue values[1] = {c.value};
        // The blanks around the label are there to be trimmed: the box must begin with "Value".
        const char* labels[] = {"  Value "};
        put_text(c.typed);
        // This first Enter is refused and leaves the form open, "0.5" then replaces the bad text,
        // and the second Enter ends the form. With nothing typed, the shown "nan" or "inf" is what
        // gets refused.
        put_keys({13});
        put_text("0.5");
        put_keys({13});
        EXPECT_EQ(text_value_form("Title", 1, labels, values, 0, nullptr), 13);
        // 0.5 is exact in single and double precision, so plain equality holds for the 'f' row as
        // well.
        EXPECT_EQ(values[0].number, 0.5);
        const auto boxes = headless::events_of(headless::EventKind::Box);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::string("Value takes a number, written with \".\" as its decimal point: \"") +
                                     c.refused + "\" is not one");
    }
}

TEST_F(ValueForm, KeysMoveBetweenRowsAndEnabledFunctionKeysEndTheForm)
{
    const char* labels[] = {"One", "A comment", "Two", "Three"};
    PromptValue values[4] = {integer_row('i', 1), PromptValue{}, integer_row('i', 2), integer_row('i', 3)};
    // Up from the first goes to the last; the comment is skipped.
    put_keys({keys::up});
    put_text("9");
    put_keys({keys::up});
    put_text("8");
    put_keys({keys::up});
    put_text("7");
    // Bit n of the mask enables function key n, so bits 2 and 6 allow F2 and F6. F3 is ignored and
    // the form goes on to F2, which it returns as 1060.
    put_keys({keys::f3, keys::f2});
    EXPECT_EQ(text_value_form("Moves", 4, labels, values, (1 << 2) | (1 << 6), nullptr), 1060);
    EXPECT_EQ(values[0].integer, 7);
    EXPECT_EQ(values[2].integer, 8);
    EXPECT_EQ(values[3].integer, 9);
    EXPECT_EQ(value_form_fkey_mask, 0);
    // F6 of the same mask; Escape; a key not enabled is ignored.
    put_keys({keys::f6});
    EXPECT_EQ(text_value_form("Moves", 4, labels, values, (1 << 2) | (1 << 6), nullptr), 1064);
    put_keys({keys::f4, 27});
    // Escape comes back as -1, not as its key code 27.
    EXPECT_EQ(text_value_form("Moves", 4, labels, values, (1 << 2) | (1 << 6), nullptr), -1);
    // PageDown goes to the last row, PageUp to the first; Home and End move
    // within the value being typed (overtyping at the start).
    const std::pair<int, const char*> steps[] = {
        {keys::page_down, "6"}, {keys::page_up, "12"}, {keys::home, "3"}, {keys::end, "4"}};
    // PageUp starts a fresh value "12" in the first row, Home and "3" overtype the 1 to give "32",
    // and End and "4" append to give 324.
    for (const auto& [key, typed] : steps) {
        put_keys({key});
        put_text(typed);
    }
    put_keys({13});
    EXPECT_EQ(text_value_form("Moves", 4, labels, values, 0, nullptr), 13);
    EXPECT_EQ(values[3].integer, 6);
    EXPECT_EQ(values[0].integer, 324);
    // Nothing was typed in this row, so it still holds the 8 from the first form.
    EXPECT_EQ(values[2].integer, 8);
}

// The form keeps to 80 columns: a label longer than its room is cut so that
// one blank column stands between it and its value; shorter ones show whole.
TEST_F(ValueForm, ALongLabelIsCutOneColumnBeforeItsValue)
{
    const std::string passes = "Passes (1,2,3, g[uess], b[ound], t[ess], d[iffu], o[rbit])";
    const std::string seventy(70, 'L');
    struct Case {
        std::string label;
        PromptValue value;
        const char* value_text;
    } cases[] = {
        {passes, number_row('d', 0.125), "0.125"},
        {seventy, integer_row('i', 4321), "4321"},
        {"Short", integer_row('i', 77), "77"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* labels[] = {c.label.c_str(), "Second"};
        PromptValue values[2] = {c.value, integer_row('i', 5)};
        // Down moves off the first row before Enter, so its label and value are read after the
        // form has left it.
        put_keys({keys::down, 13});
        ASSERT_EQ(text_value_form("Cut", 2, labels, values, 0, nullptr), 13);
        // The row is found by the label's first five characters, which are still there when the
        // rest is cut.
        const std::string row = row_text(find_row(c.label.substr(0, 5).c_str()));
        const size_t label_at = row.find(c.label.substr(0, 5));
        const size_t value_at = row.find(c.value_text, label_at + 1);
        ASSERT_NE(value_at, std::string::npos) << row;
        ASSERT_GT(value_at, label_at + 1) << row;
        EXPECT_EQ(row[value_at - 1], ' ') << row;
        const std::string shown = row.substr(label_at, value_at - 1 - label_at);
        const size_t end = shown.find_last_not_of(' ');
        EXPECT_EQ(shown.substr(0, end + 1), c.label.substr(0, std::min(c.label.size(), end + 1))) << row;
        // If the value starts 48 columns after the label, a label of up to 46 characters must show
        // whole; a longer one must fill exactly the 47 columns before the value less the blank
        // one.
        if (c.label.size() + 1 < value_at - label_at)
            EXPECT_EQ(shown.substr(0, end + 1), c.label) << "room enough: the whole label";
        else
            EXPECT_EQ(end + 1, value_at - 1 - label_at) << "cut right before the blank column";
    }
}

// The form turns the 'y' row in the caller's array into an 'l' row, so afterwards the answer is in
// list.current, 0 for no and 1 for yes.
TEST_F(ValueForm, AYesNoRowComesBackAsAListRow)
{
    const char* labels[] = {"Answer"};
    PromptValue yes[1] = {integer_row('y', 1)};
    put_keys({13});
    EXPECT_EQ(text_value_form("Yes or no", 1, labels, yes, 0, nullptr), 13);
    EXPECT_EQ(yes[0].type, 'l');
    EXPECT_EQ(yes[0].list.current, 1);
    EXPECT_STREQ(yes[0].list.words[1], "yes");

    // A new row is needed, because the first one is no longer of type 'y'.
    PromptValue left[1] = {integer_row('y', 1)};
    put_keys({keys::left, 13});
    EXPECT_EQ(text_value_form("Yes or no", 1, labels, left, 0, nullptr), 13);
    EXPECT_EQ(left[0].list.current, 0);
    EXPECT_NE(row_text(find_row("Answer")).find("no "), std::string::npos);
}

namespace {
int waits = 0;
// Takes the place of wait_for_event: it queues Enter in the ring and returns 0, so the form has to
// fetch the key from the ring itself.
int16_t enter_on_wait()
{
    ++waits;
    text_window_put_key(13);
    return 0;
}
}   // namespace

TEST_F(ValueForm, AFormWithoutEditableRowsWaitsThroughTheEventWait)
{
    waits = 0;
    wait_for_event = enter_on_wait;
    const char* labels[] = {"Just a note", "And another"};
    // Default rows are comments, which cannot be edited, so the form has no field to read keys in.
    PromptValue values[2];
    EXPECT_EQ(text_value_form("Notes", 2, labels, values, 0, nullptr), 13);
    EXPECT_EQ(waits, 1);
    EXPECT_GE(find_row("No changeable parameters;"), 0);
    EXPECT_GE(find_row("Press ENTER to exit"), 0);
}

namespace {
// A global, because the opener is a plain function pointer without arguments; a test sets it
// before calling the form.
std::string entry_path;
FILE* open_fixture_entry() { return file_open(entry_path.c_str(), "r"); }

std::string write_entry(const test_support::ScratchDir& dir, const char* name, int body_lines)
{
    std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return path;
    // The brace inside the comment must not be taken for the end of the entry. With 30 body lines
    // the entry has 32 lines, and the second entry written after it must not be counted.
    std::fprintf(f, "entry { ; a comment with } inside\n");
    for (int k = 1; k <= body_lines; ++k)
        std::fprintf(f, "  line%02d = %d\n", k, k);
    std::fprintf(f, "}\nnext {\n}\n");
    std::fclose(f);
    return path;
}
}   // namespace

TEST_F(ValueForm, ALongEntryScrollsToItsLastLineAndStops)
{
    entry_path = write_entry(scratch, "long.frm", 30);
    open_current_type_entry = open_fixture_entry;
    char title[] = "Parameters for fractal type formula";
    const std::string before = title;
    const char* labels[] = {"Real part", "Imaginary part"};
    PromptValue values[2] = {number_row('d', 0), number_row('d', 0)};
    // Forty steps are more than the 29 there are, so the extra ones show that scrolling stops at
    // the end.
    for (int k = 0; k < 40; ++k)
        put_keys({keys::ctrl_down});
    put_keys({13});
    EXPECT_EQ(text_value_form(title, 2, labels, values, 0, "entry {\n  line01 = 1\n  line02 = 2"), 13);
    EXPECT_EQ(std::string(title), before);
    // 32 lines, three in view: the largest first line is 32 - 5 + 2.
    EXPECT_EQ(entry_scroll_row, 29);
    EXPECT_GE(find_row("line29 = 29"), 0);
    EXPECT_GE(find_row("line30 = 30"), 0);
    EXPECT_EQ(find_row("line28 = 28"), -1);
    // The title is cut to its first 31 characters to make room for the scrolling hint, on the
    // screen only: the caller's array must be unchanged.
    EXPECT_GE(find_row("Parameters for fractal type for. CTRL+(direction key) to scroll text.)"), 0);
    // Ctrl+Home goes back to the start.
    put_keys({keys::ctrl_home, 13});
    EXPECT_EQ(text_value_form(title, 2, labels, values, 0, "entry {\n  line01 = 1\n  line02 = 2"), 13);
    EXPECT_EQ(entry_scroll_row, 0);
    EXPECT_GE(find_row("line01 = 1"), 0);
}

TEST_F(ValueForm, AShortEntryDoesNotScroll)
{
    entry_path = write_entry(scratch, "short.frm", 1);
    open_current_type_entry = open_fixture_entry;
    const char* labels[] = {"Real part"};
    PromptValue values[1] = {number_row('d', 0)};
    // Three lines all fit in the box, so Ctrl+Down has nothing to do and the title gets no hint.
    put_keys({keys::ctrl_down, keys::ctrl_down, 13});
    EXPECT_EQ(text_value_form("Short", 1, labels, values, 0, "entry {\n  line01 = 1\n}"), 13);
    EXPECT_EQ(entry_scroll_row, 0);
    EXPECT_EQ(find_row("scroll text"), -1);
    EXPECT_GE(find_row("line01 = 1"), 0);
}

TEST_F(ValueForm, TheStringPromptEditsItsField)
{
    char text[61] = "old.map";
    put_text("new");
    put_keys({13});
    // The buffer has 61 bytes for 60 characters and the terminator. Enter returns 0 and Escape -1,
    // and a null instruction brings up the standard line checked below.
    EXPECT_EQ(text_string_prompt(0, "Name of map file to write", nullptr, text, 60, nullptr), 0);
    EXPECT_STREQ(text, "new");
    EXPECT_GE(find_row("Name of map file to write"), 0);
    EXPECT_GE(find_row("Press ENTER when finished (or ESCAPE to back out)"), 0);
    put_keys({27});
    EXPECT_EQ(text_string_prompt(0, "Again", "Type a name", text, 60, nullptr), -1);
}

// Names in the title, a text row and the entry text show one cell a
// character, so the boxes are as wide as the names' characters.
TEST_F(ValueForm, NamesShowByTheirGlyphsAndTheBoxesFitTheirCharacters)
{
    // With no file to open, the entry box can only show the text passed to the form.
    open_current_type_entry = [] { return static_cast<FILE*>(nullptr); };
    char file[40] = "Bilder-M\xC3\xBCller/\xD0\xA4.frm";
    PromptValue row;
    row.type = PROMPT_TEXT_ROW + 12;
    row.far_text = file;
    row.text_capacity = 39;
    const char* labels[] = {"Formula file"};
    put_keys({27});
    // The literals are split before the "e" because it is a hex digit and would be read as part of
    // the escape. The two last characters are not in code page 437, and each shows as the single
    // cell 0xB1.
    EXPECT_EQ(text_value_form("Formula \xC3\x84rger", 1, labels, &row, 0, "; Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC"), -1);
    // The umlaut is two bytes in UTF-8 but one cell, 0x8E, in code page 437.
    EXPECT_GE(find_row("Formula \x8Erger"), 0);
    // The row shows its first 12 characters.
    EXPECT_GE(find_row("Formula file  Bilder-M\x81lle "), 0) << row_text(find_row("Formula file"));
    // The entry's box: its frame just around the text.
    EXPECT_GE(find_row("\xB3; Gr\x81\xE1" "e \xB1\xB1\xB3"), 0);
    // Only the cells hold code page bytes; the caller's name keeps its UTF-8 form.
    EXPECT_STREQ(file, "Bilder-M\xC3\xBCller/\xD0\xA4.frm");
}
