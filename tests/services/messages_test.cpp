/*
 * Checks how the engine talks to the user, on a headless platform that records beeps, boxes and
 * help requests as events and answers boxes from a script. A test scripts an answer, calls a
 * message routine, then compares its result and the recorded events, including their order.
 * Interactive and batch runs are both covered, as are boxes held back for later and the wait
 * cursor. Several tests replace globals such as main_window, poll_events and help_show; they save
 * the old value and put it back themselves, because the fixture resets only the script and the
 * events.
 */
#include "services/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "state/keyword_state.h"
#include "services/help_file_path.h"
#include "services/later_routines.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"

using headless::EventKind;

namespace {

class EngineMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        script::reset();
    }
    void TearDown() override
    {
        // Clearing the script as well keeps a leftover answer from being taken by the first box of
        // the next test.
        script::reset();
        headless::reset();
    }
};

// A window class needs a procedure, but the windows here only have to exist, take the focus or
// carry a cursor, so default handling is enough.
LRESULT plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProc(window, message, wparam, lparam);
}

int16_t poll_result = 0;
int16_t poll_calls = 0;
// Takes the place of poll_events: the preset result shows whether the caller passes it on, and the
// counter shows how often it polled.
int16_t counting_poll() { ++poll_calls; return poll_result; }

}  // namespace

TEST_F(EngineMessages, FlagsChooseBeepQuestionAndResult)
{
    struct Case { int16_t flags; int16_t answer; bool beep; bool question; int16_t result; };
    // Bit 2 turns the box into a question and bit 4 leaves out the beep, so 6 is a silent
    // question. Only a cancelled question gives -1: flags 2 with IDCANCEL returns -1, but flags 0
    // with IDCANCEL returns 0.
    const Case cases[] = {
        {0, IDOK, true, false, 0},      {0, IDCANCEL, true, false, 0},
        {2, IDOK, true, true, 0},       {2, IDCANCEL, true, true, -1},
        {4, IDOK, false, false, 0},     {4, IDCANCEL, false, false, 0},
        {6, IDOK, false, true, 0},      {6, IDCANCEL, false, true, -1},
        // Other bits change nothing.
        {8 | 16 | 2, IDCANCEL, true, true, -1},
        {8 | 16 | 4, IDCANCEL, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " answer " << c.answer);
        headless::clear_events();
        script::answer_box(c.answer);
        EXPECT_EQ(show_engine_message(c.flags, "Something to say"), c.result);
        auto beeps = headless::events_of(EventKind::Beep);
        auto boxes = headless::events_of(EventKind::Box);
        ASSERT_EQ(beeps.size(), c.beep ? 1u : 0u);
        if (c.beep) {
            EXPECT_EQ(beeps[0].flags, 0u);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Kelvaron for Windows");
        EXPECT_EQ(boxes[0].text, "Something to say");
        const uint32_t expected_flags = c.question ? (MB_TASKMODAL | MB_ICONQUESTION | MB_OKCANCEL)
                                                   : (MB_TASKMODAL | MB_ICONINFORMATION);
        EXPECT_EQ(boxes[0].flags, expected_flags);
        // The other box offers no Cancel button, so the recorded answer is compared for questions
        // only.
        if (c.question) {
            EXPECT_EQ(boxes[0].answer, c.answer);
        }
        // The beep comes before the box.
        if (c.beep) {
            // The full event list is needed here, since the lists filtered by kind lose the order
            // between kinds. Exactly one beep and one box were asserted above, so each index is
            // unambiguous.
            const auto& all = headless::events();
            size_t beep_at = 0, box_at = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i].kind == EventKind::Beep) beep_at = i;
                if (all[i].kind == EventKind::Box) box_at = i;
            }
            EXPECT_LT(beep_at, box_at);
        }
        // Drops an answer the case did not use, which would otherwise be given to the next one.
        script::reset();
    }
}

TEST_F(EngineMessages, InfoBoxSoundAlertAndHelp)
{
    WNDCLASS wc;
    wc.lpfnWndProc = plain_window_proc;
    wc.lpszClassName = "InfoBoxOwnerTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = CreateWindow("InfoBoxOwnerTest", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, 0, 0, 0, nullptr);
    ASSERT_NE(owner, 0);
    // show_info_box takes no window argument; its box belongs to whichever window has the focus,
    // so the focus is set before the call.
    SetFocus(owner);
    show_info_box("Encoding done");
    message_box_caption("Our caption", "Some information");
    // The window goes first, because a class cannot be unregistered while a window of it still
    // exists.
    DestroyWindow(owner);
    UnregisterClass("InfoBoxOwnerTest", 0);
    auto boxes = headless::events_of(EventKind::Box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Encoder");
    EXPECT_EQ(boxes[0].text, "Encoding done");
    EXPECT_EQ(boxes[0].window, owner);   // the window with the focus
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(boxes[1].caption, "Our caption");
    EXPECT_EQ(boxes[1].flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_TRUE(headless::events_of(EventKind::Beep).empty());

    headless::clear_events();
    // Both arguments must give the same plain beep, with flags 0.
    sound_alert(0);
    sound_alert(1);
    auto beeps = headless::events_of(EventKind::Beep);
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].flags, 0u);
    EXPECT_EQ(beeps[1].flags, 0u);

    // F1 on a text screen opens the help viewer at its index, guarded
    // like every way in; no Windows help file is asked for.
    headless::clear_events();
    // Static, so that the lambda below can write to them without a capture.
    static int16_t topic_seen, busy_seen;
    auto saved = help_show;
    help_show = [] {
        topic_seen = help_topic;
        busy_seen = help_viewer_busy;
        return int16_t{0};
    };
    // The viewer must see topic 0, the index, during the call, and the 9 must be back afterwards.
    // The -5 below is no expected value, so the checks also fail if the viewer is never opened.
    help_topic = 9;
    topic_seen = busy_seen = -5;
    show_windows_help();
    EXPECT_EQ(topic_seen, 0);
    EXPECT_EQ(busy_seen, 1);
    EXPECT_EQ(help_topic, 9);
    EXPECT_EQ(help_viewer_busy, 0);
    EXPECT_TRUE(headless::events_of(EventKind::Help).empty());
    help_show = saved;
    help_topic = 0;
}

TEST_F(EngineMessages, WaitCursorIsSetOnceAndPutBack)
{
    WNDCLASS wc;
    wc.lpfnWndProc = plain_window_proc;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.lpszClassName = "WaitCursorTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND saved_main = main_window;
    main_window = CreateWindow("WaitCursorTest", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
    ASSERT_NE(main_window, 0);
    hourglass_cursor = LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT));
    const HCURSOR arrow = wc.hCursor;
    auto saved_poll = poll_events;
    poll_events = counting_poll;
    poll_calls = 0;
    // The wait cursor is set on the window class, not on the window, so the class is what has to
    // be read.
    auto class_cursor = [] { return GetClassWord(main_window, GCW_HCURSOR); };

    poll_result = 7;
    // The result is whatever the event poll returned, here 7.
    EXPECT_EQ(set_wait_cursor(1, "busy"), 7);
    EXPECT_EQ(class_cursor(), hourglass_cursor);
    poll_result = 0;
    EXPECT_EQ(set_wait_cursor(1, nullptr), 0);   // a second one keeps the arrow saved
    EXPECT_EQ(class_cursor(), hourglass_cursor);
    // One release undoes both calls above: the state is a flag and not a count. Had the second
    // call saved the current cursor, the hourglass would come back here instead of the arrow.
    set_wait_cursor(0, nullptr);
    EXPECT_EQ(class_cursor(), arrow);
    EXPECT_EQ(cursor_name(class_cursor()), "IDC_ARROW");
    EXPECT_EQ(wait_cursor_set, 0);
    set_wait_cursor(1, nullptr);
    EXPECT_EQ(class_cursor(), hourglass_cursor);
    EXPECT_EQ(cursor_name(class_cursor()), "IDC_WAIT");
    set_wait_cursor(0, nullptr);
    // Five calls to set_wait_cursor were made, three setting and two releasing, and each one polls
    // exactly once.
    EXPECT_EQ(poll_calls, 5);

    poll_events = saved_poll;
    DestroyWindow(main_window);
    main_window = saved_main;
    UnregisterClass("WaitCursorTest", 0);
}

TEST_F(EngineMessages, BatchQuestionsTakeCancelAndAreWrittenToStandardError)
{
    // A batch run never waits: nobody answers, a question takes Cancel and
    // every box is on standard error.
    headless::set_batch_mode(true);
    struct Case { int16_t flags; int16_t result; const char* text; };
    const Case cases[] = {
        {MESSAGE_ASK, -1, "Save over the old image?"},
        {MESSAGE_ASK | MESSAGE_NO_BEEP, -1, "Continue with\nthe next image?"},
        {0, 0, "Can't open SOUND*.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::testing::internal::CaptureStderr();
        // No answer is scripted, so the -1 for a question comes from batch mode itself.
        EXPECT_EQ(show_engine_message(c.flags, c.text), c.result);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The line is the box caption, a colon and the text; a line break inside the text is
        // written unchanged.
        EXPECT_EQ(err, std::string("Kelvaron for Windows: ") + c.text + "\n");
    }
    headless::set_batch_mode(false);
    // Interactive and unanswered, the question takes its default button, OK.
    EXPECT_EQ(show_engine_message(MESSAGE_ASK, "Save over the old image?"), 0);
}

// Held boxes wait for show_held_engine_messages and then show one each, in
// the order they came, with their own beep; a question is asked at once.  In
// a batch run a box shows at once (the run may end with it), after the held
// ones.
TEST_F(EngineMessages, HeldBoxesShowLaterInOrderQuestionsAndBatchBoxesAtOnce)
{
    auto box_texts = [] {
        std::vector<std::string> texts;
        for (const headless::Event& e : headless::events_of(EventKind::Box))
            texts.push_back(e.text);
        return texts;
    };
    batch = 0;
    hold_engine_messages();
    EXPECT_EQ(show_engine_message(0, "first"), 0);
    EXPECT_EQ(show_engine_message(MESSAGE_NO_BEEP, "second"), 0);
    // Neither the box nor its beep may appear while it is held, although the caller already has
    // its result of 0.
    EXPECT_TRUE(headless::events().empty());
    script::answer_box(IDCANCEL);
    EXPECT_EQ(show_engine_message(MESSAGE_ASK, "a question"), -1);
    // The question overtakes the two held boxes and does not release them.
    EXPECT_EQ(box_texts(), std::vector<std::string>{"a question"});
    headless::clear_events();
    show_held_engine_messages();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"first", "second"}));
    // Only "first" beeps; "second" kept the MESSAGE_NO_BEEP it was held with.
    EXPECT_EQ(headless::events_of(EventKind::Beep).size(), 1u);
    // Shown once: after the release boxes show at once again.
    headless::clear_events();
    show_held_engine_messages();
    EXPECT_TRUE(headless::events().empty());
    show_engine_message(0, "later");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"later"});

    headless::clear_events();
    hold_engine_messages();
    show_engine_message(0, "held");
    // Batch begins while a box is already held. The next box must bring the held one out ahead of
    // it, so that neither is lost nor out of order.
    batch = 1;
    show_engine_message(0, "batch");
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"held", "batch"}));
    batch = 0;
    headless::clear_events();
    // The batch box already emptied the queue, so a release now must not show "held" a second
    // time.
    show_held_engine_messages();
    EXPECT_TRUE(headless::events().empty());
}
