// The keyword and type references (docs/keywords.md, docs/types.md), made
// from the program's own tables so that they cannot drift from it:
//   - every row of the keyword table, with the note of
//     tools/reference_docs/keyword_notes.txt that says in words what it
//     does; what it takes, as claims that are checked by running the
//     keyword (the kinds and counts of its fields, the words it takes beside
//     the word lists of files/keyword_words.h, examples); the ranges
//     measured by running the keyword's handler (the values where it starts
//     refusing); and its default, read from the program's settings at
//     start-up (tools/reference_docs/setting_readers.h);
//   - every row of the type table, with its family's help topic, its
//     formula lines from the help text, its functions and their defaults,
//     and its parameter prompts and defaults.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "files/help_core/help_compiler.h"
#include "tools/reference_docs/setting_readers.h"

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

// The kind of one field of a value.
struct FieldKind {
    enum Kind { yes_no, integer, number, whole_part, text, file, directory, hex, word } kind = integer;
    int length = 0;            // the most characters of a text, file or directory
    bool may_be_empty = false; // an empty field is taken too
};

// One form of value a keyword takes: "takes SPEC" in the notes.
struct TakesNote {
    // described: the form in words (its examples and refusals show it)
    enum Form { nothing, anything, words, fields, described } form = fields;
    std::vector<FieldKind> kinds;   // one kind stands for every field
    std::vector<int> counts;        // the numbers of fields taken
    int at_least = -1;              // >= 0: this many fields or more are taken too
    std::string spec;               // as written
};

// A word the keyword takes that no word list of files/keyword_words.h
// holds, or the gloss of a word of such a list.
struct WordNote {
    int field = 1;
    int last_field = 1;    // the word is taken in the fields field..last_field
    std::string word;
    std::string gloss;
    bool letter = false;   // the field's first letter is what counts
};

// An example run from the start-up settings: its arguments are taken in
// order (the last one refused, for a refused example); with a reading, this
// keyword's setting then reads so.
struct ExampleNote {
    std::string arguments;   // "value" of this keyword, or "a=b ... keyword=value"
    std::string reading;     // "" for no check; "name=value" for the setting of another keyword
    std::string gloss;
    bool refused = false;
    int line = 0;
};

struct KeywordNote {
    std::string keyword;
    int line = 0;
    std::string family;
    std::string means;
    std::string same_as;    // another keyword this one is a second name of
    std::string fields;     // the names of the fields, "x/y/z"
    std::string sample;     // a value with every field, for the checks of the kinds
    std::vector<TakesNote> takes;
    std::vector<WordNote> words;
    std::vector<ExampleNote> examples;
    std::vector<ProbeNote> probes;
    std::string default_note;   // what follows the default read from the program
    std::string sphere_default; // the default the 3D screens give with the sphere on ("{}" for it)
    enum Keeps { setting, nothing, job } keeps = setting;
};

struct KeywordNotes {
    std::vector<FamilyNote> families;
    std::vector<KeywordNote> keywords;
};

// Reads the notes; every problem goes to `errors` as "line N: ...".
KeywordNotes parse_keyword_notes(const std::string& text, std::vector<std::string>& errors);

// ---- Running keywords ----

// Prepares the program state the handlers run in, as on the command line of
// the program's first start: the headless display, no message boxes, no
// batch run, the start-up defaults.  The jobs (makedoc, makepar, makemig)
// are replaced by routines that write nothing.  The first call also takes
// the start-up readings (start_up_readings).
void start_program_state();

// Runs one argument "keyword=value" as the command line does; true when it
// is taken.  A batch run that an argument before it started is ended first.
bool argument_taken(const std::string& argument);

// Ends a batch run that a keyword started (batch=yes), so that a refusal
// after it does not end the program.
void end_batch_run();

// Runs `body` in a copy of this program (fork) and gives back what it
// returns, so that nothing it does reaches this program's settings; a copy
// that ends otherwise adds a line "! the run ended with status N".
std::string run_isolated(const std::function<std::string()>& body);

// Runs the arguments (separated by blanks) in order; true when all are
// taken.  `refused` (may be null) receives the first refused one.
bool arguments_taken(const std::string& arguments, std::string* refused = nullptr);

// The arguments of an example: its text when it names its keyword, else
// keyword=text.
std::string example_arguments(const std::string& keyword, const std::string& text);

// `value` with its field `field` (from 1) replaced by `text`.
std::string with_field(const std::string& value, int field, const std::string& text);

// ---- Ranges measured from the handlers ----

struct MeasuredRange {
    bool has_low = false, has_high = false;
    long double low = 0, high = 0;
    bool real = false;   // measured among reals
};

// The values of one field for which `keyword` is accepted: the widest
// interval around the probe's sample, searched among 32-bit integers (or
// reals), and among 16-bit integers when a 16-bit setting's values wrap.
// False, with the reason in `error`, when the sample is refused or the
// accepted values are not one interval.
bool measure_range(const std::string& keyword, const ProbeNote& probe, MeasuredRange& out, std::string& error);

// "2 to 2147483646", "at least 0", "at most 9", or "" when unbounded.
std::string describe_range(const MeasuredRange& range);

// ---- Checks of the notes' claims ----

// Runs every claim of a note (what it takes, its words and examples, its
// default) against the program; each claim that does not hold goes to
// `errors`, naming the keyword and the value.
void check_keyword_note(const KeywordNote& note, std::vector<std::string>& errors);

// ---- The two references ----

// docs/keywords.md.  A keyword of the table without a note, a note that
// names no keyword of the table, a probe that fails or a claim that does
// not hold is an error.
std::string keyword_reference(const KeywordNotes& notes, std::vector<std::string>& errors);

// docs/types.md, from the type table and the help sources.
std::string type_reference(const std::vector<HelpSourceFile>& help_sources, std::vector<std::string>& errors);

// The names of the keyword table (or the type table) that the reference
// text does not list as an entry of its own.
std::vector<std::string> keywords_not_listed(const std::string& reference);
std::vector<std::string> types_not_listed(const std::string& reference);

} // namespace reference_docs
