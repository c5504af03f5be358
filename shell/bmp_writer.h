// Writes the image bitmap as a Windows BMP file, with progress in the
// progress box and a cancel between chunks.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

constexpr int32_t BMP_CHUNK_BYTES = 10240;

// Reports failures itself (boxes on the owner); closes the progress box in
// every case.  The file is written to a temporary copy beside the target
// that replaces it only when the whole file was written, so a failed or
// cancelled save leaves an existing file untouched and no new file.
// Returns 1 when saved, 0 otherwise.
int16_t write_bmp_file(HWND owner, const char* file_name);
