// The saved-image record: every field at its offset, the constants, the
// "in effect" fields, and the settings the reader gives back; crafted
// records of older versions and their fix-ups.
#include "tests/files/gif_test_support.h"

#include <cmath>
#include <functional>

#include "engine/drawing.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "state/keyword_state.h"
#include "services/timing.h"

using namespace gif_test;

namespace {

// How a field is laid out in the record. The signed 16-bit kind matters most: it ends at 32767, so
// larger settings need a second, wider field.
enum Kind { S16, S32, F32, F64, U8 };

// One row of the round trip: where a setting lies in the record, how to set and read it, and what
// to expect in the record and after a load. The defaults of stored and loaded mean an expected 0,
// not "same", so a row has to give both.
struct Field {
    size_t offset;
    Kind kind;
    double value;                       // written into the setting
    std::function<void(double)> set;
    std::function<double()> get;        // the setting after a load (null: written only)
    double stored = 0;                  // expected in the record (NaN: same as value)
    double loaded = 0;                  // expected after the load (NaN: same as value)
};

// Widens whatever is stored to double. Each of these kinds fits a double exactly, so callers can
// compare with plain equality.
double read_field(const uint8_t* rec, size_t at, Kind k)
{
    ByteReader r{rec, STORED_INFO_BYTES};
    switch (k) {
    case S16: return r.s16(at);
    case S32: return r.s32(at);
    case F32: return r.f32(at);
    case F64: return r.f64(at);
    case U8: return r.u8(at);
    }
    return 0;
}

// NaN never equals anything, itself included, so this marker has to be tested with std::isnan and
// not with ==.
const double same = std::nan("");     // the value itself
// An ordinary number, unlike the marker above, so that == finds it. No row may use it as a real
// expected value.
const double skip = -1e300;           // not a setting the load gives back as it was

// Expands to two arguments, the setter and the getter of a row. The lambdas capture nothing, so
// var must be a global. For an array element decltype gives a reference type, which has to be
// stripped before the cast from double.
#define SETTING(var) [](double v) { var = std::remove_reference_t<decltype(var)>(v); }, []() { return double(var); }

// Some settings lie in the record twice, as a capped 16-bit field and a full one. With maxiter
// 40000, offset 8 holds 32767 and offset 408 holds 40000, and the load gives back 40000. Rows
// sharing a setting must use the same value, since the rows are set in turn and the last one wins.
// Values in 32-bit float fields are chosen to be exact in that type, or the equality checks would
// fail on rounding.
std::vector<Field> fields()
{
    return {
        {8, S16, 40000, SETTING(maxiter), 32767, 40000},
        {408, S32, 40000, SETTING(maxiter), same, same},
        {10, S16, 1, [](double v) { fractal_type = int16_t(v); current_type_entry = &fractalspecific[int(v)]; },
         [] { return double(fractal_type); }, same, same},
        {12, F64, -1.75, SETTING(view_xmin), same, same},
        {20, F64, 1.125, SETTING(view_xmax), same, same},
        {28, F64, -0.875, SETTING(view_ymin), same, same},
        {36, F64, 0.9375, SETTING(view_ymax), same, same},
        {44, F64, 0.3125, SETTING(param_values[0]), same, same},
        {52, F64, -0.625, SETTING(param_values[1]), same, same},
        {270, F64, 1.5, SETTING(param_values[2]), same, same},
        {278, F64, 2.5, SETTING(param_values[3]), same, same},
        {354, F64, 3.5, SETTING(param_values[4]), same, same},
        {394, F64, 8.5, SETTING(param_values[9]), same, same},
        {86, F32, 255, SETTING(potential[0]), same, same},
        {90, F32, 820, SETTING(potential[1]), same, same},
        {94, F32, 500, SETTING(potential[2]), same, same},
        {98, S16, 1234, SETTING(rseed), same, same},
        {100, S16, 1, SETTING(rseed_given), same, same},
        {102, S16, 7, SETTING(biomorph), same, same},
        {104, S16, 9, SETTING(inside), same, same},
        {106, S16, 40001, SETTING(logmap), 32767, 40001},
        {420, S32, 40001, SETTING(logmap), same, same},
        {108, F32, 0.5, SETTING(invert[0]), same, same},
        {428, F64, 0.5, SETTING(invert[0]), same, same},
        {436, F64, 0.25, SETTING(invert[1]), same, same},
        {444, F64, -0.25, SETTING(invert[2]), same, same},
        {120, S16, 3, SETTING(decomp[0]), same, same},
        {122, S16, 11, SETTING(decomp[1]), same, same},
        {124, S16, 2, SETTING(forced_symmetry), same, same},
        {182, S16, 13, SETTING(outside), same, same},
        // (A view comes back without its third corner, as every
        // calculation start draws it.)
        {184, F64, -1.5, SETTING(view_x3rd), same, -1.75},
        {192, F64, -0.75, SETTING(view_y3rd), same, -0.875},
        {200, U8, 't', SETTING(drawing_mode), same, skip},
        {201, U8, 1, SETTING(init_orbit_mode), same, same},
        {202, S16, 4, SETTING(calc_status), same, same},
        {208, S16, 40000, SETTING(distest_value), 32000, skip},
        {424, S32, 40000, SETTING(distest_value), same, skip},
        {210, S16, 1, SETTING(float_math), same, skip},
        {212, S16, 32001, SETTING(bailout), 0, skip},
        {402, S32, 32001, SETTING(bailout), same, same},
        {214, S32, 98765, SETTING(calc_time), same, same},
        {218, U8, 3, SETTING(trig_fn_index[0]), same, same},
        {221, U8, 5, SETTING(trig_fn_index[3]), same, same},
        {222, S16, 1, SETTING(finattract), same, same},
        {224, F64, 0.125, SETTING(init_orbit_value.x), same, same},
        {232, F64, -0.5, SETTING(init_orbit_value.y), same, same},
        {240, S16, -3, SETTING(periodicity_check), same, skip},
        {244, F32, 1.25, SETTING(image_aspect), same, skip},
        {248, S16, 1, SETTING(save_command_flag), same, same},
        {264, S16, 5, SETTING(cycle_range_low), same, same},
        {266, S16, 200, SETTING(cycle_range_high), same, same},
        {268, S16, 33, SETTING(distest_width), same, same},
        {286, S16, 17, SETTING(fillcolor), same, same},
        {288, F64, 1.75, SETTING(julibrot_ranges[0]), same, same},
        {312, F64, -1.25, SETTING(julibrot_ranges[3]), same, same},
        {320, S16, 64, SETTING(julibrot_view.zdots), same, same},
        {322, F32, 8, SETTING(julibrot_view.origin), same, same},
        {342, F32, 2.5, SETTING(julibrot_view.eyes), same, same},
        {348, S16, 2, SETTING(julibrot_3d_mode), same, same},
        {406, S16, 5, SETTING(bailoutest), same, same},
        {418, S16, 1, SETTING(olddemmcolors), same, same},
        {452, S16, 2, SETTING(log_mode), same, same},
        {454, S16, 4, SETTING(guess_stop_pass), same, same},
        {456, S16, 1, SETTING(inside_pixels_only), same, same},
        {458, F64, 0.015625, SETTING(proximity), same, same},
        {466, S16, 1, SETTING(nobof), same, same},
        {468, S32, 77, SETTING(orbitinterval), same, same},
        {472, S16, 12, SETTING(orbitdelay), same, same},
        {474, F64, 0.0625, SETTING(mathtolerance[0]), same, same},
        {482, F64, 0.125, SETTING(mathtolerance[1]), same, same},
    };
}

class ImageInfoTest : public GifTest {};

} // namespace

// Sets every row, checks the record built in memory, then saves, spoils the settings and loads the
// file to see them come back. The first half pins the offsets and the second the reader, so a
// reader and writer that are wrong in the same way still fail.
TEST_F(ImageInfoTest, EveryFieldAtItsOffsetAndBackAfterALoad)
{
    make_image(40, 30, 256);
    std::vector<Field> table = fields();
    release = program_version;
    // These two share one 16-bit word of the record, so they are checked apart from the table.
    miim_method = 2;
    miim_side = 1;
    for (const Field& f : table)
        f.set(f.value);
    drawing_mode = 't';
    three_pass_flag = 0;

    uint8_t rec[STORED_INFO_BYTES];
    // Built straight from the live settings, so the offsets are checked without the image file
    // coming into it.
    build_stored_image_info(rec);
    for (const Field& f : table) {
        // Adds the offset to a failure message, which would otherwise not tell which row of the
        // loop failed.
        SCOPED_TRACE(f.offset);
        double want = std::isnan(f.stored) ? f.value : f.stored;
        EXPECT_EQ(read_field(rec, f.offset, f.kind), want);
    }
    // Constants, the zero tail and the identification.
    ByteReader r{rec, STORED_INFO_BYTES};
    // Eight bytes take in the seven letters and the terminating zero.
    EXPECT_EQ(std::memcmp(rec, "Fractal", 8), 0);
    EXPECT_EQ(r.s16(76), 17);
    EXPECT_EQ(r.f32(78), 0.0f);
    EXPECT_EQ(r.f32(82), 0.0f);
    EXPECT_EQ(r.s16(242), 0);
    EXPECT_EQ(r.s16(416), 0);
    EXPECT_EQ(r.s16(250), program_version);
    // Method in the high byte, side in the low one: 2 * 256 + 1 = 513.
    EXPECT_EQ(r.s16(352), (2 << 8) | 1);
    // The width, height and colours given to make_image at the start.
    EXPECT_EQ(r.s16(70), 40);
    EXPECT_EQ(r.s16(72), 30);
    EXPECT_EQ(r.s16(74), 256);
    for (size_t k = 490; k < 504; ++k)
        EXPECT_EQ(rec[k], 0) << k;

    ASSERT_EQ(save_as("record.gif"), 0);
    // Gives each setting a value other than the expected one, 0 or else 1, so a field the load
    // forgets cannot pass on what was left in memory.
    for (const Field& f : table)
        f.set(f.value == 0 ? 1 : 0);
    miim_method = miim_side = 0;
    // These settings aren't in the table: the record stores the value in effect, such as
    // drawing_mode or distest_value, and the load puts it into its counterpart here. They too are
    // moved away from the expected results first.
    passes = 'g';
    distest = 0;
    float_requested = 0;
    periodicity = 0;
    std::snprintf(restore_name, sizeof restore_name, "record.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    for (const Field& f : table) {
        SCOPED_TRACE(f.offset);
        // Rows marked skip hold a value in effect that comes back under another name, or a
        // shortened copy whose full field has a row of its own, as with bailout at 212 and 402.
        if (f.loaded == skip)
            continue;
        // The third corner shows why loaded can differ from value: view_x3rd is saved as -1.5 but
        // comes back as -1.75, which is view_xmin.
        EXPECT_EQ(f.get(), std::isnan(f.loaded) ? f.value : f.loaded);
    }
    // The "in effect" fields come back as settings.
    EXPECT_EQ(passes, 't');
    // Comes from the 32-bit field at 424; the 16-bit one at 208 holds only 32000.
    EXPECT_EQ(distest, 40000);
    EXPECT_EQ(float_requested, 1);
    EXPECT_EQ(periodicity, -3);
    EXPECT_EQ(file_aspect_ratio, 1.25f);
    EXPECT_EQ(miim_method, 2);
    EXPECT_EQ(miim_side, 1);
    // The size and colours of the loaded image arrive in variables of their own, to be compared
    // with what make_image was given.
    EXPECT_EQ(file_xdots, 40);
    EXPECT_EQ(file_ydots, 30);
    EXPECT_EQ(file_colors, 256);
}
