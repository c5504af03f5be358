// The disk-video Targa service: the open 24-bit Targa file of the 3D
// transform or of a true-colour calculation.  The writer hands over the open
// stream and its header length; pixels are stored as blue, green, red at
// header + 3 (row x xdots + column).  The rows are kept in memory while they
// are drawn and reach the file when disk video ends.  The file is written as a
// copy beside its target; disk_video_end writes the changed rows, closes it
// and renames it over the target (or removes it when a write failed or the
// copy was discarded).
#pragma once
#include <cstdint>
#include <cstdio>

#include "services/service_hooks.h"

// Registers where the stream of the next disk_video_start_targa goes when it
// ends: the copy's path and the target it replaces.
void targa_service_set_paths(const char* copy_path, const char* target);
// The stream ends without replacing the target (the copy is removed).
void targa_service_discard();
// The open stream (null when none).
FILE* targa_service_stream();
// 1 after disk_video_end found a failed write (cleared by the next start).
extern int16_t targa_service_write_failed;
// Test control: from the next start on, at most that many rows are kept in
// memory (0: as many as 64 MiB hold).
void targa_service_limit_rows(int32_t rows);

// The service entries (disk_video_start_targa, disk_video_put_targa_pixel,
// disk_video_get_targa_pixel, disk_video_end) are declared with the other
// service hooks in services/service_hooks.h; their bodies are here.
