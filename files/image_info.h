// The saved-image record (StoredImageInfo, 504 bytes) and the program's
// application extension blocks that follow the image data of a saved GIF:
// their framing, the payload layouts and the little-endian byte writer and
// reader that fill and read them field by field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "state/bignum_state.h"
#include "state/evolver_state.h"

// ---- Little-endian field access over a byte buffer ----
struct ByteWriter {
    uint8_t* data;
    size_t size;
    void u8(size_t at, uint8_t v) { if (at < size) data[at] = v; }
    void u16(size_t at, uint16_t v) { u8(at, uint8_t(v)); u8(at + 1, uint8_t(v >> 8)); }
    void s16(size_t at, int16_t v) { u16(at, uint16_t(v)); }
    void u32(size_t at, uint32_t v) { u16(at, uint16_t(v)); u16(at + 2, uint16_t(v >> 16)); }
    void s32(size_t at, int32_t v) { u32(at, uint32_t(v)); }
    void f32(size_t at, float v) { uint32_t b; std::memcpy(&b, &v, 4); u32(at, b); }
    void f64(size_t at, double v)
    {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        u32(at, uint32_t(b));
        u32(at + 4, uint32_t(b >> 32));
    }
    void text(size_t at, const char* s, size_t field)
    {
        for (size_t k = 0; k < field; ++k) u8(at + k, 0);
        for (size_t k = 0; k + 1 < field && s[k] != '\0'; ++k) u8(at + k, uint8_t(s[k]));
    }
};

struct ByteReader {
    const uint8_t* data;
    size_t size;
    uint8_t u8(size_t at) const { return at < size ? data[at] : 0; }
    uint16_t u16(size_t at) const { return uint16_t(u8(at) | (u8(at + 1) << 8)); }
    int16_t s16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); }
    int32_t s32(size_t at) const { return int32_t(u32(at)); }
    float f32(size_t at) const { uint32_t b = u32(at); float v; std::memcpy(&v, &b, 4); return v; }
    double f64(size_t at) const
    {
        uint64_t b = uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32);
        double v;
        std::memcpy(&v, &b, 8);
        return v;
    }
    // Copies a zero-terminated name out of a field of `field` bytes into
    // out (room `room`); false when the field holds no terminator.
    bool text(size_t at, size_t field, char* out, size_t room) const;
};

// ---- The record ----
constexpr size_t STORED_INFO_BYTES = 504;
constexpr int16_t STORED_INFO_VERSION = 17;
constexpr size_t ENTRY_NAME_BLOCK_BYTES = 66;
constexpr size_t EVOLVER_BLOCK_BYTES = 200;
constexpr size_t ORBIT_WINDOW_BLOCK_BYTES = 200;

// Offsets of the record's fields.
namespace info_at {
constexpr size_t id = 0, maxiter16 = 8, type = 10, xmin = 12, xmax = 20, ymin = 28, ymax = 36,
    param1 = 44, param2 = 52, mode_words = 60, dot_mode = 68, width = 70, height = 72, colors = 74,
    version = 76, param3_old = 78, param4_old = 82, potential = 86, rseed = 98, rseed_given = 100,
    biomorph = 102, inside = 104, logmap16 = 106, invert_f = 108, decomp0 = 120, decomp1 = 122,
    symmetry = 124, threed = 126, coarse = 158, xyadjust = 160, crop = 164, bright = 172,
    converge = 176, interocular = 178, stereo = 180, outside = 182, x3rd = 184, y3rd = 192,
    drawing_mode = 200, init_orbit_use = 201, calc_status = 202, block_total = 204,
    distest16 = 208, float_flag = 210, bailout16 = 212, calc_time = 214, fn_index = 218,
    finattract = 222, init_orbit = 224, periodicity = 240, potential16 = 242, aspect = 244,
    save_command = 248, release = 250, display_3d = 252, transparent = 254, ambient = 258,
    haze = 260, randomize = 262, cycle_low = 264, cycle_high = 266, distest_width = 268,
    param3 = 270, param4 = 278, fillcolor = 286, julibrot_ranges = 288, zdots = 320,
    julibrot_view = 322, julibrot_orbit = 346, julibrot_mode = 348, formula_fn_count = 350,
    miim = 352, params5 = 354, bailout = 402, bailoutest = 406, maxiter = 408, bf_math = 412,
    bnlength = 414, threed_word = 416, olddemmcolors = 418, logmap = 420, distest = 424,
    invert = 428, logmode = 452, stop_pass = 454, redraw = 456, proximity = 458, nobof = 466,
    orbitinterval = 468, orbitdelay = 472, mathtolerance = 474, tail = 490;
}

// Settings only the record carries.
extern int16_t save_command_flag;      // 1 when the image was saved by the main window's save command

// The formula uses ismand (the p1..p5 flags are the formula compiler's,
// state/formula_state.h).
extern int16_t uses_ismand;

// Type groups by name (index in fractalspecific, -1 when missing).
int16_t type_index(const char* name);
// The type is the row of one of the names.
bool type_is_one_of(int16_t type, std::initializer_list<const char*> names);
bool type_is_formula(int16_t type);
bool type_is_lsystem(int16_t type);
bool type_is_ifs(int16_t type);

// The entry name of the current type (formula, L-system, IFS), or null.
const char* current_entry_name();

// 1 when the current settings follow an older release's calculation rules.
int16_t needs_compat_mode();

// Fills buf (504 bytes) from the current state.  +204 is left 0.
void build_stored_image_info(uint8_t* buf);
// Fills a 66-byte entry-name block.
void build_entry_name_block(uint8_t* buf, const char* name);
// Fills a 200-byte evolver / orbit-window block.
void build_evolver_block(uint8_t* buf);
void build_orbit_window_block(uint8_t* buf);

// Bytes a block of `payload` bytes takes in the file.
inline uint32_t application_block_bytes(uint32_t payload)
{
    return payload + (payload + 254) / 255 + 15;
}
// Writes block `number` (1..7) with its payload to the stream; the bytes it
// added, or -1 when a write failed.
int32_t write_application_block(FILE* out, int number, const uint8_t* payload, uint32_t length);
// Writes block 003 for the entry name; 82, or -1 on a failed write.
int32_t write_entry_name_block(FILE* out, const char* name);
