// The texts a number field takes, and the message that refuses one.
#include "services/number_text.h"

#include <gtest/gtest.h>

#include <string>

// Each text is tried as a real and as a whole number. Blanks and tabs around the number are
// accepted, but not inside it. A whole-number field goes by the form and not the value: "1500."
// and "1E3" are refused although both are whole. Hexadecimal, "inf" and "nan", which strtod would
// accept, are refused by both.
TEST(NumberText, ANumberIsWrittenWithAPointAndDigitsOnly)
{
    const struct {
        const char* text;
        bool real;    // taken by a real field
        bool whole;   // taken by a whole-number field
    } cases[] = {
        {"12", true, true},
        {" -7 ", true, true},
        {"+7", true, true},
        {"\t3\t", true, true},
        {"0.25", true, false},
        {".5", true, false},
        {"1500.", true, false},
        {" -2.5e-1 ", true, false},
        {"1E3", true, false},
        {"1e+3", true, false},
        {"1e999", true, false},   // the grammar's; a field asks for a value a double holds too
        {"", false, false},
        {"   ", false, false},
        {"-", false, false},
        {".", false, false},
        {"0,25", false, false},
        {"1e", false, false},
        {"1e+", false, false},
        {"1.2.3", false, false},
        {"--1", false, false},
        {"1-2", false, false},
        {"0.5x", false, false},
        {"1 2", false, false},
        {"inf", false, false},
        {"-infinity", false, false},
        {"nan", false, false},
        {"0x1A", false, false},
        {"0x1p3", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(is_number_text(c.text), c.real);
        EXPECT_EQ(is_number_text(c.text, true), c.whole);
    }
}

TEST(NumberText, TheRefusalNamesTheFieldByItsLabelWithoutMnemonicOrBlanks)
{
    // The "&" is dropped wherever it stands, so "X S&hift" becomes "X Shift". Blanks are cut at
    // both ends but kept between words, and a label of blanks only leaves an empty name.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"Maximum Iterations", "Maximum Iterations"},
        {"&Perspective Distance      ", "Perspective Distance"},
        {"  Real Part of Parameter #1 ", "Real Part of Parameter #1"},
        {"X S&hift with Perspective  ", "X Shift with Perspective"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The refused text is quoted exactly as typed.
        EXPECT_EQ(number_refusal(c.label, "0,25"),
                  std::string(c.name) + " takes a number, written with \".\" as its decimal point: \"0,25\" is not one");
    }
}
