// The help viewer on the headless text window, with small fixture help
// files: keys go into the text window's key ring, the places the viewer
// leaves in its back history show where it went.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "files/help_printer.h"
#include "files/help_reader.h"
#include "files/help_test_support.h"
#include "files/help_viewer.h"
#include "services/text_test_support.h"

namespace {

using namespace help_test;

constexpr uint16_t ENTER = 0x1C0D, ESCAPE = 0x011B, BACKSPACE = 0x0E08, TAB = 0x0F09, END = 0x4F00, F1 = 0x3B00;

int viewer_runs = 0;
int16_t counting_viewer()
{
    ++viewer_runs;
    return help_show_entry();
}

struct Place {
    int16_t topic;
    uint16_t offset;
    int16_t link;
};

std::vector<Place> history()
{
    std::vector<Place> out;
    const uint8_t* area = help_history_area();
    for (int k = 0; area != nullptr && k < help_history_count; ++k) {
        const uint8_t* p = area + 6 * k;
        out.push_back(Place{static_cast<int16_t>(p[0] | (p[1] << 8)), static_cast<uint16_t>(p[2] | (p[3] << 8)),
                            static_cast<int16_t>(p[4] | (p[5] << 8))});
    }
    return out;
}

class HelpViewer : public text_test::TextWindowTest {
protected:
    int16_t (*saved_show)() = nullptr;
    void SetUp() override
    {
        TextWindowTest::SetUp();
        saved_show = help_show;
        help_show = counting_viewer;
        viewer_runs = 0;
        // Keys typed ahead reach the viewer: a screen is up before it opens.
        stackscreen();
        // Waits that find no key back out, as in a batch run.
        batch = 1;
    }
    void TearDown() override
    {
        help_close();
        help_show = saved_show;
        TextWindowTest::TearDown();
    }
    static void keys(std::initializer_list<uint16_t> raw)
    {
        for (uint16_t k : raw)
            text_window_put_key(k);
    }
    static std::string chain(int topics)
    {
        std::string s;
        for (int k = 0; k < topics; ++k) {
            s += "~topic T" + std::to_string(k) + "\n~label L" + std::to_string(k) + "\n";
            s += k + 1 < topics ? "{next|L" + std::to_string(k + 1) + "}\n" : "end\n";
        }
        return s;
    }
};

TEST_F(HelpViewer, NoTopicDoesNothingAndNoFileOnlyBeeps)
{
    help_topic = -1;
    headless::clear_events();
    EXPECT_EQ(help_show_mode(0), 0);
    EXPECT_TRUE(headless::events_of(headless::EventKind::Beep).empty());
    EXPECT_EQ(screen_stack_depth, 0);

    help_topic = 0;
    help_close();
    EXPECT_EQ(help_show_mode(0), 0);
    EXPECT_EQ(headless::events_of(headless::EventKind::Beep).size(), 1u);
    EXPECT_TRUE(headless::events_of(headless::EventKind::Box).empty());
    EXPECT_EQ(screen_stack_depth, 0);
}

TEST_F(HelpViewer, TheScreenLayout)
{
    const uint8_t text[] = {2, 0, 0, 'o', 'n', 'e', ' ', 't', 'w', 'o', 10, 3, 0, 0, 0, 0, 0xFF, 0xFF, 'g', 'o', 3};
    HelpLinkRecord links[4];
    int16_t count = 0;
    help_draw_screen("A Title", text, sizeof text, 0, 12, -1, &count, links, 4);
    EXPECT_EQ(row_text(1).substr(36, 7), "A Title");
    EXPECT_EQ(row_text(1).substr(71, 8), " 1 of 12");
    help_draw_screen("A Title", text, sizeof text, 8, 9, -1, &count, links, 4);
    EXPECT_EQ(row_text(1).substr(72, 7), " 9 of 9"); // below 10 pages: column 72
    EXPECT_EQ(row_text(2).substr(1, 7), "one two");
    EXPECT_EQ(row_text(3).substr(1, 2), "go");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(links[0].row, 1);
    EXPECT_EQ(links[0].column, 0);
    EXPECT_EQ(links[0].width, 2);
    const std::string bar = " F1:Index  \x18\x19\x1b\x1a:Select  Enter:Go to  Backspace:Last topic  Escape:Exit help";
    EXPECT_EQ(row_text(24), bar + std::string(80 - bar.size(), ' '));
    // The renderer stops adding links at the table's size.
    help_draw_screen("A Title", text, sizeof text, 0, 1, -1, &count, links, 0);
    EXPECT_EQ(count, 0);
}

TEST_F(HelpViewer, LinkChoosersOnAGrid)
{
    // Row 0: A B C; row 2: D E; row 8: F (one wide link).
    const HelpLinkRecord grid[] = {
        {0, 0, 10, 0, 0, 0},  {0, 30, 10, 0, 0, 0}, {0, 60, 10, 0, 0, 0},
        {2, 5, 10, 0, 0, 0},  {2, 35, 5, 0, 0, 0},  {8, 0, 70, 0, 0, 0},
    };
    enum { A, B, C, D, E, F };
    constexpr int16_t UP = 1072, DOWN = 1080, LEFT = 1075, RIGHT = 1077, SHIFT_TAB = 1015, TAB_KEY = 9;
    struct Case {
        const char* what;
        HelpLinkChooser chooser;
        int16_t from, key, expected;
    } cases[] = {
        {"up: the overlapping link beats nearer ones apart", help_link_up_down, E, UP, B},
        {"down: a far link loses 100 a row", help_link_up_down, B, DOWN, E},
        {"down: the only link below", help_link_up_down, D, DOWN, F},
        {"up: none above the top row", help_link_up_down, A, UP, -1},
        {"left: same row first", help_link_left_right, B, LEFT, A},
        {"left: the same row beats a nearer edge above", help_link_left_right, E, LEFT, D},
        {"right: the facing edge nearest on the row", help_link_left_right, A, RIGHT, B},
        {"right: the link on the row beats rows away", help_link_left_right, D, RIGHT, E},
        {"right: none after the last column", help_link_left_right, C, RIGHT, -1},
        {"tab: none after the last", help_link_tab, F, TAB_KEY, -1},
        {"tab: the next", help_link_tab, A, TAB_KEY, B},
        {"shift+tab: none before the first", help_link_tab, A, SHIFT_TAB, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chooser(grid, 6, c.from, c.key), c.expected) << c.what;
}

TEST_F(HelpViewer, TabOnTheLastLinkOfTheLastPageDoesNothing)
{
    std::string source = "~topic Two Pages\n~label L0\n";
    for (int k = 0; k < 30; ++k)
        source += "|{a|L0} {b|L0}\n";
    open_fixture(source, 1);
    std::vector<HelpPageRecord> pages;
    std::string title;
    ASSERT_TRUE(help_read_topic_pages(0, pages, title));
    ASSERT_EQ(pages.size(), 2u);
    help_topic = 0;
    keys({END, TAB, TAB, ESCAPE});
    run_help_viewer(0);
    const std::vector<Place> h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].offset, pages[1].offset);
    EXPECT_EQ(h[0].link, 2 * (30 - 22) - 1);   // the last of the second page's links
}

TEST_F(HelpViewer, SeventeenPlacesKeepSixteenAndBackspaceWalksThemBack)
{
    open_fixture(chain(18), 18);
    help_topic = 0;
    for (int k = 0; k < 17; ++k)
        keys({ENTER});
    keys({ESCAPE});
    run_help_viewer(0);
    std::vector<Place> h = history();
    ASSERT_EQ(h.size(), 16u);
    EXPECT_EQ(h.front().topic, 2);   // T0 and T1 dropped: the 17 follows and the leave made 18
    EXPECT_EQ(h.back().topic, 17);

    // The history lasts between openings: back through all of it.
    help_topic = 17;
    for (int k = 0; k < 17; ++k)
        keys({BACKSPACE});
    keys({ESCAPE});
    run_help_viewer(17);
    h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].topic, 2);   // the oldest place kept; a 17th Backspace has nowhere to go
    EXPECT_EQ(viewer_runs, 2);
}

TEST_F(HelpViewer, BackspaceLeavesTheUnknownTopicScreen)
{
    open_fixture(chain(2), 2);
    keys({ESCAPE});
    run_help_viewer(1);   // leaves T1 in the history
    keys({BACKSPACE, ESCAPE});
    run_help_viewer(-5);   // no such topic
    const std::vector<Place> h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].topic, 1);
    // Escape on the unknown screen leaves it (and remembers it).
    keys({ESCAPE});
    run_help_viewer(-5);
    ASSERT_EQ(history().size(), 2u);
    EXPECT_EQ(history().back().topic, -5);
}

TEST_F(HelpViewer, ThePrintLinkReturnsToTheTopicBeforeTheOneThatHeldIt)
{
    open_fixture("~topic Index\n~label L0\n{to A|L1}\n~topic A\n~label L1\n{print|print}\n~contents | Index | L0\n", 2);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch_dir());
    std::filesystem::remove("kelvaron.doc");
    // Enter on the index's link, Enter on the print link; the "press any
    // key" and the index that follows back out (no key left).
    keys({ENTER, ENTER});
    run_help_viewer(0);
    const bool printed = std::filesystem::exists("kelvaron.doc");
    std::filesystem::current_path(before);
    EXPECT_TRUE(printed);
    const std::vector<Place> h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].topic, 0);   // left from the index
}

TEST_F(HelpViewer, F1InsideShowsTheIndexWithoutANestedViewer)
{
    open_fixture(chain(3), 3);
    keys({F1, ESCAPE});
    run_help_viewer(2);
    EXPECT_EQ(viewer_runs, 1);
    const std::vector<Place> h = history();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].topic, 2);
    EXPECT_EQ(h[1].topic, 0);
    // Every way in while the viewer is up is refused by the guard: the
    // stack depth stays.
    help_viewer_busy = 1;
    EXPECT_EQ(run_help_viewer(0), 0);
    help_viewer_busy = 0;
    EXPECT_EQ(viewer_runs, 1);
    EXPECT_EQ(screen_stack_depth, 0);
    EXPECT_EQ(help_viewer_busy, 0);
}

}   // namespace
