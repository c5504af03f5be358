#include "shell/engine_loop.h"
#include "shell/ini_settings.h"
#include "shell/zoom_big.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "files/color_map_files.h"
#include "files/keyword_frame.h"
#include "files/gif_reader.h"
#include "state/keyword_state.h"
#include "files/startup_args.h"
#include "state/formula_state.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/cleanup.h"
#include "shell/cycling.h"
#include "shell/dialogs/threed_dialogs.h"
#include "shell/deferred_commands.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "shell/events.h"
#include "shell/file_dispatch.h"
#include "services/later_routines.h"
#include "services/machine.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "shell/startup.h"
#include "files/keyword_rows_3d.h"
#include "special/threed_state.h"

DeferredCommand deferred_command;

int16_t selectable_types[MAX_SELECTABLE_TYPES];
int16_t selectable_type_count = 0;

char dialog_file_name[file_name_size] = "Kelv001";
int16_t calc_window_left = 0, calc_window_right = 0, calc_window_top = 0, calc_window_bottom = 0;
double saved_view_corners[6] = {};
int16_t compare_mode = 0;
int16_t julia_view_saved = 0;
int16_t display_state_words[2] = {0, 0};
double image_width_span = 0.0, image_height_span = 0.0;
float image_aspect_ratio = 0.75f;

namespace {

std::vector<std::string> kept_arguments;

constexpr int16_t PLASMA_TYPE = 7;
constexpr uint16_t HISTORY_RECORD_BYTES = 1352;

// Image re-derived from the pixel window: the corners of the part of the
// image the window covers (extended precision), third corner dropped.  The
// whole image keeps its corners (the products and quotients would only cut
// their last bits, and a corner far smaller than the span, such as a ymax
// of 1e-30 over -1.5, would be lost in the sum).
void rederive_corners_from_window()
{
    int16_t left = std::max<int16_t>(0, std::min(calc_window_left, calc_window_right));
    int16_t right = std::min<int16_t>(int16_t(xdots - 1), std::max(calc_window_left, calc_window_right));
    int16_t top = std::max<int16_t>(0, std::min(calc_window_top, calc_window_bottom));
    int16_t bottom = std::min<int16_t>(int16_t(ydots - 1), std::max(calc_window_top, calc_window_bottom));
    long double d = xdots - 1;
    long double e = ydots - 1;
    long double xmin = view_xmin, xmax = view_xmax, ymin = view_ymin, ymax = view_ymax;
    const bool whole = left == 0 && right == xdots - 1 && top == 0 && bottom == ydots - 1;
    if (d > 0 && !whole) {
        view_xmin = double(xmin + (xmax - xmin) * left / d);
        view_xmax = double(xmin + (xmax - xmin) * right / d);
    }
    if (e > 0 && !whole) {
        view_ymin = double(ymin + (ymax - ymin) * (e - bottom) / e);
        view_ymax = double(ymin + (ymax - ymin) * (e - top) / e);
    }
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
    if (bf_math != 0)
        window_corners_big(left, right, top, bottom);
    reset_calc_window();
}

void show_free_space_reports()
{
    char text[80];
    std::snprintf(text, sizeof text, " %d bytes of free stack space", int(stack_bytes_free()));
    show_engine_message(0, text);
    // The largest block the local heap gives, trying sizes from 0x8000 down.
    unsigned size = 0x8000;
    for (; size > 0; size >>= 1) {
        HLOCAL block = LocalAlloc(0, UINT(size));
        if (block != 0) {
            LocalFree(block);
            break;
        }
    }
    std::snprintf(text, sizeof text, " %u NEAR bytes free", size);
    show_engine_message(0, text);
}

void allocate_history_ring()
{
    if (history_ring != 0 || maxhistory <= 0)
        return;
    while ((history_ring = alloc_handle(HISTORY_RECORD_BYTES, maxhistory, 2, 1)) == 0) {
        --maxhistory;
        if (maxhistory <= 0)
            break;
    }
}

// A named image shown whole from its file (complete when saved, or a file
// without calculation state); the calculation start clears calc_status
// before the display, so this remembers it.
bool displayed_image_complete = false;

// Ends a batch run once its image is done: saved (0) or not (3).
[[noreturn]] void finish_batch_run()
{
    int16_t status = BATCH_NOT_SAVED;
    if (displayed_image_complete)
        calc_status = 4;   // saved again as the complete image it is
    if (calc_status == 4 && save_batch_image(savename) == 0)
        status = BATCH_SAVED;
    neighbours.help_close();
    end_program_cleanup(status);
}

enum class Step { OuterTop, CalcStart, InnerLoop };

} // namespace

void keep_command_line(int argc, char** argv)
{
    kept_arguments.assign(argv, argv + argc);
}

int16_t process_command_line()
{
    std::vector<std::string> args = kept_arguments;
    if (args.empty())
        args.emplace_back();
    args[0] = "pelgrave";
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int16_t count = int16_t(std::min<size_t>(args.size(), 32767));
    return process_startup_arguments(count, pointers.data());
}

int compare_type_names(const void* a, const void* b)
{
    const char* x = fractalspecific[*static_cast<const int16_t*>(a)].name;
    const char* y = fractalspecific[*static_cast<const int16_t*>(b)].name;
    for (int k = 0; k < 110; ++k) {
        signed char cx = static_cast<signed char>(x[k]);
        signed char cy = static_cast<signed char>(y[k]);
        if (cx < cy)
            return -1;
        if (cx > cy)
            return 1;
        if (cx == 0)
            return 0;
    }
    return 0;
}

void build_selectable_types()
{
    selectable_type_count = 0;
    for (int16_t i = 0; fractalspecific[i].name != nullptr; ++i) {
        const FractalTypeEntry& row = fractalspecific[i];
        if (row.name[0] != '*' && (row.fractal_flags & FT_LISTED) != 0 &&
            selectable_type_count < MAX_SELECTABLE_TYPES)
            selectable_types[selectable_type_count++] = i;
    }
    std::qsort(selectable_types, size_t(selectable_type_count), sizeof(int16_t), compare_type_names);
}

void reset_calc_window()
{
    calc_window_left = 0;
    calc_window_right = int16_t(xdots - 1);
    calc_window_top = 0;
    calc_window_bottom = int16_t(ydots - 1);
}

int16_t row_to_3d(uint8_t* pixels, int16_t length)
{
    return neighbours.threed_transform_row(pixels, length);
}

int16_t compare_row_output(uint8_t* pixels, int16_t length)
{
    // Nothing sets compare_mode, so no path binds this output; it compares
    // a decoded image with the bitmap and logs the differences in "cmperr".
    static FILE* log = nullptr;
    static int errors = 0;
    if (log == nullptr)
        log = file_open("cmperr", batch != 0 ? "a" : "w");
    int16_t row = row_output_counter++;
    if (row == 0)
        errors = 0;
    if (potential_16bit != 0) {
        if (row & 1)
            return 0;
        row = int16_t(row / 2);
    }
    for (int16_t col = 0; col < length && col < xdots; ++col) {
        int16_t old_color = dib_get_pixel(col, row);
        int16_t new_color = pixels[col];
        if (old_color == new_color) {
            write_pixel_hook(col, row, 0);
            continue;
        }
        if (old_color == 0)
            write_pixel_hook(col, row, 1);
        ++errors;
        if (batch == 0 && log != nullptr)
            std::fprintf(log, "#%5d col %3d row %3d old %3d new %3d\n", errors, col, row, old_color, new_color);
    }
    if (row == ydots - 1 && batch != 0 && log != nullptr) {
        char date[25];
        format_date_text(calendar_seconds(), date);
        std::fprintf(log, "%s compare to %s has %5d errs\n", date, restore_name, errors);
    }
    if (log != nullptr)
        std::fflush(log);
    return 0;
}

int16_t run_engine_loop()
{
    // ---- Prologue ----
    end_of_image_routine = nullptr;
    build_selectable_types();

    // The boxes of the start-up processing (a refused argument, a missing
    // file) wait for the display, and then show one by one, in order,
    // before the first image.
    hold_engine_messages();
    process_command_line();
    // Keywords of the command line and kvsetup.ini reach the first image.
    maxiter_setting = maxiter;
    // A batch run keeps the headless display and shows its boxes on
    // standard error; otherwise the interactive display comes now.
    if (batch != 0)
        headless::set_batch_mode(true);
    else {
        neighbours.attach_display();
        display_attached = 1;
    }
    show_settings_messages();
    show_held_engine_messages();

    load_start_up_colours();
    restore_default_palette();

    settings_version = program_version;
    release = program_version;
    // distest is left as the defaults and the arguments made it: clearing it
    // here would drop an estimator given on the command line or in kvsetup.ini.
    keyboard_check_interval = cpu_type == 386 ? 80 : 30;
    calc_status = -1;
    dot_mode = 1;
    display_state_words[0] = display_state_words[1] = 1;
    std::strcpy(dialog_file_name, "Kelv001");

    if (show_file != 0) {
        std::strcpy(restore_name, dialog_file_name);
    } else {
        const char* slash = std::strrchr(restore_name, '/');
        const char* name = slash != nullptr ? slash + 1 : restore_name;
        if (std::strchr(name, '.') == nullptr && std::strlen(restore_name) + 4 < sizeof restore_name)
            std::strcat(restore_name, ".gif");
        std::strcpy(dialog_file_name, restore_name);
        load_requested = 1;
    }

    if (debugflag == 17500)
        rebuild_base_title();
    if (debugflag == 10000)
        show_free_space_reports();
    if (debugflag == 70)
        fpu_type = 0;

    allocate_history_ring();

    // A batch run shows no help: a help file that is missing or damaged is
    // said when the help is asked for (makedoc), not at every start.
    if (batch != 0)
        ++engine_messages_quiet;
    neighbours.help_open();
    if (batch != 0)
        --engine_messages_quiet;
    quit_requested = 0;
    if (debugflag == 23232)
        wait_for_event();
    if (quit_requested != 0) {
        neighbours.help_close();
        return 0;
    }

    Step step = Step::OuterTop;
    for (;;) {
        if (step == Step::OuterTop) {
            reinit_requested = 0;
            for (int k = 0; k < 4; ++k)
                if (param_values[k] == UNSET_REAL)
                    param_values[k] = current_type_entry->param_default[k];
            julia_view_saved = 0;
            if (view_xmin > view_xmax)
                std::swap(view_xmin, view_xmax);
            if (view_ymin > view_ymax)
                std::swap(view_ymin, view_ymax);
            reset_calc_window();
            file_xdots = xdots;
            file_ydots = ydots;
            file_colors = color_count;
            step = Step::CalcStart;
        }

        if (step == Step::CalcStart) {
            calc_requested = resume_requested = orbit_requested = 0;
            set_title_state(1);
            const int16_t status_before_start = calc_status;
            displayed_image_complete = false;
            restore_unfinished = 0;
            calc_status = calc_status == -99 ? 2 : 0;
            maxiter = maxiter_setting;
            if (color_count == 2 && (fractal_type == PLASMA_TYPE || drawing_mode == 'b'))
                color_count = 16;
            and_color = int16_t(color_count - 1);

            rederive_corners_from_window();

            if (calc_status != 2 && overlay_active == 0) {
                if (setup_image_buffer(1) == 0) {
                    show_engine_message(0, "Can't free and re-allocate the image");
                    neighbours.help_close();
                    return 0;
                }
            }
            if (map_specified != 0 || saved_palette_pending != 0) {
                std::memcpy(color_palette, saved_palette, sizeof color_palette);
                apply_palette(0, 1);
                saved_palette_pending = 0;
                map_specified = 0;
            }

            image_width_span = double(xdots - 1);
            image_height_span = double(ydots - 1);
            image_aspect_ratio = float(ydots) / float(xdots);
            neighbours.setup_image_math();
            fixed_shift_less1 = int16_t(fixed_shift - 1);

            saved_view_corners[0] = view_xmin;
            saved_view_corners[1] = view_xmax;
            saved_view_corners[2] = view_ymin;
            saved_view_corners[3] = view_ymax;
            saved_view_corners[4] = view_x3rd;
            saved_view_corners[5] = view_y3rd;
            if (bf_math != 0)
                save_corners_big();
            neighbours.history_save();

            bool calculate = true;
            if (load_requested != 0) {
                step = Step::InnerLoop;
                continue;
            }
            if (show_file == 0) {
                // Display the image file.
                if (threed_mode != 0)
                    row_output_hook = row_to_3d;
                else if (targa16_input >= 1)
                    row_output_hook = neighbours.tga16_row_output;
                else if (compare_mode != 0)
                    row_output_hook = compare_row_output;
                else if (potential_16bit != 0) {
                    disk_video_start();
                    row_output_hook = neighbours.gif_out_row_potential16;
                } else
                    row_output_hook = dib_out_line;
                int16_t r = neighbours.run_stereo_passes(targa16_input != 0 ? neighbours.read_tga16_image
                                                                            : neighbours.gif_read_image);
                // A restore that an event interrupted shows its rows so far:
                // an image not finished, which cannot go on; the saved one
                // is recorded as no finished image.  A failed one is none.
                const bool interrupted = r != 0 && targa16_input == 0 && gif_read_interrupted();
                if (r == 0) {
                    sound_alert(0);
                    displayed_image_complete = status_before_start == 4 || status_before_start == 0;
                } else {
                    calc_status = interrupted ? 3 : -1;
                    restore_unfinished = interrupted ? 1 : 0;
                }
                show_file = 1;
                if (batch == 1 && calc_status == 2)
                    batch = -1;
                calculate = calc_status == 2;
                // A file recorded as no finished image (a restore interrupted
                // before it was saved) is drawn again from its settings.  So
                // is, in a batch run, which saves finished images only, an
                // image saved while it was drawn, which cannot go on.
                const bool unfinished_record = status_before_start == -1;
                const bool saved_while_drawn = status_before_start == 1 || status_before_start == 3;
                if (r == 0 && threed_mode == 0 && (unfinished_record || (batch != 0 && saved_while_drawn)))
                    calculate = true;
            }
            if (calculate) {
                calculating = 1;
                keyboard_check_countdown = 30;
                if (neighbours.compute_image() == 0)
                    sound_alert(0);
                calculating = 0;
            }

            overlay_active = 0;
            threed_mode = 0;
            pending_zoom_factor = 0.0;
            if (poll_events() == 0) {
                if (batch != 0)
                    finish_batch_run();
                repaint_image();
                sound_alert(3);
                set_title_state(0);
                wait_for_event();
            }
            set_title_state(0);
            step = Step::InnerLoop;
        }

        // ---- Inner loop: the flags in this order on every pass ----
        for (;;) {
            if (command_pending != 0) {
                command_pending = 0;
                run_deferred_command();
                if (poll_events() == 0)
                    resume_requested = 1;
            }
            if (quit_requested != 0) {
                neighbours.help_close();
                return 0;
            }
            if (starfield_requested != 0) {
                starfield_requested = 0;
                set_title_state(4);
                neighbours.make_starfield();
                set_title_state(0);
                repaint_image();
            }
            if (load_requested != 0) {
                std::strcpy(restore_name, dialog_file_name);
                show_file = 1;
                load_requested = calc_requested = 0;
                overlay_active = (overlay_requested != 0 || overlay_3d >= 1) ? 1 : 0;
                threed_mode = (threed_requested != 0 || display_3d >= 1) ? 1 : 0;
                const bool loaded = neighbours.load_image_file() >= 0;
                if (loaded) {
                    reset_calc_window();
                    maxiter_setting = maxiter;
                    show_file = 0;
                    row_output_counter = 0;
                    calc_requested = 1;
                    if (calc_status == 2)
                        calc_status = -99;
                } else {
                    // The image shown stays as it was: the next image does
                    // not start as an overlay or a 3D transform of it.
                    overlay_active = threed_mode = 0;
                }
                threed_open_load_served(!loaded && threed_requested != 0);
                overlay_requested = threed_requested = 0;
            }
            if (save_requested != 0) {
                std::strcpy(restore_name, dialog_file_name);
                if (restore_name[0] != '\0')
                    neighbours.save_image();
                save_requested = 0;
                if (calc_status == 2) {
                    calc_status = -99;
                    calc_requested = 1;
                }
            }
            if (print_requested != 0) {
                neighbours.print_image();
                print_requested = 0;
            }
            if (cycling_active != 0)
                cycle_colors();
            if (reinit_requested == 2) {
                process_command_line();
                maxiter_setting = maxiter;
            }
            if (reinit_requested != 0) {
                step = Step::OuterTop;
                break;
            }
            if (calc_requested != 0) {
                step = Step::CalcStart;
                break;
            }
            if (resume_requested != 0 && calc_status == 2) {
                calc_status = -99;
                calc_requested = 1;
                step = Step::CalcStart;
                break;
            }
            // A resume request with nothing to resume (a complete image, or
            // one that cannot go on) is dropped here: kept, it would count as
            // an event in every later poll on an empty queue and cut short
            // the next save or restore.
            resume_requested = 0;
            wait_for_event();
        }
    }
}
