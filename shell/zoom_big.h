// Zoom arithmetic on the Bigfloat corners (view_corners_big) and the
// double corners derived from them.
#pragma once
#include <cstdint>

// The pixel steps of the Bigfloat corners put the centre at column col and
// row row (zoom in) and the corners at centre +- (xdots / 2) r steps and
// (ydots / 2) r steps.
void zoom_big_in(long double col, long double row, long double r);
// Zoom out: the centre is half the sum of the corners moved by -nx r steps
// across and +ny r steps down.
void zoom_big_out(long double nx, long double ny, long double r);
// The corners of the pixel window left..right, top..bottom; the third
// corner dropped.
void window_corners_big(int16_t left, int16_t right, int16_t top, int16_t bottom);
// The double corners from the Bigfloat corners.
void float_corners_from_big();
// The Bigfloat copies beside the saved view corners, and back.
void save_corners_big();
void restore_corners_big();
