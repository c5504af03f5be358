// The image browser over a scratch directory of images saved by the
// program: which images a view lists, the 450 limit and its messages, and
// the choosing keys (Enter, rename, delete) on the text window's reader.
#include "files/image_browser.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/gif_test_support.h"
#include "files/keyword_frame.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "services/text_test_support.h"
#include "state/bignum_state.h"
#include "state/browse_state.h"
#include "state/evolver_state.h"
#include "state/iteration_state.h"

namespace {

struct View { double xmin, xmax, ymin, ymax; };
constexpr View whole = {-2.5, 1.5, -1.5, 1.5};

// The listing stops at a waiting key, so the keys are typed once the
// outlines are up: the clock the choosing reads first puts them in.
std::vector<int> typed_later;
int32_t clock_that_types()
{
    for (int k : typed_later) text_test::put_keys({k});
    typed_later.clear();
    return 0;
}
void type_later(std::initializer_list<int> k) { typed_later.insert(typed_later.end(), k); }
void type_text_later(const char* text)
{
    for (const char* p = text; *p; ++p) typed_later.push_back(uint8_t(*p));
}

class ImageBrowser : public gif_test::GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        text_window_init(1, main_window, "Browser");
        stackscreen();
        browser_start_values();
        std::strcpy(browse_name, "");
        std::snprintf(restore_name, sizeof restore_name, "%s/current.gif", scratch_.c_str());
        set_type("mandel");
        for (double& p : param_values) p = 0;
        invert[0] = 0;
        evolver_state.evolve_flags = 0;
        make_image(64, 48);
        headless::clear_events();
        typed_later.clear();
        read_clock_ticks = clock_that_types;
    }
    void TearDown() override
    {
        read_clock_ticks = default_read_clock_ticks;
        bf_math = 0;
        reset_bignum_precision();
        while (screen_stack_depth >= 0) restore_stacked_screen();
        text_window_free();
        evolver_state.evolve_flags = 0;
        GifTest::TearDown();
    }
    static void set_type(const char* name)
    {
        fractal_type = type_index(name);
        current_type_entry = &fractalspecific[fractal_type];
    }
    static void set_view(const View& v)
    {
        view_xmin = view_x3rd = v.xmin;
        view_xmax = v.xmax;
        view_ymin = view_y3rd = v.ymin;
        view_ymax = v.ymax;
    }
    // Saves the image with the view (and type), then goes back to the whole view.
    void save_view(const char* name, const View& v, const char* type = "mandel")
    {
        set_view(v);
        set_type(type);
        ASSERT_EQ(save_as(name), 0) << name;
        set_view(whole);
        set_type("mandel");
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> out;
        for (const BrowseOutline& o : browse_outlines) out.push_back(o.name);
        return out;
    }
    static int boxes_with(const std::string& text)
    {
        int n = 0;
        for (const headless::Event& e : headless::events())
            if (e.kind == headless::EventKind::Box && e.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(ImageBrowser, ListsOnlyZoomsIntoTheViewWithItsSettings)
{
    save_view("zoom.gif", {-1.0, 0.0, -0.5, 0.5});
    save_view("OTHER.GIF", {-1.0, 0.0, -0.5, 0.5}, "julia");
    save_view("tiny.gif", {-1.0, -0.99, -0.01, 0.0});          // far below 6 pixels across
    save_view("outside.gif", {10.0, 11.0, 10.0, 11.0});        // no corner on the screen
    save_view("current.gif", {-1.0, 0.0, -0.5, 0.5});          // the image itself
    std::strcpy(browse_name, "Current.gif");
    evolver_state.evolve_flags = 1;
    save_view("evolver.gif", {-1.0, 0.0, -0.5, 0.5});
    evolver_state.evolve_flags = 0;
    param_values[0] = 0.25;
    save_view("params.gif", {-1.0, 0.0, -0.5, 0.5});
    param_values[0] = 0;
    set_view(whole);

    EXPECT_EQ(list_matching_images(), 1);
    EXPECT_EQ(listed(), std::vector<std::string>{"zoom.gif"});
    // The zoom's corners on the 64 x 48 screen: x -1 is column 23.6, 0 is
    // column 39.4; y 0.5 is row 15.7, -0.5 row 31.3 (rounded).
    const BrowseOutline& o = browse_outlines[0];
    EXPECT_EQ(o.corners[0][0], 24);
    EXPECT_EQ(o.corners[0][1], 16);
    EXPECT_EQ(o.corners[1][0], 39);
    EXPECT_EQ(o.corners[1][1], 31);

    // Without the checks the other type and the other parameters come too;
    // the mask matches whatever the case.
    browse_check_type = 0;
    browse_check_params = 0;
    EXPECT_EQ(list_matching_images(), 3);
    std::strcpy(browse_mask, "*.gif");
    std::filesystem::rename(path("zoom.gif"), path("ZOOM.GIF"));
    EXPECT_EQ(list_matching_images(), 3);
}

TEST_F(ImageBrowser, LimitsAndMessages)
{
    // None.
    EXPECT_EQ(list_matching_images(), 0);
    EXPECT_EQ(boxes_with("sorry.. I can't find anything"), 1);
    // 451 matches: 450 and the message.
    save_view("z000.gif", {-1.0, 0.0, -0.5, 0.5});
    for (int i = 1; i <= 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "z%03d.gif", i);
        std::filesystem::copy_file(path("z000.gif"), path(name));
    }
    EXPECT_EQ(list_matching_images(), 450);
    EXPECT_EQ(boxes_with("Sorry...no more space, 450 displayed."), 1);
    // Too large a screen lists nothing.
    xdots = 4000;
    ydots = 97;
    EXPECT_EQ(list_matching_images(), 0);
    EXPECT_EQ(boxes_with("Xdots + Ydots > 4096."), 1);
}

TEST_F(ImageBrowser, EnterChoosesTheSelectedImage)
{
    save_view("a_zoom.gif", {-1.0, 0.0, -0.5, 0.5});
    save_view("b_zoom.gif", {-2.0, -1.0, -0.5, 0.5});
    autobrowse = 1;
    type_later({keys::right, keys::enter});
    EXPECT_EQ(browse_matching_images(), keys::enter);
    EXPECT_STREQ(browse_name, "b_zoom.gif");
    EXPECT_EQ(autobrowse, 1);
    // Escape leaves browse_name and switches autobrowsing off; the left
    // arrow wraps round.
    type_later({keys::left, keys::escape});
    std::strcpy(browse_name, "");
    EXPECT_EQ(browse_matching_images(), keys::escape);
    EXPECT_STREQ(browse_name, "");
    EXPECT_EQ(autobrowse, 0);
}

TEST_F(ImageBrowser, RenameNeverReplacesAnotherFile)
{
    save_view("zoom.gif", {-1.0, 0.0, -0.5, 0.5});
    save_view("other.gif", {-1.0, 0.0, -0.5, 0.5}, "julia");
    const auto zoom = gif_test::read_file(path("zoom.gif"));
    const auto other = gif_test::read_file(path("other.gif"));
    type_later({'R'});
    type_text_later("other.gif");
    type_later({keys::enter, keys::escape});
    browse_matching_images();
    EXPECT_EQ(boxes_with("sorry....can't rename"), 1);
    EXPECT_EQ(gif_test::read_file(path("zoom.gif")), zoom);
    EXPECT_EQ(gif_test::read_file(path("other.gif")), other);
    // A free name (longer than 8.3) is taken whole.
    type_later({'R'});
    type_text_later("a_much_longer_name.gif");
    type_later({keys::enter, keys::enter});
    browse_matching_images();
    EXPECT_STREQ(browse_name, "a_much_longer_name.gif");
    EXPECT_EQ(gif_test::read_file(path("a_much_longer_name.gif")), zoom);
    EXPECT_FALSE(std::filesystem::exists(path("zoom.gif")));
}

TEST_F(ImageBrowser, DeleteAsksTwiceAndKeepsAReadOnlyFile)
{
    save_view("zoom_one.gif", {-1.0, 0.0, -0.5, 0.5});
    save_view("zoom_two.gif", {-2.0, -1.0, -0.5, 0.5});
    // "n" to the first question keeps it; "y" then "n" too.
    type_later({'D', 'n', 'D', 'y', 'n', keys::escape});
    browse_matching_images();
    EXPECT_TRUE(std::filesystem::exists(path("zoom_one.gif")));
    // Both answered: gone, and off the list.
    type_later({'D', 'y', 'y', keys::enter});
    browse_matching_images();
    EXPECT_FALSE(std::filesystem::exists(path("zoom_one.gif")));
    EXPECT_STREQ(browse_name, "zoom_two.gif");
    // A read-only file whose removal fails (the chosen name is no longer
    // the current image's).
    std::strcpy(browse_name, "");
    chmod(path("zoom_two.gif").c_str(), 0444);
    fail_next_file_op(FileOp::Remove, "*zoom_two.gif");
    type_later({'D', 'y', 'y', keys::escape});
    browse_matching_images();
    EXPECT_TRUE(std::filesystem::exists(path("zoom_two.gif")));
    EXPECT_EQ(boxes_with("Sorry...it's a read only file, can't del"), 1);
    // Without confirmation one answer does.
    chmod(path("zoom_two.gif").c_str(), 0644);
    confirm_file_deletes = 0;
    type_later({'D', 'y'});
    browse_matching_images();
    EXPECT_FALSE(std::filesystem::exists(path("zoom_two.gif")));
}

// A deep view in arbitrary precision: 40-digit corners 8e-30 across and
// 6e-30 high, where the double corners of the view and of every file are one
// and the same number.  The saved views are given by their offsets from the
// view's bottom-left in units of 1e-30.
struct DeepZoom {
    const char* name;
    int x_from, x_to, y_from, y_to;
    bool listed;
};

// 0.36024044343761436323... and 0.64131306106480317486... with the offset
// in the 21st to 40th digits after the point.
std::string deep_coordinate(const char* first_digits, int units)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%020lld", first_digits, (long long)units * 10000000000LL);
    return text;
}

std::string deep_corners(int x_from, int x_to, int y_from, int y_to)
{
    const char* x = "0.36024044343761436323";
    const char* y = "0.64131306106480317486";
    return "corners=" + deep_coordinate(x, x_from) + "/" + deep_coordinate(x, x_to) + "/" +
           deep_coordinate(y, y_from) + "/" + deep_coordinate(y, y_to);
}

void set_deep_view(int x_from, int x_to, int y_from, int y_to)
{
    std::string text = deep_corners(x_from, x_to, y_from, y_to);
    ASSERT_EQ(process_keyword(text.data(), 0) & 1, 1) << text;
    ASSERT_NE(bf_math, 0) << text;
}

TEST_F(ImageBrowser, DeepViewMapsTheFilesInArbitraryPrecision)
{
    const DeepZoom zooms[] = {
        {"inside.gif", 1, 5, 2, 4, true},    // wholly inside the view
        {"right.gif", 9, 11, 2, 4, false},   // just right of it
        {"above.gif", 2, 4, 7, 9, false},    // just above it
    };
    for (const DeepZoom& z : zooms) {
        set_deep_view(z.x_from, z.x_to, z.y_from, z.y_to);
        ASSERT_EQ(save_as(z.name), 0) << z.name;
    }
    set_deep_view(0, 8, 0, 6);
    ASSERT_EQ(view_xmin, view_xmax);   // doubles cannot tell the corners apart

    std::vector<std::string> expected;
    for (const DeepZoom& z : zooms)
        if (z.listed) expected.push_back(z.name);
    EXPECT_EQ(list_matching_images(), int16_t(expected.size()));
    EXPECT_EQ(listed(), expected);
    // On the 64 x 48 screen the inside zoom's top-left (1, 4) is column
    // 63 / 8 = 7.9 and row 47 / 3 = 15.7, its bottom-right (5, 2) column
    // 39.4 and row 31.3.
    ASSERT_EQ(browse_outlines.size(), 1u);
    const BrowseOutline& o = browse_outlines[0];
    EXPECT_EQ(o.corners[0][0], 8);
    EXPECT_EQ(o.corners[0][1], 16);
    EXPECT_EQ(o.corners[1][0], 39);
    EXPECT_EQ(o.corners[1][1], 31);

    // A view of more digits than the files were saved with reads their
    // corners at its own length: the same listing.
    const int16_t saved_length = bnlength;
    set_bignum_precision(70);
    ASSERT_GT(bnlength, saved_length);
    ASSERT_NE(bf_math, 0);
    EXPECT_EQ(list_matching_images(), int16_t(expected.size()));
    EXPECT_EQ(listed(), expected);
    ASSERT_EQ(browse_outlines.size(), 1u);
    EXPECT_EQ(browse_outlines[0].corners[0][0], 8);
    EXPECT_EQ(browse_outlines[0].corners[1][1], 31);
}

}   // namespace
