// The palette editor on a fixture screen (an array behind the pixel hooks)
// with a fixture font and clock.  Whenever the editor waits with no key
// typed, the clock runs the test's next step (a look at the running editor,
// more keys); with no step left it types Escape.
#include "screens/palette_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/headless.h"
#include "services/display_hooks.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "state/display_state.h"
#include "state/keyword_state.h"

namespace palette_editor_fixture {

std::vector<uint8_t> screen;
void put(int16_t x, int16_t y, int16_t color) { screen[size_t(y) * size_t(screen_xdots) + size_t(x)] = uint8_t(color); }
int16_t get(int16_t x, int16_t y) { return screen[size_t(y) * size_t(screen_xdots) + size_t(x)]; }
uint8_t font[256 * 8];
const uint8_t* fixture_font(int16_t) { return font; }

std::vector<std::function<void()>> steps;
int32_t ticks = 0;
// Drives the tests from inside the editor's own wait loop. While keys are pending it just counts
// on; once the ring is empty it runs one step, so a step sees the editor after all earlier keys
// were taken. A step that types nothing is followed by the next one at the next reading of the
// clock.
int32_t stepping_clock()
{
    if (text_ring_count == 0) {
        if (!steps.empty()) {
            // Copied before the erase, which destroys the stored function.
            auto step = steps.front();
            steps.erase(steps.begin());
            step();
        } else {
            // Repeated at each empty reading, so nested prompts and frames are closed one after
            // another and the test cannot hang.
            text_test::put_keys({keys::escape});
        }
    }
    return ticks++;
}

// Reads the journal from disk while the editor is still running, so a step can look at the records
// so far. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> journal()
{
    std::FILE* f = std::fopen(palette_editor_file(palette_journal_name).c_str(), "rb");
    std::vector<uint8_t> out;
    if (f == nullptr) return out;
    // The int keeps EOF apart from a byte of 255.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

class PaletteEditor : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        use_screen(400, 340);
        color_count = 16;
        // Values stay within 0..63, so the cut to six bits leaves them alone. Entry 9 is 27, 44,
        // 61 and entry 5 is 15, 32, 49; the channels differ, which makes swaps visible.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) color_palette[i][c] = uint8_t((i * 3 + c * 17) % 64);
        std::memcpy(kept_palette, color_palette, sizeof kept_palette);
        write_pixel_hook = put;
        read_pixel_hook = get;
        plot_hook = put;
        for (int c = 0; c < 256; ++c) std::memset(font + c * 8, c == 254 ? 0x3C : c, 8);
        find_rom_font = fixture_font;
        read_clock_ticks = stepping_clock;
        steps.clear();
        debugflag = 0;
        editor_gamma = 1.0f;
        // The large-screen test searches the events for a memory message, so older ones must not
        // linger.
        headless::clear_events();
    }
    void TearDown() override
    {
        reset_display_hooks();
        find_rom_font = default_find_rom_font;
        read_clock_ticks = default_read_clock_ticks;
        debugflag = 0;
        // Takes out the map writer that the save test installs, whose lambda would otherwise serve
        // later tests.
        reset_neighbour_services();
        TextWindowTest::TearDown();
    }
    // A screen whose left half is colour 5 and right half colour 9.
    void use_screen(int16_t w, int16_t h)
    {
        screen_xdots = w;
        screen_ydots = h;
        screen.assign(size_t(w) * size_t(h), 0);
        for (int16_t y = 0; y < h; ++y)
            for (int16_t x = 0; x < w; ++x) screen[size_t(y) * size_t(w) + size_t(x)] = uint8_t(x < w / 2 ? 5 : 9);
        kept_screen = screen;
    }
    // Names the first pixel that differs from the kept screen, as "x,y: found for expected"; an
    // empty string means the editor restored everything. Both vectors must have the same size.
    std::string first_change() const
    {
        for (size_t i = 0; i < screen.size(); ++i)
            if (screen[i] != kept_screen[i])
                return std::to_string(i % size_t(screen_xdots)) + "," + std::to_string(i / size_t(screen_xdots)) + ": " +
                       std::to_string(screen[i]) + " for " + std::to_string(kept_screen[i]);
        return "";
    }
    // Checked after the editor has left: the journal and the pixel file exist only while it works.
    static bool files_gone()
    {
        return !std::filesystem::exists(palette_editor_file(palette_journal_name)) &&
               !std::filesystem::exists(palette_editor_file(palette_pixels_name));
    }
    uint8_t kept_palette[256][3];
    std::vector<uint8_t> kept_screen;
};

TEST_F(PaletteEditor, WithoutAFontNothingHappens)
{
    find_rom_font = default_find_rom_font;
    text_test::put_keys({keys::enter, 'n', keys::escape});
    run_palette_editor();
    EXPECT_EQ(first_change(), "");
    EXPECT_EQ(std::memcmp(color_palette, kept_palette, sizeof kept_palette), 0);
    // All three keys are still in the ring, so the editor gave up before its first wait.
    EXPECT_EQ(text_ring_count, 3);   // no key was read
}

TEST_F(PaletteEditor, EscapeInTheFirstFrameKeepsThePaletteCutToSixBits)
{
    color_palette[3][0] = 200;   // bits above the sixth go
    text_test::put_keys({keys::escape});
    run_palette_editor();
    // 200 is 128 + 64 + 8, so 8 remains.
    EXPECT_EQ(color_palette[3][0], 200 & 63);
    for (int i = 0; i < 16; ++i)
        if (i != 3) {
            EXPECT_EQ(std::memcmp(color_palette[i], kept_palette[i], 3), 0) << i;
        }
    EXPECT_EQ(first_change(), "");
    EXPECT_TRUE(files_gone());
}

TEST_F(PaletteEditor, FrameColoursAndStatusByCellSize)
{
    // 16 colours: frame colours 15 and 14.  At s = 9 (340 rows) there is no
    // status; at s = 10 (364 rows) the status shows "A" for auto-select.
    for (int16_t height : {int16_t(340), int16_t(364)}) {
        // The framework has already called SetUp and will call TearDown once more at the end, so
        // both must bear being called twice in a row. Steps are assigned after this call because
        // it clears them.
        SetUp();
        use_screen(400, height);
        std::vector<uint8_t> during;
        int16_t cell = 0;
        // The grid is reachable only while the editor runs, so the step copies out what the checks
        // below need.
        steps = {[&] {
            during = screen;
            cell = running_palette_grid->cell;
        }};
        text_test::put_keys({keys::enter});
        run_palette_editor();
        // The chosen colours stay in the globals after the editor has left.
        EXPECT_EQ(editor_fg_color, 15);
        EXPECT_EQ(editor_bg_color, 14);
        ASSERT_FALSE(during.empty());
        EXPECT_EQ(cell, height == 340 ? 9 : 10);
        // The status's first character cell at (64, 32): "A" of the fixture
        // font is 0x41 in every row.
        int lit = 0;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) lit += during[size_t(32 + r) * 400 + size_t(64 + c)] == 15;
        // 0x41 has two bits set, and two columns in eight rows make 16 lit pixels.
        EXPECT_EQ(lit, height == 340 ? 0 : 16) << height;
        EXPECT_EQ(first_change(), "");
        TearDown();
    }
}

// One edit of each kind goes through the journal: a single entry, a range and a rotation. Each
// step looks at the result of the keys typed by the one before, and the copies are compared after
// the run, when the grid is gone.
TEST_F(PaletteEditor, JournalRecordsUndoAndRedo)
{
    // The cross-hair starts at (200, 170): colour 9 for both editors.
    std::vector<uint8_t> after_entry, after_range, after_rotation;
    uint8_t entry_9[3], undone_9[3], redone_9[3];
    std::memcpy(entry_9, kept_palette[9], 3);
    std::vector<uint8_t> pal_before_range, pal_after_range, pal_after_undo;
    // The bounds the "." key rotates within; they come back as bytes 1 and 15 of the rotation
    // record.
    cycle_range_low = 1;
    cycle_range_high = 15;
    steps = {
        [&] {
            after_entry = journal();
            // The '7' typed before the run has already set red to 63 here, and the undo follows in
            // the same step.
            std::memcpy(redone_9, running_palette_grid->pal[9], 3);
            text_test::put_keys({'U'});
        },
        [&] {
            std::memcpy(undone_9, running_palette_grid->pal[9], 3);
            text_test::put_keys({'E'});
        },
        [&] {
            EXPECT_EQ(running_palette_grid->pal[9][0], 63);
            // B (Space) onto colour 5, four Ctrl+Left away... moved by 52
            // pixels to x 148 < 200; then "=" over 5..9.
            text_test::put_keys({' '});
            // Thirteen moves of 4 pixels take the cross-hair from 200 to 148. They are queued in
            // one go, so the next step runs when all of them are done.
            for (int k = 0; k < 13; ++k) text_test::put_keys({keys::ctrl_left});
        },
        [&] {
            EXPECT_EQ(running_palette_grid->editors[1].index, 5);
            // 768 bytes are the 256 entries of three channels, which lie in one block.
            pal_before_range.assign(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 768);
            text_test::put_keys({'='});
        },
        [&] {
            after_range = journal();
            pal_after_range.assign(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 768);
            text_test::put_keys({'.'});
        },
        [&] {
            after_rotation = journal();
            // The rotation goes upwards by one, so the colour of entry 15 wraps round to entry 1.
            EXPECT_EQ(running_palette_grid->pal[1][0], pal_after_range[15 * 3]);
            text_test::put_keys({'U'});
        },
        [&] {
            std::vector<uint8_t> now(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 768);
            EXPECT_EQ(now, pal_after_range);   // the rotation turned back
            text_test::put_keys({'U'});
        },
        [&] {
            std::vector<uint8_t> now(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 768);
            EXPECT_EQ(now, pal_before_range);
            // Redo replays in the original order, range first. The other way round, entry 1 could
            // still pass, but the range would work on colours already moved.
            text_test::put_keys({'E', 'E'});
        },
        [&] {
            std::vector<uint8_t> now(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 768);
            EXPECT_EQ(now[1 * 3], pal_after_range[15 * 3]);   // range and rotation again
            // Both undone records have been used up again.
            EXPECT_EQ(running_palette_grid->redo_count, 0);
        },
    };
    text_test::put_keys({keys::enter, '7'});
    run_palette_editor();
    ASSERT_EQ(after_entry.size(), 7u);
    // A record holds the old colour, here 27, 44, 61, so undo can put it back. Its length comes
    // last as two bytes, low byte first, and counts itself: 1 + 1 + 3 + 2 = 7. With the length at
    // the end, the journal can be walked backwards.
    const std::vector<uint8_t> entry_record = {2, 9, entry_9[0], entry_9[1], entry_9[2], 7, 0};
    EXPECT_EQ(after_entry, entry_record);
    EXPECT_EQ(redone_9[0], 63);
    EXPECT_EQ(std::memcmp(undone_9, entry_9, 3), 0);
    // The range record: 1, 5, 9, fifteen colour bytes, its length 20.
    ASSERT_EQ(after_range.size(), 7u + 20u);
    EXPECT_EQ(after_range[7], 1);
    EXPECT_EQ(after_range[8], 5);
    EXPECT_EQ(after_range[9], 9);
    // Offset 15 is red of entry 5, the lower end of the range, although A stands on 9 and B on 5.
    EXPECT_EQ(after_range[10], pal_before_range[15]);
    EXPECT_EQ(after_range[25], 20);
    EXPECT_EQ(after_range[26], 0);
    // A rotation stores its bounds and a two-byte step but no colours, as turning back by the same
    // step restores them. It begins at 7 + 20 = 27.
    const std::vector<uint8_t> rotation = {3, 1, 15, 1, 0, 7, 0};
    ASSERT_EQ(after_rotation.size(), 34u);
    EXPECT_EQ(std::vector<uint8_t>(after_rotation.begin() + 27, after_rotation.end()), rotation);
    EXPECT_TRUE(files_gone());
}

TEST_F(PaletteEditor, SlotsGammaPromptAndThePixelFile)
{
    debugflag = 420;
    editor_gamma = 3.0f;
    bool pixel_file = false;
    uint8_t stored = 0, changed = 0, restored = 0;
    steps = {
        [&] {
            // One byte for each pixel under the frame. At 340 rows the cell size is 9, so the area
            // is 147 x 188 and the file 27636 bytes long.
            pixel_file = std::filesystem::file_size(palette_editor_file(palette_pixels_name)) ==
                         uintmax_t(16 * 9 + 3) * uintmax_t(16 * 9 + 44);
            stored = running_palette_grid->pal[9][0];
            text_test::put_keys({1085, '7'});   // Shift+F2: slot 1; then R of entry 9 := 63
        },
        [&] {
            changed = running_palette_grid->pal[9][0];
            // Recalls the slot stored before the '7', so the red of entry 9 must come back.
            text_test::put_keys({keys::f2});
        },
        [&] {
            restored = running_palette_grid->pal[9][0];
            // Enter accepts the offered text unchanged; the gamma still moves slightly, from 3 to
            // about 3.003, because the prompt rounds its reciprocal.
            text_test::put_keys({'M', keys::enter});
        },
    };
    text_test::put_keys({keys::enter});
    run_palette_editor();
    EXPECT_TRUE(pixel_file);
    EXPECT_EQ(changed, 63);
    EXPECT_EQ(restored, stored);
    // The prompt held 1/3 as "0.333": read back, the gamma is 1/0.333.
    EXPECT_FLOAT_EQ(editor_gamma, 1.0f / 0.333f);
    EXPECT_EQ(first_change(), "");
    EXPECT_TRUE(files_gone());
}

TEST_F(PaletteEditor, PixelsInMemoryWithoutTheDebugFlag)
{
    bool no_file = false;
    // The saved pixels must still restore the screen without the file, which the last check
    // confirms.
    steps = {[&] { no_file = !std::filesystem::exists(palette_editor_file(palette_pixels_name)); }};
    text_test::put_keys({keys::enter});
    run_palette_editor();
    EXPECT_TRUE(no_file);
    EXPECT_EQ(first_change(), "");
}

TEST_F(PaletteEditor, LargeScreenOpensAndCloses)
{
    use_screen(2048, 2048);
    bool opened = false;
    // Stays false if the editor gives up before it waits for a key, because the step would then
    // run without a grid or not at all.
    steps = {[&] { opened = running_palette_grid != nullptr; }};
    text_test::put_keys({keys::enter});
    run_palette_editor();
    EXPECT_TRUE(opened);
    for (const headless::Event& e : headless::events())
        EXPECT_EQ(e.text.find("Out of memory"), std::string::npos);
    EXPECT_EQ(first_change(), "");
    EXPECT_TRUE(files_gone());
}

TEST_F(PaletteEditor, SaveKeyWritesTheMapThroughTheMapWriter)
{
    // Static, because the hook is a plain function pointer and its lambda can capture nothing.
    static std::string written;
    static uint8_t entry_9 = 0;
    written.clear();
    neighbours.write_map_file = [](const char* name) -> int16_t {
        written = name;
        // Read during the call: the edited colours must be in the global palette by the time the
        // map writer runs, not just in the grid's working copy.
        entry_9 = color_palette[9][0];
        return 0;
    };
    steps = {[&] {
        // The '7' edits entry 9, which lies under the cross-hair. The name and Enter follow in the
        // same step, since an empty ring at the prompt would bring an Escape.
        text_test::put_keys({'7', 'S'});
        text_test::put_text("edited");
        text_test::put_keys({keys::enter});
    }};
    text_test::put_keys({keys::enter});
    run_palette_editor();
    // The typed name gets the extension before it reaches the writer.
    EXPECT_EQ(written, "edited.map");
    EXPECT_EQ(entry_9, 63);
}

}   // namespace palette_editor_fixture

namespace palette_editor_fixture {

// Range keys with A on entry 9 and B (active) on entry 5.
TEST_F(PaletteEditor, RangeKeys)
{
    struct Case {
        std::vector<int> keys;
        // What each entry 0..15 of the working palette becomes, from the
        // entry as it was.
        std::function<std::array<int, 3>(int entry, const uint8_t* rgb)> expected;
    };
    auto same = [](int, const uint8_t* c) { return std::array<int, 3>{c[0], c[1], c[2]}; };
    // Both ends belong to the range, and it runs from the lower to the higher index although A
    // holds the higher one.
    auto in_range = [](int e) { return e >= 5 && e <= 9; };
    const Case cases[] = {
        {{'!'}, [&](int e, const uint8_t* c) { return in_range(e) ? std::array<int, 3>{c[1], c[0], c[2]} : same(e, c); }},
        {{'#'}, [&](int e, const uint8_t* c) { return in_range(e) ? std::array<int, 3>{c[2], c[1], c[0]} : same(e, c); }},
        {{'"'}, [&](int e, const uint8_t* c) { return in_range(e) ? std::array<int, 3>{c[0], c[2], c[1]} : same(e, c); }},
        {{'X', 'N', 'X'}, [&](int e, const uint8_t* c) {
             // After X the negative reaches just entry 5, the one under the active editor B; the
             // plain N case below turns all sixteen over.
             return e == 5 ? std::array<int, 3>{63 - c[0], 63 - c[1], 63 - c[2]} : same(e, c); }},
        {{'N'}, [&](int, const uint8_t* c) { return std::array<int, 3>{63 - c[0], 63 - c[1], 63 - c[2]}; }},
        {{'Y', 'W', 'Y'}, [&](int e, const uint8_t* c) {
             // Integer weights, truncated: entry 5 with 15, 32, 49 gives 2877 / 100 = 28. The Y
             // before W limits the grey to the range.
             const int grey = (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
             return in_range(e) ? std::array<int, 3>{grey, grey, grey} : same(e, c); }},
    };
    for (const Case& c : cases) {
        // Each case needs the fresh palette, as the expected colours are computed from
        // kept_palette.
        SetUp();
        std::vector<uint8_t> result;
        steps = {
            [&] {
                // Makes B active and carries it to colour 5, as in the journal test. The keys
                // under test wait for the next step, so both indices are settled before they act.
                text_test::put_keys({' '});
                for (int k = 0; k < 13; ++k) text_test::put_keys({keys::ctrl_left});
            },
            [&] { for (int k : c.keys) text_test::put_keys({k}); },
            [&] { result.assign(&running_palette_grid->pal[0][0], &running_palette_grid->pal[0][0] + 48); },
        };
        text_test::put_keys({keys::enter});
        run_palette_editor();
        // Stops here if the last step never ran; the loop below would otherwise index an empty
        // vector.
        ASSERT_EQ(result.size(), 48u);
        for (int e = 0; e < 16; ++e) {
            const std::array<int, 3> want = c.expected(e, kept_palette[e]);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(result[size_t(e * 3 + k)], want[k]) << char(c.keys[0]) << " " << e;
        }
        TearDown();
    }
}

}   // namespace palette_editor_fixture
