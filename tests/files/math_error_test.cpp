/*
 * Calls the rt_ math wrappers with failing and ordinary arguments and checks the replacement
 * values, the error count, the log and the message box that come from matherr. The fixture tests
 * install matherr, clear debugflag and matherr_count, and put the former handler back afterwards.
 * The log tests run in a child process instead, as they set the handler, the flag and the count
 * without restoring them. These three are shared globals, so they are set before the first wrapper
 * call whose effect is checked.
 */
#include "files/math_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "state/keyword_state.h"
#include "platform/headless.h"
#include "platform/runtime.h"
#include "support/scratch_dir.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// The wrappers' results with the program's handler installed.
class WithMatherr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setter returns the handler it replaces, which TearDown needs in order to put it
        // back.
        previous = set_math_error_handler(matherr);
        debugflag = 0;
        matherr_count = 0;
    }
    void TearDown() override { set_math_error_handler(previous); }
    MathErrorHandler previous = nullptr;
};

// Runs body in a child process inside a fresh scratch directory ("matherr"
// is written to the working directory); body returns "" when its checks held.
template <class Body>
void in_scratch_dir(Body body)
{
    test_support::in_scratch_process("matherr", [&](const std::string&) { return body(); });
}

using test_support::read_file;

}  // namespace

TEST_F(WithMatherr, WrappersReturnTheReplacementResults)
{
    struct Case { const char* call; double result; double expected; };
    // The wrappers run while this array is being filled, so SetUp must already have installed the
    // handler.
    const Case cases[] = {
        {"sin(inf)", rt_sin(inf), 0.0},
        {"sin(nan)", rt_sin(nan_value), 0.0},
        {"cos(-inf)", rt_cos(-inf), 1.0},
        {"log(-1)", rt_log(-1.0), 1.0},
        {"log(0)", rt_log(0.0), 1.0},
        {"log(inf)", rt_log(inf), 1.0},
        {"exp(1e6)", rt_exp(1e6), 1.0},
        {"sin(1e30)", rt_sin(1e30), 0.5},
        {"cos(-1e30)", rt_cos(-1e30), 0.5},
        {"tan(inf)", rt_tan(inf), 1.0},       // domain error of another function
        {"sqrt(-4)", rt_sqrt(-4.0), 1.0},
        {"pow(10, 400)", rt_pow(10.0, 400.0), 1.0},
        {"cosh(1000)", rt_cosh(1000.0), 1.0},
        {"exp(-1e6)", rt_exp(-1e6), 0.0},     // underflow is no error
        {"sin(0.5)", rt_sin(0.5), std::sin(0.5)},
    };
    for (const Case& c : cases) {
        // The exact comparison would also reject these; the separate checks show whether a NaN or
        // infinity got through or the replacement was merely another number.
        EXPECT_FALSE(std::isnan(c.result)) << c.call;
        EXPECT_FALSE(std::isinf(c.result)) << c.call;
        EXPECT_EQ(c.result, c.expected) << c.call;
    }
    // Without a debugflag nothing is counted.
    EXPECT_EQ(matherr_count, 0);
}

TEST_F(WithMatherr, HandlerAlwaysReportsTheErrorHandled)
{
    MathException e;
    e.type = MATH_PLOSS;
    e.name = "sin";
    e.arg1 = 3.0;
    // Neither 1.0 nor 0.5, so a handler that left retval alone would fail the check.
    e.retval = 42.0;
    EXPECT_EQ(matherr(&e), 1);
    EXPECT_EQ(e.retval, 1.0);   // only a total loss gives 0.5
    e.type = MATH_TLOSS;
    e.name = "tan";
    EXPECT_EQ(matherr(&e), 1);
    EXPECT_EQ(e.retval, 1.0);
}

TEST(MatherrLog, CountsToOneHundredAndLogsNinetyNine)
{
    in_scratch_dir([]() -> std::string {
        headless::reset();
        set_math_error_handler(matherr);
        debugflag = 1;
        matherr_count = 0;
        if (std::ifstream("matherr")) return "log exists before any error";
        rt_log(-1.0);
        if (matherr_count != 1) return "count after one error";
        const std::string first = "err #1:  1\nname: log\narg:  -1.000000e+00\n";
        if (read_file("matherr") != first) return "first entry [" + read_file("matherr") + "]";
        // The log call above and these 149 overflows make 150 errors, well past the point where
        // the count stops at 100 and the log at 99 entries.
        for (int i = 1; i < 150; ++i) rt_exp(1e6 + i);
        if (matherr_count != 100) return "count " + std::to_string(matherr_count);
        std::string log = read_file("matherr");
        size_t entries = 0;
        // Moving at one past each hit keeps find from returning the same entry forever.
        for (size_t at = 0; (at = log.find("err #", at)) != std::string::npos; ++at) ++entries;
        if (entries != 99) return "entries " + std::to_string(entries);
        if (log.find("err #99:  3\nname: exp\n") == std::string::npos) return "entry 99 missing";
        if (log.find("err #100") != std::string::npos) return "entry 100 written";
        // No box for an ordinary debugflag.
        if (!headless::events_of(headless::EventKind::Box).empty()) return "unexpected box";
        // The driver's clear starts a new image's count.
        matherr_count = 0;
        rt_sqrt(-1.0);
        if (matherr_count != 1) return "count after clearing";
        if (read_file("matherr").find("err #1:  1\nname: sqrt\n") == std::string::npos) return "new first entry";
        return "";
    });
}

TEST(MatherrLog, FirstErrorShowsAMessageForDebugflags4000And3200)
{
    in_scratch_dir([]() -> std::string {
        set_math_error_handler(matherr);
        // Failures are gathered over all three flags, so one that goes wrong does not hide the
        // others.
        std::string failures;
        for (int16_t flag : {int16_t(4000), int16_t(3200), int16_t(200)}) {
            headless::reset();
            debugflag = flag;
            matherr_count = 0;
            rt_log(0.0);
            // A second error must add no box, so the expected number stays 1 for 4000 and 3200 and
            // 0 for 200.
            rt_log(0.0);
            auto boxes = headless::events_of(headless::EventKind::Box);
            const size_t expected = flag == 200 ? 0 : 1;
            if (boxes.size() != expected) failures += "debugflag " + std::to_string(flag) + ": boxes\n";
            if (expected && boxes[0].text != "Math error, but we'll try to keep going")
                failures += "text [" + boxes[0].text + "]\n";
        }
        return failures;
    });
}
