#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "spine_test_support.h"

#include "formulas/type_table.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/memory_manager.h"
#include "services/palette.h"
#include "shell/dialogs/threed_dialogs.h"

namespace spine_test {

namespace {

TestCalculation calculation;
std::vector<int> commands;
void (*original_title)(int16_t) = nullptr;

void no_routine() {}
void quiet_title(int16_t) {}
void record_command(uint16_t command) { commands.push_back(command); }
void tolerate_unscripted_wait(const char*, const char*) {}

const std::string& empty_config_dir()
{
    // Created on the first call and kept until the process ends, so the resets share one
    // directory.
    static TempDir dir;
    return dir.path();
}

} // namespace

TestCalculation& test_calculation() { return calculation; }
int16_t run_test_calculation() { return calculation.run(); }
std::vector<int>& other_commands() { return commands; }

void reset_program_state()
{
    // Handles are freed before reset_memory runs, and zeroed so that the next reset does not free
    // them again.
    if (history_ring != 0) {
        free_handle(history_ring);
        history_ring = 0;
    }
    for (int16_t* handle : {&gene_table_handle, &gene_save_handle}) {
        if (*handle != 0)
            free_handle(*handle);
        *handle = 0;
    }
    headless::reset();
    script::reset();
    reset_window_manager();
    reset_memory();
    image_bits = nullptr;
    work_buffer = nullptr;
    work_buffer_handle = 0;
    icon_bits = 0;
    set_win_flags(0);
    set_display_colors(256);
    clear_test_environment();
    // Must follow clear_test_environment; an empty directory keeps the settings of the user's own
    // account out of the tests.
    set_test_environment("XDG_CONFIG_HOME", empty_config_dir().c_str());
    display::set_unscripted_wait_handler(tolerate_unscripted_wait);

    reset_neighbour_services();
    // These assignments come after reset_neighbour_services so that they replace the hooks it sets
    // up.
    neighbours.compute_image = run_test_calculation;
    neighbours.setup_image_math = no_routine;
    neighbours.history_save = no_routine;
    neighbours.help_open = no_routine;
    neighbours.help_close = no_routine;
    neighbours.run_other_command = record_command;
    neighbours.evolver_start_values = no_routine;
    neighbours.browser_start_values = no_routine;
    neighbours.text_window_init = no_routine;
    neighbours.reset_delay_calibration = no_routine;
    if (original_title == nullptr)
        original_title = set_title_state;
    set_title_state = quiet_title;

    calculation = TestCalculation{};
    calculation.on_complete = post_exit;
    commands.clear();

    command_pending = calc_requested = reinit_requested = resume_requested = quit_requested = 0;
    save_requested = print_requested = load_requested = cycling_active = starfield_requested = 0;
    orbit_requested = 0;
    poll_mode = 1;
    zoom_dragging = zoom_box_shown = 0;
    text_window_state = 0;
    screen_stack_depth = -1;
    deferred_command = DeferredCommand{};
    destroyed_window = 0;

    first_time_init = 1;
    batch = 0;
    debugflag = 0;
    timing_on = 0;
    maxhistory = 10;
    maxiter = 150;
    maxiter_setting = 150;
    distest_value = 0;
    release = 2004;
    for (double& p : param_values)
        p = 0.0;
    // The third corner equals (xmin, ymin), which makes the view unskewed: 4.0 wide and 3.0 high.
    view_xmin = -2.5;
    view_xmax = 1.5;
    view_ymin = -1.5;
    view_ymax = 1.5;
    view_x3rd = -2.5;
    view_y3rd = -1.5;
    fractal_type = 0;
    // Has to stay in step with fractal_type, here entry 0.
    current_type_entry = &fractalspecific[0];
    // No image yet; a leftover 2 would let the test calculation resume.
    calc_status = -1;
    map_specified = 0;
    saved_palette_pending = 0;
    show_file = 1;
    std::strcpy(restore_name, "./");
    std::strcpy(map_file_name, "");
    overlay_active = threed_mode = 0;
    threed_open_load_served(false);   // 3D dialogs of a test whose load never came
}

int run_program(std::vector<std::string> args)
{
    args.insert(args.begin(), "pelgrave");
    // Pointers are taken after the insertion, which may move the strings; args outlives the
    // WinMain call.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    keep_command_line(int(argv.size()), argv.data());
    return WinMain(1, 0, "", SW_SHOWNORMAL);
}

void post_exit()
{
    // Posted rather than sent, so the calculation returns before the loop handles the exit.
    PostMessage(main_window, WM_COMMAND, 105, 0);
}

} // namespace spine_test
