// GIF87a writer of plainpic: one image of the whole screen, no extensions.
#pragma once
#include <cstdint>

// Pixel routine of the encoder: color of (column, row), or -1 to end.
using GifPixelRoutine = int (*)(int x, int y);

// Writes `FName` as a GIF87a file of one GWidth x GHeight image, interlaced
// when `GInterlace` is set, with 2^BitsPerPixel color table entries taken
// from `colormap` (3 bytes an entry) and pixels from `GetPixel`.  The file
// is written to a temporary copy beside the target that replaces it on
// success.  Returns 0 when the file was written and closed; otherwise it has
// printed "error: could not open output file NAME: REASON\n" or "error
// writing output file NAME: REASON\n" (REASON the system's, such as "No such
// file or directory"), removed the copy, left any old file alone, and
// returns 1.
int GIFEncode(const char* FName, int GWidth, int GHeight, bool GInterlace, int Background,
              int BitsPerPixel, const uint8_t* colormap, GifPixelRoutine GetPixel);
