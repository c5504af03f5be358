/*
 * Runs an interactive colour editor in a window drawn over the image. Edits go to a working
 * palette in the grid, and show_palette derives the displayed palette from it, adding frame
 * colours and blanking. run_palette_editor sets up the memory pool, hooks and cursor;
 * palette_grid_run then keeps running the active colour editor, whose callbacks bring keys and
 * colour changes back to the grid. Undoable changes leave records in a journal file that undo and
 * redo step through. The pixels under the window must be saved before it is drawn and restored
 * before it moves, hides or closes.
 */
#include "screens/palette_editor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "files/color_map_chooser.h"
#include "files/color_map_files.h"
#include "platform/runtime.h"
#include "platform/windows.h"
#include "services/display_hooks.h"
#include "services/global_blocks.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "services/scratch_area.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"
#include "services/text/text_window.h"
#include "special/threed_plot.h"
#include "state/display_state.h"
#include "state/keyword_state.h"

// Set only while palette_grid_run is working, and null otherwise. The grid lives in the editor
// pool, so the pointer must be cleared before the pool goes away.
PaletteGrid* running_palette_grid = nullptr;

namespace {

constexpr int16_t shift_f2 = 1085, shift_f9 = 1092, f9 = 1067;
constexpr int16_t ctrl_insert = 1146, ctrl_delete = 1147;
constexpr uint8_t blank_status = 254;

// Sixteen cells and the borders. With the smallest starting cell, 8, the window is 131 by 172
// pixels, which is why run_palette_editor refuses screens of 132 by 173 or less.
int16_t width_of(const PaletteGrid& g) { return int16_t(16 * g.cell + 3); }
int16_t height_of(const PaletteGrid& g) { return int16_t(16 * g.cell + 44); }
// The two editors' entries mark the ends of the range in either order, so the ends are sorted here
// and callers can rely on low not exceeding high.
int16_t range_low(const PaletteGrid& g) { return std::min(g.editors[0].index, g.editors[1].index); }
int16_t range_high(const PaletteGrid& g) { return std::max(g.editors[0].index, g.editors[1].index); }
ColorEditor& active_editor(PaletteGrid& g) { return g.editors[g.active]; }
int16_t active_index(const PaletteGrid& g) { return g.editors[g.active].index; }

void beep(UINT kind) { MessageBeep(kind); }

// ---- Showing the palette ----

void apply_freestyle(const PaletteGrid& g, uint8_t (*palette)[3])
{
    // Puts the freestyle colour at the active entry and blends from it to the band's two ends. It
    // writes to whichever palette is passed: the display copy for a preview, or g.pal when Enter
    // makes it lasting. If the active entry is itself an end of the band, as at entry 0 or 255,
    // only that entry is set.
    const int16_t entry = active_index(g);
    std::memcpy(palette[entry], g.freestyle_color, 3);
    if (entry != g.freestyle_top && entry != g.freestyle_bottom) {
        interpolate_palette_range(palette[entry], palette[g.freestyle_top], palette + entry,
                                  int16_t(g.freestyle_top - entry), 1);
        interpolate_palette_range(palette[g.freestyle_bottom], palette[entry], palette + g.freestyle_bottom,
                                  int16_t(entry - g.freestyle_bottom), 1);
    }
}

// Rebuilds the displayed palette from g.pal, which is not changed. With exclude 1 only the active
// entry keeps its colour, with 2 only the range, and the rest go black. The freestyle band is a
// preview laid over the full palette.
void show_palette(PaletteGrid& g)
{
    if (g.exclude == 1 || g.exclude == 2) {
        std::memset(color_palette, 0, sizeof color_palette);
        const int16_t first = g.exclude == 1 ? active_index(g) : range_low(g);
        const int16_t last = g.exclude == 1 ? active_index(g) : range_high(g);
        for (int16_t i = first; i <= last; ++i) std::memcpy(color_palette[i], g.pal[i], 3);
    } else {
        std::memcpy(color_palette, g.pal, sizeof color_palette);
        if (g.freestyle != 0) apply_freestyle(g, color_palette);
    }
    // Comes last so that the window stays readable over blanked or edited colours. The two frame
    // entries are overwritten only in the display copy; while the window is hidden they show their
    // true colours.
    if (g.hidden == 0) {
        const uint8_t black = frame_colors_inverted != 0 ? editor_fg_color : editor_bg_color;
        const uint8_t grey = frame_colors_inverted != 0 ? editor_bg_color : editor_fg_color;
        std::memset(color_palette[black], 0, 3);
        std::memset(color_palette[grey], 48, 3);
    }
    apply_palette(0, 0);
}

// ---- Cells, outlines, status ----

void cell_outline(PaletteGrid& g, int16_t entry, int kind)   // 0 erase, 1 dotted, 2 solid
{
    // Entries outside 0 to 255 are ignored. An outline is one pixel wider than the cell spacing,
    // so neighbouring cells share an edge and drawing one can cover part of another.
    if (g.hidden != 0 || entry < 0 || entry > 255) return;
    const int16_t x = int16_t(g.x + (entry % 16) * g.cell + 1), y = int16_t(g.y + (entry / 16) * g.cell + 42);
    const int16_t size = int16_t(g.cell + 1);
    if (kind == 1) draw_dotted_rect(x, y, size, size);
    else draw_rect(x, y, size, size, kind == 2 ? editor_fg_color : editor_bg_color);
}

void draw_outlines(PaletteGrid& g)
{
    if (g.freestyle != 0) {
        cell_outline(g, g.freestyle_top, 1);
        cell_outline(g, g.freestyle_bottom, 1);
    } else {
        cell_outline(g, g.editors[1 - g.active].index, 1);
    }
    // Drawn last, so the solid outline of the active entry wins where it shares an edge or a cell
    // with a dotted one.
    cell_outline(g, active_index(g), 2);
}

void erase_outlines(PaletteGrid& g)
{
    // Clears the freestyle ends as well as both editors' entries, whichever mode is on, so a mode
    // switch leaves no old outline behind. It must run before any of these four values changes.
    for (int16_t e : {g.editors[0].index, g.editors[1].index, g.freestyle_top, g.freestyle_bottom})
        cell_outline(g, e, 0);
}

int16_t color_under_cursor(PaletteGrid& g);

void draw_status(PaletteGrid& g)
{
    // The marks and the number need room between the two colour editors. A cell size of 10 gives a
    // width of 163 and shows them; 9 gives 147 and does not.
    if (g.hidden != 0 || width_of(g) < 160) return;
    const uint8_t marks[4] = {uint8_t(g.auto_select != 0 ? 'A' : blank_status),
                              uint8_t(g.exclude == 1 ? 'X' : (g.exclude == 2 ? 'Y' : blank_status)),
                              uint8_t(g.freestyle != 0 ? 'F' : blank_status),
                              uint8_t(g.awaiting_stripe != 0 ? 'T' : blank_status)};
    for (int k = 0; k < 4; ++k)
        draw_char(int16_t(g.x + 64 + 8 * k), int16_t(g.y + 32), editor_fg_color, editor_bg_color, marks[k]);
    int16_t entry = color_under_cursor(g);
    // A cursor away from any usable colour gives -1 or a number past the palette, and is shown as
    // 000.
    if (entry < 0 || entry >= color_count) entry = 0;
    draw_text(int16_t(g.x + 64), int16_t(g.y + 22), editor_fg_color, editor_bg_color, "%03d", entry);
}

void draw_cell(PaletteGrid& g, int16_t i)
{
    const int16_t x = int16_t(g.x + (i % 16) * g.cell + 2), y = int16_t(g.y + (i / 16) * g.cell + 43);
    const int16_t size = int16_t(g.cell - 1);
    // Entries the screen mode lacks get a small marker, and the two entries used for the frame get
    // a cross, because their displayed colour is not the one in the working palette.
    if (i >= color_count) {
        fill_rect(x, y, size, size, editor_bg_color);
        draw_marker(int16_t(x + size / 2 - 2), int16_t(y + size / 2 - 2), editor_fg_color);
    } else if (is_frame_color(i)) {
        fill_rect(x, y, size, size, editor_bg_color);
        plot_line_segment(x, y, int16_t(x + size - 1), int16_t(y + size - 1), editor_fg_color);
        plot_line_segment(int16_t(x + size - 1), y, x, int16_t(y + size - 1), editor_fg_color);
    } else {
        fill_rect(x, y, size, size, i);
    }
}

// ---- Picking ----

int16_t color_under_cursor(PaletteGrid& g)
{
    if (the_cursor == nullptr) return -1;
    const int16_t cx = the_cursor->x, cy = the_cursor->y;
    const int16_t c = get_pixel_clipped(cx, cy);
    // On the window a frame-coloured pixel may be a crossed or marked cell, so the entry is worked
    // out from the position. Elsewhere the pixel's own value is the answer, which also covers
    // ordinary cells, as they are filled with their entry number.
    if (is_frame_color(c) && g.hidden == 0 && point_in_box(cx, cy, g.x, g.y, width_of(g), height_of(g))) {
        const int row = (cy - g.y - 42) / g.cell, column = (cx - g.x - 1) / g.cell;
        // The offsets themselves are tested for being negative, because division rounds toward
        // zero: -1 / 8 is 0 and would pass for column 0.
        if (cy - g.y - 42 < 0 || cx - g.x - 1 < 0 || row > 15 || column > 15) return -1;
        return int16_t(row * 16 + column);
    }
    return c;
}

void select_entry(PaletteGrid& g, int16_t which, int16_t entry)
{
    ColorEditor& e = g.editors[which];
    // Covers a cursor over no entry and a repeat of the present one. The early return also keeps
    // entry_undo_written, so further edits to the same entry stay under one undo record.
    if (entry < 0 || entry == e.index) return;
    erase_outlines(g);
    // In freestyle the band moves with the entry and the editor keeps the freestyle colour; the
    // colour stored at the new entry is not loaded. With a half width of 10, entry 250 gives a
    // band from 240 to 255.
    if (g.freestyle != 0) {
        e.index = entry;
        g.freestyle_top = int16_t(std::min(255, entry + g.freestyle_half));
        g.freestyle_bottom = int16_t(std::max(0, entry - g.freestyle_half));
        draw_outlines(g);
        color_editor_set(e, entry, g.freestyle_color);
        show_palette(g);
        return;
    }
    color_editor_set(e, entry, g.pal[entry]);
    draw_outlines(g);
    show_palette(g);
    // The new entry has no undo record yet, so the next colour change must write one.
    g.entry_undo_written = 0;
}

void pick_under_cursor(PaletteGrid& g, int16_t which) { select_entry(g, which, color_under_cursor(g)); }

void reload_editors(PaletteGrid& g)
{
    for (ColorEditor& e : g.editors) color_editor_set(e, e.index, g.pal[e.index]);
}

// The editors' values from the working palette, drawing nothing (before
// the window is up).
void load_editors_quietly(PaletteGrid& g)
{
    for (ColorEditor& e : g.editors)
        for (int c = 0; c < 3; ++c) e.channels[c].value = g.pal[e.index][c];
}

// The steps after replacing colours in g.pal: refresh the display, load the editors with the new
// values, then redraw the window.
void after_palette_change(PaletteGrid& g)
{
    show_palette(g);
    reload_editors(g);
    palette_grid_draw(g);
}

// ---- Journal ----

bool write_record(PaletteGrid& g, const std::vector<uint8_t>& record)
{
    // Without a journal file the editor still works, but has no undo. A successful write sets
    // redo_count to 0: the record went in at the current position, over anything that had been
    // undone.
    if (g.journal == nullptr) return false;
    if (std::fwrite(record.data(), 1, record.size(), g.journal) != record.size()) return false;
    std::fflush(g.journal);
    g.redo_count = 0;
    return true;
}

void put_u16(std::vector<uint8_t>& r, uint16_t v)
{
    // Low byte first, the order in which palette_grid_undo and apply_record put the two bytes
    // together again.
    r.push_back(uint8_t(v));
    r.push_back(uint8_t(v >> 8));
}

void save_rotation(PaletteGrid& g, int16_t first, int16_t last, int16_t steps)
{
    // A rotation needs no colours: its first and last entry and signed step count are enough,
    // since undo turns the same range back. The closing 7 is the record's full length.
    std::vector<uint8_t> r = {3, uint8_t(first), uint8_t(last)};
    put_u16(r, uint16_t(steps));
    put_u16(r, 7);
    write_record(g, r);
}

// Applies the record at the journal's position (direction +1 redo, -1
// undo): colours are exchanged with the working palette in place.
bool apply_record(PaletteGrid& g, int16_t direction)
{
    const long start = std::ftell(g.journal);
    const int kind = std::fgetc(g.journal);
    if (kind == 2) {
        uint8_t b[6];
        if (std::fread(b, 1, 6, g.journal) != 6) return false;
        const uint8_t index = b[0];
        uint8_t current[3];
        std::memcpy(current, g.pal[index], 3);
        std::memcpy(g.pal[index], b + 1, 3);
        // The colours begin two bytes in, after kind and index. The seek is also required by the C
        // library between reading and writing the same stream. The last seek, to start + 7, steps
        // past the length bytes to the next record.
        std::fseek(g.journal, start + 2, SEEK_SET);
        std::fwrite(current, 1, 3, g.journal);
        std::fseek(g.journal, start + 7, SEEK_SET);
        std::fflush(g.journal);
        return true;
    }
    if (kind == 1) {
        const int first = std::fgetc(g.journal), last = std::fgetc(g.journal);
        // Rejects a short read, where fgetc gives -1, and a reversed range, before the size of the
        // buffers is worked out from them.
        if (first < 0 || last < first) return false;
        const size_t n = size_t(last - first + 1);
        std::vector<uint8_t> stored(3 * n);
        if (std::fread(stored.data(), 1, stored.size(), g.journal) != stored.size()) return false;
        std::vector<uint8_t> current(3 * n);
        std::memcpy(current.data(), g.pal[first], current.size());
        std::memcpy(g.pal[first], stored.data(), stored.size());
        std::fseek(g.journal, start + 3, SEEK_SET);
        std::fwrite(current.data(), 1, current.size(), g.journal);
        // The full record is kind, first, last, 3n colour bytes and two length bytes, 3n + 5 in
        // all, so this lands on the next record.
        std::fseek(g.journal, start + long(3 * n + 5), SEEK_SET);
        std::fflush(g.journal);
        return true;
    }
    if (kind == 3) {
        uint8_t b[6];
        if (std::fread(b, 1, 6, g.journal) != 6) return false;
        const int16_t steps = int16_t(b[2] | (b[3] << 8));
        rotate_palette_range(g.pal, int16_t(direction * steps), b[0], b[1]);
        return true;
    }
    return false;
}

// ---- Screen under the window ----

bool write_rows_to_file(PaletteGrid& g, bool save)
{
    // Saving and restoring use the same row order and the current window size, so place and cell
    // size must not change between the two. The file is reused from its start each time.
    const int16_t w = width_of(g), h = height_of(g);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    std::fseek(g.save_file, 0, SEEK_SET);
    for (int16_t r = 0; r < h; ++r) {
        if (save) {
            read_pixel_run(g.x, int16_t(g.y + r), w, row.data());
            if (std::fwrite(row.data(), 1, row.size(), g.save_file) != row.size()) return false;
        } else {
            if (std::fread(row.data(), 1, row.size(), g.save_file) != row.size()) return false;
            write_pixel_run(g.x, int16_t(g.y + r), w, row.data());
        }
    }
    std::fflush(g.save_file);
    return true;
}

// ---- Hiding ----

void hide_editor(PaletteGrid& g)
{
    // Comes before the hidden flags are set. Restoring clears save_mode, so a later restore, such
    // as the one when the editor ends, does nothing.
    palette_grid_restore_screen(g);
    g.hidden = 1;
    for (ColorEditor& e : g.editors) {
        e.hidden = 1;
        for (ChannelEditor& c : e.channels) c.hidden = 1;
    }
    // Called with hidden already set, so the frame's black and grey give way to the true colours.
    show_palette(g);
    frame_colors_reserved = 0;
    if (g.auto_select != 0) pick_under_cursor(g, g.active);
}

void show_editor(PaletteGrid& g)
{
    g.hidden = 0;
    for (ColorEditor& e : g.editors) {
        e.hidden = 0;
        for (ChannelEditor& c : e.channels) c.hidden = 0;
    }
    frame_colors_reserved = 1;
    // Pixels are saved only if none are held, and before the window is drawn; otherwise the window
    // itself would be taken for the image.
    if (g.save_mode == 0) palette_grid_save_screen(g);
    palette_grid_draw(g);
    if (g.auto_select != 0) pick_under_cursor(g, g.active);
    // Ends the current color_editor_run, so that the loop in palette_grid_run starts the editor
    // again in its new state.
    active_editor(g).done = 1;
}

void grid_change(void* owner)
{
    PaletteGrid& g = *static_cast<PaletteGrid*>(owner);
    ColorEditor& e = active_editor(g);
    uint8_t rgb[3];
    color_editor_get(e, rgb);
    // Freestyle changes only the preview colour. Nothing reaches g.pal or the journal until Enter.
    if (g.freestyle != 0) {
        std::memcpy(g.freestyle_color, rgb, 3);
        show_palette(g);
        return;
    }
    // The first change after an entry is picked records the old colour, so this must come before
    // the copy into g.pal. Later changes are covered by the same record, and one undo takes back
    // the whole series.
    if (g.entry_undo_written == 0) {
        palette_grid_save_undo(g, e.index, e.index);
        g.entry_undo_written = 1;
    }
    std::memcpy(g.pal[e.index], rgb, 3);
    ColorEditor& other = g.editors[1 - g.active];
    // Both editors may stand on the same entry, and the other one must then follow.
    if (other.index == e.index) color_editor_set(other, other.index, rgb);
}

void grid_key(void* owner, int16_t key)
{
    PaletteGrid& g = *static_cast<PaletteGrid*>(owner);
    palette_grid_keys(key, active_editor(g), g);
}

void changed_palette(PaletteGrid& g)
{
    after_palette_change(g);
    color_state = 1;
}

// The entries a command over "the active entry, the range or all" covers.
void affected(const PaletteGrid& g, int16_t& first, int16_t& last)
{
    if (g.exclude == 1) first = last = active_index(g);
    else if (g.exclude == 2) { first = range_low(g); last = range_high(g); }
    else { first = 0; last = 255; }
}

void rotate_cycle_range(PaletteGrid& g, int16_t steps)
{
    rotate_palette_range(g.pal, steps, cycle_range_low, cycle_range_high);
    show_palette(g);
    reload_editors(g);
}

// The two colour editors at their places in the window (their entries kept).
void place_editors(PaletteGrid& g)
{
    for (int k = 0; k < 2; ++k) {
        ColorEditor& e = g.editors[k];
        // The index is kept aside because the editor is set up anew, and is put back with the
        // callbacks. Callers load the channel values themselves afterwards.
        const int16_t index = e.index;
        color_editor_init(e, k == 0 ? int16_t(g.x + 2) : int16_t(g.x + 16 * g.cell - 61), int16_t(g.y + 2));
        e.index = index;
        e.key_callback = grid_key;
        e.change_callback = grid_change;
        e.owner = &g;
    }
}

// The window takes the placement frame's place and cell size.
void take_frame_place(PaletteGrid& g)
{
    g.x = g.box.x;
    g.y = g.box.y;
    g.cell = g.box.cell_size;
    place_editors(g);
}

void mark_rotated()
{
    // State 1, set by changed_palette, is left alone: a rotation does not replace the mark of an
    // edited palette.
    if (color_state == 0 || color_state == 2) color_state = 3;
}

}   // namespace

std::string palette_editor_file(const char* name)
{
    // The files go into the private temporary directory, or by bare name into the current one when
    // that is empty. Opening and removing both use this function, so they agree on the path.
    const std::string& dir = private_temp_dir();
    return dir.empty() ? std::string(name) : dir + "/" + name;
}

// Must be called before the colours change, as it records what g.pal holds now. One entry makes a
// 7-byte record; a range from 10 to 12 makes 3 + 9 + 2 = 14 bytes. The length comes last so that
// undo can find the start from the end, and takes two bytes because 256 entries need 773.
void palette_grid_save_undo(PaletteGrid& g, int16_t first, int16_t last)
{
    if (first == last) {
        std::vector<uint8_t> r = {2, uint8_t(first), g.pal[first][0], g.pal[first][1], g.pal[first][2]};
        put_u16(r, 7);
        write_record(g, r);
        return;
    }
    std::vector<uint8_t> r = {1, uint8_t(first), uint8_t(last)};
    r.insert(r.end(), &g.pal[first][0], &g.pal[last][0] + 3);
    put_u16(r, uint16_t(3 * (last - first + 1) + 5));
    write_record(g, r);
}

void palette_grid_undo(PaletteGrid& g)
{
    if (g.journal == nullptr) return;
    const long position = std::ftell(g.journal);
    // Position 0 means there is nothing left to undo.
    if (position <= 0) return;
    std::fseek(g.journal, position - 2, SEEK_SET);
    const int low = std::fgetc(g.journal), high = std::fgetc(g.journal);
    // The two bytes before the position are the length of the last record. After 14 and then 7
    // bytes the position is 21, the length read is 7, and the record starts at 14. A failed read
    // or a start below 0 puts the position back.
    const long start = position - long(low | (high << 8));
    if (low < 0 || high < 0 || start < 0) { std::fseek(g.journal, position, SEEK_SET); return; }
    std::fseek(g.journal, start, SEEK_SET);
    apply_record(g, -1);
    // Back to the start of the record, where the next undo finds the length of the one before it
    // and a redo finds this one.
    std::fseek(g.journal, start, SEEK_SET);
    ++g.redo_count;
    after_palette_change(g);
}

void palette_grid_redo(PaletteGrid& g)
{
    // redo_count is what tells undone records ahead from old bytes that a newer record has only
    // partly overwritten.
    if (g.journal == nullptr || g.redo_count <= 0) return;
    if (!apply_record(g, 1)) return;
    --g.redo_count;
    after_palette_change(g);
}

void palette_grid_save_screen(PaletteGrid& g)
{
    const int32_t bytes = int32_t(width_of(g)) * height_of(g);
    // Memory is tried before the file, and only if neither is in use yet. The trial block is freed
    // before the real request, so it serves purely as a test that 8192 bytes can be had. A
    // debugflag of 420 forces the file.
    if (g.saved_pixels == nullptr && g.save_file == nullptr && debugflag != 420) {
        if (void* trial = alloc_global_block(8192)) {
            free_global_block(trial);
            g.saved_pixels = static_cast<uint8_t*>(alloc_global_block(bytes));
        }
    }
    if (g.saved_pixels != nullptr) {
        const int16_t w = width_of(g);
        for (int16_t r = 0; r < height_of(g); ++r) read_pixel_run(g.x, int16_t(g.y + r), w, g.saved_pixels + size_t(r) * size_t(w));
        g.save_mode = 2;
        return;
    }
    if (g.save_file == nullptr) g.save_file = std::fopen(palette_editor_file(palette_pixels_name).c_str(), "w+b");
    // When the file fails too, save_mode stays 0 and restoring draws nothing. Modes 2 and 5 tell
    // palette_grid_restore_screen whether to use memory or the file.
    if (g.save_file == nullptr || !write_rows_to_file(g, true)) {
        beep(3);
        g.save_mode = 0;
        return;
    }
    g.save_mode = 5;
}

void palette_grid_restore_screen(PaletteGrid& g)
{
    if (g.save_mode == 2 && g.saved_pixels != nullptr) {
        const int16_t w = width_of(g);
        for (int16_t r = 0; r < height_of(g); ++r) write_pixel_run(g.x, int16_t(g.y + r), w, g.saved_pixels + size_t(r) * size_t(w));
    } else if (g.save_mode == 5 && g.save_file != nullptr) {
        if (!write_rows_to_file(g, false)) beep(3);
    }
    g.save_mode = 0;
}

void palette_grid_draw(PaletteGrid& g)
{
    // Safe to call after any change, as a hidden window draws nothing.
    if (g.hidden != 0) return;
    const int16_t w = width_of(g), h = height_of(g);
    fill_rect(g.x, g.y, w, h, editor_bg_color);
    draw_rect(g.x, g.y, w, h, editor_fg_color);
    draw_hline(g.x, int16_t(g.y + 41), w, editor_fg_color);
    if (16 * g.cell >= 64)
        draw_text(int16_t(g.x + (16 * g.cell - 61) / 2), int16_t(g.y + 13), editor_fg_color, editor_bg_color, "KELVARON");
    for (ColorEditor& e : g.editors) color_editor_draw(e);
    // The cells go before the outlines and the status, because the status reads the pixel under
    // the cursor, which may lie on a cell.
    for (int16_t i = 0; i < 256; ++i) draw_cell(g, i);
    draw_outlines(g);
    draw_status(g);
}

PaletteGrid* palette_grid_create()
{
    PaletteGrid* g = editor_pool_new<PaletteGrid>();
    if (g == nullptr) return nullptr;
    // One block serves the eight stored palettes of 768 bytes. If it cannot be had, the slots stay
    // null and the slot keys just beep.
    if (void* block = alloc_global_block(8 * 768))
        for (int k = 0; k < 8; ++k) g->slots[k] = static_cast<uint8_t*>(block) + 768 * k;
    // On a screen 768 high, 724 / 32 gives cells of 22 pixels; low screens get the minimum of 8.
    g->cell = (screen_ydots - 44) / 32 > 7 ? int16_t((screen_ydots - 44) / 32) : 8;
    g->x = 0;
    g->y = 0;
    place_editors(*g);
    if (!position_box_init(g->box, g->x, g->y, g->cell)) {
        palette_grid_free(*g);
        return nullptr;
    }
    g->journal = std::fopen(palette_editor_file(palette_journal_name).c_str(), "w+b");
    return g;
}

void palette_grid_free(PaletteGrid& g)
{
    if (g.save_file != nullptr) {
        std::fclose(g.save_file);
        g.save_file = nullptr;
        std::remove(palette_editor_file(palette_pixels_name).c_str());
    }
    if (g.journal != nullptr) {
        std::fclose(g.journal);
        g.journal = nullptr;
        std::remove(palette_editor_file(palette_journal_name).c_str());
    }
    free_global_block(g.saved_pixels);
    g.saved_pixels = nullptr;
    // Only the first slot is freed, since the others point into the same block. They are then set
    // to null together.
    free_global_block(g.slots[0]);
    for (uint8_t*& s : g.slots) s = nullptr;
}

void palette_grid_run(PaletteGrid& g)
{
    // Components are kept to six bits, 0 to 63. Only the entries the screen mode has are taken
    // over.
    for (int16_t i = 0; i < color_count; ++i)
        for (int c = 0; c < 3; ++c) g.pal[i][c] = uint8_t(color_palette[i][c] & 63);
    show_palette(g);
    load_editors_quietly(g);
    if (g.hidden == 0) {
        g.box.x = g.x;
        g.box.y = g.y;
        g.box.cell_size = g.cell;
        // Escape from the placement frame ends the run before any window is drawn. The working
        // colours go back to the display without the frame's black and grey.
        if (position_box_run(g.box) == 0) {
            std::memcpy(color_palette, g.pal, size_t(color_count) * 3);
            apply_palette(0, 0);
            return;
        }
        take_frame_place(g);
        if (g.box.hide_requested != 0) {
            // No pixels have been saved yet, so the flags are set directly here, with nothing to
            // restore.
            g.hidden = 1;
            frame_colors_reserved = 0;
            for (ColorEditor& e : g.editors) {
                e.hidden = 1;
                for (ChannelEditor& c : e.channels) c.hidden = 1;
            }
        } else {
            palette_grid_save_screen(g);
            palette_grid_draw(g);
        }
    }
    // Needed again because taking the frame's place set both editors up anew.
    load_editors_quietly(g);
    pick_under_cursor(g, g.active);
    pick_under_cursor(g, int16_t(1 - g.active));
    cursor_show();
    // Each slot starts with the opening palette, so recalling an unused slot brings back the
    // colours from the start.
    if (g.slots[0] != nullptr)
        for (uint8_t* s : g.slots) std::memcpy(s, g.pal, 768);
    // color_editor_run returns when an editor's done flag is set. If the grid itself is not done,
    // the loop goes on with whichever editor is active by then, which is how switching editors
    // works.
    while (g.done == 0) {
        ColorEditor& e = active_editor(g);
        color_editor_run(e);
    }
    cursor_hide();
    palette_grid_restore_screen(g);
    std::memcpy(color_palette, g.pal, size_t(color_count) * 3);
    apply_palette(0, 0);
}

void palette_grid_keys(int16_t key, ColorEditor& editor, PaletteGrid& g)
{
    (void)editor;
    // Bound before any case changes g.active, so in the space case it still means the editor being
    // left, whose run has to end.
    ColorEditor& active = active_editor(g);
    int16_t first = range_low(g), last = range_high(g);
    switch (key) {
    case keys::enter: case keys::keypad_enter:
        // Writes the previewed band into the working palette. The undo record must come first and
        // covers the band from bottom to top.
        if (g.freestyle != 0) {
            palette_grid_save_undo(g, g.freestyle_bottom, g.freestyle_top);
            apply_freestyle(g, g.pal);
            after_palette_change(g);
        }
        pick_under_cursor(g, g.active);
        break;
    case keys::escape:
        g.done = 1;
        active.done = 1;
        break;
    case ' ':
        erase_outlines(g);
        active.done = 1;
        g.active = int16_t(1 - g.active);
        draw_outlines(g);
        if (g.auto_select != 0) pick_under_cursor(g, g.active);
        break;
    case '!': case '@': case '"': case 151: case '#': case '$': case 156: {
        if (first == last) break;
        palette_grid_save_undo(g, first, last);
        auto* swap = key == '!' ? swap_red_green
                     : (key == '#' || key == '$' || key == 156) ? swap_red_blue : swap_green_blue;
        swap(g.pal + first, int16_t(last - first));
        changed_palette(g);
        break;
    }
    case ',': case '.': {
        const int16_t steps = key == ',' ? -1 : 1;
        rotate_cycle_range(g, steps);
        // Recorded after the turn, which is harmless because the record holds the step count and
        // no colours.
        save_rotation(g, cycle_range_low, cycle_range_high, steps);
        mark_rotated();
        break;
    }
    case '<': case '>': {
        const int16_t direction = key == '<' ? -1 : 1;
        int16_t total = 0;
        // The editors count as hidden while the colours run; afterwards their flags are set from
        // g.hidden again and the window is drawn once.
        for (ColorEditor& e : g.editors) e.hidden = 1;
        int32_t tick = read_clock_ticks();
        do {
            rotate_cycle_range(g, direction);
            total = int16_t(total + direction);
            // Goes on only while the same key is waiting in the queue. The steps add up in total,
            // so the whole run becomes one record: twelve steps with "<" are stored as -12 and
            // undone together.
            if (text_window_state != 2 || text_ring_count == 0 || text_poll_key(0) != key) break;
            text_wait_key();
            // At most one step per clock tick.
            for (int wait = 0; wait < 100000 && read_clock_ticks() == tick; ++wait) text_window_pump(0);
            tick = read_clock_ticks();
        } while (true);
        for (ColorEditor& e : g.editors) e.hidden = uint8_t(g.hidden != 0 ? 1 : 0);
        save_rotation(g, cycle_range_low, cycle_range_high, total);
        mark_rotated();
        palette_grid_draw(g);
        break;
    }
    case '=':
        palette_grid_save_undo(g, first, last);
        interpolate_palette_range(g.pal[first], g.pal[last], g.pal + first, int16_t(last - first), 1);
        changed_palette(g);
        break;
    case 'A': case 'a':
        g.auto_select = uint8_t(g.auto_select == 0 ? 1 : 0);
        if (g.auto_select != 0) pick_under_cursor(g, g.active);
        break;
    case 'C': case 'c':
        palette_grid_save_undo(g, 0, 255);
        hide_editor(g);
        // Cycling works on the display palette, so it is first given the true colours, without
        // frame or blanking. What it leaves there becomes the working palette; the record written
        // above allows going back.
        std::memcpy(color_palette, g.pal, sizeof color_palette);
        set_color_cycling(1);
        std::memcpy(g.pal, color_palette, sizeof g.pal);
        show_editor(g);
        break;
    case 'D': case 'd': {
        uint8_t rgb[3];
        color_editor_get(g.editors[1 - g.active], rgb);
        // Shares the flag with grid_change: if the entry already has a record, its earliest colour
        // is the one to return to.
        if (g.entry_undo_written == 0) palette_grid_save_undo(g, active.index, active.index);
        g.entry_undo_written = 1;
        std::memcpy(g.pal[active.index], rgb, 3);
        changed_palette(g);
        break;
    }
    case 'E': case 'e': palette_grid_redo(g); break;
    case 'F': case 'f':
        erase_outlines(g);
        g.freestyle = uint8_t(g.freestyle == 0 ? 1 : 0);
        if (g.freestyle != 0) {
            // The band is worked out from the active entry when freestyle is turned on, and held
            // within 0 to 255.
            g.freestyle_top = int16_t(std::min(255, active.index + g.freestyle_half));
            g.freestyle_bottom = int16_t(std::max(0, active.index - g.freestyle_half));
            color_editor_set(active, active.index, g.freestyle_color);
        } else {
            color_editor_set(active, active.index, g.pal[active.index]);
        }
        draw_outlines(g);
        show_palette(g);
        break;
    case 'H': case 'h':
        if (g.hidden != 0) show_editor(g);
        else hide_editor(g);
        break;
    case 'I': case 'i':
        frame_colors_inverted = int16_t(frame_colors_inverted == 0 ? 1 : 0);
        show_palette(g);
        break;
    case 'L': case 'l':
        palette_grid_save_undo(g, 0, 255);
        choose_color_map_file();
        std::memcpy(g.pal, color_palette, sizeof g.pal);
        after_palette_change(g);
        break;
    case 'M': case 'm': {
        char text[24];
        // The prompt shows and takes the reciprocal of editor_gamma. Unreadable text counts as 1,
        // and 0 is replaced by a tiny number to avoid dividing by zero. An answer of 2 stores 0.5.
        std::snprintf(text, sizeof text, "%.3f", 1.0 / editor_gamma);
        if (text_string_prompt(0, "Enter gamma value", nullptr, text, 20, nullptr) >= 0) {
            float answer = 1.0f;
            if (std::sscanf(text, "%f", &answer) != 1) answer = 1.0f;
            if (answer == 0.0f) answer = 1e-10f;
            editor_gamma = 1.0f / answer;
        }
        break;
    }
    case 'N': case 'n': case 'W': case 'w':
        affected(g, first, last);
        palette_grid_save_undo(g, first, last);
        if (key == 'N' || key == 'n') make_negative_range(g.pal, first, int16_t(last - first + 1));
        else make_grey_range(g.pal, first, int16_t(last - first + 1));
        changed_palette(g);
        break;
    case 'O': case 'o':
        cycle_range_low = first;
        cycle_range_high = last;
        break;
    case 'S': case 's':
        // The display palette may hold frame colours and blanked entries, so the working colours
        // are put there for the writing and show_palette brings the view back.
        std::memcpy(color_palette, g.pal, sizeof color_palette);
        write_color_map_file();
        show_palette(g);
        break;
    case 'T': case 't': {
        g.awaiting_stripe = 1;
        draw_status(g);
        const int16_t digit = text_wait_key();
        g.awaiting_stripe = 0;
        // The digit is passed on as the last argument of the interpolation, where "=" passes 1.
        // Another key cancels and only clears the "T" mark.
        if (digit >= '1' && digit <= '9') {
            palette_grid_save_undo(g, first, last);
            interpolate_palette_range(g.pal[first], g.pal[last], g.pal + first, int16_t(last - first), int16_t(digit - '0'));
            changed_palette(g);
        }
        draw_status(g);
        break;
    }
    case 'U': case 'u': palette_grid_undo(g); break;
    case 'V': case 'v':
        // The two entries become the frame's foreground and background, so they must differ, or
        // the window would be unreadable, and must exist in this screen mode.
        if (g.editors[0].index != g.editors[1].index && g.editors[0].index < color_count &&
            g.editors[1].index < color_count) {
            editor_fg_color = uint8_t(g.editors[0].index);
            editor_bg_color = uint8_t(g.editors[1].index);
            show_palette(g);
            palette_grid_draw(g);
        } else {
            beep(2);
        }
        break;
    // X and Y share one variable, so turning one on turns the other off, and pressing the same key
    // again shows the full palette.
    case 'X': case 'x': g.exclude = uint8_t(g.exclude == 1 ? 0 : 1); show_palette(g); break;
    case 'Y': case 'y': g.exclude = uint8_t(g.exclude == 2 ? 0 : 2); show_palette(g); break;
    case '\\': {
        // The image must be whole again before the frame moves over it. If the frame is escaped,
        // the window is saved under and drawn again at its old place.
        palette_grid_restore_screen(g);
        g.box.x = g.x;
        g.box.y = g.y;
        g.box.cell_size = g.cell;
        const int16_t accepted = position_box_run(g.box);
        if (accepted != 0 && g.box.hide_requested != 0) {
            hide_editor(g);
        } else if (accepted != 0 && g.box.moved != 0) {
            take_frame_place(g);
            load_editors_quietly(g);
        }
        if (g.hidden == 0) {
            palette_grid_save_screen(g);
            palette_grid_draw(g);
        }
        active_editor(g).done = 1;
        break;
    }
    case ctrl_insert: g.freestyle_half = int16_t(std::min(255, g.freestyle_half + 1)); break;
    case ctrl_delete: g.freestyle_half = int16_t(std::max(0, g.freestyle_half - 1)); break;
    default:
        if (key >= keys::f2 && key <= f9) {
            // F2 to F9 recall slots 0 to 7, and the same keys with Shift store into them.
            // Recalling replaces the whole palette, so the undo record covers 0 to 255.
            uint8_t* slot = g.slots[key - keys::f2];
            if (slot == nullptr) { beep(3); break; }
            palette_grid_save_undo(g, 0, 255);
            std::memcpy(g.pal, slot, 768);
            changed_palette(g);
        } else if (key >= shift_f2 && key <= shift_f9) {
            uint8_t* slot = g.slots[key - shift_f2];
            if (slot == nullptr) { beep(3); break; }
            std::memcpy(slot, g.pal, 768);
        } else if (key == keys::up || key == keys::down || key == keys::left || key == keys::right ||
                   key == keys::ctrl_up || key == keys::ctrl_down || key == keys::ctrl_left ||
                   key == keys::ctrl_right) {
            const bool ctrl = key == keys::ctrl_up || key == keys::ctrl_down || key == keys::ctrl_left ||
                              key == keys::ctrl_right;
            int16_t times = 1;
            // Waiting repeats of the same key are merged into one move, so the cursor does not lag
            // behind. Three presses with Ctrl give a single step of 12.
            while (text_window_state == 2 && text_ring_count > 0 && text_poll_key(0) == key) {
                text_wait_key();
                ++times;
            }
            const int16_t step = int16_t((ctrl ? 4 : 1) * times);
            const int16_t dx = int16_t(key == keys::left || key == keys::ctrl_left ? -step
                                       : (key == keys::right || key == keys::ctrl_right ? step : 0));
            const int16_t dy = int16_t(key == keys::up || key == keys::ctrl_up ? -step
                                       : (key == keys::down || key == keys::ctrl_down ? step : 0));
            cursor_move_by(dx, dy);
            if (g.auto_select != 0) pick_under_cursor(g, g.active);
        }
        break;
    }
    draw_status(g);
}

void write_color_map_file()
{
    char name[file_name_size] = "mymap";
    if (text_string_prompt_scrolled(0, "Name of map file to write", nullptr, name, file_name_limit, 60, nullptr) < 0 ||
        name[0] == '\0')
        return;
    std::string path = name;
    const size_t slash = path.rfind('/');
    // The dot is searched for only after the last slash, so "maps.d/blue" becomes
    // "maps.d/blue.map" while "blue.txt" is left as it is.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".map";
    neighbours.write_map_file(path.c_str());
}

void run_palette_editor()
{
    const int16_t kept_x = screen_x_offset, kept_y = screen_y_offset;
    // The editor works in whole-screen coordinates, so the drawing offsets are zeroed. The leave
    // function puts them back and is called on each way out.
    screen_x_offset = screen_y_offset = 0;
    auto leave = [&] {
        screen_x_offset = kept_x;
        screen_y_offset = kept_y;
    };
    if (find_rom_font(0) == nullptr || screen_xdots <= 132 || screen_ydots <= 173) return leave();
    // The pool: the scratch area, or a larger block for a large screen.
    const int32_t wanted = 2 * (int32_t(screen_xdots) + screen_ydots) + std::max(screen_xdots, screen_ydots) +
                           int32_t(sizeof(PaletteGrid) + sizeof(CrossCursor)) + 64;
    std::vector<uint8_t> large;
    uint8_t* area = scratch_area;
    int32_t size = scratch_area_size;
    // On a 1024 by 768 screen the line lengths alone come to 2 * 1792 + 1024 = 4608 bytes, before
    // the two objects and a reserve of 64. The vector must live until the pool is closed at the
    // end.
    if (wanted > size) {
        try {
            large.resize(size_t(wanted));
        } catch (const std::bad_alloc&) {
            show_engine_message(0, "editpal: Out of memory!");
            return leave();
        }
        area = large.data();
        size = wanted;
    }
    editor_pool_init(area, size);
    const PixelWriter kept_plot = plot_hook;
    plot_hook = write_pixel_hook;
    editor_line_buffer = static_cast<uint8_t*>(editor_pool_alloc(std::max(screen_xdots, screen_ydots)));
    frame_colors_reserved = 1;
    frame_colors_inverted = 0;
    // The two highest entries draw the frame: 255 and 254 with 256 colours, 15 and 14 with 16.
    editor_fg_color = uint8_t(255 % color_count);
    editor_bg_color = uint8_t(editor_fg_color - 1);
    // A failed allocation leaves the later pointers null, so the grid step is skipped and control
    // still reaches the clean-up below.
    CrossCursor* cursor = editor_line_buffer != nullptr ? cursor_create() : nullptr;
    PaletteGrid* grid = cursor != nullptr ? palette_grid_create() : nullptr;
    if (grid != nullptr) {
        running_palette_grid = grid;
        palette_grid_run(*grid);
        palette_grid_free(*grid);
        running_palette_grid = nullptr;
        // The grid was built inside the pool, so its destructor is called by hand; delete would
        // try to free memory that was not allocated singly.
        grid->~PaletteGrid();
    }
    cursor_destroy();
    frame_colors_reserved = 0;
    // The saved plot hook goes back before the pool is emptied, and the line buffer pointer is
    // cleared because it points into that pool.
    plot_hook = kept_plot;
    editor_line_buffer = nullptr;
    editor_pool_init(nullptr, 0);
    leave();
}
