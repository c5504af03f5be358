// Every keyword family through process_keyword: the value rules, the change
// masks, the mode rules and the state each keyword leaves.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "files/keyword_table.h"
#include "files/startup_args.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "keyword_test_support.h"
#include "services/machine.h"
#include "services/palette.h"

namespace {

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

using StateFn = std::string (*)();

struct KeywordCase {
    std::vector<std::string> before;   // arguments run first (same mode)
    std::string argument;
    int16_t mode;
    int16_t mask;
    StateFn state;                     // null: only the mask is checked
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const KeywordCase& c) { return out << c.argument << " @" << c.mode; }

// The program's state as a start-up run leaves it, without any kvsetup.ini.
void fresh_state()
{
    first_time_init = 0;
    batch = 0;
    debugflag = 0;
    calc_status = -1;
    map_file_name[0] = '\0';
    std::strcpy(restore_name, "./");
    set_default_options();
    reset_fractal_defaults();
    std::memset(color_palette, 0, sizeof color_palette);
    orbitsave = 0;
    minstack = 2200;
    showdot = -1;
    showdot_kind = 0;
    showdot_size = 0;
    std::memcpy(text_colors, (const uint8_t[]){31, 26, 46, 112, 40, 113, 49, 120, 112, 23, 31, 30, 47, 63, 95, 7,
                                               13, 113, 112, 120, 15, 112, 14, 15, 79, 32, 23, 32, 40, 15, 7},
                sizeof text_colors);
    clear_comment_slots();
    adapter = mono_display = 0;
    maxlinelength = 72;
    fastrestore = 0;
    maxhistory = 10;
    std::strcpy(lightname, "kelv001");
    monitorwidth = 10.0;
    threed_fullcolor = threed_usegrayscale = threed_targa_overlay = 0;
}

// A scratch directory whose path survives the lower-casing of arguments.
class LowerScratch {
public:
    LowerScratch()
    {
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string p = "/tmp/pelgrave-kw-" + std::to_string(std::rand() % 1000000) + "-" +
                            std::to_string(attempt);
            if (::mkdir(p.c_str(), 0700) == 0)
                path_ = p;
        }
    }
    ~LowerScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

int16_t run_argument(const std::string& text, int16_t mode)
{
    std::string copy = text;
    return process_keyword(copy.data(), mode);
}

class KeywordFamilies : public ::testing::TestWithParam<KeywordCase> {
protected:
    void SetUp() override
    {
        headless::clear_events();
        fresh_state();
    }
    void TearDown() override { fresh_state(); }
};

TEST_P(KeywordFamilies, ValueRulesMasksAndState)
{
    const KeywordCase& c = GetParam();
    for (const std::string& b : c.before)
        ASSERT_GE(run_argument(b, c.mode), 0) << b;
    EXPECT_EQ(run_argument(c.argument, c.mode), c.mask);
    if (c.state != nullptr) {
        EXPECT_EQ(c.state(), c.expected);
    }
}

std::string passes_state() { return fmt("%c%d", passes, guess_stop_pass); }
std::string inside_state() { return fmt("%d", inside); }
std::string outside_state() { return fmt("%d", outside); }
std::string periodicity_state() { return fmt("%d", periodicity); }
std::string potential_state()
{
    return fmt("%g %g %g %d", potential[0], potential[1], potential[2], potential_16bit);
}
std::string ranges_state()
{
    std::string s = fmt("%d:", ranges_count);
    for (int k = 0; k < ranges_count; ++k)
        s += fmt(" %d", ranges[k]);
    return s + fmt(" logmap %d", int(logmap));
}
std::string decomp_state() { return fmt("%d %d bailout %d", decomp[0], decomp[1], int(bailout)); }
std::string type_state()
{
    return fmt("%s %g %g %g %g %g %g", fractalspecific[fractal_type].name, view_xmin, view_xmax, view_ymin, view_ymax,
               view_x3rd, view_y3rd);
}
std::string corners_state()
{
    return fmt("%g %g %g %g %g %g given %d cm %d", view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd,
               corners_given, use_center_mag);
}
std::string params_state()
{
    return fmt("%g %g %g %g given %d", param_values[0], param_values[1], param_values[2], param_values[9],
               params_given);
}
std::string proximity_state() { return fmt("%g", proximity); }
std::string logmap_state() { return fmt("%d auto %d", int(logmap), log_mode_auto); }
std::string release_state() { return fmt("%d", release); }
std::string function_state()
{
    return fmt("%d %d %d %d given %d", trig_fn_index[0], trig_fn_index[1], trig_fn_index[2], trig_fn_index[3],
               function_given);
}
std::string type_functions_state()
{
    return fmt("%s %s/%s/%s/%s given %d", current_type_entry->name, trig_fn_table[trig_fn_index[0]].name,
               trig_fn_table[trig_fn_index[1]].name, trig_fn_table[trig_fn_index[2]].name,
               trig_fn_table[trig_fn_index[3]].name, function_given);
}
std::string param3_state() { return fmt("%.16g", param_values[2]); }
std::string tolerance_state() { return fmt("%g %g", mathtolerance[0], mathtolerance[1]); }
std::string invert_state() { return fmt("%g %g %g mode %d", invert[0], invert[1], invert[2], invert_mode); }
std::string biomorph_state() { return fmt("%d", biomorph); }
std::string float_state() { return fmt("%d", float_requested); }
std::string miim_state()
{
    return fmt("%d %d %g %g %g %g", miim_method, miim_side, param_values[0], param_values[1], param_values[2],
               param_values[3]);
}
std::string initorbit_state() { return fmt("%d %g %g", init_orbit_mode, init_orbit_value.x, init_orbit_value.y); }
std::string viewwindows_state()
{
    return fmt("%d %g %g %d %d %d", view_window_on, view_reduction, image_aspect, view_crop, view_xdots, view_ydots);
}

std::string mask_state() { return image_file_mask; }
std::string debug_state() { return fmt("%d %d", debugflag, timing_on); }
std::string adapter_state() { return fmt("%d %d", adapter, mono_display); }
std::string overwrite_state() { return fmt("%d", overwrite); }
std::string autokey_state() { return fmt("%d", autokey); }
std::string exitmode_state() { return fmt("%d", exitmode); }
std::string fpu_state() { return fmt("%d", fpu_type); }
std::string ifs_state() { return ifs_name; }
std::string textsafe_state() { return fmt("%d", textsafe); }

std::string rotation_state()
{
    const ThreeDSettings& s = threed_settings;
    return fmt("%d: %d %d %d %d %d", s.sphere, s.x_rot, s.y_rot, s.z_rot, s.x_scale, s.y_scale);
}
std::string display3d_state() { return fmt("%d %d", display_3d, overlay_3d); }
std::string crop_state()
{
    return fmt("%d %d %d %d", glasses_crop[0], glasses_crop[1], glasses_crop[2], glasses_crop[3]);
}
std::string filltype_state() { return fmt("%d", threed_settings.filltype); }
std::string scalexyz_state()
{
    return fmt("%d %d %d", threed_settings.x_scale, threed_settings.y_scale, threed_settings.roughness);
}
std::string background_state()
{
    return fmt("%d %d %d", threed_background[0], threed_background[1], threed_background[2]);
}
std::string truemode_state() { return fmt("%d", truemode); }
std::string roughness_state() { return fmt("%d", threed_settings.roughness); }
std::string shift_state() { return fmt("%d %d", threed_settings.x_shift, threed_settings.y_shift); }
std::string radius_state() { return fmt("%d %d", threed_settings.y_scale, threed_settings.perspective); }
std::string glasses_state()
{
    return fmt("%d %d %d %d", glasses_interocular, glasses_converge, glasses_bright[0], glasses_bright[1]);
}
std::string transparent_state() { return fmt("%d %d", threed_transparent[0], threed_transparent[1]); }

std::string colors_state()
{
    std::string s;
    for (int k : {0, 1, 2, 3, 4, 5, 255})
        s += fmt("%d,%d,%d ", color_palette[k][0], color_palette[k][1], color_palette[k][2]);
    return s + fmt("state %d spec %d", color_state, map_specified);
}
std::string textcolors_state()
{
    return fmt("%02x %02x %02x %02x", text_colors[0], text_colors[1], text_colors[6], text_colors[30]);
}
std::string cyclerange_state() { return fmt("%d %d", cycle_range_low, cycle_range_high); }
std::string minstack_state() { return fmt("%d", minstack); }
std::string linelength_state() { return fmt("%d", maxlinelength); }
std::string comment_state()
{
    return fmt("[%.57s] [%.57s]", comment_texts[0], comment_texts[1]);
}

std::string sound_state() { return fmt("%d", sound); }
std::string volume_state() { return fmt("%d", volume); }
std::string polyphony_state() { return fmt("%d", polyphony); }
std::string orbitinterval_state() { return fmt("%d", int(orbitinterval)); }
std::string orbitsave_state() { return fmt("%d", orbitsave); }
std::string showdot_state() { return fmt("%d %c %d", showdot, showdot_kind ? showdot_kind : '-', showdot_size); }
std::string julibrot_state()
{
    return fmt("%g %g %g %g", julibrot_ranges[0], julibrot_ranges[1], julibrot_ranges[2], julibrot_ranges[3]);
}
std::string mode3d_state() { return fmt("%d", julibrot_3d_mode); }
std::string orbitcorners_state()
{
    return fmt("%g %g %g %g %g %g set %d screen %d", orbit_corners[0], orbit_corners[1], orbit_corners[2],
               orbit_corners[3], orbit_corners[4], orbit_corners[5], orbit_corners_set, screencoords);
}
std::string printer_state()
{
    return fmt("%d %d %d %d", printer_settings.kind, printer_settings.resolution, printer_settings.port,
               printer_settings.to_file);
}
std::string translate_state() { return fmt("%d", printer_settings.translate); }
std::string scalemap_state() { return fmt("%d %d %d %d", scale_map[0], scale_map[1], scale_map[2], scale_map[3]); }
std::string logmode_state() { return fmt("%d auto %d", log_mode, log_mode_auto); }
std::string attenuate_state() { return fmt("%d", attenuate); }
std::string orbitdrawmode_state() { return fmt("%c", orbitdrawmode); }
std::string linefeed_state() { return fmt("%d", printer_settings.linefeed); }
std::string recordcolors_state() { return fmt("%c", recordcolors); }
std::string bailoutest_state() { return fmt("%d", bailoutest); }
std::string symmetry_state() { return fmt("%d", forced_symmetry); }

const int16_t R = CHANGE_REFUSED;

std::string many_fields(int n)
{
    std::string s = "ranges=";
    for (int k = 1; k <= n; ++k)
        s += (k > 1 ? "/" : "") + std::to_string(k);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    ViewAndColoring, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "passes=g4", 0, 1, passes_state, "g4"},
        KeywordCase{{}, "passes=g9", 0, 1, passes_state, "g0"},
        KeywordCase{{"passes=b"}, "passes=x", 0, R, passes_state, "b0"},
        KeywordCase{{}, "outside=256", 0, R, outside_state, "-1"},
        KeywordCase{{}, "outside=-9", 0, R, outside_state, "-1"},
        KeywordCase{{}, "outside=-8", 0, 1, outside_state, "-8"},
        KeywordCase{{}, "outside=summ", 0, 1, outside_state, "-5"},
        KeywordCase{{}, "inside=epsilon", 0, 1, inside_state, "-100"},
        KeywordCase{{}, "inside=maxiter", 0, 1, inside_state, "-1"},
        KeywordCase{{}, "inside=bof61", 0, 1, inside_state, "-61"},
        KeywordCase{{}, "inside=bogus", 0, R, inside_state, "1"},
        KeywordCase{{}, "periodicity=300", 0, 1, periodicity_state, "255"},
        KeywordCase{{}, "periodicity=-300", 0, 1, periodicity_state, "-255"},
        KeywordCase{{}, "periodicity=s", 0, 1, periodicity_state, "-1"},
        KeywordCase{{}, "periodicity=no", 0, 1, periodicity_state, "0"},
        KeywordCase{{}, "periodicity=q", 0, R, nullptr, ""},
        KeywordCase{{}, "potential=255/2/100", 0, 1, potential_state, "255 2 100 0"},
        KeywordCase{{}, "potential=255/2/100/16bit", 0, 1, potential_state, "255 2 100 1"},
        // Refused before any value is taken.
        KeywordCase{{}, "potential=255/2/100/16", 0, R, potential_state, "0 0 0 0"},
        KeywordCase{{"potential=9/9/9"}, "potential=100", 0, 1, potential_state, "100 9 9 0"},
        KeywordCase{{}, "ranges=1/-4/10/20", 0, 1, ranges_state, "5: 1 -1 4 10 20 logmap 0"},
        KeywordCase{{}, "ranges=10/5", 0, R, ranges_state, "0: logmap 0"},
        KeywordCase{{}, "ranges=0", 0, R, nullptr, ""},
        KeywordCase{{}, "ranges=5/-4", 0, R, nullptr, ""},
        KeywordCase{{}, "ranges=5/5/7", 0, 1, ranges_state, "3: 5 5 7 logmap 0"},
        // More than 64 fields: the frame keeps no integers beyond 64.
        KeywordCase{{}, many_fields(64), 0, 1, nullptr, ""},
        KeywordCase{{}, many_fields(65), 0, R, ranges_state, "0: logmap 0"},
        KeywordCase{{}, "decomp=256/1000", 0, 1, decomp_state, "256 1000 bailout 1000"},
        KeywordCase{{"bailout=77"}, "decomp=2", 0, 1, decomp_state, "2 0 bailout 77"},
        KeywordCase{{}, "decomp=2/x", 0, R, nullptr, ""},
        KeywordCase{{}, "type=julia*", 0, 1, type_state, "julia -2 2 -1.5 1.5 -2 -1.5"},
        KeywordCase{{}, "type=ifs3d", 0, 1, nullptr, ""},
        KeywordCase{{"type=julia"}, "type=mandel", 0, 1, type_state, "mandel -2.5 1.5 -1.5 1.5 -2.5 -1.5"},
        KeywordCase{{"corners=-1/1/-1/1"}, "type=mandel", 0, 1, type_state, "mandel -1 1 -1 1 -1 -1"},
        KeywordCase{{}, "type=nosuchtype", 0, R, nullptr, ""},
        // The functions of the type list, given when the type comes from
        // outside its group and before any function= that follows.
        KeywordCase{{}, "type=bifurcation", 0, 1, type_functions_state, "bifurcation ident/sqr/sinh/cosh given 0"},
        KeywordCase{{}, "type=*biflambda", 0, 1, type_functions_state, "*biflambda ident/sqr/sinh/cosh given 0"},
        KeywordCase{{}, "type=bifstewart", 0, 1, type_functions_state, "bifstewart ident/sqr/sinh/cosh given 0"},
        KeywordCase{{"type=bifurcation"}, "type=bif+sinpi", 0, 1, type_functions_state,
                    "bif+sinpi sin/sqr/sinh/cosh given 0"},
        KeywordCase{{"type=bifurcation"}, "type=*bif=sinpi", 0, 1, type_functions_state,
                    "*bif=sinpi sin/sqr/sinh/cosh given 0"},
        KeywordCase{{"type=bifurcation", "function=cos"}, "type=*bifurcation", 0, 1, type_functions_state,
                    "*bifurcation cos/sqr/sinh/cosh given 1"},
        KeywordCase{{"function=cos"}, "type=bifurcation", 0, 1, type_functions_state,
                    "bifurcation ident/sqr/sinh/cosh given 1"},
        KeywordCase{{"type=bifurcation"}, "function=cos", 0, 1, type_functions_state,
                    "bifurcation cos/sqr/sinh/cosh given 1"},
        KeywordCase{{}, "type=popcorn", 0, 1, type_functions_state, "popcorn sin/tan/sin/tan given 0"},
        KeywordCase{{}, "type=*popcornjul", 0, 1, type_functions_state, "*popcornjul sin/tan/sin/tan given 0"},
        KeywordCase{{"type=popcorn", "function=cos/cos/cos/cos"}, "type=popcornjul", 0, 1, type_functions_state,
                    "popcornjul cos/cos/cos/cos given 1"},
        KeywordCase{{"type=popcorn"}, "type=latoocarfian", 0, 1, type_functions_state,
                    "latoocarfian sin/sin/sin/sin given 0"},
        KeywordCase{{"type=latoocarfian", "function=exp"}, "type=latoocarfian", 0, 1, type_functions_state,
                    "latoocarfian exp/sin/sin/sin given 1"},
        KeywordCase{{"type=bifurcation"}, "type=julia", 0, 1, type_functions_state, "julia ident/sqr/sinh/cosh given 0"},
        KeywordCase{{"type=bifurcation"}, "reset", 0, 9, type_functions_state, "mandel sin/sqr/sinh/cosh given 0"},
        // The frothy-basin types keep their default whole, as the type list
        // gives it (reduced it would draw two basins instead of three).
        KeywordCase{{}, "type=frothybasin", 0, 1, param3_state, "1.028713768218725"},
        KeywordCase{{}, "type=*frothybasin", 0, 1, param3_state, "1.028713768218725"},
        KeywordCase{{}, "corners=-2/2/-1/1", 0, 1, corners_state, "-2 2 -1 1 -2 -1 given 1 cm 0"},
        KeywordCase{{}, "corners=-2/2/-1/1/-3/-2", 0, 1, corners_state, "-2 2 -1 1 -3 -2 given 1 cm 0"},
        KeywordCase{{}, "corners=1/2/3/4/5", 0, R, nullptr, ""},
        KeywordCase{{}, "corners=", 0, 0, corners_state, "-2.5 1.5 -1.5 1.5 -2.5 -1.5 given 0 cm 0"},
        KeywordCase{{"type=cellular"}, "corners=1/2/3/4/5", 0, 1, nullptr, ""},
        KeywordCase{{}, "center-mag=0/0/0", 0, R, nullptr, ""},
        KeywordCase{{}, "center-mag=0/0", 0, R, nullptr, ""},
        KeywordCase{{}, "center-mag=1/2/0.5", 0, 1, corners_state, "-1.66667 3.66667 0 4 -1.66667 0 given 1 cm 1"},
        KeywordCase{{}, "center-mag=0/0/1e4000", 0, 1, nullptr, ""},
        KeywordCase{{}, "center-mag=0/0/1e5000", 0, R, nullptr, ""},
        KeywordCase{{}, "params=1/2/3", 0, 1, params_state, "1 2 3 0 given 1"},
        KeywordCase{{}, "params=1/2/3/4/5/6/7/8/9/10/11", 0, R, nullptr, ""},
        KeywordCase{{}, "params=1/x", 0, R, params_state, "0 0 0 0 given 0"},
        // No number: the real slot was never filled.
        KeywordCase{{}, "proximity", 0, R, proximity_state, "0.01"},
        KeywordCase{{}, "proximity=0.5", 0, 1, proximity_state, "0.5"},
        KeywordCase{{}, "logmap", 0, R, logmap_state, "0 auto 0"},
        KeywordCase{{"logmode=auto"}, "logmap=old", 0, 1, logmap_state, "-1 auto 0"},
        KeywordCase{{}, "logmap=12.9", 0, 1, logmap_state, "12 auto 0"},
        KeywordCase{{}, "function=cos/tan/exp/log", 0, 1, function_state, "9 10 4 5 given 1"},
        KeywordCase{{}, "function=cosh/nosuch", 0, 1, function_state, "3 6 2 3 given 1"},
        KeywordCase{{}, "function=sin/cos/tan/exp/log", 0, R, function_state, "0 6 2 3 given 0"},
        KeywordCase{{}, "reset", 0, 9, release_state, "1730"},
        KeywordCase{{}, "reset=0", 0, 9, release_state, "1730"},
        KeywordCase{{}, "reset=1960", 0, 9, release_state, "1960"},
        KeywordCase{{"maxiter=999"}, "reset=-1", 0, R, nullptr, ""},
        KeywordCase{{}, "bfdigits=2001", 0, R, nullptr, ""},
        KeywordCase{{}, "mathtolerance=/0.1", 0, 0, tolerance_state, "0.05 0.1"},
        KeywordCase{{}, "mathtolerance=0.2", 0, 0, tolerance_state, "0.2 0.05"},
        KeywordCase{{}, "invert=0", 0, 1, invert_state, "0 0 0 mode 0"},
        KeywordCase{{}, "invert=1.5/0.1/0.2", 0, 1, invert_state, "1.5 0.1 0.2 mode 3"},
        KeywordCase{{}, "invert=1/2", 0, R, nullptr, ""},
        // A text would read as the colour -32767, which hangs boundary tracing.
        KeywordCase{{}, "biomorph=abc", 0, R, biomorph_state, "-1"},
        KeywordCase{{}, "float", 0, R, float_state, "0"},
        KeywordCase{{}, "float=yes", 0, 3, float_state, "1"},
        KeywordCase{{}, "miim=d/r/1/2", 0, 1, miim_state, "1 1 1 2 0 0"},
        KeywordCase{{}, "miim=x", 0, R, nullptr, ""},
        KeywordCase{{}, "initorbit=pixel", 0, 1, initorbit_state, "2 0 0"},
        KeywordCase{{}, "initorbit=0.5/-1", 0, 1, initorbit_state, "1 0.5 -1"},
        KeywordCase{{}, "initorbit=1", 0, R, nullptr, ""},
        KeywordCase{{}, "viewwindows=2/1.5/no/320/200", 0, 1, viewwindows_state, "1 2 1.5 0 320 200"},
        KeywordCase{{}, "viewwindows=1.5/2.5/3.5", 0, R, nullptr, ""},
        KeywordCase{{}, "aspectdrift=-1", 0, R, nullptr, ""},
        KeywordCase{{}, "iterincr=anything", 0, R, nullptr, ""},
        KeywordCase{{}, "iterincr=5", 0, 0, nullptr, ""},
        KeywordCase{{}, "olddemmcolors=yes", 0, 0, nullptr, ""},
        KeywordCase{{}, "bailoutest=manr", 0, 1, nullptr, ""},
        KeywordCase{{}, "bailoutest=max", 0, R, nullptr, ""},
        KeywordCase{{}, "bailout=0", 0, R, nullptr, ""},
        KeywordCase{{}, "symmetry=xyaxis", 0, 1, nullptr, ""}));

std::string maxiter_state() { return fmt("%d", int(maxiter)); }
std::string distest_state() { return fmt("%d", int(distest)); }

// The integer settings at the edges of their accepted ranges: the value that
// overflowed the arithmetic is refused, the nearest legal one is taken.
INSTANTIATE_TEST_SUITE_P(
    SettingRanges, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "maxiter=2147483647", 0, R, maxiter_state, "150"},
        KeywordCase{{}, "maxiter=2147483646", 0, 1, maxiter_state, "2147483646"},
        KeywordCase{{}, "logmap=2147483648", 0, R, logmap_state, "0 auto 0"},
        KeywordCase{{}, "logmap=2147483647", 0, 1, logmap_state, "2147483647 auto 0"},
        KeywordCase{{}, "logmap=-2147483648", 0, R, logmap_state, "0 auto 0"},
        KeywordCase{{}, "logmap=-2147483647", 0, 1, logmap_state, "-2147483647 auto 0"},
        KeywordCase{{}, "logmap=" + std::string(514, '9'), 0, R, logmap_state, "0 auto 0"},
        KeywordCase{{}, "distest=-2147483648", 0, R, distest_state, "0"},
        KeywordCase{{}, "distest=4294967295", 0, R, distest_state, "0"},
        KeywordCase{{}, "distest=-2147483647", 0, 1, distest_state, "-2147483647"},
        // A parameter entry and the command string set the same estimator;
        // an entry's reset clears one set before (as the options dialog does).
        KeywordCase{{}, "distest=2/100", 2, 1, distest_state, "2"},
        KeywordCase{{"distest=7"}, "reset", 2, 9, distest_state, "0"},
        KeywordCase{{}, "biomorph=-256", 0, R, biomorph_state, "-1"},
        KeywordCase{{}, "biomorph=-2", 0, R, biomorph_state, "-1"},
        KeywordCase{{}, "biomorph=32767", 0, 1, biomorph_state, "32767"},
        // Past 64 bits: no number at all (it once wrapped round to 1).
        KeywordCase{{}, "distest=18446744073709551617", 0, R, distest_state, "0"}));

INSTANTIATE_TEST_SUITE_P(
    StartupAndFiles, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "filename=.pot", 0, 0, mask_state, "*.pot"},
        KeywordCase{{}, "filename=.potxx", 0, R, mask_state, ""},
        KeywordCase{{}, "debugflag=3201", 0, 0, debug_state, "3200 1"},
        KeywordCase{{}, "debugflag=x", 0, R, nullptr, ""},
        KeywordCase{{}, "fpu=387", 0, 0, fpu_state, "387"},
        KeywordCase{{}, "fpu=287", 0, R, nullptr, ""},
        KeywordCase{{}, "adapter=egamono", 0, 3, adapter_state, "3 1"},
        KeywordCase{{}, "adapter=cga", 0, 3, adapter_state, "2 0"},
        KeywordCase{{}, "adapter=tandy", 0, R, adapter_state, "5 0"},
        KeywordCase{{}, "adapter=vga", 2, R, nullptr, ""},
        KeywordCase{{}, "textsafe=b", 0, 3, textsafe_state, "0"},   // only in the first start-up run
        KeywordCase{{}, "warn=yes", 0, 0, overwrite_state, "0"},
        KeywordCase{{"overwrite=yes"}, "warn=no", 0, 0, overwrite_state, "1"},
        KeywordCase{{}, "makepar=a/b/c", 0, R, nullptr, ""},
        // No image and no map named: nothing to name the entry after.
        KeywordCase{{}, "makepar=out", 0, R, nullptr, ""},
        KeywordCase{{}, "autokey=record", 0, 0, autokey_state, "2"},
        KeywordCase{{}, "autokey=stop", 0, R, nullptr, ""},
        KeywordCase{{}, "exitmode=1ff", 0, 0, exitmode_state, "255"},
        KeywordCase{{}, "ifs=kv_dragon", 0, 1, ifs_state, "kv_dragon"},
        KeywordCase{{}, "ifs3d=kv_pyramid", 0, 1, ifs_state, "kv_pyramid"},
        KeywordCase{{}, "ifs=a_name_of_nineteen_", 0, R, nullptr, ""},
        KeywordCase{{}, "video=f3", 0, 3, nullptr, ""},
        KeywordCase{{}, "gif87a=maybe", 0, R, nullptr, ""},
        KeywordCase{{}, "workdir=/no/such/dir", 0, R, nullptr, ""},
        KeywordCase{{}, "curdir=yes", 0, 0, nullptr, ""},
        KeywordCase{{}, "makemig=3", 0, R, nullptr, ""}));

INSTANTIATE_TEST_SUITE_P(
    ThreeD, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "3d=yes", 0, 6, display3d_state, "1 0"},
        KeywordCase{{"3d=yes"}, "3d=no", 0, 2, display3d_state, "0 0"},
        KeywordCase{{}, "3d=maybe", 0, R, nullptr, ""},
        // No image yet: overlay switches 3D on without the overlay switch.
        KeywordCase{{}, "3d=overlay", 0, 6, display3d_state, "1 0"},
        // 3d resets what came before it.
        KeywordCase{{"rotation=10/20/30"}, "3d=yes", 0, 6, rotation_state, "0: 60 30 0 90 90"},
        KeywordCase{{"3d=yes"}, "rotation=10/20/30", 0, 3, rotation_state, "0: 10 20 30 90 90"},
        KeywordCase{{"3d=yes"}, "sphere=yes", 0, 2, rotation_state, "1: 60 30 0 90 90"},
        KeywordCase{{}, "rotation=1/2", 0, R, nullptr, ""},
        KeywordCase{{}, "crop=101/0/0/4", 0, R, crop_state, "4 0 0 4"},
        KeywordCase{{}, "crop=1/2/3", 0, R, crop_state, "4 0 0 4"},
        KeywordCase{{}, "crop=1/2/3/100", 0, 3, crop_state, "1 2 3 100"},
        KeywordCase{{}, "filltype=-1", 0, 2, filltype_state, "-1"},
        KeywordCase{{}, "filltype=7", 0, R, filltype_state, "2"},
        KeywordCase{{}, "scalexyz=80/80/50", 0, 2, scalexyz_state, "80 80 50"},
        KeywordCase{{}, "background=300/0/0", 0, R, background_state, "51 153 200"},
        KeywordCase{{}, "background=1/2/3", 0, 2, background_state, "1 2 3"},
        KeywordCase{{}, "truemode=i", 0, 3, truemode_state, "1"},
        KeywordCase{{}, "truemode=7", 0, 3, truemode_state, "0"},
        KeywordCase{{}, "coarse=2", 0, R, nullptr, ""},
        KeywordCase{{}, "stereo=4", 0, 3, nullptr, ""},
        KeywordCase{{}, "ray=7", 0, 2, nullptr, ""},
        KeywordCase{{}, "ray=8", 0, R, nullptr, ""}));

// The 3D words take the whole 16-bit range as written: beyond it, or not a
// number, the argument is refused and the word keeps its value.
INSTANTIATE_TEST_SUITE_P(
    ThreeDRanges, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{"3d=yes"}, "roughness=-32768", 0, 2, roughness_state, "-32768"},
        KeywordCase{{"3d=yes"}, "roughness=x", 0, R, roughness_state, "30"},
        KeywordCase{{"3d=yes"}, "roughness=32768", 0, R, roughness_state, "30"},
        KeywordCase{{"3d=yes"}, "scalexyz=72/-32768", 0, 2, scalexyz_state, "72 -32768 30"},
        KeywordCase{{"3d=yes"}, "scalexyz=72/-32769", 0, R, scalexyz_state, "90 90 30"},
        KeywordCase{{"3d=yes"}, "scalexyz=1/2/40000", 0, R, scalexyz_state, "90 90 30"},
        KeywordCase{{"3d=yes"}, "xyshift=-32768/54", 0, 3, shift_state, "-32768 54"},
        KeywordCase{{"3d=yes"}, "xyshift=32768/54", 0, R, shift_state, "0 0"},
        KeywordCase{{"3d=yes"}, "perspective=-32768", 0, 3, radius_state, "90 -32768"},
        KeywordCase{{"3d=yes"}, "perspective=40000", 0, R, radius_state, "90 0"},
        KeywordCase{{"3d=yes"}, "radius=65536", 0, R, radius_state, "90 0"},
        KeywordCase{{"3d=yes"}, "radius=32767", 0, 2, radius_state, "32767 0"},
        KeywordCase{{"3d=yes"}, "interocular=abc", 0, R, glasses_state, "0 0 80 100"},
        KeywordCase{{"3d=yes"}, "converge=-32768", 0, 3, glasses_state, "0 -32768 80 100"},
        KeywordCase{{"3d=yes"}, "bright=70000/1", 0, R, glasses_state, "0 0 80 100"},
        KeywordCase{{"3d=yes"}, "transparent=1/x", 0, R, transparent_state, "0 0"},
        KeywordCase{{"3d=yes"}, "transparent=5/9", 0, 2, transparent_state, "5 9"},
        KeywordCase{{"3d=yes"}, "randomize=65543", 0, R, nullptr, ""},
        KeywordCase{{"3d=yes"}, "ambient=65636", 0, R, nullptr, ""}));

INSTANTIATE_TEST_SUITE_P(
    PaletteAndOutput, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "colors=000FFF000", 0, 0, colors_state,
                    "0,0,0 15,15,15 0,0,0 40,40,40 40,40,40 40,40,40 40,40,40 state 1 spec 1"},
        KeywordCase{{}, "colors=000<3>zzz", 0, 0, colors_state,
                    "0,0,0 16,16,16 32,32,32 47,47,47 63,63,63 40,40,40 40,40,40 state 1 spec 1"},
        KeywordCase{{}, "colors=<3>000", 0, R, colors_state,
                    "0,0,0 0,0,0 0,0,0 0,0,0 0,0,0 0,0,0 0,0,0 state 0 spec 0"},
        KeywordCase{{}, "colors=000<3>", 0, R, nullptr, ""},
        KeywordCase{{}, "colors=000<3><2>zzz", 0, R, nullptr, ""},
        // A group past the last entry, however large, is refused.
        KeywordCase{{}, "colors=000<9999999999999999999>zzz", 0, R, nullptr, ""},
        KeywordCase{{}, "colors=000<255>zzz", 0, R, nullptr, ""},
        KeywordCase{{}, "colors=00!", 0, R, nullptr, ""},
        KeywordCase{{}, "textcolors=08", 0, 0, textcolors_state, "0f 1a 31 07"},
        KeywordCase{{}, "textcolors=17/1f", 0, 0, textcolors_state, "17 1f 31 07"},
        KeywordCase{{}, "textcolors=11//", 0, 0, textcolors_state, "1f 1a 31 07"},
        KeywordCase{{}, "textcolors=mono", 0, 0, textcolors_state, "0f 07 70 07"},
        KeywordCase{{}, "cyclerange=10/5", 0, R, cyclerange_state, "1 255"},
        KeywordCase{{"cyclerange=3/4"}, "cyclerange", 0, 0, cyclerange_state, "1 255"},
        KeywordCase{{}, "cyclerange=7", 0, 0, cyclerange_state, "7 255"},
        KeywordCase{{}, "maxlinelength=39", 0, R, linelength_state, "72"},
        KeywordCase{{}, "maxlinelength=129", 0, R, nullptr, ""},
        // minstack is accepted in a parameter entry too.
        KeywordCase{{}, "minstack=3000", 2, 0, minstack_state, "3000"},
        KeywordCase{{}, "minstack=1/2", 0, R, minstack_state, "2200"},
        KeywordCase{{"comment=First"}, "comment=/Second_Text", 0, 0, comment_state, "[First] [Second_Text]"},
        KeywordCase{{}, "maxcolorres=5", 0, R, nullptr, ""},
        KeywordCase{{}, "recordcolors=z", 0, R, nullptr, ""}));

INSTANTIATE_TEST_SUITE_P(
    OrbitSoundPrinter, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "sound=x", 0, 0, sound_state, "10"},
        KeywordCase{{}, "sound=x/p", 0, 0, sound_state, "10"},
        KeywordCase{{}, "sound=off", 0, 0, sound_state, "8"},
        KeywordCase{{}, "sound=yes/m", 0, 0, sound_state, "33"},
        KeywordCase{{}, "sound=y", 0, 0, sound_state, "11"},
        // No FM synthesizer is detected: 'f' adds nothing.
        KeywordCase{{}, "sound=z/f/q", 0, 0, sound_state, "68"},
        KeywordCase{{}, "sound=w", 0, R, sound_state, "9"},
        KeywordCase{{}, "sound=x/k", 0, R, nullptr, ""},
        KeywordCase{{}, "volume=100", 0, 0, volume_state, "36"},
        KeywordCase{{}, "polyphony=10", 0, R, polyphony_state, "0"},
        KeywordCase{{}, "polyphony=0", 0, 0, polyphony_state, "1"},
        KeywordCase{{}, "orbitinterval=0", 0, 0, orbitinterval_state, "1"},
        KeywordCase{{}, "orbitinterval=1000", 0, 0, orbitinterval_state, "255"},
        KeywordCase{{}, "orbitsave=s", 0, 1, orbitsave_state, "-1"},
        KeywordCase{{"orbitsave=s"}, "orbitsave=n", 0, 1, orbitsave_state, "-1"},
        KeywordCase{{}, "orbitsave=yes", 0, 1, orbitsave_state, "1"},
        KeywordCase{{}, "showdot", 0, 0, showdot_state, "15 - 0"},
        KeywordCase{{}, "showdot=b/3", 0, 0, showdot_state, "15 b 3"},
        KeywordCase{{}, "showdot=-4/-2", 0, 0, showdot_state, "-1 - 0"},
        KeywordCase{{}, "showdot=c", 0, R, nullptr, ""},
        KeywordCase{{}, "julibrotfromto=1/2/3", 0, R, julibrot_state, "-0.83 -0.83 0.25 -0.25"},
        KeywordCase{{}, "julibrotfromto=1/2/3/4", 0, 1, julibrot_state, "1 2 3 4"},
        KeywordCase{{}, "3dmode=monocular", 0, 1, mode3d_state, "0"},
        KeywordCase{{}, "3dmode=red-blue", 0, 1, mode3d_state, "3"},
        KeywordCase{{}, "3dmode=cyclops", 0, R, nullptr, ""},
        // An empty value has no corners to store: refused.
        KeywordCase{{}, "orbitcorners", 0, R, orbitcorners_state, "-2.5 1.5 -1.5 1.5 -2.5 -1.5 set 0 screen 0"},
        KeywordCase{{}, "orbitcorners=-1/1/-2/2", 0, 1, orbitcorners_state, "-1 1 -2 2 -1 -2 set 1 screen 1"},
        KeywordCase{{}, "orbitcorners=1/2/3", 0, R, nullptr, ""},
        KeywordCase{{}, "orbitname=nosuch", 0, R, nullptr, ""},
        KeywordCase{{}, "printer=hp/300", 0, 0, printer_state, "1 300 1 0"},
        KeywordCase{{}, "printer=pst", 0, 0, printer_state, "5 150 1 0"},
        KeywordCase{{}, "printer=ps/0/-1", 0, 0, printer_state, "5 0 1 1"},
        KeywordCase{{}, "translate=5", 0, 0, translate_state, "5"},
        KeywordCase{{}, "translate=1", 0, 0, translate_state, "0"},
        KeywordCase{{}, "translate=yes", 0, 0, translate_state, "1"},
        KeywordCase{{}, "scalemap=p/0//12", 0, 0, scalemap_state, "-1 0 3 12"},
        KeywordCase{{}, "scalemap=p/0/13", 0, R, scalemap_state, "1 2 3 4"},
        KeywordCase{{}, "scalemap=p/0/x", 0, R, scalemap_state, "1 2 3 4"},
        KeywordCase{{}, "comport=1", 0, R, nullptr, ""},
        KeywordCase{{}, "comport=1/9600", 0, R, nullptr, ""},
        KeywordCase{{}, "comport=1/9600/n81", 0, 0, nullptr, ""},
        KeywordCase{{}, "linefeed=crlf", 0, 0, nullptr, ""},
        KeywordCase{{}, "linefeed=x", 0, R, nullptr, ""}));

// The words and letters of the keywords that take them, and the code each
// stores; a word the keyword does not take leaves the setting (logmode has
// cleared its two settings first).
INSTANTIATE_TEST_SUITE_P(
    WordsAndLetters, KeywordFamilies,
    ::testing::Values(
        KeywordCase{{}, "inside=zmag", 0, 1, inside_state, "-59"},
        KeywordCase{{}, "inside=bof61", 0, 1, inside_state, "-61"},
        KeywordCase{{}, "inside=STARTRAIL", 0, 1, inside_state, "-101"},
        KeywordCase{{}, "inside=period", 0, 1, inside_state, "-102"},
        KeywordCase{{}, "inside=fmod", 0, 1, inside_state, "-103"},
        KeywordCase{{}, "inside=atan", 0, 1, inside_state, "-104"},
        KeywordCase{{}, "inside=zma", 0, R, inside_state, "1"},
        KeywordCase{{}, "outside=imag", 0, 1, outside_state, "-3"},
        KeywordCase{{}, "outside=tdis", 0, 1, outside_state, "-8"},
        KeywordCase{{}, "outside=iterations", 0, R, outside_state, "-1"},
        KeywordCase{{}, "bailoutest=or", 0, 1, bailoutest_state, "3"},
        KeywordCase{{}, "bailoutest=manh", 0, 1, bailoutest_state, "5"},
        KeywordCase{{}, "symmetry=pi", 0, 1, symmetry_state, "5"},
        KeywordCase{{}, "symmetry=none", 0, 1, symmetry_state, "0"},
        KeywordCase{{}, "symmetry=x", 0, R, symmetry_state, "999"},
        KeywordCase{{}, "passes=tesseral", 0, 1, passes_state, "t0"},
        KeywordCase{{}, "passes=d", 0, 1, passes_state, "d0"},
        KeywordCase{{}, "passes=", 0, R, passes_state, "g0"},
        KeywordCase{{}, "logmode=fly", 0, 1, logmode_state, "1 auto 0"},
        KeywordCase{{}, "logmode=table", 0, 1, logmode_state, "2 auto 0"},
        KeywordCase{{}, "logmode=auto", 0, 1, logmode_state, "0 auto 1"},
        KeywordCase{{"logmode=f"}, "logmode=x", 0, R, logmode_state, "0 auto 0"},
        KeywordCase{{}, "attenuate=low", 0, 0, attenuate_state, "1"},
        KeywordCase{{}, "attenuate=mid", 0, 0, attenuate_state, "2"},
        KeywordCase{{}, "attenuate=high", 0, 0, attenuate_state, "3"},
        KeywordCase{{"attenuate=h"}, "attenuate=none", 0, 0, attenuate_state, "0"},
        KeywordCase{{}, "attenuate=x", 0, R, attenuate_state, "0"},
        KeywordCase{{}, "orbitdrawmode=line", 0, 1, orbitdrawmode_state, "l"},
        KeywordCase{{}, "orbitdrawmode=function", 0, 1, orbitdrawmode_state, "f"},
        KeywordCase{{}, "orbitdrawmode=x", 0, R, orbitdrawmode_state, "r"},
        KeywordCase{{}, "recordcolors=compress", 0, 0, recordcolors_state, "c"},
        KeywordCase{{}, "recordcolors=", 0, R, recordcolors_state, "a"},
        KeywordCase{{}, "linefeed=cr", 0, 0, linefeed_state, "1"},
        KeywordCase{{}, "linefeed=lf", 0, 0, linefeed_state, "2"},
        KeywordCase{{"linefeed=lf"}, "linefeed=crlf", 0, 0, linefeed_state, "0"},
        KeywordCase{{}, "adapter=hgc", 0, 3, adapter_state, "1 1"},
        KeywordCase{{}, "adapter=mcga", 0, 3, adapter_state, "4 0"},
        KeywordCase{{}, "3dmode=righteye", 0, 1, mode3d_state, "2"}));

// textsafe takes its letter in the first start-up run only.
TEST_F(KeywordFamilies, TextsafeTakesItsLetterInTheFirstRun)
{
    const struct {
        const char* argument;
        int16_t mask;
        int16_t stored;
    } cases[] = {{"textsafe=no", 3, 2}, {"textsafe=yes", 3, 1}, {"textsafe=bios", 3, 3}, {"textsafe=save", 3, 4},
                 {"textsafe=x", R, 0}};
    for (const auto& c : cases) {
        fresh_state();
        textsafe = 0;
        first_time_init = 1;
        EXPECT_EQ(run_argument(c.argument, 0), c.mask) << c.argument;
        EXPECT_EQ(textsafe, c.stored) << c.argument;
    }
    first_time_init = 0;
}

// Keywords that behave differently in a parameter entry or with the file
// system.
class KeywordModes : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        fresh_state();
    }
    void TearDown() override { fresh_state(); }
    LowerScratch scratch_;
};

TEST_F(KeywordModes, FilenameInAnEntryNeeds3dFirst)
{
    std::string image = scratch_.write("pic.gif", "GIF89a");
    EXPECT_EQ(run_argument("filename=" + image, MODE_PAR_ENTRY), R);
    EXPECT_EQ(show_file, 1);
    EXPECT_EQ(run_argument("3d=yes", MODE_PAR_ENTRY), 6);
    EXPECT_EQ(run_argument("filename=" + image, MODE_PAR_ENTRY), 3);
    EXPECT_EQ(show_file, 0);
    // An entry's file names replace only the name and extension.
    EXPECT_STREQ(restore_name, "./pic.gif");
}

// A name in the directory above is a file, not an extension for the mask.
TEST_F(KeywordModes, FilenameOfTheParentDirectoryIsAFile)
{
    scratch_.write("pic.gif", "GIF89a");
    std::filesystem::create_directory(scratch_.path() + "/sub");
    const std::string mask = image_file_mask;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path() + "/sub");
    EXPECT_EQ(run_argument("filename=../pic.gif", MODE_COMMAND_LINE), 3);
    std::filesystem::current_path(was);
    EXPECT_EQ(show_file, 0);
    EXPECT_STREQ(restore_name, "../pic.gif");
    EXPECT_EQ(std::string(image_file_mask), mask);
}

TEST_F(KeywordModes, FilenameWithADirectorySetsTheBrowseName)
{
    EXPECT_EQ(run_argument("filename=" + scratch_.path(), MODE_COMMAND_LINE), 3);
    EXPECT_EQ(show_file, 1);
    EXPECT_EQ(std::string(restore_name), scratch_.path() + "/");
}

TEST_F(KeywordModes, DirectoriesGetATrailingSlashAndFilesAreRefused)
{
    EXPECT_EQ(run_argument("workdir=" + scratch_.path(), 0), 0);
    EXPECT_EQ(std::string(workdir), scratch_.path() + "/");
    std::string file = scratch_.write("plain.txt", "x");
    EXPECT_EQ(run_argument("orgfrmdir=" + file, 0), R);
    EXPECT_EQ(orgfrmdir_on, 0);
    EXPECT_EQ(run_argument("orgfrmdir=" + scratch_.path() + "/", 0), 0);
    EXPECT_EQ(orgfrmdir_on, 1);
    EXPECT_EQ(std::string(orgfrmdir), scratch_.path() + "/");
}

TEST_F(KeywordModes, LightnameOnlyInTheFirstRunOrAnEntry)
{
    EXPECT_EQ(run_argument("lightname=later", MODE_COMMAND_LINE), 0);
    EXPECT_STREQ(lightname, "kelv001");
    EXPECT_EQ(run_argument("lightname=entry", MODE_PAR_ENTRY), 0);
    EXPECT_STREQ(lightname, "entry");
    first_time_init = 1;
    EXPECT_EQ(run_argument("lightname=first", MODE_COMMAND_LINE), 0);
    EXPECT_STREQ(lightname, "first");
    std::strcpy(lightname, "kelv001");
}

TEST_F(KeywordModes, FileKeywordsMergeAndReportMissingDirectories)
{
    EXPECT_EQ(run_argument("formulafile=" + scratch_.path() + "/mine.frm", 0), 1);
    EXPECT_EQ(std::string(formulafile), scratch_.path() + "/mine.frm");
    clear_messages();
    EXPECT_EQ(run_argument("lfile=/no/such/dir/x.l", 0), 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Can't find lfile="), std::string::npos) << messages()[0];
}

// A parameter entry names its data files as its writer found them: an
// absolute path whole, a relative one (a bare name too) from the parameter
// file's directory when the file is there; else a path as it is and a bare
// name as it is (not in the setting's directory before it), which the
// entry search looks for where the data files are.  The command line takes
// a relative path from the current directory.
TEST_F(KeywordModes, FileKeywordsInAnEntryAreTakenFromTheParameterFilesDirectory)
{
    const std::string root = scratch_.path();
    ASSERT_EQ(::mkdir((root + "/pars").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/pars/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/data").c_str(), 0700), 0);
    for (const char* name : {"pars/beside.frm", "pars/sub/below.l", "data/far.ifs", "data/far.frm"})
        scratch_.write(name, "x {\n}\n");
    struct Case {
        int16_t mode;
        std::string argument;
        const char* setting;
        std::string expected;
    };
    const Case cases[] = {
        {MODE_PAR_ENTRY, "formulafile=" + root + "/data/far.frm", formulafile, root + "/data/far.frm"},
        {MODE_STARTUP_ENTRY, "ifsfile=" + root + "/data/far.ifs", ifsfile, root + "/data/far.ifs"},
        {MODE_STARTUP_ENTRY, "formulafile=beside.frm", formulafile, root + "/pars/beside.frm"},
        {MODE_PAR_ENTRY, "lfile=sub/below.l", lfile, root + "/pars/sub/below.l"},
        {MODE_STARTUP_ENTRY, "ifsfile=../data/far.ifs", ifsfile, root + "/pars/../data/far.ifs"},
        {MODE_STARTUP_ENTRY, "lfile=elsewhere/x.l", lfile, "elsewhere/x.l"},
        {MODE_STARTUP_ENTRY, "formulafile=other.frm", formulafile, "other.frm"},
        {MODE_PAR_ENTRY, "formulafile=kelvaron.frm", formulafile, "kelvaron.frm"},
        {MODE_COMMAND_LINE, "formulafile=sub/beside.frm", formulafile, "sub/beside.frm"},
    };
    for (const Case& c : cases) {
        std::snprintf(parmfile, sizeof parmfile, "%s/pars/e.par", root.c_str());
        std::snprintf(formulafile, sizeof formulafile, "%s/data/x.frm", root.c_str());
        std::strcpy(lfile, "kelvaron.l");
        std::strcpy(ifsfile, "kelvaron.ifs");
        EXPECT_EQ(run_argument(c.argument, c.mode), 1) << c.argument;
        EXPECT_EQ(std::string(c.setting), c.expected) << c.argument;
    }
}

TEST_F(KeywordModes, MakeparOnceThenNotRecognised)
{
    reset_job_routines();
    static std::vector<std::string> calls;
    calls.clear();
    makepar_write_entry = [](const char* file, const char* entry) -> int16_t {
        calls.push_back(std::string(file) + "/" + entry);
        return 0;
    };
    // A map named on the command line (noted as given) names the entry.
    std::strcpy(map_file_name, "/maps/altern.map");
    note_given_argument("map=/maps/altern.map", MODE_COMMAND_LINE);
    EXPECT_EQ(run_argument("makepar=out", 0), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"out.par/altern.map"}));
    EXPECT_EQ(makepar_mode, 1);
    EXPECT_EQ(makepar_colors_only, 1);
    EXPECT_EQ(run_argument("makepar=again.par/x", 0), R);
    EXPECT_EQ(calls.size(), 1u);
    reset_job_routines();
    makepar_mode = makepar_colors_only = 0;
}

// makepar's entry name follows the last "/" and the text before it names
// the parameter file (".par" added when its name has no "."): an existing
// file, or a new one in an existing directory.  Without "/" the entry is
// named for the map.  A value whose parts name no such file is refused.
TEST_F(KeywordModes, MakeparFileAndEntryFromTheLastSlash)
{
    const std::string root = scratch_.path();
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/sub/dir.par").c_str(), 0700), 0);
    scratch_.write("sub/old.par", "");
    static std::vector<std::string> calls;
    struct Case {
        std::string value;
        std::string written;   // "" refused
    };
    const Case cases[] = {
        {root + "/sub/new.par/e", root + "/sub/new.par|e"},
        {root + "/sub/old/e", root + "/sub/old.par|e"},
        {"q.par/direct", "q.par|direct"},
        {"q/direct", "q.par|direct"},
        {"plain", "plain.par|altern.map"},
        {root + "/nosuch/x.par/e", ""},
        {root + "/sub/old.par/e/f", ""},
        {root + "/sub/dir.par/e", ""},
        {root + "/sub/dir.par", ""},
        {"/e", ""},
        {root + "/sub/new.par/an_entry_name_too_long", ""},
    };
    for (const Case& c : cases) {
        reset_job_routines();
        calls.clear();
        makepar_write_entry = [](const char* file, const char* entry) -> int16_t {
            calls.push_back(std::string(file) + "|" + entry);
            return 0;
        };
        std::strcpy(map_file_name, "/maps/altern.map");
        note_given_argument("map=/maps/altern.map", MODE_COMMAND_LINE);
        const int16_t r = run_argument("makepar=" + c.value, MODE_COMMAND_LINE);
        if (c.written.empty()) {
            EXPECT_EQ(r, R) << c.value;
            EXPECT_TRUE(calls.empty()) << c.value;
        } else {
            EXPECT_EQ(r, 3) << c.value;
            EXPECT_EQ(calls, std::vector<std::string>{c.written}) << c.value;
        }
    }
    reset_job_routines();
    makepar_mode = makepar_colors_only = 0;
}

TEST(KeywordJobs, FailedMakeparImageLoadEndsTheProgramWithoutWriting)
{
    EXPECT_EXIT(
        {
            fresh_state();
            std::strcpy(restore_name, "/images/piece.gif");
            makepar_load_image = [](const char*) -> int16_t { return -1; };
            // Writing from the freed state would end with status 9.
            makepar_write_entry = [](const char*, const char*) -> int16_t { std::_Exit(9); };
            run_argument("makepar=out/piece", 0);
            std::exit(7);
        },
        ::testing::ExitedWithCode(3), "could not be loaded");
}

TEST(KeywordJobs, BatchJobExitsWithThreeWhenNothingWasWritten)
{
    EXPECT_EXIT(
        {
            fresh_state();
            batch = 1;
            reset_job_routines();
            // A document that could not be written.
            print_help_document = [](const char*) -> int16_t { return 1; };
            run_argument("makedoc", 0);
            std::exit(7);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(KeywordTableOfFamilies, EveryRowHasAHandler)
{
    std::vector<std::string> missing;
    for (int k = 0; k < keyword_row_count(); ++k)
        if (keyword_rows_begin()[k].handler == nullptr)
            missing.push_back(keyword_rows_begin()[k].name);
    EXPECT_EQ(missing, std::vector<std::string>{});
}

} // namespace

namespace {

TEST(ThreeDDefaults, SphereDefaultsChosenByTheSwitch)
{
    fresh_state();
    threed_settings.sphere = 1;
    threed_settings.roughness = 77;
    reset_3d_defaults();
    const ThreeDSettings& s = threed_settings;
    EXPECT_EQ(fmt("%d %d %d %d %d fill %d light %d %d %d rough %d", s.x_rot, s.y_rot, s.z_rot, s.x_scale, s.y_scale,
                  s.filltype, s.light_x, s.light_y, s.light_z, s.roughness),
              "180 0 -90 90 100 fill 2 light 1 1 1 rough 30");
    EXPECT_EQ(fmt("%d %d %d ambient %d", threed_background[0], threed_background[1], threed_background[2],
                  threed_ambient),
              "51 153 200 ambient 20");
    // reset_3d_settings turns the sphere off before choosing.
    reset_3d_settings();
    EXPECT_EQ(fmt("%d: %d %d %d %d %d fill %d light %d %d %d", s.sphere, s.x_rot, s.y_rot, s.z_rot, s.x_scale,
                  s.y_scale, s.filltype, s.light_x, s.light_y, s.light_z),
              "0: 60 30 0 90 90 fill 2 light 1 -1 1");
    int16_t words[THREED_WORDS];
    for (int k = 0; k < THREED_WORDS; ++k)
        words[k] = threed_word(threed_settings, k);
    EXPECT_EQ(words[6], 30);   // roughness is word 6
    EXPECT_EQ(words[8], 2);    // fill type is word 8
    EXPECT_EQ(words[14], 1);   // light z is word 14
}

} // namespace
