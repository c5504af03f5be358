// Formula images drawn with the formula's runs of whole orbit steps against
// the same images drawn one orbit step at a time, with the fused operations
// and with every operation alone: pixel for pixel and with the same number
// of polls, over formulas, relations, periodicity, the colourings, the
// bailout tests, overflow, both multiply paths and orbits that cross the
// pixel's polls; in fixed point and in floating point.
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_harness.h"
#include "support/scratch_dir.h"

#include "engine/escape_time.h"
#include "files/keyword_rows_files.h"
#include "formula_compiler/formula_loader.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "services/machine.h"

using namespace engine_test;

namespace {

struct Formula {
    const char* name;
    const char* body;
    bool offered;         // the pixels offer a run in fixed point
    bool float_offered;   // and in floating point
};

// The quadratic in its forms, the six relations, overflow, and formulas the
// run must not take (c or the bound is z, the step stored elsewhere, the
// bailout of another value) or must take without registers (rand).
const Formula formulas[] = {
    {"quadratic", "z = pixel:\n z = z*z + pixel\n |z| <= 4", true, true},
    {"c a variable", "z = 0, c = pixel:\n z = z*z + c\n |z| < 4", true, true},
    {"either plane", "if (ismand)\n c = pixel, z = 0\n else\n c = p1, z = pixel\n endif\n :\n z = z*z + c\n |z| <= 4",
     true, false},
    {"greater", "z = pixel:\n z = z*z + pixel\n |z| > 0.0001", true, true},
    {"greater or equal", "z = pixel:\n z = z*z + (0.25,0.1)\n |z| >= 0.01", true, true},
    {"equal", "z = (0.5,0):\n z = z*z + (0.25,0)\n |z| == 0.25", true, false},
    {"not equal", "z = pixel:\n z = z*z + pixel\n |z| != 2", true, false},
    // Squares past the range, and moduli whose sum wraps.
    {"overflow", "z = pixel*4:\n z = z*z + pixel\n |z| <= 100", true, true},
    {"modulus wraps", "z = pixel*2, c = pixel*3:\n z = z*z + c\n |z| <= 127", true, true},
    // rand draws at every orbit step, which the next pixel's start reads
    // (the seed makes the images the same from run to run).
    {"rand", "s = srand(3), z = pixel + rand*0.01:\n z = z*z + pixel\n |z| <= 4", true, false},
    {"c is z", "z = pixel:\n z = z*z + z\n |z| <= 4", false, false},
    {"bound is z", "z = pixel:\n z = z*z + pixel\n |z| <= z", false, false},
    {"stored elsewhere", "z = pixel, w = 0:\n w = w*w + pixel\n |w| <= 4", false, false},
    {"bailout of pixel", "z = pixel:\n z = z*z + pixel\n |pixel| <= 4", false, false},
    // Values near the double range: squares that overflow to infinity and
    // a modulus that is not a number.
    {"huge bound", "z = pixel*1e150:\n z = z*z + pixel\n |z| <= 1e308", false, true},
};

struct Setting {
    const char* name;
    void (*apply)();
};

void near_the_edge()
{
    maxiter = 1000;
    view_xmin = -0.8, view_xmax = -0.7, view_ymin = 0.05, view_ymax = 0.15;
}

const Setting settings[] = {
    {"plain", [] {}},
    {"periodicity", [] { periodicity = 1; }},
    {"periodicity shown", [] { periodicity = -1; }},
    {"periodicity, inside maxiter, outside real", [] { periodicity = 1; inside = -1; outside = -2; }},
    {"periodicity, inside 0, outside summ", [] { periodicity = 1; inside = 0; outside = -5; }},
    {"inside zmag, outside atan", [] { inside = -59; outside = -6; }},
    {"periodicity, inside period", [] { periodicity = 1; inside = -102; }},
    {"inside bof60, outside imag", [] { inside = -60; outside = -3; }},
    {"outside colour 3", [] { outside = 3; }},
    {"decomposition 256", [] { decomp[0] = 256; }},
    {"biomorph 5", [] { biomorph = 5; }},
    {"logmap 20", [] { logmap = 20; }},
    {"potential", [] { potential[0] = 200; potential[1] = 1; potential[2] = 100; }},
    {"bailoutest real, outside fmod", [] { bailoutest = 1; outside = -7; }},
    {"bailoutest manr", [] { bailoutest = 6; periodicity = 1; }},
    // The 16-bit processors' products differ from the 386's by a unit in
    // the last place; long orbits near the set's edge show it.
    {"near the edge", near_the_edge},
    {"16-bit multiply, near the edge", [] {
         near_the_edge();
         cpu_type = 286;
     }},
    {"16-bit multiply, periodicity", [] { cpu_type = 286; periodicity = 1; }},
};

class FormulaStepRuns : public EngineTest {
protected:
    test_support::ScratchDir dir_{"steprun"};

    void TearDown() override
    {
        formula_step_runs = true;
        fuse_formula_runs = true;
        free_formula_memory();
        formulaname[0] = formulafile[0] = 0;
        EngineTest::TearDown();
    }

    struct Image {
        std::vector<uint8_t> pixels;
        int polls;
        int16_t status;
        bool offered;
    };

    bool floating_ = false;   // *formula instead of formula

    // The formula's image at 40 x 30 (or the size given): the runs on (way
    // 0), one step at a time (1), every operation alone (2).
    Image draw(const Formula& f, const Setting& s, int way, int32_t iterations = 250, int16_t w = 40, int16_t h = 30)
    {
        const std::string file = dir_.write("t.frm", std::string("t {\n") + f.body + "\n}\n");
        use_default_settings();
        use_type(floating_ ? 73 : 72);
        if (floating_)
            debugflag = 0;   // the fast evaluator, whose runs these are
        std::snprintf(formulafile, sizeof formulafile, "%s", file.c_str());
        std::snprintf(formulaname, sizeof formulaname, "t");
        xdots = w;
        ydots = h;
        maxiter = iterations;
        param_values[0] = -0.75;
        param_values[1] = 0.12;
        s.apply();
        formula_step_runs = way == 0;
        fuse_formula_runs = way != 2;
        pixel_fixed_run = nullptr;
        pixel_float_run = nullptr;
        Image image;
        render();
        image.status = calc_status;
        image.pixels = snapshot();
        image.polls = poll_count;
        image.offered = floating_ ? pixel_float_run != nullptr : pixel_fixed_run != nullptr;
        return image;
    }

    void compare(const Formula& f, const Setting& s)
    {
        SCOPED_TRACE(std::string(f.name) + ", " + s.name + (floating_ ? ", floating point" : ", fixed point"));
        const Image runs = draw(f, s, 0);
        ASSERT_EQ(runs.status, 4);
        if (floating_) {
            ASSERT_EQ(integer_math, 0);
            EXPECT_EQ(runs.offered, f.float_offered);
        } else {
            if (std::string(f.name) == "huge bound")
                return;   // runs in floating point: its values do not fit
            ASSERT_EQ(integer_math, 1);
            EXPECT_EQ(runs.offered, f.offered);
        }
        for (int way = 1; way <= 2; ++way) {
            SCOPED_TRACE(way == 1 ? "one step at a time" : "every operation alone");
            const Image other = draw(f, s, way);
            EXPECT_FALSE(other.offered);
            EXPECT_EQ(first_difference(other.pixels, runs.pixels, xdots), "");
            EXPECT_EQ(other.polls, runs.polls);
        }
    }
};

TEST_F(FormulaStepRuns, EveryFormulaWithPeriodicityOffAndOn)
{
    for (bool floating : {false, true}) {
        floating_ = floating;
        for (const Formula& f : formulas)
            for (const Setting& s : {settings[0], settings[1], settings[15]})
                compare(f, s);
    }
}

TEST_F(FormulaStepRuns, EveryColouringAndBailoutTest)
{
    for (bool floating : {false, true}) {
        floating_ = floating;
        for (const Formula& f : {formulas[0], formulas[2], formulas[7]})
            for (const Setting& s : settings)
                compare(f, s);
    }
}

// Orbits of thousands of steps cross the pixel's polls: the runs stop at
// each, and an image interrupted at a poll inside a pixel is the same, and
// resumes to the same image.
TEST_F(FormulaStepRuns, OrbitsAcrossPollsAndAnInterruptedImage)
{
    for (bool floating : {false, true})
    for (const Setting& s : {settings[0], settings[1]}) {
        floating_ = floating;
        SCOPED_TRACE(std::string(s.name) + (floating ? ", floating point" : ""));
        Image whole[2], cut[2];
        std::vector<uint8_t> resumed[2];
        for (int way = 0; way <= 1; ++way) {
            whole[way] = draw(formulas[0], s, way, 5000, 16, 12);
            ASSERT_EQ(whole[way].status, 4);
            interrupt_at_poll = whole[0].polls / 2;
            cut[way] = draw(formulas[0], s, way, 5000, 16, 12);
            ASSERT_EQ(cut[way].status, 2);
            resume();
            ASSERT_EQ(calc_status, 4);
            resumed[way] = snapshot();
        }
        EXPECT_GT(whole[0].polls, 20);
        EXPECT_NE(first_difference(cut[0].pixels, whole[0].pixels, 16), "");
        EXPECT_EQ(first_difference(whole[1].pixels, whole[0].pixels, 16), "");
        EXPECT_EQ(whole[1].polls, whole[0].polls);
        EXPECT_EQ(first_difference(cut[1].pixels, cut[0].pixels, 16), "");
        EXPECT_EQ(cut[1].polls, cut[0].polls);
        EXPECT_EQ(first_difference(resumed[1], resumed[0], 16), "");
    }
}

}  // namespace
