#include "files/keyword_rows_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "files/color_map_files.h"
#include "files/corner_conversions.h"
#include "files/entry_search.h"
#include "files/help_printer.h"
#include "files/ifs_reader.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_startup.h"
#include "files/keyword_words.h"
#include "files/multi_image_join.h"
#include "state/keyword_state.h"
#include "state/run_state.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "files/parameter_save.h"
#include "files/quoted_names.h"
#include "services/cleanup.h"
#include "services/later_routines.h"
#include "services/machine.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/paths.h"
#include "special/threed_state.h"

int16_t adapter = 0, mono_display = 0;
int16_t afi = 0, textsafe = 0, vesadetect = 0, biospalette = 0, exitnoask = 0;
char image_file_mask[16] = "";
int16_t gif87a = 0;
char formulaname[19] = "", lname[19] = "";
char ifs_name[19] = "";
char workdir[file_name_size] = "";
int16_t orgfrmdir_on = 0;
char orgfrmdir[file_name_size] = "";
int16_t autokey = 0;
char autokeyname[file_name_size] = "auto.key";
int16_t exitmode = 0;
int16_t makepar_mode = 0, makepar_colors_only = 0;

std::string entry_file_path(const char* value)
{
    std::string path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] != '/') {
        const char* parameter_file = parmfile;
        const char* slash = std::strrchr(parameter_file, '/');
        if (slash != nullptr) {
            const std::string beside = std::string(parameter_file, size_t(slash - parameter_file) + 1) + path;
            if (beside.size() < size_t(file_name_size) && is_plain_file(beside))
                return beside;
        }
    }
    return value;
}

namespace {

bool makepar_used = false;   // makepar runs once in a run of the program

int16_t yes_no_into(KeywordArgument& arg, int16_t& target, int16_t mask)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    target = arg.yes_no[0];
    return mask;
}

// A formula, L-system or IFS file named in a parameter entry is taken as
// the entry's writer wrote it: an absolute path as it is, a relative one
// (a bare name too) from the parameter file's directory when it names a
// file there.  Otherwise a path with a directory part is taken as it is
// (the entry search goes on from it), and a bare name as it is, for the
// search of the data files.  Elsewhere the merge of the caller's mode.
int16_t merge_file_setting(char* target, size_t target_size, const char* keyword, const char* value, int16_t mode)
{
    if (mode != MODE_PAR_ENTRY && mode != MODE_STARTUP_ENTRY)
        return merge_path_setting(target, target_size, keyword, value, mode);
    std::string path = entry_file_path(value);
    if (path.size() >= target_size)
        path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') != std::string::npos)
        return merge_path_setting(target, target_size, keyword, path.c_str(), MODE_COMMAND_LINE);
    // A bare name stays bare (the directory of the setting before it is not
    // kept): it is looked for where every data file is.
    if (path.size() >= target_size)
        return -2;
    std::strcpy(target, path.c_str());
    return 0;
}

// With entry_files, a value in a parameter entry is taken as
// merge_file_setting takes it.
int16_t file_setting(KeywordArgument& arg, char* target, size_t size, const char* keyword, int16_t mode,
                     bool entry_files = true)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    const int16_t r = entry_files ? merge_file_setting(target, size, keyword, arg.value, mode)
                                  : merge_path_setting(target, size, keyword, arg.value, mode);
    return r == -2 ? refuse_merged_file_name(arg) : CHANGE_FRACTAL;
}

int16_t entry_name_setting(KeywordArgument& arg, char* target)
{
    if (std::strlen(arg.value) > 18)
        return refuse_argument(arg);
    std::strcpy(target, arg.value);
    return CHANGE_FRACTAL;
}

// A job run with batch=yes ends the program: 0 when it wrote its file.
void end_batch_job(bool written)
{
    if (batch != 0)
        end_program_cleanup(written ? BATCH_SAVED : BATCH_NOT_SAVED);
}

} // namespace

int16_t (*makepar_load_image)(const char*) = load_image_settings_for_makepar;
int16_t (*makepar_write_entry)(const char*, const char*) = makepar_save_entry;
int16_t (*print_help_document)(const char*) = print_help_document_job;
int16_t (*join_piece_images)(int16_t, int16_t) = assemble_multi_image_gif;

void reset_job_routines()
{
    makepar_load_image = load_image_settings_for_makepar;
    makepar_write_entry = makepar_save_entry;
    print_help_document = print_help_document_job;
    join_piece_images = assemble_multi_image_gif;
    makepar_used = false;
}

int16_t keyword_adapter(KeywordArgument& arg, int16_t)
{
    adapter = 5;
    const KeywordWord* w = match_keyword_word(keyword_words::adapter, KeywordWordMatch::whole_value, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    adapter = w->code;
    if (w->flag != 0)
        mono_display = 1;
    return CHANGE_OPTIONS;
}

int16_t keyword_afi(KeywordArgument& arg, int16_t)
{
    if (strncasecmp(arg.value, "8514", 4) == 0 || arg.value[0] == 'y')
        afi = 1;
    return CHANGE_OPTIONS;
}

int16_t keyword_textsafe(KeywordArgument& arg, int16_t)
{
    if (!first_time_init)
        return CHANGE_OPTIONS;
    const KeywordWord* w = match_keyword_word(keyword_words::textsafe, KeywordWordMatch::first_letter, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    textsafe = w->code;
    return CHANGE_OPTIONS;
}

int16_t keyword_vesadetect(KeywordArgument& arg, int16_t) { return yes_no_into(arg, vesadetect, CHANGE_OPTIONS); }
int16_t keyword_biospalette(KeywordArgument& arg, int16_t) { return yes_no_into(arg, biospalette, CHANGE_OPTIONS); }
int16_t keyword_exitnoask(KeywordArgument& arg, int16_t) { return yes_no_into(arg, exitnoask, CHANGE_OPTIONS); }

int16_t keyword_fpu(KeywordArgument& arg, int16_t)
{
    if (std::strcmp(arg.value, "387") != 0)
        return refuse_argument(arg);
    fpu_type = 387;
    return CHANGE_NOTHING;
}

int16_t keyword_makedoc(KeywordArgument& arg, int16_t)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    const char* name = arg.value[0] != '\0' ? arg.value : "kelvaron.doc";
    const bool written = print_help_document(name) == 0;
    end_batch_job(written);
    return CHANGE_OPTIONS;
}

namespace {

// An existing file, or a new one in an existing directory.
bool names_parameter_file(const std::string& name)
{
    if (file_attributes(name.c_str()) >= 0)
        return is_plain_file(name);
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    return is_existing_directory(slash == 0 ? "/" : name.substr(0, slash).c_str());
}

} // namespace

namespace {

// What the command line, its command files and the entries it names gave
// before makepar; kvsetup.ini gives defaults, which count as neither.
bool map_given = false;        // map= or colors=@
bool settings_given = false;   // a keyword of something an entry describes

// Keywords of nothing that an entry describes: the start-up, file, job,
// output, printer and display keywords, and the colours (map, colors).
bool describes_no_setting(const std::string& name)
{
    static const char* const names[] = {
        "batch",     "maxhistory", "adapter",     "afi",        "textsafe",      "vesadetect",  "biospalette",
        "exitnoask", "fpu",        "makedoc",     "makepar",    "filename",      "video",       "map",
        "colors",    "savename",   "overwrite",   "warn",       "gif87a",        "parmfile",    "tempdir",
        "workdir",   "orgfrmdir",  "curdir",      "autokey",    "autokeyname",   "makemig",     "debugflag",
        "debug",     "exitmode",   "recordcolors", "maxlinelength", "comment",   "textcolors",  "dither",
        "savetime",  "minstack",   "fastrestore", "askvideo",   "tplus",         "noninterlaced", "maxcolorres",
        "pixelzoom", "tweaklzw",   "ramvideo",    "orbitsave",  "cyclelimit",    "lightname",   "truecolor",
        "truemode",  "printer",    "printfile",   "rleps",      "colorps",       "epsf",        "title",
        "translate", "plotstyle",  "halftone",    "linefeed",   "comport",
    };
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// The entry's formula, L-system and IFS files where they are found now,
// with parmfile naming the parameter file they were looked for in before
// makepar named the file to write.
void pin_data_entry_files_of(const std::string& parameter_file)
{
    char kept[sizeof parmfile];
    std::memcpy(kept, parmfile, sizeof kept);
    std::snprintf(parmfile, sizeof parmfile, "%s", parameter_file.c_str());
    ::pin_data_entry_files();
    std::memcpy(parmfile, kept, sizeof kept);
}

} // namespace

void note_given_argument(const char* argument, int16_t mode)
{
    if (mode != MODE_COMMAND_LINE && mode != MODE_STARTUP_ENTRY)
        return;
    std::string name;
    const char* p = argument;
    for (; *p != '\0' && (*p != '=' || p == argument); ++p)
        name += char(std::tolower(static_cast<unsigned char>(*p)));
    if (name.size() >= 2 && name.back() == ':')
        name.pop_back();
    // colors="@a map.map" names a map as colors=@"a map.map" does.
    if (name == "map" || (name == "colors" && is_file_keyword_argument(argument)))
        map_given = true;
    else if (!describes_no_setting(name))
        settings_given = true;
}

void set_up_image_for_entry()
{
    const ViewCorners held = view_corners();
    const bool real = bf_math == 0;
    // An entry is drawn afresh: the set-up takes the arithmetic of a new
    // image, not the one a resumable image resumes in.
    const int16_t status = calc_status;
    if (calc_status == 2)
        calc_status = 0;
    neighbours.setup_image_math();
    calc_status = status;
    if (real && bf_math == 0)
        set_view_corners(held);
}

int16_t keyword_makepar(KeywordArgument& arg, int16_t)
{
    // Once it has run, the keyword is no longer recognised in this run.
    const std::string value = arg.value;
    if (makepar_used)
        return refuse_argument(arg);
    // A refusal says why before the argument is reported.
    auto refuse = [&](const std::string& why) {
        show_engine_message(0, ("makepar=" + value + why).c_str());
        return refuse_argument(arg);
    };
    if (value.empty())
        return refuse(" names no parameter file");
    // The entry name follows the last "/", and the text before it must name
    // a parameter file; without "/" the value is the file.
    const size_t slash = value.find_last_of('/');
    const std::string given = slash == std::string::npos ? value : value.substr(0, slash);
    // ".par" is added when the name part has no ".".
    const std::string file = find_extension(given.c_str()) == nullptr ? given + ".par" : given;
    const char* entry = slash == std::string::npos ? nullptr : arg.value + slash + 1;
    if (given.empty())
        return refuse(" names no parameter file before its entry name");
    if (const std::string fault = file_name_fault(file.c_str()); !fault.empty())
        return refuse(": " + fault);
    if (is_existing_directory(given.c_str()))
        return refuse(" names the directory " + given + ", not a parameter file");
    if (!names_parameter_file(file)) {
        if (file_attributes(file.c_str()) >= 0)
            return refuse(": " + file + " is a directory, not a parameter file");
        const size_t end = file.find_last_of('/');
        return refuse(": the directory " + (end == 0 ? std::string("/") : file.substr(0, end)) + " does not exist");
    }
    if (entry != nullptr && std::strlen(entry) > 18)
        return refuse(": the entry name " + std::string(entry) + " is longer than 18 characters");
    // An entry would be written under a name no search finds.
    if (entry != nullptr && entry[0] != '\0')
        if (const char* fault = entry_name_fault(entry))
            return refuse(std::string(": ") + fault);
    if (std::strcmp(restore_name, "./") == 0)
        restore_name[0] = '\0';
    // A map counts when the command line named it; one of kvsetup.ini is
    // a default like the other settings there.
    const bool map_named = map_given && map_file_name[0] != '\0';
    std::string entry_name;
    if (entry != nullptr) {
        entry_name = entry;
    } else if (restore_name[0] != '\0') {
        char name[path_buffer_size];
        path_with_default_dir(name, restore_name);
        entry_name = name;
    } else if (map_named) {
        char name[path_buffer_size];
        path_with_default_dir(name, map_file_name);
        entry_name = name;
    }
    if (entry_name.empty())
        return refuse(" gives no entry name: the entry's name follows the last \"/\" (makepar=" + given + "/name)" +
                      (entry == nullptr ? ", or is that of an image or a map named before makepar" : ""));
    const std::string previous_parmfile = parmfile;
    std::strcpy(parmfile, file.c_str());
    std::snprintf(par_entry_name, sizeof par_entry_name, "%s", entry_name.c_str());
    makepar_mode = 1;
    makepar_used = true;
    if (restore_name[0] != '\0') {
        if (makepar_load_image(restore_name) != 0) {
            // The clean-up frees what the writer would read: nothing is
            // written, and the run ends as a job that wrote nothing.
            std::fprintf(stderr, "makepar: the image %s could not be loaded\n", restore_name);
            end_program_cleanup(BATCH_NOT_SAVED);
        }
        // The entry describes the loaded image at its own size; an entry of
        // the colours alone or of the settings (or an image of no usable
        // size) keeps the current size.
        if (setting_range::image_size.holds(file_xdots) && setting_range::image_size.holds(file_ydots)) {
            xdots = file_xdots;
            ydots = file_ydots;
        }
    } else if (map_named && !settings_given) {
        // A map named alone: the entry of its colours.
        makepar_colors_only = 1;
    } else if (color_state == 0) {
        // The settings given so far, with the colours of the default map
        // unless a palette was given.
        char name[file_name_size];
        std::snprintf(name, sizeof name, "%s", default_color_map_name);
        load_default_colours(name);
    }
    pin_data_entry_files_of(previous_parmfile);
    set_up_image_for_entry();
    const bool written = makepar_write_entry(parmfile, par_entry_name) == 0;
    end_batch_job(written);
    return CHANGE_OPTIONS;
}

int16_t keyword_filename(KeywordArgument& arg, int16_t mode)
{
    const char* v = arg.value;
    // ".ext" is the file mask; "./", "../" and ".\\" begin a path.
    if (v[0] == '.' && v[1] != '/' && v[1] != '\\' && v[1] != '.') {
        if (std::strlen(v) > 4)
            return refuse_argument(arg);
        std::snprintf(image_file_mask, sizeof image_file_mask, "*%s", v);
        return CHANGE_NOTHING;
    }
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    if (mode == MODE_PAR_ENTRY && display_3d == 0)
        return refuse_argument(arg);
    int16_t r = merge_path_setting(restore_name, sizeof restore_name, "filename", v, mode);
    if (r == -2)
        return refuse_merged_file_name(arg);
    if (r == 0) {
        show_file = 0;
    } else if (r > 0) {
        char name[path_buffer_size];
        path_with_default_dir(name, restore_name);
        std::snprintf(browse_name, sizeof browse_name, "%s", name);
    }
    return CHANGE_OPTIONS;
}

int16_t keyword_video(KeywordArgument&, int16_t) { return CHANGE_OPTIONS; }

int16_t keyword_map(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    char previous[sizeof map_file_name];
    std::memcpy(previous, map_file_name, sizeof previous);
    // A path with a directory that an entry names is the file beside the
    // parameter file, or the path as it is, never its name alone in the
    // directory of the map before.
    const bool entry_path = (mode == MODE_PAR_ENTRY || mode == MODE_STARTUP_ENTRY) && std::strpbrk(arg.value, "/\\");
    const std::string value = entry_path ? entry_file_path(arg.value) : std::string(arg.value);
    int16_t r = merge_path_setting(map_file_name, sizeof map_file_name, "map", value.c_str(),
                                   entry_path ? MODE_COMMAND_LINE : mode);
    if (r == -2)
        return refuse_merged_file_name(arg);
    if (r != 0)
        return CHANGE_NOTHING;   // a directory, or a missing one (reported)
    char name[file_name_size];
    std::snprintf(name, sizeof name, "%s", map_file_name);
    if (load_color_map_and_save(name) != 0) {
        // Reported once (an argument of kvsetup.ini with its line): the map
        // named before stays the one to load.  A batch run stops at an
        // argument of its own.
        std::memcpy(map_file_name, previous, sizeof previous);
        if (batch != 0 && mode != MODE_SETUP_INI)
            return refuse_argument(arg);
        return CHANGE_NOTHING;
    }
    colours_named = 1;
    // Stereo glasses draw with it too: their set-up loads it again with the
    // eyes' brightness.
    std::memcpy(glasses_map_name, map_file_name, sizeof glasses_map_name);
    glasses_map_pending = 1;
    return CHANGE_NOTHING;
}

int16_t keyword_gif87a(KeywordArgument& arg, int16_t) { return yes_no_into(arg, gif87a, CHANGE_NOTHING); }

int16_t keyword_formulafile(KeywordArgument& arg, int16_t mode)
{
    forget_bare_name_find(ENTRY_FORMULA);
    return file_setting(arg, formulafile, sizeof formulafile, "formulafile", mode);
}
int16_t keyword_lfile(KeywordArgument& arg, int16_t mode)
{
    forget_bare_name_find(ENTRY_LSYSTEM);
    return file_setting(arg, lfile, sizeof lfile, "lfile", mode);
}
int16_t keyword_parmfile(KeywordArgument& arg, int16_t mode)
{
    forget_bare_name_find(ENTRY_PAR);
    return file_setting(arg, parmfile, sizeof parmfile, "parmfile", mode, false);
}
int16_t keyword_formulaname(KeywordArgument& arg, int16_t) { return entry_name_setting(arg, formulaname); }
int16_t keyword_lname(KeywordArgument& arg, int16_t) { return entry_name_setting(arg, lname); }

int16_t keyword_ifsfile(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    forget_bare_name_find(ENTRY_IFS);
    const int16_t r = merge_file_setting(ifsfile, sizeof ifsfile, "ifsfile", arg.value, mode);
    if (r == -2)
        return refuse_merged_file_name(arg);
    if (r == 0)
        free_ifs_definition();
    return CHANGE_FRACTAL;
}

int16_t keyword_ifs(KeywordArgument& arg, int16_t)
{
    int16_t r = entry_name_setting(arg, ifs_name);
    if (r >= 0)
        free_ifs_definition();
    return r;
}

int16_t keyword_workdir(KeywordArgument& arg, int16_t) { return directory_setting(arg, workdir); }

int16_t keyword_orgfrmdir(KeywordArgument& arg, int16_t)
{
    int16_t r = directory_setting(arg, orgfrmdir);
    if (r >= 0)
        orgfrmdir_on = 1;
    return r;
}

int16_t keyword_curdir(KeywordArgument& arg, int16_t) { return yes_no_into(arg, curdir, CHANGE_NOTHING); }

int16_t keyword_autokey(KeywordArgument& arg, int16_t)
{
    const KeywordWord* w = match_keyword_word(keyword_words::autokey, KeywordWordMatch::whole_value, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    autokey = w->code;
    return CHANGE_NOTHING;
}

int16_t keyword_autokeyname(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    if (merge_path_setting(autokeyname, sizeof autokeyname, "autokeyname", arg.value, mode) == -2)
        return refuse_merged_file_name(arg);
    return CHANGE_NOTHING;
}

int16_t keyword_makemig(KeywordArgument& arg, int16_t)
{
    // Columns and rows of pieces, each named by one character.
    if (arg.field_count != 2 || !all_integers_within(arg, setting_range::makemig))
        return refuse_argument(arg);
    const bool written = join_piece_images(arg.integer_values[0], arg.integer_values[1]) == 0;
    end_batch_job(written);
    return CHANGE_NOTHING;
}

int16_t keyword_exitmode(KeywordArgument& arg, int16_t)
{
    // A hexadecimal number, nothing else.
    const char* v_text = arg.value;
    if (v_text[0] == '\0' || std::strspn(v_text, "0123456789abcdef") != std::strlen(v_text))
        return refuse_argument(arg);
    unsigned long v = std::strtoul(v_text, nullptr, 16);
    exitmode = int16_t(v & 0xFF);
    return CHANGE_NOTHING;
}

void file_keyword_option_defaults()
{
    map_given = false;
    settings_given = false;
    std::strcpy(restore_name, "./");
    show_file = 1;
    image_file_mask[0] = '\0';
    gif87a = 0;
    std::strcpy(formulafile, "kelvaron.frm");
    formulaname[0] = '\0';
    std::strcpy(lfile, "kelvaron.l");
    lname[0] = '\0';
    std::strcpy(ifsfile, "kelvaron.ifs");
    ifs_name[0] = '\0';
    free_ifs_definition();
    std::strcpy(parmfile, "kelvaron.par");
    par_entry_name[0] = '\0';
    for (auto& slot : par_comments)
        slot[0] = '\0';
    workdir[0] = '\0';
    orgfrmdir_on = 0;
    orgfrmdir[0] = '\0';
    curdir = 0;
}

void file_keyword_fractal_defaults() {}
