// reset and "Reset All Options": which settings go back to their defaults,
// which keep their values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "files/startup_args.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "keyword_test_support.h"
#include "platform/files.h"
#include "services/palette.h"

namespace {

// process_keyword takes a writable char pointer and may lower-case the text in place, so it works
// on a local copy, which also lets callers pass string literals. The result is the handler's
// change mask, or -1 when the keyword is refused.
int16_t run(const std::string& text, int16_t mode)
{
    std::string copy = text;
    return process_keyword(copy.data(), mode);
}

// The settings reset_fractal_defaults gives their defaults.
std::string fractal_settings()
{
    // Two states are compared as one line of text, so a failed comparison shows which labelled
    // value differs. snprintf cuts at the size of t without failing: a line that outgrew it would
    // lose its last settings from the comparison. Enlarge t when adding many fields.
    char t[2048];
    // The casts to int and double make each argument match its %d or %g, because variadic
    // arguments are not converted to the format's type. Arrays are sampled, not printed whole:
    // params shows slots 0 and 9.
    std::snprintf(t, sizeof t,
                  "type %d params %g %g view %g %g %g %g %g %g given %d %d cm %d maxiter %d in %d out %d fill %d "
                  "prox %g bail %d test %d sym %d per %d pot %g %g %g %d float %d passes %c%d bio %d decomp %d %d "
                  "dist %d inv %g %d fin %d nobof %d logmap %d %d %d ranges %d initorbit %d miim %d %d fn %d %d %d %d "
                  "given %d tol %g %g ismand %d olddemm %d 3d %d %d rot %d %d %d crop %d stereo %d color %d cycle "
                  "%d %d orbint %d ocorners %g %d jtype %d jview %d %g jranges %g hertz %d vol %d att %d scale %d",
                  fractal_type, param_values[0], param_values[9], view_xmin, view_xmax, view_ymin, view_ymax,
                  view_x3rd, view_y3rd, corners_given, params_given, use_center_mag, int(maxiter), inside, outside,
                  fillcolor, proximity, int(bailout), bailoutest, forced_symmetry, periodicity, potential[0],
                  potential[1], potential[2], potential_16bit, float_requested, passes, guess_stop_pass, biomorph,
                  decomp[0], decomp[1], int(distest), invert[0], invert_mode, finattract, nobof, int(logmap),
                  log_mode, log_mode_auto, ranges_count, init_orbit_mode, miim_method, miim_side, trig_fn_index[0],
                  trig_fn_index[1], trig_fn_index[2], trig_fn_index[3], function_given, mathtolerance[0],
                  mathtolerance[1], ismand, olddemmcolors, display_3d, overlay_3d, threed_settings.x_rot,
                  threed_settings.y_rot, threed_settings.z_rot, glasses_crop[0], glasses_stereo, color_state,
                  cycle_range_low, cycle_range_high, int(orbitinterval), orbit_corners[0], orbit_corners_set,
                  julibrot_orbit_type, julibrot_view.zdots, double(julibrot_view.eyes), julibrot_ranges[0], hertz,
                  volume, attack, scale_map[0]);
    return t;
}

// Settings of set_default_options.
std::string option_settings()
{
    // The names whole, then the numbers.
    const std::string names = std::string("ffile ") + formulafile + " lfile " + lfile + " ifsfile " + ifsfile +
                              " parmfile " + parmfile + " workdir [" + workdir + "] ";
    // The file names and workdir are joined as std::string because a long path could fill this
    // buffer and push the numbers out of the comparison. The texts still printed here need to stay
    // short for the same reason.
    char t[1024];
    std::snprintf(t, sizeof t,
                  "overwrite %d gif87a %d mask [%s] fname [%s] ifs [%s] "
                  "curdir %d truecolor %d truemode %d sound %d orbitdelay %d cyclelimit %d record %c "
                  "dither %d savetime %d askvideo %d printer %d %d virtual %d aspectdrift %g viewwin %d",
                  overwrite, gif87a, image_file_mask, formulaname, ifs_name, curdir, truecolor, truemode, sound,
                  orbitdelay, cyclelimit, recordcolors, dither, savetime, askvideo, printer_settings.kind,
                  printer_settings.plotstyle, virtual_screen, aspectdrift, view_window_on);
    return names + t;
}

// Settings that only have an initial value.
std::string initial_settings()
{
    char t[512];
    std::snprintf(t, sizeof t, "maxhistory %d minstack %d linelength %d fastrestore %d text %d %d "
                  "showdot %d orbitsave %d monitorwidth %g fullcolor %d adapter %d",
                  maxhistory, minstack, maxlinelength, fastrestore, text_colors[0], text_colors[30], showdot,
                  orbitsave, monitorwidth, threed_fullcolor, adapter);
    return std::string("lightname ") + lightname + " " + t;
}

// Each entry sets something that fractal_settings prints. In params the tenth value, 9, lands in
// param_values[9], the second slot shown there. A new setting needs both an entry here and a field
// in that line, or the reset tests will not notice it.
const char* const fractal_changes[] = {
    "type=julia", "params=0.3/0.4/0/0/0/0/0/0/0/9", "corners=-1/1/-1/1/-2/-2", "maxiter=999", "inside=bof60",
    "outside=real", "fillcolor=5", "proximity=0.2", "bailout=33", "bailoutest=manh", "symmetry=xaxis",
    "periodicity=5", "potential=200/3/50/16bit", "float=yes", "passes=g3", "biomorph=2", "decomp=4/9",
    "distest=5", "invert=1/2/3", "finattract=yes", "nobof=yes", "logmap=7", "logmode=fly", "ranges=1/2",
    "initorbit=pixel", "miim=d/r", "function=cos/cos/cos/cos", "mathtolerance=0.1/0.2", "ismand=no",
    "olddemmcolors=yes", "3d=yes", "rotation=1/2/3", "crop=1/1/1/1", "stereo=2", "colors=000zzz",
    "cyclerange=3/4", "orbitinterval=9", "orbitcorners=-1/1/-1/1", "orbitname=julia", "julibrot3d=64",
    "julibroteyes=1", "julibrotfromto=1/2/3/4", "hertz=100", "volume=9", "attack=2", "scalemap=5",
};
// The counterpart for option_settings. These values must survive reset but go back when the
// start-up arguments are processed again.
const char* const option_changes[] = {
    "overwrite=yes", "gif87a=yes", "filename=.pot", "formulafile=other.frm", "lfile=other.l", "ifsfile=other.ifs",
    "parmfile=other.par", "formulaname=fx", "ifs=fern", "curdir=yes", "truecolor=yes", "truemode=2", "sound=x",
    "orbitdelay=5", "cyclelimit=99", "recordcolors=y", "dither=yes", "savetime=3", "askvideo=no", "printer=hp",
    "plotstyle=3", "virtual=no", "aspectdrift=0.5", "viewwindows=2",
};
// The counterpart for initial_settings. Both kinds of reset leave these values as changed.
const char* const initial_changes[] = {
    "maxhistory=3",   "minstack=999",   "maxlinelength=100", "fastrestore=yes", "textcolors=17",
    "showdot=4",      "orbitsave=yes",  "monitorwidth=3", "fullcolor=yes",     "adapter=cga",
};

// Runs every change of the three lists and a light name from a par entry.
void change_every_kind()
{
    // A refusal is -1 and an accepted keyword gives a mask of 0 or more, hence the test for >= 0.
    // A failed ASSERT leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    for (const char* a : fractal_changes)
        ASSERT_GE(run(a, MODE_PAR_ENTRY), 0) << a;
    // Command-line mode also takes start-up keywords, which a parameter entry refuses while
    // debugflag is 0.
    for (const char* a : option_changes)
        ASSERT_GE(run(a, MODE_COMMAND_LINE), 0) << a;
    for (const char* a : initial_changes)
        ASSERT_GE(run(a, MODE_COMMAND_LINE), 0) << a;
    ASSERT_EQ(run("lightname=lamp", MODE_PAR_ENTRY), 0);
}

class KeywordReset : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        // Points the configuration directory at an empty scratch one, so that settings of the user
        // running the tests cannot change the results.
        set_test_environment("XDG_CONFIG_HOME", config_.path().c_str());
        // Makes the next startup() count as the first run; processing the arguments sets it to 0,
        // which the second test relies on.
        first_time_init = 1;
        batch = 0;
        debugflag = 0;
        calc_status = -1;
    }
    // The settings are globals that outlive the fixture, so names and defaults are put back here
    // for whichever test runs next.
    void TearDown() override
    {
        clear_test_environment();
        std::strcpy(savename, "kelv001");
        std::strcpy(lightname, "kelv001");
        first_time_init = 0;
        set_default_options();
        reset_fractal_defaults();
        first_time_init = 1;
    }
    static void startup(std::vector<std::string> args)
    {
        // The program name must go in before the pointers are collected: insert moves the strings
        // and may reallocate the vector, which would leave earlier data() pointers dangling. args
        // is taken by value, so the buffers belong to this call and the caller's list stays
        // unchanged.
        args.insert(args.begin(), "pelgrave");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The count includes the program name, so startup({}) passes 1.
        process_startup_arguments(int16_t(argv.size()), argv.data());
    }
    spine_test::ScratchDir config_;
};

TEST_F(KeywordReset, ResetRestoresTheFractalDefaultsAndKeepsTheRest)
{
    startup({});
    const std::string fractal_defaults = fractal_settings();
    ASSERT_NO_FATAL_FAILURE(change_every_kind());
    // Guards against an empty success: had the changes done nothing, the comparison after the
    // reset would pass anyway. It proves that at least one setting changed, not each of them.
    ASSERT_NE(fractal_settings(), fractal_defaults);
    // Taken after the changes, because reset has to keep the changed values, not the start-up
    // ones.
    const std::string options = option_settings();
    const std::string initial = initial_settings();

    EXPECT_EQ(run("reset=2004", MODE_PAR_ENTRY), CHANGE_RESET);
    EXPECT_EQ(fractal_settings(), fractal_defaults);
    EXPECT_EQ(option_settings(), options);
    EXPECT_EQ(initial_settings(), initial);
    EXPECT_EQ(release, 2004);
}

TEST_F(KeywordReset, ResetAllOptionsGivesTheStartupStateExceptTheFirstRunsOwn)
{
    const std::vector<std::string> args = {"savename=kvfirst", "maxiter=500", "sound=x", "type=julia",
                                           "lightname=cmdlamp", "comment=Made_by_me"};
    startup(args);
    ASSERT_EQ(first_time_init, 0);
    const std::string fractal = fractal_settings();
    const std::string options = option_settings();
    ASSERT_STREQ(savename, "kvfirst");
    ASSERT_STREQ(lightname, "cmdlamp");

    // The run changes settings of every kind; the save name advances.
    ASSERT_NO_FATAL_FAILURE(change_every_kind());
    // Moves the name away from the argument's kvfirst, so a second pass that applied savename
    // again would show.
    std::strcpy(savename, "kvfirst3");
    const std::string initial = initial_settings();

    // The same arguments with first_time_init now 0. For example maxiter goes 500, then 999 by the
    // changes, and must be 500 again.
    startup(args);
    EXPECT_EQ(fractal_settings(), fractal);
    EXPECT_EQ(option_settings(), options);
    // Initial-value settings changed during the run, the command line's
    // savename and lightname (first run only) and the comment texts keep
    // what the run gave them.
    EXPECT_EQ(initial_settings(), initial);
    EXPECT_STREQ(savename, "kvfirst3");
    EXPECT_STREQ(lightname, "lamp");
    // Compares the first 10 characters, the exact length of Made_by_me, whatever follows in the
    // field.
    EXPECT_EQ(std::string(comment_texts[0], 10), "Made_by_me");
}

// A command-line entry of a parameter file whose path is longer than a
// file name may be is refused, saying so; the name stays the default.  (The
// file exists: its directory is written with "./" again and again.)
TEST_F(KeywordReset, AnEntryOfAFileWithTooLongAPathIsRefused)
{
    const std::string dir = config_.path() + "/" + std::string(100, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before startup reads it.
    std::ofstream(dir + "/long.par") << "entry {\n  maxiter=77\n  }\n";
    std::string long_dir = dir + "/";
    // The 8 is the length of "long.par". Each step adds 2 characters, so with a limit of 4095 the
    // full path ends at 4096 or 4097, just too long.
    while (long_dir.size() + 8 <= size_t(file_name_limit))
        long_dir += "./";
    clear_messages();
    startup({"@" + long_dir + "long.par/entry"});
    EXPECT_STREQ(parmfile, "kelvaron.par");
    // 77 is the entry's one setting, so any other value shows that the entry was not applied.
    EXPECT_NE(maxiter, 77);
    // Must be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages().empty());
    EXPECT_NE(messages().back().find("the file name is longer than 4095 characters"), std::string::npos)
        << messages().back().substr(0, 200);
}

// A parameter entry's savename joins the directory the save name has; one
// that would be longer than a file name may be with it is refused, saying
// so, and the name stays.  (The directory is written with "./" again and
// again.)
TEST_F(KeywordReset, AnEntrysSaveNameThatWouldNotFitWithItsDirectoryKeepsTheName)
{
    std::string dir = config_.path() + "/" + std::string(100, 'd') + "/";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    // With a limit of 4095 the loop stops at 3896 or 3897 characters. A 3-letter name still fits,
    // while the 250-letter one below gives at least 4146.
    while (dir.size() + 200 <= size_t(file_name_limit))
        dir += "./";
    const std::string old_name = dir + "old";
    // Makes sure the copy below is not cut and has room for its terminating null.
    ASSERT_LT(old_name.size(), sizeof savename);
    std::snprintf(savename, sizeof savename, "%s", old_name.c_str());
    clear_messages();
    run("savename=" + std::string(250, 'n'), MODE_PAR_ENTRY);
    EXPECT_EQ(std::string(savename), old_name);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("with the directory it is merged into, the file name is longer than 4095 characters"),
              std::string::npos)
        << messages()[0].substr(0, 200);
    clear_messages();
    run("savename=new", MODE_PAR_ENTRY);
    // A short name is still accepted after the refusal: it replaces "old" and keeps the directory,
    // "./" parts included.
    EXPECT_EQ(std::string(savename), dir + "new");
    EXPECT_TRUE(messages().empty());
}

} // namespace
