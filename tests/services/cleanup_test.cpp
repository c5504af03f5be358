/*
 * Checks how the program ends when memory runs out, when nothing is left to release and when the
 * user cancels a handle question. Each case runs in a child process as a death test, and the
 * parent judges it by exit status and by the text on standard error. A custom matcher looks for
 * pieces of that text in order and for others that must be absent. The memory test also shares a
 * directory with its child through an environment variable, so the parent can see whether the
 * child's temporary files were removed.
 */
#include "services/cleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/image_test_support.h"
#include "platform/runtime.h"

using image_test::ImageServicesTest;

namespace {

// What a child wrote to standard error: each of `in_order` appears, one after
// the other, and none of `absent` appears anywhere.
class StandardErrorText : public ::testing::MatcherInterface<const std::string&> {
public:
    StandardErrorText(std::initializer_list<const char*> in_order, std::initializer_list<const char*> absent)
        : in_order_(in_order.begin(), in_order.end()), absent_(absent.begin(), absent.end())
    {
    }
    bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener* listener) const override
    {
        // The search resumes after the end of the last match, so pieces must follow one another
        // without overlapping.
        size_t from = 0;
        for (const std::string& piece : in_order_) {
            const size_t at = text.find(piece, from);
            if (at == std::string::npos) {
                *listener << "missing (in order): " << piece;
                return false;
            }
            from = at + piece.size();
        }
        // Searched from the start of the text, so an unwanted piece is caught even before or
        // between the expected ones.
        for (const std::string& piece : absent_) {
            if (text.find(piece) != std::string::npos) {
                *listener << "unexpected: " << piece;
                return false;
            }
        }
        return true;
    }
    void DescribeTo(std::ostream* os) const override
    {
        *os << "holds";
        for (const std::string& piece : in_order_)
            *os << " [" << piece << "]";
        *os << " in order and none of";
        for (const std::string& piece : absent_)
            *os << " [" << piece << "]";
    }

private:
    std::vector<std::string> in_order_, absent_;
};

::testing::Matcher<const std::string&> stderr_text(std::initializer_list<const char*> in_order,
                                                   std::initializer_list<const char*> absent = {})
{
    // The returned matcher takes ownership of the new object, so nothing here deletes it.
    return ::testing::MakeMatcher(new StandardErrorText(in_order, absent));
}

// A directory shared by the test and the re-executed child of a death test
// (passed through the environment), under which the child makes its private
// temporary directory.
std::string shared_parent_dir(const char* variable)
{
    // The child runs the test body again from the start. It finds the variable already set and
    // takes the parent's directory instead of making its own.
    if (const char* dir = std::getenv(variable))
        return dir;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pelgrave-cleanup-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        return {};
    setenv(variable, made, 1);
    return made;
}

int entries_in(const std::string& dir)
{
    // A directory that cannot be opened gives -1, not 0, so a check for an empty directory also
    // fails when the directory itself is missing.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            ++n;
    }
    closedir(d);
    return n;
}

class EndOfProgram : public ImageServicesTest {
protected:
    void SetUp() override
    {
        // In this style the child re-executes the program instead of continuing from a fork, which
        // is why the tests must pass it state through the environment.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ImageServicesTest::SetUp();
    }
};

// The child's work before it ends: a disk handle 1, the history ring as
// handle 2, then a request that neither memory kind can hold.
void exhaust_memory_with_handles_alive(const std::string& parent)
{
    headless::set_batch_mode(true);
    private_temp_dir(parent.c_str());
    set_free_disk_space(int64_t(1) << 30);
    // Each unexpected path has its own exit status, 20, 21 or 22, none of them the expected 1, so
    // a failed test shows which step went wrong.
    if (alloc_handle(1, 70000, 0) != 1)
        std::exit(20);
    history_ring = alloc_handle(1352, 10, 0);
    if (history_ring != 2 || handle_kind(2) != HANDLE_KIND_FAR)
        std::exit(21);
    // The limits come only after both handles exist: memory is capped at what is already in use
    // and the disk at zero, so even 100 bytes must fail.
    set_global_alloc_cap(global_bytes_in_use());
    set_free_disk_space(0);
    alloc_handle(100, 1, 0);
    std::exit(22);   // not reached: the request ends the program
}

}  // namespace

TEST_F(EndOfProgram, MemoryExhaustedReportsLeftHandlesAndEndsWithStatus1)
{
    const std::string parent = shared_parent_dir("PELGRAVE_CLEANUP_TEST_DIR");
    ASSERT_FALSE(parent.empty());
    // Handle 1 is reported as left over; handle 2, the history ring, must not be, so cleanup has
    // to release it before the report.
    EXPECT_EXIT(exhaust_memory_with_handles_alive(parent), ::testing::ExitedWithCode(1),
                stderr_text({"Allocating 100 Bytes of far memory failed.\nAlternate disk space is also "
                             "insufficient. Goodbye",
                             "Error - not all memory released, I'll get it.",
                             "Memory type disk still allocated.  Handle = 1."},
                            {"Handle = 2"}));
    // The child's private directory, with the handle's file, is gone.
    EXPECT_EQ(entries_in(parent), 0);
    rmdir(parent.c_str());
    // Without this, a repeated run in the same process would pick up the removed directory.
    unsetenv("PELGRAVE_CLEANUP_TEST_DIR");
}

TEST_F(EndOfProgram, NothingLeftShowsNoText)
{
    // The default status is 1; the second call passes 0 explicitly. Neither may print a report
    // when no handle is left.
    EXPECT_EXIT(
        {
            headless::set_batch_mode(true);
            end_program_cleanup();
        },
        ::testing::ExitedWithCode(1), stderr_text({}, {"memory released", "Memory type"}));
    EXPECT_EXIT(
        {
            headless::set_batch_mode(true);
            end_program_cleanup(0);
        },
        ::testing::ExitedWithCode(0), stderr_text({}, {"memory released", "Memory type"}));
}

TEST_F(EndOfProgram, CancelInAHandleQuestionEndsTheProgram)
{
    // Handle 17 was never allocated, so the copy raises a question. The queued Cancel must end the
    // program with status 1; reaching the next statement would give 30.
    EXPECT_EXIT(
        {
            headless::set_batch_mode(true);
            script::answer_box(IDCANCEL);
            uint8_t buffer[4];
            copy_from_handle(buffer, 1, 4, 0, 17);
            std::exit(30);
        },
        ::testing::ExitedWithCode(1), stderr_text({"Handle 17, type nowhere, size 0"}));
}
