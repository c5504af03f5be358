// Reading a saved image's record and application blocks back into the
// current settings, with the compatibility fix-ups for images of older
// releases and the checks of every index and length a file supplies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/image_info.h"

extern int16_t file_width, file_height;   // the loaded file's logical screen
extern int16_t image_was_3d;              // the loaded image was itself a 3D transform

// What the block walk found.
struct ImageInfoBlocks {
    uint8_t record[STORED_INFO_BYTES] = {};
    bool record_found = false;
    // 002: a memory handle of `resume_length` bytes (0 when none or no memory).
    bool resume_present = false;
    int16_t resume_handle = 0;
    int16_t resume_length = 0;
    bool resume_no_memory = false;
    // 003
    bool entry_present = false;
    char entry_name[19] = {};
    int16_t entry_flags[7] = {};   // uses p1, p2, p3, uses ismand, ismand, uses p4, p5
    // 004
    bool ranges_present = false;
    std::vector<int16_t> ranges;
    // 005
    bool bf_present = false;
    std::vector<uint8_t> bf_corners;
    // 006, 007
    bool evolver_present = false;
    uint8_t evolver[EVOLVER_BLOCK_BYTES] = {};
    bool orbit_present = false;
    uint8_t orbit[ORBIT_WINDOW_BLOCK_BYTES] = {};
    // Problems found in the blocks themselves (lengths, names).
    std::vector<std::string> problems;
};

// The bnlength of a block 005 (the arbitrary-precision corners) read with
// the record's type and +414: a positive multiple of 4 within the capacity
// of the type's number kind, for a block of exactly 22 x (bnlength + 6)
// bytes; -1 otherwise.
int16_t bf_corner_block_length(int16_t stored_type, int16_t stored_bnlength, size_t block_bytes);
// Arbitrary precision on at that length, the block over the corners.
void install_bf_corner_block(int16_t length, const std::vector<uint8_t>& block);

// Largest resume data a saved image may bring (the engine's buffers are
// allocated as 2 x size with a 16-bit size).
constexpr int32_t MAX_RESUME_BYTES = 65534;

// Reads the record and blocks of `name`: 0, or -1 when the file cannot be
// opened or does not begin with "GIF".  A file without a record gets the
// plasma default record (id "GIFFILE").
int16_t read_image_info_blocks(const char* name, ImageInfoBlocks& blocks);

// The file a restore of `name` reads: ".gif" added when it has no extension.
std::string restore_file_name(const char* name);
// Whether that file can be decoded for a 3D transform: it opens, begins with
// "GIF" and its image reads whole into the transform's rows (damage after
// the image is accepted).  When not, false after the message that its load
// or display would show; nothing else changes.
bool check_image_decodable(const char* name);

// Takes restore_name's settings; 0, or -1 after its message.
int16_t load_image_parameters();

// The release fix-ups on the current settings.
void map_legacy_type(int16_t old_type);
void set_legacy_function();
void set_legacy_four_functions();
// The functions of the bifurcation family, the popcorn types and
// latoocarfian for the type just made current (fractal_type), given when it
// comes from a type outside its group (old_type): the type list and the
// keyword type both apply them.
void apply_type_function_defaults(int16_t old_type);
void compat_fixups_bailout();
// The bailout of mandelfn and lambdafn images of releases before 1800
// computed in floating point (compat_fixups_bailout asks float_requested;
// the set-up, which may compute in floating point for other reasons, asks
// what it computes in).
void compat_fixups_float_bailout(int16_t computed_in_float);
void compat_fixups_params();
void compat_fixups_flags();

// The settings load of a makepar run (the image's colours are read too):
// 0 loaded, -1 not.  Meant for makepar_load_image.
int16_t load_image_settings_for_makepar(const char* name);
