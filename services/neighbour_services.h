// Routines of the program's other parts that the shell's start-up, engine
// loop and command executor, and the services' clean-up, call, held as
// pointers in one table.  The table is declared here, below the parts it
// reaches; its defaults, the real bodies, are bound above, in
// shell/neighbour_services.cpp, and tests install fixtures:
//     neighbours.compute_image = my_test_calculation;
//     ... ;
//     reset_neighbour_services();   // back to the defaults
#pragma once
#include <cstdint>
#include <cstdio>

using RowOutputRoutine = int16_t (*)(uint8_t* pixels, int16_t length);
using ImageReader = int16_t (*)();

struct NeighbourServices {
    // ---- Calculation engine ----
    // Computes the image: 0 complete, non-zero interrupted or failed (it
    // leaves calc_status 2, 3 or 4).  Default: the engine's compute_image.
    int16_t (*compute_image)();
    // Pixel steps and the choice of arithmetic for the image about to start
    // (default: the engine's setup_image_math).
    void (*setup_image_math)();

    // ---- Parameters, image files and help ----
    // Finds an entry (kind 0 parameter, 1 formula, 2 L-system, 3 IFS);
    // 0 with the stream standing at the entry, -1 after its message.
    int16_t (*find_file_entry)(char* file_name, const char* entry, FILE** stream, int16_t kind);
    // The release fix-ups after keywords changed fractal settings.
    void (*compat_fixups_bailout)();
    void (*compat_fixups_params)();
    void (*compat_fixups_flags)();
    // Stores the image settings in the history ring unless they equal the
    // newest record.
    void (*history_save)();
    // Opens and checks the engine's help file / closes it.
    void (*help_open)();
    void (*help_close)();
    // Writes the image as a GIF file; 0 saved, non-zero not saved.
    int16_t (*save_image_file)(char* name);
    // Decoders that deliver rows through row_output_hook; 0 or -1.
    int16_t (*gif_read_image)();
    int16_t (*read_tga16_image)();
    // Row outputs of the 16-bit Targa reader and the 16-bit potential file.
    int16_t (*tga16_row_output)(uint8_t* pixels, int16_t length);
    int16_t (*gif_out_row_potential16)(uint8_t* pixels, int16_t length);

    // ---- Orbits, L-systems, 3D ----
    int16_t (*threed_transform_row)(uint8_t* pixels, int16_t length);
    // Displays the image file with the decoder (once, or once per eye);
    // 0 displayed, non-zero not.  Default: special/stereo_passes.h.
    int16_t (*run_stereo_passes)(ImageReader decoder);

    // ---- Option screens ----
    void (*make_starfield)();

    // ---- Shell routines built later ----
    // Attaches the interactive display once the first start-up processing
    // knows that this is no batch run (default: the headless display stays).
    void (*attach_display)();
    // Loads image_file_name (restore, 3D, overlay); 0 or more loaded.
    int16_t (*load_image_file)();
    // Saves the image to image_file_name as GIF or BMP.
    void (*save_image)();
    void (*print_image)();
    // Colour cycling; returns when cycling stops.
    void (*cycle_colors)();
    // Runs the command in DeferredCommand that this build does not serve
    // itself (the default reports "not available in this build: command N").
    void (*run_other_command)(uint16_t command);
    // The text window's key reader: 1 waits for a key and removes it, 0 peeks;
    // the key code (27 when the window was closed).
    int16_t (*text_poll_key)(int16_t wait);
    // Start-up routines: the text window's class and objects (for the main
    // window and its title), and, built later, the evolver's start values and
    // gene table, the image browser's start values, the delay calibration.
    void (*text_window_init)();
    void (*evolver_start_values)();
    void (*browser_start_values)();
    void (*reset_delay_calibration)();
    // Destroys a coordinate box or zoom bar that asked to close.
    void (*close_tool_windows)();
    // Frees the text window's objects at the end of the program.
    void (*text_window_free)();

    // ---- Calculation engine, called by the end-of-program clean-up ----
    // Frees the resume buffer when there is one (default: the engine's
    // resume_free).
    void (*resume_free)();
    // Closes the notes' file when one is still open, putting it in place
    // (default: the engine's close_sound_file).
    void (*close_sound_file)();

    // ---- 3D screens ----
    // The 3D mode screen of an image about to be transformed: 0 to go on,
    // -1 when it was left with Escape (default: 0, the screen's result
    // without a text window).
    int16_t (*edit_3d_mode)();

    // ---- Palette editor ----
    // Writes color_palette as the map file `name` (the map-writing
    // command's writer); 0, or -1 after its message.
    int16_t (*write_map_file)(const char* name);
};

extern NeighbourServices neighbours;

// Puts every routine back to its default.
void reset_neighbour_services();
