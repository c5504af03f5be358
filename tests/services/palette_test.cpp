/*
 * Tests the colour palette services: rotating the colours, passing them to the logical palette and
 * the screen, and keeping a palette for the next image. The fixture fills color_palette with a
 * known pattern and keeps a copy in before, so a test can tell where each colour moved.
 * apply_palette takes a direction and a number of steps, and its effect depends on globals for
 * cycling, the cycling range and the display device, which tests set first. Screen results are
 * read from the headless window's framebuffer and its pending update rectangle.
 */
#include "services/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/image_test_support.h"

using image_test::ImageServicesTest;
using image_test::take_update_rect;

namespace {

class Palette : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        for (int i = 0; i < 256; ++i) {
            // Components run from 0 to 63. i / 4 holds the upper bits of i and i % 64 the lower
            // ones, so all 256 entries differ and a colour in the wrong slot is noticed.
            color_palette[i][0] = uint8_t(i / 4);
            color_palette[i][1] = uint8_t(i % 64);
            color_palette[i][2] = uint8_t((i * 7) % 64);
        }
        std::memcpy(before, color_palette, sizeof before);
    }
    uint8_t before[256][3];
};

// Paints an image whose pixel x has colour x into the main window, the way
// the paint code shows the bitmap.
void paint_ramp()
{
    // The size and colour count are globals that have to be set before the image buffer is made
    // from them.
    xdots = 256;
    ydots = 2;
    color_count = 256;
    ASSERT_EQ(setup_image_buffer(0), 1);
    for (int16_t x = 0; x < 256; ++x) {
        dib_put_pixel(x, 0, x);
        dib_put_pixel(x, 1, x);
    }
    const HDC dc = GetDC(main_window);
    // With DIB_PAL_COLORS the pixels are indices into the palette selected in the device context,
    // so it must be selected and realized before drawing.
    SelectPalette(dc, palette_handle, FALSE);
    RealizePalette(dc);
    SetDIBitsToDevice(dc, 0, 0, 256, 2, 0, 0, 0, 2, image_bits, bitmap_header_info(), DIB_PAL_COLORS);
    ReleaseDC(main_window, dc);
    // Clears any pending update, so that a later check sees only what apply_palette itself
    // invalidates.
    ValidateRect(main_window, nullptr);
}

COLORREF shown_at(int x)
{
    const Framebuffer* fb = window_framebuffer(main_window);
    // The framebuffer keeps the raw pixel and the colour is looked up on reading, so a palette
    // change shows without a new drawing. Index x alone means the top row.
    return resolve_pixel(fb->pixels[size_t(x)]);
}

COLORREF palette_rgb(int i)
{
    // Scales 0..63 to the 8-bit range by 4, so 63 becomes 252 and not 255.
    return RGB(BYTE(color_palette[i][0] * 4), BYTE(color_palette[i][1] * 4), BYTE(color_palette[i][2] * 4));
}

}  // namespace

TEST_F(Palette, RotationUpWithCyclingOffTakesEveryColour)
{
    // With cycling off the rotation covers all 256 entries: entry i takes the colour of i - 1, and
    // entry 0 takes that of 255.
    apply_palette(1, 1);
    EXPECT_EQ(0, std::memcmp(color_palette[0], before[255], 3));
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(0, std::memcmp(color_palette[i], before[i - 1], 3)) << i;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = logical_palette.palPalEntry[i];
        ASSERT_EQ(e.peRed, color_palette[i][0] * 4) << i;
        ASSERT_EQ(e.peGreen, color_palette[i][1] * 4) << i;
        ASSERT_EQ(e.peBlue, color_palette[i][2] * 4) << i;
        // Windows animates only palette entries marked PC_RESERVED, so a lost flag would stop the
        // colours from changing in place.
        ASSERT_EQ(e.peFlags, PC_RESERVED) << i;
    }
}

TEST_F(Palette, RotationDownInsideTheCyclingRangeWraps)
{
    cycling_active = 1;
    cycle_range_low = 1;
    cycle_range_high = 255;
    // Three steps down within 1..255: entry 252 takes colour 255, and 253 to 255 wrap round to
    // colours 1 to 3. Entry 0 lies outside the range and stays.
    apply_palette(-1, 3);
    EXPECT_EQ(0, std::memcmp(color_palette[0], before[0], 3));
    for (int i = 1; i <= 252; ++i)
        ASSERT_EQ(0, std::memcmp(color_palette[i], before[i + 3], 3)) << i;
    EXPECT_EQ(0, std::memcmp(color_palette[253], before[1], 3));
    EXPECT_EQ(0, std::memcmp(color_palette[254], before[2], 3));
    EXPECT_EQ(0, std::memcmp(color_palette[255], before[3], 3));

    // A narrow range moves only its own colours; no direction moves nothing.
    std::memcpy(before, color_palette, sizeof before);
    cycle_range_low = 10;
    cycle_range_high = 12;
    apply_palette(1, 1);
    // Entry 10 takes colour 12 from the top of the range; 9 and 13 are the neighbours just outside
    // it.
    EXPECT_EQ(0, std::memcmp(color_palette[10], before[12], 3));
    EXPECT_EQ(0, std::memcmp(color_palette[11], before[10], 3));
    EXPECT_EQ(0, std::memcmp(color_palette[13], before[13], 3));
    EXPECT_EQ(0, std::memcmp(color_palette[9], before[9], 3));
    std::memcpy(before, color_palette, sizeof before);
    apply_palette(0, 5);
    EXPECT_EQ(0, std::memcmp(color_palette, before, sizeof before));
    cycle_range_low = 1;
    cycle_range_high = 255;
}

TEST_F(Palette, ThePictureChangesWithoutARepaint)
{
    paint_ramp();
    std::memcpy(color_palette, before, sizeof before);
    // Direction 0 rotates nothing but still sends the current colours to the screen.
    apply_palette(0, 1);
    const Framebuffer* fb = window_framebuffer(main_window);
    ASSERT_NE(fb, nullptr);
    const std::vector<uint32_t> stored(fb->pixels.begin(), fb->pixels.begin() + 256);
    for (int x : {30, 100, 200})
        EXPECT_EQ(shown_at(x), palette_rgb(x)) << x;

    apply_palette(1, 1);
    // The stored pixels are the same as before, so the new colours come from the palette alone.
    EXPECT_EQ(std::vector<uint32_t>(fb->pixels.begin(), fb->pixels.begin() + 256), stored);
    for (int x : {30, 100, 200})
        EXPECT_EQ(shown_at(x), palette_rgb(x)) << x;
    EXPECT_NE(shown_at(100), RGB(BYTE(before[100][0] * 4), BYTE(before[100][1] * 4), BYTE(before[100][2] * 4)));
    // A bottom of 0 means an empty rectangle: no repaint was asked for.
    EXPECT_EQ(take_update_rect().bottom, 0);
}

TEST_F(Palette, WithoutAPaletteDeviceTheWindowIsRedrawn)
{
    set_display_colors(0);
    palette_device = 0;
    device_colors = -1;
    // Reading the rectangle also clears it, so the next check sees only what apply_palette adds.
    take_update_rect();
    apply_palette(0, 1);
    EXPECT_EQ(take_update_rect().bottom, client_height);

    // While cycling animates, nothing reaches the device.
    cycling_in_progress = 1;
    apply_palette(1, 1);
    EXPECT_EQ(take_update_rect().bottom, 0);
    cycling_in_progress = 0;
}

TEST_F(Palette, DefaultSavedAndPendingMaps)
{
    restore_default_palette();
    EXPECT_EQ(0, std::memcmp(color_palette, default_palette, sizeof default_palette));
    // A single changed value marks the palette, so the saved copy can be told from the default
    // one.
    color_palette[5][1] = 33;
    saved_palette_pending = 0;
    keep_palette_for_next_image();
    EXPECT_EQ(saved_palette[5][1], 33);
    EXPECT_EQ(saved_palette_pending, 1);

    // The map reader comes from the colour-map part; a stand-in here.
    auto saved_reader = load_color_map_file;
    static int reads;
    reads = 0;
    load_color_map_file = [](char* name) -> int16_t {
        ++reads;
        // A reader returns 0 for success and anything else for failure. It loads into
        // color_palette, so the 61 found in saved_palette later shows that load_pending_map copied
        // it over.
        if (std::strcmp(name, "glasses1.map") != 0)
            return 1;
        color_palette[9][0] = 61;
        return 0;
    };
    saved_palette_pending = 0;
    char empty[1] = "";
    // An empty name means no map is pending, and the reader must not be called at all.
    load_pending_map(empty);
    EXPECT_EQ(reads, 0);
    char good[] = "glasses1.map";
    load_pending_map(good);
    EXPECT_EQ(saved_palette[9][0], 61);
    EXPECT_EQ(saved_palette_pending, 1);
    saved_palette_pending = 0;
    // A map that cannot be loaded is reported once, by the reader.
    load_color_map_file = saved_reader;
    char bad[] = "nosuch.map";
    load_pending_map(bad);
    EXPECT_EQ(saved_palette_pending, 0);
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not load color map nosuch.map");
}

TEST_F(Palette, CyclingNeedsAPaletteOfSixteenColoursOrMore)
{
    struct Case { int16_t device; int16_t colors; int16_t allowed; };
    // Both conditions are needed: 16 colours are just enough and 15 are not, while 256 colours
    // without a palette device are refused as well.
    const Case cases[] = {{1, 256, 1}, {1, 16, 1}, {1, 15, 0}, {1, 2, 0}, {0, 256, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " " << c.colors);
        headless::clear_events();
        palette_device = c.device;
        device_colors = c.colors;
        EXPECT_EQ(cycling_allowed(), c.allowed);
        const auto boxes = headless::events_of(headless::EventKind::Box);
        ASSERT_EQ(boxes.size(), c.allowed ? 0u : 1u);
        if (!c.allowed) {
            EXPECT_EQ(boxes[0].text, "I'm sorry, but color-cycling \nrequires a palette-based\nvideo driver");
        }
    }
}
