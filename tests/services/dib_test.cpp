/*
 * Checks the in-memory Windows bitmap: how its rows are laid out at 256, 16 and 2 colours, how
 * pixels and whole rows are stored, clipped and read back, and when written rows cause a window
 * refresh. Most tests build an image through make_image, write through one entry point and read
 * through another or from the raw bytes. The pacing tests run on a manual clock, because a refresh
 * depends on the pixels counted, the rows touched and the seconds passed. They share the refresh
 * counter, the row range and the update rectangle, which each test clears or reads in order.
 */
#include "services/dib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/image_test_support.h"

using image_test::ImageServicesTest;
using image_test::take_update_rect;

namespace {

class Dib : public ImageServicesTest {};

// Byte of the stored image that holds pixel (x, y).
uint8_t stored_byte(int x, int y)
{
    // Rows are stored bottom up, so row 0 comes last. The index counts pixels and the shift turns
    // it into bytes. For 641 by 3 at 16 colours, pixel (0, 0) is number 2 * 648 = 1296, which
    // halves to byte 648, the start of the third stored row of 324 bytes.
    const int32_t p = x + (int32_t(image_rows) - y - 1) * row_pixels;
    return image_bits[p >> pixel_shift];
}

}  // namespace

TEST_F(Dib, GeometryOf641ColumnsAtEachColourCount)
{
    struct Case { int16_t colors; int16_t row_pixels, row_bytes, bits; uint8_t pixel00; };
    // Pixel (0, 0) sits at the start of the last stored row: the whole byte,
    // the high nibble, or bit 7.
    const Case cases[] = {{256, 644, 644, 8, 0x05}, {16, 648, 324, 4, 0x50}, {2, 672, 84, 1, 0x80}};
    // Rows are padded to a multiple of four bytes: 641 pixels take 644 bytes at 8 bits, 324 bytes
    // or 648 pixels at 4 bits, and 84 bytes or 672 pixels at 1 bit. The header carries the padded
    // width, while screen_xdots and the video mode keep 641. The buffer is one byte longer than
    // the rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colors);
        make_image(641, 3, c.colors);
        EXPECT_EQ(row_pixels, c.row_pixels);
        EXPECT_EQ(row_bytes, c.row_bytes);
        EXPECT_EQ(image_rows, 3);
        EXPECT_EQ(image_bytes, 3 * c.row_bytes + 1);
        EXPECT_EQ(bitmap_header_field32(0), 40);
        EXPECT_EQ(bitmap_header_field32(4), c.row_pixels);
        EXPECT_EQ(bitmap_header_field32(8), 3);
        EXPECT_EQ(bitmap_header_field16(12), 1);
        EXPECT_EQ(bitmap_header_field16(14), c.bits);
        EXPECT_EQ(bitmap_header_field32(16), 0);
        EXPECT_EQ(bitmap_header_field32(20), 3 * c.row_bytes);
        EXPECT_EQ(screen_xdots, 641);
        EXPECT_EQ(screen_ydots, 3);
        EXPECT_EQ(current_video_mode.xdots, 641);
        EXPECT_EQ(current_video_mode.colors, c.colors);

        dib_put_pixel(0, 0, c.colors == 2 ? 1 : 5);
        // The whole buffer is compared, not only the target byte, so a stray write into padding,
        // another row or the extra last byte would also show.
        std::vector<uint8_t> expected(size_t(image_bytes), 0);
        expected[size_t(2 * c.row_bytes)] = c.pixel00;
        EXPECT_EQ(std::vector<uint8_t>(image_bits, image_bits + image_bytes), expected);
        EXPECT_EQ(dib_get_pixel(0, 0), c.colors == 2 ? 1 : 5);
    }
}

TEST_F(Dib, TheWidestImagesRoundTheirRowsPast16Bits)
{
    // Widths near the largest accepted one round up to 32768 pixels a row at
    // every colour count: the rows stay apart and the last column is kept.
    struct Case { int16_t width, colors; int32_t row_bytes; };
    const Case cases[] = {{32766, 256, 32768}, {32767, 256, 32768}, {32767, 16, 16384}, {32737, 2, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.colors));
        make_image(c.width, 2, c.colors);
        // 32768 is one more than a signed 16-bit value can hold, so the row width must be kept in
        // something wider.
        EXPECT_EQ(row_pixels, 32768);
        EXPECT_EQ(row_bytes, c.row_bytes);
        EXPECT_EQ(image_bytes, 2 * c.row_bytes + 1);
        EXPECT_EQ(bitmap_header_field32(4), 32768);
        EXPECT_EQ(bitmap_header_field32(20), 2 * c.row_bytes);
        const int16_t last = int16_t(c.width - 1);
        // Row 1 is stored directly before row 0, so its last pixel is followed, after any padding,
        // by (0, 0). Filling (last, 1) with the highest colour and finding (0, 0) still 0 shows
        // that the rows do not overlap.
        const int16_t a = 1, b = int16_t(c.colors - 1);
        dib_put_pixel(last, 0, a);
        dib_put_pixel(0, 1, b);
        dib_put_pixel(last, 1, b);
        EXPECT_EQ(dib_get_pixel(last, 0), a);
        EXPECT_EQ(dib_get_pixel(0, 0), 0);
        EXPECT_EQ(dib_get_pixel(0, 1), b);
        EXPECT_EQ(dib_get_pixel(last, 1), b);
        // The expected byte depends on the packing. At 16 colours and width 32767, column 32766 is
        // even and takes the high nibble, giving 0x10; at 2 colours and width 32737, column 32736
        // is a multiple of 8 and takes bit 7, giving 0x80.
        EXPECT_EQ(stored_byte(last, 0), c.colors == 256 ? a : c.colors == 16 ? a << ((last & 1) ? 0 : 4)
                                                                              : 0x80 >> (last & 7));
    }
}

TEST_F(Dib, ByteTablesAndVideoModeRecord)
{
    make_image(100, 10, 2);
    // The leftmost pixel of a byte is its highest bit. Each keep mask is the complement of the
    // read mask, so a store can clear one pixel and leave its seven neighbours alone.
    const uint8_t read[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    const uint8_t keep[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(pixel_read_mask[k], read[k]) << k;
        EXPECT_EQ(pixel_keep_mask[k], keep[k]) << k;
        EXPECT_EQ(pixel_bit_shift[k], 7 - k) << k;
    }
    make_image(100, 10, 16);
    // At 16 colours only two entries matter: even columns use the high nibble with a shift of 4,
    // odd columns the low nibble with no shift.
    EXPECT_EQ(pixel_read_mask[0], 0xF0);
    EXPECT_EQ(pixel_keep_mask[0], 0x0F);
    EXPECT_EQ(pixel_bit_shift[0], 4);
    EXPECT_EQ(pixel_read_mask[1], 0x0F);
    EXPECT_EQ(pixel_keep_mask[1], 0xF0);
    EXPECT_EQ(pixel_bit_shift[1], 0);

    EXPECT_STREQ(current_video_mode.name, "Windows Video Image");
    EXPECT_STREQ(current_video_mode.comment, "Generated using Pelgrave");
    EXPECT_EQ(current_video_mode.key, 40);
    EXPECT_EQ(current_video_mode.mode_words[0], 3);
    EXPECT_EQ(current_video_mode.mode_words[1], 0);
    EXPECT_EQ(current_video_mode.dot_mode, 1);
    EXPECT_EQ(current_video_mode.ydots, 10);
}

TEST_F(Dib, HeaderColourTableFollowsTheDevice)
{
    struct Case { int16_t device; uint16_t index_of_20; };
    const Case cases[] = {{256, 20}, {16, 4}, {2, 0}, {-1, 20}};
    for (const Case& c : cases) {
        device_colors = c.device;
        fill_dib_index_table();
        // The table starts after the 40-byte header and holds two bytes per entry. Index 20 is
        // reduced to the device's range: 20 mod 16 is 4 and 20 mod 2 is 0. A device count of -1
        // leaves it at 20, as 256 does.
        EXPECT_EQ(uint16_t(bitmap_header_field16(40 + 2 * 20)), c.index_of_20) << c.device;
    }
    // Palette values run to 63 and are multiplied by 4 for the table, so 1, 2, 63 becomes 4, 8,
    // 252. The bitmap format stores blue first and red third, followed by a zero byte.
    color_palette[7][0] = 1;
    color_palette[7][1] = 2;
    color_palette[7][2] = 63;
    fill_dib_rgb_table();
    const uint8_t* q = bitmap_color_table() + 4 * 7;
    EXPECT_EQ(q[0], 252);   // blue first
    EXPECT_EQ(q[1], 8);
    EXPECT_EQ(q[2], 4);
    EXPECT_EQ(q[3], 0);
    // Black and white alternate through all 256 entries, even ones black and odd ones white. The
    // checks sample the start, entries 126 and 127, and the upper half.
    fill_dib_two_color_table();
    q = bitmap_color_table();
    EXPECT_EQ(std::vector<uint8_t>(q, q + 8), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(q + 8 * 63, q + 8 * 64),
              (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    // Colours 128-255 too (130 black, 131 and 255 white), whatever an RGB
    // table left there.
    EXPECT_EQ(std::vector<uint8_t>(q + 4 * 130, q + 4 * 132),
              (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(q + 4 * 255, q + 4 * 256), (std::vector<uint8_t>{255, 255, 255, 0}));
}

TEST_F(Dib, ColoursAreReducedWithoutDisturbingNeighbours)
{
    struct Case { int16_t colors; int16_t x; int16_t color; int16_t stored; };
    const Case cases[] = {
        {256, 10, 300, 44}, {16, 10, 300, 12}, {256, 10, -1, 255},
        {16, 11, -1, 15}, {2, 3, -1, 1}, {2, 5, -3, 1}, {16, 12, -17, 15},
    };
    // Colours keep only their low bits. 300 is 256 + 44 and also 18 * 16 + 12, which gives 44 or
    // 12; -17 is -2 * 16 + 15, which gives 15; -3 is odd and gives 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colors << " colours, x " << c.x << ", colour " << c.color);
        make_image(64, 4, c.colors);
        // Neighbours on both sides that a borrow would change.
        const int16_t high = int16_t(c.colors - 1);
        dib_put_pixel(int16_t(c.x - 1), 2, high);
        dib_put_pixel(int16_t(c.x + 1), 2, high);
        dib_put_pixel(c.x, 2, c.color);
        EXPECT_EQ(dib_get_pixel(c.x, 2), c.stored);
        EXPECT_EQ(dib_get_pixel(int16_t(c.x - 1), 2), high);
        EXPECT_EQ(dib_get_pixel(int16_t(c.x + 1), 2), high);
        // Two columns to the right nothing was written, so a value that spilled past the neighbour
        // would appear here.
        EXPECT_EQ(dib_get_pixel(int16_t(c.x + 2), 2), 0);
    }
    // An odd column at 16 colours is the low nibble: the high one is intact.
    make_image(64, 4, 16);
    dib_put_pixel(10, 1, 5);
    dib_put_pixel(11, 1, -1);
    EXPECT_EQ(stored_byte(11, 1), 0x5F);
    // At 2 colours column 3 is bit 4.
    make_image(64, 4, 2);
    dib_put_pixel(2, 1, 1);
    dib_put_pixel(3, 1, -1);
    // Column 2 is bit 5, 0x20, and column 3 is bit 4, 0x10; together they make 0x30, with the
    // other six bits still clear.
    EXPECT_EQ(stored_byte(3, 1), 0x30);
}

TEST_F(Dib, DamagedColourCountIsReducedByTheGeometry)
{
    for (int16_t colors : {int16_t(0), int16_t(1), int16_t(7)}) {
        SCOPED_TRACE(colors);
        make_image(64, 4, colors);
        // Any count other than 2, 16 or 256 tried here falls back to 256, and the layout follows:
        // 64 pixels a row, with 300 stored as 44.
        EXPECT_EQ(bitmap_colors, 256);
        EXPECT_EQ(row_pixels, 64);
        dib_put_pixel(1, 1, 300);
        EXPECT_EQ(dib_get_pixel(1, 1), 44);
    }
}

TEST_F(Dib, PixelOutsideChangesNothingButWidensTheRefreshRange)
{
    make_image(64, 20, 16);
    refresh_min_row = 5;
    refresh_max_row = 6;
    const std::vector<uint8_t> before(image_bits, image_bits + image_bytes);
    const int16_t outside[][2] = {{-1, 8}, {64, 8}, {10, -3}, {10, 20}, {10, 400}};
    // The bitmap ignores these points, but the row bookkeeping happens anyway: -3 lowers the
    // minimum, 400 raises the maximum and is also the last row written. Code that uses the range
    // must therefore clip it itself.
    for (const auto& p : outside)
        dib_put_pixel(p[0], p[1], 7);
    EXPECT_EQ(std::vector<uint8_t>(image_bits, image_bits + image_bytes), before);
    EXPECT_EQ(refresh_min_row, -3);
    EXPECT_EQ(refresh_max_row, 400);
    EXPECT_EQ(last_row_written, 400);
    EXPECT_EQ(dib_get_pixel(-1, 8), 0);
    EXPECT_EQ(dib_get_pixel(64, 8), 0);
}

TEST_F(Dib, FailedImageBlockLeavesNoImage)
{
    make_image(64, 20, 256);
    dib_put_pixel(3, 3, 9);
    set_global_alloc_cap(global_bytes_in_use());   // the old block is freed, the new one cannot be had
    // setup_image_buffer takes its size from these globals, so they are changed before the call to
    // make it ask for a larger block.
    xdots = 200;
    ydots = 200;
    EXPECT_EQ(setup_image_buffer(0), 0);
    // The cap is lifted straight after the failed call, so it cannot affect allocations made
    // later.
    set_global_alloc_cap(-1);
    EXPECT_EQ(image_bits, nullptr);
    EXPECT_EQ(dib_get_pixel(3, 3), 0);
    // With no image, writes are ignored and reads give zeros. The row buffer starts with nonzero
    // values so that its clearing by dib_get_row is visible.
    dib_put_pixel(3, 3, 9);
    uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    dib_put_row(3, 0, 7, row);
    dib_get_row(3, 0, 7, row);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), std::vector<uint8_t>(8, 0));
}

TEST_F(Dib, SetupGivesAZeroedImageAndThePalette)
{
    make_image(64, 8, 256);
    dib_put_pixel(1, 1, 9);
    // Changed on purpose: the next set-up must load the default palette over it.
    color_palette[3][0] = 50;
    make_image(64, 8, 256);
    EXPECT_EQ(dib_get_pixel(1, 1), 0);
    EXPECT_EQ(color_palette[3][0], default_palette[3][0]);
    EXPECT_EQ(last_row_written, -1);
    EXPECT_EQ(blank_on_paint, 1);
    // Integer division: 7500 / 64 is 117 rows per second, so wider images are refreshed at a
    // slower rate.
    EXPECT_EQ(refresh_rows_per_second, 7500 / 64);
    make_image(64, 8, 2);
    // A two-colour image forces entries 0 and 1 to black and full white; entry 2 and beyond stay
    // at the default palette.
    EXPECT_EQ(color_palette[0][0], 0);
    EXPECT_EQ(color_palette[1][1], 63);
    EXPECT_EQ(color_palette[2][0], default_palette[2][0]);

    // The set-up blanks the whole window, and polls only when asked.
    xdots = 64;
    ydots = 8;
    image_test::poll_calls = 0;
    ASSERT_EQ(setup_image_buffer(1), 1);
    EXPECT_EQ(image_test::poll_calls, 1);
    const RECT r = take_update_rect();
    EXPECT_EQ(r.right, client_width);
    EXPECT_EQ(r.bottom, client_height);
}

// ---- Refresh pacing on the manual clock ----

class DibPacing : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        // From here on time moves only through advance_seconds, so the waits in these tests are
        // exact and do not depend on the machine's speed.
        manual_clock_on(5000000);
        make_image(100, 300, 256);   // 75 rows per second
        // A refresh a long time ago: the next decision refreshes.
        last_refresh_time -= 100;
        // 101 pixels force one refresh, which resets the counter, the row range and the time of
        // the last refresh. The resulting rectangle and poll are then discarded, so each test
        // starts just after a refresh.
        write_pixels(101, 0, 0);
        take_update_rect();
        image_test::poll_calls = 0;
    }
    // n pixels spread over rows first..last.
    void write_pixels(int n, int16_t first, int16_t last)
    {
        for (int i = 0; i < n; ++i) {
            // Spreads the rows evenly and hits both ends: for 100 pixels over rows 10 to 20, the
            // last one gets 10 + 10 * 99 / 99 = 20. A single pixel divides by 1 instead of by
            // zero.
            const int16_t y = int16_t(first + (last - first) * i / (n > 1 ? n - 1 : 1));
            dib_put_pixel(int16_t(i % 100), y, 3);
        }
    }
    void advance_seconds(int s) { manual_clock_advance_ms(1000LL * s); }
};

TEST_F(DibPacing, TheHundredAndFirstPixelDecides)
{
    advance_seconds(5);
    // Enough time has passed for a refresh, but 100 pixels do not yet trigger the decision; the
    // next one does.
    write_pixels(100, 10, 20);
    EXPECT_EQ(image_test::poll_calls, 0);
    EXPECT_EQ(take_update_rect().bottom, 0);
    dib_put_pixel(0, 30, 3);
    EXPECT_EQ(image_test::poll_calls, 1);
    const RECT r = take_update_rect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.top, 10);
    // The lower edge is exclusive: rows 10 to 30 give 10 and 31. After the refresh the range is
    // reset to 300 and 0, minimum above maximum, so the first pixel written next sets both.
    EXPECT_EQ(r.bottom, 31);
    EXPECT_EQ(refresh_counter, 0);
    EXPECT_EQ(refresh_min_row, 300);
    EXPECT_EQ(refresh_max_row, 0);
}

TEST_F(DibPacing, FastCalculationWaitsThreeSecondsSlowOneOne)
{
    // Many rows per decision: 1 s x 75 and 2 s x 75 stay within the span.
    for (int second = 1; second <= 3; ++second) {
        advance_seconds(1);
        write_pixels(101, 0, 200);
        // After three seconds the allowance is 3 * 75 = 225 rows, more than the 201 touched, and
        // the refresh happens. The row range carries over from the decisions that waited.
        EXPECT_EQ(image_test::poll_calls, second == 3 ? 1 : 0) << "after " << second << " s";
    }
    EXPECT_EQ(take_update_rect().bottom, 201);

    // One row: nothing within the same second, a refresh after one.
    image_test::poll_calls = 0;
    // No time has passed since the refresh, so the allowance is zero and even one row has to wait.
    // One second later it is 75 rows, ample for a single one.
    write_pixels(101, 50, 50);
    EXPECT_EQ(image_test::poll_calls, 0);
    advance_seconds(1);
    write_pixels(101, 50, 50);
    EXPECT_EQ(image_test::poll_calls, 1);
    const RECT r = take_update_rect();
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.bottom, 51);
}

TEST_F(DibPacing, RowsFollowTheScrollAndStayInTheClient)
{
    scroll_y = 40;
    advance_seconds(5);
    write_pixels(101, 30, 60);
    RECT r = take_update_rect();
    // Image rows become window rows by subtracting the scroll: 30 to 60 becomes -10 to 20, cut off
    // at the top of the client area, which leaves 0 to 21 with the exclusive end.
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 21);
    // Rows wholly above the client: no invalidation, but the poll runs.
    image_test::poll_calls = 0;
    advance_seconds(5);
    write_pixels(101, 10, 20);
    EXPECT_EQ(image_test::poll_calls, 1);
    EXPECT_EQ(take_update_rect().bottom, 0);
}

TEST_F(DibPacing, PixelByPixelRefreshesOneColumnAndHoldsTheCountdown)
{
    pixel_by_pixel = 1;
    keyboard_check_countdown = 80;
    scroll_x = 4;
    dib_put_pixel(30, 7, 1);
    // In this mode each pixel is refreshed and polled at once, without the count of 101 or any
    // wait. Column 30 appears at 30 - 4 = 26 after the horizontal scroll.
    EXPECT_EQ(image_test::poll_calls, 1);
    RECT r = take_update_rect();
    EXPECT_EQ(r.left, 26);
    EXPECT_EQ(r.right, 27);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.bottom, 8);
    // The countdown is lowered to at most 5, so the keyboard is looked at soon; a smaller value
    // such as 3 is left alone.
    EXPECT_EQ(keyboard_check_countdown, 5);
    keyboard_check_countdown = 3;
    dib_put_pixel(31, 7, 1);
    EXPECT_EQ(keyboard_check_countdown, 3);
    EXPECT_EQ(image_test::poll_calls, 2);

    // After a row was written the whole row range is refreshed once.
    take_update_rect();
    uint8_t row[20] = {};
    // A row write touches many columns, so the one-column rectangle would not cover it. The mode
    // itself stays on afterwards.
    dib_put_row(9, 0, 19, row);
    EXPECT_EQ(pixel_by_pixel, 1);
    r = take_update_rect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(keyboard_check_countdown, 3);
}

TEST_F(DibPacing, BytesWrittenDirectlyPaceAsThePixelCallsWould)
{
    // The same decision as TheHundredAndFirstPixelDecides, for pixels
    // stored through the byte access and counted afterwards.
    DibBytes bytes;
    // Rows are stored bottom up, so row0 points at the top row and lower rows lie at smaller
    // addresses; that is why the index below subtracts y * stride. Writing there does no
    // bookkeeping, which dib_pixels_written supplies afterwards.
    ASSERT_TRUE(dib_byte_access(bytes));
    advance_seconds(5);
    for (int i = 0; i < 100; ++i)
        bytes.row0[i % 100 - (10 + i % 11) * bytes.stride] = 3;
    dib_pixels_written(100, 10, 20, 99, 20);
    EXPECT_EQ(image_test::poll_calls, 0);
    EXPECT_EQ(take_update_rect().bottom, 0);
    // Pixel 5 of the loop went to column 5, row 10 + 5 % 11 = 15, so the direct store and the
    // normal read agree on the address.
    EXPECT_EQ(dib_get_pixel(5, 15), 3);
    dib_pixels_written(1, 30, 30, 0, 30);
    EXPECT_EQ(image_test::poll_calls, 1);
    const RECT r = take_update_rect();
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 31);
    EXPECT_EQ(refresh_counter, 0);
    EXPECT_EQ(last_row_written, 30);
    // Many at once decide once.
    advance_seconds(5);
    // The five seconds allow 5 * 75 = 375 rows, more than the 300 reported, so the refresh goes
    // ahead. The poll count rises by one only, although 5000 pixels is many times the threshold.
    dib_pixels_written(5000, 0, 299, 0, 299);
    EXPECT_EQ(image_test::poll_calls, 2);
    EXPECT_EQ(take_update_rect().bottom, 300);
}

TEST_F(Dib, ByteAccessReachesEachPixelOrIsRefused)
{
    // 61 columns are stored in rows of 64: the access steps by the stored row.
    make_image(61, 7, 256);
    DibBytes bytes;
    ASSERT_TRUE(dib_byte_access(bytes));
    EXPECT_EQ(bytes.stride, 64);
    // The values differ between neighbouring pixels and reach at most 60 + 18 = 78, so they fit a
    // byte and a shifted row or column would be noticed.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 61; ++x)
            bytes.row0[x - y * bytes.stride] = uint8_t(x + 3 * y);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ(dib_get_pixel(int16_t(x), int16_t(y)), x + 3 * y) << x << ", " << y;

    // Packed pixels, a screen refreshed pixel by pixel, and no image.
    make_image(61, 7, 16);
    EXPECT_FALSE(dib_byte_access(bytes));
    make_image(61, 7, 2);
    EXPECT_FALSE(dib_byte_access(bytes));
    make_image(61, 7, 256);
    pixel_by_pixel = 1;
    // Direct stores would bypass the refresh of each single pixel, so access is refused while this
    // mode is on and granted again once it is off.
    EXPECT_FALSE(dib_byte_access(bytes));
    pixel_by_pixel = 0;
    EXPECT_TRUE(dib_byte_access(bytes));
    image_bits = nullptr;
    EXPECT_FALSE(dib_byte_access(bytes));
}

// ---- Rows ----

namespace {
std::vector<std::array<int16_t, 3>> hook_calls;
// Records the call and passes it on to dib_put_pixel, so the pixel is still stored and counted as
// it would be without the recorder.
void recording_writer(int16_t x, int16_t y, int16_t c)
{
    hook_calls.push_back({x, y, c});
    dib_put_pixel(x, y, c);
}
}  // namespace

TEST_F(Dib, DecodedRowsAreClippedToTheImage)
{
    for (int16_t colors : {int16_t(256), int16_t(16), int16_t(2)}) {
        SCOPED_TRACE(colors);
        make_image(37, 4, colors);
        row_output_counter = 0;
        std::vector<uint8_t> line(50, 1);
        // The decoded line has 50 pixels but the image only 37 columns; the surplus must be
        // dropped without an error.
        EXPECT_EQ(row_output_hook(line.data(), int16_t(line.size())), 0);
        EXPECT_EQ(row_output_counter, 1);
        for (int16_t x = 0; x < 37; ++x)
            EXPECT_EQ(dib_get_pixel(x, 0), 1) << x;
        // Nothing beyond the row: the padding and the row stored after it.
        const uint8_t* stored_row0 = image_bits + 3 * row_bytes;
        // The shift is 0, 1 or 3, giving 8, 4 or 1 bits per pixel. At 2 colours 37 pixels use 37
        // bits, so bytes from index 5 on must still be zero.
        const int used_bits = 37 * (8 >> pixel_shift);
        for (int b = (used_bits + 7) / 8; b < row_bytes; ++b)
            EXPECT_EQ(stored_row0[b], 0) << b;
        EXPECT_EQ(image_bits[image_bytes - 1], 0);
        EXPECT_EQ(dib_get_pixel(0, 1), 0);
    }
}

TEST_F(Dib, PutRowStoresAndPacesThroughTheWriterHook)
{
    make_image(40, 6, 16);
    hook_calls.clear();
    write_pixel_hook = recording_writer;
    const uint8_t pixels[5] = {17, 2, 3, 4, 250};
    const int32_t counter_before = refresh_counter;
    dib_put_row(2, 10, 14, pixels);
    ASSERT_EQ(hook_calls.size(), 1u);
    // Only the first pixel goes through the hook, and it arrives unreduced as 17; the stored value
    // is 17 mod 16 = 1. The other four are stored directly, and 250 becomes 10.
    EXPECT_EQ(hook_calls[0], (std::array<int16_t, 3>{10, 2, 17}));
    const int16_t expected[5] = {1, 2, 3, 4, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dib_get_pixel(int16_t(10 + i), 2), expected[i]) << i;
    // Four pixels are counted by the row write itself and one by the hook's call of dib_put_pixel,
    // so the row costs as much pacing as five single pixels.
    EXPECT_EQ(refresh_counter, counter_before + 4 + 1);

    // 8-bit rows are copied unchanged; rows outside or a negative start write nothing.
    make_image(40, 6, 256);
    hook_calls.clear();
    dib_put_row(1, 0, 4, pixels);
    EXPECT_EQ(dib_get_pixel(4, 1), 250);
    dib_put_row(6, 0, 4, pixels);
    dib_put_row(-1, 0, 4, pixels);
    dib_put_row(2, -1, 4, pixels);
    // Still the one call from the valid row: the rejected rows do not even reach the hook.
    EXPECT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(dib_get_pixel(0, 2), 0);
}

TEST_F(Dib, GetRowReadsOrZeroesTheWholeLength)
{
    make_image(30, 5, 16);
    for (int16_t x = 0; x < 30; ++x)
        dib_put_pixel(x, 3, int16_t(x % 16));
    // The filler 0xAA shows which bytes were touched: columns 4 to 9 fill six bytes, and the
    // seventh must keep the filler.
    std::vector<uint8_t> out(40, 0xAA);
    dib_get_row(3, 4, 9, out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(out[6], 0xAA);

    struct Case { int16_t row, first, last; };
    // The last column is 29, so a request that ends at 30 is one too far. Such a request is not
    // read in part: the whole length is zeroed, 11 bytes for 20 to 30, and nothing after it is
    // touched.
    const Case outside[] = {{3, 20, 30}, {3, 0, 30}, {3, -1, 5}, {5, 0, 9}, {-1, 0, 9}};
    for (const Case& c : outside) {
        SCOPED_TRACE(::testing::Message() << c.row << " " << c.first << ".." << c.last);
        std::fill(out.begin(), out.end(), 0xAA);
        dib_get_row(c.row, c.first, c.last, out.data());
        const size_t n = size_t(c.last - c.first + 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(n)), std::vector<uint8_t>(n, 0));
        EXPECT_EQ(out[n], 0xAA);
    }
}

TEST_F(Dib, RepaintInvalidatesTheWholeWindow)
{
    make_image(30, 5, 256);
    // The rectangle covers the client area, not just the 30 by 5 image, and the last written row
    // goes back to 0.
    repaint_image();
    EXPECT_EQ(last_row_written, 0);
    const RECT r = take_update_rect();
    EXPECT_EQ(r.right, client_width);
    EXPECT_EQ(r.bottom, client_height);
}
