// The 3D dialogs: the 3D mode ("Select3D"), the planar and spherical view
// ("Select3DPlanar", "Select3DSpherical"), the light source
// ("SelectLightSource"), the 3D parameters of the IFS and orbit types
// ("SelectIFS3D") and the stereo glasses ("SelectFunnyGlasses").  Each is a
// model of its controls (open fills a working copy from the 3D settings, OK
// stores it back with the clamps) and a thin procedure over its template.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "shell/dialogs/dialog_support.h"

// ---- 3D mode ----
struct Select3DControls {
    bool preview = false, showbox = false, sphere = false, brief = false;
    std::string coarse;
    int16_t stereo = 0;     // 0..3: radios 241..244
    int16_t filltype = 0;   // -1..6: radios 211..218
    int16_t ray = 0;        // 0..6: radios 220..226
    int16_t fullcolor = 0;  // no control of its own: kept as it was
    std::string ray_name;   // the scene name, advanced to one no file has
};
Select3DControls select3d_open();
// The projection chosen (threed_settings.sphere) tells the caller which
// view dialog follows.  overlay: the image will be laid over the current one
// (a Targa output then draws over the existing Targa file).
DialogOutcome select3d_ok(const Select3DControls& c, bool overlay);

// ---- Planar and spherical view ----
struct SurfaceControls {
    std::array<std::string, 15> values;   // edits 201..215
};
// The labels of edits 201..215 (the two projections differ in 201..205).
const std::array<const char*, 15>& surface_labels(bool sphere);
// The characters read from each edit: 19 planar, 9 spherical.
int surface_limit(bool sphere);
SurfaceControls surface_open();
// An edit that is no number stays with its message, and nothing is
// stored (the same in the light source and the IFS 3D parameters).
DialogOutcome surface_ok(const SurfaceControls& c);

// ---- Light source ----
struct LightControls {
    std::array<std::string, 5> values;    // edits 201..205
};
LightControls light_open();
DialogOutcome light_ok(const LightControls& c);

// ---- 3D parameters of the IFS and orbit types ----
struct Ifs3DControls {
    std::array<std::string, 6> values;    // edits 201..206
    int16_t stereo = 0;                   // radios 241..244
};
Ifs3DControls ifs3d_open();
DialogOutcome ifs3d_ok(const Ifs3DControls& c);

// ---- Stereo glasses ----
struct GlassesControls {
    std::array<std::string, 8> values;    // edits 201..208
    std::string map_name;                 // edit 209
    int16_t perspective = 0;              // the perspective the glasses need (0 becomes 150)
};
GlassesControls glasses_open();
// A map name longer than the setting holds stays with its message.
DialogOutcome glasses_ok(const GlassesControls& c);

// ---- Procedures ----
BOOL SELECT3D(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECT3DPLANAR(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECT3DSPHERICAL(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTLIGHTSOURCE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTIFS3D(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTFUNNYGLASSES(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void register_threed_dialog_templates();

// ---- The commands ----
// The 3D steps of File -> 3D Restore / 3D Overlay after the file was chosen:
// the mode, the glasses and their map, the view and the light source.  1
// when every step was confirmed; on a Cancel anywhere the 3D settings, the
// palette and the glasses map are put back as they were and 0 returned.
int16_t run_threed_open_dialogs(bool overlay);
// The engine loop has served a load: when it was the 3D load that confirmed
// dialogs asked for and it was refused, what they changed (and the 3D state
// the command set) is put back as after a Cancel.
void threed_open_load_served(bool refused);
// True while the load those dialogs confirmed waits to be served: its file
// was found decodable before they opened.
bool threed_open_load_checked();
// Options -> 3D Params with dialogs: the IFS 3D parameters and, with glasses
// on, the glasses and their map.  1 when a new image is asked for.
int16_t threed_params_command();
