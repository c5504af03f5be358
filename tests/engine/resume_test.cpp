// Interrupted images: the work list in the resume buffer, and a continued
// image that equals (or, for the guessing methods, completes) the
// uninterrupted one.
#include <cstring>

#include "support/engine_harness.h"

#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "services/memory_manager.h"

using namespace engine_test;

namespace {

// The y range -1.5 to 1.5 is centred on the real axis, while low_axis_mandel runs from -2.0 to
// 0.6, which puts the axis about 23 percent of the way down (0.6 of 2.6).
const View default_mandel{"mandel", 0, -2.5, 1.5, -1.5, 1.5, 0, 0};
// The real axis near the top: the x-axis split leaves a work item below.
const View low_axis_mandel{"mandel, axis high", 0, -2.0, 1.0, -2.0, 0.6, 0, 0};

// The copy starts at offset 0, so the version comes first: bytes 0-1 hold the version, 2-3 the
// item count, low byte first, and the 16-byte work items follow from byte 4. The callers index by
// this layout.
std::vector<uint8_t> buffer_bytes()
{
    std::vector<uint8_t> b(static_cast<size_t>(resume_length), 0);
    copy_from_handle(b.data(), 1, resume_length, 0, resume_handle);
    return b;
}

class ResumeTest : public EngineTest {
protected:
    // The poll count of an uninterrupted run is the scale from which the tests pick an
    // interruption point; the calls let a resumed run be checked pixel by pixel.
    struct Run {
        std::vector<uint8_t> image;
        std::vector<PixelCall> calls;
        int polls;
    };

    void prepare(const View& v, int16_t w, int16_t h, char mode)
    {
        xdots = w;
        ydots = h;
        use_view(v);
        maxiter = 150;
        passes = mode;
    }

    // Clearing the two harness counters before the render makes the returned calls and polls
    // belong to this image alone. Status 4 means the image is complete.
    Run uninterrupted(const View& v, int16_t w, int16_t h, char mode)
    {
        prepare(v, w, h, mode);
        pixel_calls.clear();
        poll_count = 0;
        render();
        EXPECT_EQ(calc_status, 4);
        return Run{snapshot(), pixel_calls, poll_count};
    }

    // Interrupts at poll n, checks the saved list, resumes until complete.
    Run interrupted(const View& v, int16_t w, int16_t h, char mode, int n, int* items = nullptr)
    {
        // The counters are cleared here only, not between the resumes, so the returned calls are
        // meant to span the interrupted part and its continuations.
        prepare(v, w, h, mode);
        pixel_calls.clear();
        poll_count = 0;
        interrupt_at_poll = n;
        render();
        EXPECT_EQ(calc_status, 2) << "poll " << n;
        // The length is the same however many items are in use: 2 bytes of version, 2 of count and
        // room for 12 items of 16 bytes, 2 + 2 + 192 = 196.
        EXPECT_EQ(resume_length, 196);
        const std::vector<uint8_t> b = buffer_bytes();
        EXPECT_EQ(b[0], 2);
        EXPECT_EQ(b[1], 0);
        if (items)
            *items = b[2] | (b[3] << 8);
        // Status 2 marks an interrupted image that can go on. The limit of 50 rounds ends the loop
        // if resuming never completes; the status check below then fails instead of the test
        // hanging.
        for (int rounds = 0; calc_status == 2 && rounds < 50; ++rounds)
            resume();
        EXPECT_EQ(calc_status, 4);
        return Run{snapshot(), pixel_calls, poll_count};
    }

    void expect_same(const Run& a, const Run& b)
    {
        EXPECT_EQ(first_difference(a.image, b.image, xdots), "");
    }

    // The resumed guessing methods may compute more, but every computed
    // pixel has its one-pass value and the image is complete.
    void expect_consistent(const Run& resumed, const std::vector<uint8_t>& one_pass, char mode)
    {
        int bad = 0;
        for (const PixelCall& c : resumed.calls) {
            // A negative colour is no pixel value: the pixel routine returns -1 when a key poll
            // stops it. Such calls have nothing to compare with.
            if (c.color < 0)
                continue;
            int expected = one_pass[size_t(c.row) * xdots + c.col];
            // Boundary mode plots 1 where the one-pass image has 0, because it needs 0 to mean
            // "not computed yet". The expected value is moved the same way.
            if (mode == 'b' && expected == 0)
                expected = 1;
            bad += c.color != expected;
        }
        EXPECT_EQ(bad, 0);
        if (mode == 'b') {
            // For the same reason a 0 left in a finished boundary image is a pixel nobody
            // computed. One failure is enough, so the scan stops at the first.
            for (uint8_t p : resumed.image)
                if (p == 0) {
                    ADD_FAILURE() << "an uncomputed pixel is left";
                    break;
                }
        }
    }
};

}  // namespace

TEST_F(ResumeTest, ExactMethodsResumeToTheSameImage)
{
    struct Case {
        const char* what;
        const View* view;
        int16_t w, h;
        char mode;
        double at;   // fraction of the uninterrupted run's polls; 0 = the first poll
    } cases[] = {
        {"first poll", &default_mandel, 100, 37, '1', 0},
        {"mid-item", &default_mandel, 100, 37, '1', 0.4},
        {"after a split", &low_axis_mandel, 64, 48, '1', 0.3},
        {"pass 2 of mode 2", &default_mandel, 100, 37, '2', 0.8},
        {"pass 1 of mode 2", &low_axis_mandel, 64, 48, '2', 0.1},
        {"three passes, guessing phase", &default_mandel, 256, 256, '3', 0.05},
        {"three passes, final pass", &default_mandel, 256, 256, '3', 0.7},
        {"diffusion", &low_axis_mandel, 100, 37, 'd', 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run whole = uninterrupted(*c.view, c.w, c.h, c.mode);
        // The fraction is truncated: 200 polls at 0.4 give poll 80. Polls count from 1, so a case
        // with a positive fraction needs enough polls for the product to reach 1.
        const int n = c.at == 0 ? 1 : int(whole.polls * c.at);
        int items = 0;
        const Run resumed = interrupted(*c.view, c.w, c.h, c.mode, n, &items);
        expect_same(whole, resumed);
        // The extra check is tied to the case's text, so renaming that case drops it silently. Two
        // items show that the list held more than the strip being drawn.
        if (std::string(c.what) == "after a split") {
            EXPECT_GE(items, 2);
        }
    }
}

TEST_F(ResumeTest, DiffusionResumesPastACounterOf65536)
{
    // Off the axis: no symmetry, so the item keeps 18 counter bits.
    const View off_axis{"mandel off-axis", 0, -0.9, 0.1, 0.15, 0.9, 0, 0};
    const Run whole = uninterrupted(off_axis, 512, 512, 'd');
    prepare(off_axis, 512, 512, 'd');
    interrupt_at_poll = whole.polls / 2;
    render();
    ASSERT_EQ(calc_status, 2);
    const std::vector<uint8_t> b = buffer_bytes();
    const WorkItem first = decode_work_item(b.data() + 4);
    // Diffusion keeps a 32-bit counter in two signed 16-bit fields, high word in resume_row and
    // low word in pass. Without the uint16_t casts a low word of 0x8000 or more would sign-extend
    // over the high one; 1 and 0xFFFF must give 131071.
    const uint32_t counter = (uint32_t(uint16_t(first.resume_row)) << 16) | uint16_t(first.pass);
    EXPECT_GE(counter, 65536u);
    for (int rounds = 0; calc_status == 2 && rounds < 10; ++rounds)
        resume();
    ASSERT_EQ(calc_status, 4);
    EXPECT_EQ(first_difference(whole.image, snapshot(), xdots), "");
}

TEST_F(ResumeTest, GuessingBoundaryAndTesseralResumeComplete)
{
    for (char mode : {'g', 'b', 't'}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const Run one = uninterrupted(default_mandel, 300, 200, '1');
        const Run whole = uninterrupted(default_mandel, 300, 200, mode);
        for (double at : {0.0, 0.2, 0.6}) {
            const int n = at == 0 ? 1 : int(whole.polls * at);
            const Run resumed = interrupted(default_mandel, 300, 200, mode, n);
            expect_consistent(resumed, one.image, mode);
            // Boundary mode is held only to the consistency check; tesseral and guessing must also
            // reproduce the uninterrupted image exactly.
            if (mode == 't' || mode == 'g') {
                EXPECT_EQ(first_difference(whole.image, resumed.image, xdots), "") << "at " << at;
            }
        }
    }
}

TEST_F(ResumeTest, TesseralResumesInsideALargeBox)
{
    // Find an interruption that leaves the item inside a box whose size code
    // is 8 or more (the code then no longer fits a signed 12-bit field).
    const Run whole = uninterrupted(default_mandel, 640, 300, 't');
    bool found = false;
    // Where a given poll falls in the subdivision is not known beforehand, so every third poll is
    // tried with a new image until one leaves a large enough box.
    for (int n = 2; n < whole.polls && !found; n += 3) {
        prepare(default_mandel, 640, 300, 't');
        interrupt_at_poll = n;
        render();
        if (calc_status != 2)
            continue;
        const std::vector<uint8_t> b = buffer_bytes();
        const int count = b[2] | (b[3] << 8);
        for (int i = 0; i < count; ++i) {
            const WorkItem w = decode_work_item(b.data() + 4 + 16 * i);
            // The size codes sit in the top four bits of the two words. Code 8 sets the sign bit,
            // so the shift must be unsigned: 0x9005 gives 9, where a signed shift would give -7.
            if ((uint16_t(w.pass) >> 12) >= 8 || (uint16_t(w.resume_row) >> 12) >= 8)
                found = true;
        }
        if (!found)
            continue;
        for (int rounds = 0; calc_status == 2 && rounds < 50; ++rounds)
            resume();
        ASSERT_EQ(calc_status, 4);
        EXPECT_EQ(first_difference(whole.image, snapshot(), xdots), "");
    }
    // Without this the test would pass having resumed nothing, if no trial met a large box.
    EXPECT_TRUE(found);
}

TEST_F(ResumeTest, UntrustworthyResumeDataStartsAfresh)
{
    const Run whole = uninterrupted(default_mandel, 64, 48, '1');
    auto item_bytes = [](WorkItem w) {
        std::vector<uint8_t> b(16);
        encode_work_item(w, b.data());
        return b;
    };
    // Apart from the fault its name tells, a case describes the full 64 x 48 image, columns 0-63
    // and rows 0-47. A length of 194 is the count plus all 12 item slots; 2 + 16 stops after one
    // item.
    struct Case {
        const char* what;
        int16_t count;
        WorkItem item;
        int length;   // bytes put after the version
    } cases[] = {
        {"short buffer", 1, {0, 63, 0, 47, 0, 0, 0, 0}, 2 + 16},
        {"count 0", 0, {0, 63, 0, 47, 0, 0, 0, 0}, 194},
        {"count 13", 13, {0, 63, 0, 47, 0, 0, 0, 0}, 194},
        {"negative count", -3, {0, 63, 0, 47, 0, 0, 0, 0}, 194},
        {"item past the image", 1, {0, 200, 0, 47, 0, 0, 0, 0}, 194},
        {"item upside down", 1, {0, 63, 40, 10, 40, 0, 0, 0}, 194},
        {"resume row outside", 1, {0, 63, 0, 47, 3000, 0, 0, 0}, 194},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(default_mandel, 64, 48, '1');
        make_image(64, 48);
        ASSERT_EQ(resume_alloc(212, 2), 0);
        std::vector<uint8_t> payload(192, 0);
        const std::vector<uint8_t> ib = item_bytes(c.item);
        std::memcpy(payload.data(), ib.data(), 16);
        // The count goes in low byte first, as the engine stores it: -3 becomes FD FF.
        uint8_t count[2] = {uint8_t(c.count & 0xFF), uint8_t(uint16_t(c.count) >> 8)};
        if (c.length >= 194)
            resume_put(2, count, 192, payload.data(), 0);
        else
            resume_put(2, count, c.length - 2, payload.data(), 0);
        // Setting status 2 by hand sends the call down the resume path with the forged buffer. The
        // result must still be the complete image, as if drawn from the start.
        calc_status = 2;
        resume();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(first_difference(whole.image, snapshot(), xdots), "");
    }
}
