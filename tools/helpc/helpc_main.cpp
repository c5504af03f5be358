// helpc: compiles the help source files into the help file.
//   helpc -o OUTPUT SOURCE...
// The output is written to a temporary copy renamed over the target, so a
// failed run leaves the old file in place.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/help_core/help_compiler.h"

int main(int argc, char** argv)
{
    std::string output;
    std::vector<HelpSourceFile> sources;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "-o" && k + 1 < argc) {
            output = argv[++k];
            continue;
        }
        std::ifstream in(arg, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "helpc: cannot read %s\n", arg.c_str());
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back(HelpSourceFile{std::filesystem::path(arg).filename().string(), text.str()});
    }
    if (output.empty() || sources.empty()) {
        std::fprintf(stderr, "usage: helpc -o OUTPUT SOURCE...\n");
        return 1;
    }
    const HelpCompileResult result = help_compile(sources);
    for (const std::string& e : result.errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    if (!result.errors.empty())
        return 1;
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(result.file.data()), static_cast<std::streamsize>(result.file.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "helpc: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::fprintf(stderr, "helpc: cannot replace %s\n", output.c_str());
        return 1;
    }
    return 0;
}
