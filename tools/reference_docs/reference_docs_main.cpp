// reference_docs: makes the keyword and type references from the program's
// tables.
//   reference_docs --write SOURCE_DIR   writes docs/keywords.md and docs/types.md
//   reference_docs --check SOURCE_DIR   exit 1 when a committed file is not what
//                                       the tool makes, or lacks a keyword or type
//   reference_docs --print SOURCE_DIR   writes both to standard output, even
//                                       with problems (while notes are written)
// Both read SOURCE_DIR/tools/reference_docs/keyword_notes.txt and
// SOURCE_DIR/data/help/*.hsrc, and exit 1 (naming the problem) when a keyword
// of the table has no note, a note names no keyword, a range cannot be
// measured, a claim of a note does not hold when its keyword is run (run it
// where the data files are, as the build directory has them), or a claim of
// what a keyword does to the pictures does not hold when the built program
// pelgrave (beside the tool, or in the directory above it) draws them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/replace/replace.h"
#include "tools/reference_docs/effect_claims.h"
#include "tools/reference_docs/reference_docs.h"

namespace {

bool read_file(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Through a copy renamed over the target.
bool write_file(const std::filesystem::path& path, const std::string& text)
{
    std::string copy;
    FILE* out = create_replacement_copy(path.c_str(), copy, "reference.tmp");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        discard_replacement_copy(copy.c_str());
        return false;
    }
    return commit_replacement_copy(copy.c_str(), path.c_str()) == 0;
}

// The first line where the two texts differ (1-based), 0 when equal.
int first_difference(const std::string& a, const std::string& b)
{
    if (a == b)
        return 0;
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(x, la));
        const bool more_b = bool(std::getline(y, lb));
        if (!more_a || !more_b || la != lb)
            return line;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--write" && mode != "--check" && mode != "--print") {
        std::fprintf(stderr, "usage: reference_docs --write|--check|--print SOURCE_DIR\n");
        return 1;
    }
    const bool write = mode == "--write";
    const std::filesystem::path root = argv[2];

    std::vector<std::string> errors;
    std::string notes_text;
    const std::filesystem::path notes_path = root / "tools/reference_docs/keyword_notes.txt";
    if (!read_file(notes_path, notes_text)) {
        std::fprintf(stderr, "reference_docs: cannot read %s\n", notes_path.c_str());
        return 1;
    }
    std::vector<HelpSourceFile> help;
    std::vector<std::filesystem::path> help_paths;
    for (const auto& entry : std::filesystem::directory_iterator(root / "data/help"))
        if (entry.path().extension() == ".hsrc")
            help_paths.push_back(entry.path());
    std::sort(help_paths.begin(), help_paths.end());
    for (const auto& path : help_paths) {
        std::string text;
        if (!read_file(path, text)) {
            std::fprintf(stderr, "reference_docs: cannot read %s\n", path.c_str());
            return 1;
        }
        help.push_back(HelpSourceFile{path.filename().string(), text});
    }

    reference_docs::start_program_state();
    const reference_docs::KeywordNotes notes = reference_docs::parse_keyword_notes(notes_text, errors);
    const std::string keywords = reference_docs::keyword_reference(notes, errors);
    const std::string types = reference_docs::type_reference(help, errors);
    // What the keywords do to the pictures, drawn by the built program.
    for (const std::string& e : reference_docs::check_effect_claims(reference_docs::built_program()))
        errors.push_back(e);
    for (const std::string& e : errors)
        std::fprintf(stderr, "reference_docs: %s\n", e.c_str());
    if (mode == "--print") {
        std::fwrite(keywords.data(), 1, keywords.size(), stdout);
        std::fwrite(types.data(), 1, types.size(), stdout);
        return errors.empty() ? 0 : 1;
    }
    if (!errors.empty())
        return 1;

    const struct {
        const char* name;
        const std::string& text;
        std::vector<std::string> (*not_listed)(const std::string&);
    } outputs[] = {{"docs/keywords.md", keywords, reference_docs::keywords_not_listed},
                   {"docs/types.md", types, reference_docs::types_not_listed}};
    int status = 0;
    for (const auto& o : outputs) {
        const std::filesystem::path path = root / o.name;
        if (write) {
            if (!write_file(path, o.text)) {
                std::fprintf(stderr, "reference_docs: cannot write %s\n", path.c_str());
                status = 1;
            }
            continue;
        }
        std::string committed;
        if (!read_file(path, committed)) {
            std::fprintf(stderr, "reference_docs: %s is missing\n", o.name);
            status = 1;
            continue;
        }
        for (const std::string& name : o.not_listed(committed)) {
            std::fprintf(stderr, "reference_docs: %s does not list %s\n", o.name, name.c_str());
            status = 1;
        }
        if (const int line = first_difference(committed, o.text); line != 0) {
            std::fprintf(stderr, "reference_docs: %s differs from what the tool makes from line %d on; "
                                 "run `make docs` (or build the target docs) and commit it\n",
                         o.name, line);
            status = 1;
        }
    }
    return status;
}
