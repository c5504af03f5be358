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

#include "support/scratch_dir.h"

namespace spine_test {

// A scratch directory removed at the end of the test.
struct ScratchDir : test_support::ScratchDir {
    ScratchDir() : test_support::ScratchDir("spine") {}
};

} // namespace spine_test
