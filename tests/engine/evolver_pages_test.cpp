// The evolver's option pages as data and logic, driven by a scripted form
// runner: the labels and keys, the grid size rules, Escape, F2..F4 and F6,
// and the gene pages.
#include <gtest/gtest.h>

#include "files/help_core/help_labels.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/evolver/evolver_grid.h"
#include "engine/evolver/evolver_pages.h"
#include "engine/evolver/gene_table.h"
#include "files/image_info.h"
#include "formulas/type_table.h"
#include "services/memory_manager.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/headless_window.h"
#include "evolver_test_support.h"

namespace {

using Step = std::function<int16_t(EvolverForm&)>;
// Steps still to be played, oldest first. Each showing of a form takes one from the front, so the
// order here is the order of key presses.
std::deque<Step> script;
// Copies of the forms in the order they came up. Tests index this list, so one that runs several
// dialogs clears it first where the positions matter.
std::vector<EvolverForm> shown;

// Stands in for the real form through evolver_form_runner. The copy is stored before the step
// runs, so shown holds what the dialog built and none of the step's edits. With no step left it
// records a failure and answers Escape, which lets the dialog end instead of asking again.
int16_t scripted_runner(EvolverForm& form)
{
    shown.push_back(form);
    if (script.empty()) {
        ADD_FAILURE() << "the form was shown more often than scripted: " << form.title;
        return form_escape;
    }
    // Copied out before the pop, because pop_front destroys the stored callable.
    Step step = script.front();
    script.pop_front();
    return step(form);
}
Step press(int16_t key)
{
    return [key](EvolverForm&) { return key; };
}

// Keeps the row order, so comparing the result checks the layout as well as the wording.
std::vector<std::string> labels(const EvolverForm& f)
{
    std::vector<std::string> out;
    for (const EvolverFormRow& r : f.rows)
        out.push_back(r.label);
    return out;
}
// Returns a reference so that a test can edit the row in place. An unknown label records a failure
// and yields row 0, so the form must have at least one row.
EvolverFormRow& row(EvolverForm& f, const std::string& label)
{
    for (EvolverFormRow& r : f.rows)
        if (r.label == label)
            return r;
    ADD_FAILURE() << "no row " << label;
    return f.rows[0];
}

class EvolverPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_headless_display();
        ASSERT_NO_FATAL_FAILURE(evolver_test::start_evolver());
        // Saved before it is replaced, because the runner is a global that TearDown has to put
        // back.
        saved_runner_ = evolver_form_runner;
        evolver_form_runner = scripted_runner;
        script.clear();
        shown.clear();
    }
    void TearDown() override
    {
        evolver_form_runner = saved_runner_;
        // Steps left here mean that the dialog closed earlier than scripted. Together with the
        // runner's failure on an empty script, this pins the exact number of showings.
        EXPECT_TRUE(script.empty()) << "steps left over";
        evolver_test::free_gene_tables();
        test_support::reset_headless_display();
    }
    static void use_type(const char* name) { evolver_test::use_type(name); }
    static void set_mode(int gene, int16_t mode) { evolver_test::set_mode(gene, mode); }
    static std::vector<int16_t> modes() { return evolver_test::modes(); }

private:
    int16_t (*saved_runner_)(EvolverForm&) = nullptr;
};

TEST_F(EvolverPages, OptionsFormLabelsKeysAndStartValues)
{
    // These rows close the form in both layouts; the zoom box and range rows are inserted before
    // them.
    const std::vector<std::string> tail = {
        "Max random mutation", "Mutation reduction factor (between generations)", "Grouting? ",
        "Press F4 to reset view parameters to defaults.", "Press F2 to halve mutation levels",
        "Press F3 to double mutation levels", "Press F6 to control which parameters are varied"};
    EvolverForm f = build_evolver_options_form();
    EXPECT_EQ(f.title, "Evolution Mode Options");
    EXPECT_EQ(f.help_topic, HS_EVOLVER);
    // Bit n enables Fn, so the mask covers F2 to F7, although the label lines mention just F2, F3,
    // F4 and F6.
    EXPECT_EQ(f.fkey_mask, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 7));
    std::vector<std::string> plain = {"Evolution mode? (no for full screen)", "Image grid size (odd numbers only)"};
    plain.insert(plain.end(), tail.begin(), tail.end());
    EXPECT_EQ(labels(f), plain);   // start-up: only random genes, no ranges
    // Starting from a std::string makes the two type characters concatenate; adding them directly
    // would sum their codes.
    EXPECT_EQ(std::string(1, f.rows[0].type) + f.rows[1].type, "yi");
    EXPECT_EQ(row(f, "Grouting? ").value, 1);

    // One gene that varies with x is enough to bring up the range rows of both axes.
    set_mode(0, gene_x);
    // 0x80 appears as yes in the zoom box row, while 8 appears as no under grouting, because that
    // bit is stored inverted.
    evolver_state.evolve_flags = 0x80 | 8 | 2;
    evolver_state.max_mutation = 0.5;
    param_values[0] = 1.0;
    param_values[1] = -1.0;
    f = build_evolver_options_form();
    std::vector<std::string> varied = {"Evolution mode? (no for full screen)", "Image grid size (odd numbers only)",
                                       "Show parameter zoom box?", "x parameter range (across screen)",
                                       "x parameter offset (left hand edge)", "y parameter range (up screen)",
                                       "y parameter offset (lower edge)"};
    varied.insert(varied.end(), tail.begin(), tail.end());
    EXPECT_EQ(labels(f), varied);
    EXPECT_EQ(row(f, "Show parameter zoom box?").value, 1);
    EXPECT_EQ(row(f, "Grouting? ").value, 0);
    // Bit 1: the ranges span the mutation around parameters 1 and 2.
    EXPECT_EQ(row(f, "x parameter range (across screen)").number, 1.0);
    EXPECT_EQ(row(f, "y parameter range (up screen)").number, 1.0);
    // An offset is the parameter minus max_mutation: 1.0 - 0.5 = 0.5 and -1.0 - 0.5 = -1.5. The
    // range is twice the mutation, 2 * 0.5 = 1.0.
    EXPECT_EQ(row(f, "x parameter offset (left hand edge)").number, 0.5);
    EXPECT_EQ(row(f, "y parameter offset (lower edge)").number, -1.5);
}

TEST_F(EvolverPages, GridSizeRulesAndTheResult)
{
    // Even sizes go up to the next odd one, and small or negative ones become 3. The upper results
    // agree with a limit of width / 20 made odd: 700 / 20 = 35, 1000 / 20 = 50 gives 51, and 40 /
    // 20 = 2 gives 3.
    struct Case {
        int16_t entered, width, expected;
    } cases[] = {{8, 1020, 9}, {60, 1020, 51}, {9, 1020, 9}, {2, 1020, 3}, {-7, 1020, 3},
                 {60, 700, 35}, {51, 1000, 51}, {30, 40, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entered << " on " << c.width);
        // Cleared for each case because the previous one left evolving on. Switching it on again
        // is what makes the result 1 even where the size stays 9.
        evolver_state.evolve_flags = 0;
        evolver_state.grid_size = 9;
        const EvolverOptionsSnapshot before = take_evolver_options_snapshot();
        EvolverForm f = build_evolver_options_form();
        f.rows[0].value = 1;
        f.rows[1].value = c.entered;
        EXPECT_EQ(apply_evolver_options_form(f, form_enter, c.width, 600, before, false), 1);
        EXPECT_EQ(evolver_state.grid_size, c.expected);
        EXPECT_EQ(evolver_state.evolve_flags & 1, 1);
        EXPECT_EQ(grid_evolving, 1);
        // Integer division, less two pixels per image: 1020 / 9 = 113 gives a width of 111, and
        // 600 / 9 = 66 gives a height of 64.
        EXPECT_EQ(grid_image_width, c.width / c.expected - 2);
        EXPECT_EQ(grid_image_height, 600 / c.expected - 2);
    }

    // Nothing changed: 0.  Grouting "no" sets bit 3 and counts as a change.
    EvolverOptionsSnapshot before = take_evolver_options_snapshot();
    // The last case left evolving on with a grid of 3, and the form is built from that state, so
    // applying it unedited changes nothing.
    EvolverForm f = build_evolver_options_form();
    EXPECT_EQ(apply_evolver_options_form(f, form_enter, 1020, 765, before, false), 0);
    EXPECT_EQ(apply_evolver_options_form(f, form_enter, 1020, 765, before, true), 1);   // the pages did
    row(f, "Grouting? ").value = 0;
    EXPECT_EQ(apply_evolver_options_form(f, form_enter, 1020, 765, before, false), 1);
    EXPECT_EQ(evolver_state.evolve_flags & 8, 8);

    // Evolving off: the grid images go and the result tells whether it was on.
    f = build_evolver_options_form();
    f.rows[0].value = 0;
    // Taken while bit 0 is still set; the result is judged against this snapshot, not against the
    // state after the form is applied.
    before = take_evolver_options_snapshot();
    EXPECT_EQ(apply_evolver_options_form(f, form_enter, 1020, 765, before, false), 1);
    EXPECT_EQ(evolver_state.evolve_flags & 1, 0);
    EXPECT_EQ(grid_image_width, 0);
    EXPECT_EQ(grid_evolving, 0);
    // This snapshot has bit 0 clear, so the same form applied again now counts as no change.
    before = take_evolver_options_snapshot();
    EXPECT_EQ(apply_evolver_options_form(f, form_enter, 1020, 765, before, false), 0);
}

TEST_F(EvolverPages, SwitchingEvolvingOnSavesTheGeneValues)
{
    param_values[0] = 0.25;
    inside = -101;
    script = {[](EvolverForm& f) {
        f.rows[0].value = 1;
        return form_enter;
    }};
    EXPECT_EQ(evolver_options_dialog(), 1);
    // Both values are overwritten so that the restore below has a visible effect. Getting 0.25 and
    // -101 back shows that the dialog saved them when the mode went from no to yes.
    param_values[0] = 3.0;
    inside = 1;
    save_restore_gene_values(1);
    EXPECT_EQ(param_values[0], 0.25);
    EXPECT_EQ(inside, -101);
}

TEST_F(EvolverPages, FunctionKeysAndEscapeOnTheOptionsForm)
{
    // A reference, so the checks after the dialog read the live state.
    EvolverState& s = evolver_state;
    set_mode(0, gene_x);   // ranges shown
    s.range_x = 4.0;
    s.offset_x = -2.0;   // centre 0
    s.range_y = 2.0;
    s.offset_y = 1.0;    // centre 2
    s.max_mutation = 1.0;
    // shown[n] is the form after n keys. The x range goes 4, 2, 4, 8 and its offset, centre minus
    // half the range, goes -2, -1, -2, -4.
    script = {press(form_fkey(2)), press(form_fkey(3)), press(form_fkey(3)), press(form_escape)};
    const EvolverOptionsSnapshot before = take_evolver_options_snapshot();
    EXPECT_EQ(evolver_options_dialog(), -1);
    ASSERT_EQ(shown.size(), 4u);
    // F2 halved about the centres, then F3 doubled twice.
    EXPECT_EQ(row(shown[1], "x parameter range (across screen)").number, 2.0);
    EXPECT_EQ(row(shown[1], "x parameter offset (left hand edge)").number, -1.0);
    EXPECT_EQ(row(shown[1], "y parameter range (up screen)").number, 1.0);
    EXPECT_EQ(row(shown[1], "y parameter offset (lower edge)").number, 1.5);
    EXPECT_EQ(row(shown[1], "Max random mutation").number, 0.5);
    EXPECT_EQ(row(shown[3], "x parameter range (across screen)").number, 8.0);
    EXPECT_EQ(row(shown[3], "x parameter offset (left hand edge)").number, -4.0);
    EXPECT_EQ(row(shown[3], "y parameter offset (lower edge)").number, 0.0);
    EXPECT_EQ(row(shown[3], "Max random mutation").number, 2.0);
    // Escape: everything as it was.
    EXPECT_EQ(s.range_x, before.state.range_x);
    EXPECT_EQ(s.offset_x, before.state.offset_x);
    EXPECT_EQ(s.range_y, before.state.range_y);
    EXPECT_EQ(s.offset_y, before.state.offset_y);
    EXPECT_EQ(s.max_mutation, 1.0);

    // Edits and F4 (the type's default extent), then Escape after the gene pages.
    shown.clear();
    // Five showings: the options form, the same form after F4, gene page 1, that page after F2,
    // and the options form again. Enter on the gene page has already stored its modes, so the last
    // Escape must undo those as well as the edits.
    script = {[](EvolverForm& f) {
                  f.rows[0].value = 1;
                  row(f, "Max random mutation").number = 9.0;
                  return form_fkey(4);
              },
              press(form_fkey(6)), press(form_fkey(2)), press(form_enter), press(form_escape)};
    EXPECT_EQ(evolver_options_dialog(), -1);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(row(shown[1], "x parameter range (across screen)").number, 4.0);   // mandel: -2.5..1.5
    EXPECT_EQ(row(shown[1], "y parameter offset (lower edge)").number, -1.5);
    EXPECT_EQ(shown[2].title, "Variable tweak central 1 of 2");
    EXPECT_EQ(s.max_mutation, 1.0);
    EXPECT_EQ(s.evolve_flags, 0);
    EXPECT_EQ(modes()[0], gene_x);   // the pages' change undone too
    EXPECT_EQ(grid_evolving, 0);
}

TEST_F(EvolverPages, GenePagesListWhatTheTypeUses)
{
    const std::vector<std::string> comments = {"Press F2 to set all to off", "Press F3 to set all on",
                                               "Press F4 to randomize all"};
    EvolverForm p1 = build_gene_page(1);
    EXPECT_EQ(p1.title, "Variable tweak central 1 of 2");
    EXPECT_EQ(p1.fkey_mask, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 6));
    std::vector<std::string> expected = {"Real Perturbation of Z(0)", "Imaginary Perturbation of Z(0)"};
    expected.insert(expected.end(), comments.begin(), comments.end());
    expected.push_back("Press F6 for second page");
    EXPECT_EQ(labels(p1), expected);
    EXPECT_EQ(p1.rows[0].value, gene_random);
    // Fatal on purpose, because the next check reads seven words through a raw pointer and would
    // run past a shorter list.
    ASSERT_EQ(p1.rows[0].word_count, 7);
    EXPECT_EQ(std::vector<std::string>(p1.rows[0].words, p1.rows[0].words + 7),
              (std::vector<std::string>{"no", "x", "y", "x+y", "x-y", "random", "spread"}));

    EvolverForm p2 = build_gene_page(2);
    EXPECT_EQ(p2.title, "Variable tweak central 2 of 2");
    EXPECT_EQ(p2.fkey_mask, (1 << 2) | (1 << 3) | (1 << 4));
    expected = {"inside colour", "outside colour", "decomposition", "invert radius", "invert center x",
                "invert center y", "bailout test"};
    expected.insert(expected.end(), comments.begin(), comments.end());
    EXPECT_EQ(labels(p2), expected);

    use_type("fn*z+z");   // four parameters, one function
    // Four parameter genes, then the three key lines and the line for F6.
    EXPECT_EQ(labels(build_gene_page(1)).size(), 4u + 4u);
    p2 = build_gene_page(2);
    // The function gene goes in after the six fixed rows and pushes the bailout test from index 6
    // to 7.
    EXPECT_EQ(labels(p2)[6], "trig function 1");
    EXPECT_EQ(labels(p2)[7], "bailout test");
    EXPECT_EQ(p2.rows.size(), 8u + 3u);
}

// The pages return 1 when Enter stored a change, 0 when Enter found none and -1 on Escape.
TEST_F(EvolverPages, GenePageKeysStoreOnEnterOnly)
{
    use_type("fn*z+z");
    // F3 then Enter: x, y, x, y on the four parameter genes.
    script = {press(form_fkey(3)), press(form_enter)};
    EXPECT_EQ(gene_tweak_page_1(), 1);
    std::vector<int16_t> m = modes();
    EXPECT_EQ(std::vector<int16_t>(m.begin(), m.begin() + 5),
              (std::vector<int16_t>{gene_x, gene_y, gene_x, gene_y, gene_off}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].rows[3].value, gene_y);   // the page was shown again with the new modes

    // F2 then Escape: nothing stored.
    script = {press(form_fkey(2)), press(form_escape)};
    EXPECT_EQ(gene_tweak_page_1(), -1);
    EXPECT_EQ(modes(), m);

    // F6 opens page 2; its F2 and Enter store there; page 1's Enter stores page 1.
    set_mode(10, gene_random);
    shown.clear();
    // The first three keys open page 2, switch its genes off and store them; the last two do the
    // same on page 1, which is shown again after page 2 closes.
    script = {press(form_fkey(6)), press(form_fkey(2)), press(form_enter), press(form_fkey(2)), press(form_enter)};
    EXPECT_EQ(gene_tweak_page_1(), 1);
    EXPECT_EQ(shown[1].title, "Variable tweak central 2 of 2");
    // Gene 10, set to random above, is not among page 1's four, so it ends off through page 2's
    // Enter.
    EXPECT_EQ(modes(), std::vector<int16_t>(21, gene_off));

    // F4: each listed gene random 0..5; unlisted genes (param 5 here) untouched.
    set_mode(4, gene_spread);
    EvolverForm p = build_gene_page(1);
    gene_page_function_key(p, form_fkey(4));
    for (const EvolverFormRow& r : p.rows)
        if (r.gene >= 0) {
            EXPECT_TRUE(r.value >= 0 && r.value <= 5);
        }
    store_gene_page(p);
    // F4 draws indices 0 to 5, which leaves out the last word, spread. Finding it here shows that
    // neither F4 nor the store touched the unlisted gene.
    EXPECT_EQ(modes()[4], gene_spread);

    // Enter with nothing changed: 0.
    script = {press(form_enter)};
    EXPECT_EQ(gene_tweak_page_2(), 0);
}

} // namespace
