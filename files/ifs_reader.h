// IFS definitions: an entry of affine maps with probabilities, read from an
// IFS file or an "ifs:" entry of a parameter file.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int IFS_MAX_MAPS = 64;
constexpr int IFS_BLOCK_BYTES = 3380;   // 845 32-bit reals
constexpr int IFS_BLOCK_REALS = IFS_BLOCK_BYTES / 4;

// The loaded map table: 7 reals a 2D map (six coefficients, probability),
// 13 a 3D map; null when none is loaded.
extern float* ifs_definition;
extern int16_t ifs_map_count;
extern int16_t ifs_is_3d;

// Reads the entry ifs_name of ifsfile: 0 loaded, -1 not (after its message).
int16_t read_ifs_definition();
void free_ifs_definition();
// Reads lines (of up to 200 characters, ";" comments dropped) until one
// holds a token; the token is copied into token (of token_size).  False at
// the end of the file.  *rest points behind the token in line.
bool next_ifs_token(char* line, FILE* stream, char* token, int token_size, const char** rest);
