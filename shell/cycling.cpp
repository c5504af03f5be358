/*
 * Turns the palette in a loop for as long as cycling_active stays nonzero, and blends random
 * colours into it when cycle_random is set. cycle_colors handles events between steps through
 * poll_events, so the flags it tests can change while it runs. On a 16-colour display it first
 * takes over the system colours and does not return them itself; give_back_system_palette does
 * that from the saved copy, guarded by system_colors_replaced.
 */
#include "shell/cycling.h"

#include <algorithm>
#include <cstdlib>

#include "state/keyword_state.h"
#include "platform/gdi.h"
#include "platform/runtime.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/palette.h"
#include "services/timing.h"

int16_t cycle_direction = -1;
int16_t cycle_random = 0;
int16_t cycle_random_speed = 0;
int16_t cycle_delay = 15;
int16_t system_colors_replaced = 0;
COLORREF saved_system_colors[saved_system_color_count];
int16_t saved_system_color_elements[saved_system_color_count];

namespace {

// Scales a random number to a blend length. For a rand() of 32767 the shifted value is 127, and
// speed 0 gives ((127 * 54) >> 6) + 1 = 108 entries, speed 2 gives 16.
constexpr int16_t blend_length_table[3] = {54, 24, 8};

// The system colours while cycling: black, except the elements that must stay
// readable, which become cyan (the colour value -256).
void take_over_system_colors()
{
    system_colors_replaced = 1;
    COLORREF colors[saved_system_color_count];
    for (int16_t i = 0; i < saved_system_color_count; ++i) {
        saved_system_color_elements[i] = i;
        saved_system_colors[i] = GetSysColor(i);
        colors[i] = 0;
    }
    // As a COLORREF, -256 is 0xFFFFFF00: the low byte, red, is 0 while green and blue are 255.
    for (int e : {3, 6, 7, 8, 9, 11, 14, 17, 18})
        colors[e] = COLORREF(-256);
    SetSysColors(saved_system_color_count - 1, saved_system_color_elements, colors);
}

void wait_cycle_delay()
{
    // This path waits without polling; the loop below keeps handling events during the delay.
    if (delay_calibration != 0) {
        delay_milliseconds(cycle_delay);
        return;
    }
    const uint32_t start = timer_count_ms();
    const uint32_t end = start + uint32_t(cycle_delay);
    for (;;) {
        poll_events();
        const uint32_t now = timer_count_ms();
        // A wrap of the 32-bit counter ends the wait early instead of prolonging it: start
        // 4294967290 plus 15 gives end 9, so the first test returns.
        if (now < start || now >= end)
            return;
        idle_pause();
    }
}

}  // namespace

void cycle_colors()
{
    // 1: the first round fills every entry and picks a target at once.
    int16_t step = 256;
    // Larger than blend_length, so the first pass of the fill loop picks a target before it
    // blends.
    int16_t blend_counter = 999;
    int16_t blend_length = 1;
    const int16_t fill_start = cycle_direction < 0 ? 256 : 1;
    const int reference = cycle_direction < 0 ? 1 : 255;
    int16_t start_color[3] = {0, 0, 0};
    int16_t target_color[3] = {0, 0, 0};

    // 2: the title, the random colours, the palette as background palette.
    set_title_state(2);
    srand(unsigned(uint16_t(uint64_t(calendar_seconds()))));
    // Window and DC are held for the whole loop: the focus may move during poll_events, and
    // ReleaseDC needs the window the DC came from.
    const HWND focus = GetFocus();
    const HDC dc = GetDC(focus);
    cycling_in_progress = 1;
    if (palette_handle != 0) {
        SetPaletteEntries(palette_handle, 0, 256, logical_palette.palPalEntry);
        SelectPalette(dc, palette_handle, TRUE);
    }

    // 3: a 16-colour display gives its system colours to the image.
    if ((device_colors == 16 || debugflag == 1000) && !system_colors_replaced) {
        take_over_system_colors();
        SetSystemPaletteUse(dc, SYSPAL_NOSTATIC);
        RealizePalette(dc);
    }

    // 4: rotate until a command or Space stops it.
    while (cycling_active) {
        if (cycle_random != 0) {
            for (int16_t k = 0; k < step; ++k) {
                int16_t index = int16_t(k * cycle_direction + fill_start);
                // Entry 0 is never written. Going down, indexes run 256, 255 ... 1 and 256 wraps
                // to 1; going up, 256 wraps to 1 as well.
                if (index <= 0)
                    index = int16_t(index + 255);
                if (index >= 256)
                    index = int16_t(index - 255);
                if (++blend_counter > blend_length) {
                    blend_length = int16_t((((std::rand() >> 8) * blend_length_table[std::clamp<int>(cycle_random_speed, 0, 2)]) >> 6) + 1);
                    for (int c = 0; c < 3; ++c)
                        start_color[c] = color_palette[reference][c];
                    for (int c = 0; c < 3; ++c)
                        target_color[c] = int16_t(std::rand() >> 9);
                    blend_counter = 1;
                }
                // The last step lands on the target exactly. From 10 to 40 over 15 entries,
                // counter 5 gives 10 + 150 / 15 = 20 and counter 15 gives 40.
                for (int c = 0; c < 3; ++c) {
                    const int16_t delta = int16_t(blend_counter * (target_color[c] - start_color[c]));
                    color_palette[index][c] = uint8_t(int16_t(start_color[c] + delta / blend_length));
                }
            }
        }
        // Only a fill covers 256 entries; the palette then moves by one, and later rounds make one
        // new colour each.
        if (step >= 256)
            step = 1;
        apply_palette(cycle_direction, step);
        wait_cycle_delay();
        if (palette_handle != 0) {
            AnimatePalette(palette_handle, 0, 256, logical_palette.palPalEntry);
            RealizePalette(dc);
        }
        poll_events();
        if (cycle_random == 2) {
            cycle_random = 1;
            step = 256;
        }
    }

    // 5: the palette is normal again.
    cycling_in_progress = 0;
    ReleaseDC(focus, dc);
    set_title_state(0);
}

// Clearing cycling_active also ends a cycle_colors loop that is still running, at its next test. A
// second call leaves the system colours alone, because the first one cleared
// system_colors_replaced.
void give_back_system_palette()
{
    const HWND focus = GetFocus();
    const HDC dc = GetDC(focus);
    SetSystemPaletteUse(dc, SYSPAL_STATIC);
    ReleaseDC(focus, dc);
    cycling_active = 0;
    cycling_in_progress = 0;
    restore_default_palette();
    if (system_colors_replaced) {
        system_colors_replaced = 0;
        SetSysColors(saved_system_color_count - 1, saved_system_color_elements, saved_system_colors);
    }
}
