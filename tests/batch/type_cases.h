// The types of the type table as batch runs choose them: type= alone, and
// the formula, L-system and IFS types with a shipped file and entry (each
// of them a case).  One case a type, named t<row>_<name>.
#pragma once
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "formulas/type_table.h"

namespace {

struct TypeCase {
    std::string type;
    std::string args;    // the file and entry of the types that need them
    std::string label;   // the case's name
};

std::ostream& operator<<(std::ostream& out, const TypeCase& c) { return out << c.type << " " << c.args; }

// The shipped entries, file by file.  KelvNoInit is left out: a formula
// without an initialisation part starts each pixel from the z the previous
// pixel left, and once one pixel has escaped this one escapes at once
// everywhere (one colour by the formula's own text).
const char* const formula_entries[] = {"KelvQuad",      "KelvMandJul", "KelvTrigMix",  "KelvInverse",
                                       "KelvRounding",  "KelvFunctions", "KelvDust",   "KelvChecker",
                                       "KelvBranches",  "KelvPower"};
const char* const lsystem_entries[] = {"kv_snowflake", "kv_weed", "kv_square_curve"};
const char* const ifs_entries[] = {"kv_triangle", "kv_dragon", "kv_carpet"};

std::string case_label(int index, const std::string& type, const std::string& entry)
{
    char head[8];
    std::snprintf(head, sizeof head, "t%03d_", index);
    std::string label = head;
    for (char c : type + (entry.empty() ? "" : "_" + entry))
        label += std::isalnum(static_cast<unsigned char>(c)) ? c : c == '*' ? 'F' : '_';
    return label;
}

std::vector<TypeCase> every_type()
{
    std::vector<TypeCase> out;
    for (int i = 0; i < num_fractal_types && fractalspecific[i].name != nullptr; ++i) {
        const std::string type = fractalspecific[i].name;
        auto add = [&](const std::string& args, const std::string& entry) {
            out.push_back({type, args, case_label(i, type, entry)});
        };
        if (type == "formula" || type == "*formula") {
            for (const char* e : formula_entries)
                add(std::string("formulafile=kelvaron.frm formulaname=") + e, e);
        } else if (type == "lsystem") {
            for (const char* e : lsystem_entries)
                add(std::string("lfile=kelvaron.l lname=") + e, e);
        } else if (type == "ifs" || type == "*ifs3d") {
            for (const char* e : ifs_entries)
                add(std::string("ifsfile=kelvaron.ifs ifs=") + e, e);
        } else {
            add("", "");
        }
    }
    return out;
}

// A word the shell passes through unchanged.
[[maybe_unused]] std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace
