// The disk-video Targa service: the open 24-bit Targa file of the 3D
// transform or of a true-colour calculation.  The writer hands over the open
// stream and its header length; pixels are stored as blue, green, red at
// header + 3 (row x xdots + column).  The file is written as a copy beside its
// target; disk_video_end flushes and closes it and renames it over the target
// (or removes it when a write failed or the copy was discarded).
#pragma once
#include <cstdint>
#include <cstdio>

// Registers where the stream of the next disk_video_start_targa goes when it
// ends: the copy's path and the target it replaces.
void targa_service_set_paths(const char* copy_path, const char* target);
// The stream ends without replacing the target (the copy is removed).
void targa_service_discard();
// The open stream (null when none).
FILE* targa_service_stream();
// 1 after disk_video_end found a failed write (cleared by the next start).
extern int16_t targa_service_write_failed;

// The service entries of the shell's service table.
int16_t disk_video_start_targa(void* stream, int16_t header_length);   // 0 started, -1 refused (no stream)
int16_t disk_video_put_targa_pixel(int16_t column, int16_t row, int16_t red, int16_t green, int16_t blue);  // 0
// 0; the stored components into red, green, blue when given (0 outside the
// image or without a file).
int16_t disk_video_get_targa_pixel(int16_t x, int16_t y, uint8_t* red = nullptr, uint8_t* green = nullptr,
                                   uint8_t* blue = nullptr);
// Flushes and closes the Targa stream (if any) and puts the file in place;
// a failed write is reported and the target kept.
void disk_video_end();
