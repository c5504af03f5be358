/*
 * Shows where saved images of the current directory lie within the view and lets the user choose,
 * rename or delete one. list_matching_images reads the stored information of each file, drops
 * those that don't match in type, parameters or size, maps the corners to pixels and fills
 * browse_outlines. browse_matching_images runs the key loop on that list and builds it anew when
 * the options change. The pixels under an outline are saved before it is drawn and written back
 * later by walking the same lines in the same order. While arbitrary precision is on, the corners
 * are mapped as Bigfloats on the work stack instead of as doubles.
 */
#include "files/image_browser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include "files/image_info.h"
#include "files/image_load.h"
#include "files/save_names.h"
#include "formulas/bignum/bignum.h"
#include "formulas/fn_slots.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "screens/feature_forms.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "services/text/text_window.h"
#include "state/bignum_state.h"
#include "state/browse_state.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

void browser_start_values()
{
    browse_check_type = 1;
    browse_check_params = 1;
    confirm_file_deletes = 1;
    // Outlines with a diagonal under 6 pixels are left out, and those under smallest_box get a
    // corner sign instead of a box. With these start values the sign doesn't appear; that takes a
    // smallest_window below smallest_box.
    smallest_window = 6.0;
    smallest_box = 3;
    autobrowse = 0;
    std::strcpy(browse_mask, "*.gif");
    // Stands for no chosen image: list_matching_images leaves out the file named in browse_name,
    // and twelve blanks match no ordinary file name.
    std::memset(browse_name, ' ', 12);
    browse_name[12] = '\0';
}

std::vector<BrowseOutline> browse_outlines;

namespace {

// The plane-to-screen mapping of the current view: column = a x + b y + c,
// row = d x + e y + f.
struct ScreenMapping {
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// Pixel (col, row) of the view is at x = xmin + col * dxc + row * dxr,
// y = ymax + col * dyc + row * dyr; the factors a, b, d, e of the inverse
// from those steps.  False (factors untouched) for a view without area.
template <class T> bool invert_steps(T dxc, T dxr, T dyc, T dyr, T& a, T& b, T& d, T& e)
{
    // Upright view with steps dxc = 0.01 and dyr = -0.01, the other two 0: det is -0.0001, so a =
    // 100, e = -100, and b and d are 0. One unit in x is then 100 columns, and y grows upward
    // while rows grow downward.
    const T det = dxc * dyr - dxr * dyc;
    if (det == 0) return false;
    a = dyr / det;
    b = -dxr / det;
    d = -dyc / det;
    e = dxc / det;
    return true;
}

ScreenMapping view_mapping()
{
    // The first and last pixels lie on the edges, so 640 columns make 639 steps. A screen one dot
    // wide or high uses 1 to avoid dividing by zero.
    const double w = xdots > 1 ? xdots - 1 : 1, h = ydots > 1 ? ydots - 1 : 1;
    // (xmin, ymax) is the top left, (x3rd, y3rd) the bottom left and (xmax, ymin) the bottom
    // right. The bottom side gives the step of a column and the left side that of a row, which
    // also covers turned and skewed views.
    const double dxc = (view_xmax - view_x3rd) / w, dxr = (view_x3rd - view_xmin) / h;
    const double dyc = (view_ymin - view_y3rd) / w, dyr = (view_y3rd - view_ymax) / h;
    ScreenMapping m;
    // The mapping is all zeros here and puts every point on pixel (0, 0), so each outline has size
    // 0 and falls below a positive smallest_window.
    if (!invert_steps(dxc, dxr, dyc, dyr, m.a, m.b, m.d, m.e)) return m;
    // The offsets follow from (xmin, ymax) having to land on column 0, row 0.
    m.c = -(m.a * view_xmin + m.b * view_ymax);
    m.f = -(m.d * view_xmin + m.e * view_ymax);
    return m;
}


// The same mapping while arbitrary precision is on: the four factors are
// scales and stay extended reals, the offsets c and f are Bigfloats, so
// corners that agree in their first 20 digits still land on their own
// pixels.  Its numbers live on the work stack of the caller's mark.
struct BigScreenMapping {
    long double a = 0, b = 0, d = 0, e = 0;
    BigOffset c = 0, f = 0;
    BigOffset t1 = 0, t2 = 0;   // scratch of big_to_screen
};

// The order of the corners in view_corners_big, in the array that file_corners_big fills and in
// its list of record offsets; all of them have to agree.
enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };

BigScreenMapping big_view_mapping()
{
    const uint16_t* v = view_corners_big;
    const long double w = xdots > 1 ? xdots - 1 : 1, h = ydots > 1 ? ydots - 1 : 1;
    // The corners are subtracted as Bigfloats and only the difference becomes a long double.
    // Corners that agree in their first 20 digits would come out equal if they were converted
    // first.
    const long double dxc = bf_difference(v[XMAX], v[X3RD]) / w, dxr = bf_difference(v[X3RD], v[XMIN]) / h;
    const long double dyc = bf_difference(v[YMIN], v[Y3RD]) / w, dyr = bf_difference(v[Y3RD], v[YMAX]) / h;
    BigScreenMapping m;
    m.c = bf_stack_temp();
    m.f = bf_stack_temp();
    m.t1 = bf_stack_temp();
    m.t2 = bf_stack_temp();
    // Cleared before the early return below, so that the offsets are valid zeros even for a view
    // without area.
    bf_clear(m.c);
    bf_clear(m.f);
    if (!invert_steps(dxc, dxr, dyc, dyr, m.a, m.b, m.d, m.e)) return m;
    // c = -(a xmin + b ymax), f = -(d xmin + e ymax).
    bf_multiply_long_double(m.t1, v[XMIN], m.a);
    bf_multiply_long_double(m.t2, v[YMAX], m.b);
    bf_add_safe(m.c, m.t1, m.t2);
    bf_negate_in_place(m.c);
    bf_multiply_long_double(m.t1, v[XMIN], m.d);
    bf_multiply_long_double(m.t2, v[YMAX], m.e);
    bf_add_safe(m.f, m.t1, m.t2);
    bf_negate_in_place(m.f);
    return m;
}

// Adds a half and cuts to a whole pixel: 10.6 becomes 11. The clamp comes before the cast because
// a corner far off the screen may not fit 16 bits, where the cast would have no defined result;
// 100000 becomes 32767.
void cut_to_screen(long double col, long double row, int16_t* out)
{
    auto cut = [](long double v) {
        return int16_t(std::clamp<long double>(v + 0.5L, -32768.0L, 32767.0L));
    };
    out[0] = cut(col);
    out[1] = cut(row);
}

void to_screen(const ScreenMapping& m, double x, double y, int16_t* out)
{
    cut_to_screen(m.a * x + m.b * y + m.c, m.d * x + m.e * y + m.f, out);
}

// In a deep zoom the products and the offset are huge and nearly cancel, so they are summed as
// Bigfloats and converted only at the end. The column has to be taken out of t1 before the row's
// sum reuses it.
void big_to_screen(const BigScreenMapping& m, BigOffset x, BigOffset y, int16_t* out)
{
    bf_multiply_long_double(m.t1, x, m.a);
    bf_multiply_long_double(m.t2, y, m.b);
    bf_add_to_safe(m.t1, m.t2);
    bf_add_to_safe(m.t1, m.c);
    const long double col = bf_to_long_double(m.t1);
    bf_multiply_long_double(m.t1, x, m.d);
    bf_multiply_long_double(m.t2, y, m.e);
    bf_add_to_safe(m.t1, m.t2);
    bf_add_to_safe(m.t1, m.f);
    cut_to_screen(col, bf_to_long_double(m.t1), out);
}

// The six corners of a listed file as Bigfloats of the current length
// (corners[0..5], on the work stack): its own arbitrary-precision corners
// when it has a sound block of them, else its double corners.
void file_corners_big(const ByteReader& r, const ImageInfoBlocks& blocks, const BigOffset* corners)
{
    int16_t stored = -1;
    if (blocks.bf_present)
        stored = bf_corner_block_length(r.s16(info_at::type), r.s16(info_at::bnlength), blocks.bf_corners.size());
    if (stored > 0) {
        const int16_t old_length = int16_t(stored + 4);   // mantissa bytes of a stored Bigfloat
        // The value is resized in place, so the area has to hold the longer of the stored and the
        // current length, plus 2 bytes.
        const uint16_t room = uint16_t(std::max<int>(old_length, bflength) + 2);
        const int32_t free_bytes = bignum_stack_limit - (int32_t(bignum_stack_top) - int32_t(bignum_area_base));
        // Asks for space for the area and two results. When the work stack is too full, the double
        // corners below are used, which lose digits but need no extra space.
        if (int32_t(room) + 2 * (bf_result_length + 2) < free_bytes) {
            // The mark covers only the scratch area. The corners lie below it, allocated by the
            // caller, and stay valid when it ends.
            BignumStackMark stack;
            const BigOffset area = alloc_stack(room);
            for (int i = 0; i < 6; ++i) {
                // The six numbers follow each other without gaps: with stored = 20 a number takes
                // 24 + 2 = 26 bytes, and the third one starts at byte 52.
                std::memcpy(bignum_bytes(area, uint32_t(old_length + 2)),
                            blocks.bf_corners.data() + size_t(i) * size_t(old_length + 2), size_t(old_length + 2));
                bf_copy_resized(area, area, bflength, old_length);
                bf_copy(corners[i], area);
            }
            return;
        }
    }
    const size_t at[6] = {info_at::xmin, info_at::xmax, info_at::ymin, info_at::ymax, info_at::x3rd, info_at::y3rd};
    for (int i = 0; i < 6; ++i) long_double_to_bf(corners[i], r.f64(at[i]));
}

// The directory of restore_name, with its final "/" ("./" for none).
std::string browse_directory()
{
    // Backslashes count as separators too: "pics\a.gif" gives "pics/", and a bare "a.gif" gives
    // "./".
    std::string path = restore_name;
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool type_matches(const ByteReader& r, const ImageInfoBlocks& blocks)
{
    const int16_t type = r.s16(info_at::type);
    const FractalTypeEntry& current = fractalspecific[fractal_type];
    // For a formula the type number is not enough: the file has to name the same entry, compared
    // without regard to case. Other types match on their own number or that of the float twin, so
    // integer and float versions of an image find each other.
    if (type_is_formula(fractal_type)) {
        if (type < 0 || type >= num_fractal_types || !type_is_formula(type) || !blocks.entry_present) return false;
        if (strcasecmp(blocks.entry_name, current_entry_name()) != 0) return false;
    } else if (type != fractal_type && type != current.float_twin) {
        return false;
    }
    // The division shifts the count out of its bit field in the flags. Only functions the type
    // really uses are compared, at most the four a file holds.
    const int functions = type_is_formula(fractal_type) ? formula_max_fn : (current.fractal_flags & FT_FN_COUNT) / FT_FN_ONE;
    for (int k = 0; k < functions && k < 4; ++k)
        if (r.u8(info_at::fn_index + k) != trig_fn_index[k]) return false;
    return true;
}

bool params_match(const ByteReader& r)
{
    double saved[10];
    saved[0] = r.f64(info_at::param1);
    saved[1] = r.f64(info_at::param2);
    saved[2] = r.f64(info_at::param3);
    saved[3] = r.f64(info_at::param4);
    for (int k = 0; k < 6; ++k) saved[4 + k] = r.f64(info_at::params5 + 8 * k);
    // Written as a negated "less than" so that a NaN in the file fails the test as well.
    for (int k = 0; k < 10; ++k)
        if (!(std::fabs(saved[k] - param_values[k]) < 0.001)) return false;
    return r.f64(info_at::invert) - 0.001 < invert[0];
}

// The pixels along a line, in the order a walker visits them.
template <class Visit>
void walk_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Visit visit)
{
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // One step for each pixel of the longer side, both ends included: (0,0) to (4,2) visits (0,0),
    // (1,0), (2,1), (3,1), (4,2). The limit of 8192 bounds the walk when a corner is far away and
    // keeps the products within an int.
    const int steps = std::max(dx, dy);
    for (int i = 0; i <= steps && i <= 8192; ++i) {
        const int16_t x = int16_t(steps == 0 ? x1 : x1 + (x2 - x1) * i / steps);
        const int16_t y = int16_t(steps == 0 ? y1 : y1 + (y2 - y1) * i / steps);
        visit(x, y);
    }
}

// The four sides of an outline (or the two strokes of its corner sign).
std::vector<std::array<int16_t, 4>> outline_lines(const BrowseOutline& o)
{
    const auto& c = o.corners;
    // Top, right, bottom and left side; corners 0 to 3 are top left, bottom right, top right and
    // bottom left.
    if (o.size >= smallest_box)
        return {{c[0][0], c[0][1], c[2][0], c[2][1]}, {c[2][0], c[2][1], c[1][0], c[1][1]},
                {c[3][0], c[3][1], c[1][0], c[1][1]}, {c[0][0], c[0][1], c[3][0], c[3][1]}};
    // A box too small to see becomes two strokes that run left and up from its top left corner,
    // each 480 / 45 = 10 pixels long on a screen of 480 rows.
    const int16_t arm = int16_t(std::max(ydots / 45, 2));
    return {{c[0][0], c[0][1], int16_t(c[0][0] - arm), c[0][1]}, {c[0][0], c[0][1], c[0][0], int16_t(c[0][1] - arm)}};
}

// Keeps one byte for each visited pixel, repeats at shared corners and positions off the screen
// included, so that a byte's place in saved depends on nothing but the walk.
void save_under(BrowseOutline& o)
{
    o.saved.clear();
    for (const auto& l : outline_lines(o))
        walk_line(l[0], l[1], l[2], l[3], [&](int16_t x, int16_t y) { o.saved.push_back(uint8_t(dib_get_pixel(x, y))); });
}

void restore_under(BrowseOutline& o)
{
    size_t k = 0;
    for (const auto& l : outline_lines(o))
        walk_line(l[0], l[1], l[2], l[3], [&](int16_t x, int16_t y) {
            if (k < o.saved.size() && x >= 0 && y >= 0 && x < xdots && y < ydots) write_pixel_hook(x, y, o.saved[k]);
            // Counted even when the pixel is off the screen and not written; otherwise all later
            // colors would shift to the wrong pixels.
            ++k;
        });
}

int16_t outline_color = 0;

// Read-only: no write permission for anyone (the attribute test alone says
// "writable" to a privileged user).
bool is_read_only(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return true;
    const int16_t attributes = file_attributes(path.c_str());
    return attributes >= 0 && (attributes & FA_RDONLY) != 0;
}

int16_t ask_key(const std::string& question)
{
    show_temporary_message(question.c_str());
    const int16_t key = text_wait_key();
    clear_temporary_message();
    return key;
}

void redraw_all(int16_t color)
{
    for (BrowseOutline& o : browse_outlines) draw_browse_outline(color, o);
}

}   // namespace

void draw_browse_outline(int16_t color, BrowseOutline& outline)
{
    (void)color;
    box_outline_erase();
    for (const auto& l : outline_lines(outline)) {
        // The signs of the line's direction: from (10,5) to (3,5) they are -1 and 0.
        const int16_t dx = int16_t(l[2] > l[0] ? 1 : (l[2] < l[0] ? -1 : 0));
        const int16_t dy = int16_t(l[3] > l[1] ? 1 : (l[3] < l[1] ? -1 : 0));
        box_outline_add_lines(l[0], l[1], l[2], l[3], dx, dy);
    }
    box_outline_show();
    outline.points = 0;
}

int16_t list_matching_images()
{
    browse_outlines.clear();
    if (xdots + ydots > 4096) {
        show_engine_message(0, "Xdots + Ydots > 4096.");
        return 0;
    }
    const ScreenMapping mapping = view_mapping();
    // With arbitrary precision on, the mapping and the files' corners are
    // Bigfloats on the work stack until the walk ends.
    const bool big = bf_math != 0;
    // The mark is made only when needed but lives until the function returns, because the mapping
    // and the corners allocated after it are used for every file.
    std::optional<BignumStackMark> big_stack;
    BigScreenMapping big_mapping;
    // Six corner numbers of the file, then x and y of the top right corner, which files don't
    // store.
    BigOffset big_corners[8] = {};
    if (big) {
        big_stack.emplace();
        big_mapping = big_view_mapping();
        for (BigOffset& c : big_corners) c = bf_stack_temp();
    }
    const double screen_diagonal = std::sqrt(double(xdots) * xdots + double(ydots) * ydots);
    const std::string directory = browse_directory();
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a missing or unreadable directory gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (fnmatch(browse_mask, name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    // A directory has no fixed order; sorting makes the arrow keys go through the images by name.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A waiting key ends the search early. The outlines found so far stay, and the key is left
        // in the queue for the key loop of browse_matching_images.
        if (text_window_state == 2 && text_ring_count > 0) break;   // a key is waiting
        if (int(browse_outlines.size()) >= browse_capacity) {
            show_engine_message(0, "Sorry...no more space, 450 displayed.");
            break;
        }
        ImageInfoBlocks blocks;
        const std::string path = directory + name;
        const int16_t read = read_image_info_blocks(path.c_str(), blocks);
        // Resume data is not needed here. It is freed before any of the tests below can skip the
        // file, or each skipped image would leave a block behind.
        if (blocks.resume_handle != 0) free_handle(blocks.resume_handle);
        if (read != 0 || !blocks.record_found) continue;
        const ByteReader r{blocks.record, sizeof blocks.record};
        if (browse_check_type != 0 && !type_matches(r, blocks)) continue;
        if (browse_check_params != 0 && !params_match(r)) continue;
        // Leaves out the image chosen last, whose name is still in browse_name, and images that
        // carry evolver data.
        if (strcasecmp(name.c_str(), browse_name) == 0 || blocks.evolver_present) continue;
        const double xmin = r.f64(info_at::xmin), xmax = r.f64(info_at::xmax);
        const double ymin = r.f64(info_at::ymin), ymax = r.f64(info_at::ymax);
        const double x3rd = r.f64(info_at::x3rd), y3rd = r.f64(info_at::y3rd);
        BrowseOutline o;
        if (big) {
            const BigOffset* c = big_corners;
            file_corners_big(r, blocks, c);
            // The top-right corner: (xmin + xmax - x3rd, ymax + ymin - y3rd).
            bf_add_safe(c[6], c[XMIN], c[XMAX]);
            bf_sub_from_safe(c[6], c[X3RD]);
            bf_add_safe(c[7], c[YMAX], c[YMIN]);
            bf_sub_from_safe(c[7], c[Y3RD]);
            big_to_screen(big_mapping, c[XMIN], c[YMAX], o.corners[0]);
            big_to_screen(big_mapping, c[XMAX], c[YMIN], o.corners[1]);
            big_to_screen(big_mapping, c[6], c[7], o.corners[2]);
            big_to_screen(big_mapping, c[X3RD], c[Y3RD], o.corners[3]);
        } else {
            to_screen(mapping, xmin, ymax, o.corners[0]);
            to_screen(mapping, xmax, ymin, o.corners[1]);
            to_screen(mapping, xmin + xmax - x3rd, ymax + ymin - y3rd, o.corners[2]);
            to_screen(mapping, x3rd, y3rd, o.corners[3]);
        }
        // The size is the diagonal in pixels from top left to bottom right.
        const double dx = o.corners[1][0] - o.corners[0][0], dy = o.corners[1][1] - o.corners[0][1];
        o.size = std::sqrt(dx * dx + dy * dy);
        bool on_screen = false;
        // One corner on the screen is enough. An image that surrounds the whole view has none
        // there and is left out.
        for (const auto& c : o.corners)
            if (c[0] >= 0 && c[1] >= 0 && c[0] < xdots && c[1] < ydots) on_screen = true;
        // At 640 by 480 the screen diagonal is 800, so outlines longer than 1200 pixels are
        // dropped.
        if (o.size < smallest_window || o.size > 1.5 * screen_diagonal || !on_screen) continue;
        o.name = name;
        // Has to come before the drawing, so that the saved pixels are those of the image
        // underneath.
        save_under(o);
        draw_browse_outline(outline_color, o);
        browse_outlines.push_back(std::move(o));
    }
    if (browse_outlines.empty()) show_engine_message(0, "sorry.. I can't find anything");
    return int16_t(browse_outlines.size());
}

int16_t browse_matching_images()
{
    outline_color = 15;
    // Another round comes only after the options were changed; every other way out of the key loop
    // returns.
    for (;;) {
        if (list_matching_images() == 0) return 0;
        sound_alert(0);
        const std::string directory = browse_directory();
        size_t selected = 0;
        int32_t last_toggle = read_clock_ticks();
        bool lit = true;
        bool relist = false;
        int16_t key = 0;
        bool keep_outlines = false;
        bool done = false;
        while (!done && !relist) {
            // The selected outline blinks while no key is pressed.
            while (text_window_state == 2 && text_ring_count == 0) {
                const int32_t now = read_clock_ticks();
                // The second test covers a clock that has jumped back; without it the blinking
                // would stop until the clock caught up.
                if (now - last_toggle >= 18 || now < last_toggle) {
                    last_toggle = now;
                    lit = !lit;
                    draw_browse_outline(lit ? outline_color : int16_t(outline_color ^ 15), browse_outlines[selected]);
                }
                text_window_pump(1);
                if (text_ring_count == 0) break;   // nothing came: the reader decides
            }
            key = text_wait_key();
            const size_t count = browse_outlines.size();
            switch (key) {
            // The selection wraps both ways: of 5 outlines, 4 is followed by 0, and back from 0
            // gives (0 + 4) % 5 = 4. Adding count - 1 avoids going below zero in an unsigned
            // number. count is never 0, since an emptied list ends the loop.
            case keys::right: case keys::up: selected = (selected + 1) % count; break;
            case keys::left: case keys::down: selected = (selected + count - 1) % count; break;
            case keys::enter: case keys::keypad_enter:
                std::snprintf(browse_name, sizeof browse_name, "%s", browse_outlines[selected].name.c_str());
                done = true;
                break;
            // Escape and L also switch autobrowse off, while the backslash leaves it as it is.
            // With "s" the outlines stay on the screen after the return.
            case keys::escape: case 'l': case 'L': autobrowse = 0; done = true; break;
            case '\\': done = true; break;
            case 's': autobrowse = 0; keep_outlines = true; done = true; break;
            case 'R': {
                BrowseOutline& o = browse_outlines[selected];
                char new_name[path_buffer_size];
                std::snprintf(new_name, sizeof new_name, "%s", o.name.c_str());
                const std::string title = "Enter the new filename for " + o.name;
                // A new name in the same directory: one part of a path.
                if (text_string_prompt_scrolled(0, title.c_str(), nullptr, new_name, file_name_part_limit, 60,
                                                nullptr) < 0)
                    break;
                const std::string from = directory + o.name, to = directory + new_name;
                // A rename never replaces another file.
                if (new_name[0] == '\0' || std::strchr(new_name, '/') != nullptr || file_exists(to.c_str()) ||
                    file_rename(from.c_str(), to.c_str()) != 0) {
                    // The tests before it run from left to right, so the rename itself is tried
                    // only for a name that is not empty, has no "/" and is not taken. On failure
                    // the list keeps the old name.
                    show_engine_message(0, "sorry....can't rename");
                    break;
                }
                o.name = new_name;
                break;
            }
            case 'D': {
                BrowseOutline& o = browse_outlines[selected];
                const int16_t first = ask_key("Delete " + o.name + "? (Y/N)");
                // Any key but Y cancels. The second question comes only while confirm_file_deletes
                // is set.
                if (first != 'Y' && first != 'y') break;
                if (confirm_file_deletes != 0) {
                    const int16_t second = ask_key("ARE YOU SURE???? (Y/N)");
                    if (second != 'Y' && second != 'y') break;
                }
                const std::string path = directory + o.name;
                if (file_remove(path.c_str()) != 0) {
                    show_engine_message(0, is_read_only(path)
                                               ? "Sorry...it's a read only file, can't del"
                                               : "file not deleted (phew!)");
                    break;
                }
                // The pixels are put back while the entry still exists; the erase on the next line
                // ends the life of o.
                restore_under(o);
                browse_outlines.erase(browse_outlines.begin() + long(selected));
                if (browse_outlines.empty()) { done = true; break; }
                // The index now points at the following image; after deleting the last one it
                // starts again at the first.
                if (selected >= browse_outlines.size()) selected = 0;
                break;
            }
            case 2:
                edit_browse_options();
                relist = true;
                break;
            case 1146: case 1147: {
                // Presses already waiting are taken together: two more of key 1146 move the color
                // from 15 to 18 in one step.
                const int16_t more = count_queued_keys(key);
                outline_color = int16_t(key == 1146 ? outline_color + 1 + more : outline_color - 1 - more);
                redraw_all(outline_color);
                break;
            }
            default: break;
            }
        }
        // Runs from the last outline to the first. Where outlines cross, the pixel saved earliest
        // is written last and so is the one that stays.
        if (!keep_outlines)
            for (auto it = browse_outlines.rbegin(); it != browse_outlines.rend(); ++it) restore_under(*it);
        // The caller gets the key that ended the loop; for Enter the chosen file is in
        // browse_name.
        if (!relist) return key;
    }
}
