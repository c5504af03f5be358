// The 3D screens and the starfield on the headless text window, keys in and
// settings and cells out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_palette.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "platform/runtime.h"
#include "screens/starfield.h"
#include "screens/threed_screens.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "services/palette.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "special/threed_state.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/scratch_dir.h"
#include "services/text_test_support.h"

namespace {

using text_test::put_keys;
using text_test::put_text;

// Keys are 1000 plus the scan code, so Down is 1000 + 80 and Right 1000 + 77; Enter and Escape are
// their plain character codes.
constexpr int KEY_DOWN = 1080, KEY_RIGHT = 1077, ENTER = 13, ESCAPE = 27;

// Each test starts on a stacked text screen with known 3D settings, in a scratch directory of its
// own. A test queues all the keys of a run first, then calls the form or the chain, which reads
// them until it returns. Afterwards the test checks the globals, the cells and the logged events.
class ThreeDScreens : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        // The mode chain returns at once when no text window is open, so the screen has to be
        // stacked before a test runs it.
        stackscreen();
        pump();
        // The assignments below follow this call so that their values stand whatever it sets.
        reset_3d_settings();
        threed_coarse = 20;
        threed_ray = 0;
        threed_fullcolor = 0;
        threed_targa_overlay = 0;
        overlay_3d = 0;
        glasses_stereo = 0;
        map_overrides_image = 0;
        map_given_for_3d = 0;
        overwrite = 0;
        std::strcpy(ray_name, "kelv001");
        std::strcpy(lightname, "kelv001");
        // The output names are relative, so the .ray and .tga files the tests create and look for
        // belong to this directory.
        chdir(scratch.path().c_str());
    }
    void TearDown() override
    {
        // Leaves the scratch directory while its object still exists; members are destroyed only
        // after TearDown.
        chdir(old_dir.c_str());
        // Tests put stub loaders into this global pointer, and a stub left there would serve the
        // tests that follow.
        load_color_map_file = saved_loader;
        TextWindowTest::TearDown();
    }
    // The cells stay readable after a form returns, so this shows the form drawn last. Rows are
    // joined in order, which lets a search position stand for the order on the screen.
    std::string screen() const
    {
        std::string all;
        for (int r = 0; r < TEXT_ROWS; ++r) all += row_text(r) + "\n";
        return all;
    }
    // Counts what the event log holds, so a test that needs an exact number clears the log before
    // its run.
    static int boxes() { return int(headless::events_of(headless::EventKind::Box).size()); }
    test_support::ScratchDir scratch{"threed"};
    // Taken while the fixture is constructed, before SetUp changes the directory.
    std::string old_dir = std::filesystem::current_path().string();
    int16_t (*saved_loader)(char*) = load_color_map_file;
};

TEST_F(ThreeDScreens, TheModeChainOnlyRunsWithTheTextWindowOpen)
{
    // With the window closed the chain gives 0 and needs no keys. The stackscreen below puts back
    // the screen that SetUp had opened.
    restore_stacked_screen();   // the window closes
    EXPECT_EQ(edit_3d_mode(), 0);
    stackscreen();
}

TEST_F(ThreeDScreens, ModeFormHoldsItsValues)
{
    // Coarseness (third row) 1 and 5000; the fill list's Escape goes back to
    // the form, whose Escape ends the chain.
    const struct {
        const char* typed;
        int16_t coarse;
    } cases[] = {{"1", 2}, {"5000", 2000}, {"77", 77}};
    // Typing replaces the value shown: 77 typed over the 2000 of the case before gives 77, where
    // appending would run past the upper limit. The limits are 2 and 2000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        put_keys({KEY_DOWN, KEY_DOWN});
        put_text(c.typed);
        put_keys({ENTER, ESCAPE, ESCAPE});
        // The chain ends with -1, yet the coarseness is kept: Enter on the mode form stores its
        // values before the fill list opens.
        EXPECT_EQ(edit_3d_mode(), -1);
        EXPECT_EQ(threed_coarse, c.coarse);
    }
    // Stereo 7 is held to 4 and the first eye is drawn; ray 9 to 7.
    current_eye = 0;
    // Four Downs lead from the first row to the stereo row, the fifth; one more leads to the ray
    // row.
    put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
    put_text("7");
    put_keys({KEY_DOWN});
    put_text("9");
    put_keys({ENTER, ESCAPE, ESCAPE, ESCAPE, ESCAPE});
    EXPECT_EQ(edit_3d_mode(), -1);
    EXPECT_EQ(glasses_stereo, 4);
    // The eye was set to 0 above, so the 1 comes from the chain.
    EXPECT_EQ(current_eye, 1);
    EXPECT_EQ(threed_ray, 7);
}

TEST_F(ThreeDScreens, RayOutputSkipsTheFillListAndShowsTheShortForm)
{
    // A marker: it is still 1 at the end only if the run leaves the fill type alone.
    threed_settings.filltype = 1;
    headless::clear_events();
    // Ray 3 (sixth row); then the short planar form and the light form.
    put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
    put_text("3");
    // One Enter each for the mode form, the short planar form and the light form.
    put_keys({ENTER, ENTER, ENTER});
    EXPECT_EQ(edit_3d_mode(), 0);
    EXPECT_EQ(threed_ray, 3);
    EXPECT_EQ(threed_settings.filltype, 1);   // no fill list
    EXPECT_EQ(map_given_for_3d, 0);            // no map question
    EXPECT_EQ(boxes(), 0);
    // The light form is the last one drawn, so its rows are what the cells still hold.
    const std::string s = screen();
    EXPECT_NE(s.find("Light Source Parameters"), std::string::npos) << s;
    EXPECT_NE(s.find("X value light vector"), std::string::npos);
    EXPECT_EQ(s.find("Light Source Smoothing Factor"), std::string::npos);   // not with ray output
    // Ray 1 shows its message.
    put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
    put_text("1");
    put_keys({ENTER, ENTER, ENTER});
    EXPECT_EQ(edit_3d_mode(), 0);
    // The run with ray 3 logged no box, so the log needs no clearing for this count of one.
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(headless::events_of(headless::EventKind::Box)[0].text,
              "DKB/POV-Ray output is obsolete but still works. See \"Ray Tracing Output\" in\nthe online "
              "documentation.");
}

TEST_F(ThreeDScreens, SphereOnResetsTheDefaultsBeforeTheSecondForm)
{
    // A value that must be gone afterwards, to show that switching to the sphere resets the
    // settings.
    threed_settings.x_rot = 5;
    // Sphere yes (fourth row), ray 3 so the fill list is skipped; the
    // sphere form and the light form are taken as shown.
    put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_DOWN});
    put_text("3");
    put_keys({ENTER, ENTER, ENTER});
    EXPECT_EQ(edit_3d_mode(), 0);
    // Despite its name this copy holds what the chain produced. The reference is built next in the
    // global itself: the sphere flag is set first, then reset_3d_defaults fills in the values, so
    // the test repeats none of the default numbers.
    ThreeDSettings expected = threed_settings;
    threed_settings.sphere = 1;
    reset_3d_defaults();
    EXPECT_EQ(expected.sphere, 1);
    EXPECT_EQ(expected.x_rot, threed_settings.x_rot);   // the sphere's longitude start, not 5
    EXPECT_EQ(expected.y_scale, threed_settings.y_scale);
}

TEST_F(ThreeDScreens, LightSourceHoldsItsValuesAndEscapeGoesBackToTheSecondForm)
{
    threed_fullcolor = 1;
    threed_ray = 0;
    threed_settings.filltype = 2;   // light rows off, Targa rows on
    // Haze 250 (held to 100); Targa name; red 300 (44) and green 255.
    put_text("250");
    // Two Downs pass over the Targa name to the red row; the background heading between them is no
    // stop.
    put_keys({KEY_DOWN, KEY_DOWN});
    put_text("300");
    put_keys({KEY_DOWN});
    put_text("255");
    put_keys({ENTER});
    EXPECT_EQ(edit_light_source(), 0);
    EXPECT_EQ(threed_haze, 100);
    // The colour is kept as a byte, not held to a limit: 300 - 256 = 44. Haze, in contrast, is cut
    // to its maximum of 100.
    EXPECT_EQ(threed_background[0], 44);
    EXPECT_EQ(threed_background[1], 255);

    // In the chain: the light form's Escape shows the second form again with
    // what was typed there (waterline 7), which Enter then keeps.
    threed_settings.filltype = -1;
    threed_settings.waterline = 0;
    put_keys({ENTER});                           // mode form
    // The list opens on the current fill type, -1, so one Down selects 0.
    put_keys({KEY_DOWN, ENTER});                 // fill list: from the surface grid to the points
    put_keys({ENTER});                           // the map question: the palette of the image ("*")
    put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
    put_text("7");
    // The first Enter takes the planar form with 7 typed, and Escape on the light form leads back
    // to it. The next Enter accepts it untouched, so the 7 checked below must have outlived the
    // trip back.
    put_keys({ENTER, ESCAPE, ENTER, ENTER});     // planar form, light Escape, planar form, light
    std::memcpy(color_palette[1], "\x01\x02\x03", 3);
    EXPECT_EQ(edit_3d_mode(), 0);
    EXPECT_EQ(threed_settings.filltype, 0);
    EXPECT_EQ(threed_settings.waterline, 7);
}

TEST_F(ThreeDScreens, OutputNamesAdvanceAndSurviveAnUntouchedEnter)
{
    { FILE* f = std::fopen("kelv001.ray", "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // Ray 2 so the fill list is skipped; Enter everywhere else.
    const auto run_ray_chain = [] {
        // Five Downs reach the ray row, the sixth. The three Enters take the mode, planar and
        // light forms.
        put_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
        put_text("2");
        put_keys({ENTER, ENTER, ENTER});
        return edit_3d_mode();
    };
    std::strcpy(ray_name, "kelv001.ray");
    EXPECT_EQ(run_ray_chain(), 0);
    // kelv001.ray exists and overwrite is 0, so the name moves on to the next number.
    EXPECT_STREQ(ray_name, "kelv002.ray");
    // With overwrite on, the same existing file keeps its name.
    overwrite = 1;
    std::strcpy(ray_name, "kelv001.ray");
    EXPECT_EQ(run_ray_chain(), 0);
    EXPECT_STREQ(ray_name, "kelv001.ray");
    overwrite = 0;

    // A Targa name longer than its field survives; with the Targa overlay
    // on it does not advance.
    threed_fullcolor = 1;
    threed_settings.filltype = 2;
    const char* long_name = "a-targa-name-of-forty-characters-000.tga";
    ASSERT_EQ(std::strlen(long_name), 40u);
    std::strcpy(lightname, long_name);
    // Enter without typing must leave the full 40 characters, not the part that fits the field.
    put_keys({ENTER});
    EXPECT_EQ(edit_light_source(), 0);
    EXPECT_STREQ(lightname, long_name);
    { FILE* f = std::fopen("over.tga", "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    std::strcpy(lightname, "over.tga");
    // The file exists and overwrite is 0 again, so only the overlay setting keeps this name from
    // advancing.
    threed_targa_overlay = 1;
    put_keys({ENTER});
    EXPECT_EQ(edit_light_source(), 0);
    EXPECT_STREQ(lightname, "over.tga");
}

TEST_F(ThreeDScreens, GlassesDefaultsAndTheirMap)
{
    // Stereo 1 proposes glasses1.map. Stereo 2 proposes grid.map for the surface grid (fill type
    // -1) and glasses2.map for fill type 3. The last case changes both type and stereo mode and
    // gets a closer eye distance, a negative convergence and no map.
    const struct {
        const char* type;
        int16_t stereo, filltype;
        int16_t interocular, converge;
        const char* map;
    } cases[] = {
        {"mandel", 1, 0, 3, 0, "glasses1.map"},
        {"mandel", 2, -1, 3, 0, "grid.map"},
        {"mandel", 2, 3, 3, 0, "glasses2.map"},
        {"lorenz3d", 3, 0, 2, -2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared first, so a type name missing from the table stops the test instead of reusing
        // the entry of the case before.
        current_type_entry = nullptr;
        for (int16_t k = 0; k < num_fractal_types; ++k)
            if (std::strcmp(fractalspecific[k].name, c.type) == 0) current_type_entry = &fractalspecific[k];
        ASSERT_NE(current_type_entry, nullptr);
        glasses_stereo = c.stereo;
        threed_settings.filltype = c.filltype;
        // Zero perspective, zero eye distance and an empty map name are what the form replaces
        // with its defaults; without clearing them, each case would see the values of the one
        // before.
        threed_settings.perspective = 0;
        glasses_interocular = 0;
        glasses_map_name[0] = '\0';
        put_keys({ENTER});
        EXPECT_EQ(edit_glasses_parameters(), 0);
        EXPECT_EQ(threed_settings.perspective, 150);
        EXPECT_EQ(glasses_interocular, c.interocular);
        EXPECT_EQ(glasses_converge, c.converge);
        EXPECT_STREQ(glasses_map_name, c.map);
        // The map row is shown for stereo 1 and 2 only.
        EXPECT_EQ(screen().find("Map File name") != std::string::npos, c.stereo <= 2);
    }
}

TEST_F(ThreeDScreens, TheMapQuestion)
{
    // Keep-colors answers at once.
    map_overrides_image = 1;
    // No key is queued here, so the answer has to come without a question.
    EXPECT_EQ(ask_map_file_name(), 0);
    map_overrides_image = 0;
    // A glasses map that cannot be loaded asks; Escape gives -1.
    glasses_stereo = 1;
    std::strcpy(glasses_map_name, "glasses1.map");
    // A nonzero result reports a failed load. The stubs capture nothing, since only such a lambda
    // converts to the plain function pointer held here.
    load_color_map_file = [](char*) -> int16_t { return 1; };
    put_keys({ESCAPE});
    EXPECT_EQ(ask_map_file_name(), -1);
    EXPECT_NE(screen().find("Enter name of .MAP file to use,"), std::string::npos);
    // A map that loads leaves the palette as it was and is taken.
    load_color_map_file = [](char*) -> int16_t {
        // Overwrites the whole palette as a real load would; the 5 checked below shows that the
        // caller put the old colours back.
        std::memset(color_palette, 9, sizeof color_palette);
        return 0;
    };
    std::memset(color_palette, 5, sizeof color_palette);
    // Stereo mode and map name still stand from the failed load, and with no key queued the map is
    // taken without asking.
    EXPECT_EQ(ask_map_file_name(), 0);
    EXPECT_EQ(color_palette[100][1], 5);
    EXPECT_EQ(map_given_for_3d, 1);
    EXPECT_NE(std::string(map_file_name).find("glasses1.map"), std::string::npos);
}

// Each form's title and labels in their order, as the cells show them, and
// the help topic put back after Escape.
TEST_F(ThreeDScreens, FormsShowTheirTitlesAndLabelsInOrder)
{
    // These settings bring out the optional rows: fill type 6 the light vector rows, full colour
    // the Targa rows, and stereo 1 the map row of the glasses form.
    threed_fullcolor = 1;
    threed_settings.filltype = 6;
    glasses_stereo = 1;
    const struct {
        const char* name;
        int16_t (*form)();
        std::vector<const char*> lines;   // in the order they stand
    } forms[] = {
        {"mode", edit_3d_mode,
         {"3D Mode Selection", "Preview Mode?", "    Show Box?", "Coarseness, preview/grid/ray (in y dir)",
          "Spherical Projection?", "Stereo (R/B 3D)? (0=no,1=alternate,2=superimpose,",
          "                  3=photo,4=stereo pair)", "Ray trace out? (0=No, 1=DKB/POVRay, 2=VIVID, 3=RAW,",
          "                4=MTV, 5=RAYSHADE, 6=ACROSPIN, 7=DXF)", "    Brief output?", "    Output File Name",
          "Targa output?", "Use grayscale value for depth? (if \"no\" uses color number)"}},
        {"light", edit_light_source,
         {"Light Source Parameters", "X value light vector", "Y value light vector", "Z value light vector",
          "Light Source Smoothing Factor", "Ambient", "Haze Factor        (0 - 100, '0' disables)",
          "Targa File Name  (Assume .tga)", "Back Ground Color (0 - 255)", "   Red", "   Green", "   Blue",
          "Overlay Targa File? (Y/N)"}},
        {"glasses", edit_glasses_parameters,
         {"Funny Glasses Parameters", "Interocular distance (as % of screen)",
          "Convergence adjust (positive = spread greater)", "Left  red image crop (% of screen)",
          "Right red image crop (% of screen)", "Left  blue image crop (% of screen)",
          "Right blue image crop (% of screen)", "Red brightness factor (%)", "Blue brightness factor (%)",
          "Map File name"}},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        // An arbitrary topic, there to be found again after the form returns.
        help_topic = 77;
        put_keys({ESCAPE});
        EXPECT_EQ(f.form(), -1);
        EXPECT_EQ(help_topic, 77);
        const std::string s = screen();
        size_t at = 0;
        for (const char* line : f.lines) {
            const size_t found = s.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << s;
            // The search moves on only after a hit, so one missing label is reported alone and
            // does not make the later ones fail. Starting one past the hit keeps a label from
            // matching the same place twice.
            if (found != std::string::npos)
                at = found + 1;
        }
    }
}

// Adds a 6 x 4 image in 256 colours whose pixels hold x * 40 + y. The values are all different and
// reach 5 * 40 + 3 = 203, so a changed pixel can be told from its position.
class Starfield : public ThreeDScreens {
protected:
    void SetUp() override
    {
        ThreeDScreens::SetUp();
        chdir(old_dir.c_str());   // altern.map is beside the programs
        starfield_values[0] = 30;
        starfield_values[1] = 100;
        starfield_values[2] = 5;
        color_count = 256;
        xdots = 6;
        ydots = 4;
        ASSERT_EQ(setup_image_buffer(0), 1);
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x) dib_put_pixel(x, y, int16_t(x * 40 + y));
        saved_poll = poll_events;
        // Zero means no event is waiting; the generator stops on anything else, so a real poll
        // could end a run early.
        poll_events = [] () -> int16_t { return 0; };
    }
    void TearDown() override
    {
        poll_events = saved_poll;
        ThreeDScreens::TearDown();
    }
    int16_t (*saved_poll)() = nullptr;
};

TEST_F(Starfield, FormRefusesSixteenColoursAndGeneratorHoldsTheValues)
{
    // With too few colours the form refuses before reading a key: one box, -1, and the star values
    // untouched.
    color_count = 16;
    headless::clear_events();
    EXPECT_EQ(edit_starfield_parameters(), -1);
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(headless::events_of(headless::EventKind::Box)[0].text, "starfield requires 256 color mode");
    EXPECT_EQ(starfield_values[0], 30);
    color_count = 256;

    put_text("0.5");
    put_keys({KEY_DOWN});
    put_text("250");
    put_keys({ENTER});
    EXPECT_EQ(edit_starfield_parameters(), 0);
    EXPECT_EQ(starfield_values[0], 0.5);   // stored as typed
    EXPECT_EQ(make_starfield(), 0);
    // The limits are applied by the generator, not by the form: 0.5 is raised to 1 and 250 cut to
    // 100, and the derived values follow from these.
    EXPECT_EQ(starfield_values[0], 1.0);
    EXPECT_EQ(starfield_values[1], 100.0);
    EXPECT_EQ(star_distribution, 1);
    EXPECT_EQ(star_clump, 65536);
}

TEST_F(Starfield, StarsFromTheStarValueAndTheInsideColour)
{
    inside = 40;
    // The derived values the generator sets from 30, 100 and 5.
    star_distribution = 30;
    star_clump = 65536;
    star_slope = 5;
    star_offset = 0;
    // Both passes start from the same seed and go row by row, x inside y. Another order would hand
    // the random numbers to different pixels.
    srand(1234);
    int16_t expected[4][6];
    for (int16_t y = 0; y < 4; ++y)
        for (int16_t x = 0; x < 6; ++x) {
            int16_t c = int16_t(x * 40 + y);
            // The inside colour counts as the brightest star value: pixel (1,0) holds 1 * 40 + 0 =
            // 40 and is treated as 255.
            if (c == inside) c = 255;
            int16_t v = normal_random_value(c, 256);
            // Results past the last colour are held to 255.
            expected[y][x] = v >= 256 ? 255 : v;
        }
    srand(1234);
    EXPECT_EQ(make_starfield(), 0);
    int stars = 0;
    for (int16_t y = 0; y < 4; ++y)
        for (int16_t x = 0; x < 6; ++x) {
            EXPECT_EQ(dib_get_pixel(x, y), expected[y][x]) << x << "," << y;
            stars += expected[y][x] != 0;
        }
    EXPECT_GT(stars, 0);   // the image holds stars, not only the background
}

TEST_F(Starfield, AnEventStopsAndAMissingMapChangesNothing)
{
    poll_events = [] () -> int16_t { return 1; };
    headless::clear_events();
    // The event is seen before any pixel is converted, so (1,0) still holds 40.
    EXPECT_EQ(make_starfield(), 1);
    EXPECT_EQ(dib_get_pixel(1, 0), 40);   // nothing converted
    EXPECT_EQ(headless::events_of(headless::EventKind::Beep).size(), 1u);

    // No event this time, so the -1 below can come only from the map.
    poll_events = [] () -> int16_t { return 0; };
    uint8_t palette[256][3];
    std::memset(color_palette, 7, sizeof color_palette);
    std::memcpy(palette, color_palette, sizeof palette);
    load_color_map_file = [](char*) -> int16_t {
        // Spoils the palette and then reports failure, so the comparison below proves that the
        // generator restores it.
        std::memset(color_palette, 1, sizeof color_palette);
        return 1;
    };
    EXPECT_EQ(make_starfield(), -1);
    EXPECT_EQ(std::memcmp(palette, color_palette, sizeof palette), 0);
    // 2 * 40 + 1 = 81, the value SetUp wrote: the failed map load leaves the image alone too.
    EXPECT_EQ(dib_get_pixel(2, 1), 81);
}

}  // namespace
