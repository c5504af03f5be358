// A routine missing from the build is reported loudly but never without end.
#include <gtest/gtest.h>

#include <string>

#include "services/later_routines.h"

namespace {

int count_of(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++n;
    return n;
}

TEST(MissingRoutineReports, EachRoutineIsReportedALimitedNumberOfTimes)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3 * missing_report_limit; ++i)
        EXPECT_EQ(report_not_available("flooding_routine"), -1);
    EXPECT_EQ(report_not_available("other_routine"), -1);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(count_of(err, "flooding_routine not available in this build\n"), missing_report_limit);
    EXPECT_EQ(count_of(err, "(further reports that flooding_routine is not available are left out)\n"), 1);
    // Another routine still gets its own reports.
    EXPECT_EQ(count_of(err, "other_routine not available in this build\n"), 1);
}

}  // namespace
