#include "files/keyword_table.h"

#include <cstring>

#include "files/keyword_rows_fractal.h"
#include "files/keyword_rows_startup.h"

namespace {

KeywordRow rows[] = {
    // Fractal, view and coloring keywords.
    {"type", nullptr, false},
    {"params", nullptr, false},
    {"function", nullptr, false},
    {"corners", nullptr, false},
    {"center-mag", nullptr, false},
    {"viewwindows", nullptr, false},
    {"aspectdrift", nullptr, false},
    {"virtual", nullptr, false},
    {"maxiter", keyword_maxiter, false},
    {"iterincr", nullptr, false},
    {"inside", nullptr, false},
    {"outside", nullptr, false},
    {"fillcolor", nullptr, false},
    {"proximity", nullptr, false},
    {"bailout", nullptr, false},
    {"bailoutest", nullptr, false},
    {"symmetry", nullptr, false},
    {"periodicity", nullptr, false},
    {"potential", nullptr, false},
    {"float", nullptr, false},
    {"passes", nullptr, false},
    {"biomorph", nullptr, false},
    {"decomp", nullptr, false},
    {"distest", keyword_distest, false},
    {"invert", nullptr, false},
    {"finattract", nullptr, false},
    {"nobof", nullptr, false},
    {"olddemmcolors", nullptr, false},
    {"logmap", nullptr, false},
    {"logmode", nullptr, false},
    {"ranges", nullptr, false},
    {"initorbit", nullptr, false},
    {"miim", nullptr, false},
    {"rseed", nullptr, false},
    {"release", keyword_release, false},
    {"reset", nullptr, false},
    {"bfdigits", nullptr, false},
    {"mathtolerance", nullptr, false},
    {"ismand", nullptr, false},
    // Start-up keywords (refused in a parameter entry).
    {"batch", keyword_batch, true},
    {"maxhistory", keyword_maxhistory, true},
    {"adapter", nullptr, true},
    {"afi", nullptr, true},
    {"textsafe", nullptr, true},
    {"vesadetect", nullptr, true},
    {"biospalette", nullptr, true},
    {"exitnoask", nullptr, true},
    {"fpu", nullptr, true},
    {"makedoc", nullptr, true},
    {"makepar", nullptr, true},
    // File and job keywords.
    {"filename", nullptr, false},
    {"video", nullptr, false},
    {"map", nullptr, false},
    {"savename", keyword_savename, false},
    {"overwrite", keyword_overwrite, false},
    {"warn", keyword_warn, false},
    {"gif87a", nullptr, false},
    {"formulafile", nullptr, false},
    {"lfile", nullptr, false},
    {"parmfile", nullptr, false},
    {"formulaname", nullptr, false},
    {"lname", nullptr, false},
    {"ifsfile", nullptr, false},
    {"ifs", nullptr, false},
    {"ifs3d", nullptr, false},
    {"tempdir", keyword_tempdir, false},
    {"workdir", nullptr, false},
    {"orgfrmdir", nullptr, false},
    {"curdir", nullptr, false},
    {"autokey", nullptr, false},
    {"autokeyname", nullptr, false},
    {"makemig", nullptr, false},
    {"debugflag", keyword_debugflag, false},
    {"debug", keyword_debugflag, false},
    {"exitmode", nullptr, false},
    // 3D, stereo and Targa keywords.
    {"3d", nullptr, false},
    {"sphere", nullptr, false},
    {"rotation", nullptr, false},
    {"longitude", nullptr, false},
    {"latitude", nullptr, false},
    {"scalexyz", nullptr, false},
    {"radius", nullptr, false},
    {"roughness", nullptr, false},
    {"waterline", nullptr, false},
    {"filltype", nullptr, false},
    {"perspective", nullptr, false},
    {"xyshift", nullptr, false},
    {"lightsource", nullptr, false},
    {"smoothing", nullptr, false},
    {"transparent", nullptr, false},
    {"preview", nullptr, false},
    {"showbox", nullptr, false},
    {"coarse", nullptr, false},
    {"randomize", nullptr, false},
    {"ambient", nullptr, false},
    {"haze", nullptr, false},
    {"fullcolor", nullptr, false},
    {"usegrayscale", nullptr, false},
    {"targa_overlay", nullptr, false},
    {"brief", nullptr, false},
    {"ray", nullptr, false},
    {"monitorwidth", nullptr, false},
    {"background", nullptr, false},
    {"lightname", nullptr, false},
    {"truecolor", nullptr, false},
    {"truemode", nullptr, false},
    {"stereo", nullptr, false},
    {"interocular", nullptr, false},
    {"converge", nullptr, false},
    {"crop", nullptr, false},
    {"bright", nullptr, false},
    {"xyadjust", nullptr, false},
    // Palette, text color and output keywords.
    {"colors", nullptr, false},
    {"recordcolors", nullptr, false},
    {"maxlinelength", nullptr, false},
    {"comment", nullptr, false},
    {"textcolors", nullptr, false},
    {"cyclerange", nullptr, false},
    {"cyclelimit", nullptr, false},
    {"dither", nullptr, false},
    {"savetime", nullptr, false},
    {"minstack", nullptr, false},
    {"fastrestore", nullptr, false},
    {"askvideo", nullptr, false},
    {"tplus", nullptr, false},
    {"noninterlaced", nullptr, false},
    {"maxcolorres", nullptr, false},
    {"pixelzoom", nullptr, false},
    {"tweaklzw", nullptr, false},
    {"ramvideo", nullptr, false},
    // Orbit, julibrot, sound and printer keywords.
    {"orbitsave", nullptr, false},
    {"orbitdelay", nullptr, false},
    {"orbitinterval", nullptr, false},
    {"showdot", nullptr, false},
    {"showorbit", nullptr, false},
    {"orbitcorners", nullptr, false},
    {"screencoords", nullptr, false},
    {"orbitdrawmode", nullptr, false},
    {"orbitname", nullptr, false},
    {"3dmode", nullptr, false},
    {"julibrot3d", nullptr, false},
    {"julibroteyes", nullptr, false},
    {"julibrotfromto", nullptr, false},
    {"sound", nullptr, false},
    {"hertz", nullptr, false},
    {"volume", nullptr, false},
    {"attenuate", nullptr, false},
    {"polyphony", nullptr, false},
    {"wavetype", nullptr, false},
    {"attack", nullptr, false},
    {"decay", nullptr, false},
    {"sustain", nullptr, false},
    {"srelease", nullptr, false},
    {"scalemap", nullptr, false},
    {"printer", nullptr, false},
    {"printfile", nullptr, false},
    {"rleps", nullptr, false},
    {"colorps", nullptr, false},
    {"epsf", nullptr, false},
    {"title", nullptr, false},
    {"translate", nullptr, false},
    {"plotstyle", nullptr, false},
    {"halftone", nullptr, false},
    {"linefeed", nullptr, false},
    {"comport", nullptr, false},
};

constexpr int row_count = int(sizeof(rows) / sizeof(rows[0]));

} // namespace

KeywordRow* find_keyword_row(const char* name)
{
    for (KeywordRow& row : rows)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

bool set_keyword_handler(const char* name, KeywordHandler handler, KeywordHandler* previous)
{
    KeywordRow* row = find_keyword_row(name);
    if (row == nullptr)
        return false;
    if (previous != nullptr)
        *previous = row->handler;
    row->handler = handler;
    return true;
}

KeywordRow* keyword_rows_begin() { return rows; }
int keyword_row_count() { return row_count; }

// Each family adds its routine here.
KeywordDefaultsRoutine const option_default_routines[] = {
    startup_keyword_option_defaults,
    fractal_keyword_option_defaults,
    nullptr,
};

KeywordDefaultsRoutine const fractal_default_routines[] = {
    startup_keyword_fractal_defaults,
    fractal_keyword_fractal_defaults,
    nullptr,
};
