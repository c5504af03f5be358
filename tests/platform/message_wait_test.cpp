// The wait of delays (a message or a deadline ends it) and the answers of a
// batch run's boxes.
#include "platform_fixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/thread_watch.h"

// The waits are checked by what happened and in which order: what ended
// them (the deadline, or a message and which), and how often the waiting
// thread went to sleep (thread_watch::sleeps, which a busy machine does not
// change); time only bounds them from below (a deadline is kept) or against
// a hang.
namespace {
using steady = std::chrono::steady_clock;
using thread_watch::sleeps;

double ms_between(steady::time_point a, steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

display::Input key_input(uint16_t vk)
{
    display::Input in;
    in.kind = display::InputKind::KeyDown;
    in.virtual_key = vk;
    return in;
}

// A display thread that pushes a key once the calling thread sleeps (in
// the wait it calls next), so that the push is what must wake it.
// `pushed` is set just before the push.
std::thread key_when_asleep(uint16_t vk, std::atomic<bool>& pushed)
{
    const pid_t waiter = thread_watch::this_thread_id();
    return std::thread([waiter, vk, &pushed] {
        thread_watch::wait_until_asleep(waiter);
        pushed = true;
        display::input_queue().push(key_input(vk));
    });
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
    // A deadline that only a hang reaches: a wait that returns before it
    // was ended by what it waited for.
    static int64_t far_deadline() { return after_ms(30000); }
};
}   // namespace

TEST_F(MessageWait, NothingComingSleepsToTheDeadline)
{
    // The whole time passes asleep: one sleep (a few at most, for a wake-up
    // the system makes up), next to no processor time.
    const auto t0 = steady::now();
    const double c0 = thread_watch::thread_cpu_ms();
    const long s0 = sleeps();
    EXPECT_FALSE(wait_message_until(after_ms(200)));
    const double wall = ms_between(t0, steady::now());
    EXPECT_GE(wall, 199.0);
    EXPECT_LE(sleeps() - s0, 3);
    EXPECT_LT(thread_watch::thread_cpu_ms() - c0, 20.0);
    // A deadline already passed returns at once: without sleeping.
    const long s1 = sleeps();
    EXPECT_FALSE(wait_message_until(clock_microseconds() - 5));
    EXPECT_EQ(sleeps() - s1, 0);
}

TEST_F(MessageWait, AnInputFromAnotherThreadEndsTheWaitAtOnce)
{
    // Pushed while the caller sleeps, the input wakes it: the wait returns
    // long before its deadline, after the push, with the key waiting, and
    // the caller slept only in that wait (a wait that looked again and
    // again would sleep once per look).
    std::atomic<bool> pushed{false};
    const long s0 = sleeps();
    std::thread display_thread = key_when_asleep('K', pushed);
    const int64_t deadline = far_deadline();
    const bool got = wait_message_until(deadline);
    const bool before_deadline = clock_microseconds() < deadline;
    const bool after_push = pushed;
    const long slept = sleeps() - s0;
    display_thread.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(before_deadline);
    EXPECT_TRUE(after_push);
    EXPECT_GE(slept, 1);
    EXPECT_LE(slept, 3);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('K'));
    // An input already there when the wait begins ends it without a sleep.
    display::input_queue().push(key_input('L'));
    const long s1 = sleeps();
    EXPECT_TRUE(wait_message_until(far_deadline()));
    EXPECT_EQ(sleeps() - s1, 0);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('L'));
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
        const long s0 = sleeps();
        EXPECT_TRUE(wait_message_until(far_deadline()));
        EXPECT_EQ(sleeps() - s0, 0) << "the wait slept with a message waiting";
        drain();
    }
}

TEST_F(MessageWait, MessagesLeftUntakenDoNotEndTheNextWait)
{
    // A caller whose poll leaves the messages where they are: the first wait
    // reports them, the next ones sleep (no looking again and again).
    PostMessage(main, WM_USER + 1, 0, 0);
    PostMessage(main, WM_USER + 2, 0, 0);
    EXPECT_TRUE(wait_message_until(far_deadline()));
    const auto t0 = steady::now();
    const double c0 = thread_watch::thread_cpu_ms();
    const long s0 = sleeps();
    EXPECT_FALSE(wait_message_until(after_ms(60)));
    EXPECT_GE(ms_between(t0, steady::now()), 59.0);
    EXPECT_LE(sleeps() - s0, 3);
    EXPECT_LT(thread_watch::thread_cpu_ms() - c0, 20.0);
    // Taking one of them: the other ends the next wait at once.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    const long s1 = sleeps();
    EXPECT_TRUE(wait_message_until(far_deadline()));
    EXPECT_EQ(sleeps() - s1, 0);
    // A new input ends a wait over messages already reported, pushed while
    // the wait sleeps.
    std::atomic<bool> pushed{false};
    std::thread display_thread = key_when_asleep('N', pushed);
    const int64_t deadline = far_deadline();
    EXPECT_TRUE(wait_message_until(deadline));
    EXPECT_LT(clock_microseconds(), deadline);
    EXPECT_TRUE(pushed);
    display_thread.join();
}

TEST_F(MessageWait, HeldInputsComeWithTheQueueReadsOfTheWaitingCaller)
{
    // The key is held for the fourth queue read: the caller's loop reads the
    // queue three times in vain, each wait ending on its own (in a short
    // slice, not at the deadline), and the fourth read takes the key.
    script::post_key(VK_F5, 0, 0, 4);
    MSG m;
    int reads = 0;
    const int64_t deadline = far_deadline();
    while (!PeekMessage(&m, 0, 0, 0, PM_REMOVE) && clock_microseconds() < deadline) {
        ++reads;
        wait_message_until(deadline);
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_F5));
    EXPECT_EQ(reads, 3);
    EXPECT_LT(clock_microseconds(), deadline);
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
    // A delay loop reaches its deadline in manual time, with no real
    // waiting: the thread never sleeps.
    const long s0 = sleeps();
    const int64_t deadline = clock_microseconds() + 2000000;
    int steps = 0;
    while (clock_microseconds() < deadline) {
        wait_message_until(deadline);
        ++steps;
    }
    EXPECT_EQ(steps, 2000);
    EXPECT_EQ(clock_microseconds(), deadline);
    EXPECT_EQ(sleeps() - s0, 0);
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
