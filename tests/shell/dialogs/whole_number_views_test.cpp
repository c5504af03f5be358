// A type parameter whose prompt begins with "+" holds a double but is shown
// as a whole number: the Fractal Parameters dialog, the Status dialog, the
// Tab status screen and the text form's row all show its whole part,
// truncated toward zero, the whole number the drawing reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/drawing.h"
#include "formulas/type_table.h"
#include "screens/status_screens.h"
#include "services/text/text_value_form.h"
#include "services/text_test_support.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/dialogs/type_dialogs.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "../spine_test_support.h"

namespace {

class WholeNumberViews : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        spine_test::reset_program_state();
        TextWindowTest::SetUp();
        calc_status = 4;
        bf_math = 0;
        status_progress_kind = 0;
        view_xmin = view_x3rd = -2.0;
        view_xmax = 2.0;
        view_ymin = view_y3rd = -1.5;
        view_ymax = 1.5;
        invert_mode = 0;
    }
    void TearDown() override
    {
        TextWindowTest::TearDown();
        spine_test::reset_program_state();
    }
    // The Tab screen's text of parameter 1 (its 12 columns, blanks cut).
    static std::string tab_value()
    {
        stackscreen();
        draw_status_screen();
        const int row = find_row("  1: ");
        std::string text = row < 0 ? "" : row_text(row);
        restore_stacked_screen();
        const size_t at = text.find("  1: ");
        if (at == std::string::npos)
            return "";
        text = text.substr(at + 5, 12);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
};

TEST_F(WholeNumberViews, EveryViewOfAHeldValueShowsItsWholePartTruncatedTowardZero)
{
    int16_t type = -1;
    for (int16_t t = 0; t < num_fractal_types && type < 0; ++t)
        if (fractalspecific[t].name[0] != '*' && fractalspecific[t].param_prompt[0][0] == '+' &&
            !(fractalspecific[t].fractal_flags & FT_NO_CORNERS))
            type = t;
    ASSERT_GE(type, 0);
    SCOPED_TRACE(fractalspecific[type].name);
    fractal_type = chosen_type = type;
    current_type_entry = &fractalspecific[type];
    const std::string label = fractalspecific[type].param_prompt[0] + 1;

    struct Case {
        double held;
        const char* shown;
    };
    const Case cases[] = {{2.5, "2"},   {-2.5, "-2"}, {2.9999999, "2"}, {-2.9999999, "-2"},
                          {0.5, "0"},   {-0.5, "0"},  {7.0, "7"},       {-7.0, "-7"},
                          {1e15 + 0.5, "1000000000000000"},             {1e20, "100000000000000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        param_values[0] = c.held;
        EXPECT_EQ(whole_number_text(c.held), c.shown);
        // Fractal Parameters.
        EXPECT_EQ(frac_params_open().edits[0], c.shown);
        // The Status dialog's line: the label, then the value right-aligned.
        const std::string line = status_lines()[1];
        EXPECT_EQ(line.compare(0, label.size(), label), 0) << line;
        EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), c.shown) << line;
        // The Tab status screen.
        EXPECT_EQ(tab_value(), std::string(c.shown).substr(0, 12));
        // The text form's whole-number row.
        PromptValue row;
        row.type = 'D';
        row.number = c.held;
        char text[81];
        format_prompt_value(text, row);
        EXPECT_STREQ(text, c.shown);
    }
}

}  // namespace
