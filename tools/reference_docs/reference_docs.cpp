#include "tools/reference_docs/reference_docs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "files/help_core/help_labels.h"
#include "files/keyword_frame.h"
#include "files/keyword_table.h"
#include "files/keyword_words.h"
#include "files/startup_args.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/messages.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace reference_docs {

namespace {

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A sentence of a note, ending in one full stop.
std::string sentence(std::string s)
{
    s = trim(s);
    if (s.empty())
        return s;
    const char last = s.back();
    const bool ended = last == '.' || last == '?' || last == '!' || (last == ')' && s.size() > 1 && s[s.size() - 2] == '.');
    return ended ? s : s + ".";
}

std::string capitalised(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// A probe: "[label |] text[sample]text".
bool parse_probe(const std::string& text, bool real, ProbeNote& probe, std::string& error)
{
    std::string value = text;
    const size_t bar = text.find('|');
    if (bar != std::string::npos) {
        probe.label = trim(text.substr(0, bar));
        value = trim(text.substr(bar + 1));
    }
    const size_t open = value.find('[');
    const size_t close = value.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        value.find('[', open + 1) != std::string::npos) {
        error = "a probe needs one [sample] in its value: " + text;
        return false;
    }
    probe.before = value.substr(0, open);
    probe.sample = value.substr(open + 1, close - open - 1);
    probe.after = value.substr(close + 1);
    probe.real = real;
    char* end = nullptr;
    std::strtold(probe.sample.c_str(), &end);
    if (probe.sample.empty() || *end != '\0') {
        error = "the sample of a probe is no number: " + text;
        return false;
    }
    return true;
}

} // namespace

KeywordNotes parse_keyword_notes(const std::string& text, std::vector<std::string>& errors)
{
    KeywordNotes notes;
    const std::vector<std::string> lines = split_lines(text);
    std::string* last_field = nullptr;
    KeywordNote* entry = nullptr;
    auto problem = [&](int line, const std::string& what) {
        errors.push_back("keyword notes line " + std::to_string(line) + ": " + what);
    };
    for (size_t k = 0; k < lines.size(); ++k) {
        const int number = int(k + 1);
        const std::string& line = lines[k];
        if (trim(line).empty() || line[0] == '#') {
            last_field = nullptr;
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            if (last_field == nullptr)
                problem(number, "a continued line follows no field");
            else
                *last_field += " " + trim(line);
            continue;
        }
        const size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
        last_field = nullptr;
        if (key == "section") {
            // section ID | Title | intro
            FamilyNote family;
            const size_t a = rest.find('|');
            const size_t b = a == std::string::npos ? a : rest.find('|', a + 1);
            if (b == std::string::npos) {
                problem(number, "a section is \"section ID | Title | intro\"");
                continue;
            }
            family.id = trim(rest.substr(0, a));
            family.title = trim(rest.substr(a + 1, b - a - 1));
            family.intro = trim(rest.substr(b + 1));
            notes.families.push_back(family);
            last_field = &notes.families.back().intro;
            entry = nullptr;
            continue;
        }
        if (key == "keyword") {
            notes.keywords.push_back(KeywordNote{});
            entry = &notes.keywords.back();
            entry->keyword = rest;
            entry->line = number;
            continue;
        }
        if (entry == nullptr) {
            problem(number, "\"" + key + "\" outside a keyword's note");
            continue;
        }
        if (key == "family") {
            entry->family = rest;
        } else if (key == "takes") {
            entry->takes = rest;
            last_field = &entry->takes;
        } else if (key == "default") {
            entry->default_value = rest;
            last_field = &entry->default_value;
        } else if (key == "means") {
            entry->means = rest;
            last_field = &entry->means;
        } else if (key == "same") {
            entry->same_as = rest;
        } else if (key == "probe" || key == "probe-real") {
            ProbeNote probe;
            std::string error;
            if (parse_probe(rest, key == "probe-real", probe, error))
                entry->probes.push_back(probe);
            else
                problem(number, error);
        } else {
            problem(number, "unknown field \"" + key + "\"");
        }
    }
    // Each note complete, each name once, each family declared.
    std::set<std::string> ids, names;
    for (const FamilyNote& f : notes.families)
        if (!ids.insert(f.id).second)
            errors.push_back("keyword notes: section " + f.id + " twice");
    for (const KeywordNote& n : notes.keywords) {
        if (!names.insert(n.keyword).second)
            problem(n.line, "a second note for " + n.keyword);
        if (ids.count(n.family) == 0)
            problem(n.line, n.keyword + ": no section \"" + n.family + "\"");
        if (n.same_as.empty() && (n.takes.empty() || n.default_value.empty() || n.means.empty()))
            problem(n.line, n.keyword + ": a note needs takes, default and means");
    }
    for (const KeywordNote& n : notes.keywords)
        if (!n.same_as.empty() && names.count(n.same_as) == 0)
            problem(n.line, n.keyword + ": \"same\" names " + n.same_as + ", which has no note");
    return notes;
}

// ---- Measuring ranges ----

void start_program_state()
{
    headless::set_batch_mode(false);
    engine_messages_quiet = 1;
    batch = 0;
    debugflag = 0;
    first_time_init = 0;
    set_default_options();
    reset_fractal_defaults();
}

namespace {

// Shortest decimal text that reads back as the same double.
std::string real_text(long double v)
{
    const double d = double(v);
    if (d == std::trunc(d) && std::fabs(d) < 1e10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", d);
        return text;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, d);
        if (std::strtod(text, nullptr) == d)
            return text;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

std::string value_text(long double v, bool real)
{
    if (real)
        return real_text(v);
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    return text;
}

struct Prober {
    const std::string& keyword;
    const ProbeNote& probe;
    int calls = 0;

    bool accepted(long double v)
    {
        ++calls;
        std::string argument = keyword + "=" + probe.before + value_text(v, probe.real) + probe.after;
        std::vector<char> buffer(argument.begin(), argument.end());
        buffer.push_back('\0');
        headless::clear_events();
        return process_keyword(buffer.data(), MODE_COMMAND_LINE) != CHANGE_REFUSED;
    }
};

// Doubles in their order, as integers, so that the bisection between two
// reals ends at neighbouring doubles.
int64_t ordered(double d)
{
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits < 0 ? INT64_MIN - bits : bits;
}
double from_ordered(int64_t o)
{
    const int64_t bits = o < 0 ? INT64_MIN - o : o;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The last accepted value from `start` (accepted) towards `limit` (direction
// by sign), or `limit` itself when every tried value up to it is accepted
// (then `bounded` is false).
long double search_edge(Prober& p, long double start, long double limit, bool& bounded)
{
    const int direction = limit > start ? 1 : -1;
    long double good = start;
    long double bad = limit;
    bounded = false;
    if (p.probe.real) {
        // Doubling steps away from the start, then bisection among doubles.
        long double step = std::max<long double>(1.0L, std::fabs(start));
        while (true) {
            long double next = start + direction * step;
            if ((direction > 0 && next >= limit) || (direction < 0 && next <= limit) || !std::isfinite(double(next))) {
                if (p.accepted(limit))
                    return limit;
                bad = limit;
                break;
            }
            if (!p.accepted(next)) {
                bad = next;
                break;
            }
            good = next;
            step *= 2;
        }
        bounded = true;
        int64_t g = ordered(double(good)), b = ordered(double(bad));
        while ((b > g ? b - g : g - b) > 1) {
            const int64_t mid = g + (b - g) / 2;
            if (p.accepted(from_ordered(mid)))
                g = mid;
            else
                b = mid;
        }
        return from_ordered(g);
    }
    long double step = 1;
    while (true) {
        long double next = start + direction * step;
        if ((direction > 0 && next >= limit) || (direction < 0 && next <= limit)) {
            if (p.accepted(limit))
                return limit;
            bad = limit;
            break;
        }
        if (!p.accepted(next)) {
            bad = next;
            break;
        }
        good = next;
        step *= 2;
    }
    bounded = true;
    while (std::fabs(bad - good) > 1) {
        const long double mid = good + std::trunc((bad - good) / 2);
        if (p.accepted(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

// Measures within [low, high]; false when the accepted values seen are not
// one interval.
bool measure_within(Prober& p, long double sample, long double low, long double high, MeasuredRange& out)
{
    bool low_bounded = false, high_bounded = false;
    const long double hi = search_edge(p, sample, high, high_bounded);
    const long double lo = search_edge(p, sample, low, low_bounded);
    // Values inside must be accepted, values beyond the edges refused.
    const long double inside[] = {lo + (hi - lo) / 4, lo + (hi - lo) / 2, hi - (hi - lo) / 4};
    for (long double v : inside) {
        const long double t = p.probe.real ? v : std::trunc(v);
        if (!p.accepted(t))
            return false;
    }
    const long double beyond[] = {1, 2, 3, 7, 100, 1000, 32768, 65536, 1 << 20, 2147483648.0L};
    for (long double d : beyond) {
        const long double up = p.probe.real ? hi + d * std::max<long double>(1, std::fabs(hi)) : hi + d;
        const long double down = p.probe.real ? lo - d * std::max<long double>(1, std::fabs(lo)) : lo - d;
        if (high_bounded && up <= high && std::isfinite(double(up)) && p.accepted(up))
            return false;
        if (low_bounded && down >= low && std::isfinite(double(down)) && p.accepted(down))
            return false;
    }
    out.real = p.probe.real;
    out.has_low = low_bounded;
    out.has_high = high_bounded;
    out.low = lo;
    out.high = hi;
    return true;
}

} // namespace

bool measure_range(const std::string& keyword, const ProbeNote& probe, MeasuredRange& out, std::string& error)
{
    Prober p{keyword, probe};
    const long double sample = std::strtold(probe.sample.c_str(), nullptr);
    start_program_state();
    if (!p.accepted(sample)) {
        error = keyword + ": the probe's sample " + keyword + "=" + probe.before + probe.sample + probe.after +
                " is refused";
        return false;
    }
    out = MeasuredRange{};
    if (probe.real) {
        if (measure_within(p, sample, -DBL_MAX, DBL_MAX, out))
            return true;
    } else {
        // 32-bit values first; a 16-bit setting whose larger values wrap
        // (and so are accepted again further out) within 16 bits.
        if (measure_within(p, sample, -2147483647.0L, 2147483647.0L, out))
            return true;
        if (sample >= -32768 && sample <= 32767 && measure_within(p, sample, -32768, 32767, out)) {
            out.has_low = out.has_high = true;
            return true;
        }
    }
    error = keyword + ": the values accepted by " + keyword + "=" + probe.before + "..." + probe.after +
            " are not one interval";
    return false;
}

std::string describe_range(const MeasuredRange& range)
{
    const bool real = range.real;
    auto text = [&](long double v) { return value_text(v, real); };
    // A value kept in single precision: its edges are FLT_MAX as the
    // search meets it from either side, which reads as noise.
    auto near_float_max = [](long double v) { return std::fabs(std::fabs(v) / FLT_MAX - 1) < 1e-6L; };
    if (real && range.has_low && range.has_high && near_float_max(range.low) && near_float_max(range.high))
        return "any number single precision holds (up to about 3.4e38 in size)";
    if (range.has_low && range.has_high)
        return text(range.low) + " to " + text(range.high);
    if (range.has_low)
        return "at least " + text(range.low);
    if (range.has_high)
        return "at most " + text(range.high);
    return "";
}

// ---- The keyword reference ----

namespace {

std::string code(const std::string& s) { return "`" + s + "`"; }

std::string words_sentences(const std::string& keyword)
{
    std::string out;
    const KeywordWordList* lists = keyword_word_lists_begin();
    for (int k = 0; k < keyword_word_list_count(); ++k) {
        const KeywordWordList& list = lists[k];
        if (keyword != list.keyword)
            continue;
        std::string words;
        for (int w = 0; w < list.count; ++w)
            words += (w == 0 ? "" : ", ") + code(list.words[w].word);
        std::string lead;
        switch (list.match) {
        case KeywordWordMatch::whole_value: lead = out.empty() ? "Words: " : "Or the words "; break;
        case KeywordWordMatch::value_beginning: lead = out.empty() ? "A value beginning with " : "Or a value beginning with "; break;
        case KeywordWordMatch::first_letter: lead = "First letter: "; break;
        }
        if (list.field > 1)
            lead = "Field " + std::to_string(list.field) + ", " + lead;
        out += " " + lead + words + ".";
    }
    return out;
}

const char* const keyword_intro =
    "Every setting is an argument `keyword=value`, on the command line, in `kvsetup.ini`, in a command\n"
    "file named by `@file`, or in a parameter entry (`@file.par/entry`). A value of several fields\n"
    "separates them by `/` (`corners=-2/2/-1.5/1.5`). Keyword names and values are read in lower case,\n"
    "except for file names and the values of `colors` and `comment`. A yes/no value is a word beginning\n"
    "with `y` or `n`. A value the keyword does not take is refused with the box \"Oops. I couldn't\n"
    "understand the argument\" (in a `batch=yes` run: on standard error, and the run ends with exit\n"
    "status 2). In `kvsetup.ini` the box also names the file and the line, and the argument is left\n"
    "out: the rest of the file still applies and the run goes on. Keywords marked *start-up only* are\n"
    "refused inside a parameter entry, also one named on the command line (`@file.par/entry`), with a\n"
    "line that names the keyword and the entry; the command line and command files take them.\n"
    "\n"
    "The ranges below are measured by running each keyword: they are the values at which the program\n"
    "starts refusing. The fractal types that `type` takes are listed in [types.md](types.md).\n";

} // namespace

std::string keyword_reference(const KeywordNotes& notes, std::vector<std::string>& errors)
{
    std::map<std::string, const KeywordNote*> by_name;
    for (const KeywordNote& n : notes.keywords)
        by_name[n.keyword] = &n;
    std::set<std::string> in_table;
    for (int k = 0; k < keyword_row_count(); ++k) {
        const KeywordRow& row = keyword_rows_begin()[k];
        in_table.insert(row.name);
        if (by_name.count(row.name) == 0)
            errors.push_back("keyword " + std::string(row.name) + " of the keyword table has no note in keyword_notes.txt");
    }
    for (const KeywordNote& n : notes.keywords)
        if (in_table.count(n.keyword) == 0)
            errors.push_back("keyword notes line " + std::to_string(n.line) + ": " + n.keyword +
                             " is no keyword of the keyword table");
    for (int k = 0; k < keyword_word_list_count(); ++k)
        if (in_table.count(keyword_word_lists_begin()[k].keyword) == 0)
            errors.push_back(std::string("the word list of ") + keyword_word_lists_begin()[k].keyword +
                             " names no keyword of the keyword table");

    std::ostringstream out;
    out << "# Keyword reference\n\n"
        << "<!-- Made by tools/reference_docs from the keyword table, the keywords' word lists, the ranges\n"
        << "     their handlers accept and tools/reference_docs/keyword_notes.txt. Do not edit: change the\n"
        << "     notes or the code and run `make docs`. -->\n\n"
        << keyword_intro << "\n";
    for (const FamilyNote& f : notes.families)
        out << "- [" << f.title << "](#" << [&] {
            std::string anchor;
            for (char c : f.title) {
                if (c >= 'A' && c <= 'Z')
                    anchor += char(c - 'A' + 'a');
                else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
                    anchor += c;
                else if (c == ' ')
                    anchor += '-';
            }
            return anchor;
        }() << ")\n";
    for (const FamilyNote& f : notes.families) {
        out << "\n## " << f.title << "\n\n" << f.intro << "\n\n";
        for (const KeywordNote& n : notes.keywords) {
            if (n.family != f.id)
                continue;
            const KeywordRow* row = find_keyword_row(n.keyword.c_str());
            if (row == nullptr)
                continue;
            out << "- **" << code(n.keyword) << "**";
            if (row->startup_only)
                out << " (*start-up only*)";
            if (row->handler == nullptr)
                out << " (not available in this build)";
            if (!n.same_as.empty()) {
                out << " — the same as " << code(n.same_as) << ".\n";
                continue;
            }
            out << " — " << sentence(n.means) << "\n  " << sentence(capitalised("takes " + n.takes));
            for (const ProbeNote& probe : n.probes) {
                MeasuredRange range;
                std::string error;
                if (!measure_range(n.keyword, probe, range, error)) {
                    errors.push_back(error);
                    continue;
                }
                const std::string text = describe_range(range);
                if (!text.empty())
                    out << " Range" << (probe.label.empty() ? "" : ", " + probe.label) << ": " << text << ".";
            }
            out << words_sentences(n.keyword);
            out << " Default: " << sentence(n.default_value) << "\n";
        }
    }
    start_program_state();
    return out.str();
}

std::vector<std::string> keywords_not_listed(const std::string& reference)
{
    std::vector<std::string> missing;
    for (int k = 0; k < keyword_row_count(); ++k) {
        const std::string name = keyword_rows_begin()[k].name;
        if (reference.find("\n- **`" + name + "`**") == std::string::npos)
            missing.push_back(name);
    }
    return missing;
}

// ---- The type reference ----

namespace {

// A help source's text without its link markup and escapes.
std::string plain_help_text(const std::string& s)
{
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (c == '\\' && k + 1 < s.size()) {
            ++k;
            if (s[k] == 'x' && k + 2 < s.size()) {
                out += char(std::stoi(s.substr(k + 1, 2), nullptr, 16));
                k += 2;
            } else {
                out += s[k];
            }
            continue;
        }
        if (c == '{') {
            const size_t bar = s.find('|', k);
            const size_t close = s.find('}', k);
            if (bar != std::string::npos && close != std::string::npos && bar < close) {
                out += plain_help_text(s.substr(k + 1, bar - k - 1));
                k = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

struct HelpLabelText {
    std::string topic_title;
    std::string paragraph;    // the first paragraph after the label
    std::string formula;      // the verbatim lines after the label, joined
};

std::map<std::string, HelpLabelText> read_help_labels(const std::vector<HelpSourceFile>& sources,
                                                      std::vector<std::string>& topic_order)
{
    std::map<std::string, HelpLabelText> labels;
    for (const HelpSourceFile& source : sources) {
        const std::vector<std::string> lines = split_lines(source.text);
        std::string title;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            if (line.rfind("~topic ", 0) == 0) {
                title = trim(line.substr(7));
                continue;
            }
            if (line.rfind("~label ", 0) != 0)
                continue;
            const std::string name = trim(line.substr(7));
            HelpLabelText text;
            text.topic_title = title;
            // The paragraph: plain lines up to an empty or verbatim line.
            size_t j = k + 1;
            while (j < lines.size() && lines[j].rfind("~", 0) == 0)
                ++j;
            // (A label may stand before verbatim lines; its paragraph
            // then follows them.)
            size_t start = j;
            while (start < lines.size() && lines[start].rfind("|", 0) == 0)
                ++start;
            std::string paragraph;
            for (size_t p = start; p < lines.size(); ++p) {
                const std::string& l = lines[p];
                if (trim(l).empty() || l[0] == '|' || l[0] == '~' || l[0] == '>' || l[0] == '#')
                    break;
                paragraph += (paragraph.empty() ? "" : " ") + trim(l);
            }
            text.paragraph = plain_help_text(paragraph);
            // The formula: verbatim lines up to an empty verbatim line; a
            // line indented deeper than the first continues the one before.
            std::string formula;
            size_t first_indent = std::string::npos;
            for (size_t p = j; p < lines.size() && lines[p].rfind("|", 0) == 0; ++p) {
                const std::string body = lines[p].substr(1);
                if (trim(body).empty())
                    break;
                const size_t indent = body.find_first_not_of(' ');
                if (first_indent == std::string::npos)
                    first_indent = indent;
                std::string piece = plain_help_text(trim(body));
                // Runs of blanks inside a line are alignment only.
                std::string squeezed;
                for (char c : piece)
                    if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' '))
                        squeezed += c;
                formula += formula.empty() ? squeezed : (indent > first_indent ? " " : "; ") + squeezed;
            }
            text.formula = formula;
            if (name.rfind("HT_", 0) == 0)
                topic_order.push_back(name);
            labels[name] = text;
        }
    }
    return labels;
}

std::string label_name(int16_t number, HelpLabelKind a, HelpLabelKind b)
{
    for (int k = 0; k < help_label_registry_size; ++k) {
        const HelpLabelInfo& info = help_label_registry[k];
        if (info.number == number && (info.kind == a || info.kind == b || info.kind == HELP_KIND_TYPE_FORMULA))
            return info.name;
    }
    return "";
}

// Markdown table cells hold no "|" of their own.
std::string cell(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

std::string first_sentence(const std::string& paragraph)
{
    for (size_t k = 0; k + 1 < paragraph.size(); ++k)
        if (paragraph[k] == '.' && paragraph[k + 1] == ' ')
            return paragraph.substr(0, k + 1);
    return paragraph;
}

struct TypeFacts {
    std::string functions;
    std::string parameters;
};

// What the program gives a type when `type=` chooses it from the defaults:
// its functions and their defaults, its parameters and their defaults.
TypeFacts measure_type(int16_t index)
{
    TypeFacts facts;
    const FractalTypeEntry& row = fractalspecific[index];
    start_program_state();
    std::string argument = std::string("type=") + row.name;
    std::vector<char> buffer(argument.begin(), argument.end());
    buffer.push_back('\0');
    if (process_keyword(buffer.data(), MODE_COMMAND_LINE) == CHANGE_REFUSED || fractal_type != index) {
        facts.functions = facts.parameters = "(type= does not choose this row)";
        return facts;
    }
    const int functions = (row.fractal_flags & FT_FN_COUNT) / FT_FN_ONE;
    for (int k = 0; k < functions; ++k)
        facts.functions += (k == 0 ? "" : ", ") + std::string("fn") + std::to_string(k + 1) + " " +
                           code(trig_fn_table[trig_fn_index[k]].name);
    if (facts.functions.empty())
        facts.functions = "none";
    for (int16_t k = 0; k < 10; ++k) {
        char prompt[128];
        if (param_prompt_for_type(index, k, prompt) == 0)
            continue;
        std::string text = prompt;
        std::string kind;
        if (!text.empty() && (text[0] == '+' || text[0] == '#')) {
            kind = text[0] == '+' ? " (whole number)" : "";
            text = text.substr(1);
        }
        facts.parameters += (facts.parameters.empty() ? "" : "; ") + std::to_string(k + 1) + ". " + trim(text) +
                            kind + ", default " + real_text(param_values[k]);
    }
    if (facts.parameters.empty())
        facts.parameters = "none";
    return facts;
}

const char* const type_intro =
    "`type=NAME` chooses what is drawn, with its default view and parameters unless `corners`,\n"
    "`center-mag` or `params` came before it (`params=a/b/...` sets the parameters in the order of the\n"
    "table, `function=f1/f2/...` the functions). A name beginning with `*` is the floating-point twin\n"
    "of the type of the same name; which of the two draws is chosen by `float`: `float=yes` draws a\n"
    "fixed-point type through its twin, and `float=no` (the default) draws a `*` type that has a twin\n"
    "through the twin (SOFTWARE compute in floating point done in software). A trailing `*` is dropped\n"
    "(`julia*` is `julia`). Types marked \"not in the type list\" are not offered by the type chooser\n"
    "but are taken by `type`.\n"
    "\n"
    "The functions are chosen among `sin`, `cos`, `sinh`, `cosh`, `exp`, `log`, `sqr` and the other\n"
    "names of the function list; the default shown is the one `type=` gives. A parameter marked\n"
    "\"(whole number)\" shows on the screens and in the dialogs as the whole number its drawing uses:\n"
    "its whole part, truncated toward zero (`params=2.5` draws and shows 2, `params=-2.5` -2), or the\n"
    "value the drawing writes back (a switch that any value but 0 turns on shows 1). The keywords are\n"
    "listed in [keywords.md](keywords.md).\n";

} // namespace

std::string type_reference(const std::vector<HelpSourceFile>& help_sources, std::vector<std::string>& errors)
{
    std::vector<std::string> topic_order;
    const std::map<std::string, HelpLabelText> labels = read_help_labels(help_sources, topic_order);

    // The rows of each family, each fixed-point row followed by its twin.
    std::map<std::string, std::vector<int16_t>> families;
    std::vector<bool> placed(num_fractal_types, false);
    for (int16_t k = 0; k < num_fractal_types; ++k) {
        if (placed[k])
            continue;
        const FractalTypeEntry& row = fractalspecific[k];
        const std::string topic = label_name(row.type_help_topic, HELP_KIND_TYPE, HELP_KIND_TYPE);
        if (topic.empty() || labels.count(topic) == 0) {
            errors.push_back(std::string("type ") + row.name + ": no help topic in the help text");
            continue;
        }
        // A "*" row is listed after its twin without "*".
        const int16_t twin = row.float_twin;
        const bool paired = twin >= 0 && twin < num_fractal_types && fractalspecific[twin].float_twin == k;
        if (paired && row.name[0] == '*' && fractalspecific[twin].name[0] != '*' && !placed[twin])
            continue;
        placed[k] = true;
        families[topic].push_back(k);
        if (paired && !placed[twin]) {
            placed[twin] = true;
            families[topic].push_back(twin);
        }
    }
    for (int16_t k = 0; k < num_fractal_types; ++k)
        if (!placed[k]) {
            // A "*" row whose twin has no help topic of its own.
            const std::string topic = label_name(fractalspecific[k].type_help_topic, HELP_KIND_TYPE, HELP_KIND_TYPE);
            if (labels.count(topic) != 0)
                families[topic].push_back(k);
        }

    std::ostringstream out;
    out << "# Type reference\n\n"
        << "<!-- Made by tools/reference_docs from the type table and the help text (data/help). Do not\n"
        << "     edit: change them and run `make docs`. -->\n\n"
        << [] {
               // The rows without "*" that have a twin and no fixed point.
               std::string names;
               for (int16_t k = 0; k < num_fractal_types; ++k) {
                   const FractalTypeEntry& row = fractalspecific[k];
                   if (row.isinteger == 0 && row.name[0] != '*' && row.float_twin >= 0)
                       names += (names.empty() ? "" : ", ") + code(row.name);
               }
               std::string intro = type_intro;
               const size_t at = intro.find("SOFTWARE");
               return intro.replace(at, 8, names.empty() ? std::string("none") : names);
           }()
        << "\n";
    int listed = 0;
    for (const std::string& topic : topic_order) {
        auto found = families.find(topic);
        if (found == families.end())
            continue;
        const HelpLabelText& family = labels.at(topic);
        out << "\n## " << family.topic_title << "\n\n" << family.paragraph << "\n\n"
            << "| Type | Arithmetic | Draws | Functions | Parameters |\n|---|---|---|---|---|\n";
        for (int16_t k : found->second) {
            const FractalTypeEntry& row = fractalspecific[k];
            // A plain name without fixed point and with a twin is the
            // software floating point of that twin.
            const bool software = row.isinteger == 0 && row.name[0] != '*' && row.float_twin >= 0;
            std::string arithmetic = row.isinteger != 0 ? "fixed point"
                                     : software         ? "floating point in software (mantissa and exponent)"
                                                        : "floating point";
            if (row.fractal_flags & FT_ARBITRARY_PRECISION)
                arithmetic += ", arbitrary precision when zoomed deep";
            if ((row.isinteger != 0 || software) && row.float_twin >= 0)
                arithmetic += "; twin " + code(fractalspecific[row.float_twin].name);
            if ((row.fractal_flags & FT_LISTED) == 0)
                arithmetic += "; not in the type list";
            std::string draws;
            const std::string formula_label = label_name(row.help_formula, HELP_KIND_FORMULA, HELP_KIND_FORMULA);
            if (row.help_formula >= 0 && labels.count(formula_label) != 0)
                draws = labels.at(formula_label).formula;
            else if (row.help_formula == -2)
                draws = "the formula entry named by `formulafile` and `formulaname`";
            else if (row.help_formula == -3)
                draws = "the L-system named by `lfile` and `lname`";
            else if (row.help_formula == -4)
                draws = "the IFS named by `ifsfile` and `ifs`";
            if (draws.empty())
                draws = first_sentence(family.paragraph);
            TypeFacts facts = measure_type(k);
            if (row.help_formula == -2 && facts.parameters == "none")
                facts.parameters = "those of the formula, p1 to p5 (`params` gives ten numbers)";
            out << "| " << code(cell(row.name)) << " | " << cell(arithmetic) << " | " << cell(draws) << " | "
                << cell(facts.functions) << " | " << cell(facts.parameters) << " |\n";
            ++listed;
        }
    }
    if (listed != num_fractal_types)
        errors.push_back("the type reference lists " + std::to_string(listed) + " of the " +
                         std::to_string(num_fractal_types) + " types");
    start_program_state();
    return out.str();
}

std::vector<std::string> types_not_listed(const std::string& reference)
{
    std::vector<std::string> missing;
    for (int16_t k = 0; k < num_fractal_types; ++k) {
        const std::string name = fractalspecific[k].name;
        if (reference.find("\n| " + code(cell(name)) + " |") == std::string::npos)
            missing.push_back(name);
    }
    return missing;
}

} // namespace reference_docs
