// Shared set-up of the platform tests: a clean window manager, headless
// display and script driver, and a private scratch directory.
#pragma once
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/win16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Puts the simulated platform into a known state before each test and clears it again afterwards,
// so that windows, scripts and events do not leak between tests. Memory and file faults are reset
// only on the way in, the manual clock switched off only on the way out. A derived fixture with
// its own SetUp must call this one first.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_window_manager();
        headless::reset();
        script::reset();
        reset_memory();
        reset_file_faults();
        display::set_unscripted_wait_handler(nullptr);
    }
    void TearDown() override
    {
        manual_clock_off();
        reset_window_manager();
        headless::reset();
        script::reset();
        if (!scratch_.empty()) {
            std::string cmd = "rm -rf '" + scratch_ + "'";
            (void)std::system(cmd.c_str());
        }
    }
    // A fresh directory for this test.
    const std::string& scratch()
    {
        // Made on the first call and kept, so later calls give the same path. If mkdtemp fails the
        // path stays empty, and TearDown then has nothing to delete.
        if (scratch_.empty()) {
            char templ[] = "/tmp/pelgrave-platform-XXXXXX";
            const char* d = ::mkdtemp(templ);
            scratch_ = d ? d : "";
        }
        return scratch_;
    }
    static std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write_file(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

private:
    std::string scratch_;
};
