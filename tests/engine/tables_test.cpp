// Ranges, logmap, symmetry and the work list: tables of cases.
#include <array>
#include <cstring>
#include <vector>

#include "support/engine_harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/escape_time.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "engine/log_map.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/memory_manager.h"

using namespace engine_test;

namespace {
// Builds the table for one list of ranges and returns it with 8 guard bytes on each side, so entry
// i of the table is byte 8 + i of the result.
std::vector<uint8_t> ranges_table(std::vector<int16_t> list, int32_t size)
{
    // Entries run from 0 to size inclusive, hence the + 1. The 16 extra bytes are shared out by
    // the + 8 below, half before the table and half after it.
    std::vector<uint8_t> t(size_t(size) + 1 + 16, 0xEE);   // guard bytes after the table
    std::memcpy(ranges, list.data(), list.size() * sizeof(int16_t));
    ranges_count = int16_t(list.size());
    log_table = t.data() + 8;
    log_table_size = size;
    fill_ranges_table();
    // The global pointed into a local buffer that the caller will own and release, so it must not
    // outlive this call.
    log_table = nullptr;
    return t;
}
}

TEST_F(EngineTest, RangesFill)
{
    // Each plain number is the last count of its range: 0..1 get colour 0 and 2..4 get colour 1.
    // After the -1 come a stripe width of 3 and an end of 10, which give 5..7 colour 2 and 8..10
    // colour 3.
    const std::vector<uint8_t> t = ranges_table({1, 4, -1, 3, 10, 20}, 100);
    const uint8_t* e = t.data() + 8;
    const int expected[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(e[i], expected[i]) << i;
    // The last range ends at 20, but its colour 4 carries on to the end of the table.
    for (int i = 11; i <= 100; ++i)
        ASSERT_EQ(e[i], 4) << i;
    // ranges_count is global, so a value left behind would switch ranges on for whatever is
    // rendered next.
    ranges_count = 0;
}

TEST_F(EngineTest, RangesFillStaysInsideTheTable)
{
    // A trailing stripe marker and a negative end used to read past the list
    // and write before the table.
    for (const auto& list : {std::vector<int16_t>{10, -1, 3, -5, 20}, std::vector<int16_t>{5, -1},
                             std::vector<int16_t>{-1}, std::vector<int16_t>{-1, 4}}) {
        const std::vector<uint8_t> t = ranges_table(list, 50);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(t[size_t(i)], 0xEE) << "written before the table";
        // A size of 50 means 51 entries, so the rear guard starts at byte 8 + 51 = 59.
        for (size_t i = 8 + 51; i < t.size(); ++i)
            EXPECT_EQ(t[i], 0xEE) << "written after the table";
    }
    // The range in front of the dangling marker must still be filled: counts 0 to 5 keep colour 0.
    const std::vector<uint8_t> t = ranges_table({5, -1}, 50);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(t[size_t(8 + i)], 0);
    ranges_count = 0;
}

TEST_F(EngineTest, LogmapOnTheFlyAboveTheTableLimit)
{
    xdots = 16;
    ydots = 12;
    use_type(4);
    // One table holds at most 32768 entries, so 40000 forces the colour to be worked out for each
    // count when it is asked for.
    maxiter = 40000;
    logmap = 1;
    render();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(log_table_on_the_fly, 1);
    EXPECT_EQ(log_table_size, 40000);
    struct Case {
        // Low counts such as 50 come back unchanged, and higher ones are compressed: 1 + 255 *
        // ln(1000) / ln(40000) is 167.2, cut to 167. Counts 0 and 1 share colour 1, and the top
        // count gives 256, one more than a byte can hold.
        int32_t count, colour;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {50, 50}, {1000, 167}, {40000, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(log_map_color(c.count), c.colour) << c.count;

    // Parameters of release 1900 get the table of the older algorithm, cut
    // to 32768 entries.
    release = 1900;
    // The first render left the on-the-fly flag at 1. Flag and mode are cleared so that the second
    // render makes its choice afresh.
    logmap = 1;
    log_mode = 0;
    log_table_on_the_fly = 0;
    render();
    // This is the highest index, not the number of entries, so it is one below 32768.
    EXPECT_EQ(log_table_size, 32767);
    EXPECT_EQ(log_table_on_the_fly, 0);
    logmap = 0;
}

TEST_F(EngineTest, LogmapNeedsSixteenColours)
{
    xdots = 16;
    ydots = 12;
    use_type(4);
    color_count = 2;
    logmap = 1;
    render();
    // render() itself withdraws the logmap request when there are too few colours, and the image
    // is still completed.
    EXPECT_EQ(logmap, 0);
    EXPECT_EQ(calc_status, 4);
}

TEST_F(EngineTest, PeriodicitySpacing)
{
    xdots = 16;
    ydots = 12;
    use_type(4);
    struct Case {
        int32_t maxiter, mask;
        int16_t interval;
    } cases[] = {{150, 9, 4}, {1000, 9, 4}, {100000, 11, 5}};
    for (const Case& c : cases) {
        maxiter = c.maxiter;
        passes = 'g';
        make_image(16, 12);
        // The previous round was interrupted, so its status is cleared to make this round start a
        // new image.
        calc_status = 0;
        setup_image_math();
        interrupt_at_poll = 1;   // only the constants are wanted
        compute_image();
        // An event still pending from this round would interrupt the next one as well.
        event_pending = false;
        interrupt_at_poll = 0;
        EXPECT_EQ(periodicity_initial_mask, c.mask) << c.maxiter;
        EXPECT_EQ(periodicity_save_interval, c.interval) << c.maxiter;
    }
}

namespace {
// Gives each symmetry test a 640 x 480 image of type 0, one pass and an empty work list. The tests
// call item() to make the whole image the current item, then let choose_symmetry() cut it down.
class SymmetryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        make_image(640, 480);
        use_type(0);
        drawing_mode = '1';
        work_list_count = 0;
    }
    void item() { set_item(0, 639, 0, 479); }
};
}

TEST_F(SymmetryTest, AxisBetweenRowsOfTheDefaultView)
{
    item();
    choose_symmetry(XAXIS, 1);
    // With 480 rows the axis falls between rows 239 and 240, so row r mirrors to 479 - r. Rows
    // 0..239 fill the whole item and nothing is left to queue.
    EXPECT_EQ(xaxis_row, 239);
    EXPECT_EQ(xaxis_between, 1);
    EXPECT_EQ(calc_ystop, 239);
    EXPECT_EQ(yystop, 479);
    EXPECT_EQ(work_list_count, 0);
    EXPECT_EQ(plot_hook, plot_symmetry_xaxis);
}

TEST_F(SymmetryTest, AxisOnRowOneHundred)
{
    // The height of 4.79 spread over 479 steps is 0.01 per row, which puts y = 0 exactly on row
    // 100. Setting the third corner along with view_ymin keeps the view unrotated.
    view_ymax = 1.0;
    view_ymin = view_y3rd = -3.79;
    item();
    choose_symmetry(XAXIS, 1);
    EXPECT_EQ(xaxis_row, 100);
    EXPECT_EQ(xaxis_between, 0);
    // Rows 0..100 are computed and 101..200 are their mirror images. Rows 201..479 have no
    // partner, so they go back to the work list as an item without symmetry.
    EXPECT_EQ(calc_ystop, 100);
    EXPECT_EQ(yystop, 200);
    ASSERT_EQ(work_list_count, 1);
    EXPECT_EQ(work_list[0].yystart, 201);
    EXPECT_EQ(work_list[0].yystop, 479);
    EXPECT_EQ(work_list[0].sym, 0);
    ASSERT_EQ(plot_hook, plot_symmetry_xaxis);
    // The mirror of row r is 200 - r, so 99 lands on 101, while the axis row 100 is its own
    // mirror.
    plot_hook(5, 99, 42);
    EXPECT_EQ(read_pixel_hook(5, 101), 42);
    plot_hook(5, 100, 43);
    EXPECT_EQ(read_pixel_hook(5, 100), 43);
}

TEST_F(SymmetryTest, RefusalsAndForcedSymmetry)
{
    struct Case {
        const char* what;
        void (*prepare)();
        int16_t sym;
        // A null writer means that symmetry is refused and the plain pixel writer has to stay in
        // place.
        PixelWriter expected;
    } cases[] = {
        {"forced xaxis on a type without symmetry", [] { forced_symmetry = XAXIS; }, NOSYM, plot_symmetry_xaxis},
        {"rotated view", [] { view_x3rd = view_xmin + 0.01; }, XAXIS, nullptr},
        {"decomposition", [] { decomp[0] = 4; }, XAXIS, nullptr},
        {"outside real", [] { outside = -2; }, XAXIS, nullptr},
        {"parameters break XAXIS_NOPARM", [] { param_values[1] = 0.1; }, XAXIS_NOPARM, nullptr},
        {"11 items waiting", [] {
             // This view puts the axis on row 100, so using the symmetry would mean queueing the
             // remaining rows, and with 11 items waiting that is refused.
             view_ymax = 1.0;
             view_ymin = view_y3rd = -3.79;
             for (int i = 0; i < 11; ++i)
                 work_list[i] = WorkItem{int16_t(i), int16_t(i), 0, 0, 0, int16_t(0x40 + i), 0, int16_t(i)};
             work_list_count = 11;
         },
         XAXIS, nullptr},
    };
    for (const Case& c : cases) {
        use_type(0);
        forced_symmetry = 999;
        decomp[0] = 0;
        outside = -1;
        item();
        // The preparation runs after the resets above, which would otherwise undo the one
        // condition the case is about.
        c.prepare();
        choose_symmetry(c.sym, 1);
        EXPECT_EQ(plot_hook, c.expected ? c.expected : write_pixel_hook) << c.what;
        // After a refusal every row must be computed, so the item may not have been shortened.
        if (c.expected == nullptr) {
            EXPECT_EQ(calc_ystop, 479) << c.what;
        }
    }
    forced_symmetry = 999;
    decomp[0] = 0;
}

TEST_F(SymmetryTest, BasinColoursOfTheConjugateRoot)
{
    type_degree = 3;
    basin_mode = 2;
    // With three roots, the first is real and its own conjugate, while 2 and 3 swap places. In
    // mode 2 the colours 10 and 11 are 2 and 3 with 8 added, and that 8 is kept.
    EXPECT_EQ(basin_conjugate_color(10), 11);
    basin_mode = 1;
    EXPECT_EQ(basin_conjugate_color(2), 3);
    EXPECT_EQ(basin_conjugate_color(1), 1);
    basin_mode = 0;
}

TEST_F(EngineTest, WorkItemsMergeSortAndSurviveAFullList)
{
    work_list_count = 0;
    add_work_item(0, 99, 0, 0, 49, 0, 0, 0);
    // Same columns, pass and symmetry, adjoining rows, and neither item started: the two become
    // one item of rows 0..99.
    add_work_item(0, 99, 0, 50, 99, 50, 0, 0);
    ASSERT_EQ(work_list_count, 1);
    EXPECT_EQ(work_list[0].yystart, 0);
    EXPECT_EQ(work_list[0].yystop, 99);
    // A started item neither absorbs nor is absorbed; pass 1 sorts last.
    add_work_item(0, 99, 0, 100, 149, 120, 0, 0);
    // This item is added before the one for rows 200..249 but must end up behind it, because pass
    // 0 work is taken first.
    add_work_item(0, 99, 0, 150, 199, 150, 1, 0);
    add_work_item(0, 99, 0, 200, 249, 200, 0, 0);
    ASSERT_EQ(work_list_count, 4);
    EXPECT_EQ(work_list[3].pass, 1);
    EXPECT_EQ(work_list[1].yystart, 100);

    // The worst case of the driver: 11 items waiting, both symmetry splits
    // refused, one re-queue fills the list without losing anything.
    work_list_count = 0;
    // Separate columns, a start at row 3 of 0..5 and differing symmetry values keep these items
    // from merging.
    for (int i = 0; i < 11; ++i)
        add_work_item(int16_t(10 * i), int16_t(10 * i + 5), int16_t(10 * i), 0, 5, 3, 0, int16_t(i));
    ASSERT_EQ(work_list_count, 11);
    make_image(640, 480);
    use_type(0);
    set_item(0, 639, 0, 479);
    work_list_count = 11;
    choose_symmetry(XYAXIS, 1);
    EXPECT_EQ(work_list_count, 11);
    // Taking the twelfth and last place still succeeds with 0. A full list alone does not count as
    // an overflow.
    EXPECT_EQ(add_work_item(0, 639, 7, 0, 479, 7, 0, 0), 0);
    EXPECT_EQ(work_list_count, 12);
    EXPECT_EQ(work_list_overflowed, 0);
    // Beyond that, work is lost: it is logged and the image can be neither
    // complete nor resumed.
    EXPECT_EQ(add_work_item(0, 9, 0, 400, 409, 402, 0, 0x30), -1);
    EXPECT_EQ(work_list_overflowed, 1);
}

namespace {
TypeRoutineFn flooding_inner = nullptr;
int flooding_calls = 0;
// Stands in for the type's own setup and passes on its result. The call counter limits the
// flooding to the first item, so later items are set up normally.
int16_t flooding_setup()
{
    // The first item fills the list with items that cannot merge.
    if (flooding_calls++ == 0)
        for (int i = 0; i < 12; ++i)
            add_work_item(int16_t(i), int16_t(i), int16_t(i), 0, 0, 0, 0, int16_t(0x40 + i));
    return flooding_inner();
}
}

TEST_F(EngineTest, DroppedWorkEndsTheImageNotResumable)
{
    xdots = 64;
    ydots = 48;
    use_type(0);
    passes = '2';
    flooding_inner = current_type_entry->image_setup;
    flooding_calls = 0;
    // The wrapper goes in after use_type() has selected the entry and after the original routine
    // has been saved, since flooding_setup() calls that routine.
    current_type_entry->image_setup = flooding_setup;
    render();
    EXPECT_EQ(work_list_overflowed, 1);
    // The image has ended without being complete, and with no resume buffer kept there is nothing
    // to continue from.
    EXPECT_EQ(calc_status, 3);
    EXPECT_EQ(resume_handle, 0);
}

TEST_F(EngineTest, ResumeBufferPiecesRoundTrip)
{
    ASSERT_EQ(resume_alloc(212, 2), 0);
    EXPECT_EQ(calc_status, 2);
    // The version number is stored first and takes two bytes, so an empty buffer already has
    // length 2.
    EXPECT_EQ(resume_length, 2);
    uint8_t a[2] = {5, 0}, b[192];
    // The values differ from byte to byte and wrap past 255, so a shifted or truncated copy shows
    // up in the comparison.
    for (int i = 0; i < 192; ++i)
        b[i] = uint8_t(i * 3);
    // Arguments come as pairs of size and pointer, closed by a 0. The length grows to 2 + 2 + 192
    // = 196, and a call with only the closing 0 adds nothing.
    EXPECT_EQ(resume_put(2, a, 192, b, 0), 0);
    EXPECT_EQ(resume_length, 196);
    EXPECT_EQ(resume_put(0), 0);
    EXPECT_EQ(resume_length, 196);
    // Returns the stored version and leaves the read position just behind it, so resume_get() must
    // ask for the pieces in the order and sizes they were put.
    EXPECT_EQ(resume_begin_read(), 2);
    EXPECT_EQ(resume_read_pos, 2);
    uint8_t ra[2], rb[192];
    EXPECT_EQ(resume_get(2, ra, 192, rb, 0), 0);
    EXPECT_EQ(ra[0], 5);
    EXPECT_EQ(std::memcmp(b, rb, 192), 0);
    // A second buffer replaces the first.
    ASSERT_EQ(resume_alloc(10, 7), 0);
    EXPECT_EQ(resume_length, 2);
    EXPECT_EQ(resume_begin_read(), 7);
    resume_free();
    EXPECT_EQ(resume_handle, 0);
    // Without a buffer both reading and writing report -1.
    EXPECT_EQ(resume_begin_read(), -1);
    EXPECT_EQ(resume_put(2, a, 0), -1);
}

TEST_F(EngineTest, ResumeBufferHoldsTwoBytesPerRequestedUnit)
{
    // The work list asks for 212 units: a block of 424 bytes, no more.
    ASSERT_EQ(resume_alloc(212, 2), 0);
    // One byte more than the block, so the 425-byte request below would stay inside this vector
    // even if it were granted.
    std::vector<uint8_t> bytes(425, 0);
    EXPECT_EQ(copy_from_handle(bytes.data(), 1, 424, 0, resume_handle), 1);
    EXPECT_EQ(copy_from_handle(bytes.data(), 1, 425, 0, resume_handle), 0);
    EXPECT_EQ(bytes[0], 2);   // the version word, little-endian
    EXPECT_EQ(bytes[1], 0);
    resume_free();
}

TEST_F(EngineTest, LogTableBehindTheGridsOrInABlockOfItsOwn)
{
    struct Case {
        int16_t w, h;
        int32_t size;
        int16_t fits;
    } cases[] = {{1024, 768, 32767, 1}, {1024, 768, 40000, 0}, {2048, 1536, 8000, 1}, {2048, 1536, 9000, 0}};
    use_type(0);
    for (const Case& c : cases) {
        xdots = c.w;
        ydots = c.h;
        log_table_size = c.size;
        EXPECT_EQ(log_table_fits_behind_grids(), c.fits) << c.w << "x" << c.h << " " << c.size;
    }
    // A formula type always gets a block of its own.
    fractal_type = 72;
    // By size alone this table would fit easily, 1792 + 101 bytes, so the refusal can only come
    // from the type.
    xdots = 64;
    ydots = 48;
    log_table_size = 100;
    EXPECT_EQ(log_table_fits_behind_grids(), 0);
    fractal_type = 0;
}

TEST_F(EngineTest, DriverCorrections)
{
    // More than 2048 columns: every mode becomes one pass.
    xdots = 2049;
    ydots = 4;
    use_type(4);
    passes = 'g';
    render();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(passes, '1');
    EXPECT_EQ(drawing_mode, '1');

    // The automatic inversion radius of a 4 x 3 view is 0.5.
    xdots = 40;
    ydots = 30;
    use_type(4);
    view_xmin = -2;
    view_xmax = 2;
    view_ymin = -1.5;
    view_ymax = 1.5;
    // This value is a marker that asks for the automatic radius. render() replaces it with the
    // result, which is why the same field is checked afterwards.
    invert[0] = -123456.789;
    invert[1] = invert[2] = 0;
    passes = '1';
    render();
    EXPECT_EQ(invert[0], 0.5);
    EXPECT_EQ(invert_mode, 3);
    invert[0] = 0;
    invert_mode = 0;
}

namespace {
// Collects the writes in the order they arrive, so the cases below check the sequence of points as
// well as the points.
std::vector<std::array<int, 3>> written;
void recording_writer(int16_t x, int16_t y, int16_t c) { written.push_back({x, y, c}); }
}

TEST_F(SymmetryTest, PlottersWriteTheMirrorPoints)
{
    using P = std::vector<std::array<int, 3>>;
    // Item 0..99 x 0..59 computed up to row 29 (and column 49).
    struct Case {
        const char* name;
        PixelWriter plotter;
        int16_t col, row, color;
        P points;
    } cases[] = {
        {"xaxis", plot_symmetry_xaxis, 10, 5, 3, {{10, 5, 3}, {10, 54, 3}}},
        {"xaxis, mirror row not below the computed rows", plot_symmetry_xaxis, 10, 40, 3, {{10, 40, 3}}},
        {"yaxis", plot_symmetry_yaxis, 10, 5, 3, {{10, 5, 3}, {89, 5, 3}}},
        {"origin", plot_symmetry_origin, 10, 5, 3, {{10, 5, 3}, {89, 54, 3}}},
        {"xyaxis", plot_symmetry_xyaxis, 10, 5, 3, {{10, 5, 3}, {89, 5, 3}, {10, 54, 3}, {89, 54, 3}}},
        {"xaxis basin, degree 3", plot_symmetry_xaxis_basin, 10, 5, 10, {{10, 5, 10}, {10, 54, 11}}},
        {"xyaxis basin, colour 0", plot_symmetry_xyaxis_basin, 10, 5, 0, {{10, 5, 0}, {89, 5, 0}, {10, 54, 0}, {89, 54, 0}}},
        {"pi, period 30", plot_symmetry_pi, 10, 5, 3, {{10, 5, 3}, {40, 5, 3}, {70, 5, 3}}},
        {"pi origin", plot_symmetry_pi_origin, 10, 5, 3, {{10, 5, 3}, {89, 54, 3}, {40, 5, 3}, {59, 54, 3}, {70, 5, 3}, {29, 54, 3}}},
        {"pi xyaxis", plot_symmetry_pi_xyaxis, 10, 5, 3,
         {{10, 5, 3}, {89, 5, 3}, {10, 54, 3}, {89, 54, 3}, {40, 5, 3}, {59, 5, 3}, {40, 54, 3}, {59, 54, 3}}},
        {"nothing", plot_nothing, 10, 5, 3, {}},
    };
    type_degree = 3;
    basin_mode = 2;
    pi_period_pixels = 30;
    for (const Case& c : cases) {
        set_item(0, 99, 0, 59);
        calc_ystop = 29;
        calc_xstop = 49;
        written.clear();
        // The plotters send their points through this hook, so swapping it records them without
        // touching the image. It is put back before the comparison.
        write_pixel_hook = recording_writer;
        c.plotter(c.col, c.row, c.color);
        write_pixel_hook = dib_put_pixel;
        EXPECT_EQ(written, c.points) << c.name;
    }
    basin_mode = 0;
}

TEST_F(EngineTest, RangesTableInABlockOfItsOwnAtTwoThousandColumns)
{
    // (2048 + 1536) x 16 + 9001 passes 64 KB: the table is a global block of
    // its own, used for the image and freed at its end.  The view lies far
    // outside the set, so every pixel escapes at its first iteration.
    xdots = 2048;
    ydots = 1536;
    use_type(4);
    view_xmin = view_x3rd = 10;
    view_xmax = 11;
    view_ymin = view_y3rd = 10;
    view_ymax = 11;
    maxiter = 9000;
    // Count 0 gets colour 0, the repeated 0 makes an empty range that uses up colour 1, and counts
    // 1..100 get colour 2. Pixels that escape at count 1 must therefore show colour 2.
    const int16_t list[] = {0, 0, 100};
    std::memcpy(ranges, list, sizeof list);
    ranges_count = 3;
    render();
    EXPECT_EQ(calc_status, 4);
    // Both the ownership flag and the pointer must be cleared once the block is freed, so that
    // nothing later uses or frees it again.
    EXPECT_EQ(log_table_allocated, 0);
    EXPECT_EQ(log_table, nullptr);
    EXPECT_EQ(dib_get_pixel(0, 0), 2);
    // The opposite corner shows that the table was still in use for the last pixel of the image.
    EXPECT_EQ(dib_get_pixel(2047, 1535), 2);
    ranges_count = 0;
}
