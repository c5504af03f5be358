#include "files/keyword_rows_startup.h"

#include <cstring>
#include <sys/stat.h>

#include "state/keyword_state.h"
#include "files/startup_args.h"
#include "files/utilities.h"
#include "platform/headless.h"
#include "services/cleanup.h"
#include "services/messages.h"
#include "services/paths.h"
#include "state/run_state.h"

namespace {

// The yes/no rule: 1 or 0, or -1 (refuse) for any other first letter.
int16_t yes_no_value(const KeywordArgument& arg)
{
    return arg.yes_no[0];
}

} // namespace

bool is_existing_directory(const char* path)
{
    struct stat st;
    return path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing directory, copied with a trailing "/".
int16_t directory_setting(KeywordArgument& arg, char* target)
{
    const size_t len = std::strlen(arg.value);
    // The "/" added must fit too.
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    if (len + 1 > size_t(file_name_limit) && arg.value[len - 1] != '/' && arg.value[len - 1] != '\\')
        return refuse_file_argument(arg, "with its final \"/\", " + file_name_too_long());
    if (!is_existing_directory(arg.value))
        return refuse_argument(arg);
    std::strcpy(target, arg.value);
    if (target[len - 1] != '/' && target[len - 1] != '\\')
        std::strcat(target, "/");
    return CHANGE_NOTHING;
}

int16_t keyword_batch(KeywordArgument& arg, int16_t)
{
    int16_t v = yes_no_value(arg);
    if (v < 0)
        return refuse_argument(arg);
    batch = v;
    // A batch run shows its boxes on standard error from here on.
    if (batch != 0) {
        headless::set_batch_mode(true);
        // An argument refused before batch=yes ends the run as one refused
        // after it does: its box (held for a window so far) is shown, and
        // nothing is drawn or written.
        if (argument_refused_at_startup()) {
            show_held_engine_messages();
            batch = 4;
            end_program_cleanup(BATCH_BAD_ARGUMENT);
        }
    }
    return CHANGE_OPTIONS;
}

int16_t keyword_maxhistory(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::maxhistory))
        return refuse_argument(arg);
    maxhistory = arg.first_integer;
    return CHANGE_OPTIONS;
}

int16_t keyword_savename(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    // Honoured in the first start-up run and in parameter entries only, so
    // that "Reset All Options" keeps the name the program has advanced to.
    if (first_time_init || mode == MODE_PAR_ENTRY) {
        // A name that would not fit with the directory it joins is a
        // problem like a missing directory; the name stays.
        const int16_t r = combine_path_names(savename, sizeof savename, arg.value, mode);
        if (r == -1)
            report_missing_directory("savename", arg.value, savename, mode);
        else if (r == -2)
            return refuse_merged_file_name(arg);
    }
    return CHANGE_NOTHING;
}

int16_t keyword_overwrite(KeywordArgument& arg, int16_t)
{
    int16_t v = yes_no_value(arg);
    if (v < 0)
        return refuse_argument(arg);
    overwrite = uint8_t(v);
    return CHANGE_NOTHING;
}

int16_t keyword_warn(KeywordArgument& arg, int16_t)
{
    int16_t v = yes_no_value(arg);
    if (v < 0)
        return refuse_argument(arg);
    overwrite = uint8_t(v ^ 1);
    return CHANGE_NOTHING;
}

int16_t keyword_tempdir(KeywordArgument& arg, int16_t) { return directory_setting(arg, tempdir); }

int16_t keyword_debugflag(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    timing_on = int16_t(arg.first_integer & 1);
    debugflag = int16_t(arg.first_integer & ~1);
    return CHANGE_NOTHING;
}

void startup_keyword_option_defaults()
{
    batch = 0;
    overwrite = 0;
    debugflag = 0;
    timing_on = 0;
}

void startup_keyword_fractal_defaults()
{
    map_specified = 0;
    colours_named = 0;
}
