// One-dimensional cellular automata: reference images, the checks and their
// messages, narrow images, the skip phase, reuse of the last random row and
// resume from the last row's colours.
#include <cstring>

#include "special_support.h"

#include "services/palette.h"

using namespace special_test;

namespace {

// Draws one-dimensional cellular automata and checks the rows, the messages for refused settings,
// the random seed and the resume data. The tests set the four parameters through use_cellular,
// then change seeds or palette flags, then draw; the order matters because use_cellular clears
// rseed_given. Single generations are read back with row, which cuts one line out of the image.
// Pixel colours stand for cell states, and a resumed drawing takes its last generation from them.
class Cellular : public SpecialTest {
protected:
    void use_cellular(int16_t w, int16_t h, double start, double rule, double type, double start_row = 0)
    {
        use("cellular", w, h);
        param_values[0] = start;
        param_values[1] = rule;
        param_values[2] = type;
        param_values[3] = start_row;
        rseed_given = 0;
    }
    std::vector<int> row(int y) const
    {
        const std::vector<int> p = pixels();
        return std::vector<int>(p.begin() + y * xdots, p.begin() + (y + 1) * xdots);
    }
};

TEST_F(Cellular, ImagesEqualTheReferences)
{
    use_cellular(40, 30, 11, 1101, 21);
    ASSERT_NE(draw(), -2);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(pixels(), load_fixture("cellular_21_1101_40x30").values);

    // A random rule and row from a given seed; the rule is stored back.
    use_cellular(40, 30, 0, 0, 41);
    // Has to follow use_cellular, which clears the flag; with it set, the seed 9 fixes both the
    // random rule and the random row.
    rseed_given = 1;
    rseed = 9;
    draw();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(pixels(), load_fixture("cellular_41_random_seed9_40x30").values);
    char text[40];
    // Ten significant digits print a ten-digit rule of type 41 in full, without an exponent.
    std::snprintf(text, sizeof text, "%.10g", param_values[1]);
    EXPECT_EQ(std::string(text), fixture_rule("cellular_41_random_seed9_40x30"));
    // A given seed is left as it is, so the same image can be drawn again; without the flag the
    // seed advances by one.
    EXPECT_EQ(rseed, 9);
}

TEST_F(Cellular, DefaultTypeGrowsFromTwoCellsInTheMiddle)
{
    use_cellular(41, 20, 11, 3311100320.0, 41);
    draw();
    EXPECT_EQ(calc_status, 4);
    std::vector<int> first(41, 0);
    // (41 - 17) / 2 = 12 is where the 16-place field starts, so the string 11 lands in columns 19
    // and 20.
    first[size_t((41 - 1 - 16) / 2 + 7)] = first[size_t((41 - 1 - 16) / 2 + 8)] = 1;
    EXPECT_EQ(row(0), first);
    int cells = 0;
    for (int v : row(19))
        cells += v != 0;
    EXPECT_GT(cells, 4);
}

TEST_F(Cellular, ChecksShowTheirMessages)
{
    struct Case {
        double start, rule, type;
        const char* text;
    };
    // The rule needs one digit for each possible sum: type 21 has sums 0 to 3 and so four digits,
    // type 41 takes ten. 11010 has five and 12345678901 has eleven. The start string may have 16
    // digits, and the last but one case has 17.
    const Case cases[] = {
        {11, 1101, 28, "Type must be 21, 31, 41, 51, 61, 22, 32, 42, 23, 33, 24, 25, 26, 27"},
        {11, 1101, 43, "Type must be 21, 31, 41, 51, 61, 22, 32, 42, 23, 33, 24, 25, 26, 27"},
        {11, 11010, 21, "Rule must be 4  digits long"},
        {11, 12345678901.0, 41, "Rule must be10  digits long"},
        {11, 1102, 21, "Make Rule with 0's through 1's"},
        {123, 1101, 21, "Make string of 0's through 1's"},
        {1.5, 1101, 21, "Make string of 0's through 1's"},
        {-5, 1101, 21, "Make string of 0's through 1's"},
        {12345678901234567.0, 1101, 61, "String can be a maximum of 16 digits"},
        {11, 7, 33, "Make Rule with 0's through 2's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        use_cellular(40, 30, c.start, c.rule, c.type);
        // Old events are dropped first, so that the box texts compared below come from this case
        // alone.
        headless::clear_events();
        draw();
        EXPECT_NE(calc_status, 4);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.text});
        // Settings are checked before the first row is drawn, so a refused drawing leaves the
        // image blank.
        for (int v : pixels())
            ASSERT_EQ(v, 0);
    }
}

TEST_F(Cellular, RuleDigitsCountFromTheRight)
{
    // Rule 1101 of type 21: sums 0..3 give 1, 0, 1, 1.  A row of one live
    // cell at column 8 of 20 (start string "1": field place 7, from column
    // (20 - 1 - 16) / 2 = 1) has sums 1 next to it and 0 elsewhere.
    use_cellular(20, 3, 1, 1101, 21);
    draw();
    ASSERT_EQ(calc_status, 4);
    std::vector<int> first(20, 0);
    first[1 + 7] = 1;
    EXPECT_EQ(row(0), first);
    // Sum 0 picks the rightmost digit of 1101, which is 1, so the empty surroundings fill with
    // live cells; the exceptions follow.
    std::vector<int> second(20, 1);
    // Border cells 0, 19, 1 and 18 of a start-string run are 0; cell 1 is
    // then computed, cell 18 is not (the sums run over columns 1..17).
    second[0] = second[19] = second[18] = 0;
    second[7] = second[8] = second[9] = 0;   // sum 1 gives 0
    EXPECT_EQ(row(1), second);
}

TEST_F(Cellular, NarrowImagesKeepTheirCellsInsideTheRow)
{
    for (int16_t width : {10, 3, 1, 2}) {
        for (double type : {21.0, 27.0, 61.0, 33.0}) {
            SCOPED_TRACE(std::to_string(width) + " type " + std::to_string(type));
            use_cellular(width, 12, 11, 1, type);
            draw();
            EXPECT_EQ(calc_status, 4);
            // The two start cells at field places 7 and 8, from column (width - 17) / 2.
            std::vector<int> first(size_t(width), 0);
            for (int place : {7, 8}) {
                // Integer division rounds towards zero, so a width of 10 gives -7 / 2 = -3 and
                // columns 4 and 5. A width of 1 gives -8 and columns -1 and 0, of which only the
                // second is in the image.
                const int column = (width - 1 - 16) / 2 + place;
                if (column >= 0 && column < width)
                    first[size_t(column)] = 1;
            }
            EXPECT_EQ(row(0), first);
            // Start 0 and rule 0 ask for random ones, so the narrow widths are also run with a
            // random first row.
            use_cellular(width, 12, 0, 0, type);
            rseed_given = 1;
            draw();
            EXPECT_EQ(calc_status, 4);
        }
    }
}

TEST_F(Cellular, StartRowShowsALaterGeneration)
{
    use_cellular(40, 130, 11, 1101, 21);
    draw();
    const std::vector<int> tall = pixels();
    use_cellular(40, 30, 11, 1101, 21, 100);
    draw();
    EXPECT_EQ(calc_status, 4);
    const std::vector<int> p = pixels();
    // Start row 100 puts row 99 of the tall image at the top, as start rows count from 1. The
    // comparison reaches row 29 + 99 = 128, inside the 130 rows drawn.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(p[size_t(y * 40 + x)], tall[size_t((y + 99) * 40 + x)]) << x << "," << y;
}

TEST_F(Cellular, AnEventWhileSkippingCannotBeResumed)
{
    use_cellular(40, 30, 11, 1101, 21, 100);
    headless::clear_events();
    draw(5);
    // Status 3 and not 2: while rows are skipped nothing has been drawn, so there are no colours
    // from which to take a generation.
    EXPECT_EQ(calc_status, 3);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Interrupted, can't resume"});
}

TEST_F(Cellular, ReuseLastRepeatsThePreviousRandomRow)
{
    use_cellular(40, 30, 0, 1101, 21);
    rseed = 9;
    draw();
    EXPECT_EQ(rseed, 10);
    const std::vector<int> first = row(0);
    draw();
    EXPECT_NE(row(0), first);   // seed 10: another row
    EXPECT_EQ(rseed, 11);
    param_values[0] = -1;
    // With start -1 the row belongs to the seed before the current one: 10 gives the row of seed 9
    // again, and the seed stays at 10.
    rseed = 10;
    draw();
    EXPECT_EQ(row(0), first);
    EXPECT_EQ(rseed, 10);
    // A given seed with a start string draws a random row anyway.
    use_cellular(40, 30, 11, 1101, 21);
    rseed_given = 1;
    rseed = 9;
    draw();
    EXPECT_EQ(row(0), first);
}

TEST_F(Cellular, ResumeContinuesFromTheLastRowsColours)
{
    use_cellular(40, 30, 11, 1101, 21);
    draw();
    const std::vector<int> whole = pixels();
    // Stops at the first poll, midway and near the end; the only word stored is the row, since the
    // cells come from the image.
    for (int at : {1, 10, 28}) {
        draw(at);
        ASSERT_EQ(calc_status, 2) << at;
        ASSERT_EQ(resume_words().size(), 1u);
        continue_drawing();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), whole) << at;
    }
    // Bad data starts afresh, whatever the version word.
    const std::vector<uint8_t> bad[] = {{}, words_as_bytes({3, 0}), words_as_bytes({-1}), words_as_bytes({30})};
    // The refused data are an empty buffer, two words, a negative row, and row 30, one past the
    // last row 29.
    for (const auto& b : bad) {
        resume_with(8, b);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), whole);
    }
}

TEST_F(Cellular, AResumedRowThatIsNotStatesIsRefused)
{
    use_cellular(40, 30, 11, 1101, 21);
    make_image(40, 30, 256);
    // Type 21 has the states 0 and 1 only, so colour 9 in the row to resume from cannot be a cell.
    dib_put_pixel(5, 0, 9);
    set_resume_bytes(1, words_as_bytes({0}));
    // Status 2 marks the image as resumable, so the prepared row and resume word are used instead
    // of a fresh start.
    calc_status = 2;
    headless::clear_events();
    continue_drawing();
    EXPECT_NE(calc_status, 4);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Bad t=9, aborting\n"});
}

TEST_F(Cellular, PaletteUnlessAMapIsKept)
{
    use_cellular(40, 30, 11, 1101, 21);
    draw();
    const uint8_t want[6][3] = {{0, 0, 0}, {42, 0, 0}, {10, 35, 10}, {13, 12, 29}, {60, 58, 18}, {42, 21, 0}};
    EXPECT_EQ(std::memcmp(color_palette, want, sizeof want), 0);
    // Without this the colours of the first drawing would still be there and the last check would
    // fail even if the second drawing set none.
    restore_default_palette();
    map_specified = 1;
    colours_named = 1;
    draw();
    EXPECT_NE(std::memcmp(color_palette, want, sizeof want), 0);
}

}  // namespace
