// Save names and the function choice.
#include "files/save_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "state/keyword_state.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "keyword_test_support.h"

namespace {

// Checks how save names count up or are picked free on disk, and how trig functions are chosen for
// four slots and written back as text. The save-name tests use files in a scratch directory, while
// the function tests read the type and function tables. Both depend on program-wide state such as
// overwrite, trig_fn_index and current_type_entry, so it is set before the calls and reset after
// the tests that change it.
TEST(SaveNames, NextNameCountsUpTheNumberAtTheEnd)
{
    struct Case {
        const char* name;
        const char* next;
    };
    // The digits just before the extension count up and keep their leading zeros. The dot in
    // "dir.d" belongs to a directory and must not be taken for the extension.
    const Case cases[] = {
        {"kelv001", "kelv002"},
        {"kelv009", "kelv010"},
        {"kelv099", "kelv100"},
        {"kelv999", "kelv1000"},      // no leading zero to take: one digit more
        {"t9", "t10"},
        {"kelv0", "kelv1"},
        {"kelv001.gif", "kelv002.gif"},
        {"/some/dir.d/kelv019.gif", "/some/dir.d/kelv020.gif"},
        {"picturea", "picturea1"},    // no digits: "1" after the name
        {"image.gif", "image1.gif"},
        {"99999999", "100000000"},    // nines alone grow by one digit
        {"9", "10"},
        {"kvmig_00", "kvmig_01"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        next_save_name(name);
        EXPECT_EQ(name, c.next) << c.name;
        // The char form works in place and the name can grow, as "99999999" does by one character,
        // so the buffer needs spare room.
        char buffer[80];
        std::strcpy(buffer, c.name);
        next_save_name(buffer);
        EXPECT_STREQ(buffer, c.next) << c.name;
    }
}

TEST(SaveNames, PickFreeNameWithAndWithoutOverwrite)
{
    spine_test::ScratchDir dir;
    dir.write("kelv001.gif", "x");
    dir.write("kelv002.gif", "x");
    dir.write("kelv009.gif", "x");
    struct Case {
        const char* name;
        uint8_t overwrite;
        // 1 when the file exists and may be overwritten, 0 when the name handed back is free.
        int16_t result;
        const char* after;
    };
    // With overwrite off, "kelv001" passes kelv001.gif and kelv002.gif, which exist, and stops at
    // kelv003.gif. A free name comes back with its extension, but an overwritten one stays as
    // given.
    const Case cases[] = {
        {"kelv001", 1, 1, "kelv001"},          // exists, overwritten: name unchanged
        {"kelv001", 0, 0, "kelv003.gif"},      // the first free one
        {"kelv009", 0, 0, "kelv010.gif"},
        {"kelv005.gif", 0, 0, "kelv005.gif"},  // its own extension
        {"kelv004", 1, 0, "kelv004.gif"},
    };
    for (const Case& c : cases) {
        overwrite = c.overwrite;
        std::string name = dir.file(c.name);
        EXPECT_EQ(pick_free_save_name(name, ".gif"), c.result) << c.name;
        EXPECT_EQ(name, dir.file(c.after)) << c.name;
    }
    overwrite = 0;
}

class Functions : public ::testing::Test {
protected:
    void TearDown() override
    {
        select_trig_function(0, "sin");
        select_trig_function(1, "sqr");
        select_trig_function(2, "sinh");
        select_trig_function(3, "cosh");
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        formula_max_fn = 0;
    }
    static int16_t type_named(const char* name)
    {
        // The table ends at the entry whose name is null; the match is exact, case included.
        for (int16_t k = 0; fractalspecific[k].name != nullptr; ++k)
            if (std::strcmp(fractalspecific[k].name, name) == 0)
                return k;
        return -1;
    }
    static void make_current(const char* name)
    {
        fractal_type = type_named(name);
        // Checked before the table is indexed, so the -1 of an unknown name never becomes a
        // subscript.
        ASSERT_GE(fractal_type, 0) << name;
        current_type_entry = &fractalspecific[fractal_type];
    }
};

TEST_F(Functions, SelectionByNameAndTheWrittenList)
{
    struct Case {
        int16_t slot;
        const char* name;
        const char* chosen;
    };
    // "sinh/x" shows that the name ends at the slash, and "COSH" that case is ignored. The
    // "banana" row needs slot 2 to hold sinh beforehand.
    const Case cases[] = {
        {0, "COSH", "cosh"},
        {1, "sinh/x", "sinh"},
        {2, "banana", "sinh"},   // not a function: the slot keeps its choice
        {3, "cotanhz", "cotanh"}, // the first six characters count
    };
    for (const Case& c : cases) {
        select_trig_function(c.slot, c.name);
        EXPECT_STREQ(trig_fn_table[trig_fn_index[c.slot]].name, c.chosen) << c.name;
    }
    // Choosing by name must also set the function pointer for the slot, not just its index.
    EXPECT_EQ(chosen_fn_float[0], trig_fn_table[trig_fn_index[0]].float_op);

    // A type of two functions, one of none, a formula naming three.
    int16_t two = -1;
    for (int16_t k = 0; fractalspecific[k].name != nullptr && two < 0; ++k)
        if ((fractalspecific[k].fractal_flags & FT_FN_COUNT) == FT_FN_TWO)
            two = k;
    ASSERT_GE(two, 0);
    fractal_type = two;
    current_type_entry = &fractalspecific[two];
    // The slots now hold cosh, sinh, sinh and cotanh; a type of two functions writes the first
    // two.
    EXPECT_EQ(put_function_names(), " function=cosh/sinh");
    make_current("mandel");
    EXPECT_EQ(put_function_names(), "");
    make_current("formula");
    // For a formula the number of names comes from formula_max_fn: 3 lists three slots, 0 gives an
    // empty text.
    formula_max_fn = 3;
    EXPECT_EQ(list_function_names(), "cosh/sinh/sinh");
    formula_max_fn = 0;
    EXPECT_EQ(put_function_names(), "");
}

} // namespace

namespace {

// The first save of a run takes the start-up name itself: nothing advances
// it before the save dialog asks to.
TEST(SaveNames, TheFirstSaveIsKelv001)
{
    spine_test::ScratchDir dir;
    EXPECT_EQ(savename_hold, 0);
    std::string name = dir.file("kelv001");
    overwrite = 0;
    // The scratch directory is empty, so the name is free at once and only gains its extension.
    EXPECT_EQ(pick_free_save_name(name, ".gif"), 0);
    EXPECT_EQ(name, dir.file("kelv001.gif"));
}

} // namespace
