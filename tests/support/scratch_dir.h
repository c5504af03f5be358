// Scratch directories for tests that write files: one removed when the test
// ends, and a child process that runs a check inside a fresh one (for code
// that writes to the working directory).
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// A fresh directory /tmp/pelgrave-<tag>-XXXXXX, removed with everything in it
// at the end of its scope (path() is empty when it could not be made).
class ScratchDir {
public:
    explicit ScratchDir(const char* tag = "scratch")
    {
        std::string tmpl = std::string("/tmp/pelgrave-") + tag + "-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        path_ = made != nullptr ? made : "";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes text to the file name (parent folders made as needed); returns its path.
    std::string write(const std::string& name, const std::string& text) const
    {
        std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::string path_;
};

// Runs body(root) in a child process whose working directory is a fresh
// scratch directory (root: its canonical path; body may chdir further).
// body returns "" when its checks held, else what went wrong, which becomes
// the test failure.
template <class Body>
void in_scratch_process(const char* tag, Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string base = std::filesystem::temp_directory_path().string() + "/pelgrave-" + tag + "-XXXXXX";
            char* dir = mkdtemp(base.data());
            if (!dir) _exit(2);
            std::string root = std::filesystem::canonical(dir).string();
            if (chdir(root.c_str()) != 0) _exit(2);
            std::string failure = body(root);
            std::filesystem::remove_all(root);
            if (!failure.empty()) {
                std::fputs(failure.c_str(), stderr);
                _exit(1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The whole content of a file ("" when it cannot be read).
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace test_support
