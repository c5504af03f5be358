// The palette editor: a window drawn onto the image with two colour
// editors (A and B), the 16 x 16 grid of the palette, a cross-hair, range
// commands, a freestyle brush, eight palette slots, and undo and redo
// through a journal file.  It edits a copy of color_palette and writes it
// back when it ends.  No command opens it; without an 8 x 8 font it returns
// at once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "screens/palette_editor_parts.h"

struct PaletteGrid {
    int16_t x = 0, y = 0, cell = 8;
    int16_t active = 0;                 // 0 A, 1 B
    ColorEditor editors[2];
    PositionBox box;
    uint8_t done = 0;
    uint8_t exclude = 0;                // 1 only the active entry shown, 2 only the range
    uint8_t auto_select = 1;
    uint8_t pal[256][3] = {};           // the working palette
    FILE* journal = nullptr;
    uint8_t entry_undo_written = 0;
    int16_t redo_count = 0;
    int16_t hidden = 0;
    int16_t save_mode = 0;              // 0 nothing saved, 2 memory, 5 file
    FILE* save_file = nullptr;
    uint8_t* saved_pixels = nullptr;
    uint8_t* slots[8] = {};
    uint8_t freestyle_color[3] = {42, 42, 42};
    int16_t freestyle_top = 255, freestyle_bottom = 0, freestyle_half = 15;
    uint8_t freestyle = 0;
    uint8_t awaiting_stripe = 0;
};

// The journal's and the saved pixels' file names (in the private
// temporary directory).
inline constexpr const char* palette_journal_name = "KELVARON.$$2";
inline constexpr const char* palette_pixels_name = "KELVARON.$$1";
// Path of one of them.
std::string palette_editor_file(const char* name);

void run_palette_editor();
PaletteGrid* palette_grid_create();
void palette_grid_run(PaletteGrid& grid);
void palette_grid_free(PaletteGrid& grid);
void palette_grid_draw(PaletteGrid& grid);
void palette_grid_save_screen(PaletteGrid& grid);
void palette_grid_restore_screen(PaletteGrid& grid);
void palette_grid_save_undo(PaletteGrid& grid, int16_t first, int16_t last);
void palette_grid_undo(PaletteGrid& grid);
void palette_grid_redo(PaletteGrid& grid);
void palette_grid_keys(int16_t key, ColorEditor& editor, PaletteGrid& grid);

// Asks for a ".map" name with the string prompt and writes color_palette
// to it through the program's map writer.
void write_color_map_file();

// The editor's grid while it runs (null otherwise), for tests to look at.
extern PaletteGrid* running_palette_grid;
