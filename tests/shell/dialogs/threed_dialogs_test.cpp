// The 3D dialogs: their models' clamps and open-time proposals, and the
// chains that File -> 3D Restore / 3D Overlay and Options -> 3D Params run
// through DialogBox on the headless display, with a Cancel at every step.
#include <cstring>

#include "platform/files.h"
#include "../window_test_support.h"
#include "files/keyword_rows_3d.h"
#include "formulas/type_table.h"
#include "services/palette.h"
#include "shell/dialogs/dialog_commands.h"
#include "shell/dialogs/threed_dialogs.h"
#include "special/threed_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

using namespace window_test;
using Action = script::DialogAction;

// Scripted actions name a control by its id. Ids count within one dialog only: 201 is a rotation
// in SelectIFS3D and the interocular value in SelectFunnyGlasses.
Action click(int16_t id) { return Action{Action::Click, id, {}, 0}; }
Action set(int16_t id, const std::string& text) { return Action{Action::Set, id, text, 0}; }

// A planar view with glasses off, no ray output and the default names.
void fresh_3d()
{
    // Clearing comes before the defaults because reset_3d_defaults goes by the projection in
    // threed_settings.sphere. With it at 0 the planar defaults are loaded; a 1 left by an earlier
    // test would bring the spherical ones.
    threed_settings = ThreeDSettings{};
    reset_3d_defaults();
    // Set after the reset, so the tests start from fill type 0 whatever the defaults contain.
    threed_settings.filltype = 0;
    threed_preview = threed_showbox = 0;
    threed_coarse = 20;
    threed_ray = threed_brief = threed_fullcolor = threed_targa_overlay = 0;
    glasses_stereo = glasses_interocular = glasses_converge = 0;
    std::memset(glasses_crop, 0, sizeof glasses_crop);
    glasses_bright[0] = glasses_bright[1] = 100;
    current_eye = 0;
    std::strcpy(ray_name, "kelv001");
    glasses_map_name[0] = '\0';
}

// Everything the 3D dialogs may touch, and the loop's requests.
struct ThreeD {
    // The snapshot covers the settings and also the palette and the request flags, because a
    // cancelled chain must leave both the picture's colours and the main loop's work as they were.
    ThreeDSettings s;
    int16_t words[20];
    uint8_t bytes[5];
    char names[3][80];
    uint8_t palette[256][3];
    int16_t flags[4];
    // The comparison is of raw bytes, so the unused tails of the names count too. It works only on
    // snapshots that were zeroed before they were filled, as snapshot_3d does.
    bool operator==(const ThreeD& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

ThreeD snapshot_3d()
{
    ThreeD t;
    // strcpy writes a name only up to its terminator; without this the bytes after it would be
    // whatever the stack held, and two equal states could compare as different.
    std::memset(&t, 0, sizeof t);
    t.s = threed_settings;
    // The list must have as many entries as the words member, since the copy below takes the size
    // of that member. A new setting that the dialogs may change has to be added here, or a Cancel
    // that fails to restore it goes unnoticed.
    const int16_t words[20] = {threed_ambient,     threed_haze,        threed_randomize,    threed_transparent[0],
                               threed_transparent[1], threed_coarse,   threed_ray,          threed_brief,
                               threed_fullcolor,   threed_targa_overlay, glasses_stereo,    glasses_interocular,
                               glasses_converge,   glasses_crop[0],    glasses_crop[3],     glasses_bright[0],
                               glasses_bright[1],  glasses_xyadjust[0], glasses_xyadjust[1], current_eye};
    std::memcpy(t.words, words, sizeof t.words);
    const uint8_t bytes[5] = {threed_preview, threed_showbox, threed_background[0], threed_background[1],
                              threed_background[2]};
    std::memcpy(t.bytes, bytes, sizeof t.bytes);
    // Each name has 80 bytes here, terminator included, so the paths the tests store must stay
    // shorter than that.
    std::strcpy(t.names[0], ray_name);
    std::strcpy(t.names[1], glasses_map_name);
    std::strcpy(t.names[2], map_file_name);
    std::memcpy(t.palette, color_palette, sizeof t.palette);
    // These are the requests a completed dialog chain leaves for the main loop; in the snapshot
    // they show that a Cancel asks for nothing.
    const int16_t flags[4] = {load_requested, threed_requested, overlay_requested, calc_requested};
    std::memcpy(t.flags, flags, sizeof t.flags);
    return t;
}

// For the tests that run real dialogs on the headless display. The temporary directory belongs to
// the fixture, so the image and map paths stay valid for the whole test.
class ThreeDDialogs : public WindowTest {
protected:
    spine_test::TempDir dir;
    std::string image, map;

    void SetUp() override
    {
        // The base class is set up and the program started first; the values below then replace
        // whatever the start left in the same globals.
        WindowTest::SetUp();
        start();
        palette_device = 1;
        device_colors = 256;
        text_prompts_mode = 0;
        // Cleared here so that a 1 found later was set by the dialogs under test.
        load_requested = threed_requested = overlay_requested = calc_requested = 0;
        fresh_3d();
        // A GIF that decodes whole, which the 3D dialogs check first.
        image = dir.write("a.gif", spine_test::one_pixel_gif());
        std::string colours;
        for (int i = 0; i < 256; ++i)
            colours += std::to_string(i) + " 0 " + std::to_string(255 - i) + "\n";
        // Line i of the map is "i 0 255-i", so colour 255 is 255 0 0. Tests recognise the loaded
        // map by that entry's red, which the palette holds as 255 >> 2, or 63.
        map = dir.write("g.map", colours);
    }
};

// Two rules for numbers are checked. Some fields are clamped, however large the typed number is;
// the others keep their whole part if it fits 16 bits and otherwise leave the old setting alone.
TEST(ThreeDDialogModels, ClampsAndTheIntegerRule)
{
    fresh_3d();
    // The mode dialog: the preview factor and the stereo choice.
    const struct {
        // The preview factor is held within 8 to 128, so 3 gives 8 and 500 gives 128; even
        // 99999999999 gives 128 and does not keep the old value. The stereo choice is held within
        // 0 to 3, so 9 becomes 3 and -1 becomes 0. The eye becomes 1 for the choices 2 and 3 and 0
        // for the choice 0.
        const char* coarse;
        int16_t stereo;
        int16_t want_coarse, want_stereo, want_eye;
    } modes[] = {
        {"3", 0, 8, 0, 0}, {"500", 2, 128, 2, 1}, {"64", 3, 64, 3, 1}, {"99999999999", 9, 128, 3, 1},
        {"-5", -1, 8, 0, 0},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.coarse);
        Select3DControls c = select3d_open();
        c.coarse = m.coarse;
        c.stereo = m.stereo;
        // The eye starts at 2, which no row expects, so both a 0 and a 1 afterwards prove that OK
        // wrote it.
        current_eye = 2;
        EXPECT_EQ(select3d_ok(c, false).result, 1);
        EXPECT_EQ(threed_coarse, m.want_coarse);
        EXPECT_EQ(glasses_stereo, m.want_stereo);
        EXPECT_EQ(current_eye, m.want_eye);
    }

    // The view dialogs: integer parts; out of 16 bits keeps the old value;
    // randomize is clamped.
    const struct {
        // The index picks both the dialog's text and the setting behind it. The fraction is
        // dropped towards zero: 12.9 gives 12 and -12.9 gives -12. The form 2e2 is read as 200.
        // For index 5, -40000 is below -32768, so the old 30 stays; index 14 is clamped to 0 to 7
        // instead.
        int field;
        const char* text;
        int16_t old_value, want;
    } views[] = {
        {0, "40000", 60, 60}, {0, "12.9", 60, 12},  {0, "-32768", 5, -32768}, {7, "-12.9", 0, -12},
        {14, "9", 0, 7},      {14, "-3", 4, 0},     {14, "99999999999", 0, 7}, {12, "2e2", 4, 200},
        {5, "-40000", 30, 30},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << v.field << " " << v.text);
        fresh_3d();
        // The dialog is opened before the old value is planted, so a refused text must leave the
        // setting as it is at OK and not bring back the number the dialog first showed.
        SurfaceControls c = surface_open();
        // The order must match that of the dialog's values; if one entry moved, a row would plant
        // and check a different setting from the one it types into.
        int16_t* targets[15] = {&threed_settings.x_rot,     &threed_settings.y_rot,     &threed_settings.z_rot,
                                &threed_settings.x_scale,   &threed_settings.y_scale,   &threed_settings.roughness,
                                &threed_settings.waterline, &threed_settings.perspective, &threed_settings.x_shift,
                                &threed_settings.y_shift,   &glasses_xyadjust[0],        &glasses_xyadjust[1],
                                &threed_transparent[0],     &threed_transparent[1],      &threed_randomize};
        *targets[v.field] = v.old_value;
        c.values[v.field] = v.text;
        // The fill type and the projection belong to another dialog, so storing the view must not
        // touch them.
        const ThreeDSettings before = threed_settings;
        surface_ok(c);
        EXPECT_EQ(*targets[v.field], v.want);
        EXPECT_EQ(threed_settings.filltype, before.filltype);
        EXPECT_EQ(threed_settings.sphere, before.sphere);
    }

    // The light source and the IFS 3D parameters follow the same rule.
    fresh_3d();
    // This is the old value that the refused 70000 must leave in place.
    threed_settings.light_z = 7;
    LightControls light = light_open();
    // The fraction goes towards zero here as well, so -2 is stored and not -3.
    light.values[0] = "-2.5";
    light.values[2] = "70000";
    light.values[4] = "35";
    light_ok(light);
    EXPECT_EQ(threed_settings.light_x, -2);
    EXPECT_EQ(threed_settings.light_z, 7);
    EXPECT_EQ(threed_ambient, 35);
    Ifs3DControls ifs = ifs3d_open();
    ifs.values[3] = "250";
    // The stereo choice is limited to 3 in this dialog too.
    ifs.stereo = 6;
    ifs3d_ok(ifs);
    EXPECT_EQ(threed_settings.perspective, 250);
    EXPECT_EQ(glasses_stereo, 3);
}

// Opening the glasses dialog works out a map and distances from the stereo choice, the fill type
// and the fractal type. The expected results are compared with the controls first and with the
// settings only after OK.
TEST(ThreeDDialogModels, GlassesProposeByStereoFillAndType)
{
    const struct {
        // For stereo 2, fill type -1 proposes grid.map and 3 proposes glasses2.map; stereo 1
        // proposes glasses1.map even with -1, and stereo 3 no map. Types 27, 65 and 84 propose the
        // distances 2 and -2 where type 0 gets 3 and 0. The last row has an interocular value of
        // its own, 5, so 5 and 7 are kept.
        int16_t stereo, filltype, type, interocular;
        const char* map;
        int16_t want_interocular, want_converge;
    } rows[] = {
        {2, -1, 0, 0, "grid.map", 3, 0},     {2, 3, 0, 0, "glasses2.map", 3, 0},
        {1, -1, 0, 0, "glasses1.map", 3, 0}, {3, 0, 0, 0, "", 3, 0},
        {1, 0, 27, 0, "glasses1.map", 2, -2}, {1, 0, 65, 0, "glasses1.map", 2, -2},
        {1, 0, 84, 0, "glasses1.map", 2, -2}, {1, 0, 27, 5, "glasses1.map", 5, 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stereo << " " << r.filltype << " " << r.type);
        fresh_3d();
        glasses_stereo = r.stereo;
        threed_settings.filltype = r.filltype;
        fractal_type = r.type;
        glasses_interocular = r.interocular;
        // This is neither 0 nor -2, so a row shows whether the convergence was proposed afresh or
        // kept. It is kept only in the row whose interocular value is not 0.
        glasses_converge = 7;
        // The earlier map name must give way to the proposal, even where that proposal is empty.
        std::strcpy(glasses_map_name, "old.map");
        const ThreeD before = snapshot_3d();
        const GlassesControls c = glasses_open();
        EXPECT_EQ(c.map_name, r.map);
        EXPECT_EQ(c.values[0], std::to_string(r.want_interocular));
        EXPECT_EQ(c.values[1], std::to_string(r.want_converge));
        EXPECT_EQ(c.perspective, 150);
        // Opening proposes; the settings wait for OK.
        EXPECT_TRUE(snapshot_3d() == before);
        EXPECT_EQ(glasses_ok(c).result, 1);
        EXPECT_EQ(std::string(glasses_map_name), r.map);
        EXPECT_EQ(glasses_interocular, r.want_interocular);
        EXPECT_EQ(threed_settings.perspective, 150);
    }
    // A plain TEST has no fixture to reset the state, so the type is put back by hand before the
    // checks below and the tests that follow.
    fractal_type = 0;
    // A perspective of its own stays.
    fresh_3d();
    threed_settings.perspective = 300;
    EXPECT_EQ(glasses_open().perspective, 300);
    // A map name with a part longer than a file name may have stays with
    // the message.
    GlassesControls c = glasses_open();
    c.map_name = std::string(file_name_part_limit + 1, 'm') + ".map";
    const DialogOutcome outcome = glasses_ok(c);
    EXPECT_TRUE(outcome.stays());
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // with that text.
    EXPECT_EQ(outcome.message.rfind("The file name is too long", 0), 0u);
    // A refused name leaves the other settings alone too: the map name is still empty, and the
    // perspective of 300 below is unchanged.
    EXPECT_EQ(glasses_map_name[0], '\0');
    EXPECT_EQ(threed_settings.perspective, 300);
}

// Changing the projection replaces the view with that projection's defaults, and only then are the
// dialog's own values stored. Doing it the other way round would lose the chosen fill type.
TEST(ThreeDDialogModels, SphereChangeResetsTheViewToItsDefaultsFirst)
{
    fresh_3d();
    // The spherical defaults are taken from the real reset and not written out as numbers, so this
    // test stays right when they are changed.
    threed_settings.sphere = 1;
    reset_3d_defaults();
    const ThreeDSettings spherical = threed_settings;
    fresh_3d();
    // Values planted in the planar view, to show that the change of projection replaces them; the
    // randomize value of 5 must likewise come back as 0.
    threed_settings.x_rot = 11;
    threed_settings.roughness = 77;
    threed_randomize = 5;
    Select3DControls c = select3d_open();
    c.sphere = true;
    c.filltype = 4;
    select3d_ok(c, false);
    EXPECT_EQ(threed_settings.sphere, 1);
    EXPECT_EQ(threed_settings.filltype, 4) << "the dialog's fill type is stored after the reset";
    const SurfaceControls shown = surface_open();
    EXPECT_EQ(shown.values[0], std::to_string(spherical.x_rot));
    EXPECT_EQ(shown.values[2], std::to_string(spherical.z_rot));
    EXPECT_EQ(shown.values[4], std::to_string(spherical.y_scale));
    EXPECT_EQ(shown.values[5], std::to_string(spherical.roughness));
    EXPECT_EQ(shown.values[14], "0");
    EXPECT_NE(std::string(surface_labels(true)[0]), surface_labels(false)[0]);
    // The same projection again: no reset.
    threed_settings.x_rot = 11;
    // The controls still ask for the sphere, which is now the stored projection, so the planted
    // rotation of 11 must survive this OK.
    select3d_ok(c, false);
    EXPECT_EQ(threed_settings.x_rot, 11);
    // Targa output over an overlay draws over the existing Targa file.
    c.fullcolor = 1;
    select3d_ok(c, false);
    EXPECT_EQ(threed_targa_overlay, 0);
    // The controls are the same as in the call before; only the second argument differs, and it
    // alone takes threed_targa_overlay from 0 to 1.
    select3d_ok(c, true);
    EXPECT_EQ(threed_targa_overlay, 1);
}

// Opening proposes the next free ray file but leaves ray_name alone; a Cancel and a refused name
// must not use up a number either.
TEST_F(ThreeDDialogs, TheRayNameAdvancesInTheDialogAndOnlyOkStoresIt)
{
    // The existing file makes kelv001 taken, so the proposal moves on to kelv002.
    dir.write("kelv001.ray", "x");
    const std::string base = dir.path() + "/kelv001";
    std::strcpy(ray_name, base.c_str());
    EXPECT_EQ(select3d_open().ray_name, dir.path() + "/kelv002.ray");
    EXPECT_EQ(std::string(ray_name), base);

    // The preview factor is edited as well, to show that Cancel drops a typed value; it is still
    // 20 below.
    script::answer_dialog("Select3D", {set(204, "40"), click(IDCANCEL)});
    EXPECT_EQ(run_dialog("Select3D", SELECT3D), 0);
    EXPECT_EQ(std::string(ray_name), base);
    EXPECT_EQ(threed_coarse, 20);

    // A name with a part of 256 characters: the message, the dialog stays;
    // Escape leaves.
    const std::string too_long = dir.path() + "/" + std::string(file_name_part_limit + 1, 'r');
    // The recorded events add up over the test, and the check below counts exactly one message
    // box, so the record is emptied first.
    headless::clear_events();
    script::answer_dialog("Select3D", {set(228, too_long), click(IDOK)});
    // The refused OK leaves the dialog open with its scripted actions used up, so a key has to end
    // it; without one run_dialog would not return.
    script::post_key(VK_ESCAPE, 27);
    EXPECT_EQ(run_dialog("Select3D", SELECT3D), 0);
    // Asserted because the next line reads the first element.
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("The file name is too long", 0), 0u);
    EXPECT_EQ(std::string(ray_name), base);

    script::answer_dialog("Select3D", {click(IDOK)});
    EXPECT_EQ(run_dialog("Select3D", SELECT3D), 1);
    EXPECT_EQ(std::string(ray_name), dir.path() + "/kelv002.ray");
}

// One step of a chain: the dialog and what is done in it before OK.
struct Step {
    // The closing click is not part of the step. The test adds OK or Cancel itself, so one
    // description serves both the confirmed run and the cancelled ones.
    const char* dialog;
    std::vector<Action> before_ok;
};

// Each chain is run once with OK throughout and then once for each of its dialogs with a Cancel
// there. A chain of four dialogs is therefore run five times.
TEST_F(ThreeDDialogs, RestoreAndOverlayChainTheDialogsAndCancelAnywhereChangesNothing)
{
    const struct {
        // The two commands differ in what they request at the end: both ask for a 3D load, and 114
        // also sets overlay_requested.
        int command;
        std::vector<Step> steps;
    } chains[] = {
        // Planar, fill 0, no ray: no light source.
        {113, {{"Select3D", {set(204, "40")}}, {"Select3DPlanar", {set(201, "45")}}}},
        // Sphere, light before the transform: the spherical view and the light source.
        {114,
         {{"Select3D", {click(203), click(217)}},
          {"Select3DSpherical", {set(215, "9")}},
          {"SelectLightSource", {set(205, "50")}}}},
        // Ray output on and glasses: the glasses and their map come second, and a
        // Cancel after them puts the palette back.
        {113,
         {{"Select3D", {click(242), click(222)}},
          {"SelectFunnyGlasses", {set(209, map)}},
          {"Select3DPlanar", {}},
          {"SelectLightSource", {}}}},
    };
    for (const auto& chain : chains) {
        // Confirmed all the way: the load is asked for.
        SCOPED_TRACE(testing::Message() << chain.command << " with " << chain.steps.size() << " steps");
        fresh_3d();
        load_requested = threed_requested = overlay_requested = 0;
        headless::clear_events();
        // The chain begins with the choice of a file, so that answer is supplied along with those
        // for the dialogs. All of them must be queued before the command runs, since it goes
        // through the dialogs before it returns.
        script::answer_file(image);
        std::vector<std::string> names;
        for (const Step& step : chain.steps) {
            std::vector<Action> actions = step.before_ok;
            actions.push_back(click(IDOK));
            script::answer_dialog(step.dialog, actions);
            names.push_back(step.dialog);
        }
        command(chain.command);
        // Comparing the whole list checks which dialogs opened, how many and in what order, so a
        // light source dialog that should have been skipped would fail here.
        EXPECT_EQ(dialogs_opened(), names);
        EXPECT_TRUE(box_texts().empty());
        EXPECT_EQ(load_requested, 1);
        EXPECT_EQ(threed_requested, 1);
        EXPECT_EQ(overlay_requested, chain.command == 114 ? 1 : 0);
        EXPECT_EQ(std::string(restore_name), image);

        // A Cancel at each step: nothing changes and nothing more opens.
        for (size_t cancel = 0; cancel < chain.steps.size(); ++cancel) {
            SCOPED_TRACE(testing::Message() << "Cancel in " << chain.steps[cancel].dialog);
            fresh_3d();
            load_requested = threed_requested = overlay_requested = 0;
            // A name that differs from the chosen image, so a Cancel that left the new file name
            // behind would be seen.
            std::strcpy(restore_name, "before.gif");
            // The palette is not empty and not the map's. In the chain with glasses the map is
            // already loaded when the later dialogs are cancelled, and the snapshot comparison
            // then requires these bytes back.
            std::memset(color_palette, 7, sizeof color_palette);   // not the map's colours
            // Taken after the values above are planted; any earlier, the comparison would blame
            // the chain for the test's own changes.
            const ThreeD before = snapshot_3d();
            headless::clear_events();
            script::answer_file(image);
            // Answers are queued only up to the cancelled dialog. With cancel at 2 the first two
            // dialogs get OK and the third gets Cancel, so three must have opened.
            for (size_t k = 0; k <= cancel; ++k) {
                std::vector<Action> actions = chain.steps[k].before_ok;
                actions.push_back(click(k == cancel ? IDCANCEL : IDOK));
                script::answer_dialog(chain.steps[k].dialog, actions);
            }
            command(chain.command);
            EXPECT_EQ(dialogs_opened().size(), cancel + 1);
            EXPECT_TRUE(snapshot_3d() == before);
            EXPECT_EQ(std::string(restore_name), "before.gif");
            // Each queued answer must have been used; one left over would mean that a dialog never
            // opened, and it could be taken up by the next run.
            EXPECT_EQ(script::unused_answers(), 0u);
        }
    }
}

TEST_F(ThreeDDialogs, TheGlassesMapIsLoadedOrItsAbsenceSaid)
{
    // A map that loads becomes the palette kept for the next image.
    script::answer_file(image);
    script::answer_dialog("Select3D", {click(243), click(IDOK)});
    script::answer_dialog("SelectFunnyGlasses", {set(209, map), click(IDOK)});
    script::answer_dialog("Select3DPlanar", {click(IDOK)});
    command(113);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(std::string(glasses_map_name), map);
    EXPECT_EQ(color_palette[255][0], 255 >> 2);
    // The map must be in the saved palette as well, or the colours would not carry over to the
    // image about to be loaded.
    EXPECT_EQ(std::memcmp(saved_palette, color_palette, sizeof saved_palette), 0);
    EXPECT_EQ(load_requested, 1);
    EXPECT_EQ(threed_settings.perspective, 150) << "the glasses' perspective is stored";

    // A missing one is said, and the chain goes on.
    fresh_3d();
    // The first half of the test left this at 1, so it is cleared to make the check at the end
    // mean something.
    load_requested = 0;
    headless::clear_events();
    const std::string missing = dir.path() + "/none.map";
    script::answer_file(image);
    script::answer_dialog("Select3D", {click(242), click(IDOK)});
    script::answer_dialog("SelectFunnyGlasses", {set(209, missing), click(IDOK)});
    script::answer_dialog("Select3DPlanar", {click(IDOK)});
    command(114);
    const auto boxes = box_texts();
    // Asserted because calling back on an empty vector is undefined.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Can't find map file: " + missing);
    // The load is still requested, so a missing map costs only its colours and does not end the
    // chain.
    EXPECT_EQ(load_requested, 1);
}

// Both commands must behave alike, so the whole sequence is run for each. Here an OK asks for a
// recalculation and not for a file to be loaded.
TEST_F(ThreeDDialogs, ThreeDParamsRecalculateAndWithStereoTheGlassesFollow)
{
    for (int cmd : {178, 527}) {
        SCOPED_TRACE(cmd);
        // Cancel: nothing.
        fresh_3d();
        calc_requested = 0;
        // fresh_3d has just run, so the stereo choice and the palette-related names left by the
        // first command do not reach the second.
        const ThreeD before = snapshot_3d();
        headless::clear_events();
        // Two edits are made before the Cancel, a number and the stereo button, and neither may be
        // stored or lead to the glasses dialog.
        script::answer_dialog("SelectIFS3D", {set(201, "33"), click(242), click(IDCANCEL)});
        command(cmd);
        EXPECT_EQ(dialogs_opened(), std::vector<std::string>{"SelectIFS3D"});
        EXPECT_TRUE(snapshot_3d() == before);

        // OK without glasses: the values and a new image.
        headless::clear_events();
        script::answer_dialog("SelectIFS3D", {set(201, "33"), set(204, "0"), click(IDOK)});
        command(cmd);
        EXPECT_EQ(dialogs_opened(), std::vector<std::string>{"SelectIFS3D"});
        EXPECT_EQ(threed_settings.x_rot, 33);
        EXPECT_EQ(calc_requested, 1);

        // Stereo on: the glasses dialog and its map.
        calc_requested = 0;
        headless::clear_events();
        script::answer_dialog("SelectIFS3D", {click(242), click(IDOK)});
        // The interocular value is typed over the proposal, so the 4 checked below comes from the
        // dialog and not from the default.
        script::answer_dialog("SelectFunnyGlasses", {set(201, "4"), set(209, map), click(IDOK)});
        command(cmd);
        // The extra parentheses are needed because the preprocessor would take the comma inside
        // the braces as one between macro arguments; the list with one name above has no such
        // comma.
        EXPECT_EQ(dialogs_opened(), (std::vector<std::string>{"SelectIFS3D", "SelectFunnyGlasses"}));
        EXPECT_EQ(glasses_stereo, 1);
        EXPECT_EQ(glasses_interocular, 4);
        EXPECT_EQ(threed_settings.perspective, 150);
        EXPECT_EQ(calc_requested, 1);
        // The last entry of the map's palette, 63 after the shift, shows that this path loads the
        // glasses map just as the restore chain does.
        EXPECT_EQ(color_palette[255][0], 255 >> 2);
        EXPECT_TRUE(box_texts().empty());
    }
}

} // namespace
