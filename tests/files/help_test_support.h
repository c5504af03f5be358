// Small help files compiled from test sources, written to a scratch
// directory and opened with the program's reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/help_core/help_compiler.h"
#include "files/help_core/help_labels.h"
#include "files/help_reader.h"
#include "support/scratch_dir.h"

namespace help_test {

// A registry of the labels a fixture names: L0 (the index), L1, L2...
inline std::vector<HelpLabelInfo> fixture_registry(int labels, int formula_from = -1)
{
    static std::vector<std::string> names;
    while (static_cast<int>(names.size()) < labels)
        names.push_back("L" + std::to_string(names.size()));
    std::vector<HelpLabelInfo> rows;
    for (int k = 0; k < labels; ++k)
        rows.push_back(HelpLabelInfo{names[static_cast<size_t>(k)].c_str(), static_cast<int16_t>(k),
                                     formula_from >= 0 && k >= formula_from ? HELP_KIND_FORMULA : HELP_KIND_SCREEN});
    return rows;
}

inline HelpCompileResult compile(const std::string& source, int labels, int formula_from = -1)
{
    const std::vector<HelpLabelInfo> rows = fixture_registry(labels, formula_from);
    return help_compile({HelpSourceFile{"fixture.hsrc", source}}, rows.data(), static_cast<int>(rows.size()));
}

// The process's scratch folder, removed when the process ends.
inline std::string scratch_dir()
{
    static const test_support::ScratchDir folder{"help"};
    return folder.path();
}

inline std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = scratch_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compiles the source and opens it as the program's help file.
inline void open_fixture(const std::string& source, int labels)
{
    const HelpCompileResult r = compile(source, labels);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(help_open_path(write_file("fixture.hlp", r.file).c_str()), 0);
    ASSERT_TRUE(help_is_open());
}

// The pages of a printed document (split at form feeds).
inline std::vector<std::string> document_pages(const std::string& doc)
{
    std::vector<std::string> pages;
    size_t start = 0;
    for (;;) {
        const size_t ff = doc.find('\f', start);
        if (ff == std::string::npos)
            break;
        pages.push_back(doc.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

}   // namespace help_test
