/*
 * Ties each keyword's text to the handler that processes its argument, and lets callers find or
 * replace that handler while the program runs. Lookups by name and handler replacement share one
 * writable table, so a replaced handler is what every later lookup returns. The test for
 * file-naming keywords keeps a list of its own and does not consult the table. Two null-ended
 * lists gather the routines that set the defaults of the seven keyword families, one for options
 * and one for fractal settings. Nothing here runs a handler or a defaults routine; the code here
 * only hands out pointers to them.
 */
#include "files/keyword_table.h"

#include <cstring>

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_fractal.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_startup.h"
#include "files/keyword_rows_view.h"

namespace {

// Not const, because set_keyword_handler writes into these rows. The last value is true just for
// the start-up group, which a parameter entry may not use. Names must be unique: the search stops
// at the first match, so a second row with the same name would never be reached. Two rows may
// share a handler, as "ifs" with "ifs3d" and "debugflag" with "debug" do. Apart from that, the
// order and the grouping serve the reader and do not change what a lookup finds.
KeywordRow rows[] = {
    // Fractal, view and coloring keywords.
    {"type", keyword_type, false},
    {"params", keyword_params, false},
    {"function", keyword_function, false},
    {"corners", keyword_corners, false},
    {"center-mag", keyword_center_mag, false},
    {"viewwindows", keyword_viewwindows, false},
    {"aspectdrift", keyword_aspectdrift, false},
    {"virtual", keyword_virtual, false},
    {"maxiter", keyword_maxiter, false},
    {"iterincr", keyword_iterincr, false},
    {"inside", keyword_inside, false},
    {"outside", keyword_outside, false},
    {"fillcolor", keyword_fillcolor, false},
    {"proximity", keyword_proximity, false},
    {"bailout", keyword_bailout, false},
    {"bailoutest", keyword_bailoutest, false},
    {"symmetry", keyword_symmetry, false},
    {"periodicity", keyword_periodicity, false},
    {"potential", keyword_potential, false},
    {"float", keyword_float, false},
    {"passes", keyword_passes, false},
    {"biomorph", keyword_biomorph, false},
    {"decomp", keyword_decomp, false},
    {"distest", keyword_distest, false},
    {"invert", keyword_invert, false},
    {"finattract", keyword_finattract, false},
    {"nobof", keyword_nobof, false},
    {"olddemmcolors", keyword_olddemmcolors, false},
    {"logmap", keyword_logmap, false},
    {"logmode", keyword_logmode, false},
    {"ranges", keyword_ranges, false},
    {"initorbit", keyword_initorbit, false},
    {"miim", keyword_miim, false},
    {"rseed", keyword_rseed, false},
    {"release", keyword_release, false},
    {"reset", keyword_reset, false},
    {"bfdigits", keyword_bfdigits, false},
    {"mathtolerance", keyword_mathtolerance, false},
    {"ismand", keyword_ismand, false},
    // Start-up keywords (refused in a parameter entry).
    {"batch", keyword_batch, true},
    {"maxhistory", keyword_maxhistory, true},
    {"adapter", keyword_adapter, true},
    {"afi", keyword_afi, true},
    {"textsafe", keyword_textsafe, true},
    {"vesadetect", keyword_vesadetect, true},
    {"biospalette", keyword_biospalette, true},
    {"exitnoask", keyword_exitnoask, true},
    {"fpu", keyword_fpu, true},
    {"makedoc", keyword_makedoc, true},
    {"makepar", keyword_makepar, true},
    // File and job keywords.
    {"filename", keyword_filename, false},
    {"video", keyword_video, false},
    {"map", keyword_map, false},
    {"savename", keyword_savename, false},
    {"overwrite", keyword_overwrite, false},
    {"warn", keyword_warn, false},
    {"gif87a", keyword_gif87a, false},
    {"formulafile", keyword_formulafile, false},
    {"lfile", keyword_lfile, false},
    {"parmfile", keyword_parmfile, false},
    {"formulaname", keyword_formulaname, false},
    {"lname", keyword_lname, false},
    {"ifsfile", keyword_ifsfile, false},
    {"ifs", keyword_ifs, false},
    {"ifs3d", keyword_ifs, false},
    {"tempdir", keyword_tempdir, false},
    {"workdir", keyword_workdir, false},
    {"orgfrmdir", keyword_orgfrmdir, false},
    {"curdir", keyword_curdir, false},
    {"autokey", keyword_autokey, false},
    {"autokeyname", keyword_autokeyname, false},
    {"makemig", keyword_makemig, false},
    {"debugflag", keyword_debugflag, false},
    {"debug", keyword_debugflag, false},
    {"exitmode", keyword_exitmode, false},
    // 3D, stereo and Targa keywords.
    {"3d", keyword_3d, false},
    {"sphere", keyword_sphere, false},
    {"rotation", keyword_rotation, false},
    {"longitude", keyword_longitude, false},
    {"latitude", keyword_latitude, false},
    {"scalexyz", keyword_scalexyz, false},
    {"radius", keyword_radius, false},
    {"roughness", keyword_roughness, false},
    {"waterline", keyword_waterline, false},
    {"filltype", keyword_filltype, false},
    {"perspective", keyword_perspective, false},
    {"xyshift", keyword_xyshift, false},
    {"lightsource", keyword_lightsource, false},
    {"smoothing", keyword_smoothing, false},
    {"transparent", keyword_transparent, false},
    {"preview", keyword_preview, false},
    {"showbox", keyword_showbox, false},
    {"coarse", keyword_coarse, false},
    {"randomize", keyword_randomize, false},
    {"ambient", keyword_ambient, false},
    {"haze", keyword_haze, false},
    {"fullcolor", keyword_fullcolor, false},
    {"usegrayscale", keyword_usegrayscale, false},
    {"targa_overlay", keyword_targa_overlay, false},
    {"brief", keyword_brief, false},
    {"ray", keyword_ray, false},
    {"monitorwidth", keyword_monitorwidth, false},
    {"background", keyword_background, false},
    {"lightname", keyword_lightname, false},
    {"truecolor", keyword_truecolor, false},
    {"truemode", keyword_truemode, false},
    {"stereo", keyword_stereo, false},
    {"interocular", keyword_interocular, false},
    {"converge", keyword_converge, false},
    {"crop", keyword_crop, false},
    {"bright", keyword_bright, false},
    {"xyadjust", keyword_xyadjust, false},
    // Palette, text color and output keywords.
    {"colors", keyword_colors, false},
    {"recordcolors", keyword_recordcolors, false},
    {"maxlinelength", keyword_maxlinelength, false},
    {"comment", keyword_comment, false},
    {"textcolors", keyword_textcolors, false},
    {"cyclerange", keyword_cyclerange, false},
    {"cyclelimit", keyword_cyclelimit, false},
    {"dither", keyword_dither, false},
    {"savetime", keyword_savetime, false},
    {"minstack", keyword_minstack, false},
    {"fastrestore", keyword_fastrestore, false},
    {"askvideo", keyword_askvideo, false},
    {"tplus", keyword_tplus, false},
    {"noninterlaced", keyword_noninterlaced, false},
    {"maxcolorres", keyword_maxcolorres, false},
    {"pixelzoom", keyword_pixelzoom, false},
    {"tweaklzw", keyword_tweaklzw, false},
    {"ramvideo", keyword_ramvideo, false},
    // Orbit, julibrot, sound and printer keywords.
    {"orbitsave", keyword_orbitsave, false},
    {"orbitdelay", keyword_orbitdelay, false},
    {"orbitinterval", keyword_orbitinterval, false},
    {"showdot", keyword_showdot, false},
    {"showorbit", keyword_showorbit, false},
    {"orbitcorners", keyword_orbitcorners, false},
    {"screencoords", keyword_screencoords, false},
    {"orbitdrawmode", keyword_orbitdrawmode, false},
    {"orbitname", keyword_orbitname, false},
    {"3dmode", keyword_3dmode, false},
    {"julibrot3d", keyword_julibrot3d, false},
    {"julibroteyes", keyword_julibroteyes, false},
    {"julibrotfromto", keyword_julibrotfromto, false},
    {"sound", keyword_sound, false},
    {"hertz", keyword_hertz, false},
    {"volume", keyword_volume, false},
    {"attenuate", keyword_attenuate, false},
    {"polyphony", keyword_polyphony, false},
    {"wavetype", keyword_wavetype, false},
    {"attack", keyword_attack, false},
    {"decay", keyword_decay, false},
    {"sustain", keyword_sustain, false},
    {"srelease", keyword_srelease, false},
    {"scalemap", keyword_scalemap, false},
    {"printer", keyword_printer, false},
    {"printfile", keyword_printfile, false},
    {"rleps", keyword_rleps, false},
    {"colorps", keyword_colorps, false},
    {"epsf", keyword_epsf, false},
    {"title", keyword_title, false},
    {"translate", keyword_translate, false},
    {"plotstyle", keyword_plotstyle, false},
    {"halftone", keyword_halftone, false},
    {"linefeed", keyword_linefeed, false},
    {"comport", keyword_comport, false},
};

// Follows the table by itself when rows are added or removed. An alias counts as a row of its own,
// so this is the number of accepted names, not of distinct handlers.
constexpr int row_count = int(sizeof(rows) / sizeof(rows[0]));

} // namespace

// Linear search by exact, case-sensitive comparison: "type" is found, "Type" and "typ" are not.
// Every name in the table is lower case, so the caller has to pass the keyword already lowered.
// The name must be a terminated string, not null, since strcmp reads it at once.
KeywordRow* find_keyword_row(const char* name)
{
    // Taken by reference so that the address returned is that of the table's own row. With a copy,
    // the pointer would dangle after the return and set_keyword_handler would change nothing in
    // the table.
    for (KeywordRow& row : rows)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    // An unknown keyword is an ordinary result, so callers have to test for null before using the
    // row.
    return nullptr;
}

// Swaps the handler of one existing keyword; it cannot add a new one. Keeping the value from
// previous and passing it back in a second call restores the earlier handler.
bool set_keyword_handler(const char* name, KeywordHandler handler, KeywordHandler* previous)
{
    KeywordRow* row = find_keyword_row(name);
    // Leaves before anything is written: on false, *previous still holds whatever the caller had
    // there.
    if (row == nullptr)
        return false;
    // Must come before the assignment below, or the caller would get the new handler back instead
    // of the old one. Null means the caller does not want it.
    if (previous != nullptr)
        *previous = row->handler;
    // Only this row changes; its name and start-up flag stay. An alias is a separate row, so
    // replacing "ifs" leaves "ifs3d" on keyword_ifs until that name is set too.
    row->handler = handler;
    return true;
}

// Tells whether the value of this keyword must keep its letter case. The answer comes from the
// list below alone, so a new keyword that takes a path needs an entry here as well as a row in the
// table, and so does any alias of it.
bool keyword_value_names_file(const char* name)
{
    // Linux file names are case-sensitive: these values reach the file
    // system as given.  (colors and comment keep their case by the frame's
    // own rule.)
    static const char* const file_keywords[] = {
        "filename", "map",      "savename",  "formulafile", "lfile",   "parmfile",  "ifsfile",  "tempdir",
        "workdir",  "orgfrmdir", "autokeyname", "makedoc", "makepar", "lightname", "printfile",
    };
    // Whole names are compared, so "map" matches but "scalemap" does not.
    for (const char* keyword : file_keywords)
        if (std::strcmp(keyword, name) == 0)
            return true;
    // Also the answer for a name that is no keyword at all; false does not show that the keyword
    // exists.
    return false;
}

// The first row of the live table, for callers that walk it. There is no end marker, so a walk has
// to be bounded by keyword_row_count.
KeywordRow* keyword_rows_begin() { return rows; }
int keyword_row_count() { return row_count; }

// Each family adds its routine here.
KeywordDefaultsRoutine const option_default_routines[] = {
    startup_keyword_option_defaults,
    fractal_keyword_option_defaults,
    view_keyword_option_defaults,
    file_keyword_option_defaults,
    threed_keyword_option_defaults,
    palette_keyword_option_defaults,
    orbit_keyword_option_defaults,
    nullptr,
};

// Same families in the same order as the list above, so a new family needs its routine in both.
// Entries go before the nullptr, which is the only sign of the end; a walk that stops there would
// miss anything placed after it.
KeywordDefaultsRoutine const fractal_default_routines[] = {
    startup_keyword_fractal_defaults,
    fractal_keyword_fractal_defaults,
    view_keyword_fractal_defaults,
    file_keyword_fractal_defaults,
    threed_keyword_fractal_defaults,
    palette_keyword_fractal_defaults,
    orbit_keyword_fractal_defaults,
    nullptr,
};
