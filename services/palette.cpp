/*
 * Holds the image's colours as 6-bit levels and carries them to the screen. Changes go into
 * color_palette first; apply_palette then rotates it if asked, scales it into logical_palette and
 * hands that to Windows through palette_handle. While cycling_in_progress is set it stops once
 * logical_palette is filled. The device step is skipped until create_logical_palette has made the
 * handle.
 */
#include "services/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gdi.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/messages.h"

uint8_t color_palette[256][3];
uint8_t saved_palette[256][3];
uint8_t default_palette[256][3];

void builtin_default_palette(uint8_t out[256][3])
{
    static const uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // Each block's five component levels, lowest first: bright, medium and
    // dark, each strong, moderate and pale.
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // Round the colour wheel from blue: in each sixth one component moves
    // across the five levels (red rises, blue falls, green rises, red
    // falls, blue rises, green falls).
    static const int steps[6][2] = {{0, 1}, {2, -1}, {1, 1}, {0, -1}, {2, 1}, {1, -1}};
    // n runs on through all the parts: 0 to 15 fixed colours, 16 to 31 greys, 32 to 247 the nine
    // blocks, 248 to 255 black.
    int n = 0;
    for (const auto& c : ega) {
        std::memcpy(out[n++], c, 3);
    }
    for (uint8_t g : greys) {
        out[n][0] = out[n][1] = out[n][2] = g;
        ++n;
    }
    for (const auto& block : levels) {
        // Level indices for red, green and blue, starting at full blue. Over the six steps each
        // component rises by 4 and falls by 4, so the indices stay within 0 to 4.
        int state[3] = {0, 0, 4};
        for (const auto& step : steps)
            for (int k = 0; k < 4; ++k) {
                // Written before the move: the first block gives (0, 0, 63), (16, 0, 63), (31, 0,
                // 63), (47, 0, 63), and the next step opens with (63, 0, 63).
                for (int i = 0; i < 3; ++i)
                    out[n][i] = block[state[i]];
                ++n;
                state[step[0]] += step[1];
            }
    }
    for (; n < 256; ++n)
        out[n][0] = out[n][1] = out[n][2] = 0;
}

namespace {
// The start-up colours until a map gives others.
const bool default_palette_built = (builtin_default_palette(default_palette), true);
}   // namespace

LOGPALETTE logical_palette;
HPALETTE palette_handle = 0;

int16_t cycle_range_low = 1, cycle_range_high = 255;
int16_t cycling_in_progress = 0;

void create_logical_palette()
{
    logical_palette.palVersion = 0x300;
    logical_palette.palNumEntries = 256;
    // With PC_EXPLICIT the low word of an entry is a hardware palette index, so i goes into the
    // red byte.
    for (int i = 0; i < 256; ++i)
        logical_palette.palPalEntry[i] = PALETTEENTRY{BYTE(i), 0, 0, PC_EXPLICIT};
    const HWND focus = GetFocus();
    const HDC dc = GetDC(focus);
    SetMapMode(dc, MM_TEXT);
    ReleaseDC(focus, dc);
    palette_handle = CreatePalette(&logical_palette);
}

void rotate_palette(int16_t low, int16_t high, int16_t direction, int16_t count)
{
    // Clamping keeps the copies inside the 256 rows; a single colour or a reversed range then has
    // nothing to rotate.
    const int lo = std::clamp<int>(low, 0, 255);
    const int hi = std::clamp<int>(high, 0, 255);
    if (direction == 0 || lo >= hi)
        return;
    for (int n = 0; n < count; ++n) {
        uint8_t moved[3];
        if (direction > 0) {
            std::memcpy(moved, color_palette[hi], 3);
            // Source and target overlap, hence memmove. With low 1 and high 4, colours 1 to 3 move
            // to 2 to 4 and the old 4 lands in 1.
            std::memmove(color_palette[lo + 1], color_palette[lo], size_t(hi - lo) * 3);
            std::memcpy(color_palette[lo], moved, 3);
        } else {
            std::memcpy(moved, color_palette[lo], 3);
            std::memmove(color_palette[lo], color_palette[lo + 1], size_t(hi - lo) * 3);
            std::memcpy(color_palette[hi], moved, 3);
        }
    }
}

void apply_palette(int16_t direction, int16_t count)
{
    // 1-2: the cycling range while cycling, else every colour.
    if (cycling_active)
        rotate_palette(cycle_range_low, cycle_range_high, direction, count);
    else
        rotate_palette(0, 255, direction, count);

    // 3: the logical palette takes the colours.
    logical_palette.palVersion = 0x300;
    logical_palette.palNumEntries = 256;
    // Times 4 takes a 6-bit level to 8 bits: 42 becomes 168, 63 becomes 252. PC_RESERVED marks the
    // entries as ones that may be animated.
    for (int i = 0; i < 256; ++i) {
        logical_palette.palPalEntry[i] =
            PALETTEENTRY{BYTE(color_palette[i][0] * 4), BYTE(color_palette[i][1] * 4),
                         BYTE(color_palette[i][2] * 4), PC_RESERVED};
    }

    // 4: cycling animates the palette itself.
    if (cycling_in_progress)
        return;
    if (palette_handle != 0) {
        SetPaletteEntries(palette_handle, 0, 256, logical_palette.palPalEntry);
        const HWND focus = GetFocus();
        const HDC dc = GetDC(focus);
        SelectPalette(dc, palette_handle, TRUE);
        RealizePalette(dc);
        ReleaseDC(focus, dc);
    }
    // Without a device palette, pixels already drawn do not follow a colour change, so the window
    // has to be painted again.
    if (!palette_device && main_window != 0)
        InvalidateRect(main_window, nullptr, FALSE);
}

void restore_default_palette()
{
    std::memcpy(color_palette, default_palette, sizeof color_palette);
    apply_palette(0, 1);
}

void keep_palette_for_next_image()
{
    std::memcpy(saved_palette, color_palette, sizeof saved_palette);
    saved_palette_pending = 1;
}

int16_t load_pending_map(char* glasses_map_name)
{
    if (glasses_map_name == nullptr || glasses_map_name[0] == '\0')
        return -1;
    if (load_color_map_file(glasses_map_name) != 0)
        return -1;   // the reader has said why
    // This copies color_palette, so it has to follow the load; a failed load returns before
    // saved_palette or its flag is touched.
    keep_palette_for_next_image();
    return 0;
}

int16_t cycling_allowed()
{
    if (palette_device && device_colors > 15)
        return 1;
    show_engine_message(0, "I'm sorry, but color-cycling \nrequires a palette-based\nvideo driver");
    return 0;
}
