// A formula image reads its entry from the formula file once: the fixed-point
// fit check and the image's set-up share the text read first, whether the
// formula stays in fixed point, moves to floating point or is refused; the
// next image reads the file afresh.
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_harness.h"
#include "support/scratch_dir.h"

#include "files/keyword_rows_files.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_loader.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

using namespace engine_test;

namespace {

class FormulaReads : public EngineTest {
protected:
    test_support::ScratchDir dir_{"frmreads"};
    FractalTypeEntry rows_[2];

    void SetUp() override
    {
        EngineTest::SetUp();
        rows_[0] = fractalspecific[72];
        rows_[1] = fractalspecific[73];
    }
    void TearDown() override
    {
        count_file_opens(nullptr);
        free_formula_memory();
        formulaname[0] = formulafile[0] = 0;
        EngineTest::TearDown();
    }

    // Draws entry "t" of t.frm as the fixed-point formula type at 40 x 30
    // (the rows as they were: each image's record of its pixel calls wraps
    // the set-up it finds).
    void draw(const std::string& body, int32_t iterations = 100)
    {
        fractalspecific[72] = rows_[0];
        fractalspecific[73] = rows_[1];
        const std::string file = dir_.write("t.frm", "t {\n" + body + "\n}\n");
        use_default_settings();
        use_type(72);
        std::snprintf(formulafile, sizeof formulafile, "%s", file.c_str());
        std::snprintf(formulaname, sizeof formulaname, "t");
        xdots = 40;
        ydots = 30;
        maxiter = iterations;
        headless::clear_events();
        render();
    }

    static std::vector<std::string> boxes()
    {
        std::vector<std::string> texts;
        for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
            texts.push_back(e.text);
        return texts;
    }
};

TEST_F(FormulaReads, TheFitCheckAndTheSetUpShareOneRead)
{
    struct Case {
        const char* what;
        const char* body;
        int32_t iterations;
        int16_t integer_math;   // the arithmetic the image ran in
        const char* said;       // the one message, or none
    } cases[] = {
        {"fits fixed point", "z = pixel:\n z = z*z + pixel\n |z| <= 4", 100, 1, nullptr},
        {"divides by scrnmax", "z = pixel + scrnpix/scrnmax*0.01:\n z = z*z + pixel\n |z| <= 4", 100, 0, nullptr},
        {"counts to maxit 150", "z = pixel, n = 0:\n z = z*z + pixel, n = n + 1\n |z| <= 4 && n < maxit", 150, 0,
         nullptr},
        {"refused", "z = pixel:\n z = z*z + (pixel\n |z| <= 4", 100, 1, "Need more ')'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        count_file_opens("*/t.frm");
        draw(c.body, c.iterations);
        EXPECT_EQ(counted_file_opens(), 1);
        EXPECT_EQ(integer_math, c.integer_math);
        const std::vector<std::string> said = boxes();
        if (c.said == nullptr) {
            EXPECT_TRUE(said.empty()) << said[0];
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        }
    }
}

// The text held for one image is not the next one's: a file changed between
// two images draws the second image from its new text.
TEST_F(FormulaReads, EachImageReadsTheFileAfresh)
{
    count_file_opens("*/t.frm");
    draw("z = pixel:\n z = z*z + pixel\n |z| <= 4");
    ASSERT_EQ(calc_status, 4);
    const std::vector<uint8_t> first = snapshot();
    draw("z = pixel:\n z = z*z*z + pixel\n |z| <= 4");
    ASSERT_EQ(calc_status, 4);
    EXPECT_EQ(counted_file_opens(), 2);
    EXPECT_STREQ(formula_text, "z=pixel:z=z*z*z+pixel,|z|<=4");
    EXPECT_NE(first_difference(snapshot(), first, 40), "");
}

}  // namespace
