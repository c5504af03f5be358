/*
 * Packs the program's current settings into fixed-layout byte buffers and frames such buffers as
 * GIF application extensions. The build functions clear the caller's buffer, which must have the
 * block's full size, and then write globals at set offsets through ByteWriter;
 * write_application_block puts a finished payload into the stream. The type tests compare names in
 * fractalspecific and decide which entry name and flags are stored and, through needs_compat_mode,
 * which release number the record carries. Offsets and codings must stay in step with
 * load_image_parameters, which reads the same fields back.
 */
#include "files/image_info.h"

#include <algorithm>
#include <cmath>

#include "engine/drawing.h"
#include "engine/evolver/gene_table.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/work_list.h"
#include "state/formula_state.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "formulas/fn_table.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/palette.h"
#include "services/timing.h"

int16_t save_command_flag = 0;
int16_t uses_ismand = 0;

// The scan runs on after out is full, so the result tells whether the field was terminated, not
// whether the name fitted: "abcdef" with room 4 gives "abc" and true. Bytes past the reader's
// buffer read as 0 and so count as a terminator. room must be at least 1, or room - 1 wraps.
bool ByteReader::text(size_t at, size_t field, char* out, size_t room) const
{
    size_t k = 0;
    for (; k < field; ++k) {
        char c = char(u8(at + k));
        if (c == '\0')
            break;
        if (k + 1 < room)
            out[k] = c;
    }
    out[std::min(k, room - 1)] = '\0';
    return k < field;
}

// Exact, case-sensitive match; the first row wins, and rows without a name are passed over.
int16_t type_index(const char* name)
{
    for (int16_t i = 0; i < num_fractal_types; ++i)
        if (fractalspecific[i].name != nullptr && std::strcmp(fractalspecific[i].name, name) == 0)
            return i;
    return -1;
}

namespace {

// The range test comes before the table access, so the -1 of a failed type_index matches no name.
bool type_named(int16_t type, const char* name)
{
    return type >= 0 && type < num_fractal_types && fractalspecific[type].name != nullptr &&
           std::strcmp(fractalspecific[type].name, name) == 0;
}

} // namespace

bool type_is_one_of(int16_t type, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (type_named(type, n))
            return true;
    return false;
}

bool type_is_formula(int16_t type) { return type_is_one_of(type, {"formula", "*formula"}); }
bool type_is_lsystem(int16_t type) { return type_named(type, "lsystem"); }
bool type_is_ifs(int16_t type) { return type_is_one_of(type, {"ifs", "*ifs3d"}); }

// Hands out the global name buffer itself, not a copy: its text changes when another entry is
// loaded. Callers must test for null before passing the result to build_entry_name_block, which
// reads through it.
const char* current_entry_name()
{
    if (type_is_formula(fractal_type))
        return formulaname;
    if (type_is_lsystem(fractal_type))
        return lname;
    if (type_is_ifs(fractal_type))
        return ifs_name;
    return nullptr;
}

// The first rule that applies decides. Most rules pair a setting with the last release that
// treated it the old way, and their bounds differ (< or <=), so each must be kept exactly. A few,
// such as decomp[0] == 2, hold for any release. The answer makes build_stored_image_info keep the
// old release number instead of writing program_version.
int16_t needs_compat_mode()
{
    const int16_t r = release;
    const int16_t t = fractal_type;
    const bool formula = type_is_formula(t);
    if (type_is_one_of(t, {"lyapunov", "frothybasin", "*frothybasin"}))
        return 1;
    const bool bof_inside = (inside == -60 || inside == -61) && r < 1826;
    if (bof_inside)
        return 1;   // old_bof_inside_applies (and so also old_bof_rule_applies)
    // (While a distance estimator is in use, as the set-up leaves it in
    // distest_value: it drops it for potential colouring and for the types
    // that draw themselves, and an entry then has none to read the rule for.)
    if (old_distest != 0 && distest_value != 0)
        return 1;
    if (decomp[0] == 2)
        return 1;
    if (formula && r <= 1920)
        return 1;
    if (logmap != 0 && r <= 2001)
        return 1;
    if (type_named(t, "fn(z*z)") && r < 1900)
        return 1;
    if (inside == -101 && r < 1825)
        return 1;
    if (maxiter > 32767 && r <= 1950)
        return 1;
    if (distest_value != 0 && r <= 1950)
        return 1;
    // The fixed-point plane of the releases after 1940 reaches 1023.99 from
    // the origin (the calculation set-up): a view beyond it is drawn as it
    // is only in the wider plane of an earlier release.
    if (integer_math && r <= 1940) {
        // The fourth corner of the parallelogram is not stored but derived: with x from -2 to 2
        // and x3rd = -2 it lies at 2 - (-2) + (-2) = 2.
        const double corners[8] = {view_xmin, view_xmax, view_x3rd, view_xmax - view_x3rd + view_xmin,
                                   view_ymin, view_ymax, view_y3rd, view_ymax - view_y3rd + view_ymin};
        // Written as a negated <= so that a NaN corner also counts as outside the plane.
        for (double c : corners)
            if (!(std::fabs(c) <= 1023.99))
                return 1;
    }
    if (outside >= -6 && outside <= -2 && r <= 1960)
        return 1;
    if (type_is_one_of(t, {"popcorn", "popcornjul", "*popcorn", "*popcornjul"}) && r <= 1960)
        return 1;
    if (inside == -103 && r <= 2000)
        return 1;
    if ((inside == -104 || outside == -6) && r <= 2005)
        return 1;
    // The index is checked against trig_fn_count before it reaches the table; only the first
    // function slot matters here.
    if (type_named(t, "*lambdafn") && trig_fn_index[0] < trig_fn_count &&
        std::strcmp(trig_fn_table[trig_fn_index[0]].name, "exp") == 0 && r <= 2002)
        return 1;
    if (type_is_one_of(t, {"julibrot", "*julibrot"}) &&
        type_is_one_of(julibrot_orbit_type, {"quat", "*quat", "hypercomplex", "*hypercomplex"}) && r <= 2002)
        return 1;
    return 0;
}

// Has a side effect on formula_max_fn (below). Several settings are stored twice, in an early
// narrow field and a later wide one; the loader reads the early one first and replaces it when the
// record's version is high enough.
void build_stored_image_info(uint8_t* buf)
{
    // Bytes not written below, such as block_total and the 14 from offset 490, stay 0.
    std::memset(buf, 0, STORED_INFO_BYTES);
    ByteWriter w{buf, STORED_INFO_BYTES};
    namespace I = info_at;
    // Clears the global itself, so that a count left by an earlier formula is not stored with
    // another type.
    if (!type_is_formula(fractal_type))
        formula_max_fn = 0;
    // Seven letters and the zero fill the 8 bytes that the loader compares to find the record.
    w.text(I::id, "Fractal", 8);
    // A maxiter of 100000 is held at 32767 here and stored whole in I::maxiter.
    w.s16(I::maxiter16, int16_t(std::min<int32_t>(maxiter, 32767)));
    w.s16(I::type, fractal_type);
    w.f64(I::xmin, view_xmin);
    w.f64(I::xmax, view_xmax);
    w.f64(I::ymin, view_ymin);
    w.f64(I::ymax, view_ymax);
    w.f64(I::param1, param_values[0]);
    w.f64(I::param2, param_values[1]);
    for (int k = 0; k < 4; ++k)
        w.s16(I::mode_words + 2 * k, current_video_mode.mode_words[k]);
    w.s16(I::dot_mode, int16_t(current_video_mode.dot_mode % 100));
    w.s16(I::width, xdots);
    w.s16(I::height, ydots);
    w.s16(I::colors, color_count);
    w.s16(I::version, STORED_INFO_VERSION);
    w.f32(I::param3_old, 0.0f);
    w.f32(I::param4_old, 0.0f);
    for (int k = 0; k < 3; ++k)
        w.f32(I::potential + 4 * k, float(::potential[k]));
    w.s16(I::rseed, int16_t(::rseed));
    w.s16(I::rseed_given, ::rseed_given);
    w.s16(I::biomorph, ::biomorph);
    w.s16(I::inside, ::inside);
    w.s16(I::logmap16, int16_t(std::clamp<int32_t>(::logmap, -32768, 32767)));
    for (int k = 0; k < 3; ++k)
        w.f32(I::invert_f + 4 * k, float(::invert[k]));
    w.s16(I::decomp0, decomp[0]);
    w.s16(I::decomp1, decomp[1]);
    w.s16(I::symmetry, forced_symmetry);
    // The room up to coarse is 158 - 126 = 32 bytes, so THREED_WORDS may not pass 16.
    for (int k = 0; k < THREED_WORDS; ++k)
        w.s16(I::threed + 2 * k, threed_word(threed_settings, k));
    w.s16(I::coarse, threed_coarse);
    w.s16(I::xyadjust, glasses_xyadjust[0]);
    w.s16(I::xyadjust + 2, glasses_xyadjust[1]);
    for (int k = 0; k < 4; ++k)
        w.s16(I::crop + 2 * k, glasses_crop[k]);
    w.s16(I::bright, glasses_bright[0]);
    w.s16(I::bright + 2, glasses_bright[1]);
    w.s16(I::converge, glasses_converge);
    w.s16(I::interocular, glasses_interocular);
    w.s16(I::stereo, glasses_stereo);
    w.s16(I::outside, ::outside);
    w.f64(I::x3rd, view_x3rd);
    w.f64(I::y3rd, view_y3rd);
    // 127 stands for mode '3' with three_pass_flag set; the loader turns it back into both.
    w.u8(I::drawing_mode, (::drawing_mode == '3' && three_pass_flag != 0) ? 127 : uint8_t(::drawing_mode));
    w.u8(I::init_orbit_use, init_orbit_mode);
    w.s16(I::calc_status, restore_unfinished != 0 ? int16_t(-1) : ::calc_status);
    w.s16(I::distest16, int16_t(std::clamp<int32_t>(distest_value, -32768, 32000)));
    w.s16(I::float_flag, float_math != 0 ? 1 : 0);
    // A bailout that this field does not take is stored as 0: 2 becomes 0 here but stays 2 in
    // I::bailout.
    w.s16(I::bailout16, (::bailout >= 4 && ::bailout <= 32000) ? int16_t(::bailout) : 0);
    w.s32(I::calc_time, ::calc_time);
    for (int k = 0; k < 4; ++k)
        w.u8(I::fn_index + k, trig_fn_index[k]);
    w.s16(I::finattract, ::finattract);
    w.f64(I::init_orbit, init_orbit_value.x);
    w.f64(I::init_orbit + 8, init_orbit_value.y);
    w.s16(I::periodicity, periodicity_check);
    // A nonzero value together with potential colouring would make the loader halve the file's
    // width.
    w.s16(I::potential16, 0);
    w.f32(I::aspect, float(image_aspect));
    w.s16(I::save_command, save_command_flag);
    // With a logmap in use, release 1900 is kept as 1900, so a reload follows the same rules;
    // without any old rule program_version is written. The minimum keeps the number from exceeding
    // the running program's.
    w.s16(I::release, needs_compat_mode() != 0 ? std::min<int16_t>(::release, program_version)
                                                      : program_version);
    w.s16(I::display_3d, ::display_3d);
    w.s16(I::transparent, threed_transparent[0]);
    w.s16(I::transparent + 2, threed_transparent[1]);
    w.s16(I::ambient, threed_ambient);
    w.s16(I::haze, threed_haze);
    w.s16(I::randomize, threed_randomize);
    w.s16(I::cycle_low, cycle_range_low);
    w.s16(I::cycle_high, cycle_range_high);
    w.s16(I::distest_width, ::distest_width);
    w.f64(I::param3, param_values[2]);
    w.f64(I::param4, param_values[3]);
    w.s16(I::fillcolor, ::fillcolor);
    for (int k = 0; k < 4; ++k)
        w.f64(I::julibrot_ranges + 8 * k, ::julibrot_ranges[k]);
    w.s16(I::zdots, ::julibrot_view.zdots);
    // The loader fills its own list in this same order; change both together.
    const float jv[6] = {::julibrot_view.origin, ::julibrot_view.depth, ::julibrot_view.height,
                         ::julibrot_view.width, ::julibrot_view.dist, ::julibrot_view.eyes};
    for (int k = 0; k < 6; ++k)
        w.f32(I::julibrot_view + 4 * k, jv[k]);
    w.s16(I::julibrot_orbit, julibrot_orbit_type);
    w.s16(I::julibrot_mode, julibrot_3d_mode);
    w.s16(I::formula_fn_count, formula_max_fn);
    // Method in the high byte, side in the low: method 2 and side 1 give 0x0201.
    w.s16(I::miim, int16_t((miim_method << 8) | (miim_side & 0xFF)));
    for (int k = 0; k < 6; ++k)
        w.f64(I::params5 + 8 * k, param_values[4 + k]);
    w.s32(I::bailout, ::bailout);
    w.s16(I::bailoutest, ::bailoutest);
    w.s32(I::maxiter, ::maxiter);
    w.s16(I::bf_math, ::bf_math);
    w.s16(I::bnlength, ::bnlength);
    w.s16(I::threed_word, 0);
    w.s16(I::olddemmcolors, ::olddemmcolors);
    w.s32(I::logmap, ::logmap);
    w.s32(I::distest, distest_value);
    for (int k = 0; k < 3; ++k)
        w.f64(I::invert + 8 * k, ::invert[k]);
    w.s16(I::logmode, log_mode);
    w.s16(I::stop_pass, guess_stop_pass);
    w.s16(I::redraw, inside_pixels_only);
    w.f64(I::proximity, ::proximity);
    w.s16(I::nobof, ::nobof);
    w.s32(I::orbitinterval, ::orbitinterval);
    w.s16(I::orbitdelay, ::orbitdelay);
    w.f64(I::mathtolerance, ::mathtolerance[0]);
    w.f64(I::mathtolerance + 8, ::mathtolerance[1]);
}

// name must not be null, and at most 39 of its characters are kept, as the 40-byte field ends in a
// zero.
void build_entry_name_block(uint8_t* buf, const char* name)
{
    std::memset(buf, 0, ENTRY_NAME_BLOCK_BYTES);
    ByteWriter w{buf, ENTRY_NAME_BLOCK_BYTES};
    w.text(0, name, 40);
    // The loader reads these seven words as entry_flags[0] to [6] in this order; for other types
    // they stay 0.
    if (type_is_formula(fractal_type)) {
        w.s16(40, formula_uses_p1);
        w.s16(42, formula_uses_p2);
        w.s16(44, formula_uses_p3);
        w.s16(46, uses_ismand);
        w.s16(48, ismand);
        w.s16(50, formula_uses_p4);
        w.s16(52, formula_uses_p5);
    }
}

void build_evolver_block(uint8_t* buf)
{
    std::memset(buf, 0, EVOLVER_BLOCK_BYTES);
    ByteWriter w{buf, EVOLVER_BLOCK_BYTES};
    const EvolverState& e = evolver_state;
    w.u16(0, e.evolve_flags);
    w.s16(2, e.grid_size);
    w.u16(4, e.generation_seed);
    w.f64(6, e.max_mutation);
    w.f64(14, e.range_x);
    w.f64(22, e.range_y);
    w.f64(30, e.offset_x);
    w.f64(38, e.offset_y);
    w.s16(46, e.discrete_x);
    w.s16(48, e.discrete_y);
    w.s16(50, e.grid_x);
    w.s16(52, e.grid_y);
    w.s16(54, e.screen_x);
    w.s16(56, e.screen_y);
    w.s16(58, e.image_xdots);
    w.s16(60, e.image_ydots);
    // The modes come from the gene table, their one home.
    GeneTable genes = default_gene_table();
    // When the gene table cannot be had, the default modes are stored.
    if (ensure_gene_table() != 0)
        read_gene_table(genes);
    // Between offsets 62 and 104 there is room for 21 modes; a larger gene_count would run into
    // images_done.
    for (int k = 0; k < gene_count; ++k)
        w.s16(62 + 2 * size_t(k), genes[size_t(k)].mode);
    // On loading, a count equal to the grid size squared (81 for a grid of 9) marks the evolver
    // picture as finished.
    w.s16(104, e.images_done);
}

// Six doubles fill bytes 0 to 47, which puts screencoords at 48 and the mode byte at 50. The
// loader refuses a block shorter than 51 bytes.
void build_orbit_window_block(uint8_t* buf)
{
    std::memset(buf, 0, ORBIT_WINDOW_BLOCK_BYTES);
    ByteWriter w{buf, ORBIT_WINDOW_BLOCK_BYTES};
    for (int k = 0; k < 6; ++k)
        w.f64(8 * size_t(k), orbit_corners[k]);
    w.s16(48, screencoords);
    w.u8(50, uint8_t(orbitdrawmode));
}

// A payload of 504 bytes goes out as sub-blocks of 255 and 249: 14 header bytes, 2 count bytes,
// 504 data bytes and the terminator make 521. An empty payload still writes header and terminator,
// 15 bytes. After a failure the part already written stays in the stream.
int32_t write_application_block(FILE* out, int number, const uint8_t* payload, uint32_t length)
{
    uint8_t header[14] = {0x21, 0xFF, 11, 'k', 'e', 'l', 'v', 'a', 'r', 'o', 'n'};
    // Three decimal digits with leading zeros, so block 3 becomes "003"; the loader picks the
    // block's meaning from them.
    header[11] = uint8_t('0' + number / 100 % 10);
    header[12] = uint8_t('0' + number / 10 % 10);
    header[13] = uint8_t('0' + number % 10);
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header)
        return -1;
    uint32_t done = 0;
    while (done < length) {
        // The count must fit one byte and must not be 0 here, since a zero count ends the chain.
        uint8_t count = uint8_t(std::min<uint32_t>(255, length - done));
        if (std::fputc(count, out) == EOF || std::fwrite(payload + done, 1, count, out) != count)
            return -1;
        done += count;
    }
    // Without this zero a reader would take the next block's first byte as another count.
    if (std::fputc(0, out) == EOF)
        return -1;
    return int32_t(application_block_bytes(length));
}

// 66 payload bytes, 1 count byte and 15 bytes of framing make the 82 returned.
int32_t write_entry_name_block(FILE* out, const char* name)
{
    uint8_t block[ENTRY_NAME_BLOCK_BYTES];
    build_entry_name_block(block, name);
    return write_application_block(out, 3, block, ENTRY_NAME_BLOCK_BYTES);
}
