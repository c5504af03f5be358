// Saved images redraw and resume exactly: a complete image recalculated
// from its restored record equals the pixels stored in the file, and an
// image saved half-finished resumes, after a restore with every setting
// disturbed, to the pixels of an uninterrupted run.
#include "tests/files/gif_test_support.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "files/keyword_rows_view.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "shell/engine_loop.h"

using namespace gif_test;

namespace {

int interrupt_at = 0;
int engine_polls = 0;
int16_t engine_poll()
{
    ++engine_polls;
    return int16_t(interrupt_at != 0 && engine_polls >= interrupt_at ? 1 : 0);
}

struct Settings {
    const char* name;
    const char* type;
    int16_t inside, outside;
    double potential0;
    int16_t decomp0;
    char passes;
    int16_t periodicity;
};

const Settings table[] = {
    {"mandel guessing", "mandel", 1, -1, 0, 0, 'g', 1},
    {"julia bof60", "julia", -60, -1, 0, 0, 'g', 1},
    {"mandel outside real", "mandel", 1, -2, 0, 0, '1', 1},
    {"*mandel potential", "*mandel", 1, -1, 255, 0, '2', 1},
    {"mandel decomp", "mandel", 1, -1, 0, 256, 'b', 1},
    {"*julia zmag one pass", "*julia", -59, -1, 0, 0, '1', 0},
    {"lambda tesseral", "lambda", -1, -1, 0, 0, 't', 1},
};

class GifRedrawTest : public GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        saved_keys_ = poll_engine_keys;
        poll_engine_keys = engine_poll;
        poll_events = engine_poll;
        interrupt_at = 0;
        engine_polls = 0;
    }
    void TearDown() override
    {
        poll_engine_keys = saved_keys_;
        resume_free();
        GifTest::TearDown();
    }

    void apply(const Settings& s)
    {
        int16_t t = type_index(s.type);
        ASSERT_GE(t, 0) << s.type;
        fractal_type = t;
        current_type_entry = &fractalspecific[t];
        load_type_defaults();
        float_requested = fractalspecific[t].isinteger == 0 ? 1 : 0;
        view_xmin = view_x3rd = current_type_entry->corner_defaults[0];
        view_xmax = current_type_entry->corner_defaults[1];
        view_ymin = view_y3rd = current_type_entry->corner_defaults[2];
        view_ymax = current_type_entry->corner_defaults[3];
        maxiter = 150;
        inside = s.inside;
        outside = s.outside;
        potential[0] = s.potential0;
        potential[1] = s.potential0 != 0 ? 820 : 0;
        potential[2] = s.potential0 != 0 ? 500 : 0;
        decomp[0] = s.decomp0;
        decomp[1] = 0;
        passes = s.passes;
        periodicity = s.periodicity;
        biomorph = -1;
        logmap = 0;
        distest = 0;
        forced_symmetry = 999;
        invert[0] = invert[1] = invert[2] = 0;
        invert_mode = 0;
        release = program_version;
    }

    // A fresh start as the engine loop makes it.
    int16_t start()
    {
        calc_status = 0;
        if (setup_image_buffer(0) == 0)
            return -2;
        setup_image_math();
        keyboard_check_interval = 80;
        keyboard_check_countdown = 30;
        return compute_image();
    }

    // Scrambles the settings a restore must give back.
    void disturb()
    {
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        inside = 3;
        outside = -3;
        potential[0] = potential[1] = potential[2] = 0;
        decomp[0] = 0;
        passes = 'g';
        periodicity = 1;
        maxiter = 999;
        view_xmin = -9;
        view_xmax = 9;
        param_values[0] = param_values[1] = 0.77;
    }

    int16_t (*saved_keys_)() = nullptr;
};

} // namespace

TEST_F(GifRedrawTest, CompleteImagesRedrawFromTheirRecord)
{
    for (const Settings& s : table) {
        SCOPED_TRACE(s.name);
        make_image(61, 43, 256);
        apply(s);
        ASSERT_EQ(start(), 0);
        ASSERT_EQ(calc_status, 4);
        ASSERT_EQ(save_as("full.gif"), 0);
        disturb();
        std::snprintf(restore_name, sizeof restore_name, "full.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        ASSERT_EQ(redisplay("full.gif"), 0);
        std::vector<uint8_t> stored = pixels();
        maxiter_setting = maxiter;
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(pixels(), stored);
    }
}

TEST_F(GifRedrawTest, HalfFinishedImagesResumeAfterARestore)
{
    const Settings resumable[] = {
        {"one pass", "mandel", 1, -1, 0, 0, '1', 0},
        {"two passes", "julia", 1, -2, 0, 0, '2', 0},
        {"guessing", "mandel", -60, -1, 0, 0, 'g', 0},
    };
    for (const Settings& s : resumable) {
        SCOPED_TRACE(s.name);
        make_image(64, 48, 256);
        apply(s);
        engine_polls = 0;
        ASSERT_EQ(start(), 0);
        std::vector<uint8_t> whole = pixels();
        const int polls = engine_polls;
        ASSERT_GT(polls, 4);

        make_image(64, 48, 256);
        apply(s);
        engine_polls = 0;
        interrupt_at = 3;
        EXPECT_NE(start(), 0);
        interrupt_at = 0;
        ASSERT_EQ(calc_status, 2);
        ASSERT_NE(pixels(), whole);
        ASSERT_EQ(save_as("half.gif"), 0);

        // A new start: nothing of the old image is left.
        resume_free();
        disturb();
        make_image(10, 10, 16);
        std::snprintf(restore_name, sizeof restore_name, "half.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        ASSERT_EQ(calc_status, 2);
        ASSERT_NE(resume_handle, 0);
        const int16_t status = calc_status;
        ASSERT_EQ(redisplay("half.gif"), 0);
        calc_status = status;
        setup_image_math();
        keyboard_check_countdown = 30;
        EXPECT_EQ(compute_image(), 0);
        EXPECT_EQ(pixels(), whole);
    }
}

// Every type this build draws, at its own defaults: the restored record
// recalculates to the stored pixels.  Types whose drawing is not in this build
// (reported "not available") or that need a file of their own are
// left out; the count of checked types keeps the table honest.
TEST_F(GifRedrawTest, EveryTypeOfTheBuildRedrawsFromItsRecord)
{
    int checked = 0;
    std::vector<std::string> differ;
    for (int16_t t = 0; t < num_fractal_types; ++t) {
        if (fractalspecific[t].name == nullptr)
            continue;
        const std::string name = fractalspecific[t].name;
        SCOPED_TRACE(name);
        make_image(50, 40, 256);
        Settings s{"", fractalspecific[t].name, 1, -1, 0, 0, 'g', 1};
        apply(s);
        maxiter = 64;
        // The bifurcation maps draw with the function that choosing the type
        // gives them (and that a restore without a function keyword sets).
        if (name.find("bif") != std::string::npos && name.find("bifmay") == std::string::npos)
            select_trig_function(0, name.find("sinpi") != std::string::npos ? "sin" : "ident");
        // A formula image draws the formula it names (its record keeps the
        // name: without one it is damage).
        if (name == "formula" || name == "*formula") {
            std::snprintf(formulafile, sizeof formulafile, "%s/data/kelvaron.frm", PELGRAVE_SOURCE_DIR);
            std::snprintf(formulaname, sizeof formulaname, "%s", "KelvQuad");
        }
        // The random types redraw their cloud from the seed the record keeps:
        // plasma by reusing the last seed, diffusion from a given seed.
        if (name == "plasma")
            param_values[2] = 1;
        rseed = 11;
        rseed_given = name == "diffusion" ? 1 : 0;
        // A type that is slow at its defaults is stopped and left out.
        engine_polls = 0;
        interrupt_at = 3000;
        BoundedStderr first;
        const int16_t r = start();
        interrupt_at = 0;
        const std::string said = first.finish();
        if (r != 0 || calc_status != 4 || said.find("not available") != std::string::npos)
            continue;
        ASSERT_EQ(save_as("full.gif"), 0);
        disturb();
        rseed = 999;   // the record brings back the seed and its flag
        rseed_given = name == "diffusion" ? 0 : 1;
        std::snprintf(restore_name, sizeof restore_name, "full.gif");
        ASSERT_EQ(load_image_parameters(), 0);
        ASSERT_EQ(redisplay("full.gif"), 0);
        const std::vector<uint8_t> stored = pixels();
        maxiter_setting = maxiter;
        // The calculation start drops the third corner, which the fixed-point
        // set-up saved rounded to printed precision.
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
        BoundedStderr second;
        engine_polls = 0;
        interrupt_at = 3000;   // the redraw took fewer polls than this the first time
        const int16_t again = start();
        interrupt_at = 0;
        second.finish();
        ++checked;
        if (again != 0 || pixels() != stored)
            differ.push_back(name);
    }
    EXPECT_EQ(differ, std::vector<std::string>{});
    EXPECT_GE(checked, 100);
}
