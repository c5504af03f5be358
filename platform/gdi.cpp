// GDI on the emulated display: device contexts over window framebuffers,
// the system palette and logical palettes, DIB blits, bitmaps, pens and
// brushes with binary raster operations, text in one cell font, system
// colours and a print-to-file printer.
#include "platform/gdi.h"

#include "platform/display.h"
#include "platform/files.h"
#include "platform/print_device.h"
#include "platform/windows.h"
#include "platform/wm_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>

namespace {
using wm::WindowRec;

// None marks a slot that holds nothing: obj() refuses such a slot, so a handle of a deleted object
// is treated like an unknown one.
enum class ObjKind : uint8_t { None, Pen, Brush, Font, Palette, Bitmap };

// The three vectors run in parallel, one element per logical entry. CreatePalette and make_stock
// size them together and nothing resizes them later, so code that adds entries must grow all
// three.
struct LogPal {
    std::vector<PALETTEENTRY> entries;
    std::vector<int16_t> map;   // logical entry -> system index (-1 not realised)
    std::vector<bool> owns;     // the entry holds its system slot (else it shares the nearest colour)
};

// One record serves every object kind. The meaning of style depends on kind: a PS_ value for a
// pen, and 1 for the hollow brush. The colour is kept as the COLORREF given and becomes a pixel at
// drawing time, in the context drawn to.
struct Obj {
    ObjKind kind = ObjKind::None;
    bool stock = false;
    int16_t style = 0;
    COLORREF color = 0;
    LogPal pal;
    Framebuffer bits;   // bitmaps
};

// The kind decides where drawing lands, see target_of. Window contexts write to the window's own
// framebuffer and Memory contexts to the selected bitmap; Screen and Printer contexts have no
// framebuffer, so calls that draw pixels leave nothing behind on them.
enum class DcKind : uint8_t { Window, Screen, Memory, Printer };

// A context holds handles, not pointers, so a window or object that goes away in the meantime is
// noticed at the next lookup. A slot whose live is false is free and new_dc takes it again.
struct Dc {
    bool live = false;
    DcKind kind = DcKind::Window;
    HWND window = 0;
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HPALETTE palette = 0;
    HBITMAP bitmap = 0;
    int16_t rop2 = R2_COPYPEN;
    COLORREF text_color = 0;
    COLORREF bk_color = RGB(255, 255, 255);
    int16_t bk_mode = OPAQUE;
    POINT pos;
    // Tells whether damage holds a rectangle; while this is false the old content of damage means
    // nothing and add_damage overwrites it.
    bool damaged = false;
    RECT damage;
    std::shared_ptr<struct PrintJob> job;   // printers
};

// Element 0 is a placeholder here and in g_dcs, so that a handle is simply the index and 0 can
// mean "none".
std::vector<Obj> g_objs(1);
std::vector<Dc> g_dcs(1);
// Handles of the stock objects, indexed by the stock constants (0 to 16); an index make_stock
// doesn't fill stays 0.
HGDIOBJ g_stock[17] = {};
// 256 is a palette display whose pixels are indexes; 16 and 2 keep RGB pixels reduced to those
// colours; 0 means full RGB.
int16_t g_display_colors = 256;
// The device's colour entries: the 256 of the system palette, and behind
// them entries of the display's own for the logical colours that find no
// free system entry (20 of a full 256-colour palette, as 20 system entries
// are static), so that every logical colour shows as it is and animates
// like the others.  Only the first 256 are the system palette the program
// sees.
constexpr int kSystemEntries = 256;
constexpr int kDeviceEntries = 512;
// Works as a mask because the entry count is a power of two: 512 - 1 = 0x1FF. A pixel masked with
// it cannot index past g_system.
constexpr uint32_t kDeviceIndexMask = kDeviceEntries - 1;
PALETTEENTRY g_system[kDeviceEntries];
// Whether a logical palette holds the entry. It changes together with g_slot_owner, which says
// whose it is; realize_locked, DeleteObject and SetSystemPaletteUse all write the pair. Static
// entries count as usable without being owned.
bool g_system_owned[kDeviceEntries] = {};
HPALETTE g_slot_owner[kDeviceEntries] = {};
UINT g_syspal_use = SYSPAL_STATIC;
COLORREF g_sys_colors[21];
// A printer context's job: the device, the document's state, the band
// handed out last (0 none on this page) and the abort procedure.
struct PrintJob {
    // Shared, because Escape keeps its own reference to the job while an abort procedure runs.
    std::shared_ptr<printer::PrintDevice> device;
    // Only Open accepts bands, pages and drawing. Aborted is reached when the abort procedure
    // returns 0, Idle after ENDDOC, ABORTDOC or a failed start. STARTDOC refuses only Open, so a
    // new document can follow either of the others.
    enum class State : uint8_t { Idle, Open, Aborted } state = State::Idle;
    int band = 0;
    // Set when NEXTBAND ran out of bands and thereby ended the page. The NEWFRAME that a banding
    // program sends next then returns without ending a second page.
    bool page_ended_by_band = false;
    ABORTPROC abort_proc = nullptr;
    // The device's text for the last failure, or the cancel message; STARTDOC clears it and
    // printer_failure hands it out.
    std::string failure;
};

// The first ten colours belong at system entries 0 to 9 and the last ten at 246 to 255, so the
// order matters to reset_system_palette, make_stock and SetSystemPaletteUse.
const PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
const COLORREF kVga16[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};
// Indexed by the COLOR_ constants. ensure_ready copies sizeof(g_sys_colors) bytes from here, so
// both arrays must keep the same length.
const COLORREF kSysDefaults[21] = {
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 232), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255),
};

// Static entries are not given to logical palettes. With SYSPAL_STATIC these are 0 to 9 and 246 to
// 255, leaving 236 of the 256; with SYSPAL_NOSTATIC only 0 and 255 remain. The display's own
// entries from 256 on are not static in either mode.
bool is_static_slot(int i)
{
    if (g_syspal_use == SYSPAL_NOSTATIC) return i == 0 || i == 255;
    return i < 10 || (i >= 246 && i < kSystemEntries);
}

// Leaves the twenty static colours in place, all other entries black and no entry owned. Logical
// palettes keep their own maps, so a caller has to deal with those separately, as reset_gdi does
// by dropping all objects.
void reset_system_palette()
{
    for (PALETTEENTRY& e : g_system) e = PALETTEENTRY{0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) g_system[i] = kStatic[i];
    for (int i = 0; i < 10; ++i) g_system[246 + i] = kStatic[10 + i];
    std::memset(g_system_owned, 0, sizeof(g_system_owned));
    std::memset(g_slot_owner, 0, sizeof(g_slot_owner));
    g_syspal_use = SYSPAL_STATIC;
}

// Appends and never fills the gap of a deleted object, so an old handle cannot come to mean a
// newer object. Growing the vector may move it, which ends the life of every pointer obj() gave
// out before.
HGDIOBJ new_obj(Obj o)
{
    g_objs.push_back(std::move(o));
    return static_cast<HGDIOBJ>(g_objs.size() - 1);
}

// Returns null for 0, an index past the end and a deleted object. The pointer holds only until the
// next new_obj; keep the handle across a call that may create an object.
Obj* obj(HGDIOBJ h)
{
    if (h == 0 || h >= g_objs.size() || g_objs[h].kind == ObjKind::None) return nullptr;
    return &g_objs[h];
}

// Runs on an object table that holds only the placeholder, so the stock objects take handles 1 to
// 16 in the order of these calls.
void make_stock()
{
    auto add = [](int16_t idx, ObjKind k, COLORREF c, int16_t style) {
        Obj o;
        o.kind = k;
        o.stock = true;
        o.color = c;
        o.style = style;
        g_stock[idx] = new_obj(std::move(o));
    };
    add(WHITE_BRUSH, ObjKind::Brush, RGB(255, 255, 255), 0);
    add(LTGRAY_BRUSH, ObjKind::Brush, RGB(192, 192, 192), 0);
    add(GRAY_BRUSH, ObjKind::Brush, RGB(128, 128, 128), 0);
    add(DKGRAY_BRUSH, ObjKind::Brush, RGB(64, 64, 64), 0);
    add(BLACK_BRUSH, ObjKind::Brush, RGB(0, 0, 0), 0);
    // Style 1 makes brush_pixel report that there is nothing to paint, so the colour given here is
    // never used.
    add(NULL_BRUSH, ObjKind::Brush, 0, 1);
    add(WHITE_PEN, ObjKind::Pen, RGB(255, 255, 255), PS_SOLID);
    add(BLACK_PEN, ObjKind::Pen, RGB(0, 0, 0), PS_SOLID);
    add(NULL_PEN, ObjKind::Pen, 0, PS_NULL);
    add(OEM_FIXED_FONT, ObjKind::Font, 0, 0);
    add(ANSI_FIXED_FONT, ObjKind::Font, 0, 0);
    add(ANSI_VAR_FONT, ObjKind::Font, 0, 0);
    add(SYSTEM_FONT, ObjKind::Font, 0, 0);
    add(DEVICE_DEFAULT_FONT, ObjKind::Font, 0, 0);
    add(SYSTEM_FIXED_FONT, ObjKind::Font, 0, 0);
    // The default palette: the 20 static colours.
    Obj p;
    p.kind = ObjKind::Palette;
    p.stock = true;
    for (int i = 0; i < 20; ++i) p.pal.entries.push_back(kStatic[i]);
    // Entries 0 to 9 map to the same system entries, and entry 10 to 236 + 10 = 246, up to entry
    // 19 at 255. The map is complete from the start because realize_locked skips stock palettes.
    for (int i = 0; i < 20; ++i) p.pal.map.push_back(static_cast<int16_t>(i < 10 ? i : 236 + i));
    // Owning nothing keeps AnimatePalette from changing the static colours through this palette.
    p.pal.owns.assign(20, false);
    g_stock[DEFAULT_PALETTE] = new_obj(std::move(p));
}

bool g_ready = false;
// Builds the palette, system colours and stock objects at the first call that needs them.
// Functions that can be a program's first call into GDI start with it; reset_gdi clears g_ready to
// have everything built again.
void ensure_ready()
{
    if (g_ready) return;
    g_ready = true;
    reset_system_palette();
    std::memcpy(g_sys_colors, kSysDefaults, sizeof(g_sys_colors));
    make_stock();
}

// Returns null for 0, an unknown handle and a released context. A later new_dc may move the
// vector, so the pointer must not be used after anything that can create a context, such as a
// window or abort procedure.
Dc* dc_of(HDC h)
{
    if (h == 0 || h >= g_dcs.size() || !g_dcs[h].live) return nullptr;
    return &g_dcs[h];
}

// Stores value in one field of the context and returns the field's old value
// (0 for an unknown context).
template <class T>
T exchange_dc_field(HDC dc, T Dc::*field, T value)
{
    Dc* d = dc_of(dc);
    if (!d) return T{};
    T old = d->*field;
    d->*field = value;
    return old;
}

// Takes the first released slot, else appends. The whole record is assigned, so a reused slot
// keeps no selection, position or damage of its previous user. Appending may move all contexts:
// fetch pointers and references after this call.
HDC new_dc(DcKind kind, HWND window)
{
    ensure_ready();
    Dc d;
    d.live = true;
    d.kind = kind;
    d.window = window;
    d.pen = g_stock[BLACK_PEN];
    d.brush = g_stock[WHITE_BRUSH];
    d.font = g_stock[SYSTEM_FONT];
    d.palette = g_stock[DEFAULT_PALETTE];
    for (size_t i = 1; i < g_dcs.size(); ++i)
        if (!g_dcs[i].live) {
            g_dcs[i] = d;
            return static_cast<HDC>(i);
        }
    g_dcs.push_back(d);
    return static_cast<HDC>(g_dcs.size() - 1);
}

// The pixels a context draws on, or null when there are none: the window is gone, no valid bitmap
// is selected, or the kind has no framebuffer. The lookup goes through the handle each time, so a
// deleted bitmap gives null here. Callers take null as "nothing to draw".
Framebuffer* target_of(Dc& d)
{
    switch (d.kind) {
    case DcKind::Window: {
        WindowRec* w = wm::find(d.window);
        return w ? &w->fb : nullptr;
    }
    case DcKind::Memory: {
        Obj* b = obj(d.bitmap);
        return b && b->kind == ObjKind::Bitmap ? &b->bits : nullptr;
    }
    case DcKind::Printer: return nullptr;   // pages are drawn by the device
    default: return nullptr;
    }
}

bool palette_device_dc(const Dc& d) { return d.kind != DcKind::Printer && g_display_colors == 256; }

// Smallest sum of squared channel differences. The strict comparison lets the lowest index win a
// tie. For RGB(100, 0, 0) in kVga16, black is 10000 away and RGB(128, 0, 0) only 784, so the
// result is 1. An empty table gives 0.
int nearest_of(const COLORREF* table, int n, COLORREF c)
{
    int best = 0;
    long bd = -1;
    for (int i = 0; i < n; ++i) {
        long dr = GetRValue(table[i]) - GetRValue(c), dg = GetGValue(table[i]) - GetGValue(c),
             db = GetBValue(table[i]) - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        if (bd < 0 || d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

// Searches only entries whose colour can be relied on: static ones and owned ones. With a palette
// in prefer, entries owned by other palettes are left out; 0 admits them all. Entries 0 and 255
// are static in both modes, so there is a candidate in any case. The display's own entries from
// 256 on are not considered.
int nearest_system(COLORREF c, HPALETTE prefer)
{
    int best = 0;
    long bd = -1;
    for (int i = 0; i < kSystemEntries; ++i) {
        bool usable = is_static_slot(i) || (g_system_owned[i] && (prefer == 0 || g_slot_owner[i] == prefer));
        if (!usable) continue;
        long dr = g_system[i].peRed - GetRValue(c), dg = g_system[i].peGreen - GetGValue(c),
             db = g_system[i].peBlue - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        if (bd < 0 || d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

COLORREF entry_rgb(const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

// The framebuffer pixel for an RGB colour on this device.
uint32_t device_rgb(const Dc& d, COLORREF c, HPALETTE pal)
{
    // Drops the top byte, which in a COLORREF carries the palette forms that color_pixel handles.
    c &= 0x00FFFFFF;
    if (d.kind == DcKind::Printer || g_display_colors == 0) return c;
    if (g_display_colors == 256) return FB_INDEX_FLAG | static_cast<uint32_t>(nearest_system(c, pal));
    if (g_display_colors == 16) return kVga16[nearest_of(kVga16, 16, c)];
    // The weights add up to 100, so lum runs from 0 to 25500 and 12750 is the middle. A grey of
    // 128 gives 12800 and turns white, one of 127 gives 12700 and turns black.
    long lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    return lum >= 12750 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// The pixel for a logical palette entry of the DC's palette.
uint32_t palette_pixel(const Dc& d, unsigned index)
{
    Obj* p = obj(d.palette);
    if (!p || p->pal.entries.empty()) return device_rgb(d, 0, 0);
    // An index past the end wraps instead of failing: index 20 in a palette of 20 entries is entry
    // 0.
    if (index >= p->pal.entries.size()) index = index % p->pal.entries.size();
    if (palette_device_dc(d)) {
        const PALETTEENTRY& e = p->pal.entries[index];
        // An explicit entry names a system entry instead of a colour: the number is built from the
        // red and green bytes and cut to its low 8 bits, so it stays within the 256 system
        // entries.
        if (e.peFlags & PC_EXPLICIT) return FB_INDEX_FLAG | (static_cast<uint32_t>(e.peRed | (e.peGreen << 8)) & 0xFF);
        // A map value of -1 means the palette was not realised yet; the entry then falls through
        // to the closest system colour that is usable at this moment.
        if (index < p->pal.map.size() && p->pal.map[index] >= 0) return FB_INDEX_FLAG | static_cast<uint32_t>(p->pal.map[index]);
        return FB_INDEX_FLAG | static_cast<uint32_t>(nearest_system(entry_rgb(e), 0));
    }
    const PALETTEENTRY& e = p->pal.entries[index];
    // Without palette pixels the entry becomes a colour at once. An explicit entry is read from
    // g_system first, because its own bytes are a number and no colour.
    if (e.peFlags & PC_EXPLICIT) {
        unsigned s = (e.peRed | (e.peGreen << 8)) & 0xFF;
        return device_rgb(d, entry_rgb(g_system[s]), 0);
    }
    return device_rgb(d, entry_rgb(e), 0);
}

// The top byte of a COLORREF selects its form: 0x01 carries a palette index in the low 16 bits,
// 0x02 an RGB value to be matched within the context's palette, and any other value is taken as
// plain RGB. A 0x02 colour without a usable palette is treated as plain RGB too.
uint32_t color_pixel(const Dc& d, COLORREF c)
{
    if ((c & 0xFF000000u) == 0x01000000u) return palette_pixel(d, c & 0xFFFF);
    if ((c & 0xFF000000u) == 0x02000000u) {
        Obj* p = obj(d.palette);
        if (p && !p->pal.entries.empty()) {
            std::vector<COLORREF> t;
            for (const PALETTEENTRY& e : p->pal.entries) t.push_back(entry_rgb(e));
            // Goes through palette_pixel rather than taking the entry's RGB, so that on a palette
            // display the pixel refers to the realised slot and follows later animation.
            return palette_pixel(d, static_cast<unsigned>(nearest_of(t.data(), static_cast<int>(t.size()), c & 0xFFFFFF)));
        }
    }
    return device_rgb(d, c, d.palette);
}

// Keeps one bounding rectangle instead of a list: damage of 0 0 10 10 followed by 20 20 30 30
// becomes 0 0 30 30, with the unpainted part between included. An empty rectangle is ignored, as
// it would otherwise stretch the box.
void add_damage(Dc& d, int x0, int y0, int x1, int y1)
{
    if (x0 >= x1 || y0 >= y1) return;
    RECT r{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
    if (!d.damaged) {
        d.damage = r;
        d.damaged = true;
    } else {
        d.damage.left = std::min(d.damage.left, r.left);
        d.damage.top = std::min(d.damage.top, r.top);
        d.damage.right = std::max(d.damage.right, r.right);
        d.damage.bottom = std::max(d.damage.bottom, r.bottom);
    }
}

// Called from release only, so all drawing through one context reaches the display as a single
// change when the context is given back.
void flush_damage(Dc& d)
{
    if (!d.damaged) return;
    d.damaged = false;
    // Only a window's pixels are shown; damage on a memory bitmap is dropped.
    if (d.kind != DcKind::Window) return;
    display::Change c;
    c.kind = display::ChangeKind::Damage;
    c.window = d.window;
    c.rect = d.damage;
    display::notify(std::move(c));
}

uint32_t rop2_apply(int16_t rop, uint32_t dst, uint32_t pen)
{
    uint32_t flag = dst & FB_INDEX_FLAG;
    // Index pixels are combined in 8 bits and RGB pixels in 24, so that inverting cannot spill
    // into the flag bits. The result keeps the kind of the destination.
    uint32_t mask = flag ? 0xFFu : 0xFFFFFFu;
    // An index works on the system palette's 256 entries; a pixel of one of
    // the display's own entries keeps its place behind them, so that a
    // second XOR or NOT gives it back.
    uint32_t extra = flag ? (dst & kDeviceIndexMask & ~mask) : 0;
    // Black and white must come out as system entries 0 and 255, so the part of the index above
    // 255 is dropped for them. Other operations keep it: index 300 (0x12C) XOR 0xFF becomes 0x1D3,
    // and a second XOR gives 0x12C again.
    if (rop == R2_BLACK || rop == R2_WHITE) extra = 0;
    // Here the result depends on the pen alone, so the upper index bit has to come from the pen
    // instead of the destination.
    if (rop == R2_NOTCOPYPEN) extra = flag ? (pen & kDeviceIndexMask & ~mask) : 0;
    uint32_t D = dst & mask, P = pen & mask, r = 0;
    switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(D | P); break;
    case R2_MASKNOTPEN: r = D & ~P; break;
    case R2_NOTCOPYPEN: r = ~P; break;
    case R2_MASKPENNOT: r = P & ~D; break;
    case R2_NOT: r = ~D; break;
    case R2_XORPEN: r = D ^ P; break;
    case R2_NOTMASKPEN: r = ~(D & P); break;
    case R2_MASKPEN: r = D & P; break;
    case R2_NOTXORPEN: r = ~(D ^ P); break;
    case R2_NOP: r = D; break;
    case R2_MERGENOTPEN: r = D | ~P; break;
    case R2_MERGEPENNOT: r = P | ~D; break;
    case R2_MERGEPEN: r = D | P; break;
    case R2_WHITE: r = 0xFFFFFFFFu; break;
    // R2_COPYPEN has no case of its own and ends here: the pen pixel replaces the old one, kind
    // included.
    default: return pen;
    }
    return flag | extra | (r & mask);
}

// A pen pixel matched to the destination's kind (index or RGB).
uint32_t match_kind(uint32_t pen, uint32_t dst)
{
    if ((pen & FB_INDEX_FLAG) == (dst & FB_INDEX_FLAG)) return pen;
    // An index must become a colour before it meets an RGB pixel, or palette numbers would be
    // combined with colour bits.
    if (pen & FB_INDEX_FLAG) return resolve_pixel(pen);
    return pen;
}

// Draws one pixel under the context's raster operation; lines and rectangles go through it. It
// clips each point itself, so callers may pass coordinates outside the framebuffer. Drawing the
// same point twice matters under XOR or NOT, as the second time undoes the first.
void plot(Dc& d, Framebuffer& fb, int x, int y, uint32_t pen)
{
    if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return;
    uint32_t& p = fb.pixels[static_cast<size_t>(y) * fb.width + x];
    p = d.rop2 == R2_COPYPEN ? pen : rop2_apply(d.rop2, p, match_kind(pen, p));
    add_damage(d, x, y, x + 1, y + 1);
}

// Sets a half-open rectangle, right and bottom excluded, after clipping it to the framebuffer. It
// stores the pixel directly and ignores the raster operation, unlike plot.
void fill(Dc& d, Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t pixel)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min<int>(x1, fb.width);
    y1 = std::min<int>(y1, fb.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) std::fill(&fb.pixels[static_cast<size_t>(y) * fb.width + x0], &fb.pixels[static_cast<size_t>(y) * fb.width + x1], pixel);
    add_damage(d, x0, y0, x1, y1);
}

// Brush pixel: a brush object, or a system colour as COLOR_x + 1.
bool brush_pixel(Dc& d, HBRUSH brush, uint32_t& out)
{
    Obj* b = obj(brush);
    if (b && b->kind == ObjKind::Brush) {
        // The hollow brush: false tells the caller to paint nothing, and out is left unset, so it
        // must not be read then.
        if (b->style == 1) return false;
        out = color_pixel(d, b->color);
        return true;
    }
    if (brush >= 1 && brush <= 21) {
        out = color_pixel(d, g_sys_colors[brush - 1]);
        return true;
    }
    return false;
}

// The colour-table lookup of a DIB: one framebuffer pixel per pixel value.
void dib_lookup(const Dc& d, const BITMAPINFO* info, UINT color_use, uint32_t out[256])
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int n = h.biBitCount == 1 ? 2 : h.biBitCount == 4 ? 16 : 256;
    // biClrUsed of 0 means the full table for the bit depth: 2, 16 or 256 colours. A larger count
    // than 256 is cut, since no pixel value could reach it.
    int used = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : n;
    for (int v = 0; v < 256; ++v) {
        // Values beyond the colour table wrap into it, so that damaged or odd pixels cannot read
        // past the table: with 10 colours, value 12 uses colour 2. All 256 outputs are filled
        // whatever the depth is.
        int k = v < used ? v : v % std::max(used, 1);
        // With DIB_PAL_COLORS the table holds indexes into the context's palette rather than
        // colours, so the pixels keep following that palette's entries.
        if (color_use == DIB_PAL_COLORS) out[v] = palette_pixel(d, dib_palette_indexes(info)[k]);
        else {
            const RGBQUAD& q = info->bmiColors[k];
            out[v] = device_rgb(d, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), d.palette);
        }
    }
}

// Pixels are packed from the high bits down. At 1 bit, x = 10 is bit 5 of byte 1; at 4 bits, an
// even x is the high half of its byte and an odd x the low half.
inline unsigned dib_value(const uint8_t* row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

// Bytes per row, with each row padded to a multiple of four: 10 pixels of 8 bits are 80 bits, (80
// + 31) / 32 = 3 words, so 12 bytes.
size_t dib_stride(const BITMAPINFOHEADER& h) { return ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4; }

// Draws DIB rows: dest (dx, dy, dw, dh) from source (sx, sy_bottom, sw, sh),
// rows available first_scan..first_scan+scans-1 (bottom-up numbering).
int draw_dib(Dc& d, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, UINT first_scan, UINT scans,
             const void* bits, const BITMAPINFO* info, UINT color_use)
{
    if (!bits || !info) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) return 0;
    if (h.biCompression != BI_RGB) return 0;
    Framebuffer* fb = target_of(d);
    // With nothing to draw on, the call still reports the rows as handled, so that a program
    // doesn't take a closed window for a bad DIB. A 0 is kept for missing data and for formats
    // that aren't drawn.
    if (!fb) return static_cast<int>(scans);
    uint32_t lut[256];
    dib_lookup(d, info, color_use, lut);
    bool top_down = h.biHeight < 0;
    int height = top_down ? -h.biHeight : h.biHeight;
    size_t stride = dib_stride(h);
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return static_cast<int>(scans);
    int adw = std::abs(dw), adh = std::abs(dh);
    for (int j = 0; j < adh; ++j) {
        int ty = dy + j;
        if (ty < 0 || ty >= fb->height) continue;
        // Nearest-row scaling in whole numbers: 4 source rows on 8 destination rows put j = 5 on
        // row 5 * 4 / 8 = 2. The product is taken in 64 bits so that large sizes don't overflow.
        int srow_from_top = static_cast<int>((static_cast<int64_t>(j) * sh) / adh);
        // DIB rows are numbered from the bottom while the screen runs downwards, so the first
        // destination row takes the highest row: with sy = 0 and sh = 10, j = 0 reads row 9.
        int row = sy + sh - 1 - srow_from_top;   // bottom-up row number
        if (row < 0 || row >= height) continue;
        // Only the rows first_scan to first_scan + scans - 1 are present in bits. A program may
        // send an image in strips; each call then draws just the destination rows its strip
        // covers.
        if (static_cast<UINT>(row) < first_scan || static_cast<UINT>(row) >= first_scan + scans) continue;
        const uint8_t* src = top_down ? base + static_cast<size_t>(height - 1 - row) * stride
                                      : base + static_cast<size_t>(row - static_cast<int>(first_scan)) * stride;
        if (top_down) src = base + static_cast<size_t>(height - 1 - row) * stride;
        for (int i = 0; i < adw; ++i) {
            int tx = dx + i;
            if (tx < 0 || tx >= fb->width) continue;
            int col = sx + static_cast<int>((static_cast<int64_t>(i) * sw) / adw);
            if (col < 0 || col >= h.biWidth) continue;
            // Stores the looked-up pixel as it is; the context's raster operation plays no part in
            // DIB drawing.
            fb->pixels[static_cast<size_t>(ty) * fb->width + tx] = lut[dib_value(src, col, h.biBitCount)];
        }
        // Damage is added for each row really drawn, so strips and clipped rows don't mark the
        // whole destination.
        add_damage(d, std::max(dx, 0), ty, std::min(dx + adw, static_cast<int>(fb->width)), ty + 1);
    }
    return static_cast<int>(scans);
}

std::string rect_text(const RECT& r)
{
    char t[64];
    std::snprintf(t, sizeof t, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
    return t;
}

void print_log(const std::string& text) { display::notify(display::ChangeKind::Log, 0, 0, "print " + text); }

// The part of the page the current band covers (the whole page without one).
RECT band_rect(PrintJob& job, int band)
{
    // Bands count from 1. With a page 1650 high and bands of 600, band 2 is 600 to 1200, band 3 is
    // cut to 1200 to 1650, and band 4 would start at 1800 and comes back empty, which NEXTBAND
    // takes as the end of the page.
    const int16_t width = job.device->caps(HORZRES), height = job.device->caps(VERTRES);
    if (band <= 0) return RECT{0, 0, width, height};
    // At least 1, so that each band starts lower than the one before and the sequence comes to an
    // end.
    const int bh = std::max<int>(job.device->band_height(), 1);
    const int top = (band - 1) * bh;
    if (top >= height) return RECT{};
    return RECT{0, static_cast<int16_t>(top), width, static_cast<int16_t>(std::min(top + bh, int(height)))};
}

// A StretchDIBits on a printer: the colours resolved, clipped to the band,
// drawn by the device.
int16_t printer_stretch(Dc& d, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                        const BITMAPINFO* info, UINT color_use)
{
    PrintJob* job = d.job.get();
    // Drawing is accepted only between STARTDOC and the end of the document; otherwise the call
    // returns 0 and the device sees nothing.
    if (!job || job->state != PrintJob::State::Open || !bits) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if ((h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) || h.biCompression != BI_RGB) return 0;
    printer::DibStretch s;
    // Negative sizes mirror; the page takes the rectangle they span.
    s.dest_x = dw < 0 ? dx + dw : dx;
    // For example dx = 100 with dw = -40 becomes x = 60 and width 40; y works the same way.
    s.dest_y = dh < 0 ? dy + dh : dy;
    s.dest_width = std::abs(dw);
    s.dest_height = std::abs(dh);
    s.src_x = sx;
    s.src_y = sy;
    s.src_width = sw;
    s.src_height = sh;
    s.dib_width = h.biWidth;
    s.dib_height = std::abs(h.biHeight);
    s.bit_count = h.biBitCount;
    s.bits = static_cast<const uint8_t*>(bits);
    s.stride = dib_stride(h);
    dib_lookup(d, info, color_use, s.colors);
    for (uint32_t& c : s.colors) c = resolve_pixel(c);
    s.clip = band_rect(*job, job->band);
    print_log("StretchDIBits " + rect_text(RECT{static_cast<int16_t>(s.dest_x), static_cast<int16_t>(s.dest_y),
                                                static_cast<int16_t>(s.dest_x + s.dest_width),
                                                static_cast<int16_t>(s.dest_y + s.dest_height)}) +
              " from " + std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(sw) + " " +
              std::to_string(sh) + " band " + rect_text(s.clip));
    job->device->stretch(s);
    return static_cast<int16_t>(sh);
}

void release(Dc& d)
{
    // Must come while the context still has its window and damage, since from the next line on the
    // slot may be handed out again.
    flush_damage(d);
    d.live = false;
    // Lets go of the printer job; it lives on only while Escape still holds it.
    d.job.reset();
}

// A fixed 8 x 12 cell: each byte gets its own pattern, blank for space.
uint8_t glyph_row(unsigned char ch, int row)
{
    if (ch == ' ' || ch == 0 || ch == 255) return 0;
    // Ink lies in rows 2 to 9 only, which leaves a gap between lines of text.
    if (row < 2 || row > 9) return 0;
    uint8_t v = static_cast<uint8_t>(ch ^ (ch << (row & 3)) ^ (row * 0x11));
    // Clears the outermost columns so that neighbouring cells don't touch, and sets the two middle
    // ones so that a visible character has ink in every inked row. For 'A' (0x41) in row 5: 0x41 ^
    // 0x82 ^ 0x55 = 0x96, masked 0x16, with the middle columns 0x1E.
    return static_cast<uint8_t>((v & 0x7E) | 0x18);
}

bool write_ppm(const Framebuffer& fb, const std::string& path)
{
    FILE* f = file_open(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", fb.width, fb.height);
    std::vector<uint8_t> row(static_cast<size_t>(fb.width) * 3);
    bool ok = true;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            COLORREF c = resolve_pixel(fb.pixels[static_cast<size_t>(y) * fb.width + x]);
            row[3 * x] = GetRValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetBValue(c);
        }
        // A short write is remembered and the loop goes on; the file is still closed below and the
        // caller learns of the failure from the result.
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) ok = false;
    }
    // Buffered data may be written only now, so a full disk can show up here first.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
}   // namespace

// Guards framebuffers and the system palette. It is recursive because functions that hold it, such
// as SetPixel and TextOut, call resolve_pixel, which takes it again. Don't hold it while sending
// window messages.
std::recursive_mutex& framebuffer_mutex()
{
    static std::recursive_mutex m;
    return m;
}
#define FB_GUARD std::lock_guard<std::recursive_mutex> fb_guard(framebuffer_mutex())

// ---- Internal hooks of the window manager ----
namespace wm {
void resize_framebuffer(WindowRec& w)
{
    FB_GUARD;
    Framebuffer& fb = w.fb;
    // An unchanged size keeps the pixels and costs nothing; a changed one keeps the top left part
    // that fits both sizes.
    if (fb.width == w.client_width && fb.height == w.client_height) return;
    Framebuffer n;
    n.width = w.client_width;
    n.height = w.client_height;
    // On a palette display black is index 0 with the index flag set. A bare 0 would be an RGB
    // pixel and mix two kinds in one framebuffer.
    uint32_t black = g_display_colors == 256 ? FB_INDEX_FLAG : 0;
    n.pixels.assign(static_cast<size_t>(n.width) * n.height, black);
    for (int y = 0; y < std::min(fb.height, n.height); ++y)
        for (int x = 0; x < std::min(fb.width, n.width); ++x)
            n.pixels[static_cast<size_t>(y) * n.width + x] = fb.pixels[static_cast<size_t>(y) * fb.width + x];
    fb = std::move(n);
}

// Paints through a short-lived window context, so that the painted area is clipped and then
// reported to the display by release, like a program's own drawing.
void erase_background(WindowRec& w, HBRUSH brush)
{
    FB_GUARD;
    HDC h = new_dc(DcKind::Window, w.handle);
    Dc& d = g_dcs[h];
    uint32_t px;
    if (w.has_update || true) {
        if (brush_pixel(d, brush, px)) {
            // Only the pending update area is painted. An update rectangle without width stands
            // for the whole client area.
            RECT r = w.update;
            if (r.right <= r.left) r = RECT{0, 0, w.client_width, w.client_height};
            fill(d, w.fb, r.left, r.top, r.right, r.bottom, px);
        }
    }
    release(d);
}

bool palette_display() { return g_display_colors == 256; }
}   // namespace wm

// Doesn't check the window, unlike GetDC; for a window that doesn't exist target_of finds no
// framebuffer and nothing is drawn.
HDC gdi_window_paint_dc(HWND window) { return new_dc(DcKind::Window, window); }

void gdi_scroll_framebuffer(WindowRec& w, int16_t dx, int16_t dy)
{
    FB_GUARD;
    Framebuffer& fb = w.fb;
    if (fb.pixels.empty()) return;
    // The copy is needed because source and destination overlap; moving in place would read pixels
    // already overwritten.
    Framebuffer old = fb;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            // Each pixel asks where it came from: with dx = 5, column 5 takes column 0. Columns 0
            // to 4 have no source and keep their old pixels, so the exposed strip must be
            // repainted by the caller.
            int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < fb.width && sy < fb.height)
                fb.pixels[static_cast<size_t>(y) * fb.width + x] = old.pixels[static_cast<size_t>(sy) * fb.width + sx];
        }
    display::Change c;
    c.kind = display::ChangeKind::Damage;
    c.window = w.handle;
    c.rect = RECT{0, 0, fb.width, fb.height};
    display::notify(std::move(c));
}

// ---- Device contexts ----
HDC GetDC(HWND window)
{
    // Window 0 means the whole screen, which gives a context without a framebuffer: useful for
    // queries, while drawing on it shows nothing.
    if (window && !wm::find(window)) return 0;
    return new_dc(window ? DcKind::Window : DcKind::Screen, window);
}

int16_t ReleaseDC(HWND, HDC dc)
{
    Dc* d = dc_of(dc);
    // A printer context is refused here and has to be ended with DeleteDC, which accepts every
    // kind.
    if (!d || d->kind == DcKind::Printer) return 0;
    // This is the moment the display hears of what was drawn; a context that is never released
    // leaves its damage unreported.
    release(*d);
    return 1;
}

HDC CreateCompatibleDC(HDC) { return new_dc(DcKind::Memory, 0); }

BOOL DeleteDC(HDC dc)
{
    Dc* d = dc_of(dc);
    if (!d) return FALSE;
    release(*d);
    return TRUE;
}

HDC CreateDC(const char* driver, const char*, const char*, const void*)
{
    // Any other driver name, and also none, leads to the headless printer.
    if (driver && ::strcasecmp(driver, "DISPLAY") == 0) return new_dc(DcKind::Screen, 0);
    return create_printer_dc(printer::make_headless_printer());
}

HDC create_printer_dc(std::shared_ptr<printer::PrintDevice> device)
{
    if (!device) return 0;
    HDC dc = new_dc(DcKind::Printer, 0);
    // Filled in through the index, after new_dc has returned, because new_dc may have moved the
    // contexts. The job starts Idle: nothing can be drawn before STARTDOC.
    g_dcs[dc].job = std::make_shared<PrintJob>();
    g_dcs[dc].job->device = std::move(device);
    return dc;
}

HWND WindowFromDC(HDC dc)
{
    Dc* d = dc_of(dc);
    return d ? d->window : 0;
}

// Printer contexts answer from the first switch. Everything else, an unknown handle included, is
// answered as the display.
int16_t GetDeviceCaps(HDC dc, int16_t index)
{
    Dc* d = dc_of(dc);
    bool printer = d && d->kind == DcKind::Printer;
    if (printer) {
        printer::PrintDevice* device = d->job ? d->job->device.get() : nullptr;
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES: case VERTRES: case NUMCOLORS: case RASTERCAPS: return device ? device->caps(index) : 0;
        case HORZSIZE: return 216;
        case VERTSIZE: return 279;
        case LOGPIXELSX: case LOGPIXELSY: return 150;
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case ASPECTX: case ASPECTY: return 10;
        case ASPECTXY: return 14;
        default: return 0;
        }
    }
    switch (index) {
    case DRIVERVERSION: return 0x300;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case HORZSIZE: return 270;
    case VERTSIZE: return 203;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case ASPECTX: case ASPECTY: return 10;
    case ASPECTXY: return 14;
    case NUMBRUSHES: return -1;
    case NUMPENS: return 16;
    case NUMFONTS: return 1;
    case BITSPIXEL:
        // Read together with PLANES: 256 colours are 8 bits in one plane, 16 colours are 1 bit in
        // four planes, and full RGB is 24 bits in one.
        return g_display_colors == 256 ? 8 : g_display_colors == 0 ? 24 : 1;
    case PLANES: return g_display_colors == 16 ? 4 : 1;
    case NUMCOLORS:
        // A palette display reports its 20 static colours, not 256; the rest show up in
        // SIZEPALETTE. Full RGB reports -1.
        return g_display_colors == 256 ? 20 : g_display_colors == 0 ? -1 : g_display_colors;
    case RASTERCAPS: {
        int16_t caps = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                       RC_STRETCHBLT | RC_STRETCHDIB;
        if (g_display_colors == 256) caps |= RC_PALETTE;
        return caps;
    }
    case SIZEPALETTE: return g_display_colors == 256 ? 256 : 0;
    case NUMRESERVED: return g_display_colors == 256 ? 20 : 0;
    case COLORRES: return g_display_colors == 256 ? 18 : 0;
    default: return 0;
    }
}

int16_t SetMapMode(HDC, int16_t) { return MM_TEXT; }

// ---- Objects ----
HGDIOBJ GetStockObject(int16_t object)
{
    ensure_ready();
    return object >= 0 && object <= 16 ? g_stock[object] : 0;
}

// The object's own kind decides which field changes, and the previous handle is returned so that
// the caller can select it back. An unknown context or object changes nothing and gives 0.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    Dc* d = dc_of(dc);
    Obj* o = obj(object);
    if (!d || !o) return 0;
    HGDIOBJ old = 0;
    switch (o->kind) {
    case ObjKind::Pen: old = d->pen; d->pen = object; break;
    case ObjKind::Brush: old = d->brush; d->brush = object; break;
    case ObjKind::Font: old = d->font; d->font = object; break;
    case ObjKind::Bitmap:
        if (d->kind != DcKind::Memory) return 0;
        // A new memory context has no bitmap yet; 1 is returned for that case so that it differs
        // from the 0 of a failure.
        old = d->bitmap ? d->bitmap : 1;
        d->bitmap = object;
        break;
    // Palettes are selected with SelectPalette only.
    case ObjKind::Palette: return 0;
    default: return 0;
    }
    return old;
}

BOOL DeleteObject(HGDIOBJ object)
{
    Obj* o = obj(object);
    // Stock objects are shared by all contexts and stay. For any other object the slot is emptied,
    // so a context that still has the handle selected finds no object the next time it draws.
    if (!o || o->stock) return FALSE;
    *o = Obj{};
    // A palette's system entries become free for others. Their colours stay until another palette
    // takes the entry, so pixels already drawn keep their look for now.
    for (int i = 0; i < kDeviceEntries; ++i)
        if (g_slot_owner[i] == object) {
            g_slot_owner[i] = 0;
            g_system_owned[i] = false;
        }
    return TRUE;
}

HPEN CreatePen(int16_t style, int16_t, COLORREF color)
{
    ensure_ready();
    Obj o;
    o.kind = ObjKind::Pen;
    o.style = style;
    o.color = color;
    return new_obj(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    ensure_ready();
    Obj o;
    o.kind = ObjKind::Brush;
    o.color = color;
    return new_obj(std::move(o));
}

// ---- Palettes ----
HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    ensure_ready();
    // At most 256 entries, so an index fits a DIB's pixel value; an empty palette is refused
    // because lookups wrap by the entry count.
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 || palette->palNumEntries > 256) return 0;
    Obj o;
    o.kind = ObjKind::Palette;
    o.pal.entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    // Nothing is realised yet: until RealizePalette runs, drawing uses the closest usable system
    // colour.
    o.pal.map.assign(palette->palNumEntries, -1);
    o.pal.owns.assign(palette->palNumEntries, false);
    return new_obj(std::move(o));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    Obj* p = obj(palette);
    if (!p || p->kind != ObjKind::Palette) return 0;
    // Selecting takes no system entries; RealizePalette does that as a separate step. The result
    // is the palette selected before.
    return exchange_dc_field(dc, &Dc::palette, palette);
}

namespace {
// Gives each logical entry a device entry, under the lock, and returns how many device colours
// changed. Entries keep the slot they already have where possible, so realising the same palette
// again changes nothing and sends no message. When colours changed, by receives the top-level
// window of the context.
UINT realize_locked(HDC dc, HWND& by)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return 0;
    Obj* p = obj(d->palette);
    // Stock palettes already map to the static entries, and a display without palette has no slots
    // to give.
    if (!p || p->stock || g_display_colors != 256 || d->kind == DcKind::Printer) return 0;
    HPALETTE h = d->palette;
    UINT changed = 0;
    // The slots claimed during this run. It keeps two logical entries from sharing one slot and
    // shows afterwards which old slots are no longer used.
    std::vector<bool> keep(kDeviceEntries, false);
    for (size_t i = 0; i < p->pal.entries.size(); ++i) {
        const PALETTEENTRY& e = p->pal.entries[i];
        if (e.peFlags & PC_EXPLICIT) {
            p->pal.map[i] = static_cast<int16_t>((e.peRed | (e.peGreen << 8)) & 0xFF);
            p->pal.owns[i] = false;
            continue;
        }
        int slot = p->pal.owns[i] ? p->pal.map[i] : -1;
        // An old slot is given up when another palette or nobody holds it now, when it has become
        // static, or when this run already used it.
        if (slot < 0 || g_slot_owner[slot] != h || is_static_slot(slot) || keep[static_cast<size_t>(slot)]) {
            slot = -1;
            // Runs over all 512 entries from the bottom, so the display's own entries are used
            // only when the system palette is full. With nothing else realised and static colours
            // in use, 256 logical entries take 10 to 245 (236 slots) and then 256 to 275.
            for (int s = 0; s < kDeviceEntries; ++s)
                if (!is_static_slot(s) && !g_system_owned[s]) {
                    slot = s;
                    break;
                }
        }
        if (slot < 0) {
            // No slot left at all: the entry shares the closest colour. It doesn't own it, so
            // AnimatePalette won't change it.
            p->pal.map[i] = static_cast<int16_t>(nearest_system(entry_rgb(e), 0));
            p->pal.owns[i] = false;
            continue;
        }
        p->pal.owns[i] = true;
        g_system_owned[slot] = true;
        g_slot_owner[slot] = h;
        keep[static_cast<size_t>(slot)] = true;
        p->pal.map[i] = static_cast<int16_t>(slot);
        PALETTEENTRY& s = g_system[slot];
        // Only a real colour change counts. This number decides whether windows are told, so
        // counting every claimed slot would cause messages and redraws for nothing.
        if (s.peRed != e.peRed || s.peGreen != e.peGreen || s.peBlue != e.peBlue) {
            s.peRed = e.peRed;
            s.peGreen = e.peGreen;
            s.peBlue = e.peBlue;
            ++changed;
        }
    }
    // Slots this palette held before but no longer uses are free again.
    for (int s = 0; s < kDeviceEntries; ++s)
        if (g_slot_owner[s] == h && !keep[static_cast<size_t>(s)]) {
            g_slot_owner[s] = 0;
            g_system_owned[s] = false;
        }
    if (changed) {
        display::Change c;
        c.kind = display::ChangeKind::Palette;
        c.rect.right = 256;
        display::notify(std::move(c));
        by = d->window;
        // A child window climbs to its top-level window, since only those get WM_PALETTECHANGED
        // and compare the handle with their own.
        while (WindowRec* w = wm::find(by)) {
            if (!(w->style & WS_CHILD)) break;
            by = w->parent;
        }
    }
    return changed;
}
}   // namespace

UINT RealizePalette(HDC dc)
{
    HWND by = 0;
    UINT changed = realize_locked(dc, by);
    // Every top-level window hears that the system palette changed, and by
    // whom (outside the framebuffer lock: the procedures may draw or ask).
    if (changed)
        for (HWND h : wm::all_windows()) {
            // Looked up again for each handle, because a procedure called earlier in the loop may
            // have closed a window.
            WindowRec* w = wm::find(h);
            if (w && !(w->style & WS_CHILD)) SendMessage(h, WM_PALETTECHANGED, by, 0);
        }
    return changed;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    Obj* p = obj(palette);
    if (!p || p->kind != ObjKind::Palette || !entries || p->stock) return 0;
    UINT n = 0;
    // Changes the logical colours only. The screen follows when the palette is realised again; the
    // existing slots stay assigned until then. A range past the end is cut and the result is the
    // number really set.
    for (UINT i = 0; i < count && start + i < p->pal.entries.size(); ++i, ++n) p->pal.entries[start + i] = entries[i];
    return n;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    Obj* p = obj(palette);
    if (!p || p->kind != ObjKind::Palette) return 0;
    // Without a buffer the call reports the palette's size.
    if (!entries) return static_cast<UINT>(p->pal.entries.size());
    UINT n = 0;
    for (UINT i = 0; i < count && start + i < p->pal.entries.size(); ++i, ++n) entries[i] = p->pal.entries[start + i];
    return n;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries)
{
    ensure_ready();
    // Programs see 256 entries; the display's own entries behind them are left out here and in the
    // copy below.
    if (!entries) return 256;
    UINT n = 0;
    for (UINT i = 0; i < count && start + i < 256; ++i, ++n) entries[i] = g_system[start + i];
    return n;
}

// Changes colours in place: the logical entry and its device slot together. Pixels hold indexes,
// so everything drawn with the slot changes its colour without being redrawn.
void AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    FB_GUARD;
    Obj* p = obj(palette);
    if (!p || p->kind != ObjKind::Palette || !entries) return;
    bool changed = false;
    int first = 256, last = -1;
    for (UINT i = 0; i < count && start + i < p->pal.entries.size(); ++i) {
        PALETTEENTRY& e = p->pal.entries[start + i];
        // Only entries marked PC_RESERVED may be animated; the others in the range are passed
        // over, while entries[i] still counts along with them.
        if (!(e.peFlags & PC_RESERVED)) continue;
        e.peRed = entries[i].peRed;
        e.peGreen = entries[i].peGreen;
        e.peBlue = entries[i].peBlue;
        int slot = p->pal.map[start + i];
        // The slot must still belong to this palette. Otherwise the change would recolour a static
        // entry or another palette's pixels; the logical entry is updated in any case.
        if (g_display_colors == 256 && slot >= 0 && p->pal.owns[start + i] && g_slot_owner[slot] == palette) {
            g_system[slot].peRed = e.peRed;
            g_system[slot].peGreen = e.peGreen;
            g_system[slot].peBlue = e.peBlue;
            changed = true;
            first = std::min(first, slot);
            last = std::max(last, slot);
        }
    }
    if (changed) {
        display::Change c;
        c.kind = display::ChangeKind::Palette;
        c.value = first;
        // The change names one range from the lowest to the highest slot: slots 12 and 15 give a
        // start of 12 and a length of 15 - 12 + 1 = 4, the untouched ones between included.
        c.rect.right = static_cast<int16_t>(last - first + 1);
        display::notify(std::move(c));
    }
}

UINT SetSystemPaletteUse(HDC, UINT use)
{
    FB_GUARD;
    ensure_ready();
    UINT old = g_syspal_use;
    // An unknown mode changes nothing and returns 0; otherwise the mode before the call is
    // returned.
    if (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) return 0;
    if (use == old) return old;
    g_syspal_use = use;
    // Going back to static colours takes the twenty entries from any palette that got them
    // meanwhile. Its entries find the owner gone at the next realise and look for other slots. The
    // other direction only frees entries, their colours stay until claimed.
    if (use == SYSPAL_STATIC) {
        for (int i = 0; i < 10; ++i) {
            g_system[i] = kStatic[i];
            g_system[246 + i] = kStatic[10 + i];
            g_system_owned[i] = g_system_owned[246 + i] = false;
            g_slot_owner[i] = g_slot_owner[246 + i] = 0;
        }
    }
    display::Change c;
    c.kind = display::ChangeKind::Palette;
    c.rect.right = 256;
    display::notify(std::move(c));
    return old;
}

UINT GetSystemPaletteUse(HDC) { return g_syspal_use; }
int16_t UpdateColors(HDC) { return 1; }

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    // Compares with the palette's logical colours, realised or not, so the result doesn't depend
    // on what the display shows.
    Obj* p = obj(palette);
    if (!p || p->kind != ObjKind::Palette || p->pal.entries.empty()) return 0;
    std::vector<COLORREF> t;
    for (const PALETTEENTRY& e : p->pal.entries) t.push_back(entry_rgb(e));
    return static_cast<UINT>(nearest_of(t.data(), static_cast<int>(t.size()), color & 0xFFFFFF));
}

COLORREF GetSysColor(int16_t element)
{
    ensure_ready();
    return element >= 0 && element <= COLOR_ENDCOLORS ? g_sys_colors[element] : 0;
}

void SetSysColors(int16_t count, const int16_t* elements, const COLORREF* colors)
{
    ensure_ready();
    if (!elements || !colors) return;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (elements[i] < 0 || elements[i] > COLOR_ENDCOLORS) continue;
        g_sys_colors[elements[i]] = colors[i];
        char buf[32];
        // Builds a list such as "5=FFFFFF 8=000000" for the log. The value is printed as a
        // COLORREF, with red in the low byte, so pure red reads 0000FF.
        std::snprintf(buf, sizeof(buf), "%s%d=%06X", text.empty() ? "" : " ", elements[i], colors[i] & 0xFFFFFF);
        text += buf;
    }
    display::notify(display::ChangeKind::Log, 0, count, "syscolors " + text);
    // All colours are in place before the first window hears of it, so a procedure that asks
    // GetSysColor sees the complete new set.
    for (HWND h : wm::all_windows()) {
        WindowRec* w = wm::find(h);
        if (w && !(w->style & WS_CHILD)) SendMessage(h, WM_SYSCOLORCHANGE, 0, 0);
    }
}

// ---- Bitmaps and blits ----
int16_t SetDIBitsToDevice(HDC dc, int16_t x_dest, int16_t y_dest, int16_t width, int16_t height, int16_t x_src,
                          int16_t y_src, UINT start_scan, UINT scan_lines, const void* bits, const BITMAPINFO* info,
                          UINT color_use)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return 0;
    // Width and height serve as source and destination size alike, so pixels are copied one to one
    // without scaling.
    return static_cast<int16_t>(draw_dib(*d, x_dest, y_dest, width, height, x_src, y_src, width, height, start_scan,
                                         scan_lines, bits, info, color_use));
}

int16_t StretchDIBits(HDC dc, int16_t x_dest, int16_t y_dest, int16_t dest_width, int16_t dest_height, int16_t x_src,
                      int16_t y_src, int16_t src_width, int16_t src_height, const void* bits, const BITMAPINFO* info,
                      UINT color_use, DWORD)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d || !info) return 0;
    if (d->kind == DcKind::Printer)
        return printer_stretch(*d, x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height, bits,
                               info, color_use);
    // The whole image is present here, so the scan range is 0 to its height. The height may be
    // negative for a top-down DIB, hence the absolute value.
    int h = std::abs(info->bmiHeader.biHeight);
    int r = draw_dib(*d, x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height, 0,
                     static_cast<UINT>(h), bits, info, color_use);
    return static_cast<int16_t>(r ? src_height : 0);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT color_use)
{
    FB_GUARD;
    ensure_ready();
    if (!header) return 0;
    Obj o;
    o.kind = ObjKind::Bitmap;
    o.bits.width = static_cast<int16_t>(header->biWidth);
    o.bits.height = static_cast<int16_t>(std::abs(header->biHeight));
    o.bits.pixels.assign(static_cast<size_t>(o.bits.width) * o.bits.height, 0);
    // The bitmap has to be an object before it can be drawn on, since the memory context reaches
    // its pixels through the handle.
    HBITMAP h = new_obj(std::move(o));
    if ((init & CBM_INIT) && bits && info) {
        // Read before new_dc, which may move every device context.
        const Dc* src = dc_of(dc);
        const HPALETTE palette = src ? src->palette : HPALETTE(0);
        HDC mem = new_dc(DcKind::Memory, 0);
        Dc& m = g_dcs[mem];
        // src may point at old storage by now; only the test for null is still valid, which is why
        // the palette was copied before.
        if (src) m.palette = palette;
        m.bitmap = h;
        int hh = std::abs(info->bmiHeader.biHeight);
        draw_dib(m, 0, 0, static_cast<int>(header->biWidth), hh, 0, 0, static_cast<int>(header->biWidth), hh, 0,
                 static_cast<UINT>(hh), bits, info, color_use);
        // Only the helper context goes away; the bitmap object stays and belongs to the caller.
        release(m);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC, int16_t width, int16_t height)
{
    ensure_ready();
    Obj o;
    o.kind = ObjKind::Bitmap;
    o.bits.width = width;
    o.bits.height = height;
    o.bits.pixels.assign(static_cast<size_t>(std::max<int16_t>(width, 0)) * std::max<int16_t>(height, 0), 0);
    return new_obj(std::move(o));
}

HBITMAP CreateBitmap(int16_t width, int16_t height, UINT planes, UINT bits_per_pixel, const void* bits)
{
    // Only monochrome bitmaps can be made from raw bits; other formats and empty sizes give 0.
    if (planes != 1 || bits_per_pixel != 1 || width <= 0 || height <= 0) return 0;
    ensure_ready();
    Obj o;
    o.kind = ObjKind::Bitmap;
    o.bits.width = width;
    o.bits.height = height;
    o.bits.pixels.assign(static_cast<size_t>(width) * height, 0);
    if (bits) {
        const uint8_t* b = static_cast<const uint8_t*>(bits);
        // Rows are padded to 16 bits here, not to 32 as in a DIB: a width of 17 takes (17 + 15) /
        // 16 = 2 words, so 4 bytes.
        const size_t stride = (static_cast<size_t>(width) + 15) / 16 * 2;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if ((b[r * stride + c / 8] >> (7 - c % 8)) & 1)
                    o.bits.pixels[static_cast<size_t>(r) * width + c] = RGB(255, 255, 255);
    }
    return new_obj(std::move(o));
}

// Bit r is set when row r has a pixel other than 0; rows from 32 on are left out. A palette pixel
// counts as set even at index 0, because its index flag makes the stored value non-zero.
uint32_t bitmap_rows_set(HBITMAP bitmap)
{
    Obj* o = obj(bitmap);
    if (!o || o->kind != ObjKind::Bitmap) return 0;
    uint32_t rows = 0;
    for (int r = 0; r < o->bits.height && r < 32; ++r)
        for (int c = 0; c < o->bits.width; ++c)
            if (o->bits.pixels[static_cast<size_t>(r) * o->bits.width + c] != 0) {
                rows |= 1u << r;
                break;
            }
    return rows;
}

BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t width, int16_t height, HDC src, int16_t x_src, int16_t y_src,
            DWORD rop)
{
    FB_GUARD;
    Dc* d = dc_of(dest);
    if (!d) return FALSE;
    Framebuffer* fb = target_of(*d);
    if (!fb) return TRUE;
    uint32_t black = device_rgb(*d, 0, 0), white = device_rgb(*d, RGB(255, 255, 255), 0);
    // These operations need no source and return before src is looked at, which is why PatBlt can
    // pass 0 for it.
    switch (rop) {
    case BLACKNESS: fill(*d, *fb, x, y, x + width, y + height, black); return TRUE;
    case WHITENESS: fill(*d, *fb, x, y, x + width, y + height, white); return TRUE;
    case DSTINVERT:
        for (int j = std::max<int>(y, 0); j < std::min<int>(y + height, fb->height); ++j)
            for (int i = std::max<int>(x, 0); i < std::min<int>(x + width, fb->width); ++i) {
                uint32_t& p = fb->pixels[static_cast<size_t>(j) * fb->width + i];
                // Inverting keeps the index of a pixel in its own half of the device entries, so
                // the same call a second time restores the picture.
                p = rop2_apply(R2_NOT, p, 0);
            }
        add_damage(*d, x, y, x + width, y + height);
        return TRUE;
    case PATCOPY: {
        uint32_t px;
        if (brush_pixel(*d, d->brush, px)) fill(*d, *fb, x, y, x + width, y + height, px);
        return TRUE;
    }
    default: break;
    }
    Dc* s = dc_of(src);
    if (!s) return FALSE;
    Framebuffer* sfb = target_of(*s);
    if (!sfb) return TRUE;
    // Source and destination may be the same framebuffer with overlapping areas; reading from a
    // copy keeps the result independent of the loop's direction.
    Framebuffer copy = *sfb;
    for (int j = 0; j < height; ++j) {
        int ty = y + j, sy = y_src + j;
        if (ty < 0 || ty >= fb->height || sy < 0 || sy >= copy.height) continue;
        for (int i = 0; i < width; ++i) {
            int tx = x + i, sx = x_src + i;
            if (tx < 0 || tx >= fb->width || sx < 0 || sx >= copy.width) continue;
            uint32_t sp = copy.pixels[static_cast<size_t>(sy) * copy.width + sx];
            uint32_t& dp = fb->pixels[static_cast<size_t>(ty) * fb->width + tx];
            switch (rop) {
            // The pixel is taken over as stored, so an index stays an index and goes on following
            // the palette in the destination.
            case SRCCOPY: dp = sp; break;
            case NOTSRCCOPY: dp = rop2_apply(R2_NOT, sp, 0); break;
            case SRCINVERT: dp = rop2_apply(R2_XORPEN, dp, match_kind(sp, dp)); break;
            case SRCAND: dp = rop2_apply(R2_MASKPEN, dp, match_kind(sp, dp)); break;
            case SRCPAINT: dp = rop2_apply(R2_MERGEPEN, dp, match_kind(sp, dp)); break;
            default: dp = sp; break;
            }
        }
    }
    add_damage(*d, x, y, x + width, y + height);
    return TRUE;
}

BOOL PatBlt(HDC dc, int16_t x, int16_t y, int16_t width, int16_t height, DWORD rop)
{
    // An operation that needs a source fails here with FALSE, as handle 0 is no context.
    return BitBlt(dc, x, y, width, height, 0, 0, 0, rop);
}

COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return static_cast<COLORREF>(-1);
    Framebuffer* fb = target_of(*d);
    if (!fb || x < 0 || y < 0 || x >= fb->width || y >= fb->height) return static_cast<COLORREF>(-1);
    uint32_t px = color_pixel(*d, color);
    fb->pixels[static_cast<size_t>(y) * fb->width + x] = px;
    add_damage(*d, x, y, x + 1, y + 1);
    // Returns the colour really shown, which can differ from the one asked for when the display
    // has to pick a near one. The raster operation is not applied.
    return resolve_pixel(px);
}

COLORREF GetPixel(HDC dc, int16_t x, int16_t y)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return static_cast<COLORREF>(-1);
    Framebuffer* fb = target_of(*d);
    if (!fb || x < 0 || y < 0 || x >= fb->width || y >= fb->height) return static_cast<COLORREF>(-1);
    return resolve_pixel(fb->pixels[static_cast<size_t>(y) * fb->width + x]);
}

// ---- Lines and rectangles ----
int16_t SetROP2(HDC dc, int16_t mode)
{
    // 0 is not a valid mode, so it can stand for a refused mode or an unknown context.
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    return exchange_dc_field(dc, &Dc::rop2, mode);
}

int16_t GetROP2(HDC dc)
{
    Dc* d = dc_of(dc);
    return d ? d->rop2 : 0;
}

DWORD MoveTo(HDC dc, int16_t x, int16_t y)
{
    Dc* d = dc_of(dc);
    if (!d) return 0;
    // The old position, x in the low word and y in the high word.
    DWORD old = static_cast<DWORD>(MAKELONG(static_cast<WORD>(d->pos.x), static_cast<WORD>(d->pos.y)));
    d->pos = POINT{x, y};
    return old;
}

BOOL LineTo(HDC dc, int16_t x, int16_t y)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return FALSE;
    Framebuffer* fb = target_of(*d);
    Obj* pen = obj(d->pen);
    int x0 = d->pos.x, y0 = d->pos.y;
    // The position moves even when nothing can be drawn, so that a chain of LineTo calls goes on
    // from the right place with a null pen or a closed window.
    d->pos = POINT{x, y};
    if (!fb || !pen || pen->style == PS_NULL) return TRUE;
    uint32_t px = color_pixel(*d, pen->color);
    // Bresenham's line with one error term for all directions; dy is kept negative. From 0,0 to
    // 3,1: dx = 3, dy = -1, err = 2, and the points drawn are 0,0 then 1,0 then 2,1.
    int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1, dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1, err = dx + dy;
    while (!(x0 == x && y0 == y)) {   // the end point is not drawn
        plot(*d, *fb, x0, y0, px);
        // Both tests use the same doubled error, so one round can step in x and y together and
        // make a diagonal move. Leaving the end point out lets joined lines meet without drawing
        // the corner twice, which XOR would undo.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d) return FALSE;
    Framebuffer* fb = target_of(*d);
    if (!fb) return TRUE;
    // The corners may come in any order; after the swaps right and bottom are the excluded edges.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    uint32_t bp;
    // The brush fills only the inside, one pixel in from each edge. The border is left to the pen,
    // so no pixel is combined twice under XOR. With a null pen the border stays as it was.
    if (brush_pixel(*d, d->brush, bp)) {
        int16_t rop = d->rop2;
        for (int y = top + 1; y < bottom - 1; ++y)
            for (int x = left + 1; x < right - 1; ++x) plot(*d, *fb, x, y, bp);
        d->rop2 = rop;
    }
    Obj* pen = obj(d->pen);
    if (pen && pen->style != PS_NULL && right - left >= 1 && bottom - top >= 1) {
        uint32_t px = color_pixel(*d, pen->color);
        for (int x = left; x < right; ++x) {
            plot(*d, *fb, x, top, px);
            // In a rectangle one pixel high the top and bottom edge are the same row; drawing it
            // twice would cancel out under XOR. The same holds for left and right below.
            if (bottom - 1 != top) plot(*d, *fb, x, bottom - 1, px);
        }
        // Starts and ends one row in because the horizontal edges already drew the corners.
        for (int y = top + 1; y < bottom - 1; ++y) {
            plot(*d, *fb, left, y, px);
            if (right - 1 != left) plot(*d, *fb, right - 1, y, px);
        }
    }
    return TRUE;
}

int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d || !rect) return 0;
    Framebuffer* fb = target_of(*d);
    uint32_t px;
    if (fb && brush_pixel(*d, brush, px)) fill(*d, *fb, rect->left, rect->top, rect->right, rect->bottom, px);
    return 1;
}

int16_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d || !rect) return 0;
    Framebuffer* fb = target_of(*d);
    uint32_t px;
    if (!fb || !brush_pixel(*d, brush, px)) return 1;
    // Four strips one pixel thick, drawn inside the rectangle. They overlap at the corners, which
    // does no harm because fill stores the pixel and ignores the raster operation.
    fill(*d, *fb, rect->left, rect->top, rect->right, rect->top + 1, px);
    fill(*d, *fb, rect->left, rect->bottom - 1, rect->right, rect->bottom, px);
    fill(*d, *fb, rect->left, rect->top, rect->left + 1, rect->bottom, px);
    fill(*d, *fb, rect->right - 1, rect->top, rect->right, rect->bottom, px);
    return 1;
}

void InvertRect(HDC dc, const RECT* rect)
{
    Dc* d = dc_of(dc);
    if (!d || !rect) return;
    BitBlt(dc, rect->left, rect->top, static_cast<int16_t>(rect->right - rect->left),
           static_cast<int16_t>(rect->bottom - rect->top), 0, 0, 0, DSTINVERT);
}

// ---- Text ----
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count)
{
    FB_GUARD;
    Dc* d = dc_of(dc);
    if (!d || !text) return FALSE;
    // A negative count means a terminated string; with a count given, the text needs no terminator
    // but must have that many bytes.
    if (count < 0) count = static_cast<int16_t>(std::strlen(text));
    // Window text is also kept as a record and sent to the display as text, apart from the pixels
    // drawn below. This happens even when the text lies outside the framebuffer, so tests and the
    // display can read what was written.
    if (d->kind == DcKind::Window) {
        if (WindowRec* w = wm::find(d->window)) {
            TextRecord record{x, y, std::string(text, static_cast<size_t>(count)),
                              resolve_pixel(color_pixel(*d, d->text_color)),
                              resolve_pixel(color_pixel(*d, d->bk_color)), d->bk_mode == OPAQUE};
            display::Change change;
            change.kind = display::ChangeKind::Text;
            change.window = d->window;
            change.rect = RECT{x, y, static_cast<int16_t>(x + count * FONT_CELL_WIDTH),
                               static_cast<int16_t>(y + FONT_CELL_HEIGHT)};
            // Copied into the change before the record is moved into the window's list, as the
            // record is empty afterwards.
            change.text = record.text;
            change.value = static_cast<int32_t>(record.text_color);
            // -1 stands for a transparent background; an RGB colour has 24 bits and can't take
            // that value.
            change.extra = record.opaque ? static_cast<int32_t>(record.background) : -1;
            w->texts.push_back(std::move(record));
            display::notify(std::move(change));
        }
    }
    Framebuffer* fb = target_of(*d);
    if (!fb) return TRUE;
    uint32_t fg = color_pixel(*d, d->text_color), bg = color_pixel(*d, d->bk_color);
    for (int k = 0; k < count; ++k) {
        unsigned char ch = static_cast<unsigned char>(text[k]);
        int cx = x + k * FONT_CELL_WIDTH;
        for (int r = 0; r < FONT_CELL_HEIGHT; ++r) {
            int py = y + r;
            if (py < 0 || py >= fb->height) continue;
            uint8_t bits = glyph_row(ch, r);
            for (int c = 0; c < FONT_CELL_WIDTH; ++c) {
                int px = cx + c;
                if (px < 0 || px >= fb->width) continue;
                // Bit 7 is the leftmost column of the cell.
                bool on = (bits >> (7 - c)) & 1;
                if (on) fb->pixels[static_cast<size_t>(py) * fb->width + px] = fg;
                else if (d->bk_mode == OPAQUE) fb->pixels[static_cast<size_t>(py) * fb->width + px] = bg;
            }
        }
    }
    add_damage(*d, x, y, x + count * FONT_CELL_WIDTH, y + FONT_CELL_HEIGHT);
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) { return exchange_dc_field(dc, &Dc::text_color, color); }

COLORREF SetBkColor(HDC dc, COLORREF color) { return exchange_dc_field(dc, &Dc::bk_color, color); }

int16_t SetBkMode(HDC dc, int16_t mode) { return exchange_dc_field(dc, &Dc::bk_mode, mode); }

BOOL GetTextMetrics(HDC, TEXTMETRIC* metrics)
{
    if (!metrics) return FALSE;
    *metrics = TEXTMETRIC{};
    metrics->tmHeight = FONT_CELL_HEIGHT;
    metrics->tmAscent = FONT_CELL_HEIGHT - 2;
    metrics->tmDescent = 2;
    metrics->tmAveCharWidth = FONT_CELL_WIDTH;
    metrics->tmMaxCharWidth = FONT_CELL_WIDTH;
    metrics->tmPitchAndFamily = 0x30;   // fixed pitch, modern family
    return TRUE;
}

DWORD GetTextExtent(HDC, const char* text, int16_t count)
{
    // Counts as TextOut does, and every cell has the same width, so five characters measure five
    // cells. The width is in the low word, the height in the high word.
    if (count < 0) count = text ? static_cast<int16_t>(std::strlen(text)) : 0;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(count * FONT_CELL_WIDTH), FONT_CELL_HEIGHT));
}

// ---- Printing ----
namespace {
// Also serves as the list of job escapes: those with a name are logged, and on a context that is
// no printer they give SP_ERROR while others give 0.
const char* escape_name(int16_t escape)
{
    switch (escape) {
    case NEWFRAME: return "NEWFRAME";
    case ABORTDOC: return "ABORTDOC";
    case NEXTBAND: return "NEXTBAND";
    case SETABORTPROC: return "SETABORTPROC";
    case STARTDOC: return "STARTDOC";
    case ENDDOC: return "ENDDOC";
    default: return nullptr;
    }
}

// Runs the abort procedure; a 0 aborts the job: the device drops the
// document and every later escape fails.
bool keep_going(HDC dc, PrintJob& job)
{
    if (!job.abort_proc) return true;
    if (job.abort_proc(dc, 0)) return true;
    // The device drops its document before the state changes; from then on the job is not Open, so
    // bands, pages and drawing are refused until a new STARTDOC.
    job.device->abort_doc();
    job.state = PrintJob::State::Aborted;
    job.failure = "the job was cancelled";
    return false;
}

int16_t end_page(HDC dc, PrintJob& job)
{
    if (job.state != PrintJob::State::Open) return SP_ERROR;
    if (!keep_going(dc, job)) return SP_APPABORT;
    // The next NEXTBAND begins a new page at band 1, whether or not the device managed to end this
    // one.
    job.band = 0;
    int16_t r = job.device->end_page();
    if (r < 0) job.failure = job.device->failure();
    return r;
}

int16_t printer_escape(HDC dc, PrintJob& job, int16_t escape, const void* in_data, void* out_data)
{
    switch (escape) {
    // The procedure stays set for later documents on this context; a null pointer removes it.
    case SETABORTPROC: job.abort_proc = reinterpret_cast<ABORTPROC>(const_cast<void*>(in_data)); return 1;
    case STARTDOC: {
        if (job.state == PrintJob::State::Open) return SP_ERROR;
        const std::string name = in_data ? static_cast<const char*>(in_data) : "";
        print_log("start " + name);
        job.band = 0;
        job.page_ended_by_band = false;
        job.failure.clear();
        int16_t r = job.device->start_doc(name);
        // A failed start leaves the job Idle with the device's text in failure, so the program can
        // try again.
        if (r < 0) {
            job.failure = job.device->failure();
            job.state = PrintJob::State::Idle;
            return r;
        }
        job.state = PrintJob::State::Open;
        return 1;
    }
    case NEXTBAND: {
        RECT* out = static_cast<RECT*>(out_data);
        // Cleared before any check, so a program that ignores an error gets an empty band instead
        // of old coordinates.
        if (out) *out = RECT{};
        if (job.state != PrintJob::State::Open) return SP_ERROR;
        if (!keep_going(dc, job)) return SP_APPABORT;
        RECT next = band_rect(job, job.band + 1);
        // All bands of the page were handed out. With 600-high bands on a page of 1650, the fourth
        // call lands here, ends the page and reports an empty band; a fifth starts the next page
        // at band 1.
        if (job.band > 0 && next.bottom <= next.top) {
            // The empty band ends the page.
            job.band = 0;
            int16_t r = job.device->end_page();
            if (r < 0) {
                job.failure = job.device->failure();
                return r;
            }
            job.page_ended_by_band = true;
            print_log("band " + rect_text(RECT{}));
            return 1;
        }
        if (job.band == 0 && next.bottom <= next.top) next = band_rect(job, 0);
        ++job.band;
        job.page_ended_by_band = false;
        if (out) *out = next;
        print_log("band " + rect_text(next));
        job.device->band_started(job.band);
        return 1;
    }
    case NEWFRAME:
        if (job.state == PrintJob::State::Open && job.page_ended_by_band) {
            job.page_ended_by_band = false;   // that page is out already
            return 1;
        }
        return end_page(dc, job);
    case ABORTDOC:
        // The device is told only when a document is open; in other states the escape still
        // succeeds and brings the job back to Idle.
        if (job.state == PrintJob::State::Open) job.device->abort_doc();
        job.state = PrintJob::State::Idle;
        print_log("abort");
        return 1;
    case ENDDOC: {
        if (job.state != PrintJob::State::Open) return SP_ERROR;
        // Set before the device finishes, so that the document counts as over even when end_doc
        // fails.
        job.state = PrintJob::State::Idle;
        int16_t r = job.device->end_doc();
        if (r < 0) job.failure = job.device->failure();
        return r;
    }
    case GETPHYSPAGESIZE:
        if (out_data) *static_cast<POINT*>(out_data) = POINT{job.device->caps(HORZRES), job.device->caps(VERTRES)};
        return 1;
    default: return 0;
    }
}
}   // namespace

int16_t Escape(HDC dc, int16_t escape, int16_t, const void* in_data, void* out_data)
{
    Dc* d = dc_of(dc);
    if (!d) return SP_ERROR;
    // Answered before the check for a printer, so any valid context can be asked. The list must
    // match the cases printer_escape handles.
    if (escape == QUERYESCSUPPORT) {
        int16_t which = in_data ? *static_cast<const int16_t*>(in_data) : 0;
        switch (which) {
        case NEWFRAME: case ABORTDOC: case NEXTBAND: case SETABORTPROC: case STARTDOC: case ENDDOC:
        case QUERYESCSUPPORT: case GETPHYSPAGESIZE: return 1;
        default: return 0;
        }
    }
    if (d->kind != DcKind::Printer || !d->job) return escape_name(escape) ? SP_ERROR : 0;
    // The job may outlive the context's slot if the abort procedure makes
    // new contexts; hold it.
    std::shared_ptr<PrintJob> job = d->job;
    // Don't use d after this call: the abort procedure may create contexts and move the one it
    // points to.
    int16_t r = printer_escape(dc, *job, escape, in_data, out_data);
    if (const char* name = escape_name(escape)) print_log(std::string("escape ") + name + " " + std::to_string(r));
    return r;
}

int16_t StartDoc(HDC dc, const char* doc_name) { return Escape(dc, STARTDOC, 0, doc_name, nullptr); }
int16_t EndDoc(HDC dc) { return Escape(dc, ENDDOC, 0, nullptr, nullptr); }
int16_t StartPage(HDC dc)
{
    Dc* d = dc_of(dc);
    // A page needs no opening step, as drawing begins one by itself; this only tells whether a
    // document is open.
    return d && d->job && d->job->state == PrintJob::State::Open ? 1 : SP_ERROR;
}
int16_t EndPage(HDC dc) { return Escape(dc, NEWFRAME, 0, nullptr, nullptr); }
int16_t AbortDoc(HDC dc) { return Escape(dc, ABORTDOC, 0, nullptr, nullptr); }

std::string printer_failure(HDC dc)
{
    Dc* d = dc_of(dc);
    return d && d->job ? d->job->failure : std::string();
}

BOOL DPtoLP(HDC dc, POINT* points, int16_t count)
{
    // MM_TEXT is the only mapping mode: device and logical units agree.
    return dc_of(dc) != nullptr && (count <= 0 || points != nullptr);
}

bool gdi_write_ppm(const Framebuffer& fb, const std::string& path) { return write_ppm(fb, path); }

// ---- Display controls ----
void set_display_colors(int16_t colors)
{
    ensure_ready();
    // Any other number selects full RGB. Pixels already drawn are not converted, so existing
    // framebuffers keep the kind they were drawn in.
    g_display_colors = (colors == 2 || colors == 16 || colors == 256) ? colors : 0;
}

int16_t display_colors() { return g_display_colors; }

void get_system_palette(PALETTEENTRY out[256])
{
    FB_GUARD;
    ensure_ready();
    std::memcpy(out, g_system, sizeof(PALETTEENTRY) * kSystemEntries);
}

const Framebuffer* window_framebuffer(HWND window)
{
    WindowRec* w = wm::find(window);
    // Points at the live framebuffer, not at a copy. Hold framebuffer_mutex while reading, since a
    // resize replaces the pixels under that lock; null when the window doesn't exist.
    return w ? &w->fb : nullptr;
}

COLORREF resolve_pixel(uint32_t pixel)
{
    FB_GUARD;
    if (pixel & FB_INDEX_FLAG) {
        ensure_ready();
        // An index is looked up in the palette as it is now, so the same pixel can give another
        // colour after the palette changes. The mask reaches the display's own entries too, not
        // just the 256 a program sees.
        const PALETTEENTRY& e = g_system[pixel & kDeviceIndexMask];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return pixel & 0xFFFFFF;
}


const std::vector<TextRecord>* window_text_records(HWND window)
{
    WindowRec* w = wm::find(window);
    return w ? &w->texts : nullptr;
}

// Drops every object and context, so all handles from before are invalid. The tables have to be
// empty and g_ready false before ensure_ready runs, for the stock objects to be built again under
// the same handles.
void reset_gdi()
{
    g_objs.assign(1, Obj{});
    g_dcs.assign(1, Dc{});
    g_ready = false;
    g_display_colors = 256;
    reset_headless_printer();
    ensure_ready();
}
