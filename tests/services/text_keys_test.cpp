// The text window's keys and the three key readers.
#include <atomic>
#include <thread>
#include <vector>

#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "text_test_support.h"
#include "support/thread_watch.h"

using text_test::TextWindowTest;

namespace {

class TextKeys : public TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        pump();
    }
};

// One key typed with its modifier keys pressed around it, as a display
// sends it.
void type(uint16_t vk, uint16_t mods, uint16_t character = 0)
{
    if (mods & display::MOD_SHIFT) script::post_key_input(true, VK_SHIFT, 0, 0, mods);
    if (mods & display::MOD_CONTROL) script::post_key_input(true, VK_CONTROL, 0, 0, mods);
    script::post_key_input(true, vk, 0, character, mods);
    script::post_key_input(false, vk, 0, 0, mods);
    if (mods & display::MOD_CONTROL) script::post_key_input(false, VK_CONTROL, 0, 0, 0);
    if (mods & display::MOD_SHIFT) script::post_key_input(false, VK_SHIFT, 0, 0, 0);
}

std::vector<uint16_t> drain_raw()
{
    // The pump stops at the first key queued; the rest comes with later reads.
    std::vector<uint16_t> out;
    MSG message;
    while (text_ring_count != 0 || PeekMessage(&message, 0, 0, 0, PM_NOREMOVE)) {
        text_window_pump(0);
        while (text_ring_count != 0)
            out.push_back(text_window_get_key(1));
    }
    return out;
}

int viewer_runs = 0;
int16_t topic_seen = -1;
std::vector<int16_t> keys_in_viewer;
// A help viewer that waits for one key, as the real one does.
int16_t waiting_viewer()
{
    ++viewer_runs;
    topic_seen = help_topic;
    keys_in_viewer.push_back(text_wait_key());
    return 0;
}

// The waiting viewer in place of the real one for a test, with help_topic 7
// on the screen.
struct WaitingViewer {
    int16_t (*saved)() = help_show;
    WaitingViewer()
    {
        help_show = waiting_viewer;
        viewer_runs = 0;
        keys_in_viewer.clear();
        help_topic = 7;
    }
    ~WaitingViewer() { help_show = saved; }
};

}   // namespace

TEST_F(TextKeys, KeysBecomeRawWordsAndKeyCodes)
{
    constexpr uint16_t S = display::MOD_SHIFT, C = display::MOD_CONTROL;
    struct Case {
        const char* what;
        uint16_t vk, mods, character;
        uint16_t raw;
        int16_t key;
    } cases[] = {
        {"F1", VK_F1, 0, 0, 0x3B00, 1059},
        {"Shift+F3", VK_F3, S, 0, 0x5600, 1086},
        {"Shift+F10", VK_F10, S, 0, 0x5D00, 1093},
        {"Ctrl+F1", VK_F1, C, 0, 0x5E00, 1094},
        {"Ctrl+F10", VK_F10, C, 0, 0x6700, 1103},
        {"Ctrl+Home", VK_HOME, C, 0, 0x7700, 1119},
        {"Ctrl+End", VK_END, C, 0, 0x7500, 1117},
        {"Ctrl+PgDn", VK_NEXT, C, 0, 0x7600, 1118},
        {"Ctrl+PgUp", VK_PRIOR, C, 0, 0x8400, 1132},
        {"Ctrl+Left", VK_LEFT, C, 0, 0x7300, 1115},
        {"Ctrl+Right", VK_RIGHT, C, 0, 0x7400, 1116},
        {"Ctrl+Up is left alone", VK_UP, C, 0, 0x4800, 1072},
        {"Ctrl+Down is left alone", VK_DOWN, C, 0, 0x5000, 1080},
        {"Shift+Tab", VK_TAB, S, 0, 0x0F00, 1015},
        {"Tab", VK_TAB, 0, 0, 0x0F09, 9},
        {"Ctrl+A", 'A', C, 0, 0x1E01, 1},
        {"a", 'A', 0, 0, 0x1E61, 'a'},
        {"Enter", VK_RETURN, 0, 0, 0x1C0D, 13},
        {"Escape", VK_ESCAPE, 0, 0, 0x011B, 27},
        {"Backspace", VK_BACK, 0, 0, 0x0E08, 8},
        {"Ctrl+Backspace", VK_BACK, C, 0, 0x0E7F, 127},
        {"Delete", VK_DELETE, 0, 0, 0x5300, 1083},
        {"Insert", VK_INSERT, 0, 0, 0x5200, 1082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(c.vk, c.mods, c.character);
        std::vector<uint16_t> raw = drain_raw();
        ASSERT_EQ(raw.size(), 1u);
        EXPECT_EQ(raw[0], c.raw);
        EXPECT_EQ(key_code_of(raw[0]), c.key);
        EXPECT_EQ(text_shift_state, 0);
    }
}

// A character comes from the display as itself (a UTF-16 unit) and goes
// into the ring as its code page 437 byte; one the code page lacks is
// dropped, and so is one whose byte is a control code's symbol, which would
// come as that control key.
TEST_F(TextKeys, CharactersFromTheDisplayComeAsTheirCodePageBytes)
{
    struct Case {
        const char* what;
        uint16_t vk, character;
        int raw;   // -1: nothing queued
    } cases[] = {
        {"e acute", 'E', 0xE9, 0x1282},         {"sharp s", 'S', 0xDF, 0x1FE1},
        {"A umlaut", 'A', 0xC4, 0x1E8E},        {"n tilde", 'N', 0xF1, 0x31A4},
        {"pi", 'P', 0x3C0, 0x19E3},             {"no-break space", VK_SPACE, 0xA0, 0x39FF},
        {"plain ASCII", 'X', 'x', 0x2D78},      {"the euro sign", 'E', 0x20AC, -1},
        {"Cyrillic", 'F', 0x424, -1},           {"CJK", 'R', 0x65E5, -1},
        {"a surrogate half", 'E', 0xD83D, -1},  {"the smiley of Ctrl+A", 'A', 0x263A, -1},
        {"the house of Ctrl+Backspace", 'H', 0x2302, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(c.vk, 0, c.character);
        const std::vector<uint16_t> raw = drain_raw();
        if (c.raw < 0) {
            EXPECT_TRUE(raw.empty()) << raw.size();
        } else {
            ASSERT_EQ(raw.size(), 1u);
            EXPECT_EQ(raw[0], uint16_t(c.raw));
            EXPECT_EQ(key_code_of(raw[0]), c.raw & 0xFF);
        }
    }
}

// The script's key steps with shift or ctrl press those keys around the
// key, as the Qt window does, so a text screen gets the same key codes.
TEST_F(TextKeys, ScriptKeyStepsWithModifiersGiveTheKeyCodesOfTheWindow)
{
    struct Case {
        const char* step;
        int16_t key;
    } cases[] = {
        {"key Home ctrl", 1119}, {"key End ctrl", 1117}, {"key PgDn ctrl", 1118}, {"key Left ctrl", 1115},
        {"key F1 ctrl", 1094},   {"key F3 shift", 1086}, {"key Tab shift", 1015}, {"key a ctrl", 1},
        {"key A", 'A'},          {"key Home", 1071},     {"key End", 1079},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_TRUE(script::run_script(c.step));
        std::vector<uint16_t> raw = drain_raw();
        ASSERT_EQ(raw.size(), 1u);
        EXPECT_EQ(key_code_of(raw[0]), c.key);
        EXPECT_EQ(text_shift_state, 0);
        EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, false);
        EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, false);
    }
}

TEST_F(TextKeys, TheRingKeepsEightyKeysAndStateWordsActWhenFull)
{
    for (int k = 0; k < 81; ++k)
        text_window_put_key(static_cast<uint16_t>(0x1E00 | (k + 1)));
    EXPECT_EQ(text_ring_count, 80);
    // Shift pressed and released while the ring is full: not held after.
    text_window_put_key(KEY_SHIFT_DOWN);
    EXPECT_EQ(text_shift_state & 1, 1);
    text_window_put_key(KEY_SHIFT_UP);
    EXPECT_EQ(text_shift_state, 0);
    for (int k = 0; k < 80; ++k)
        ASSERT_EQ(text_wait_key(), k + 1);
    EXPECT_EQ(text_poll_key(0), 0);
    // Words from 0xFE00 up never reach the ring.
    text_window_put_key(0xFE55);
    EXPECT_EQ(text_ring_count, 0);
}

TEST_F(TextKeys, RawWordsFromTheScriptDriverGoStraightToTheRing)
{
    EXPECT_TRUE(script::post_raw_key(0x3C00));
    EXPECT_EQ(text_wait_key(), 1060);
}

TEST_F(TextKeys, AfterTheUserClosesTheWindowReadersReturnEscape)
{
    script::post_close(text_window_handle);
    EXPECT_EQ(text_wait_key(), 27);
    EXPECT_EQ(text_window_state, 1);
    EXPECT_EQ(text_window_close_request, 1);
    EXPECT_EQ(text_poll_key(0), 27);
    EXPECT_EQ(text_wait_key_at(3, 4), 27);
    EXPECT_EQ(text_test::unscripted_waits, 0);
    // The stack still pops cleanly.
    restore_stacked_screen();
    EXPECT_EQ(screen_stack_depth, -1);
}

TEST_F(TextKeys, F1OpensTheHelpIndexAndTheScreenKeepsWaiting)
{
    const WaitingViewer viewer;
    type(VK_F1, 0);
    type(VK_ESCAPE, 0);                  // the viewer's key
    type('X', display::MOD_SHIFT);
    EXPECT_EQ(text_wait_key_at(4, 6), 'X');
    EXPECT_EQ(viewer_runs, 1);
    EXPECT_EQ(topic_seen, 0);
    EXPECT_EQ(keys_in_viewer, std::vector<int16_t>{27});
    EXPECT_EQ(help_topic, 7);
    // No Windows help file is asked for.
    EXPECT_TRUE(headless::events_of(headless::EventKind::Help).empty());
    // The caret was hidden at the cell when the key came.
    EXPECT_EQ(text_caret_column, 6);
    EXPECT_EQ(text_caret_row, 4);
    EXPECT_EQ(text_caret_shape, 0);

    // A peek removes a handled F1 too.
    type(VK_F1, 0);
    type(VK_ESCAPE, 0);
    EXPECT_EQ(text_poll_key(0), 0);
    EXPECT_EQ(text_ring_count, 0);
    EXPECT_EQ(viewer_runs, 2);

    // While the viewer runs, F1 and Ctrl+F1 reach the caller.
    help_viewer_busy = 1;
    type(VK_F1, 0);
    type(VK_F1, display::MOD_CONTROL);
    EXPECT_EQ(text_wait_key(), 1059);
    EXPECT_EQ(text_wait_key(), 1094);
    EXPECT_EQ(viewer_runs, 2);
    help_viewer_busy = 0;
}

TEST_F(TextKeys, CtrlF1RunsOneViewerThatGetsItsOwnCtrlF1)
{
    const WaitingViewer viewer;
    type(VK_F1, display::MOD_CONTROL);   // opens the viewer
    type(VK_F1, display::MOD_CONTROL);   // reaches the viewer as a key
    type(VK_RETURN, 0);                  // reaches the screen
    EXPECT_EQ(text_wait_key(), 13);
    EXPECT_EQ(viewer_runs, 1);
    EXPECT_EQ(topic_seen, 0);
    EXPECT_EQ(keys_in_viewer, std::vector<int16_t>{1094});
    EXPECT_EQ(help_topic, 7);
    EXPECT_EQ(help_viewer_busy, 0);
    // Every way in shares the guard.
    help_viewer_busy = 1;
    EXPECT_EQ(run_help_viewer(3), 0);
    EXPECT_EQ(viewer_runs, 1);
    help_viewer_busy = 0;
}

TEST_F(TextKeys, TheCaretFollowsFocusAndShape)
{
    // The window is shown active: it has the focus.
    ASSERT_EQ(GetFocus(), text_window_handle);
    EXPECT_EQ(text_window_focused, 1);
    script::post_raw_key(0x1E61);
    // A key already waiting is returned before the caret is shown.
    EXPECT_EQ(text_wait_key_at(static_cast<int16_t>(0x8000 | 2), 9), 'a');
    std::string dump = headless::cell_dump(text_window_handle);
    EXPECT_NE(dump.find("caret 9 2 shape 0 shown 1"), std::string::npos) << dump.substr(dump.size() - 40);
    text_window_move_caret(4, 3, 2);
    dump = headless::cell_dump(text_window_handle);
    EXPECT_NE(dump.find("caret 4 3 shape 2 shown 1"), std::string::npos);
    text_window_move_caret(5, 3, 1);
    EXPECT_NE(headless::cell_dump(text_window_handle).find("caret 5 3 shape 1 shown 1"), std::string::npos);
    EXPECT_EQ(text_window_dump().substr(text_window_dump().size() - 26), "caret 5 3 shape 1 shown 1\n");
    SetFocus(owner);
    EXPECT_EQ(text_window_focused, 0);
    EXPECT_NE(headless::cell_dump(text_window_handle).find("shown 0"), std::string::npos);
}

TEST_F(TextKeys, ABatchRunNeverWaits)
{
    batch = 1;
    EXPECT_EQ(text_wait_key(), 27);
    EXPECT_EQ(text_wait_key_at(1, 1), 27);
    EXPECT_EQ(text_poll_key(1), 27);
    EXPECT_EQ(text_test::unscripted_waits, 0);
}

// ---- Waiting without spinning ----


TEST_F(TextKeys, AWaitingScreenSleepsInThePlatformWait)
{
    // Once the screen waits for a key it sleeps: while 200 ms of the clock
    // pass, and a while of real time, it reads the queue at most twice, and
    // it sleeps only in that wait (a wait that looked again and again would
    // sleep once per look).
    text_test::LiveDisplay live;
    display::set_current(&live);
    manual_clock_on();
    std::atomic<uint64_t> polls_before{0}, polls_after{0};
    const pid_t screen = thread_watch::this_thread_id();
    std::thread typist([&] {
        thread_watch::wait_until_asleep(screen);
        polls_before = queue_poll_count();
        for (int k = 0; k < 20; ++k)
            manual_clock_advance_ms(10);
        std::this_thread::sleep_for(thread_watch::kQuietSpan);
        thread_watch::wait_until_asleep(screen);
        polls_after = queue_poll_count();
        display::Input key;
        key.kind = display::InputKind::KeyDown;
        key.virtual_key = VK_F2;
        display::input_queue().push(key);
    });
    poll_mode = 0;
    const long s0 = thread_watch::sleeps();
    const int16_t key = poll_events();
    const long slept = thread_watch::sleeps() - s0;
    poll_mode = 1;
    typist.join();
    display::set_current(nullptr);
    EXPECT_EQ(key, 1060);
    EXPECT_LE(polls_after - polls_before, 2u);
    EXPECT_GE(slept, 1);
    EXPECT_LE(slept, 3);
}
