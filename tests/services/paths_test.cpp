/*
 * Checks how a typed path is merged into a current one, and how a path is split into its name and
 * extension. The merge cases depend on which directories exist and on the working directory, so
 * in_scratch_dir builds a real tree in a child process and run_cases changes directory before each
 * call. Each row is data in a table, and mismatches come back as text, with an empty string
 * meaning success. The last test needs no files, because it only examines strings.
 */
#include "services/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

// Runs body in a child process whose working directory is a fresh scratch
// directory holding images/old.par, images/readme, images/sub/ and
// images/dotted.d/.  body gets the scratch directory's absolute path and
// returns "" when its checks held, else what went wrong.
template <class Body>
void in_scratch_dir(Body body)
{
    // The working directory belongs to the whole process, so the chdir calls in run_cases must
    // stay inside this child.
    test_support::in_scratch_process("paths", [&](const std::string& root) {
        std::filesystem::create_directories(root + "/images/sub");
        std::filesystem::create_directories(root + "/images/dotted.d");
        // The stream is a temporary that closes at the end of the statement, so the file exists on
        // disk before body runs.
        std::ofstream(root + "/images/old.par") << "x";
        std::ofstream(root + "/images/readme") << "x";
        return body(root);
    });
}

struct Case {
    std::string cwd;        // relative to the scratch directory
    std::string current;    // "@" stands for the scratch directory
    std::string typed;
    int16_t mode;
    std::string expected;
    // In the tables 1 goes with a typed directory and -1 with a missing one, except in mode 2 or
    // for a bare name found in the working directory; the rest give 0.
    int16_t result;
};

std::string expand(std::string text, const std::string& root)
{
    // Each search starts again at the front, so root must not contain "@" itself or the loop would
    // not end.
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    return text;
}

std::string run_cases(const std::string& root, const std::vector<Case>& cases)
{
    std::string failures;
    for (const Case& c : cases) {
        // The path is built from the absolute root, so a row does not depend on where the previous
        // one left the process.
        if (chdir((root + "/" + c.cwd).c_str()) != 0) return "chdir " + c.cwd;
        // combine_path_names overwrites this buffer with the merged path, so each row starts from
        // a fresh copy.
        char current[path_buffer_size];
        std::snprintf(current, sizeof current, "%s", expand(c.current, root).c_str());
        const std::string typed = expand(c.typed, root);
        int16_t result = combine_path_names(current, typed.c_str(), c.mode);
        const std::string expected = expand(c.expected, root);
        // Failures accumulate, so one run reports every bad row; the inputs are printed with "@"
        // unexpanded, as they stand in the table.
        if (current != expected || result != c.result)
            failures += "[" + c.current + "] + [" + c.typed + "] mode " + std::to_string(c.mode) + " in " + c.cwd +
                        ": got [" + current + "] " + std::to_string(result) + ", expected [" + expected + "] " +
                        std::to_string(c.result) + "\n";
    }
    return failures;
}

}  // namespace

// A result of -1 still comes with a merged path: "new" over "@/gone/old.par" gives
// "@/gone/new.par".
TEST(CombinePathNames, MergesTypedPathsIntoTheCurrentOne)
{
    in_scratch_dir([](const std::string& root) {
        return run_cases(root, {
            // The current extension stays when the new name has none.
            {".", "@/images/old.par", "new", 0, "@/images/new.par", 0},
            {".", "@/gone/old.par", "new", 0, "@/gone/new.par", -1},
            {".", "@/images/old.par", "x.gif", 0, "@/images/x.gif", 0},
            {".", "@/images/old.par", ".gif", 0, "@/images/old.gif", 0},
            // Directories (with or without a trailing separator, or "\").
            {".", "@/images/old.par", "@/images/sub", 0, "@/images/sub/old.par", 1},
            {".", "@/images/old.par", "@/images/sub/", 0, "@/images/sub/old.par", 1},
            {".", "@/images/old.par", "@\\images\\sub\\", 0, "@/images/sub/old.par", 1},
            {".", "@/images/old.par", "@/images/dotted.d", 0, "@/images/dotted.d/old.par", 1},
            {".", "@/images/old.par", "@/images/sub/new.gif", 0, "@/images/sub/new.gif", 0},
            {".", "@/images/old.par", "@/missing/new.gif", 0, "@/missing/new.gif", -1},
            {".", "@/images/old.par", "@/missing/new.gif", 1, "@/missing/new.gif", -1},
            // Mode 2 ignores the new directory and never reports it missing.
            {".", "@/images/old.par", "@/missing/new.gif", 2, "@/images/new.gif", 0},
            {".", "@/images/old.par", "@/images/sub/", 2, "@/images/old.par", 1},
            {".", "@/gone/old.par", "new", 2, "@/gone/new.par", 0},
            // Bare names are looked for in the current directory.
            {"images", "@/gone/old.par", "readme", 0, "@/gone/readme.par", 0},
            {"images", "@/gone/old.par", "sub", 0, "sub/old.par", 1},
            {".", "@/gone/old.par", "readme", 0, "@/gone/readme.par", -1},
            {".", "@/images/old.par", "", 0, "@/images/old.par", 0},
        });
    });
}

// "./" resolves against the working directory, not the current path: from images, "./" over
// "/elsewhere/old.par" gives "@/images/old.par".
TEST(CombinePathNames, DotSlashNamesAreMadeAbsoluteAndKeepTheirLastCharacter)
{
    in_scratch_dir([](const std::string& root) {
        return run_cases(root, {
            {".", "@/images/old.par", "./", 0, "@/old.par", 1},
            {"images", "/elsewhere/old.par", "./", 0, "@/images/old.par", 1},
            {"images", "@/images/old.par", "./x.gif", 0, "@/images/x.gif", 0},
            {"images", "@/images/old.par", "./sub/x.gif", 0, "@/images/sub/x.gif", 0},
            {"images", "@/images/old.par", ".\\sub\\x.gif", 0, "@/images/sub/x.gif", 0},
            {"images", "@/images/old.par", "./sub/", 0, "@/images/sub/old.par", 1},
            {"images", "@/images/old.par", "./dotted.d/", 0, "@/images/dotted.d/old.par", 1},
            {".", "@/images/old.par", "./nothere/x.gif", 0, "@/nothere/x.gif", -1},
        });
    });
}

TEST(PathNames, ExtensionAndNameOfAPath)
{
    struct ExtCase { const char* path; int dot; };   // dot: index of the extension, -1 none
    // Only a dot after the last "/" or "\" counts, and the last such dot wins: "name.tar.gz" gives
    // 8, not 4.
    const ExtCase ext_cases[] = {
        {"/a.b/name", -1}, {"a.b\\name", -1}, {"/a.b/name.ext", 9}, {"name.tar.gz", 8},
        {"readme", -1}, {"", -1}, {"dir/.hidden", 4}, {"verylongname.text", 12},
    };
    for (const ExtCase& c : ext_cases) {
        char* found = find_extension(c.path);
        if (c.dot < 0) {
            EXPECT_EQ(found, nullptr) << c.path;
        } else {
            // This compares addresses, so the result must point into the given string at its dot,
            // not to a copy.
            EXPECT_EQ(found, c.path + c.dot) << c.path;
        }
    }
    struct NameCase { const char* path; const char* name; };
    const NameCase name_cases[] = {
        {"/images/old.par", "old.par"}, {"c\\x\\verylongname.text", "verylongname.text"},
        {"plain", "plain"}, {"/images/", ""}, {"/a.b/noext", "noext"},
    };
    for (const NameCase& c : name_cases) {
        // The "junk" filling shows that "/images/" really writes an empty name instead of leaving
        // the buffer untouched.
        char out[path_buffer_size] = "junk";
        path_with_default_dir(out, c.path);
        EXPECT_STREQ(out, c.name) << c.path;
    }
}
