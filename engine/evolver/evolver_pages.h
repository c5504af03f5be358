// The evolver's option pages: the "Evolution Mode Options" form and the two
// "Variable tweak central" gene pages.  Each page is built as data (title,
// labels, values, list words, function keys), shown by a form runner and
// read back by the routines below, which hold all of the pages' logic.
// Nothing in this build opens the pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/evolver_state.h"

// Keys a form returns: Enter, Escape, Fn (n = 2..10).
constexpr int16_t form_enter = 13;
constexpr int16_t form_escape = -1;
constexpr int16_t form_fkey(int n) { return int16_t(1058 + n); }

// One row of a page.
struct EvolverFormRow {
    char type = '*';       // 'y' yes/no, 'i' integer, 'd' number, 'l' list of words, '*' comment
    std::string label;
    double number = 0;     // 'd'
    int16_t value = 0;     // 'y' 0 no / 1 yes, 'i' the integer, 'l' the word's index
    const char* const* words = nullptr;   // 'l'
    int16_t word_count = 0;
    int16_t gene = -1;     // gene pages: the gene of a list row
};

struct EvolverForm {
    std::string title;
    int16_t help_topic = 0;
    int16_t fkey_mask = 0;   // bit n enables Fn
    bool with_ranges = false;   // the options form lists the zoom box, ranges and offsets
    std::vector<EvolverFormRow> rows;
};

// The words of a gene's mode on the gene pages (modes 0..6).
extern const char* const gene_mode_words[7];

// Shows a page and returns the key that ended it (form_enter, form_escape
// or an enabled function key), the rows holding what was edited.  The
// runner is the text value form (run_evolver_form_on_text_screen).
extern int16_t (*evolver_form_runner)(EvolverForm& form);

// ---- The options form ----
// What the form may change, for Escape.
struct EvolverOptionsSnapshot {
    EvolverState state;
    int16_t grid_image_width, grid_image_height, grid_evolving;
    int16_t modes[21];
};
EvolverOptionsSnapshot take_evolver_options_snapshot();
void restore_evolver_options_snapshot(const EvolverOptionsSnapshot& snapshot);

EvolverForm build_evolver_options_form();
// F2 (factor 0.5) and F3 (2.0): both ranges scaled about their centres and
// max_mutation scaled.
void scale_evolver_mutation(double factor);
// Takes the answers after Enter or F6 (key) for a display of the size;
// `before` is the state when the form opened and `pages_changed` whether the
// gene pages changed something.  The form's result: 1 when something
// changed, else 0.
int16_t apply_evolver_options_form(const EvolverForm& form, int16_t key, int16_t display_width,
                                   int16_t display_height, const EvolverOptionsSnapshot& before,
                                   bool pages_changed);
// The whole form: -1 after Escape (everything as it was), else the result above.
int16_t evolver_options_dialog();

// ---- The gene pages ----
// Page 1: the parameter genes the current type (or formula) uses; page 2:
// inside, outside, decomposition, inversion, the fn genes the type uses and
// the bailout test when the type has it.
EvolverForm build_gene_page(int page);
// F2 all off, F3 x and y alternately, F4 a random mode 0..5 each.
void gene_page_function_key(EvolverForm& page, int16_t key);
// Stores the page's modes into the gene table; 1 when a mode changed.
int16_t store_gene_page(const EvolverForm& page);
// The pages as the options form opens them: -1 after Escape, else 1 when a
// mode changed, 0 when none did.
int16_t gene_tweak_page_1();
int16_t gene_tweak_page_2();
