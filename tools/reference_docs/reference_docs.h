// The keyword and type references (docs/keywords.md, docs/types.md), made
// from the program's own tables so that they cannot drift from it:
//   - every row of the keyword table, with the note of
//     tools/reference_docs/keyword_notes.txt that says in words what it
//     takes, its default and what it does; the word lists of
//     files/keyword_words.h; and the ranges measured by running the
//     keyword's handler (the values where it starts refusing, so a range the
//     range table or a handler adds appears when the files are made again);
//   - every row of the type table, with its family's help topic, its
//     formula lines from the help text, its functions and their defaults,
//     and its parameter prompts and defaults.
#pragma once
#include <string>
#include <vector>

#include "files/help_core/help_compiler.h"

namespace reference_docs {

// ---- The hand-written notes ----

struct FamilyNote {
    std::string id;
    std::string title;
    std::string intro;
};

struct ProbeNote {
    std::string label;      // "" or such as "field 2"
    std::string before;     // the value text around the probed field
    std::string after;
    std::string sample;     // a value of the field that is accepted
    bool real = false;      // a real field (else an integer one)
};

struct KeywordNote {
    std::string keyword;
    int line = 0;
    std::string family;
    std::string takes;
    std::string default_value;
    std::string means;
    std::string same_as;    // another keyword this one is a second name of
    std::vector<ProbeNote> probes;
};

struct KeywordNotes {
    std::vector<FamilyNote> families;
    std::vector<KeywordNote> keywords;
};

// Reads the notes; every problem goes to `errors` as "line N: ...".
KeywordNotes parse_keyword_notes(const std::string& text, std::vector<std::string>& errors);

// ---- Ranges measured from the handlers ----

struct MeasuredRange {
    bool has_low = false, has_high = false;
    long double low = 0, high = 0;
    bool real = false;   // measured among reals
};

// Prepares the program state the handlers run in: the headless display,
// no message boxes, no batch run, the start-up defaults.
void start_program_state();

// The values of one field for which `keyword` is accepted: the widest
// interval around the probe's sample, searched among 32-bit integers (or
// reals), and among 16-bit integers when a 16-bit setting's values wrap.
// False, with the reason in `error`, when the sample is refused or the
// accepted values are not one interval.
bool measure_range(const std::string& keyword, const ProbeNote& probe, MeasuredRange& out, std::string& error);

// "2 to 2147483646", "at least 0", "at most 9", or "" when unbounded.
std::string describe_range(const MeasuredRange& range);

// ---- The two references ----

// docs/keywords.md.  A keyword of the table without a note, a note that
// names no keyword of the table, or a probe that fails is an error.
std::string keyword_reference(const KeywordNotes& notes, std::vector<std::string>& errors);

// docs/types.md, from the type table and the help sources.
std::string type_reference(const std::vector<HelpSourceFile>& help_sources, std::vector<std::string>& errors);

// The names of the keyword table (or the type table) that the reference
// text does not list as an entry of its own.
std::vector<std::string> keywords_not_listed(const std::string& reference);
std::vector<std::string> types_not_listed(const std::string& reference);

} // namespace reference_docs
