// Deep zooms in arbitrary precision: the escape tests, pixel starts and
// set-ups of the bignum and Bigfloat types, and whole images against the
// reference of tools/deep_zoom_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/work_list.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_view.h"
#include "formulas/bignum/bignum.h"
#include "formulas/bignum/bignum_fractals.h"
#include "formulas/escape_tests.h"
#include "formulas/special_types.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "support/deep_zoom_reference.h"
#include "support/engine_harness.h"

using namespace engine_test;

namespace {

// The engine keeps its settings in globals, so each test here starts from the values SetUp gives
// and TearDown undoes the arbitrary precision afterwards. The helpers turn a reference row, a list
// of words, into a view or into expected counts.
class DeepZoomTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        reset_bignum_precision();
        bfdigits = 0;
        bailout = 0;
        bailoutest = 0;
        // The bailout test is held twice, as the number in bailoutest and as the routines behind
        // the escape test pointers; the two are set together so that they agree.
        set_bailout_test_routines(0);
        inside = 1;
        outside = -1;
        periodicity = 0;
        mathtolerance[0] = mathtolerance[1] = 0.05;
        nobof = 0;
        passes = '1';
    }
    // The fixture undoes its own settings first and calls the base class last, the reverse of
    // SetUp.
    void TearDown() override
    {
        reset_bignum_precision();
        bfdigits = 0;
        bailoutest = 0;
        set_bailout_test_routines(0);
        inside = 1;
        EngineTest::TearDown();
    }

    // The view of a reference row: its digits and bflength (words 1 and 2)
    // and the six corners from word `corners`, on the type.
    void row_view(const std::vector<std::string>& c, size_t corners, int16_t type, int16_t width, int16_t height)
    {
        // The order matters: the type comes before the precision, since the kind of number follows
        // from the type (4 gives bf_math 1, 53 gives 2), and the corners come last, as their
        // digits are stored at the length the precision sets.
        make_image(width, height);
        use_type(type);
        bfdigits = int16_t(std::stoi(c[1]));
        set_bignum_precision(bfdigits);
        // The corners in the row are hex digits of a Bigfloat of the reference's own length, so
        // they only mean the same number here if bflength agrees. ASSERT needs a function that
        // returns void, hence no result from this helper.
        ASSERT_EQ(bflength, std::stoi(c[2]));
        for (size_t i = 0; i < 6; ++i)
            test_support::put_bigfloat_hex(view_corners_big[i], c[corners + i]);
        // The double corners are derived from the Bigfloats just stored, so that both forms of the
        // view describe the same place.
        restore_float_view_from_bigfloat();
    }

    // The 40-digit view of the reference on *mandel (or another type).
    void reference_view(int16_t type, int16_t width, int16_t height)
    {
        // In the "corners" row the six corners follow the digits and the length directly, from
        // word 3. The maxiter of 255 keeps counts within the one byte a pixel has in the image.
        row_view(test_support::deep_zoom_row("corners"), 3, type, width, height);
        maxiter = 255;
        inside = 0;
    }

    // Counts from a reference row ("count" or "count:flag"), row by row.
    static std::vector<std::pair<int, int>> counts(const std::vector<std::string>& row, size_t first)
    {
        // The word "12:1" gives the pair (12, 1) and plain "12" gives (12, 0): without a colon
        // find returns npos, and substr(0, npos) is the whole word.
        std::vector<std::pair<int, int>> out;
        for (size_t i = first; i < row.size(); ++i) {
            const size_t colon = row[i].find(':');
            out.emplace_back(std::stoi(row[i].substr(0, colon)),
                             colon == std::string::npos ? 0 : std::stoi(row[i].substr(colon + 1)));
        }
        return out;
    }
};

// ---- escape tests ----

// z_new := (x, y) in the current kind.
void set_new(long double x, long double y)
{
    // bf_math must already be set by the type and precision, since it decides which pair of
    // variables the escape test will read.
    if (bf_math == 1) {
        bn_from_long_double(bn_z_new[0], x);
        bn_from_long_double(bn_z_new[1], y);
    } else {
        long_double_to_bf(bf_z_new[0], x);
        long_double_to_bf(bf_z_new[1], y);
    }
}

// Runs the seven bailout tests in both kinds on points just under, at and above the limit, and
// checks the answer as well as what the test leaves in the old z.
TEST_F(DeepZoomTest, EscapeTestsOfBothKinds)
{
    // The point whose compared value is v, for each test.
    auto point_for = [](int test, long double v, long double* x, long double* y) {
        // Each point is built backwards from the value to be compared. For v = 4, r is 2: "mod"
        // gets (2, 0) and "manh" gets (-1, 1), where (1 + 1)^2 = 4. The negative x matters for
        // "manh", because without the absolute values the sum would be 0.
        const long double r = std::sqrt(v);
        switch (test) {
        case 2: *x = 0; *y = r; break;                // imag: y^2
        case 4: *x = r; *y = r; break;                // and: both squares
        case 5: *x = -r / 2; *y = r / 2; break;       // manh: (|x| + |y|)^2
        case 6: *x = r / 2; *y = r / 2; break;        // manr: (x + y)^2
        default: *x = r; *y = 0; break;               // mod, real, or
        }
    };
    struct Case {
        double limit;
        long double value;
        bool bignum_escapes, bigfloat_escapes;
    };
    // The comparison is "at least the limit", so 4.0 escapes at 4.0; its root 2 is exact, so
    // rounding cannot push it below. At limit 4.5 the value 4.25 separates the kinds: bignum
    // compares 4 with 4 and escapes, Bigfloat compares 4.25 with 4.5 and does not.
    const Case cases[] = {
        {4.0, 3.999L, false, false},
        {4.0, 4.0L, true, true},
        {4.5, 4.25L, true, false},   // the bignum tests compare the integer part with trunc(4.5)
        {4.5, 4.75L, true, true},
    };
    for (int16_t kind : {int16_t(1), int16_t(2)}) {
        for (int16_t test = 0; test < 7; ++test) {
            use_type(kind == 1 ? 4 : 53);
            bailoutest = test;
            set_bailout_test_routines(test);
            set_bignum_precision(30);
            ASSERT_EQ(bf_math, kind);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " test " << test << " value " << double(c.value)
                                                << " limit " << c.limit);
                escape_limit = c.limit;
                long double x, y;
                point_for(test, c.value, &x, &y);
                set_new(x, y);
                // The old z gets a marker that none of the points equals, so the checks below can
                // tell whether the escape test wrote to it. Both numbers are exact binary
                // fractions and survive the conversions unchanged.
                if (kind == 1) {
                    bn_from_long_double(bn_z_old[0], 0.125L);
                    bn_from_long_double(bn_z_old[1], 0.25L);
                } else {
                    long_double_to_bf(bf_z_old[0], 0.125L);
                    long_double_to_bf(bf_z_old[1], 0.25L);
                }
                const int16_t escaped = kind == 1 ? escape_test_bignum_ptr() : escape_test_bigfloat_ptr();
                const bool expected = kind == 1 ? c.bignum_escapes : c.bigfloat_escapes;
                EXPECT_EQ(escaped, expected ? 1 : 0);
                const DoubleComplex old =
                    kind == 1 ? *bignum_point_to_float(bn_z_old) : *bigfloat_point_to_float(bf_z_old);
                if (!expected) {
                    // Not escaped: the new value becomes the old one.
                    EXPECT_NEAR(old.x, double(x), 1e-12);
                    EXPECT_NEAR(old.y, double(y), 1e-12);
                } else if (test >= 5) {
                    // "manh" and "manr" leave their square in the old x (a
                    // bignum product at product_offset), "manh" abs(y) in y.
                    const long double square = kind == 1
                        ? bn_to_long_double(BigOffset(bn_z_old[0] + product_offset))
                        : bf_to_long_double(bf_z_old[0]);
                    EXPECT_NEAR(double(square), double(c.value), 1e-9);
                    EXPECT_NEAR(old.y, test == 5 ? double(std::fabs(y)) : 0.25, 1e-12);
                } else {
                    // Escaped: the old value stays.
                    EXPECT_EQ(old.x, 0.125);
                    EXPECT_EQ(old.y, 0.25);
                }
            }
        }
    }
}

TEST_F(DeepZoomTest, SaturatedValuesEscape)
{
    use_type(53);
    set_bignum_precision(30);
    escape_limit = 4.0;
    // The largest Bigfloat, and 256^2048 (saturated to the largest), square
    // to values beyond the extended range: +inf, so the orbit escapes.
    bf_set_max(bf_z_new[0]);
    bf_clear(bf_z_new[1]);
    EXPECT_EQ(escape_test_bigfloat_mod(), 1);
    // 2^16384 is just past the largest extended value, so ldexp already returns infinity and the
    // conversion to Bigfloat has to cope with that as input.
    long_double_to_bf(bf_z_new[0], std::ldexp(1.0L, 8 * 2048));
    EXPECT_EQ(escape_test_bigfloat_mod(), 1);
    // The escape test leaves x^2 in bf_square_x; it is read back here to show that the escape came
    // from an infinite square.
    EXPECT_TRUE(std::isinf(bf_to_long_double(bf_square_x)));
    // In bignum the largest value's integer part passes the limit.
    use_type(4);
    set_bignum_precision(30);
    bn_set_max(bn_z_new[0]);
    bn_clear(bn_z_new[1]);
    bn_set_max(bn_modulus);
    EXPECT_EQ(bn_to_int(bn_modulus) >= 4, true);
}

// ---- pixel starts and set-ups ----

TEST_F(DeepZoomTest, LastPixelLandsOnTheBottomRightCornerInBothKinds)
{
    const long double xmin = -0.75L, xmax = -0.75L + 1e-25L, ymin = 0.125L, ymax = 0.125L + 0.75e-25L;
    for (int16_t type : {int16_t(6), int16_t(54)}) {
        SCOPED_TRACE(type);
        make_image(640, 480);
        use_type(type);
        set_bignum_precision(40);
        // The corner order is xmin, xmax, ymin, ymax, then the third corner's x and y. A third
        // corner equal to (xmin, ymin) means a view that is not rotated.
        const long double c[6] = {xmin, xmax, ymin, ymax, xmin, ymin};
        for (int i = 0; i < 6; ++i)
            long_double_to_bf(view_corners_big[i], c[i]);
        periodicity_check = 1;
        ASSERT_EQ(type == 6 ? bignum_image_setup() : bigfloat_image_setup(), 1);
        pixel_col = 639;
        pixel_row = 479;
        DoubleComplex z;
        long double ulp;
        if (type == 6) {
            julia_pixel_start_bignum();
            // One unit in the last place of a bignum: bnlength - intlength bytes hold the
            // fraction, so 20 such bytes give 2^-160. A truncated step can be off by up to one
            // unit, and column 639 adds up 639 of them, which gives the bound of 639 + 1 below.
            ulp = std::ldexp(1.0L, -8 * (bnlength - intlength));
            EXPECT_NEAR(double((bn_to_long_double(bn_z_old[0]) - xmax) / ulp), 0, 639 + 1);
            EXPECT_NEAR(double((bn_to_long_double(bn_z_old[1]) - ymin) / ulp), 0, 479 + 1);
            z = *bignum_point_to_float(bn_z_old);
        } else {
            julia_pixel_start_bigfloat();
            z = *bigfloat_point_to_float(bf_z_old);
        }
        // Within the truncation of the steps, far below the pixel step.
        EXPECT_NEAR(z.x, double(xmax), 1e-38);
        EXPECT_NEAR(z.y, double(ymin), 1e-38);
        // Pixel (0, 0) is the corner (xmin, ymax) from which the steps are counted. No step is
        // added there, so the comparison is exact.
        pixel_col = 0;
        pixel_row = 0;
        type == 6 ? julia_pixel_start_bignum() : julia_pixel_start_bigfloat();
        z = type == 6 ? *bignum_point_to_float(bn_z_old) : *bigfloat_point_to_float(bf_z_old);
        EXPECT_EQ(z.x, double(xmin));
        EXPECT_EQ(z.y, double(ymax));
    }
}

TEST_F(DeepZoomTest, MandelStartsPerturbedOrAtTheParametersWithBof60)
{
    for (int16_t type : {int16_t(4), int16_t(53)}) {
        SCOPED_TRACE(type);
        make_image(16, 12);
        use_type(type);
        set_bignum_precision(30);
        const long double c[6] = {-2, 1, -1.5, 1.5, -2, -1.5};
        for (int i = 0; i < 6; ++i)
            long_double_to_bf(view_corners_big[i], c[i]);
        type == 4 ? bignum_image_setup() : bigfloat_image_setup();
        param_values[0] = 0.25;
        param_values[1] = 0;
        pixel_col = 0;
        pixel_row = 0;
        // The start routine may change pixel_iterations (bof60 leaves -1), so it is cleared before
        // each call and the checks see only what this call did.
        auto start = [&] {
            pixel_iterations = 0;
            type == 4 ? mandel_pixel_start_bignum() : mandel_pixel_start_bigfloat();
            return type == 4 ? *bignum_point_to_float(bn_z_old) : *bigfloat_point_to_float(bf_z_old);
        };
        // With an ordinary inside setting the orbit starts at the pixel plus the parameters: -2 +
        // 0.25 in x and 1.5 + 0 in y.
        inside = 1;
        DoubleComplex z = start();
        EXPECT_EQ(z.x, -2 + 0.25);
        EXPECT_EQ(z.y, 1.5);
        EXPECT_EQ(pixel_iterations, 0);
        // With inside = -60 the orbit starts at the parameters alone, (0.25, 0), and the count
        // starts one lower, at -1.
        inside = -60;
        z = start();
        EXPECT_EQ(z.x, 0.25);
        EXPECT_EQ(z.y, 0);
        EXPECT_EQ(pixel_iterations, -1);
        // nobof switches the bof60 start off although inside is still -60, so the pixel is part of
        // the start again.
        nobof = 1;
        z = start();
        EXPECT_EQ(z.x, -2 + 0.25);
        nobof = 0;
        inside = 1;
    }
}

TEST_F(DeepZoomTest, BigfloatSetupSymmetryAndPowers)
{
    struct Case {
        int16_t type;
        double p1, p3, p4;
        int16_t symmetry, int_power;
    };
    // The symmetry in the table row of type 53 also serves as the starting value for the type 172
    // cases, which must leave it as it is.
    const int16_t own = fractalspecific[53].symmetry;
    const Case cases[] = {
        {53, 0, 3, 0, -3, 3},     // odd whole power: XYAXIS_NOPARM
        {53, 0, 2.5, 0, own, 2},  // not whole: the type's own symmetry
        {53, 0, 3, 0.1, 0, 3},    // a fourth parameter: none
        {172, 0, 0, 0, own, 2},   // dividebrot5 with parameter 1 = 0: z^2 / (z^2 + ...)
        {172, -1, 0, 0, own, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.p3 << " " << c.p4);
        make_image(16, 12);
        use_type(c.type);
        set_bignum_precision(30);
        param_values[0] = c.p1;
        param_values[2] = c.p3;
        param_values[3] = c.p4;
        // The set-up may replace current_symmetry, so it is put back for each case; otherwise the
        // -3 of the first case would carry over into the next.
        current_symmetry = own;
        ASSERT_EQ(bigfloat_image_setup(), 1);
        EXPECT_EQ(bf_math, 2);
        EXPECT_EQ(current_symmetry, c.symmetry);
        EXPECT_EQ(int_power, c.int_power);
        if (c.type == 172) {
            // The second parameter is not set by this test, so the expected value reads it instead
            // of assuming 0.
            EXPECT_EQ(dividebrot5_offset, param_values[1] + 1e-20);
        }
    }
    // 0 to any power, 0 included, is 0.
    const uint16_t mark = mark_bignum_stack();
    // These are offsets into the bignum stack, not objects with storage of their own. They stay
    // valid until the release to the mark at the end of the test.
    BigOffset z[2], w[2], r[2];
    for (int i = 0; i < 2; ++i) {
        z[i] = alloc_stack(uint16_t(bf_result_length + 2));
        w[i] = alloc_stack(uint16_t(bf_result_length + 2));
        r[i] = alloc_stack(uint16_t(bf_result_length + 2));
        bf_clear(z[i]);
    }
    for (long double e : {0.0L, 2.0L, -1.5L}) {
        long_double_to_bf(w[0], e);
        bf_clear(w[1]);
        // The result is filled with 7 beforehand, so a zero afterwards must have been written by
        // the power routine.
        long_double_to_bf(r[0], 7);
        long_double_to_bf(r[1], 7);
        bigfloat_complex_power(r, z, w);
        EXPECT_TRUE(bf_is_zero(r[0]) && bf_is_zero(r[1])) << double(e);
    }
    // (1 + i)^2 = 2i through the logarithm and the exponential.
    long_double_to_bf(z[0], 1);
    long_double_to_bf(z[1], 1);
    // Only the real part of the exponent is set: w[1] is still zero from the last pass of the loop
    // above, so w is 2 + 0i.
    long_double_to_bf(w[0], 2);
    bigfloat_complex_power(r, z, w);
    EXPECT_NEAR(double(bf_to_long_double(r[0])), 0, 1e-30);
    EXPECT_NEAR(double(bf_to_long_double(r[1])), 2, 1e-30);
    release_bignum_stack(mark);
}

// ---- images ----

TEST_F(DeepZoomTest, MandelGridHasTheCountsOfTheTruncatedSquares)
{
    // The row brings its own maxiter in word 3, which replaces the 255 of the reference view; the
    // counts start at word 4, one for each pixel of the 16 by 12 grid.
    reference_view(4, 16, 12);
    const std::vector<std::string> row = test_support::deep_zoom_row("mandel_bignum");
    ASSERT_EQ(row[1], "16");
    maxiter = std::stoi(row[3]);
    ASSERT_EQ(render(), 0);
    EXPECT_EQ(bf_math, 1);
    EXPECT_EQ(decimals, 40);
    const auto expected = counts(row, 4);
    const std::vector<uint8_t> image = snapshot();
    ASSERT_EQ(image.size(), expected.size());
    for (size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(int(image[i]), expected[i].first) << "pixel " << i % 16 << "," << i / 16;
    // More than four different colours are required, so that a blank or nearly uniform picture on
    // both sides cannot pass as agreement.
    EXPECT_GT(std::set<uint8_t>(image.begin(), image.end()).size(), 4u);
}

// Gives the same answer as escape_test_bignum_mod but has another address. Stored in the pointer,
// it makes the drawing use the step built from the primitives in place of the fused one.
int16_t modulus_test_through_the_pointer() { return escape_test_bignum_mod(); }

// A hash in the manner of FNV-1a, with the product wrapping modulo 2^64. The reference rows store
// results for exactly this start value, multiplier and pixel order, so changing one of them means
// computing the stored hashes anew.
uint64_t image_hash(const std::vector<uint8_t>& image)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : image)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The benchmark's views (2^-100 wide at 30, 60 and 120 digits; about 1e20,
// 1e40 and 1e80 magnification at 24, 44 and 84), drawn with the fused step
// and with the step of the primitives (the escape test reached through its
// pointer): both give the reference image of the truncated arithmetic.
TEST_F(DeepZoomTest, BenchmarkViewsHaveTheReferenceImagesWithBothSteps)
{
    for (int which = 0; which < 6; ++which) {
        const std::vector<std::string> row = test_support::deep_zoom_row("bench_mandel", which);
        // The length is checked before words are used by index: the digits are in word 1, the
        // length in 2, the image's hash in 3 and the corners from 5 on.
        ASSERT_EQ(row.size(), 15u);
        for (bool fused : {true, false}) {
            SCOPED_TRACE(testing::Message() << row[1] << " digits, fused " << fused);
            row_view(row, 5, 4, 64, 48);
            maxiter = 1000;
            inside = 0;
            escape_test_bignum_ptr = fused ? escape_test_bignum_mod : modulus_test_through_the_pointer;
            ASSERT_EQ(render(), 0);
            EXPECT_EQ(bf_math, 1);
            // Sixteen hex digits and the closing zero. The leading zeros are kept so that the text
            // matches the reference word for word.
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(image_hash(snapshot())));
            EXPECT_EQ(hash, row[3]);
        }
    }
}

TEST_F(DeepZoomTest, BigfloatTypesMatchTheDecimalReference)
{
    struct Case {
        const char* name;
        int16_t type;
        double p1, p3;
    };
    for (const Case& c : {Case{"manzpower", 53, 0, 2}, Case{"dividebrot5", 172, -1, 0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> row = test_support::deep_zoom_row(c.name);
        // Unlike the deep rows, these carry decimal corners in words 1 to 4, the image size in 5
        // and 6, maxiter in 7 and the counts from 8 on.
        make_image(int16_t(std::stoi(row[5])), int16_t(std::stoi(row[6])));
        use_type(c.type);
        view_xmin = view_x3rd = std::stod(row[1]);
        view_xmax = std::stod(row[2]);
        view_ymin = view_y3rd = std::stod(row[3]);
        view_ymax = std::stod(row[4]);
        param_values[0] = c.p1;
        param_values[1] = 0;
        param_values[2] = c.p3;
        param_values[3] = 0;
        maxiter = std::stoi(row[7]);
        inside = 0;
        bailout = 4;
        // A shallow view forced into arbitrary precision at 40 digits.
        debugflag = 3200;
        bfdigits = 40;
        ASSERT_EQ(render(), 0);
        debugflag = 90;
        bailout = 0;
        EXPECT_EQ(bf_math, 2);
        const auto expected = counts(row, 8);
        const std::vector<uint8_t> image = snapshot();
        ASSERT_EQ(image.size(), expected.size());
        int compared = 0;
        for (size_t i = 0; i < image.size(); ++i) {
            // Pixels whose reference count carries a flag are left out of the comparison. The
            // check after the loop demands that more than three quarters remain, more than 144 of
            // 192 pixels for instance, so flags cannot empty the test.
            if (expected[i].second)
                continue;
            ++compared;
            EXPECT_EQ(int(image[i]), expected[i].first) << "pixel " << i % xdots << "," << i / xdots;
        }
        EXPECT_GT(compared, int(image.size()) * 3 / 4);
        EXPECT_GT(std::set<uint8_t>(image.begin(), image.end()).size(), 3u);
    }
}

TEST_F(DeepZoomTest, DeepDoubleViewTurnsToBignumUnlessTheToleranceIsOne)
{
    for (double tolerance : {0.05, 1.0}) {
        SCOPED_TRACE(tolerance);
        make_image(16, 12);
        use_type(0);   // "mandel": its twin *mandel takes the arbitrary precision
        // The view is 1e-20 wide, while doubles near 0.74 lie about 1.1e-16 apart, so as doubles
        // xmin and xmax are the same number. Only the Bigfloat corners can tell them apart.
        char corners[] = "corners=-0.743643887037158700000/-0.743643887037158690000"
                         "/0.131825904205311900000/0.131825904205311907500";
        ASSERT_EQ(process_keyword(corners, 0) & 1, 1);
        ASSERT_NE(bf_math, 0);
        maxiter = 100;
        // This is the setting that decides the outcome: at 0.05 the set-up keeps arbitrary
        // precision, at 1.0 it returns to doubles.
        mathtolerance[1] = tolerance;
        calc_status = 0;
        setup_image_math();
        if (tolerance < 1) {
            EXPECT_EQ(bf_math, 1);
            EXPECT_EQ(fractal_type, 4);
            EXPECT_GT(decimals, 16);
            // Rounded to double, the corner and the literal are the same number, so the tiny
            // tolerance in effect demands equality.
            EXPECT_NEAR(double(bf_to_long_double(view_corners_big[1])), -0.74364388703715869, 1e-30);
        } else {
            // The view goes back to doubles from the Bigfloats.
            EXPECT_EQ(bf_math, 0);
            // The type remains the twin, 4, even though the arithmetic is back in doubles.
            EXPECT_EQ(fractal_type, 4);
            EXPECT_NEAR(view_xmax, -0.74364388703715869, 1e-15);
        }
    }
}

TEST_F(DeepZoomTest, DebugFlag3200TurnsMandelIntoBignum)
{
    // Types 0, 1, 51 and 52 turn into their arbitrary-precision twins 4, 6, 53 and 54, while 4 and
    // 172 stay themselves. The kind is 1 for bignum and 2 for Bigfloat.
    const struct {
        int16_t from, to, kind;
    } cases[] = {{0, 4, 1}, {4, 4, 1}, {1, 6, 1}, {51, 53, 2}, {52, 54, 2}, {172, 172, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        make_image(16, 12);
        use_type(c.from);
        debugflag = 3200;
        calc_status = 0;
        setup_image_math();
        EXPECT_EQ(fractal_type, c.to);
        EXPECT_EQ(bf_math, c.kind);
        // The flag and the precision are undone within the loop, so that the next type starts from
        // ordinary doubles.
        debugflag = 90;
        reset_bignum_precision();
    }
}

TEST_F(DeepZoomTest, InterruptedDeepZoomResumesToTheSamePixels)
{
    for (char method : {'1', 'g', 'b'}) {
        SCOPED_TRACE(method);
        reference_view(4, 16, 12);
        passes = method;
        // Mode 'b' stores colour 1 where one pass has 0, as the comparison in
        // bit_exactness_test.cpp allows for, so its inside colour is 1 here.
        inside = method == 'b' ? 1 : 0;
        // Drawing puts other routines into the table row for a while. The row's own are noted
        // beforehand, so that the checks below can show they came back.
        const OrbitStepFn own_step = fractalspecific[4].orbit_step;
        const TypeRoutineFn own_start = fractalspecific[4].pixel_start;
        ASSERT_EQ(render(), 0);
        const std::vector<uint8_t> whole = snapshot();

        reference_view(4, 16, 12);
        passes = method;
        inside = method == 'b' ? 1 : 0;
        // The second drawing starts from a freshly set view and is stopped at the twelfth poll.
        // render then returns -1 and calc_status is 2, the state from which resume carries on.
        interrupt_at_poll = 12;
        EXPECT_EQ(render(), -1);
        EXPECT_EQ(calc_status, 2);
        // The row holds its own routines again after the interrupt.
        EXPECT_EQ(fractalspecific[4].orbit_step, own_step);
        EXPECT_EQ(fractalspecific[4].pixel_start, own_start);
        EXPECT_EQ(resume(), 0);
        EXPECT_EQ(first_difference(whole, snapshot(), xdots), "");
        EXPECT_EQ(fractalspecific[4].orbit_step, own_step);
    }
}

}  // namespace
