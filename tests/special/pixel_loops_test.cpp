// The popcorn and test types' own pixel loops: colours folded into the
// palette, one or two passes, interruption and resume by row (and pass).
#include "special_support.h"

#include "engine/test_type.h"

using namespace special_test;

namespace {

class PixelLoops : public SpecialTest {
protected:
    void use_test_type(int16_t w, int16_t h, char pass_mode)
    {
        use("test", w, h);
        passes = pass_mode;
        maxiter = 150;
        periodicity = 0;
    }
    void use_popcorn(const char* type)
    {
        use(type, 40, 30);
        maxiter = 60;
        periodicity = 0;
    }
};

// A real c whose orbit from 0 escapes after exactly n steps (bisection just
// above the cusp at 1/4, where the count falls as c grows).
double real_point_escaping_after(int n)
{
    double lo = 1e-12, hi = 2;
    for (int i = 0; i < 400; ++i) {
        const double mid = (lo + hi) / 2;
        const int count = test_type_point(0.25 + mid, 0, 0, 0, 100000, -1);
        if (count == n)
            return 0.25 + mid;
        if (count > n || count == -1)
            lo = mid;
        else
            hi = mid;
    }
    ADD_FAILURE() << "no point escapes after " << n;
    return 0;
}

TEST_F(PixelLoops, LargeTestColoursFoldIntoThePalette)
{
    struct Case {
        int count;
        int16_t colors;
        int want;
    };
    for (const Case& c : {Case{300, 256, 45}, Case{20, 16, 4}, Case{255, 256, 255}, Case{256, 256, 1},
                          Case{16, 16, 0}, Case{15, 16, 15}}) {
        SCOPED_TRACE(c.count);
        use_test_type(4, 3, '1');
        color_count = c.colors;
        maxiter = 1000;
        view_xmin = view_x3rd = real_point_escaping_after(c.count);
        view_xmax = view_xmin + 1e-13;
        view_ymax = 0;
        view_ymin = view_y3rd = -1e-13;
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(pixels()[0], c.want);
    }
}

TEST_F(PixelLoops, TwoPassesDrawEvenRowsTwiceFirstAndEqualOnePass)
{
    use_test_type(17, 13, '1');
    ASSERT_EQ(draw(), 0);
    const std::vector<int> one = pixels();
    use_test_type(17, 13, '2');
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels(), one);
    // Stopped in the second pass: the odd rows not reached yet still show
    // the even row above them.
    const int first_pass = 7 * 17;   // rows 0, 2, ... 12
    draw(first_pass + 2 * 17 + 3);
    EXPECT_EQ(calc_status, 2);
    const std::vector<int16_t> words = resume_words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], 1);   // the pass
    EXPECT_EQ(words[0] % 2, 1);
    const std::vector<int> part = pixels();
    for (int y = words[0] + 2; y < 13; y += 2)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(part[size_t(y * 17 + x)], one[size_t((y - 1) * 17 + x)]) << x << "," << y;
    ASSERT_EQ(continue_drawing(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(pixels(), one);
}

TEST_F(PixelLoops, TestTypeResumesAtItsRowAndPass)
{
    for (char mode : {'1', '2'}) {
        SCOPED_TRACE(mode);
        use_test_type(17, 13, mode);
        ASSERT_EQ(draw(), 0);
        const std::vector<int> whole = pixels();
        for (int at : {1, 40, 130}) {
            draw(at);
            EXPECT_EQ(calc_status, 2);
            ASSERT_EQ(continue_drawing(), 0);
            EXPECT_EQ(calc_status, 4);
            EXPECT_EQ(pixels(), whole) << at;
        }
    }
}

TEST_F(PixelLoops, TestTypeStartsAfreshFromBadResumeData)
{
    use_test_type(17, 13, '2');
    ASSERT_EQ(draw(), 0);
    const std::vector<int> whole = pixels();
    // A good buffer under any version word: only the second pass from row 7.
    ASSERT_EQ(resume_with(9, words_as_bytes({7, 1})), 0);
    std::vector<int> p = pixels();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size_t(7 * 17)], whole[size_t(7 * 17)]);
    const std::vector<uint8_t> bad[] = {{}, words_as_bytes({7}), words_as_bytes({7, 1, 0}), words_as_bytes({-1, 0}),
                                        words_as_bytes({13, 0}), words_as_bytes({3, 2}), words_as_bytes({3, -1})};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.size());
        ASSERT_EQ(resume_with(1, b), 0);
        EXPECT_EQ(pixels(), whole);
    }
}

TEST_F(PixelLoops, PopcornResumesAtTheStoredRowAndEndsComplete)
{
    // The interruptions below count polls up to the very last one.
    engine_test::steady_refresh = true;
    for (const char* type : {"popcorn", "*popcorn"}) {
        SCOPED_TRACE(type);
        use_popcorn(type);
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(calc_status, 4);
        const std::vector<int> whole = pixels();
        const int polls = engine_test::poll_count;
        ASSERT_GT(polls, 20);
        int visited = 0;
        for (int v : whole)
            visited += v != 0;
        EXPECT_GT(visited, 100);
        for (int at : {2, polls / 2, polls - 1}) {
            draw(at);
            EXPECT_EQ(calc_status, 2) << at;
            const std::vector<int16_t> words = resume_words();
            ASSERT_EQ(words.size(), 1u);
            EXPECT_GE(words[0], 0);
            EXPECT_LT(words[0], 30);
            ASSERT_EQ(continue_drawing(), 0);
            EXPECT_EQ(calc_status, 4);
            EXPECT_EQ(pixels(), whole) << at;
        }
        // An event at the driver's poll after the last row keeps the image complete.
        draw(polls);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), whole);
        // Bad data: the whole image again.
        const std::vector<uint8_t> bad[] = {{}, words_as_bytes({3, 3}), words_as_bytes({-2}), words_as_bytes({30})};
        for (const auto& b : bad) {
            ASSERT_EQ(resume_with(5, b), 0);
            EXPECT_EQ(pixels(), whole);
        }
    }
}

}  // namespace
