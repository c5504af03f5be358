#include "tools/reference_docs/reference_docs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "files/help_core/help_labels.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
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
#include "tools/reference_docs/effect_claims.h"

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

std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t at = s.find(c, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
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

std::string code(const std::string& s) { return "`" + s + "`"; }

// The paragraphs of a text (parted by empty lines) filled into lines of at
// most `width` characters.
std::string wrapped(const std::string& text, size_t width)
{
    std::string out;
    std::string line;
    auto flush = [&] {
        if (!line.empty())
            out += line + "\n";
        line.clear();
    };
    for (const std::string& row : split_lines(text)) {
        if (trim(row).empty()) {
            flush();
            out += "\n";
            continue;
        }
        std::istringstream words(row);
        for (std::string word; words >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > width)
                flush();
            line += (line.empty() ? "" : " ") + word;
        }
    }
    flush();
    return out;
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

bool read_count(const std::string& text, int& out)
{
    if (text.empty() || text.size() > 4 || std::strspn(text.c_str(), "0123456789") != text.size())
        return false;
    out = std::stoi(text);
    return true;
}

// "kind[/kind...] [counts]", "nothing", "anything" or "words".
bool parse_takes(const std::string& spec, TakesNote& takes, std::string& error)
{
    takes = TakesNote{};
    takes.spec = spec;
    std::istringstream in(spec);
    std::string kinds, counts, extra;
    in >> kinds >> counts >> extra;
    if (!extra.empty()) {
        error = "takes is \"kind[/kind...] [counts]\": " + spec;
        return false;
    }
    if (kinds == "nothing" || kinds == "anything" || kinds == "words") {
        takes.form = kinds == "nothing" ? TakesNote::nothing : kinds == "anything" ? TakesNote::anything : TakesNote::words;
        if (!counts.empty()) {
            error = kinds + " takes no counts: " + spec;
            return false;
        }
        return true;
    }
    static const struct {
        const char* name;
        FieldKind::Kind kind;
        bool length;
    } names[] = {{"yesno", FieldKind::yes_no, false},       {"integer", FieldKind::integer, false},
                 {"number", FieldKind::number, false},      {"whole-part", FieldKind::whole_part, false},
                 {"text", FieldKind::text, true},           {"file", FieldKind::file, true},
                 {"directory", FieldKind::directory, true}, {"hex", FieldKind::hex, false},
                 {"word", FieldKind::word, false}};
    for (std::string k : split(kinds, '/')) {
        FieldKind kind;
        if (!k.empty() && k.back() == '?') {
            kind.may_be_empty = true;
            k.pop_back();
        }
        const size_t colon = k.find(':');
        const std::string name = k.substr(0, colon);
        bool known = false;
        for (const auto& n : names)
            if (name == n.name) {
                known = true;
                kind.kind = n.kind;
                if (n.length != (colon != std::string::npos) ||
                    (n.length && !read_count(k.substr(colon + 1), kind.length))) {
                    error = std::string("the kind ") + n.name + (n.length ? " needs" : " takes no") +
                            " a length (" + n.name + ":N): " + spec;
                    return false;
                }
            }
        if (!known) {
            error = "no field kind \"" + k + "\": " + spec;
            return false;
        }
        takes.kinds.push_back(kind);
    }
    if (counts.empty()) {
        takes.counts.push_back(int(takes.kinds.size()));
        return true;
    }
    for (const std::string& item : split(counts, ',')) {
        const size_t dash = item.find('-');
        int low = 0, high = 0;
        if (!read_count(item.substr(0, dash), low) ||
            (dash != std::string::npos && dash + 1 < item.size() && !read_count(item.substr(dash + 1), high))) {
            error = "counts are \"n\", \"n-m\", \"n-\" or a list of them: " + spec;
            return false;
        }
        if (dash == std::string::npos) {
            takes.counts.push_back(low);
        } else if (dash + 1 == item.size()) {
            takes.at_least = low;
        } else {
            for (int c = low; c <= high; ++c)
                takes.counts.push_back(c);
        }
    }
    if (takes.kinds.size() > 1) {
        const int most = takes.at_least >= 0 ? takes.at_least : *std::max_element(takes.counts.begin(), takes.counts.end());
        if (most > int(takes.kinds.size()) || takes.at_least >= 0) {
            error = "a value of different kinds has at most one field of each: " + spec;
            return false;
        }
    }
    return true;
}

// "[N:]text | gloss" of a word.
bool parse_word(const std::string& text, bool letter, WordNote& word, std::string& error)
{
    const size_t bar = text.find('|');
    std::string w = trim(text.substr(0, bar));
    word.gloss = bar == std::string::npos ? "" : trim(text.substr(bar + 1));
    word.letter = letter;
    // "N:" or "N-M:" before the word: its field, or its fields.
    const size_t colon = w.find(':');
    const size_t digits = std::strspn(w.c_str(), "0123456789");
    if (colon != std::string::npos && colon > 0 && digits > 0 &&
        (digits == colon || (w[digits] == '-' && std::strspn(w.c_str() + digits + 1, "0123456789") == colon - digits - 1))) {
        word.field = std::stoi(w.substr(0, digits));
        word.last_field = digits == colon ? word.field : std::stoi(w.substr(digits + 1, colon - digits - 1));
        w = w.substr(colon + 1);
    } else {
        word.last_field = word.field;
    }
    if (word.last_field < word.field) {
        error = "a word's fields run upwards: " + text;
        return false;
    }
    word.word = w;
    if (w.empty() || (letter && w.size() != 1)) {
        error = std::string(letter ? "a letter is one character" : "a word is not empty") + ": " + text;
        return false;
    }
    if (word.gloss.find('`') != std::string::npos) {
        error = "a word's gloss holds no backquote: " + text;
        return false;
    }
    return true;
}

// "arguments [=> reading] [| gloss]".
void parse_example(const std::string& text, bool refused, ExampleNote& example)
{
    const size_t bar = text.find('|');
    std::string body = trim(text.substr(0, bar));
    example.gloss = bar == std::string::npos ? "" : trim(text.substr(bar + 1));
    const size_t arrow = body.find("=>");
    if (arrow != std::string::npos) {
        example.reading = trim(body.substr(arrow + 2));
        body = trim(body.substr(0, arrow));
    }
    example.arguments = body;
    example.refused = refused;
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
        std::string error;
        if (key == "family") {
            entry->family = rest;
        } else if (key == "means") {
            entry->means = rest;
            last_field = &entry->means;
        } else if (key == "same") {
            entry->same_as = rest;
        } else if (key == "fields") {
            entry->fields = rest;
        } else if (key == "sample") {
            entry->sample = rest;
        } else if (key == "takes") {
            TakesNote takes;
            if (parse_takes(rest, takes, error))
                entry->takes.push_back(takes);
            else
                problem(number, error);
        } else if (key == "takes-form") {
            TakesNote takes;
            takes.form = TakesNote::described;
            takes.spec = rest;
            entry->takes.push_back(takes);
            last_field = &entry->takes.back().spec;
        } else if (key == "word" || key == "letter") {
            WordNote word;
            if (parse_word(rest, key == "letter", word, error)) {
                entry->words.push_back(word);
                last_field = &entry->words.back().gloss;
            } else {
                problem(number, error);
            }
        } else if (key == "example" || key == "refused") {
            ExampleNote example;
            parse_example(rest, key == "refused", example);
            example.line = number;
            entry->examples.push_back(example);
            last_field = &entry->examples.back().gloss;
        } else if (key == "default-note") {
            entry->default_note = rest;
            last_field = &entry->default_note;
        } else if (key == "default-sphere") {
            entry->sphere_default = rest;
            last_field = &entry->sphere_default;
            if (rest.find("{}") == std::string::npos)
                problem(number, "default-sphere needs {} where the default stands");
        } else if (key == "keeps") {
            if (rest == "nothing")
                entry->keeps = KeywordNote::nothing;
            else if (rest == "job")
                entry->keeps = KeywordNote::job;
            else
                problem(number, "keeps is \"nothing\" or \"job\"");
        } else if (key == "probe" || key == "probe-real") {
            ProbeNote probe;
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
        if (n.same_as.empty() && (n.takes.empty() || n.means.empty()))
            problem(n.line, n.keyword + ": a note needs takes and means");
        // A form in words is shown by examples: one taken and one refused.
        bool described = false, taken = false, refused = false;
        for (const TakesNote& t : n.takes)
            described = described || t.form == TakesNote::described;
        for (const ExampleNote& e : n.examples)
            (e.refused ? refused : taken) = true;
        if (described && !(taken && refused))
            problem(n.line, n.keyword + ": a form in words (takes-form) needs an example and a refused one");
    }
    for (const KeywordNote& n : notes.keywords)
        if (!n.same_as.empty() && names.count(n.same_as) == 0)
            problem(n.line, n.keyword + ": \"same\" names " + n.same_as + ", which has no note");
    return notes;
}

// ---- Running keywords ----

namespace {

int16_t no_help_document(const char*) { return 0; }
int16_t no_entry(const char*, const char*) { return 0; }
int16_t no_image(const char*) { return 1; }
int16_t no_pieces(int16_t, int16_t) { return 0; }

} // namespace

void start_program_state()
{
    headless::set_batch_mode(false);
    engine_messages_quiet = 1;
    batch = 0;
    debugflag = 0;
    // As on the command line of the first start.
    first_time_init = 1;
    set_first_time_defaults();
    set_default_options();
    reset_fractal_defaults();
    reset_job_routines();
    print_help_document = no_help_document;
    makepar_write_entry = no_entry;
    makepar_load_image = no_image;
    join_piece_images = no_pieces;
    start_up_readings();
}

bool argument_taken(const std::string& argument)
{
    end_batch_run();
    std::vector<char> buffer(argument.begin(), argument.end());
    buffer.push_back('\0');
    headless::clear_events();
    return process_keyword(buffer.data(), MODE_COMMAND_LINE) != CHANGE_REFUSED;
}

void end_batch_run()
{
    if (batch != 0) {
        batch = 0;
        headless::set_batch_mode(false);
    }
}

std::string run_isolated(const std::function<std::string()>& body)
{
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return "! cannot make a pipe\n";
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "! cannot start a program\n";
    }
    if (child == 0) {
        close(fds[0]);
        const std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "! the run ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
    return out;
}

bool arguments_taken(const std::string& arguments, std::string* refused)
{
    std::istringstream in(arguments);
    std::string argument;
    while (in >> argument)
        if (!argument_taken(argument)) {
            if (refused != nullptr)
                *refused = argument;
            return false;
        }
    return true;
}

std::string example_arguments(const std::string& keyword, const std::string& text)
{
    // The keyword's own value may hold "=" (a palette text does not, a
    // comment may): only a text that begins with a keyword and "=" names
    // its keywords.
    const size_t eq = text.find('=');
    if (eq != std::string::npos && eq > 0 && text.find(' ') != std::string::npos)
        return text;
    if (eq != std::string::npos && find_keyword_row(text.substr(0, eq).c_str()) != nullptr)
        return text;
    return keyword + "=" + text;
}

std::string with_field(const std::string& value, int field, const std::string& text)
{
    std::vector<std::string> fields = value.empty() ? std::vector<std::string>{} : split(value, '/');
    while (int(fields.size()) < field)
        fields.push_back("");
    fields[size_t(field - 1)] = text;
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k)
        out += (k == 0 ? "" : "/") + fields[k];
    return out;
}

// ---- Measuring ranges ----

namespace {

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
        return argument_taken(keyword + "=" + probe.before + value_text(v, probe.real) + probe.after);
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
    // A value kept in single precision: its edges are about FLT_MAX, which
    // the text names.
    auto near_float_max = [](long double v) { return std::fabs(std::fabs(v) / FLT_MAX - 1) < 1e-6L; };
    if (real && range.has_low && range.has_high && near_float_max(range.low) && near_float_max(range.high))
        return text(range.low) + " to " + text(range.high) + ", about the range of single precision";
    if (range.has_low && range.has_high)
        return text(range.low) + " to " + text(range.high);
    if (range.has_low)
        return "at least " + text(range.low);
    if (range.has_high)
        return "at most " + text(range.high);
    return "";
}

// ---- Checks of the notes' claims ----

namespace {

// A field that is no number, no yes/no word and begins with no letter.
const char* const not_a_number = "!x";

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k)
        out += s;
    return out;
}

// An existing directory (the current one, or the one above it) written in
// n characters (n at least 3), ending in "/".
std::string directory_of_length(int n)
{
    return n % 2 == 0 ? repeated("./", n / 2) : repeated("./", (n - 3) / 2) + "../";
}

// A file name of n characters (n at least 3) in parts of at most 200
// characters, in directories that need not exist, with the extension ".x".
std::string file_of_length(int n)
{
    std::string out;
    while (n - int(out.size()) > 202)
        out += repeated("a", 199) + "/";
    return out + repeated("a", n - 2 - int(out.size())) + ".x";
}

// The text of a field of `kind` that a check starts from when the note gives
// no sample.
std::string kind_sample(const FieldKind& kind, const KeywordNote& note, int field)
{
    switch (kind.kind) {
    case FieldKind::yes_no: return keyword_words::yes_no[0].word;
    case FieldKind::integer: return "1";
    case FieldKind::number: return "0.5";
    case FieldKind::whole_part: return "1.5";
    case FieldKind::text:
    case FieldKind::file: return "abc";
    case FieldKind::directory: return ".";
    case FieldKind::hex: return "1f";
    case FieldKind::word:
        for (const WordNote& w : note.words)
            if (w.field == field)
                return w.word;
        return "";
    }
    return "";
}

const FieldKind& kind_of(const TakesNote& takes, int field)
{
    return takes.kinds.size() == 1 ? takes.kinds[0] : takes.kinds[size_t(field - 1)];
}

int most_fields(const TakesNote& takes)
{
    int most = takes.counts.empty() ? 0 : *std::max_element(takes.counts.begin(), takes.counts.end());
    if (takes.at_least > most)
        most = takes.at_least;
    return std::max(most, takes.kinds.size() > 1 ? int(takes.kinds.size()) : 1);
}

bool count_taken(const TakesNote& takes, int count)
{
    return std::find(takes.counts.begin(), takes.counts.end(), count) != takes.counts.end() ||
           (takes.at_least >= 0 && count >= takes.at_least);
}

bool is_whole_text(const std::string& s)
{
    const size_t digits = s[0] == '-' ? 1 : 0;
    return s.size() > digits && std::strspn(s.c_str() + digits, "0123456789") == s.size() - digits;
}

// The checks of one keyword, with what they learn on the way.
struct NoteCheck {
    const KeywordNote& note;
    std::vector<std::string> errors;
    SettingReader reader = nullptr;
    SettingReading start_up;
    std::string changing_argument;   // a taken value of the keyword that changes its reading
    bool other_value_taken = false;  // a value other than the default was taken

    void error(const std::string& what) { errors.push_back(note.keyword + ": " + what); }

    std::vector<SettingReading> all_readings() const
    {
        std::vector<SettingReading> out;
        for (const std::string& name : setting_reader_names())
            out.push_back(find_setting_reader(name)());
        return out;
    }

    // Runs keyword=value and checks that it is taken (or refused).
    bool expect(const std::string& value, bool taken, const std::string& why)
    {
        const std::string argument = note.keyword + "=" + value;
        std::vector<SettingReading> before;
        if (note.keeps == KeywordNote::nothing)
            before = all_readings();
        const bool was_taken = argument_taken(argument);
        if (was_taken != taken) {
            error(why + ": " + code(argument) + (taken ? " is refused" : " is taken"));
            return false;
        }
        if (was_taken)
            seen_taken(argument, before);
        return true;
    }

    void seen_taken(const std::string& argument, const std::vector<SettingReading>& before)
    {
        if (argument.substr(note.keyword.size() + 1) != start_up.text)
            other_value_taken = true;
        if (reader != nullptr && changing_argument.empty() && reader().text != start_up.text)
            changing_argument = argument;
        if (note.keeps == KeywordNote::nothing) {
            const std::vector<SettingReading> after = all_readings();
            for (size_t k = 0; k < after.size(); ++k)
                if (after[k].text != before[k].text)
                    error("keeps no setting, but " + code(argument) + " changes " + setting_reader_names()[k] +
                          " from " + code(before[k].text) + " to " + code(after[k].text));
        }
    }

    void check_takes(const TakesNote& takes)
    {
        start_program_state();
        const std::string why = "takes " + takes.spec;
        switch (takes.form) {
        case TakesNote::nothing:
            expect("", true, why);
            return;
        case TakesNote::anything:
            for (const char* v : {"", "abc", "1/2/3", "yes", "-1.5", "@x"})
                expect(v, true, why);
            return;
        case TakesNote::words: {
            bool any = false;
            for (const WordNote& w : note.words)
                any = any || w.field == 1;
            for (int k = 0; k < keyword_word_list_count(); ++k)
                any = any || (note.keyword == keyword_word_lists_begin()[k].keyword && keyword_word_lists_begin()[k].field == 1);
            if (!any)
                error(why + ": no word is listed");
            return;
        }
        case TakesNote::described: return;   // its examples show it
        case TakesNote::fields: break;
        }
        // The fields of the sample, those it lacks from their kinds.
        const int most = most_fields(takes);
        std::vector<std::string> sample = note.sample.empty() ? std::vector<std::string>{} : split(note.sample, '/');
        // A value of one field: the sample of its probe, when it has one.
        if (sample.empty() && most == 1 && note.probes.size() == 1 && note.probes[0].before.empty() &&
            note.probes[0].after.empty())
            sample.push_back(note.probes[0].sample);
        std::vector<std::string> fields;
        for (int f = 1; f <= most + 1; ++f) {
            const int from = std::min(f, most);
            if (from <= int(sample.size()))
                fields.push_back(sample[size_t(from - 1)]);
            else if (takes.kinds.size() == 1 && !sample.empty())
                fields.push_back(sample.back());   // more of the same kind
            else
                fields.push_back(kind_sample(kind_of(takes, from), note, from));
        }
        auto first = [&](int n) {
            std::string v;
            for (int k = 0; k < n; ++k)
                v += (k == 0 ? "" : "/") + fields[size_t(k)];
            return v;
        };
        // An empty value that another form takes.
        bool empty_elsewhere = false;
        for (const TakesNote& other : note.takes)
            empty_elsewhere = empty_elsewhere || other.form == TakesNote::nothing || other.form == TakesNote::anything;
        // The counts: those listed taken, one more and one fewer refused (a
        // text, a file or a directory is one field, whatever it holds).
        const FieldKind::Kind first_kind = kind_of(takes, 1).kind;
        const bool one_text = takes.kinds.size() == 1 && (first_kind == FieldKind::text || first_kind == FieldKind::file ||
                                                          first_kind == FieldKind::directory);
        for (int n = 0; n <= most + 1 && !one_text; ++n) {
            const bool listed = count_taken(takes, n);
            if (n == 0 && !listed && empty_elsewhere)
                continue;
            expect(first(n), listed, why);
        }
        // The kinds, field by field, in a value of the most fields taken.
        int full = most;
        while (full > 0 && !count_taken(takes, full))
            --full;
        const std::string value = first(full);
        for (int f = 1; f <= full; ++f) {
            start_program_state();
            const FieldKind& kind = kind_of(takes, f);
            const std::string own = fields[size_t(f - 1)];
            const std::string field = full == 1 ? "" : " (field " + std::to_string(f) + ")";
            auto in_field = [&](const std::string& text) { return with_field(value, f, text); };
            switch (kind.kind) {
            case FieldKind::yes_no:
                for (const KeywordWord& w : keyword_words::yes_no) {
                    expect(in_field(w.word), true, why + field);
                    expect(in_field(std::string(w.word) + "x"), false, why + field);
                }
                break;
            case FieldKind::integer:
                if (!is_whole_text(own))
                    error(why + field + ": the sample " + own + " is no whole number");
                expect(in_field(own), true, why + field);
                expect(in_field(own + ".5"), false, why + field);
                expect(in_field(not_a_number), false, why + field);
                break;
            case FieldKind::number:
            case FieldKind::whole_part:
                if (own.find_first_of(".e") == std::string::npos)
                    error(why + field + ": the sample " + own + " is a whole number, which says nothing of fractions");
                expect(in_field(own), true, why + field);
                expect(in_field(not_a_number), false, why + field);
                if (kind.kind == FieldKind::whole_part && reader != nullptr) {
                    start_program_state();
                    argument_taken(note.keyword + "=" + in_field(own));
                    const std::string fraction = reader().text;
                    argument_taken(note.keyword + "=" + in_field(std::to_string(long(std::strtod(own.c_str(), nullptr)))));
                    if (reader().text != fraction)
                        error(why + field + ": " + code(note.keyword + "=" + in_field(own)) +
                              " does not read as its whole part, but as " + code(fraction));
                }
                break;
            case FieldKind::text:
                expect(in_field(repeated("a", kind.length)), true, why + field);
                expect(in_field(repeated("a", kind.length + 1)), false, why + field);
                break;
            case FieldKind::file:
                // With an extension of its own, so that none is kept from
                // the name before it; and a part between two "/" longer
                // than a name may have.
                expect(in_field(file_of_length(kind.length)), true, why + field);
                expect(in_field(file_of_length(kind.length + 1)), false, why + field);
                expect(in_field(repeated("a", file_name_part_limit - 1) + ".x"), false, why + field);
                break;
            case FieldKind::directory:
                expect(in_field("."), true, why + field);
                expect(in_field(directory_of_length(kind.length)), true, why + field);
                expect(in_field(directory_of_length(kind.length + 1)), false, why + field);
                expect(in_field("/dev/null"), false, why + field);
                expect(in_field("no-such-directory"), false, why + field);
                break;
            case FieldKind::hex:
                expect(in_field("1f"), true, why + field);
                expect(in_field("1g"), false, why + field);
                break;
            case FieldKind::word:
                if (own.empty())
                    error(why + field + ": no word is listed for the field");
                break;
            }
            if (kind.may_be_empty)
                expect(in_field(""), true, why + field + ", which may be empty");
        }
    }

    // A word alone (in field 1), or in its field of the note's sample.
    std::string word_value(int field, const std::string& word) const
    {
        return field == 1 ? word : with_field(note.sample, field, word);
    }

    void check_words()
    {
        start_program_state();
        std::set<std::string> listed;
        std::set<char> letters;
        for (int k = 0; k < keyword_word_list_count(); ++k) {
            const KeywordWordList& list = keyword_word_lists_begin()[k];
            if (note.keyword != list.keyword)
                continue;
            for (int w = 0; w < list.count; ++w) {
                const std::string word = list.words[w].word;
                listed.insert(word);
                letters.insert(word[0]);
                expect(word_value(list.field, word), true, "the word list");
                if (list.match == KeywordWordMatch::value_beginning)
                    expect(word_value(list.field, word + "zz"), true, "a value beginning with a listed word");
            }
        }
        if (note.keyword == "function")
            for (const TrigFnEntry& fn : trig_fn_table) {
                const std::string name = fn.name;
                if (expect(name, true, "the function list") && reader != nullptr &&
                    reader().text.compare(0, name.size() + 1, name + "/") != 0)
                    error(code("function=" + name) + " reads " + code(reader().text));
            }
        for (const WordNote& w : note.words) {
            letters.insert(w.word[0]);
            if (listed.count(w.word) != 0)
                continue;   // a gloss of a listed word
            for (int field = w.field; field <= w.last_field; ++field) {
                expect(word_value(field, w.word), true, "the word " + w.word);
                if (w.letter)
                    expect(word_value(field, w.word + "zz"), true, "a value beginning with the letter " + w.word);
            }
        }
        // One step past the words: a longer word, a letter not listed.
        for (int k = 0; k < keyword_word_list_count(); ++k) {
            const KeywordWordList& list = keyword_word_lists_begin()[k];
            if (note.keyword != list.keyword)
                continue;
            if (list.match == KeywordWordMatch::whole_value) {
                for (int w = 0; w < list.count; ++w) {
                    const std::string longer = std::string(list.words[w].word) + "x";
                    bool beginning = false;
                    for (int j = 0; j < keyword_word_list_count(); ++j) {
                        const KeywordWordList& other = keyword_word_lists_begin()[j];
                        if (note.keyword == other.keyword && other.match != KeywordWordMatch::whole_value &&
                            match_keyword_word(other, longer.c_str()) != nullptr)
                            beginning = true;
                    }
                    if (!beginning)
                        expect(word_value(list.field, longer), false, "a word that is not listed");
                }
            } else if (list.match == KeywordWordMatch::first_letter) {
                for (char c : std::string("xqkjzv"))
                    if (letters.count(c) == 0) {
                        expect(word_value(list.field, std::string(1, c)), false, "a letter that is not listed");
                        break;
                    }
            }
        }
    }

    void check_example(const ExampleNote& e)
    {
        {
            start_program_state();
            const std::string arguments = example_arguments(note.keyword, e.arguments);
            std::istringstream in(arguments);
            std::vector<std::string> list;
            for (std::string a; in >> a;)
                list.push_back(a);
            const std::string line = " (notes line " + std::to_string(e.line) + ")";
            bool taken = true;
            std::vector<SettingReading> before;
            for (size_t k = 0; k < list.size() && taken; ++k) {
                const bool last = k + 1 == list.size();
                if (last && note.keeps == KeywordNote::nothing)
                    before = all_readings();
                taken = argument_taken(list[k]);
                if (!taken && !(last && e.refused))
                    error("the example " + code(arguments) + line + ": " + code(list[k]) + " is refused");
                if (taken && last && e.refused)
                    error("the refused example " + code(arguments) + line + " is taken");
                if (taken && last && list[k].compare(0, note.keyword.size() + 1, note.keyword + "=") == 0)
                    seen_taken(list[k], before);
            }
            if (taken && !e.reading.empty()) {
                // "name=value" reads the setting of another keyword.
                std::string expected = e.reading;
                SettingReader read = reader;
                const size_t eq = e.reading.find('=');
                if (eq != std::string::npos && find_setting_reader(e.reading.substr(0, eq)) != nullptr) {
                    read = find_setting_reader(e.reading.substr(0, eq));
                    expected = e.reading.substr(eq + 1);
                }
                if (read == nullptr)
                    error("the example " + code(arguments) + line + " gives a reading, and the keyword keeps no setting");
                else if (read().text != expected)
                    error("the example " + code(arguments) + line + " reads " + code(read().text) + ", not " +
                          code(expected));
            }
        }
    }

    void check_probes()
    {
        for (const ProbeNote& probe : note.probes) {
            start_program_state();
            const std::string sample = note.keyword + "=" + probe.before + probe.sample + probe.after;
            if (!argument_taken(sample))
                continue;   // measuring the range says so
            seen_taken(sample, note.keeps == KeywordNote::nothing ? all_readings() : std::vector<SettingReading>{});
        }
    }

    void check_default()
    {
        if (note.keeps != KeywordNote::setting) {
            if (reader != nullptr)
                error("has a reader of its setting, and its note says it keeps none");
            return;
        }
        if (reader == nullptr) {
            error("no reader of its setting in tools/reference_docs/setting_readers.cpp");
            return;
        }
        if (changing_argument.empty() && other_value_taken)
            error("no value of its note changes its setting from " + code(start_up.text) +
                  ", so the reading of its default checks nothing");
        if (!start_up.value)
            return;
        // The default given again changes nothing, and undoes a change (but
        // a file name merges with the name before it).
        bool file_name = false;
        for (const TakesNote& t : note.takes)
            for (const FieldKind& k : t.kinds)
                file_name = file_name || k.kind == FieldKind::file;
        start_program_state();
        if (!changing_argument.empty() && !file_name)
            argument_taken(changing_argument);
        if (!argument_taken(note.keyword + "=" + start_up.text))
            error("its default " + code(note.keyword + "=" + start_up.text) + " is refused");
        else if (reader().text != start_up.text)
            error("its default " + code(note.keyword + "=" + start_up.text) + " reads back as " + code(reader().text));
    }
};

} // namespace

void check_keyword_note(const KeywordNote& note, std::vector<std::string>& errors)
{
    if (!note.same_as.empty())
        return;
    start_program_state();
    NoteCheck check{note, {}, nullptr, {}, {}, false};
    check.reader = find_setting_reader(note.keyword);
    for (const auto& reading : start_up_readings())
        if (reading.first == note.keyword)
            check.start_up = reading.second;
    // Each step in a program of its own, from the start-up settings; what
    // it learns comes back as lines: "E error", "C argument" (one that
    // changes the setting), "O" (a value other than the default taken).
    auto step = [&](const std::function<void(NoteCheck&)>& body) {
        const std::string out = run_isolated([&] {
            NoteCheck c = check;
            body(c);
            std::string text;
            for (const std::string& e : c.errors)
                text += "E " + e + "\n";
            if (!c.changing_argument.empty())
                text += "C " + c.changing_argument + "\n";
            if (c.other_value_taken)
                text += "O\n";
            return text;
        });
        for (const std::string& line : split_lines(out)) {
            if (line.rfind("E ", 0) == 0)
                errors.push_back(line.substr(2));
            else if (line.rfind("C ", 0) == 0 && check.changing_argument.empty())
                check.changing_argument = line.substr(2);
            else if (line == "O")
                check.other_value_taken = true;
            else if (line.rfind("! ", 0) == 0)
                errors.push_back(note.keyword + ": " + line.substr(2));
        }
    };
    for (const TakesNote& takes : note.takes)
        step([&](NoteCheck& c) { c.check_takes(takes); });
    step([](NoteCheck& c) { c.check_words(); });
    for (const ExampleNote& e : note.examples)
        step([&](NoteCheck& c) { c.check_example(e); });
    step([](NoteCheck& c) { c.check_probes(); });
    step([](NoteCheck& c) { c.check_default(); });
    // A start-up keyword is refused in a parameter entry.
    const KeywordRow* row = find_keyword_row(note.keyword.c_str());
    if (row != nullptr && row->startup_only)
        step([&](NoteCheck& c) {
            start_program_state();
            std::string argument = note.keyword + "=" + (c.start_up.value ? c.start_up.text : note.sample);
            std::vector<char> buffer(argument.begin(), argument.end());
            buffer.push_back('\0');
            if (process_keyword(buffer.data(), MODE_PAR_ENTRY) != CHANGE_REFUSED)
                c.error("start-up only, but " + code(argument) + " is taken in a parameter entry");
        });
}

// ---- The keyword reference ----

namespace {

std::string kind_phrase(const FieldKind& kind)
{
    switch (kind.kind) {
    case FieldKind::yes_no: return "yes or no";
    case FieldKind::integer: return "a whole number";
    case FieldKind::number: return "a number";
    case FieldKind::whole_part: return "a number (its whole part is kept)";
    case FieldKind::text: return "a text of at most " + std::to_string(kind.length) + " characters";
    case FieldKind::file:
        return "a file name of at most " + std::to_string(kind.length) + " characters, at most " +
               std::to_string(file_name_part_limit) + " between two \"/\"";
    case FieldKind::directory: return "an existing directory of at most " + std::to_string(kind.length) + " characters";
    case FieldKind::hex: return "a hexadecimal number";
    case FieldKind::word: return "a word below";
    }
    return "";
}

std::string kinds_phrase(const FieldKind& kind)
{
    switch (kind.kind) {
    case FieldKind::yes_no: return "yes/no words";
    case FieldKind::integer: return "whole numbers";
    case FieldKind::number: return "numbers";
    case FieldKind::whole_part: return "numbers (their whole parts are kept)";
    case FieldKind::text: return "texts of at most " + std::to_string(kind.length) + " characters";
    case FieldKind::file:
        return "file names of at most " + std::to_string(kind.length) + " characters, at most " +
               std::to_string(file_name_part_limit) + " between two \"/\"";
    case FieldKind::directory: return "existing directories";
    case FieldKind::hex: return "hexadecimal numbers";
    case FieldKind::word: return "words below";
    }
    return "";
}

// "3", "up to 10", "0, 4 or 6", "2 or more", "any number of".
std::string count_phrase(const TakesNote& takes)
{
    std::vector<int> counts = takes.counts;
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    if (takes.at_least == 0 && counts.empty())
        return "any number of";
    if (takes.at_least >= 0 && counts.empty())
        return std::to_string(takes.at_least) + " or more";
    bool run = counts.size() > 2;
    for (size_t k = 1; k < counts.size(); ++k)
        run = run && counts[k] == counts[k - 1] + 1;
    if (run && counts.front() == 0)
        return "up to " + std::to_string(counts.back());
    if (run)
        return std::to_string(counts.front()) + " to " + std::to_string(counts.back());
    std::string text;
    for (size_t k = 0; k < counts.size(); ++k)
        text += (k == 0 ? "" : k + 1 == counts.size() ? " or " : ", ") + std::to_string(counts[k]);
    if (takes.at_least >= 0)
        text += ", or " + std::to_string(takes.at_least) + " or more";
    return text;
}

std::string takes_phrase(const TakesNote& takes, const std::string& names)
{
    switch (takes.form) {
    case TakesNote::nothing: return "nothing (an empty value)";
    case TakesNote::anything: return "anything: the value is not checked";
    case TakesNote::words: return "one of the words below";
    case TakesNote::described: return takes.spec;
    case TakesNote::fields: break;
    }
    const std::string named = names.empty() ? "" : ", " + names;
    if (takes.kinds.size() == 1) {
        const FieldKind& kind = takes.kinds[0];
        const std::string empty = kind.may_be_empty ? " (a field may be empty)" : "";
        if (takes.counts.size() == 1 && takes.counts[0] == 1 && takes.at_least < 0)
            return kind_phrase(kind) + empty + named;
        return count_phrase(takes) + " " + kinds_phrase(kind) + empty + named;
    }
    std::string kinds;
    for (size_t k = 0; k < takes.kinds.size(); ++k)
        kinds += (k == 0 ? "" : ", ") + kind_phrase(takes.kinds[k]) + (takes.kinds[k].may_be_empty ? " or empty" : "");
    return count_phrase(takes) + " fields" + named + ": " + kinds;
}

// The words a keyword takes: its word lists (with the glosses the note
// gives them) and the words of its note, field by field.
std::vector<std::string> words_lines(const KeywordNote& note)
{
    std::vector<std::string> lines;
    std::set<std::string> listed;
    auto gloss_of = [&](const std::string& word, int field) {
        for (const WordNote& w : note.words)
            if (w.word == word && w.field == field && !w.gloss.empty())
                return " (" + w.gloss + ")";
        return std::string();
    };
    auto lead_of = [](int field, const std::string& lead, int last = 0) {
        if (last > field)
            return "Fields " + std::to_string(field) + " to " + std::to_string(last) + ", " + lead;
        return field > 1 ? "Field " + std::to_string(field) + ", " + lead : capitalised(lead);
    };
    const KeywordWordList* lists = keyword_word_lists_begin();
    for (int k = 0; k < keyword_word_list_count(); ++k) {
        const KeywordWordList& list = lists[k];
        if (note.keyword != list.keyword)
            continue;
        std::string words;
        for (int w = 0; w < list.count; ++w) {
            words += (w == 0 ? "" : ", ") + code(list.words[w].word) + gloss_of(list.words[w].word, list.field);
            listed.insert(list.words[w].word);
        }
        std::string lead;
        switch (list.match) {
        case KeywordWordMatch::whole_value: lead = "words: "; break;
        case KeywordWordMatch::value_beginning: lead = "a value beginning with: "; break;
        case KeywordWordMatch::first_letter: lead = "by the first letter: "; break;
        }
        lines.push_back(lead_of(list.field, lead) + words + ".");
    }
    if (note.keyword == "function") {
        std::string names;
        for (const TrigFnEntry& fn : trig_fn_table)
            names += (names.empty() ? "" : ", ") + code(fn.name);
        lines.push_back("Words, in each field: " + names + ".");
    }
    // The note's own words, by field and by whether the first letter counts.
    for (int field = 1; field <= KEYWORD_REALS; ++field)
        for (int last = field; last <= KEYWORD_REALS; ++last)
            for (bool letter : {false, true}) {
                std::string words;
                for (const WordNote& w : note.words)
                    if (w.field == field && w.last_field == last && w.letter == letter && listed.count(w.word) == 0)
                        words += (words.empty() ? "" : ", ") + code(w.word) + (w.gloss.empty() ? "" : " (" + w.gloss + ")");
                if (!words.empty())
                    lines.push_back(lead_of(field, letter ? "by the first letter: " : "words: ", last) + words + ".");
            }
    return lines;
}

// The words of the yes/no rule, "`yes`, `y`, `no` and `n`".
std::string yes_no_words()
{
    std::string words;
    const int n = int(sizeof keyword_words::yes_no / sizeof keyword_words::yes_no[0]);
    for (int k = 0; k < n; ++k)
        words += (k == 0 ? "" : k + 1 == n ? " and " : ", ") + code(keyword_words::yes_no[k].word);
    return words;
}

// The keywords whose values keep their case.
std::string file_keywords()
{
    std::string names;
    for (int k = 0; k < keyword_row_count(); ++k) {
        const char* name = keyword_rows_begin()[k].name;
        if (keyword_value_names_file(name))
            names += (names.empty() ? "" : ", ") + code(name);
    }
    return names;
}

std::string keyword_intro()
{
    return "Every setting is an argument `keyword=value`, on the command line, in `kvsetup.ini`, in a command\n"
           "file named by `@file`, or in a parameter entry (`@file.par/entry`). A value of several fields\n"
           "separates them by `/` (`corners=-2/2/-1.5/1.5`). Keyword names and values are read in lower case,\n"
           "except the values of " + file_keywords() + ", which name files, and of `colors` and `comment`.\n"
           "A yes/no value is one of the words " + yes_no_words() + "; any other word is refused.\n"
           "A value the keyword does not take is refused with the box \"Oops. I couldn't understand the\n"
           "argument\". In a `batch=yes` run the refusal is said on standard error; one of the command line,\n"
           "or of a command file or parameter entry it names, ends the run with exit status 2, and a line of\n"
           "`kvsetup.ini` that is refused is said with the file's name and line and left out. Keywords marked\n"
           "*start-up only* are refused in every parameter entry, also in one named on the command line.\n"
           "\n"
           "What each keyword takes is checked by running it: the kinds and numbers of its fields, its words\n"
           "and its examples. The ranges are measured by running each keyword: they are the values at which\n"
           "the program starts refusing. The defaults are the program's settings as it starts, before\n"
           "`kvsetup.ini` and the command line are read. A line \"Tried:\" says what the keyword does to the\n"
           "pictures: the images it names are drawn with the program in a `batch=yes` run of their own,\n"
           "at 64 x 48 unless it says otherwise, and compared. The fractal types that `type` takes are listed\n"
           "in [types.md](types.md).\n";
}

// The default of a note: its start-up reading, and with the sphere on.
std::string default_sentence(const KeywordNote& note, std::vector<std::string>& errors)
{
    if (note.keeps == KeywordNote::job)
        return "";
    if (note.keeps == KeywordNote::nothing)
        return "Keeps no setting.";
    SettingReading reading;
    bool found = false;
    for (const auto& r : start_up_readings())
        if (r.first == note.keyword) {
            reading = r.second;
            found = true;
        }
    if (!found)
        return "";   // the check names the missing reader
    std::string text = "Default: " + (reading.value ? code(reading.text.empty() ? "" : reading.text) : reading.text);
    if (reading.value && reading.text.empty())
        text = "Default: empty";
    if (!note.sphere_default.empty()) {
        // The defaults the 3D screens give when they switch the sphere on.
        const std::string sphere = run_isolated([&] {
            start_program_state();
            threed_settings.sphere = 1;
            reset_3d_defaults();
            return find_setting_reader(note.keyword)().text;
        });
        std::string part = note.sphere_default;
        part.replace(part.find("{}"), 2, code(sphere));
        text += "; " + part;
    }
    if (!note.default_note.empty())
        text += "; " + note.default_note;
    (void)errors;
    return sentence(text);
}

} // namespace

std::string keyword_reference(const KeywordNotes& notes, std::vector<std::string>& errors)
{
    start_program_state();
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
    // Every reader is a keyword's.
    for (const std::string& name : setting_reader_names())
        if (in_table.count(name) == 0)
            errors.push_back("the setting reader " + name + " names no keyword of the keyword table");

    std::ostringstream out;
    out << "# Keyword reference\n\n"
        << "<!-- Made by tools/reference_docs from the keyword table, the keywords' word lists, the ranges\n"
        << "     their handlers accept, the settings the program starts with and\n"
        << "     tools/reference_docs/keyword_notes.txt. Do not edit: change the notes or the code and run\n"
        << "     `make docs`. -->\n\n"
        << wrapped(keyword_intro(), 100) << "\n";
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
            check_keyword_note(n, errors);
            out << " — " << sentence(n.means) << "\n";
            std::string takes;
            for (size_t k = 0; k < n.takes.size(); ++k)
                takes += (k == 0 ? "" : "; or ") + takes_phrase(n.takes[k], n.fields);
            out << "  " << sentence("Takes " + takes) << "\n";
            for (const ProbeNote& probe : n.probes) {
                // Measured in a copy of the program: "R range" or "E error".
                const std::string measured = run_isolated([&] {
                    MeasuredRange range;
                    std::string error;
                    if (!measure_range(n.keyword, probe, range, error))
                        return "E " + error;
                    return "R " + describe_range(range);
                });
                if (measured.rfind("R ", 0) != 0) {
                    errors.push_back(measured.rfind("E ", 0) == 0 ? measured.substr(2) : n.keyword + ": " + measured);
                    continue;
                }
                const std::string text = measured.substr(2);
                if (!text.empty())
                    out << "  Range" << (probe.label.empty() ? "" : ", " + probe.label) << ": " << text << ".\n";
            }
            for (const std::string& line : words_lines(n))
                out << "  " << line << "\n";
            for (const ExampleNote& e : n.examples) {
                const std::string arguments = example_arguments(n.keyword, e.arguments);
                std::string line = (e.refused ? "Refused: " : "For example ") + code(arguments);
                if (!e.reading.empty())
                    line += ", which gives " + code(e.reading);
                if (!e.gloss.empty())
                    line += ": " + e.gloss;
                out << "  " << sentence(line) << "\n";
            }
            const std::string default_text = default_sentence(n, errors);
            if (!default_text.empty())
                out << "  " << default_text << "\n";
            for (const EffectClaim& claim : effect_claims())
                if (n.keyword == claim.keyword)
                    out << "  Tried: " << claim.said << "\n";
        }
    }
    for (const EffectClaim& claim : effect_claims())
        if (by_name.count(claim.keyword) == 0)
            errors.push_back(std::string("the effect claim of ") + claim.keyword + " names no keyword of the notes");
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

// The type that type=name chooses; "" when it is refused.
std::string type_chosen_by(const std::string& name)
{
    return run_isolated([&] {
        start_program_state();
        return argument_taken("type=" + name) ? std::string(current_type_entry->name) : std::string();
    });
}

const char* const type_intro =
    "`type=NAME` chooses what is drawn, with its default view and parameters unless `corners`,\n"
    "`center-mag` or `params` came before it (`params=a/b/...` sets the parameters in the order of the\n"
    "table, the fields left out set to 0 rather than to the type's defaults; `function=f1/f2/...` the\n"
    "functions). A name beginning with `*` is the floating-point twin of the type of the same name;\n"
    "which of the two draws is chosen by `float`: `float=yes` draws a\n"
    "fixed-point type through its twin, and `float=no` (the default) draws a `*` type that has a twin\n"
    "through the twin (SOFTWARE compute in floating point done in software).LONE A trailing `*` is dropped\n"
    "(`julia*` is `julia`). Types marked \"not in the type list\" are not offered by the type chooser\n"
    "but are taken by `type`.\n"
    "\n"
    "The functions are chosen among `sin`, `cos`, `sinh`, `cosh`, `exp`, `log`, `sqr` and the other\n"
    "names of the function list; the default shown is the one `type=` gives. A parameter marked\n"
    "\"(whole number)\" shows on the screens and in the dialogs as the whole number its drawing uses:\n"
    "its whole part, truncated toward zero (`params=2.5` draws and shows 2, `params=-2.5` -2), or the\n"
    "value the drawing writes back (a switch that any value but 0 turns on shows 1). The count of\n"
    "intervals of `dynamic` and `mandelcloud` is the one exception: it shows its whole part too, but\n"
    "draws with the value given (`params=2.5` lays a grid of 2.5 intervals, `params=-0.5` joins the\n"
    "points of a grid of 0.5), which the form's Enter keeps. The keywords are listed in\n"
    "[keywords.md](keywords.md).\n";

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
               intro.replace(at, 8, names.empty() ? std::string("none") : names);
               // The "*" rows without a twin, and what their names without
               // "*" choose.
               std::string lone;
               for (int16_t k = 0; k < num_fractal_types; ++k) {
                   const FractalTypeEntry& row = fractalspecific[k];
                   if (row.name[0] != '*' || row.float_twin >= 0)
                       continue;
                   const std::string chosen = type_chosen_by(row.name + 1);
                   const std::string plain = "`type=" + std::string(row.name + 1) + "`";
                   lone += " " + code(row.name) + " has no twin" +
                           (chosen == row.name ? std::string(": ") + plain + " chooses it too."
                            : chosen.empty()   ? ": only its whole name chooses it (" + plain + " is refused)."
                                               : ": only its whole name chooses it (" + plain + " chooses " + code(chosen) + ").");
               }
               intro.replace(intro.find("LONE"), 4, lone);
               return wrapped(intro, 100);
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
            if (row.name[0] == '*' && row.float_twin < 0) {
                const std::string chosen = type_chosen_by(row.name + 1);
                const std::string plain = "`type=" + std::string(row.name + 1) + "`";
                arithmetic += chosen == row.name ? "; no twin: " + plain + " chooses it too"
                              : "; no twin: chosen by its whole name only (" + plain + " " +
                                    (chosen.empty() ? "is refused)" : "chooses " + code(chosen) + ")");
            }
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
                draws = "the IFS named by `ifsfile` and `ifs`; an entry marked (3D) is drawn in three dimensions, "
                        "turned by `rotation`";
            if (draws.empty())
                draws = first_sentence(family.paragraph);
            if (row.fractal_flags & FT_3D_PARAMS)
                draws += "; keeps its 3D view (`rotation`, `perspective`, `xyshift`, the glasses) in parameter "
                         "entries and saved images";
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
