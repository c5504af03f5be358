/*
 * Builds the evolver's option and gene pages as lists of rows, runs them through
 * evolver_form_runner and stores the accepted rows in evolver_state and the gene table. The
 * options dialog takes a snapshot first, then loops: function keys change the state and the form
 * is built anew from it, Enter applies the rows, and Escape puts the snapshot back. A gene page
 * instead keeps one form through its loop, so its edits live in the rows until Enter stores them.
 */
#include "engine/evolver/evolver_pages.h"

#include <algorithm>
#include <cstdlib>

#include "engine/evolver/evolver_form_text.h"
#include "engine/evolver/evolver_grid.h"
#include "files/help_core/help_labels.h"
#include "engine/evolver/gene_table.h"
#include "files/save_names.h"
#include "formulas/type_table.h"
#include "platform/runtime.h"
#include "services/later_routines.h"
#include "state/display_state.h"
#include "state/engine_state.h"

// The position of a word is the mode number kept in the gene table, so the order must not change
// and the count must match word_count in build_gene_page.
const char* const gene_mode_words[7] = {"no", "x", "y", "x+y", "x-y", "random", "spread"};

namespace {

EvolverFormRow yes_no(const char* label, bool on)
{
    EvolverFormRow r;
    r.type = 'y';
    r.label = label;
    r.value = on ? 1 : 0;
    return r;
}
EvolverFormRow number(const char* label, double v)
{
    EvolverFormRow r;
    r.type = 'd';
    r.label = label;
    r.number = v;
    return r;
}
// Leaves the type at its default, so the row is text only, with no value to edit.
EvolverFormRow comment(const char* label)
{
    EvolverFormRow r;
    r.label = label;
    return r;
}

// Gives a separate copy of the genes; a change to it takes effect only once it is passed to
// write_gene_table.
GeneTable current_genes()
{
    GeneTable table = default_gene_table();
    read_gene_table(table);
    return table;
}

bool is_formula_type() { return fractal_type == 72 || fractal_type == 73; }

// How many function genes page 2 offers. The formula types take it from formula_max_fn, held to
// 0..4 because genes 16 to 19 are the function slots and gene 20 is the bailout test; other types
// carry the count in their flags from bit 6 up.
int16_t fn_genes_used()
{
    if (is_formula_type())
        return int16_t(std::clamp<int16_t>(formula_max_fn, 0, 4));
    return int16_t((current_type_entry->fractal_flags & FT_FN_COUNT) >> 6);
}

// A tweak page, with page 2 opened from page 1's F6.
int16_t run_gene_page(int page)
{
    // Built once, outside the loop, so modes picked so far survive the function keys and the visit
    // to page 2.
    EvolverForm form = build_gene_page(page);
    int16_t changed = 0;
    for (;;) {
        const int16_t key = evolver_form_runner(form);
        if (key == form_escape)
            return -1;
        if (key == form_fkey(2) || key == form_fkey(3) || key == form_fkey(4)) {
            gene_page_function_key(form, key);
            continue;
        }
        if (key == form_fkey(6) && page == 1) {
            const int16_t second = run_gene_page(2);
            // Page 2 returns -1 on Escape, so only a positive result counts as a change.
            if (second > 0)
                changed = 1;
            continue;
        }
        // Page 2 may already have stored its own genes by now; its result is merged so that the
        // caller hears of a change on either page.
        if (key == form_enter)
            return int16_t(store_gene_page(form) | changed);
    }
}

} // namespace

// Every page is shown through this pointer, so another front end can replace the text screen. A
// runner must edit the rows in place, keep their order and return the key that ended the form.
int16_t (*evolver_form_runner)(EvolverForm& form) = run_evolver_form_on_text_screen;

EvolverOptionsSnapshot take_evolver_options_snapshot()
{
    EvolverOptionsSnapshot s;
    s.state = evolver_state;
    s.grid_image_width = grid_image_width;
    s.grid_image_height = grid_image_height;
    s.grid_evolving = grid_evolving;
    // The gene modes live outside evolver_state, so they are saved separately.
    const GeneTable table = current_genes();
    for (int k = 0; k < gene_count; ++k)
        s.modes[k] = table[size_t(k)].mode;
    return s;
}

void restore_evolver_options_snapshot(const EvolverOptionsSnapshot& s)
{
    evolver_state = s.state;
    grid_image_width = s.grid_image_width;
    grid_image_height = s.grid_image_height;
    grid_evolving = s.grid_evolving;
    // Reads the table as it is now and replaces just the modes, leaving the other gene fields
    // alone.
    GeneTable table = current_genes();
    for (int k = 0; k < gene_count; ++k)
        table[size_t(k)].mode = s.modes[k];
    write_gene_table(table);
}

// The row order is a contract with apply_evolver_options_form, which reads by position: two rows,
// then five more when with_ranges is set, then mutation, reduction and grouting. A row added or
// moved here must be matched there; the comment rows come last so that they shift nothing.
EvolverForm build_evolver_options_form()
{
    const EvolverState& s = evolver_state;
    EvolverForm form;
    form.title = "Evolution Mode Options";
    form.help_topic = HS_EVOLVER;
    form.fkey_mask = 0x00FC;   // F2..F7
    form.with_ranges = any_gene_varied() != 0;
    form.rows.push_back(yes_no("Evolution mode? (no for full screen)", (s.evolve_flags & 1) != 0));
    EvolverFormRow grid;
    grid.type = 'i';
    grid.label = "Image grid size (odd numbers only)";
    grid.value = s.grid_size;
    form.rows.push_back(grid);
    if (form.with_ranges) {
        double range_x = s.range_x, range_y = s.range_y, offset_x = s.offset_x, offset_y = s.offset_y;
        // With either of these flag bits set, the rows show a window of max_mutation on both sides
        // of the current parameters instead of the stored range: a parameter of 0.5 and a mutation
        // of 1 give range 2 and offset -0.5.
        if ((s.evolve_flags & 6) != 0) {
            range_x = range_y = 2.0 * s.max_mutation;
            offset_x = param_values[0] - s.max_mutation;
            offset_y = param_values[1] - s.max_mutation;
        }
        form.rows.push_back(yes_no("Show parameter zoom box?", (s.evolve_flags & 0x80) != 0));
        form.rows.push_back(number("x parameter range (across screen)", range_x));
        form.rows.push_back(number("x parameter offset (left hand edge)", offset_x));
        form.rows.push_back(number("y parameter range (up screen)", range_y));
        form.rows.push_back(number("y parameter offset (lower edge)", offset_y));
    }
    form.rows.push_back(number("Max random mutation", s.max_mutation));
    form.rows.push_back(number("Mutation reduction factor (between generations)", s.mutation_reduction));
    // Bit 3 means no grouting, so the answer is inverted here and again when it is stored.
    form.rows.push_back(yes_no("Grouting? ", (s.evolve_flags & 8) == 0));
    form.rows.push_back(comment("Press F4 to reset view parameters to defaults."));
    form.rows.push_back(comment("Press F2 to halve mutation levels"));
    form.rows.push_back(comment("Press F3 to double mutation levels"));
    form.rows.push_back(comment("Press F6 to control which parameters are varied"));
    return form;
}

void scale_evolver_mutation(double factor)
{
    EvolverState& s = evolver_state;
    // The centre is taken before the ranges change, so the window grows or shrinks about its
    // middle: range 4 at offset -2, halved, becomes range 2 at offset -1.
    const double centre_x = s.offset_x + s.range_x / 2.0;
    const double centre_y = s.offset_y + s.range_y / 2.0;
    s.range_x *= factor;
    s.range_y *= factor;
    s.offset_x = centre_x - s.range_x / 2.0;
    s.offset_y = centre_y - s.range_y / 2.0;
    s.max_mutation *= factor;
}

// Stores the rows in evolver_state and returns 1 when the image has to be drawn again, else 0. The
// comparison is with the state from when the dialog opened, so changes made by earlier function
// keys count too.
int16_t apply_evolver_options_form(const EvolverForm& form, int16_t key, int16_t display_width,
                                   int16_t display_height, const EvolverOptionsSnapshot& before,
                                   bool pages_changed)
{
    EvolverState& s = evolver_state;
    const std::vector<EvolverFormRow>& r = form.rows;
    const bool evolving = r[0].value != 0;
    const bool was_evolving = (before.state.evolve_flags & 1) != 0;
    s.evolve_flags = uint16_t(evolving ? (s.evolve_flags | 1) : (s.evolve_flags & ~1u));
    // Switching evolving off ignores the remaining rows. F6 goes on regardless, because the dialog
    // continues and builds its next form from the state, which would otherwise lose what was
    // typed.
    if (!evolving && key != form_fkey(6)) {
        grid_image_width = grid_image_height = 0;
        grid_evolving = 0;
        return was_evolving ? 1 : 0;
    }
    // The minimum of 3 comes after both upper limits, so it wins on a narrow display. On a width
    // of 800, a request for 60 is cut to 51, then 40, and rounds up to 41. As 51 is odd, rounding
    // cannot pass max_grid_size.
    int grid = r[1].value;
    grid = std::min(grid, int(max_grid_size));
    grid = std::min(grid, display_width / 20);
    grid = std::max(grid, 3);
    if (grid % 2 == 0)
        ++grid;
    s.grid_size = int16_t(grid);
    // Index of the next row to read: 2 without the range rows, 7 after them.
    size_t at = 2;
    if (form.with_ranges) {
        s.evolve_flags = uint16_t(r[at].value != 0 ? (s.evolve_flags | 0x80) : (s.evolve_flags & ~0x80u));
        s.range_x = r[at + 1].number;
        s.offset_x = s.new_offset_x = r[at + 2].number;
        s.range_y = r[at + 3].number;
        s.offset_y = s.new_offset_y = r[at + 4].number;
        at += 5;
    }
    s.max_mutation = r[at].number;
    s.mutation_reduction = r[at + 1].number;
    s.evolve_flags = uint16_t(r[at + 2].value == 0 ? (s.evolve_flags | 8) : (s.evolve_flags & ~8u));
    grid_evolving = evolving ? 1 : 0;
    // Each image is two pixels smaller than its cell: a width of 800 with 5 cells gives 158.
    grid_image_width = evolving ? int16_t(display_width / s.grid_size - 2) : int16_t(0);
    grid_image_height = evolving ? int16_t(display_height / s.grid_size - 2) : int16_t(0);
    if (evolving && !was_evolving)
        save_restore_gene_values(0);
    const EvolverState& b = before.state;
    // The gene modes are not part of EvolverState, so a change to them arrives through
    // pages_changed. A new mutation_reduction alone does not count as a change.
    const bool changed = s.evolve_flags != b.evolve_flags || s.grid_size != b.grid_size ||
                         s.range_x != b.range_x || s.range_y != b.range_y || s.offset_x != b.offset_x ||
                         s.offset_y != b.offset_y || s.max_mutation != b.max_mutation || pages_changed;
    if (!evolving)
        return 0;
    return changed ? 1 : 0;
}

// Returns -1 on Escape, else the result of apply_evolver_options_form: 1 for a changed image, 0
// for none.
int16_t evolver_options_dialog()
{
    const EvolverOptionsSnapshot before = take_evolver_options_snapshot();
    bool pages_changed = false;
    for (;;) {
        // Built again on every pass so that it shows what the last key did to the state. Edits
        // typed before F2, F3 or F4 are therefore dropped; only Enter and F6 store them.
        EvolverForm form = build_evolver_options_form();
        const int16_t key = evolver_form_runner(form);
        if (key == form_escape) {
            restore_evolver_options_snapshot(before);
            return -1;
        }
        if (key == form_fkey(4)) {
            reset_parameter_ranges();
            continue;
        }
        if (key == form_fkey(2) || key == form_fkey(3)) {
            scale_evolver_mutation(key == form_fkey(2) ? 0.5 : 2.0);
            continue;
        }
        if (key != form_enter && key != form_fkey(6))
            continue;
        const int16_t result =
            apply_evolver_options_form(form, key, screen_xdots, screen_ydots, before, pages_changed);
        if (key == form_enter)
            return result;
        // The rows were applied just above, so the gene pages can run without losing them. The
        // ranges are reset afterwards even when the pages were left with Escape.
        const int16_t pages = gene_tweak_page_1();
        reset_parameter_ranges();
        if (pages > 0) {
            pages_changed = true;
            // Varying a gene turns evolving on, so the next form opens with that answer set to
            // yes.
            evolver_state.evolve_flags = uint16_t(evolver_state.evolve_flags | 1);
        }
    }
}

EvolverForm build_gene_page(int page)
{
    const GeneTable table = current_genes();
    EvolverForm form;
    form.title = page == 1 ? "Variable tweak central 1 of 2" : "Variable tweak central 2 of 2";
    form.fkey_mask = int16_t(page == 1 ? 0x005C : 0x001C);   // F2, F3, F4 (and F6)
    // Each row carries its gene number, since rows are skipped and a row's position does not tell
    // the gene. The mode is clamped because it is used as an index into the seven words.
    auto add_gene = [&](int gene, const std::string& label) {
        EvolverFormRow r;
        r.type = 'l';
        r.label = label;
        r.words = gene_mode_words;
        r.word_count = 7;
        r.value = std::clamp<int16_t>(table[size_t(gene)].mode, 0, 6);
        r.gene = int16_t(gene);
        form.rows.push_back(r);
    };
    if (page == 1) {
        for (int k = 0; k < 10; ++k) {
            char prompt[80] = {};
            // A result of 0 means the type has no such parameter, so its gene gets no row.
            if (param_prompt_for_type(fractal_type, int16_t(k), prompt) == 0)
                continue;
            // A leading '+' or '#' only marks the kind of value.
            const char* shown = (prompt[0] == '+' || prompt[0] == '#') ? prompt + 1 : prompt;
            add_gene(k, shown);
        }
    } else {
        for (int gene = 10; gene <= 15; ++gene)
            add_gene(gene, table[size_t(gene)].name);
        const int16_t fns = fn_genes_used();
        for (int k = 0; k < fns; ++k)
            add_gene(16 + k, table[size_t(16 + k)].name);
        // The bailout test gene is offered only when the type runs the standard escape-time
        // routine and its flags also allow the test.
        if (current_type_entry->calc_routine == escape_time_pixel &&
            (current_type_entry->fractal_flags & FT_BAILOUT_TEST) != 0)
            add_gene(20, table[20].name);
    }
    form.rows.push_back(comment("Press F2 to set all to off"));
    form.rows.push_back(comment("Press F3 to set all on"));
    form.rows.push_back(comment("Press F4 to randomize all"));
    if (page == 1)
        form.rows.push_back(comment("Press F6 for second page"));
    return form;
}

// Changes the rows of the open page only; nothing reaches the gene table until Enter stores the
// page.
void gene_page_function_key(EvolverForm& page, int16_t key)
{
    // F3 deals out x and y in turn, starting with x at each press: three genes become x, y, x.
    int16_t next = gene_x;
    for (EvolverFormRow& r : page.rows) {
        if (r.gene < 0)
            continue;
        if (key == form_fkey(2)) {
            r.value = gene_off;
        } else if (key == form_fkey(3)) {
            r.value = next;
            next = next == gene_x ? gene_y : gene_x;
        } else if (key == form_fkey(4)) {
            // Gives modes 0 to 5, so the last word, "spread", is never drawn.
            r.value = int16_t(rand() % 6);
        }
    }
}

int16_t store_gene_page(const EvolverForm& page)
{
    // Read afresh, and only the genes that have a row here are overwritten, so what page 2 stored
    // while page 1 was open is kept.
    GeneTable table = current_genes();
    int16_t changed = 0;
    for (const EvolverFormRow& r : page.rows) {
        if (r.gene < 0 || r.gene >= gene_count)
            continue;
        if (table[size_t(r.gene)].mode != r.value)
            changed = 1;
        table[size_t(r.gene)].mode = r.value;
    }
    write_gene_table(table);
    return changed;
}

int16_t gene_tweak_page_1() { return run_gene_page(1); }
int16_t gene_tweak_page_2() { return run_gene_page(2); }
