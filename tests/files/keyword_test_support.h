// Test support for the keyword and start-up tests: the texts of the message
// boxes shown during a test (from the headless display's event log).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"

namespace spine_test {

class MessageCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::clear_events();
        headless::set_batch_mode(false);
    }
    void TearDown() override { headless::set_batch_mode(false); }
    static void clear_messages() { headless::clear_events(); }
    static std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
            texts.push_back(e.text);
        return texts;
    }
};

} // namespace spine_test

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace spine_test {

// A scratch directory removed at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/pelgrave-spine-XXXXXX";
        char* made = mkdtemp(tmpl);
        path_ = made != nullptr ? made : "";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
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

} // namespace spine_test
