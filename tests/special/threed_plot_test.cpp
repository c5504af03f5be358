#include "threed_fixture.h"

#include <stdexcept>

using namespace threed_test;

namespace {

using Line = std::vector<std::pair<int, int>>;

// Records, and gives up on a line that does not end.
void bounded_record(int16_t x, int16_t y, int16_t color)
{
    if (plots.size() > 200000)
        throw std::runtime_error("the line does not end");
    record_plot(x, y, color);
}

Line line_pixels(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    plots.clear();
    plot_hook = bounded_record;
    plot_line_segment(x1, y1, x2, y2, 7);
    Line out;
    for (const Plot& p : plots)
        out.push_back({p.x, p.y});
    std::sort(out.begin(), out.end());
    return out;
}

class GlassesTest : public ThreeDTest {};
class TriangleTest : public ThreeDTest {};

}  // namespace

// Bresenham pairs: both ends, each pixel once, the tie rule by direction.
TEST_F(GlassesTest, LineSegmentsPlotTheBresenhamPixels)
{
    struct Case {
        int16_t x1, y1, x2, y2;
        Line pixels;
    };
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 2, 4, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}},   // falling: d > 0
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},   // y-major rising
        {5, 1, 5, -2, {{5, -2}, {5, -1}, {5, 0}, {5, 1}}},
        // Ends at the last 16-bit position, on either axis.
        {32765, 0, 32767, 1, {{32765, 0}, {32766, 1}, {32767, 1}}},
        {0, 32767, 0, 32766, {{0, 32766}, {0, 32767}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_pixels(c.x1, c.y1, c.x2, c.y2), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;

    // A line longer than 16383 pixels keeps its slope: one step up, half-way.
    const Line wide = line_pixels(-20000, 0, 20000, 1);
    ASSERT_EQ(wide.size(), 40001u);
    EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const auto& p) { return p.second == 0 && p.first < 0; }),
              20000);
    EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const auto& p) { return p.second == 1 && p.first >= 0; }),
              20001);
}

namespace {

// The plots of a line, in order.
std::vector<Plot> line_plots(void (*draw)(int16_t, int16_t, int16_t, int16_t), int16_t x1, int16_t y1, int16_t x2,
                             int16_t y2)
{
    plots.clear();
    plot_hook = bounded_record;
    draw(x1, y1, x2, y2);
    return plots;
}
void whole_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { plot_line_segment(x1, y1, x2, y2, 7); }
void line_in_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { plot_line_segment_in_image(x1, y1, x2, y2, 7); }

bool in_image(const Plot& p) { return p.x >= 0 && p.x < xdots && p.y >= 0 && p.y < ydots; }

// End points for the line and triangle cases: near the image and its edges,
// within the 3D margin, and at the 16-bit limits.
struct Ends {
    uint32_t state = 12345;
    int16_t next(int16_t size)
    {
        state = state * 1103515245u + 12345u;
        const uint32_t r = state >> 8;
        switch (r % 4) {
        case 0: return int16_t(int32_t(r / 4 % (size + 20)) - 10);   // in or just beside the image
        case 1: return int16_t(int32_t(r / 4 % 6001) - 3000);         // within the margin
        case 2: return int16_t(int32_t(r / 4 % 65536) - 32768);       // anywhere
        default: return int16_t(int32_t(r / 4 % (3 * size)) - size);
        }
    }
};

}  // namespace

// The line held in the image plots exactly the points of the whole line that
// lie in it, in the same order, however far outside its ends are.
TEST_F(GlassesTest, LineInTheImageIsThePartOfTheWholeLine)
{
    make_image(40, 30, 256);
    struct Case {
        int16_t x1, y1, x2, y2;
    };
    std::vector<Case> cases = {
        {-32768, -32768, 32767, 32767}, {32767, 29, -32768, 0},   {-5, 3, 44, 3},     {20, -100, 20, 200},
        {0, 0, 39, 29},                 {39, 0, 0, 29},           {-1, -1, -1, -1},   {12, 7, 12, 7},
        {-3000, 1, 3000, 28},           {-3000, 28, 3000, 1},     {38, -2, 41, 1},    {-20, 35, 60, -5},
        {0, 29, 0, 29},                 {40, 30, 40, 30},         {-100, 14, -1, 14}, {39, 40, 39, -40},
    };
    Ends ends;
    for (int i = 0; i < 3000; ++i)
        cases.push_back({ends.next(40), ends.next(30), ends.next(40), ends.next(30)});
    for (const Case& c : cases) {
        std::vector<Plot> expected = line_plots(whole_line, c.x1, c.y1, c.x2, c.y2);
        expected.erase(std::remove_if(expected.begin(), expected.end(), [](const Plot& p) { return !in_image(p); }),
                       expected.end());
        EXPECT_EQ(line_plots(line_in_image, c.x1, c.y1, c.x2, c.y2), expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// Crop 4 0 0 4 on a 640-pixel image: eye 1 draws columns 26..639, eye 2 1..613.
TEST_F(GlassesTest, CropColumnsPerEye)
{
    make_image(640, 4, 16);
    glasses_stereo = 2;
    glasses_crop[0] = 4;
    glasses_crop[1] = 0;
    glasses_crop[2] = 0;
    glasses_crop[3] = 4;
    for (int16_t eye : {1, 2}) {
        current_eye = eye;
        setup_glasses_plot();
        EXPECT_EQ(threed_plot_hook, plot_glasses_superimpose);
        std::vector<int> drawn;
        for (int16_t x = 0; x < 640; ++x) {
            dib_put_pixel(x, 0, 0);
            threed_plot_hook(x, 0, 5);
            if (dib_get_pixel(x, 0) != 0)
                drawn.push_back(x);
        }
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front(), eye == 1 ? 26 : 1) << eye;
        EXPECT_EQ(drawn.back(), eye == 1 ? 639 : 613) << eye;
        EXPECT_EQ(int(drawn.size()), drawn.back() - drawn.front() + 1);
    }
}

// Each glasses routine for each eye, at 16 and 256 colours.
TEST_F(GlassesTest, GlassesRoutinesPerEye)
{
    struct Case {
        const char* what;
        int16_t colors, stereo, eye, usable;
        int16_t x, y, old, color, expected;   // expected -1: pixel left as it was
    };
    const Case cases[] = {
        {"superimpose eye 1 on empty", 16, 2, 1, 256, 5, 1, 0, 9, 2},
        {"superimpose eye 1 over eye 2", 16, 2, 1, 256, 5, 1, 1, 9, 3},
        {"superimpose eye 2 on empty", 16, 2, 2, 256, 5, 1, 0, 9, 1},
        {"superimpose eye 2 over eye 1", 16, 2, 2, 256, 5, 1, 2, 9, 3},
        {"superimpose eye 2 over itself", 16, 2, 2, 256, 5, 1, 1, 9, 1},
        // level = (256 - 100) / 18 + 1 = 9
        {"256 eye 1 keeps the high nibble", 256, 2, 1, 256, 5, 1, 0x35, 100, 0x39},
        {"256 eye 2 keeps the low nibble", 256, 2, 2, 256, 5, 1, 0x35, 100, 0x95},
        // with 236 usable colours: (256 - 100) / 21 + 1 = 8
        {"256 eye 1 at 236 usable", 256, 2, 1, 236, 5, 1, 0x30, 100, 0x38},
        {"256 colour 0 is level 0", 256, 2, 1, 256, 5, 1, 0x37, 0, 0x30},
        // alternate: eye 1 on even x + y, eye 2 on odd
        {"alternate eye 1 even", 256, 1, 1, 256, 4, 2, 0, 100, 78},
        {"alternate eye 1 odd", 256, 1, 1, 256, 5, 2, 0, 100, -1},
        {"alternate eye 2 odd", 256, 1, 2, 256, 5, 2, 0, 100, 206},
        {"alternate eye 2 even", 256, 1, 2, 256, 4, 2, 0, 100, -1},
        {"alternate 16 colours eye 2", 16, 1, 2, 256, 5, 2, 0, 4, 14},
    };
    for (const Case& c : cases) {
        make_image(16, 4, c.colors);
        glasses_stereo = c.stereo;
        glasses_crop[0] = glasses_crop[1] = glasses_crop[2] = glasses_crop[3] = 0;
        usable_colors = c.usable;
        current_eye = c.eye;
        setup_glasses_plot();
        dib_put_pixel(c.x, c.y, c.old);
        threed_plot_hook(c.x, c.y, c.color);
        EXPECT_EQ(dib_get_pixel(c.x, c.y), c.expected < 0 ? c.old : c.expected) << c.what;
    }
    usable_colors = 256;
}

// Side-by-side pairs: half size with the second eye on the right half when
// the screen is narrow; full size placed by the screen offset otherwise.
TEST_F(GlassesTest, StereoPairHalvesAndShiftsTheSecondEye)
{
    make_image(16, 8, 256);
    threed_settings.x_rot = threed_settings.y_rot = 0;
    screen_xdots = 20;   // less than twice the image: half-size pair
    glasses_stereo = 4;
    current_eye = 2;
    setup_glasses_plot();
    EXPECT_EQ(threed_plot_hook, plot_stereo_pair_half_keep);
    threed_plot_hook(5, 3, 9);
    EXPECT_EQ(dib_get_pixel(2 + 8, 1), 9);
    threed_settings.x_rot = 10;
    setup_glasses_plot();
    EXPECT_EQ(threed_plot_hook, plot_stereo_pair_half);
    screen_xdots = 32;
    setup_glasses_plot();
    EXPECT_EQ(threed_plot_hook, write_pixel_hook);
    threed_settings.x_rot = threed_settings.y_rot = 0;
    setup_glasses_plot();
    EXPECT_EQ(threed_plot_hook, plot_stereo_pair_keep);
    EXPECT_EQ(screen_x_offset, 16);
    current_eye = 1;
    setup_glasses_plot();
    EXPECT_EQ(screen_x_offset, 0);
    screen_x_offset = 0;
}

// ---- Triangles ----

namespace {

void use_recording_fill()
{
    threed_plot_hook = record_plot;
    threed_plot_routine = threed_plot_targa;
    fill_pixel_routine = threed_triangle_pixel;
    plot_hook = threed_plot_routine;
}

}  // namespace

TEST_F(TriangleTest, CornerClassesAndDegenerateTriangles)
{
    make_image(40, 30, 256);
    static int16_t table[30][2];
    triangle_table = table;
    use_recording_fill();
    threed_settings.filltype = 2;

    // All corners at one pixel: that pixel once, in the given colour.
    threed_fill_triangle(5, 5, 10, 5, 5, 20, 5, 5, 30, 44);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0], (Plot{5, 5, 44}));
    EXPECT_EQ(plot_hook, threed_plot_routine);

    // Two equal corners: the line to the third.
    plots.clear();
    threed_fill_triangle(1, 1, 7, 1, 1, 7, 4, 1, 7, 7);
    EXPECT_EQ(plots.size(), 4u);

    // One corner 4000 pixels off: dropped.
    plots.clear();
    threed_fill_triangle(5, 5, 10, 4000, 5, 10, 5, 20, 10, 10);
    EXPECT_TRUE(plots.empty());

    // Two corners 100 pixels off: drawn, clipped to the rows of the image.
    plots.clear();
    threed_fill_triangle(5, 5, 10, -100, 5, 10, 5, 130, 10, 10);
    ASSERT_FALSE(plots.empty());
    int lowest = 1000, highest = -1000;
    for (const Plot& p : plots) {
        lowest = std::min<int>(lowest, p.y);
        highest = std::max<int>(highest, p.y);
        EXPECT_GE(p.x, 0);
    }
    EXPECT_EQ(lowest, 5);
    EXPECT_EQ(highest, 29);
}

// Interpolation by inverse Manhattan distance: at corner 1 of a triangle with
// colours 10, 20, 30 and d2 = d3 = 10 the colour is 17.
TEST_F(TriangleTest, InterpolatedColoursTransparencyAndSolidFill)
{
    make_image(40, 30, 256);
    static int16_t table[30][2];
    triangle_table = table;
    use_recording_fill();
    threed_settings.filltype = 2;
    threed_fill_triangle(0, 0, 10, 10, 0, 20, 0, 10, 30, 99);
    auto at = [](int16_t x, int16_t y) {
        for (const Plot& p : plots)
            if (p.x == x && p.y == y)
                return int(p.color);
        return -1;
    };
    EXPECT_EQ(at(0, 0), 17);
    // The whole triangle is filled: 66 pixels of the 11 x 11 half square.
    EXPECT_EQ(plots.size(), 66u);

    // Transparent 5..9: a source colour of 7 suppresses the fill; plot
    // routine calls with colours 5 to 9 draw nothing.
    threed_transparent[0] = 5;
    threed_transparent[1] = 9;
    threed_source_color = 7;
    plots.clear();
    threed_fill_triangle(0, 0, 10, 10, 0, 20, 0, 10, 30, 99);
    EXPECT_TRUE(plots.empty());
    for (int16_t c = 4; c <= 10; ++c)
        threed_plot_targa_transparent(1, 1, c);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].color, 4);
    EXPECT_EQ(plots[1].color, 10);
    threed_transparent[0] = threed_transparent[1] = 0;
    threed_source_color = 0;

    // Fill type 3: the fill colour everywhere, through the plot routine.
    plots.clear();
    fill_pixel_routine = threed_plot_targa;
    threed_fill_triangle(0, 0, 10, 10, 0, 20, 0, 10, 30, 99);
    EXPECT_EQ(plots.size(), 66u);
    for (const Plot& p : plots)
        EXPECT_EQ(p.color, 99);

    // Lit fills scale the colour: (200 x 128 + 1) >> 8 = 100; at least 1.
    fill_pixel_routine = threed_triangle_pixel;
    threed_settings.filltype = 5;
    ambient_scale = 128;
    plots.clear();
    threed_fill_triangle(3, 3, 200, 3, 3, 200, 3, 3, 200, 200);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].color, 100);
    ambient_scale = 1;
    plots.clear();
    threed_fill_triangle(3, 3, 2, 3, 3, 2, 3, 3, 2, 2);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].color, 1);
}

namespace {

// The fill as the edges plotted through threed_row_minmax and every column
// from the least to the greatest of each row, through the fill routine: the
// pixels of it that lie in the image.
std::vector<Plot> plain_fill(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t color)
{
    plots.clear();
    auto far = [](int16_t x, int16_t y) {
        return (x >= 0 && x < xdots && y >= 0 && y < ydots) ? 0 : (std::abs(x) > 3000 || std::abs(y) > 3000) ? 99 : 1;
    };
    if (far(x1, y1) + far(x2, y2) + far(x3, y3) > 2)
        return plots;
    plot_hook = record_plot;
    if (x1 == x2 && y1 == y2) {
        if (x1 == x3 && y1 == y3)
            record_plot(x1, y1, color);
        else
            plot_line_segment(x1, y1, x3, y3, color);
    } else if ((x1 == x3 && y1 == y3) || (x2 == x3 && y2 == y3)) {
        plot_line_segment(x1, y1, x2, y2, color);
    } else {
        const int lo = std::max<int>(0, std::min({y1, y2, y3})), hi = std::min<int>(ydots - 1, std::max({y1, y2, y3}));
        for (int y = lo; y <= hi; ++y) {
            triangle_table[y][0] = 32767;
            triangle_table[y][1] = -32767;
        }
        plot_hook = threed_row_minmax;
        plot_line_segment(x1, y1, x2, y2, 0);
        plot_line_segment(x2, y2, x3, y3, 0);
        plot_line_segment(x3, y3, x1, y1, 0);
        for (int y = lo; y <= hi; ++y)
            for (int x = triangle_table[y][0]; x <= triangle_table[y][1]; ++x)
                record_plot(int16_t(x), int16_t(y), color);
    }
    std::vector<Plot> out;
    for (const Plot& p : plots)
        if (in_image(p))
            out.push_back(p);
    return out;
}

}  // namespace

// The fill visits the pixels of the plain fill inside the image, in the same
// order, and no others: corners far to the side, above or below the image,
// slivers along its edges and degenerate triangles.
TEST_F(TriangleTest, FillIsThePlainFillWithinTheImage)
{
    make_image(40, 30, 256);
    static int16_t table[30][2];
    triangle_table = table;
    threed_plot_routine = threed_plot_targa;
    struct Case {
        int16_t x1, y1, x2, y2, x3, y3;
    };
    std::vector<Case> cases = {
        {-3000, 0, 3000, 29, 20, 15},   {-2999, -2999, 2999, 2999, -2999, 2999}, {-50, 5, -1, 25, -20, 40},
        {5, 5, 4000, 5, 5, 20},          {39, 0, 39, 29, 2900, 14},               {0, -1, 39, -1, 20, -3000},
        {10, 10, 10, 10, 10, 10},        {-10, 10, -10, 10, 50, 12},              {3, 3, 3, 3, -3000, 3000},
        {0, 0, 39, 0, 0, 0},             {-1, 0, 0, 29, 40, 29},                  {-3000, 15, 3000, 16, 20, 15},
    };
    Ends ends;
    for (int i = 0; i < 3000; ++i)
        cases.push_back({ends.next(40), ends.next(30), ends.next(40), ends.next(30), ends.next(40), ends.next(30)});
    for (const Case& c : cases) {
        const std::vector<Plot> expected = plain_fill(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 9);
        plots.clear();
        fill_pixel_routine = record_plot;
        plot_hook = threed_plot_routine;
        threed_fill_triangle(c.x1, c.y1, 1, c.x2, c.y2, 2, c.x3, c.y3, 3, 9);
        EXPECT_EQ(plots, expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.x3 << ","
                                   << c.y3;
        EXPECT_EQ(plot_hook, threed_plot_routine);
    }
    fill_pixel_routine = threed_triangle_pixel;
}

// The colours the transform's lines leave out are those the plot routines
// draw nothing in.
TEST_F(TriangleTest, PlotRoutinesLeaveOutTheColoursTheySay)
{
    make_image(8, 8, 256);
    file_colors = 200;
    threed_plot_hook = record_plot;
    threed_transparent[0] = 5;
    threed_transparent[1] = 9;
    for (PixelWriter routine : {threed_plot_targa, threed_plot_targa_transparent}) {
        plot_hook = routine;
        for (int16_t c = -2; c <= 258; ++c) {
            plots.clear();
            routine(3, 3, c);
            EXPECT_EQ(threed_plot_leaves_out(c), plots.empty()) << c;
        }
    }
    threed_transparent[0] = threed_transparent[1] = 0;
}
