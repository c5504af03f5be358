/*
 * Keeps snapshots of the image settings in a ring of fixed-size records and puts one back when the
 * history is stepped through. history_save packs the settings with build_history_record and stores
 * them in the slot after the newest; history_step moves history_current and sends that slot
 * through history_restore to apply_history_record. Packing and unpacking share one byte layout, so
 * an offset or width changed in one has to change in the other. A step also leaves a flag that the
 * next save uses up, which keeps the restored image from being stored again.
 */
#include "files/history.h"

#include <cstring>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "files/color_map_files.h"
#include "files/image_info.h"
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
#include "state/display_state.h"
#include "state/action_flags.h"
#include "state/run_state.h"
#include "services/memory_manager.h"
#include "services/palette.h"

int16_t history_newest = 0;
// -1 marks a ring without records: history_step then does nothing, and the next history_save fills
// every slot.
int16_t history_current = -1;
int16_t history_skip_next = 0;

namespace {

// The maxhistory test also keeps the modulo in history_save from dividing by zero. While bf_math
// is on nothing is stored; a record has room for the corners as 64-bit reals only.
bool history_off() { return maxhistory <= 0 || bf_math != 0 || history_ring == 0; }

// The file and entry name fields of the current type's kind.
char* kind_file()
{
    if (type_is_lsystem(fractal_type))
        return lfile;
    if (type_is_ifs(fractal_type))
        return ifsfile;
    if (type_is_formula(fractal_type))
        return formulafile;
    // For a type without an entry file the caller skips both file fields, which keep their zeros.
    return nullptr;
}

bool is_julibrot(int16_t t)
{
    // The range test comes first so that the table is never read outside its entries.
    return t >= 0 && t < num_fractal_types &&
           (std::strcmp(fractalspecific[t].name, "julibrot") == 0 ||
            std::strcmp(fractalspecific[t].name, "*julibrot") == 0);
}

} // namespace

void build_history_record(uint8_t* rec)
{
    // history_save compares whole records with memcmp, so bytes that belong to no field, such as
    // 192-193 and 1279-1294, need a fixed value. Without the clearing, equal settings could look
    // different.
    std::memset(rec, 0, HISTORY_BYTES);
    ByteWriter w{rec, HISTORY_BYTES};
    w.s16(0, fractal_type);
    w.f64(2, view_xmin);
    w.f64(10, view_xmax);
    w.f64(18, view_ymin);
    w.f64(26, view_ymax);
    w.f64(34, param_values[0]);
    w.f64(42, param_values[1]);
    for (int k = 0; k < 3; ++k)
        w.f64(50 + 8 * size_t(k), potential[k]);
    w.s16(74, int16_t(rseed));
    w.s16(76, rseed_given);
    w.s16(78, biomorph);
    w.s16(80, inside);
    w.s32(82, logmap);
    for (int k = 0; k < 3; ++k)
        w.f64(86 + 8 * size_t(k), invert[k]);
    w.s16(110, decomp[0]);
    w.s16(112, forced_symmetry);
    // The next field starts at 146, so there is room for (146 - 114) / 2 = 16 words; a larger
    // THREED_WORDS would run into it.
    for (int k = 0; k < THREED_WORDS; ++k)
        w.s16(114 + 2 * size_t(k), threed_word(threed_settings, k));
    w.s16(146, threed_coarse);
    w.s16(148, glasses_xyadjust[0]);
    w.s16(150, glasses_xyadjust[1]);
    for (int k = 0; k < 4; ++k)
        w.s16(152 + 2 * size_t(k), glasses_crop[k]);
    w.s16(160, glasses_bright[0]);
    w.s16(162, glasses_bright[1]);
    w.s16(164, glasses_converge);
    w.s16(166, glasses_interocular);
    w.s16(168, glasses_stereo);
    w.s16(170, outside);
    w.f64(172, view_x3rd);
    w.f64(180, view_y3rd);
    w.s32(188, distest);
    for (int k = 0; k < 4; ++k)
        w.u8(194 + size_t(k), trig_fn_index[k]);
    w.s16(198, finattract);
    w.f64(200, init_orbit_value.x);
    w.f64(208, init_orbit_value.y);
    w.s16(216, periodicity);
    w.s16(218, potential_16bit);
    // Comes back as settings_version, not as program_version: a restored record tells which
    // version its settings were made with.
    w.s16(220, program_version);
    w.s16(222, release);
    w.s16(224, display_3d);
    w.s16(226, threed_transparent[0]);
    w.s16(228, threed_transparent[1]);
    w.s16(230, threed_ambient);
    w.s16(232, threed_haze);
    w.s16(234, threed_randomize);
    w.s16(236, cycle_range_low);
    w.s16(238, cycle_range_high);
    w.s16(240, distest_width);
    // The ten parameters lie in three places: 0 and 1 at 34, 2 and 3 here, 4 to 9 from 326.
    w.f64(242, param_values[2]);
    w.f64(250, param_values[3]);
    w.s16(258, fillcolor);
    for (int k = 0; k < 4; ++k)
        w.f64(260 + 8 * size_t(k), julibrot_ranges[k]);
    w.s16(292, julibrot_view.zdots);
    // The order of this list is the order in the record; the pointer list in apply_history_record
    // has to match it.
    const float jv[6] = {julibrot_view.origin, julibrot_view.depth, julibrot_view.height,
                         julibrot_view.width,  julibrot_view.dist,  julibrot_view.eyes};
    for (int k = 0; k < 6; ++k)
        w.f32(294 + 4 * size_t(k), jv[k]);
    w.s16(318, julibrot_orbit_type);
    w.s16(320, julibrot_3d_mode);
    w.s16(322, miim_method);
    w.s16(324, miim_side);
    for (int k = 0; k < 6; ++k)
        w.f64(326 + 8 * size_t(k), param_values[4 + k]);
    w.s32(374, bailout);
    w.s16(378, bailoutest);
    w.s32(380, maxiter);
    w.s16(388, 0);
    w.s16(390, olddemmcolors);
    // The name is written twice. The copy at 392 stops at 80 bytes because the entry name starts
    // at 472; apply_history_record reads only the whole copy.
    if (const char* file = kind_file()) {
        w.text(392, file, 80);
        w.text(HISTORY_WHOLE_FILE, file, file_name_size);
    }
    if (const char* entry = current_entry_name())
        w.text(472, entry, 19);
    // 768 bytes, from 491 to 1258: blue of color 255 is at 491 + 255 * 3 + 2 = 1258, just before
    // the next field.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            w.u8(491 + size_t(i) * 3 + size_t(k), color_palette[i][k]);
    w.u8(1259, uint8_t(formula_max_fn));
    w.u8(1260, uint8_t(passes));
    w.u8(1261, three_pass_flag);
    w.u8(1262, init_orbit_mode);
    w.s16(1263, log_mode);
    w.s16(1265, guess_stop_pass);
    w.s16(1267, ismand);
    w.f64(1269, proximity);
    w.s16(1277, nobof);
    w.s16(1295, orbitdelay);
    w.s32(1297, orbitinterval);
    for (int k = 0; k < 6; ++k)
        w.f64(1301 + 8 * size_t(k), orbit_corners[k]);
    w.s16(1349, screencoords);
    w.u8(1351, uint8_t(orbitdrawmode));
}

void apply_history_record(const uint8_t* rec)
{
    ByteReader r{rec, HISTORY_BYTES};
    // Neither value is in the record. The calculation state is dropped because it belongs to the
    // image being replaced, and invert_mode is set again below if the record has an inversion.
    invert_mode = 0;
    calc_status = 0;
    // A type number outside the table becomes 0, so that current_type_entry points at a real
    // entry. The type is set this early because the isinteger test and the choice of name fields
    // below depend on it.
    int16_t t = r.s16(0);
    if (t < 0 || t >= num_fractal_types)
        t = 0;
    fractal_type = t;
    current_type_entry = &fractalspecific[t];
    view_xmin = r.f64(2);
    view_xmax = r.f64(10);
    view_ymin = r.f64(18);
    view_ymax = r.f64(26);
    param_values[0] = r.f64(34);
    param_values[1] = r.f64(42);
    for (int k = 0; k < 3; ++k)
        potential[k] = r.f64(50 + 8 * size_t(k));
    rseed = r.s16(74);
    rseed_given = r.s16(76);
    biomorph = r.s16(78);
    // The record holds one value where the program keeps two, so both are set from it here;
    // periodicity and maxiter below are treated the same way.
    biomorph_in_effect = biomorph;
    inside = r.s16(80);
    logmap = r.s32(82);
    for (int k = 0; k < 3; ++k)
        invert[k] = r.f64(86 + 8 * size_t(k));
    decomp[0] = r.s16(110);
    forced_symmetry = r.s16(112);
    for (int k = 0; k < THREED_WORDS; ++k)
        threed_word(threed_settings, k) = r.s16(114 + 2 * size_t(k));
    threed_coarse = r.s16(146);
    glasses_xyadjust[0] = r.s16(148);
    glasses_xyadjust[1] = r.s16(150);
    for (int k = 0; k < 4; ++k)
        glasses_crop[k] = r.s16(152 + 2 * size_t(k));
    glasses_bright[0] = r.s16(160);
    glasses_bright[1] = r.s16(162);
    glasses_converge = r.s16(164);
    glasses_interocular = r.s16(166);
    glasses_stereo = r.s16(168);
    outside = r.s16(170);
    view_x3rd = r.f64(172);
    view_y3rd = r.f64(180);
    distest = r.s32(188);
    for (int k = 0; k < 4; ++k) {
        uint8_t fn = r.u8(194 + size_t(k));
        // An index at or past trig_fn_count becomes 0 and so stays inside the function table.
        trig_fn_index[k] = fn < trig_fn_count ? fn : 0;
    }
    finattract = r.s16(198);
    init_orbit_value.x = r.f64(200);
    init_orbit_value.y = r.f64(208);
    periodicity = r.s16(216);
    periodicity_check = periodicity;
    potential_16bit = r.s16(218);
    settings_version = r.s16(220);
    release = r.s16(222);
    display_3d = r.s16(224);
    threed_transparent[0] = r.s16(226);
    threed_transparent[1] = r.s16(228);
    threed_ambient = r.s16(230);
    threed_haze = r.s16(232);
    threed_randomize = r.s16(234);
    cycle_range_low = r.s16(236);
    cycle_range_high = r.s16(238);
    distest_width = r.s16(240);
    param_values[2] = r.f64(242);
    param_values[3] = r.f64(250);
    fillcolor = r.s16(258);
    for (int k = 0; k < 4; ++k)
        julibrot_ranges[k] = r.f64(260 + 8 * size_t(k));
    julibrot_view.zdots = r.s16(292);
    float* jv[6] = {&julibrot_view.origin, &julibrot_view.depth, &julibrot_view.height,
                    &julibrot_view.width,  &julibrot_view.dist,  &julibrot_view.eyes};
    for (int k = 0; k < 6; ++k)
        *jv[k] = r.f32(294 + 4 * size_t(k));
    julibrot_orbit_type = r.s16(318);
    julibrot_3d_mode = r.s16(320);
    miim_method = r.s16(322);
    miim_side = r.s16(324);
    for (int k = 0; k < 6; ++k)
        param_values[4 + k] = r.f64(326 + 8 * size_t(k));
    bailout = r.s32(374);
    bailoutest = r.s16(378);
    maxiter = r.s32(380);
    maxiter_setting = maxiter;
    olddemmcolors = r.s16(390);
    formula_max_fn = r.u8(1259);
    passes = char(r.u8(1260));
    three_pass_flag = r.u8(1261);
    init_orbit_mode = r.u8(1262);
    log_mode = r.s16(1263);
    guess_stop_pass = r.s16(1265);
    ismand = r.s16(1267);
    proximity = r.f64(1269);
    nobof = r.s16(1277);
    orbitdelay = r.s16(1295);
    orbitinterval = r.s32(1297);
    for (int k = 0; k < 6; ++k)
        orbit_corners[k] = r.f64(1301 + 8 * size_t(k));
    screencoords = r.s16(1349);
    orbitdrawmode = char(r.u8(1351));

    // The mode is derived from the first inversion value; at 0 it stays cleared from the start of
    // this function.
    if (invert[0] != 0)
        invert_mode = 3;
    if (screencoords != 0)
        orbit_corners_set = 1;
    if (current_type_entry->isinteger == 0)
        float_requested = 1;

    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            color_palette[i][k] = r.u8(491 + size_t(i) * 3 + size_t(k));
    // Both copies are taken from the restored colors, so they agree with color_palette; the map
    // copy exists only when its pointer is set.
    std::memcpy(saved_palette, color_palette, sizeof saved_palette);
    if (map_palette_copy != nullptr)
        std::memcpy(map_palette_copy, color_palette, sizeof color_palette);
    apply_palette(0, 1);
    if (!is_julibrot(fractal_type))
        saved_palette_pending = 1;

    // The names go through local buffers because their target depends on the type's kind, by the
    // same tests as in kind_file. A type of no such kind leaves all six name variables as they
    // were.
    char name[file_name_size];
    r.text(HISTORY_WHOLE_FILE, file_name_size, name, sizeof name);
    char entry[19];
    r.text(472, 19, entry, sizeof entry);
    if (type_is_lsystem(fractal_type)) {
        std::snprintf(lfile, sizeof lfile, "%s", name);
        std::snprintf(lname, sizeof lname, "%s", entry);
    } else if (type_is_ifs(fractal_type)) {
        std::snprintf(ifsfile, sizeof ifsfile, "%s", name);
        std::snprintf(ifs_name, sizeof ifs_name, "%s", entry);
    } else if (type_is_formula(fractal_type)) {
        std::snprintf(formulafile, sizeof formulafile, "%s", name);
        std::snprintf(formulaname, sizeof formulaname, "%s", entry);
    }
    apply_trig_function(4);
}

void history_save()
{
    if (history_off())
        return;
    uint8_t newest[HISTORY_BYTES];
    uint8_t record[HISTORY_BYTES];
    // Before the first record newest stays unfilled; the branch for -1 below returns before the
    // compare could read it.
    if (history_current >= 0)
        copy_from_handle(newest, HISTORY_BYTES, 1, history_newest, history_ring);
    build_history_record(record);
    // The first record goes into every slot, so a step either way finds a valid one. With 10
    // slots, a step back from slot 0 reaches slot 9, which holds this same record.
    if (history_current == -1) {
        for (int16_t slot = 0; slot < maxhistory; ++slot)
            copy_to_handle(record, HISTORY_BYTES, 1, slot, history_ring);
        history_newest = history_current = 0;
        history_skip_next = 0;
        return;
    }
    // The image now starting came from history_step and is already in the ring. The flag counts
    // for one save only.
    if (history_skip_next != 0) {
        history_skip_next = 0;
        return;
    }
    // Drawing again with unchanged settings uses no slot. The compare is with the newest record,
    // not with the one history_current points at.
    if (std::memcmp(record, newest, HISTORY_BYTES) == 0)
        return;
    // Both indexes move on together and keep their distance: newest 5 and current 3 become 6 and
    // 4. With 10 slots, 9 is followed by 0, and the record there is overwritten.
    history_newest = int16_t((history_newest + 1) % maxhistory);
    history_current = int16_t((history_current + 1) % maxhistory);
    copy_to_handle(record, HISTORY_BYTES, 1, history_newest, history_ring);
}

void history_restore(int16_t slot)
{
    if (history_off() || slot < 0 || slot >= maxhistory)
        return;
    uint8_t record[HISTORY_BYTES];
    // A failed read leaves the settings untouched, since nothing is applied before the whole
    // record is in.
    if (copy_from_handle(record, HISTORY_BYTES, 1, slot, history_ring) == 0)
        return;
    apply_history_record(record);
}

int16_t history_step(int16_t direction)
{
    if (history_off() || history_current < 0)
        return 0;
    // The index wraps at both ends: with 10 slots, back from 0 gives 9 and forward from 9 gives 0.
    // There is no stop at the newest or the oldest record.
    if (direction < 0)
        history_current = int16_t(history_current == 0 ? maxhistory - 1 : history_current - 1);
    else
        history_current = int16_t(history_current == maxhistory - 1 ? 0 : history_current + 1);
    history_restore(history_current);
    // Has to be set before the next image start, where history_save would otherwise compare the
    // restored settings with the newest record and store them as a new one.
    history_skip_next = 1;
    calc_requested = 1;
    return 1;
}

void history_reset()
{
    // Only the positions are reset; the handle and its bytes stay. The next history_save then
    // writes all slots afresh.
    history_newest = 0;
    history_current = -1;
    history_skip_next = 0;
}
