// A 10,240-byte static work area that several modules use in turn between
// images: the formula loader builds the condensed formula text in it (at
// most 8,191 bytes and a terminating zero) and the palette editor takes its
// pool from it.  It is a buffer of its own, apart from the saved palette.
#pragma once
#include <cstdint>

constexpr int scratch_area_size = 10240;
extern uint8_t scratch_area[scratch_area_size];
