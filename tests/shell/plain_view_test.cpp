// A view without rotation or skew, as the window draws it: after a zoom box
// or from center-mag= and corners= (a third corner given is dropped at every
// calculation start), the real image set-up (fixed point, floating point
// and arbitrary precision) leaves the third corner exactly on (xmin, ymin),
// and the parameter entry, the Status dialog and the Tab status screen show
// no angle: the status screens only the digits that tell the corners apart,
// the entry those that draw the view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/calc_setup.h"
#include "files/parameter_keywords.h"
#include "formulas/bignum/bignum.h"
#include "screens/status_screens.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/main_window.h"
#include "spine_test_support.h"
#include "state/bignum_state.h"
#include "state/iteration_state.h"

namespace {

using namespace spine_test;

// What the user can see of the view once the image is drawn.
struct Seen {
    bool third_corner_on_xmin_ymin = false;
    bool big = false;
    std::string view_token;           // "center-mag=..." or "corners=..."
    std::vector<std::string> status;  // the Status dialog's four corner lines
    std::vector<std::string> tab;     // the Tab screen's view rows, trailing blanks cut
};

// Only trailing blanks go; leading ones belong to the column layout that the expected rows spell
// out.
std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The body's view token, its continuation lines joined.
std::string view_token(const std::string& body)
{
    // Each line of the body is expected to start with a two-character indent and end in a newline:
    // the indent is skipped with at + 2, and the next line starts at end + 1.
    std::string joined;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        std::string line = body.substr(at + 2, end - at - 2);
        at = end + 1;
        // A trailing backslash means the value goes on in the next line, so the pieces are joined
        // with nothing between them. Other lines get a blank, which is what ends a token in the
        // search below.
        if (!line.empty() && line.back() == '\\')
            line.pop_back();
        else
            line += ' ';
        joined += line;
    }
    // The token runs from its key up to the next blank. An empty result means that the body has
    // neither form of the view.
    for (const char* key : {"center-mag=", "corners="}) {
        const size_t k = joined.find(key);
        if (k != std::string::npos)
            return joined.substr(k, joined.find(' ', k) - k);
    }
    return "";
}

// Collects the view from the globals, the parameter entry, the Status dialog and the Tab screen.
// It has to run while the finished image's state is still in place, which is why run() calls it
// from the completion callback.
Seen look()
{
    Seen s;
    s.big = bf_math != 0;
    // Exact equality is intended: a third corner off by one rounding step would already count as
    // an angle.
    s.third_corner_on_xmin_ymin = view_x3rd == view_xmin && view_y3rd == view_ymin;
    // With bignum math on, the doubles may agree where the long numbers do not, so both sets must
    // match. Elements 4 and 5 are the third corner, compared with xmin in element 0 and ymin in
    // element 2.
    if (s.big)
        s.third_corner_on_xmin_ymin = s.third_corner_on_xmin_ymin &&
                                      bf_compare(view_corners_big[4], view_corners_big[0]) == 0 &&
                                      bf_compare(view_corners_big[5], view_corners_big[2]) == 0;
    std::string body;
    parameter_keywords_text(body, "n", 0, 256, 0, 0);
    s.view_token = view_token(body);
    const auto status = status_lines();
    // The first five status lines are about other things; the corner lines are the rest.
    s.status.assign(status.begin() + 5, status.end());
    // The Tab screen is drawn into the text window's cells, so a window is made first if the run
    // has none yet.
    if (text_window_handle == 0)
        text_window_init(1, main_window, "status");
    // The current text screen is put aside before drawing and brought back at the end, so looking
    // leaves it as it was.
    stackscreen();
    draw_status_screen();
    bool in_view = false;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        // Cells lie row after row with no terminator, so each row is cut out by offset and
        // explicit length.
        const std::string row =
            trimmed(std::string(reinterpret_cast<const char*>(text_cells) + r * TEXT_COLUMNS, TEXT_COLUMNS));
        // Ordinary views start with the "Corners:" heading. The deep view has no corner table and
        // starts at the "Ctr" row, so either one opens the collection.
        if (row.rfind("  Corners:", 0) == 0 || row.rfind("   Ctr", 0) == 0)
            in_view = true;
        if (in_view)
            s.tab.push_back(row);
        // This is the last row of the view block. It is tested after the push, so it is part of
        // the result.
        if (row.rfind("   X-Mag-Factor", 0) == 0)
            break;
    }
    restore_stacked_screen();
    return s;
}

class PlainView : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { reset_program_state(); }
    void TearDown() override
    {
        // look() may have opened the text window, so it is freed here, before the program state is
        // reset.
        text_window_free();
        reset_bignum_precision();
        reset_program_state();
    }
    // Runs the program with the arguments at 200 x 150 with the image
    // set-up of the program; with `zoom`, a 60 x 44 zoom box around (100, 75)
    // is confirmed once the first image is drawn.  What is seen when the
    // last image is drawn.
    Seen run(const std::vector<std::string>& args, bool zoom)
    {
        // One test calls run() for every case, so precision and state are reset here as well as in
        // the fixture; otherwise a deep case would leave its precision to the next.
        reset_bignum_precision();
        reset_program_state();
        dir.write("pelgrave/kvsetup.ini", "[Pelgrave]\nImageWidth=200\nImageHeight=150\n");
        // The settings file gives the image size, so both the file and the variable leading to it
        // must be in place before run_program starts.
        set_test_environment("XDG_CONFIG_HOME", dir.path().c_str());
        // Puts the real image set-up in place of the test neighbour; the third corner is under
        // test there.
        neighbours.setup_image_math = setup_image_math;
        Seen seen;
        TestCalculation& calc = test_calculation();
        // Called at each finished image. With a zoom the first call only posts input and returns,
        // and the confirmed box starts the second image; the last call records what is seen and
        // ends the program.
        calc.on_complete = [&] {
            if (zoom && calc.calls == 1) {
                // The box starts at (100, 75), the drag to (130, 95) sets its size, and the double
                // click inside it confirms it.
                script::post_mouse(display::InputKind::MouseDown, main_window, 100, 75, 0);
                script::post_mouse(display::InputKind::MouseMove, main_window, 130, 95, 0, MK_LBUTTON);
                script::post_mouse(display::InputKind::MouseUp, main_window, 130, 95, 0);
                script::post_double_click(main_window, 100, 75);
                return;
            }
            seen = look();
            post_exit();
        };
        EXPECT_EQ(run_program(args), 0);
        // Guards against a zoom that was never confirmed, or an extra calculation: one image
        // without a zoom box, two with it.
        EXPECT_EQ(calc.calls, zoom ? 2 : 1);
        return seen;
    }
};

// Each coordinate has 33 decimals, about twice what a double can hold, so at a magnification of
// 1e28 the digits come back intact only through arbitrary precision.
const char* const deep_centre = "center-mag=-0.743643887037158704752191506114774/0.131825904205311970493132056385139";

TEST_F(PlainView, TheThirdCornerStaysOnXminYminAndNoAngleIsWrittenOrShown)
{
    // Everything but `name`, `args` and `zoom` is expected text, compared character for character
    // including the column blanks.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool zoom;
        std::string token;
        std::vector<std::string> status;
        std::vector<std::string> tab;
    };
    // A std::string copy, so that the magnification can be appended with + in the table.
    const std::string deep = deep_centre;
    // The magnification is 2 divided by the view's height: in the deep view ymax - ymin is 2e-28,
    // which gives 1e28. The X-Mag-Factor is height over width divided by 0.75: for corners
    // -2/1/-1/1 that is 2 / 3 / 0.75 = 0.8889. The row with a third corner expects exactly the
    // text of the row without one, and the rotated view keeps only its upright bounds, with a new
    // magnification and factor in place of the angle.
    const Case cases[] = {
        {"a zoom box on the first image (fixed point)",
         {},
         true,
         "center-mag=-0.4899497/-0.010067/2.20740796/1.00167752",
         {"Xmin:                        -1.092965", "Xmax:                        0.1130653",
          "Ymin:                      -0.46308711", "Ymax:                       0.44295302"},
         {"  Corners:                X                     Y",
          "   Top-l            -1.092965            0.44295302",
          "   Bot-r            0.1130653           -0.46308711",
          "   Ctr               -0.48995          -0.01006705   Mag  2.20740774e+00",
          "   X-Mag-Factor      1.0017   Rotation     0.000    Skew     0.000"}},
        {"center-mag without rotation or skew",
         {"center-mag=-0.7436438/0.1318259/300"},
         false,
         "center-mag=-0.7436438/0.1318259/300",
         {"Xmin:                    -0.7480882444", "Xmax:                     -0.739199294",
          "Ymin:                      0.128492586", "Ymax:                     0.1351592333"},
         {"  Corners:                X                     Y",
          "   Top-l        -0.7480882444          0.1351592333",
          "   Bot-r         -0.739199294           0.128492586",
          "   Ctr          -0.7436437692         0.1318259097   Mag  3.00000870e+02",
          "   X-Mag-Factor      1.0000   Rotation     0.000    Skew     0.000"}},
        {"center-mag with rotation and skew (dropped at the calculation start)",
         {"center-mag=-0.5/0/0.6667/1/30/10"},
         false,
         "center-mag=-0.5/0/0.461534655/3.83675304",
         {"Xmin:                        -1.252958", "Xmax:                        0.2529575",
          "Ymin:                        -2.166684", "Ymax:                         2.166685"},
         {"  Corners:                X                     Y",
          "   Top-l            -1.252958              2.166685",
          "   Bot-r            0.2529575             -2.166684",
          "   Ctr                   -0.5                    0   Mag  4.61534661e-01",
          "   X-Mag-Factor      3.8368   Rotation     0.000    Skew     0.000"}},
        {"corners without a third corner",
         {"corners=-2/1/-1/1"},
         false,
         "corners=-2/0.9999999/-1/1",
         {"Xmin:                               -2", "Xmax:                        0.9999999",
          "Ymin:                               -1", "Ymax:                                1"},
         {"  Corners:                X                     Y",
          "   Top-l                   -2                     1",
          "   Bot-r            0.9999999                    -1",
          "   Ctr                   -0.5                    0   Mag  9.99999995e-01",
          "   X-Mag-Factor      0.8889   Rotation     0.000    Skew     0.000"}},
        {"corners with a third corner (dropped at the calculation start)",
         {"corners=-2/1/-1/1/-1.8/-1.2"},
         false,
         "corners=-2/0.9999999/-1/1",
         {"Xmin:                               -2", "Xmax:                        0.9999999",
          "Ymin:                               -1", "Ymax:                                1"},
         {"  Corners:                X                     Y",
          "   Top-l                   -2                     1",
          "   Bot-r            0.9999999                    -1",
          "   Ctr                   -0.5                    0   Mag  9.99999995e-01",
          "   X-Mag-Factor      0.8889   Rotation     0.000    Skew     0.000"}},
        {"a zoom box on a rotated view",
         {"center-mag=-0.5/0/0.6667/1/30"},
         true,
         "center-mag=-0.4950654/-0.015429/1.440287886/3.126649",
         {"Xmin:                      -0.79114623", "Xmax:                      -0.19898445",
          "Ymin:                       -0.7097346", "Ymax:                        0.6788766"},
         {"  Corners:                X                     Y",
          "   Top-l          -0.79114623             0.6788766",
          "   Bot-r          -0.19898445            -0.7097346",
          "   Ctr            -0.49506534            -0.015429   Mag  1.44028797e+00",
          "   X-Mag-Factor      3.1266   Rotation     0.000    Skew     0.000"}},
        {"a deep view in arbitrary precision",
         {deep + "/1e28"},
         false,
         deep + "/1e+28",
         {"Xmin: -0.743643887037158704752191506248107", "Xmax: -0.743643887037158704752191505981441",
          "Ymin: 0.131825904205311970493132056285139", "Ymax: 0.131825904205311970493132056485139"},
         {"   Ctr          -0.743643887037158704752191506114774",
          "                0.131825904205311970493132056385139", "   Mag   1.00000000e+28",
          "   X-Mag-Factor      1.0000   Rotation     0.000    Skew     0.000"}},
        {"a zoom box on a deep view",
         {deep + "/1e28"},
         true,
         "center-mag=-0.743643887037158704752191506114104/0.131825904205311970493132056384468/3.311111e+28",
         {"Xmin: -0.743643887037158704752191506154372", "Xmax: -0.743643887037158704752191506073836",
          "Ymin: 0.131825904205311970493132056354267", "Ymax: 0.131825904205311970493132056414669"},
         {"   Ctr          -0.743643887037158704752191506114104",
          "                0.131825904205311970493132056384468", "   Mag   3.31111111e+28",
          "   X-Mag-Factor      1.0000   Rotation     0.000    Skew     0.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a complete program run, from the command line to exit.
        const Seen s = run(c.args, c.zoom);
        EXPECT_TRUE(s.third_corner_on_xmin_ymin);
        EXPECT_EQ(s.view_token, c.token);
        EXPECT_EQ(s.status, c.status);
        // The whole vectors are compared, so a missing or additional row fails as well as a wrong
        // digit.
        EXPECT_EQ(s.tab, c.tab);
    }
}

}  // namespace
