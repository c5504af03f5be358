/*
 * Cuts down how much of a work item has to be calculated and copies the rest by mirroring or
 * repeating it. choose_symmetry tests whether the requested symmetry holds for the current
 * settings, finds the pixel row and column of the axes and trims the work item until it is centred
 * on them. The splits record their result in xxstop, yystop, calc_xstop, calc_ystop and work_sym,
 * and plot_hook gets the matching plotter. The plotters derive each mirrored position from those
 * same bounds, so they are correct only after the choice for the current item, and until the
 * bounds change.
 */
#include "engine/symmetry.h"

#include <algorithm>
#include <cmath>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "formulas/bignum/bignum.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "special/targa_output.h"

// Pixel row and column of the two axes; -1 means no usable axis, which the split turns down
// because it is not beyond the item's start.
int16_t xaxis_row = -1, yaxis_col = -1;
// 1 when the axis runs halfway between the stored row or column and the next one, 0 when it runs
// through it.
int16_t xaxis_between = 0, yaxis_between = 0;
// Width of one horizontal period of pi in pixels; the pi plotters treat 0 or less as no
// repetition.
int16_t pi_period_pixels = 0;

namespace {
constexpr double PI = 3.14159265358979323846;

int sign_of(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The view corners as the symmetry reads them: from the Bigfloat corners
// with arbitrary precision.  Index order xmin, xmax, ymin, ymax, x3rd, y3rd.
long double view_corner(int i)
{
    if (bf_math)
        return bf_to_long_double(view_corners_big[i]);
    const double* c[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};
    return *c[i];
}

// With arbitrary precision the sign comes from the Bigfloat itself, not from a rounded copy.
int corner_sign(int i) { return bf_math ? bf_sign(view_corners_big[i]) : sign_of(view_corner(i)); }

// abs(xmax - xmin), the Bigfloat difference with arbitrary precision.
long double view_width()
{
    if (!bf_math)
        return std::fabs(view_xmax - view_xmin);
    // This scratch number is not released here. The SymmetryStack in choose_symmetry gives it
    // back, so a call needs such a guard around it.
    const BigOffset w = alloc_stack(uint16_t(bf_result_length + 2));
    bf_sub_safe(w, view_corners_big[1], view_corners_big[0]);
    return std::fabs(bf_to_long_double(w));
}

// The work stack goes back to its mark when the symmetry is chosen.
struct SymmetryStack {
    // Remembers whether a mark was taken, so that the destructor releases exactly when the
    // constructor marked. It must stay declared before mark, whose initialiser reads it.
    bool on = bf_math != 0;
    uint16_t mark = on ? mark_bignum_stack() : 0;
    ~SymmetryStack()
    {
        if (on)
            release_bignum_stack(mark);
    }
};

// Reflects about the middle of the item. This hits the axis because the split has made start +
// stop equal to twice the axis row, plus 1 when the axis lies between rows. With rows 0..60 and
// the axis at 30, row 10 goes to 50.
inline int16_t mirror_row(int16_t row) { return int16_t(yystop + yystart - row); }
inline int16_t mirror_col(int16_t col) { return int16_t(xxstop + xxstart - col); }
// A mirrored row must lie below the calculated part, which keeps the axis row from being written
// twice (30 maps to 30, not above calc_ystop = 30), and must still be on the screen.
inline bool row_usable(int16_t r) { return calc_ystop < r && r < ydots; }
inline bool col_usable(int16_t c) { return c < xdots; }
}

namespace {

// Splits the current work item for mirror symmetry about `at` along one axis
// (start..stop the item's extent on it, calc_stop where calculation ends;
// tried and done the work_sym bits of the axis).  add_rest(from) puts the
// part from `from` to the item's end back on the work list.  Returns 1 when
// the axis gives no symmetry, 0 when calc_stop now ends at the mirror line.
template <class AddRest>
int16_t split_at_mirror(int16_t at, int16_t between, int16_t tried, int16_t done, int16_t start, int16_t& stop,
                        int16_t& calc_stop, AddRest add_rest)
{
    // Tried but not done: an earlier call already found no symmetry on this axis for this item.
    if ((work_sym & (tried | done)) == tried)
        return 1;
    // Already split by an earlier call, so the item is centred and its middle is the mirror line:
    // 0..60 gives 30, and 0..61 with the axis between rows gives 30 too.
    if (work_sym & done) {
        calc_stop = int16_t((start + stop) / 2);
        return 0;
    }
    // Marked before the tests below, so that each failing return leaves the axis as tried and a
    // repeated call gives up at once.
    work_sym |= tried;
    if (at <= start || at >= stop)
        return 1;
    // The mirror image of start. It decides which side of the axis is longer.
    int16_t i = int16_t(2 * at - start + (between ? 1 : 0));
    // The part before the axis is the longer one. The item keeps only the leading piece that has
    // no partner, and the rest, now centred on the axis, is queued. With 0..99 and the axis at 60,
    // i is 120, the item becomes 0..20 and 21..99 is queued (21 + 99 = 120).
    if (i > stop) {
        // With 11 or more entries on the work list nothing is queued; the item stays whole and is
        // treated as having no symmetry.
        if (work_list_count >= 11)
            return 1;
        calc_stop = int16_t(2 * at - stop - (between ? 0 : 1));
        add_rest(int16_t(calc_stop + 1));
        stop = calc_stop;
        return 1;
    }
    // The part after the axis is longer, so its unpaired tail is queued. With 0..99 and the axis
    // at 30, i is 60, 61..99 is queued and the item becomes 0..60 with calculation ending at 30.
    if (i < stop) {
        if (work_list_count >= 11)
            return 1;
        add_rest(int16_t(i + 1));
        stop = i;
    }
    calc_stop = at;
    work_sym |= done;
    return 0;
}

}  // namespace

int16_t symmetry_split_xaxis(int16_t row, int16_t between)
{
    // The queued rows get a work_sym of 0, so both axes are tried afresh when that item's turn
    // comes.
    return split_at_mirror(row, between, 0x10, 0x01, yystart, yystop, calc_ystop, [](int16_t from) {
        add_work_item(xxstart, xxstop, xxstart, from, yystop, from, work_pass, 0);
    });
}

int16_t symmetry_split_yaxis(int16_t col, int16_t between)
{
    // Uses yystart and yystop as they stand now. After a row split they are already shortened, so
    // the queued columns do not overlap the rows queued before.
    return split_at_mirror(col, between, 0x20, 0x02, xxstart, xxstop, calc_xstop, [](int16_t from) {
        add_work_item(from, xxstop, from, yystart, yystop, yystart, work_pass, 0);
    });
}

namespace {

// Symmetry about the origin: both axes split, or when either gives none, the
// whole item is calculated with the symmetry marked as tried.
void use_origin_symmetry()
{
    // The row split may succeed before the column split fails, so calc_ystop may already be halved
    // and has to go back to the full item. 0x30 marks both axes tried and neither done.
    if (symmetry_split_xaxis(xaxis_row, xaxis_between) != 0 || symmetry_split_yaxis(yaxis_col, yaxis_between) != 0) {
        calc_ystop = yystop;
        work_sym = 0x30;
    } else {
        plot_hook = plot_symmetry_origin;
        // A point and its partner lie in opposite halves of the rows, so half the rows are
        // calculated, but at full width.
        calc_xstop = xxstop;
    }
}

}  // namespace

void choose_symmetry(int16_t sym, int16_t uselist)
{
    // Covers each return below, including the early ones, which leave plot_hook as the caller set
    // it.
    SymmetryStack stack;
    if (drawing_mode == 's' || drawing_mode == 'o')
        return;
    if (sym == NOPLOT && forced_symmetry == 999) {
        plot_hook = plot_nothing;
        return;
    }
    if (potential_on && potential_16bit)
        return;
    if (invert_mode && invert[2] != 0)
        return;
    if (decomp[0] != 0)
        return;
    // The third corner differs from (xmin, ymin), so the view is rotated or skewed and the axes do
    // not follow pixel rows and columns.
    if (view_xmin != view_x3rd || view_ymin != view_y3rd)
        return;
    if (sym != XAXIS && sym != XAXIS_NOPARM && invert[1] != 0 && forced_symmetry == 999)
        return;
    // Below 999 the forced value replaces the type's own symmetry. 1000 stores this call's
    // symmetry as the forced one for later calls. The colouring and bailout tests apply only when
    // neither holds.
    if (forced_symmetry < 999) {
        sym = forced_symmetry;
    } else if (forced_symmetry == 1000) {
        forced_symmetry = sym;
    } else {
        if ((outside <= -2 && outside >= -8) || bailoutest == 6 || inside == -103)
            return;
    }

    const double* p = param_values;
    const bool orbit_start = init_orbit_mode == 1;
    // The _NOPARM, _NOREAL and _NOIMAG kinds hold only while the matching parameters are zero. An
    // initial orbit value (init_orbit_mode 1) rules out all three.
    bool parms_zero = p[0] == 0 && p[1] == 0 && !orbit_start;
    bool no_real = p[0] == 0 && !orbit_start;
    bool no_imag = p[1] == 0 && !orbit_start;
    // These two types also use p[2] to p[9]: even entries count as real parts, odd ones as
    // imaginary parts, and any non-zero entry clears parms_zero.
    if (fractal_type == 72 || fractal_type == 73) {
        for (int i = 2; i < 10; ++i)
            if (p[i] != 0)
                parms_zero = false;
        for (int i = 2; i < 10; i += 2)
            if (p[i] != 0)
                no_real = false;
        for (int i = 3; i < 10; i += 2)
            if (p[i] != 0)
                no_imag = false;
    } else {
        const char* n = current_type_entry->name;
        static const char* const exempt[] = {"vorksmandel", "vorksjulia", "*vorksmandel", "*vorksjulia",
                                             "manzpower", "*manzpower", "manzzpwr", "manlam(fn||fn)",
                                             "*manlam(fn||fn)", "mandel(fn||fn)", "*mandel(fn||fn)"};
        bool is_exempt = false;
        // Whole names are compared: both strings must end together, so a shared beginning is not
        // enough. A type on the list may have non-zero p[2] and p[3] and still count as
        // parameter-free.
        for (const char* e : exempt) {
            const char* a = n;
            const char* b = e;
            while (*a && *a == *b) {
                ++a;
                ++b;
            }
            if (*a == 0 && *b == 0)
                is_exempt = true;
        }
        if (!is_exempt && !(p[2] == 0 && p[3] == 0))
            parms_zero = false;
    }

    xaxis_row = yaxis_col = -1;
    if (corner_sign(2) != corner_sign(3)) {
        // The corners' signs differ, so the difference loses no digits.
        const double ymin = double(view_corner(2)), ymax = double(view_corner(3));
        // Adding 0.25 rounds the axis to the nearest half row. With ymin -1.5, ymax 1.5 and 200
        // rows, f is 99.5 + 0.25 = 99.75, so the row is 99 and the axis lies between 99 and 100.
        // With 201 rows f is 100.25, so it runs through row 100.
        double f = (-ymax) / (ymin - ymax) * (ydots - 1) + 0.25;
        xaxis_row = int16_t(f);
        xaxis_between = (f - xaxis_row >= 0.5) ? 1 : 0;
        // Without a work list the item cannot be split, so only an axis exactly halfway down an
        // even number of rows is kept, such as row 99 with between set out of 200.
        if (uselist == 0 && !(xaxis_between && (xaxis_row + 1) * 2 == ydots))
            xaxis_row = -1;
    }
    if (corner_sign(0) != corner_sign(1)) {
        const double xmin = double(view_corner(0)), xmax = double(view_corner(1));
        double f = (-xmin) / (xmax - xmin) * (xdots - 1) + 0.25;
        yaxis_col = int16_t(f);
        yaxis_between = (f - yaxis_col >= 0.5) ? 1 : 0;
        if (uselist == 0 && !(yaxis_between && (yaxis_col + 1) * 2 == xdots))
            yaxis_col = -1;
    }

    // Reduces the conditional kinds to a plain one or NOSYM, so the next switch needs only the
    // plain cases.
    switch (sym) {
    case XAXIS_NOIMAG: sym = no_imag ? XAXIS : NOSYM; break;
    case XAXIS_NOREAL: sym = no_real ? XAXIS : NOSYM; break;
    case PI_SYM_NOPARM: sym = parms_zero ? PI_SYM : NOSYM; break;
    case ORIGIN_NOPARM: sym = parms_zero ? ORIGIN : NOSYM; break;
    case XYAXIS_NOPARM: sym = parms_zero ? XYAXIS : NOSYM; break;
    case YAXIS_NOPARM: sym = parms_zero ? YAXIS : NOSYM; break;
    case XAXIS_NOPARM: sym = parms_zero ? XAXIS : NOSYM; break;
    default: break;
    }

    switch (sym) {
    case XAXIS:
        if (symmetry_split_xaxis(xaxis_row, xaxis_between) == 0)
            plot_hook = basin_mode ? plot_symmetry_xaxis_basin : plot_symmetry_xaxis;
        break;
    case YAXIS:
        if (symmetry_split_yaxis(yaxis_col, yaxis_between) == 0)
            plot_hook = plot_symmetry_yaxis;
        break;
    case XYAXIS:
        // Both return values are ignored because the done bits in work_sym (1 for the x axis, 2
        // for the y axis) tell which splits succeeded.
        symmetry_split_xaxis(xaxis_row, xaxis_between);
        symmetry_split_yaxis(yaxis_col, yaxis_between);
        switch (work_sym & 3) {
        case 1:
            plot_hook = basin_mode ? plot_symmetry_xaxis_basin : plot_symmetry_xaxis;
            break;
        case 2:
            // No basin plotter mirrors about the y axis alone, so the full width is calculated
            // instead.
            if (basin_mode)
                calc_xstop = xxstop;
            else
                plot_hook = plot_symmetry_yaxis;
            break;
        case 3:
            plot_hook = basin_mode ? plot_symmetry_xyaxis_basin : plot_symmetry_xyaxis;
            break;
        default:
            break;
        }
        break;
    case ORIGIN:
        use_origin_symmetry();
        break;
    case PI_SYM: {
        const long double width = view_width();
        // Also bounds the period computed below to about 4 * xdots.
        if (width < PI / 4)
            break;
        if (invert_mode && forced_symmetry == 999) {
            use_origin_symmetry();
            break;
        }
        plot_hook = plot_symmetry_pi;
        const bool ok_x = symmetry_split_xaxis(xaxis_row, xaxis_between) == 0;
        const bool ok_y = ok_x && symmetry_split_yaxis(yaxis_col, yaxis_between) == 0;
        // With both axes in place, a zero p[1] allows each axis to mirror by itself; otherwise
        // only the combined turn about the origin is used. If either axis fails, all rows are
        // calculated and only the repetition remains.
        if (ok_x && ok_y) {
            plot_hook = p[1] == 0 ? plot_symmetry_pi_xyaxis : plot_symmetry_pi_origin;
        } else {
            calc_ystop = yystop;
            work_sym = 0x30;
        }
        // A view 2 * pi wide on 640 columns gives 320. A view narrower than pi gives more than
        // xdots, so nothing repeats.
        pi_period_pixels = bf_math ? int16_t(xdots / width * PI) : int16_t(PI / double(width) * xdots);
        // One period of columns is enough, as the plotter repeats it to the right. When the y axis
        // mirrors too, the columns also stop at the middle.
        calc_xstop = int16_t(xxstart + pi_period_pixels - 1 < xxstop ? xxstart + pi_period_pixels - 1 : xxstop);
        if (plot_hook == plot_symmetry_pi_xyaxis && calc_xstop > (xxstart + xxstop) / 2)
            calc_xstop = int16_t((xxstart + xxstop) / 2);
        break;
    }
    default:
        break;
    }
}

// ---- Plotters ----

void plot_symmetry_xaxis(int16_t col, int16_t row, int16_t color)
{
    write_pixel_hook(col, row, color);
    const int16_t r = mirror_row(row);
    if (row_usable(r))
        write_pixel_hook(col, r, color);
}

void plot_symmetry_yaxis(int16_t col, int16_t row, int16_t color)
{
    write_pixel_hook(col, row, color);
    const int16_t c = mirror_col(col);
    if (col_usable(c))
        write_pixel_hook(c, row, color);
}

void plot_symmetry_origin(int16_t col, int16_t row, int16_t color)
{
    write_pixel_hook(col, row, color);
    const int16_t r = mirror_row(row), c = mirror_col(col);
    if (row_usable(r) && col_usable(c))
        write_pixel_hook(c, r, color);
}

void plot_symmetry_xyaxis(int16_t col, int16_t row, int16_t color)
{
    write_pixel_hook(col, row, color);
    const int16_t r = mirror_row(row), c = mirror_col(col);
    if (col_usable(c))
        write_pixel_hook(c, row, color);
    if (row_usable(r)) {
        write_pixel_hook(col, r, color);
        if (col_usable(c))
            write_pixel_hook(c, r, color);
    }
}

// Maps a basin colour to that of the basin mirrored in the x axis. For degree 3, colour 1 stays
// while 2 and 3 swap. In basin mode 2 colours above 8 are a second set offset by 8, so 10 becomes
// 11. type_degree must not be 0.
int16_t basin_conjugate_color(int16_t color)
{
    const int n = type_degree;
    const int s = (basin_mode == 2 && color > 8) ? 8 : 0;
    const int d = color - s;
    return int16_t(s + ((n + 1 - d) % n) + 1);
}

void plot_symmetry_xaxis_basin(int16_t col, int16_t row, int16_t color)
{
    write_pixel_hook(col, row, color);
    const int16_t r = mirror_row(row);
    if (row_usable(r))
        write_pixel_hook(col, r, basin_conjugate_color(color));
}

void plot_symmetry_xyaxis_basin(int16_t col, int16_t row, int16_t color)
{
    if (color == 0) {
        plot_symmetry_xyaxis(col, row, color);
        return;
    }
    const int n = type_degree;
    const int s = (basin_mode == 2 && color > 8) ? 8 : 0;
    const int d = color - s;
    // h is the basin mirrored in the y axis, wrapped back into 1..n. For degree 4, colours 1 and 3
    // swap while 2 and 4 stay (4 gives 0, then 4). The diagonal pixel applies the x-axis mapping
    // to h.
    int h = n / 2 + 2 - d;
    if (d >= n / 2 + 2)
        h += n;
    write_pixel_hook(col, row, color);
    const int16_t r = mirror_row(row), c = mirror_col(col);
    if (col_usable(c))
        write_pixel_hook(c, row, int16_t(s + h));
    if (row_usable(r)) {
        write_pixel_hook(col, r, int16_t(s + ((n + 1 - d) % n) + 1));
        if (col_usable(c))
            write_pixel_hook(c, r, int16_t(s + ((n + 1 - h) % n) + 1));
    }
}

void plot_symmetry_pi(int16_t col, int16_t row, int16_t color)
{
    // A period of 0 or less would keep the loop below from ever ending.
    if (pi_period_pixels <= 0) {
        write_pixel_hook(col, row, color);
        return;
    }
    for (int x = col; x <= xxstop; x += pi_period_pixels)
        write_pixel_hook(int16_t(x), row, color);
}

void plot_symmetry_pi_origin(int16_t col, int16_t row, int16_t color)
{
    const int16_t r = mirror_row(row);
    // Without a period the step is large enough that the loop runs once.
    const int step = pi_period_pixels > 0 ? pi_period_pixels : 32767;
    for (int x = col; x <= xxstop; x += step) {
        write_pixel_hook(int16_t(x), row, color);
        const int16_t c = mirror_col(int16_t(x));
        if (row_usable(r) && col_usable(c))
            write_pixel_hook(c, r, color);
    }
}

void plot_symmetry_pi_xyaxis(int16_t col, int16_t row, int16_t color)
{
    const int16_t r = mirror_row(row);
    const int step = pi_period_pixels > 0 ? pi_period_pixels : 32767;
    // Stops at the middle column because the right half comes from mirroring. With columns 0..639
    // and a period of 320, column 330 is written as the mirror of 309.
    for (int x = col; x <= (xxstart + xxstop) / 2; x += step) {
        const int16_t c = mirror_col(int16_t(x));
        write_pixel_hook(int16_t(x), row, color);
        if (col_usable(c))
            write_pixel_hook(c, row, color);
        if (row_usable(r)) {
            write_pixel_hook(int16_t(x), r, color);
            if (col_usable(c))
                write_pixel_hook(c, r, color);
        }
    }
}

void plot_screen_and_targa(int16_t col, int16_t row, int16_t color)
{
    dib_put_pixel(col, row, color);
    targa_write_lit_pixel(col, row, color);
}

void plot_nothing(int16_t, int16_t, int16_t) {}

// Puts out a finished run of pixels and its mirrored copies, using whole-row writes for the
// plotters it recognises and calling plot_hook per pixel for the others. The work is charged
// against the keyboard countdown: a run of 64 costs 4 with no symmetry, 8 with one mirror, 16 with
// both axes and 32 pixel by pixel.
void put_row_symmetric(int16_t row, int16_t first, int16_t last, uint8_t* pixels)
{
    dib_put_row(row, first, last, pixels);
    const int len = last - first + 1;
    int charge;
    const int16_t r = mirror_row(row);
    if (plot_hook == write_pixel_hook) {
        charge = len >> 4;
    } else if (plot_hook == plot_symmetry_xaxis) {
        if (row_usable(r))
            dib_put_row(r, first, last, pixels);
        charge = len >> 3;
    } else if (plot_hook == plot_symmetry_yaxis) {
        dib_put_row(row, mirror_col(last), mirror_col(first), pixels);
        charge = len >> 3;
    } else if (plot_hook == plot_symmetry_origin) {
        const int16_t q = std::min<int16_t>(int16_t(xdots - 1), mirror_col(last));
        const int16_t rr = std::min<int16_t>(int16_t(xdots - 1), mirror_col(first));
        if (row_usable(r) && rr >= q)
            dib_put_row(r, q, rr, pixels);
        charge = len >> 3;
    } else if (plot_hook == plot_symmetry_xyaxis) {
        const int16_t q = std::min<int16_t>(int16_t(xdots - 1), mirror_col(last));
        const int16_t rr = std::min<int16_t>(int16_t(xdots - 1), mirror_col(first));
        if (row_usable(r)) {
            dib_put_row(r, first, last, pixels);
            if (rr >= q)
                dib_put_row(r, q, rr, pixels);
        }
        if (rr >= q)
            dib_put_row(row, q, rr, pixels);
        charge = len >> 2;
    } else {
        for (int i = 0; i < len; ++i)
            plot_hook(int16_t(first + i), row, pixels[i]);
        charge = len >> 1;
    }
    keyboard_check_countdown = int16_t(keyboard_check_countdown - charge);
}
