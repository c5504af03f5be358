// The wait of delays (a message or a deadline ends it) and the answers of a
// batch run's boxes.
#include "platform_fixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <time.h>

namespace {
using steady = std::chrono::steady_clock;

double ms_between(steady::time_point a, steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

display::Input key_input(uint16_t vk)
{
    display::Input in;
    in.kind = display::InputKind::KeyDown;
    in.virtual_key = vk;
    return in;
}

class MessageWait : public PlatformTest {
protected:
    HWND main = 0;
    void SetUp() override
    {
        PlatformTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "WaitMain";
        RegisterClass(&wc);
        main = CreateWindow("WaitMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 1, nullptr);
        drain();
    }
    static void drain()
    {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    static int64_t after_ms(int64_t ms) { return clock_microseconds() + ms * 1000; }
};
}   // namespace

TEST_F(MessageWait, NothingComingSleepsToTheDeadline)
{
    const auto t0 = steady::now();
    const double c0 = process_cpu_ms();
    EXPECT_FALSE(wait_message_until(after_ms(200)));
    const double wall = ms_between(t0, steady::now());
    const double cpu = process_cpu_ms() - c0;
    EXPECT_GE(wall, 199.0);
    EXPECT_LT(cpu, wall / 10);
    // A deadline already passed returns at once.
    const auto t1 = steady::now();
    EXPECT_FALSE(wait_message_until(clock_microseconds() - 5));
    EXPECT_LT(ms_between(t1, steady::now()), 5.0);
}

TEST_F(MessageWait, AnInputFromAnotherThreadEndsTheWaitAtOnce)
{
    for (int delay_ms : {0, 30}) {
        SCOPED_TRACE(delay_ms);
        steady::time_point pushed_at{};
        const auto start = steady::now();
        std::thread display_thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            pushed_at = steady::now();
            display::input_queue().push(key_input('K'));
        });
        const bool got = wait_message_until(after_ms(2000));
        const auto ended = steady::now();
        display_thread.join();
        EXPECT_TRUE(got);
        EXPECT_GE(ms_between(start, ended), delay_ms - 1.0);
        EXPECT_LT(ms_between(pushed_at, ended), 25.0);
        MSG m;
        ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(m.wParam, static_cast<WPARAM>('K'));
    }
}

TEST_F(MessageWait, EveryKindOfWaitingMessageEndsItAtOnce)
{
    struct Case {
        const char* name;
        void (*make)(HWND);
    } cases[] = {
        {"script key", [](HWND) { script::post_key('Q'); }},
        {"script menu", [](HWND w) { script::post_menu(300, w); }},
        {"posted message", [](HWND w) { PostMessage(w, WM_USER + 1, 0, 0); }},
        {"quit", [](HWND) { PostQuitMessage(0); }},
        {"window to paint", [](HWND w) { InvalidateRect(w, nullptr, TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(main);
        const auto t0 = steady::now();
        EXPECT_TRUE(wait_message_until(after_ms(2000)));
        EXPECT_LT(ms_between(t0, steady::now()), 25.0);
        drain();
    }
}

TEST_F(MessageWait, MessagesLeftUntakenDoNotEndTheNextWait)
{
    // A caller whose poll leaves the messages where they are: the first wait
    // reports them, the next ones sleep (no looking again and again).
    PostMessage(main, WM_USER + 1, 0, 0);
    PostMessage(main, WM_USER + 2, 0, 0);
    EXPECT_TRUE(wait_message_until(after_ms(2000)));
    const auto t0 = steady::now();
    const double c0 = process_cpu_ms();
    EXPECT_FALSE(wait_message_until(after_ms(60)));
    const double wall = ms_between(t0, steady::now());
    EXPECT_GE(wall, 59.0);
    EXPECT_LT(process_cpu_ms() - c0, wall / 10);
    // Taking one of them: the other ends the next wait at once.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    const auto t1 = steady::now();
    EXPECT_TRUE(wait_message_until(after_ms(2000)));
    EXPECT_LT(ms_between(t1, steady::now()), 25.0);
    // A new input ends a wait over messages already reported.
    std::thread display_thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display::input_queue().push(key_input('N'));
    });
    const auto t2 = steady::now();
    EXPECT_TRUE(wait_message_until(after_ms(2000)));
    display_thread.join();
    EXPECT_LT(ms_between(t2, steady::now()), 45.0);
}

TEST_F(MessageWait, HeldInputsComeWithTheQueueReadsOfTheWaitingCaller)
{
    script::post_key(VK_F5, 0, 0, 4);
    const auto t0 = steady::now();
    MSG m;
    int reads = 0;
    const int64_t deadline = after_ms(2000);
    while (!PeekMessage(&m, 0, 0, 0, PM_REMOVE) && clock_microseconds() < deadline) {
        ++reads;
        wait_message_until(deadline);
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(reads, 3);
    EXPECT_LT(ms_between(t0, steady::now()), 25.0);
}

TEST_F(MessageWait, TheManualClockRunsInMillisecondStepsAndNeverBlocks)
{
    manual_clock_on();
    struct Case {
        int64_t deadline_after_us;
        int64_t passes_us;
    } cases[] = {{5000, 1000}, {300, 300}, {1000, 1000}, {0, 0}, {-20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline_after_us);
        const int64_t before = clock_microseconds();
        EXPECT_FALSE(wait_message_until(before + c.deadline_after_us));
        EXPECT_EQ(clock_microseconds() - before, c.passes_us);
    }
    // A delay loop reaches its deadline in manual time, with no real waiting.
    const auto real0 = steady::now();
    const int64_t deadline = clock_microseconds() + 2000000;
    int steps = 0;
    while (clock_microseconds() < deadline) {
        wait_message_until(deadline);
        ++steps;
    }
    EXPECT_EQ(steps, 2000);
    EXPECT_EQ(clock_microseconds(), deadline);
    EXPECT_LT(ms_between(real0, steady::now()), 500.0);
    // A waiting input ends the wait with no manual time passing.
    display::input_queue().push(key_input('M'));
    const int64_t before = clock_microseconds();
    EXPECT_TRUE(wait_message_until(before + 5000));
    EXPECT_EQ(clock_microseconds(), before);
    manual_clock_off();
}

TEST_F(MessageWait, BatchQuestionsTakeCancelAndGoToStandardError)
{
    struct Case {
        UINT flags;
        int16_t batch_answer;
        int16_t interactive_answer;   // the default button
    } cases[] = {
        {MB_OK, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, IDOK},
        {MB_YESNO, IDNO, IDYES},
        {MB_YESNOCANCEL, IDCANCEL, IDYES},
        {MB_RETRYCANCEL, IDCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        headless::set_batch_mode(false);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBox(main, "Go on?", "Question", c.flags), c.interactive_answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        headless::set_batch_mode(true);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBox(main, "Overwrite x.gif?", "Question", c.flags), c.batch_answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Question: Overwrite x.gif?\n");
        auto boxes = headless::events_of(headless::EventKind::Box);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().answer, c.batch_answer);
    }
    // The script still answers in batch mode.
    script::answer_box(IDOK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(main, "Scripted", "Question", MB_OKCANCEL), IDOK);
    (void)::testing::internal::GetCapturedStderr();
    headless::set_batch_mode(false);
}
