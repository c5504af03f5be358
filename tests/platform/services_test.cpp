// Clocks, memory blocks, file services with injected faults, machine flags
// and the environment.
#include "platform_fixture.h"

#include <cstring>
#include <unistd.h>

using Services = PlatformTest;

// Exercises the platform services through their public calls, with the test hooks that make time,
// memory limits, file errors and machine settings predictable. A hook is set, the service is
// called, and the result is compared with what the hook dictates. The fixture turns off the manual
// clock and resets memory and file faults between tests; overrides outside its care, such as the
// environment and the disk space, are undone by the tests that set them.
TEST_F(Services, ClocksAreMonotonicAndFollowTheManualClock)
{
    TIMERINFO ti;
    ASSERT_TRUE(TimerCount(&ti));
    int64_t us0 = clock_microseconds();
    manual_clock_on(315532800);   // 1 Jan 1980
    int64_t us1 = clock_microseconds();
    // Switching to the manual clock must not make the time step back.
    EXPECT_GE(us1, us0);
    uint32_t ms1 = timer_count_ms();
    // Frozen until advanced.
    EXPECT_EQ(clock_microseconds(), us1);
    manual_clock_advance_ms(1234);
    EXPECT_EQ(clock_microseconds(), us1 + 1234000);
    EXPECT_EQ(timer_count_ms(), ms1 + 1234);
    TimerCount(&ti);
    EXPECT_EQ(ti.dwmsSinceStart, ms1 + 1234);
    // The processor clock follows the same manual time, cut to whole milliseconds.
    EXPECT_EQ(processor_clock_ms(), static_cast<int32_t>((us1 + 1234000) / 1000));
    // 1234 ms hold one full second; the remaining 234 ms do not show in the calendar time.
    EXPECT_EQ(calendar_seconds(), 315532800 + 1);
    idle_pause();   // one millisecond on the manual clock
    // 1234000 us from the advance plus 1000 us from the pause.
    EXPECT_EQ(clock_microseconds(), us1 + 1235000);
    // Back to the real clock: never below the manual reading.
    manual_clock_advance_us(50000000);   // 50 s ahead of real time
    int64_t ahead = clock_microseconds();
    manual_clock_off();
    // The real clock is now behind the manual reading, so switching back must carry on from that
    // reading and not from real time.
    EXPECT_GE(clock_microseconds(), ahead);
    int64_t prev = clock_microseconds();
    for (int i = 0; i < 1000; ++i) {
        int64_t now = clock_microseconds();
        ASSERT_GE(now, prev);
        prev = now;
    }
    TIMERINFO bad;
    // dwSize tells the callee which structure it was given; a wrong size must be refused.
    bad.dwSize = 4;
    EXPECT_FALSE(TimerCount(&bad));
}

TEST_F(Services, DateTextHasTwentyFourCharacters)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    char text[25];
    // Two days after Tuesday 1 January is Thursday the 3rd. The one-digit day is padded with a
    // space, which keeps the text at 24 characters, and the buffer has one more for the
    // terminator.
    format_date_text(315532800 + 2 * 86400 + 2 * 3600 + 3 * 60 + 55, text);
    EXPECT_STREQ(text, "Thu Jan  3 02:03:55 1980");
    EXPECT_EQ(std::strlen(text), 24u);
}

TEST_F(Services, GlobalBlocksCapAndInjectedFailures)
{
    HGLOBAL a = GlobalAlloc(GMEM_ZEROINIT | GMEM_MOVEABLE, 100);
    ASSERT_NE(a, 0);
    auto* p = static_cast<uint8_t*>(GlobalLock(a));
    ASSERT_NE(p, nullptr);
    // Both bytes are unsigned and summed as int, so the sum is 0 only if both are 0.
    EXPECT_EQ(p[0] + p[99], 0);
    EXPECT_EQ(GlobalSize(a), 100u);
    // A pointer into the middle of a block still finds its handle.
    EXPECT_EQ(GlobalHandle(p + 50), a);
    EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 1u);
    // False here means that the lock count has reached zero, not that the call failed.
    EXPECT_FALSE(GlobalUnlock(a));
    set_global_alloc_cap(1000);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 901), 0);   // 100 + 901 > 1000
    // Exactly at the cap is still allowed: 100 + 900 = 1000. Nothing is left after it, so
    // GlobalCompact reports 0.
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 900);
    EXPECT_NE(b, 0);
    EXPECT_EQ(GlobalCompact(0), 0u);
    EXPECT_EQ(GlobalFree(b), 0);
    EXPECT_EQ(GlobalFree(b), b);   // already freed
    set_global_alloc_cap(-1);
    // Two allocations succeed, the third fails and the fourth succeeds again: the fault is used up
    // by one failure.
    fail_global_alloc_after(2);
    EXPECT_NE(GlobalAlloc(GMEM_FIXED, 10), 0);
    EXPECT_NE(GlobalAlloc(GMEM_FIXED, 10), 0);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 10), 0);
    EXPECT_NE(GlobalAlloc(GMEM_FIXED, 10), 0);
    EXPECT_EQ(GlobalLock(0), nullptr);
    // Grow a block keeping its bytes, zeroing the new ones.
    p = static_cast<uint8_t*>(GlobalLock(a));
    p[5] = 9;
    GlobalUnlock(a);
    // The same handle must come back, since callers go on using it; the address may change, so the
    // block is locked again.
    ASSERT_EQ(GlobalReAlloc(a, 5000, GMEM_ZEROINIT), a);
    p = static_cast<uint8_t*>(GlobalLock(a));
    EXPECT_EQ(p[5], 9);
    EXPECT_EQ(p[4999], 0);
    EXPECT_GT(stack_bytes_free(), 10000);
}

TEST_F(Services, InjectedFileFaultsHitTheMatchingPathOnly)
{
    std::string dir = scratch();
    std::string a = dir + "/image.gif", b = dir + "/kelvaron.tmp";
    // A write failure armed while the stream is open hits its next write.
    FILE* f = file_open(b.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fail_next_file_op(FileOp::Write, "*.tmp");
    // Larger than a usual stream buffer, so the fault can surface in fwrite or only at the flush.
    // The check accepts either, or the stream's error flag.
    std::vector<char> big(100000, 'x');
    size_t n = std::fwrite(big.data(), 1, big.size(), f);
    int flushed = std::fflush(f);
    EXPECT_TRUE(n < big.size() || flushed != 0 || std::ferror(f));
    std::fclose(f);
    // Open, rename and remove faults, each once.
    write_file(a, "GIF89a");
    fail_next_file_op(FileOp::Open, "image.gif");
    EXPECT_EQ(file_open(a.c_str(), "rb"), nullptr);
    FILE* ok = file_open(a.c_str(), "rb");
    ASSERT_NE(ok, nullptr);
    std::fclose(ok);
    fail_next_file_op(FileOp::Rename, "*.gif");
    // A failed rename must leave both files as they were: the target keeps its bytes and the
    // source still exists.
    EXPECT_EQ(file_rename(b.c_str(), a.c_str()), -1);
    EXPECT_EQ(read_file(a), "GIF89a");
    EXPECT_TRUE(file_exists(b.c_str()));
    EXPECT_EQ(file_rename(b.c_str(), a.c_str()), 0);   // replaces the old file
    EXPECT_FALSE(file_exists(b.c_str()));
    // The pattern * matches whatever path comes next, and the second remove shows that the fault
    // struck once.
    fail_next_file_op(FileOp::Remove, "*");
    EXPECT_EQ(file_remove(a.c_str()), -1);
    EXPECT_EQ(file_remove(a.c_str()), 0);
    EXPECT_EQ(file_attributes(a.c_str()), -1);
    // Appending writes at the end.
    FILE* ap = file_open(a.c_str(), "a");
    std::fputs("one\n", ap);
    std::fclose(ap);
    ap = file_open(a.c_str(), "a");
    std::fputs("two\n", ap);
    std::fclose(ap);
    EXPECT_EQ(read_file(a), "one\ntwo\n");
    // Handle files take the same faults.
    HFILE h = _lcreat((dir + "/out.bmp").c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    fail_next_file_op(FileOp::Write, "out.bmp");
    EXPECT_EQ(_lwrite(h, "BM", 2), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lwrite(h, "BM", 2), 2u);
    _lclose(h);
    OFSTRUCT of;
    EXPECT_NE(OpenFile((dir + "/out.bmp").c_str(), &of, OF_DELETE), HFILE_ERROR);
    EXPECT_FALSE(file_exists((dir + "/out.bmp").c_str()));
}

TEST_F(Services, FindFirstAndNextListFullNames)
{
    std::string dir = scratch();
    write_file(dir + "/alpha.par", "");
    write_file(dir + "/Beta.PAR", "");
    write_file(dir + "/a-very-long-name.formula.frm", "");
    ::mkdir((dir + "/sub").c_str(), 0777);
    struct Case {
        // Matching ignores case, so *.par also finds Beta.PAR, and *.* also finds names without a
        // dot, such as sub.
        std::string pattern;
        // With 0 only files are listed; FA_DIREC adds directories, including the . and .. entries,
        // to the files.
        uint8_t attributes;
        // Names are expected in byte order, where capitals sort before small letters: Beta.PAR
        // comes ahead of alpha.par.
        std::vector<std::string> want;
    } cases[] = {
        {dir + "/*.par", 0, {"Beta.PAR", "alpha.par"}},
        {dir + "/*.frm", 0, {"a-very-long-name.formula.frm"}},
        {dir + "/*.*", 0, {"Beta.PAR", "a-very-long-name.formula.frm", "alpha.par"}},
        {dir + "/*.*", FA_DIREC, {".", "..", "Beta.PAR", "a-very-long-name.formula.frm", "alpha.par", "sub"}},
        {dir + "/alpha.par", 0, {"alpha.par"}},
        {dir + "/*.gif", 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        FileFindData f;
        // A nonzero result ends the listing. If file_find_first already finds nothing, the body
        // never runs and the list stays empty, as the *.gif row expects.
        for (int16_t r = file_find_first(c.pattern.c_str(), c.attributes, &f); r == 0; r = file_find_next(&f)) {
            got.push_back(f.name);
            if (std::string(f.name) == "sub") {
                EXPECT_EQ(f.attributes & FA_DIREC, FA_DIREC);
            }
        }
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    set_free_disk_space(12345);
    EXPECT_EQ(disk_free_bytes(dir.c_str()), 12345);
    // -1 lifts the override, and the real figure for the directory is reported again.
    set_free_disk_space(-1);
    EXPECT_GT(disk_free_bytes(dir.c_str()), 0);
}

TEST_F(Services, EnvironmentModuleNameAndMachineFlags)
{
    set_test_environment("TMP", "/scratch/tmp");
    // Null makes the variable look unset, whatever the real environment holds.
    set_test_environment("TEMP", nullptr);
    EXPECT_STREQ(get_environment("TMP"), "/scratch/tmp");
    EXPECT_EQ(get_environment("TEMP"), nullptr);
    clear_test_environment();
    char name[256];
    int16_t len = GetModuleFileName(0, name, sizeof(name));
    EXPECT_GT(len, 0);
    EXPECT_NE(std::string(name).find("tests_platform"), std::string::npos);
    set_module_file_name("/opt/pelgrave/bin/pelgrave");
    char small[10];
    // The path is cut to fit: a buffer of 10 takes 9 characters and the terminator, and the result
    // counts only the characters.
    EXPECT_EQ(GetModuleFileName(0, small, sizeof(small)), 9);
    EXPECT_STREQ(small, "/opt/pelg");
    set_module_file_name(nullptr);
    EXPECT_EQ(GetWinFlags(), WF_PMODE | WF_CPU386 | WF_ENHANCED | WF_80x87);
    set_win_flags(WF_PMODE | WF_CPU286 | WF_STANDARD);
    EXPECT_EQ(GetWinFlags() & WF_80x87, 0u);
    set_win_flags(0);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    set_system_metric(SM_CXSCREEN, 640);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    // The low byte holds the major version and the high byte the minor one, so this reads as 3.10.
    EXPECT_EQ(LOBYTE(static_cast<WORD>(GetVersion())), 3);
    EXPECT_EQ(HIBYTE(static_cast<WORD>(GetVersion())), 10);
}
