// The committed keyword reference against the program: every range it gives
// is taken at its edges and refused one step past them, every word and
// example it gives is taken (every refused one refused), and every default
// it gives is the program's setting at start-up.  A check, a word list or a
// default of the program that changes while docs/keywords.md stays as it
// was fails here (and ReferenceDocs.committed says to make the file again).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_file.h"
#include "tools/reference_docs/effect_claims.h"
#include "tools/reference_docs/reference_docs.h"
#include "tools/reference_docs/setting_readers.h"

namespace {


// One keyword's entry: its name and the lines below its first.
struct Entry {
    std::string keyword;
    std::vector<std::string> lines;
};

std::vector<Entry> reference_entries()
{
    std::vector<Entry> entries;
    std::istringstream in(read_source_file("docs/keywords.md"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("- **`", 0) == 0) {
            const size_t end = line.find("`**", 5);
            entries.push_back(Entry{line.substr(5, end - 5), {}});
        } else if (!entries.empty() && line.rfind("  ", 0) == 0) {
            entries.back().lines.push_back(line.substr(2));
        }
    }
    return entries;
}

// The texts between backquotes.
std::vector<std::string> quoted(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t at = text.find('`'); at != std::string::npos;) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('`', end + 1);
    }
    return out;
}

const std::map<std::string, reference_docs::KeywordNote>& notes()
{
    static const std::map<std::string, reference_docs::KeywordNote> by_name = [] {
        std::vector<std::string> errors;
        std::map<std::string, reference_docs::KeywordNote> out;
        for (const auto& n : reference_docs::parse_keyword_notes(
                 read_source_file("tools/reference_docs/keyword_notes.txt"), errors).keywords)
            out[n.keyword] = n;
        EXPECT_EQ(errors, std::vector<std::string>{});
        return out;
    }();
    return by_name;
}

// The arguments taken from the start-up settings, in a copy of the program:
// "taken", or the first one refused.
std::string outcome(const std::string& arguments)
{
    return reference_docs::run_isolated([&] {
        reference_docs::start_program_state();
        std::string refused;
        return reference_docs::arguments_taken(arguments, &refused) ? std::string("taken") : refused;
    });
}

std::string number_text(long double v, bool real)
{
    char text[48];
    if (real)
        std::snprintf(text, sizeof text, "%.17g", double(v));
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    return text;
}

class KeywordReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference_docs::start_program_state();
        entries_ = reference_entries();
        ASSERT_GT(entries_.size(), 100u);
    }
    std::vector<Entry> entries_;
};

TEST_F(KeywordReference, RangesAreTakenAtTheirEdgesAndRefusedOneStepPast)
{
    int edges = 0;
    for (const Entry& e : entries_)
        for (const std::string& line : e.lines) {
            if (line.rfind("Range", 0) != 0)
                continue;
            // "Range[, label]: text."
            const size_t colon = line.find(": ");
            const std::string label = line.compare(0, 7, "Range, ") == 0 ? line.substr(7, colon - 7) : "";
            std::string text = line.substr(colon + 2);
            text.pop_back();
            const auto& probes = notes().at(e.keyword).probes;
            const reference_docs::ProbeNote* probe = nullptr;
            for (const auto& p : probes)
                if (p.label == label)
                    probe = &p;
            ASSERT_NE(probe, nullptr) << e.keyword << ": no probe of the notes for " << line;
            bool has_low = false, has_high = false;
            long double low = 0, high = 0;
            // "low to high", "at least low", "at most high", and after ", " a
            // word on the numbers.
            text = text.substr(0, text.find(", "));
            if (text.rfind("at least ", 0) == 0) {
                has_low = true;
                low = std::strtold(text.c_str() + 9, nullptr);
            } else if (text.rfind("at most ", 0) == 0) {
                has_high = true;
                high = std::strtold(text.c_str() + 8, nullptr);
            } else {
                const size_t to = text.find(" to ");
                ASSERT_NE(to, std::string::npos) << e.keyword << ": " << line;
                has_low = has_high = true;
                low = std::strtold(text.substr(0, to).c_str(), nullptr);
                high = std::strtold(text.substr(to + 4).c_str(), nullptr);
            }
            auto value = [&](long double v) {
                return e.keyword + "=" + probe->before + number_text(v, probe->real) + probe->after;
            };
            auto past = [&](long double v, int direction) {
                return probe->real ? (long double)std::nextafter(double(v), direction * HUGE_VAL) : v + direction;
            };
            if (has_low) {
                EXPECT_EQ(outcome(value(low)), "taken") << line;
                EXPECT_EQ(outcome(value(past(low, -1))), value(past(low, -1))) << line << ": one step below";
                ++edges;
            }
            if (has_high) {
                EXPECT_EQ(outcome(value(high)), "taken") << line;
                EXPECT_EQ(outcome(value(past(high, 1))), value(past(high, 1))) << line << ": one step above";
                ++edges;
            }
        }
    EXPECT_GT(edges, 100);
}

TEST_F(KeywordReference, EveryWordAndExampleIsTakenAndEveryRefusedOneRefused)
{
    int words = 0, examples = 0;
    for (const Entry& e : entries_)
        for (const std::string& line : e.lines) {
            // "Words: ...", "By the first letter: ...", "A value beginning
            // with: ...", "Field N, ...", "Fields N to M, ...", "Words, in
            // each field: ...".
            const bool in_field = line.rfind("Field ", 0) == 0 || line.rfind("Fields ", 0) == 0;
            if (line.rfind("Words", 0) == 0 || line.rfind("By the first letter", 0) == 0 ||
                line.rfind("A value beginning with", 0) == 0 || in_field) {
                const int field = in_field ? std::atoi(line.c_str() + line.find(' ') + 1) : 1;
                const std::string sample = notes().at(e.keyword).sample;
                for (const std::string& word : quoted(line)) {
                    const std::string value = field == 1 ? word : reference_docs::with_field(sample, field, word);
                    EXPECT_EQ(outcome(e.keyword + "=" + value), "taken") << line;
                    ++words;
                }
                continue;
            }
            const bool refused = line.rfind("Refused: `", 0) == 0;
            if (!refused && line.rfind("For example `", 0) != 0)
                continue;
            const std::vector<std::string> parts = quoted(line);
            ASSERT_FALSE(parts.empty()) << line;
            const std::string& arguments = parts[0];
            ++examples;
            if (refused) {
                // The last argument is the refused one.
                const size_t blank = arguments.find_last_of(' ');
                EXPECT_EQ(outcome(arguments), blank == std::string::npos ? arguments : arguments.substr(blank + 1))
                    << line;
                continue;
            }
            // ", which gives `reading`": this keyword's setting, or
            // another's ("name=value").
            std::string reader = e.keyword, reading;
            if (line.find(", which gives `") != std::string::npos) {
                reading = parts[1];
                const size_t eq = reading.find('=');
                if (eq != std::string::npos && reference_docs::find_setting_reader(reading.substr(0, eq)) != nullptr) {
                    reader = reading.substr(0, eq);
                    reading = reading.substr(eq + 1);
                }
            }
            const std::string out = reference_docs::run_isolated([&] {
                reference_docs::start_program_state();
                std::string first_refused;
                if (!reference_docs::arguments_taken(arguments, &first_refused))
                    return "refused " + first_refused;
                const reference_docs::SettingReader read = reference_docs::find_setting_reader(reader);
                return reading.empty() ? std::string("taken") : read == nullptr ? "no setting" : read().text;
            });
            EXPECT_EQ(out, reading.empty() ? "taken" : reading) << line;
        }
    EXPECT_GT(words, 100);
    EXPECT_GT(examples, 50);
}

TEST_F(KeywordReference, DefaultsAreTheSettingsTheProgramStartsWith)
{
    std::map<std::string, reference_docs::SettingReading> start_up;
    for (const auto& r : reference_docs::start_up_readings())
        start_up[r.first] = r.second;
    int defaults = 0;
    for (const Entry& e : entries_) {
        bool stated = false;
        for (const std::string& line : e.lines) {
            if (line == "Keeps no setting.") {
                stated = true;
                EXPECT_EQ(reference_docs::find_setting_reader(e.keyword), nullptr) << e.keyword;
                continue;
            }
            if (line.rfind("Default: ", 0) != 0)
                continue;
            stated = true;
            ++defaults;
            ASSERT_EQ(start_up.count(e.keyword), 1u) << e.keyword << " keeps no setting, and says " << line;
            const reference_docs::SettingReading& reading = start_up.at(e.keyword);
            const std::string text = line.substr(9);
            if (text[0] == '`') {
                // A value: the program's own, which given again changes nothing.
                const std::string value = quoted(text)[0];
                EXPECT_TRUE(reading.value) << line;
                EXPECT_EQ(value, reading.text) << e.keyword << ": the reference says " << line;
                const std::string out = reference_docs::run_isolated([&] {
                    reference_docs::start_program_state();
                    if (!reference_docs::argument_taken(e.keyword + "=" + value))
                        return std::string("refused");
                    return reference_docs::find_setting_reader(e.keyword)().text;
                });
                EXPECT_EQ(out, value) << e.keyword << "=" << value;
            } else {
                // A description ("empty" for an empty value), up to ";" or the end.
                const size_t end = text.find(';');
                const std::string said = end == std::string::npos ? text.substr(0, text.size() - 1) : text.substr(0, end);
                EXPECT_EQ(said, reading.value && reading.text.empty() ? "empty" : reading.text) << e.keyword;
            }
        }
        // A keyword that keeps a setting says its default.
        if (!stated && notes().count(e.keyword) != 0 && notes().at(e.keyword).same_as.empty()) {
            EXPECT_EQ(reference_docs::find_setting_reader(e.keyword), nullptr) << e.keyword << " says no default";
        }
    }
    EXPECT_GT(defaults, 100);
}

// "Tried: ..." says what a keyword does to the pictures: every such line of
// the committed reference is a claim of the tool, and the built program,
// drawing what it names, does what it says.
TEST_F(KeywordReference, WhatEveryKeywordIsTriedWithHolds)
{
    const std::string program = reference_docs::built_program();
    ASSERT_FALSE(program.empty());
    int tried = 0;
    for (const Entry& e : entries_)
        for (const std::string& line : e.lines) {
            if (line.rfind("Tried: ", 0) != 0)
                continue;
            ++tried;
            bool claimed = false;
            for (const reference_docs::EffectClaim& c : reference_docs::effect_claims())
                claimed = claimed || (e.keyword == c.keyword && line.substr(7) == c.said);
            EXPECT_TRUE(claimed) << e.keyword << ": no claim of the tool says " << line;
        }
    EXPECT_EQ(tried, int(reference_docs::effect_claims().size()));
    EXPECT_EQ(reference_docs::check_effect_claims(program), std::vector<std::string>{});
}

} // namespace
