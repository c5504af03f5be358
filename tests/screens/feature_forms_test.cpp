// The four forms of the tools no command opens, scripted on the headless
// text window: the browse options' result rules and clamps, the stereogram
// form's map label and chooser, the view-window rows by dot mode and its F4
// reset, and the cursor form's Escape.
#include "screens/feature_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "services/dib.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "state/browse_state.h"
#include "state/evolver_state.h"
#include "state/run_state.h"
#include "state/stereogram_state.h"

namespace {

using text_test::put_keys;
using text_test::put_text;
constexpr int DOWN = 1080, ENTER = 13, ESCAPE = 27, F4 = 1062;

class FeatureForms : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        autobrowse = 0;
        browse_check_type = browse_check_params = 1;
        confirm_file_deletes = 1;
        smallest_window = 6.0;
        smallest_box = 3;
        std::strcpy(browse_mask, "*.gif");
        askvideo = 1;
        evolver_state.evolve_flags = 0;
        dot_mode = 1;
        view_window_on = 0;
        view_reduction = 4.2;
        view_crop = 1;
        view_xdots = view_ydots = 0;
        image_aspect = screen_aspect = 0.75;
        stereogram_depth = 100;
        monitorwidth = 10.0;
        use_image_map = 0;
        use_current_map_name = 0;
        image_map_name[0] = '\0';
        // The rows each form shows, seen when it waits for its first key.
        seen.clear();
    }
    void TearDown() override
    {
        evolver_state.evolve_flags = 0;
        dot_mode = 1;
        TextWindowTest::TearDown();
    }
    std::vector<std::string> seen;
    static int rows_holding(const std::string& text)
    {
        int n = 0;
        for (int r = 0; r < TEXT_ROWS; ++r)
            if (row_text(r).find(text) != std::string::npos) ++n;
        return n;
    }
};

// Keys typed into the browse form: down to a row, the text, Enter.
std::vector<int> to_row(int row, const char* text)
{
    std::vector<int> k(size_t(row), DOWN);
    for (const char* p = text; *p; ++p) k.push_back(*p);
    k.push_back(ENTER);
    return k;
}

TEST_F(FeatureForms, BrowseOptionsResultAndClamps)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        int16_t evolving;
        int16_t result;
        std::function<bool()> check;
    };
    const Case cases[] = {
        {"nothing changed", {ENTER}, 0, 0, [] { return smallest_box == 3; }},
        {"only the mask", to_row(7, "*.pot"), 0, -3, [] { return std::strcmp(browse_mask, "*.pot") == 0; }},
        {"mask in other case", to_row(7, "*.GIF"), 0, 0, [] { return std::strcmp(browse_mask, "*.GIF") == 0; }},
        {"ask video alone", to_row(1, "n"), 0, 0, [] { return askvideo == 0; }},
        {"box 0", to_row(6, "0"), 0, -3, [] { return smallest_box == 1; }},
        {"box 50", to_row(6, "50"), 0, -3, [] { return smallest_box == 10; }},
        {"negative window", to_row(5, "-2"), 0, -3, [] { return smallest_window == 0.0; }},
        {"escape", {DOWN, DOWN, 'n', ESCAPE}, 0, 0, [] { return browse_check_type == 1; }},
        {"evolver on", to_row(0, "y"), 1, 0, [] { return autobrowse == 0; }},
    };
    for (const Case& c : cases) {
        SetUp();
        evolver_state.evolve_flags = uint16_t(c.evolving);
        for (int k : c.keys) put_keys({k});
        EXPECT_EQ(edit_browse_options(), c.result) << c.name;
        EXPECT_TRUE(c.check()) << c.name;
        TearDown();
    }
}

TEST_F(FeatureForms, BrowseF4ResetsTheDefaultsAndShowsTheFormAgain)
{
    autobrowse = 1;
    browse_check_type = browse_check_params = 0;
    confirm_file_deletes = 0;
    askvideo = 0;
    smallest_window = 20.0;
    smallest_box = 7;
    std::strcpy(browse_mask, "*.pot");
    put_keys({F4, ENTER});
    EXPECT_EQ(edit_browse_options(), -3);
    EXPECT_EQ(autobrowse, 0);
    EXPECT_EQ(browse_check_type, 1);
    EXPECT_EQ(browse_check_params, 1);
    EXPECT_EQ(confirm_file_deletes, 1);
    EXPECT_EQ(askvideo, 1);
    EXPECT_EQ(smallest_window, 6.0);
    EXPECT_EQ(smallest_box, 3);
    EXPECT_STREQ(browse_mask, "*.gif");
}

TEST_F(FeatureForms, StereogramMapLabel)
{
    char label[61];
    // 70 characters: only the last part, lower case, centred in 60 columns.
    const std::string long_name = "/home/someone/pictures/collections/stereograms/maps/OCEAN_Waves01.GIF";
    ASSERT_GT(long_name.size(), 57u);
    stereogram_map_label(long_name.c_str(), label);
    const std::string shown = "[ocean_waves01.gif]";
    const std::string expected = std::string((60 - shown.size()) / 2, ' ') + shown;
    EXPECT_EQ(std::string(label), expected);
    // An old name with "\" separators.
    const std::string old_name = std::string("C:\\") + std::string(50, 'D') + "\\SUB\\MAP.GIF";
    stereogram_map_label(old_name.c_str(), label);
    EXPECT_NE(std::string(label).find("[map.gif]"), std::string::npos);
    // A short name stays whole.
    stereogram_map_label("Maps/Small.gif", label);
    EXPECT_NE(std::string(label).find("[maps/small.gif]"), std::string::npos);
}

TEST_F(FeatureForms, StereogramFormShowsTheNameAndOpensTheChooser)
{
    const std::string long_name = "/home/someone/pictures/collections/stereograms/maps/OCEAN_Waves01.GIF";
    std::strcpy(image_map_name, long_name.c_str());
    use_image_map = 1;
    use_current_map_name = 1;
    // The form with the name; Enter keeps the current name: no chooser.
    put_keys({ENTER});
    EXPECT_EQ(edit_stereogram_parameters(), 0);
    EXPECT_STREQ(image_map_name, long_name.c_str());
    // Escape leaves everything as it was.
    put_keys({DOWN, DOWN, DOWN, DOWN, 'n', ESCAPE});
    EXPECT_EQ(edit_stereogram_parameters(), -1);
    EXPECT_EQ(use_image_map, 1);

    // No stored name: the map switch opens the chooser; Escape there brings
    // the form back, whose Escape ends it.
    image_map_name[0] = '\0';
    use_image_map = 0;
    put_keys({DOWN, DOWN, DOWN, DOWN, 'y', ENTER, ESCAPE, ESCAPE});
    EXPECT_EQ(edit_stereogram_parameters(), -1);
    EXPECT_EQ(text_ring_count, 0);   // the chooser took the first Escape, the form the second
    EXPECT_EQ(use_image_map, 1);
    EXPECT_EQ(use_current_map_name, 0);
    // A stored name with the switch off is cleared.
    std::strcpy(image_map_name, "x.gif");
    use_image_map = 0;
    put_keys({ENTER});
    EXPECT_EQ(edit_stereogram_parameters(), 0);
    EXPECT_STREQ(image_map_name, "");
}

TEST_F(FeatureForms, ViewWindowRowsByDotMode)
{
    struct Case { int16_t mode; int16_t supported; int rows_with_pixels; bool f4_label; bool virtual_rows; bool card_label; };
    const Case cases[] = {
        {1, 0, 2, true, false, false},
        {11, 0, 2, false, true, false},
        {28, 1, 4, true, true, false},
        {28, 0, 4, true, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        dot_mode = c.mode;
        virtual_screen = 1;
        virtual_screens_supported = c.supported;
        current_video_mode.xdots = 640;
        current_video_mode.ydots = 480;
        video_memory_bytes = 1 << 20;
        // Row labels are drawn before the first key: look after the form
        // ends by Escape, which redraws nothing.
        put_keys({ESCAPE});
        EXPECT_EQ(edit_view_window_options(), -1) << c.mode;
        EXPECT_EQ(rows_holding("pixels"), c.rows_with_pixels) << c.mode;
        EXPECT_EQ(rows_holding("Press F4 to reset view parameters to defaults.") == 1, c.f4_label) << c.mode;
        EXPECT_EQ(rows_holding("Virtual screen total x pixels") == 1, c.virtual_rows) << c.mode;
        EXPECT_EQ(rows_holding("Preview display?") == 1, c.mode != 11) << c.mode;
        EXPECT_EQ(rows_holding("does NOT support virtual screens") == 1, c.card_label) << c.mode;
        TearDown();
    }
    // Dot mode 1: six rows of settings and the F4 label.
    EXPECT_EQ(rows_holding("Auto window size reduction factor"), 1);
}

TEST_F(FeatureForms, ViewWindowF4ResetsAndShowsTheFormAgain)
{
    view_reduction = 2.0;
    view_xdots = 100;
    view_window_on = 1;
    image_aspect = 1.0;
    put_keys({F4, ENTER});
    EXPECT_EQ(edit_view_window_options(), 1);   // the window went off
    EXPECT_EQ(view_reduction, 4.2);
    EXPECT_EQ(view_window_on, 0);
    EXPECT_EQ(view_xdots, 0);
    EXPECT_EQ(image_aspect, screen_aspect);
    // Nothing changed: 0; a new reduction with the window on: 1.
    put_keys({ENTER});
    EXPECT_EQ(edit_view_window_options(), 0);
    view_window_on = 1;
    put_keys({DOWN, '3', ENTER});
    EXPECT_EQ(edit_view_window_options(), 1);
    EXPECT_FLOAT_EQ(float(view_reduction), 3.0f);
}

TEST_F(FeatureForms, CursorEscapeKeepsBothValues)
{
    double x = 0.25, y = -1.5;
    put_keys({'9', ESCAPE});
    EXPECT_EQ(edit_cursor_coordinates(&x, &y), -1);
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, -1.5);
    put_keys({'2', DOWN, '3', ENTER});
    EXPECT_EQ(edit_cursor_coordinates(&x, &y), 13);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 3.0);
    put_keys({1061});
    EXPECT_EQ(edit_cursor_coordinates(&x, &y), 1061);
}

}   // namespace
