// The 3D transform of a saved image, one decoded row at a time: every pixel
// becomes a point whose height is its colour (or gray value), mapped onto a
// plane or a sphere, turned, scaled and seen in perspective, and drawn as
// points, grid, wire frame, filled or lit surface, with the scene and Targa
// outputs beside it.
#pragma once
#include <cstdint>

#include "special/threed_math.h"

struct ThreeDPoint {
    int16_t x, y, color;
};
struct ThreeDFloatPoint {
    float x, y, z;
};

// The widest image the transform takes.
constexpr int16_t threed_max_width = 2048;

// The row output of a 3D transform: 0 to go on; -1 when the image is wider
// than 2048 pixels (nothing created) or the scene disk is full; a failed
// set-up's result unchanged.
int16_t threed_transform_row(uint8_t* pixels, int16_t length);
// The per-image set-up, run by the first row: 0, or -1 when the Targa file
// or the triangle table could not be made.
int16_t threed_image_start(int16_t length);
// The bounding box of the image after matrix; drawn when draw is non-zero.
void threed_draw_box(const Matrix4 matrix, int16_t draw, double& xmin, double& ymin, double& zmin, double& xmax,
                     double& ymax, double& zmax);
void threed_draw_box_edges(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, int16_t color,
                           int16_t closed);
int16_t threed_draw_light_vector(Vector3 origin, Vector3 end, const Matrix4 matrix);

// State the set-up builds, read by the row transform (and by tests).
extern Vector3 light_direction;
extern double threed_aspect;
extern int32_t threed_extra_bytes;   // the per-image arrays' byte total
// The previous processed row's points (one per column).
ThreeDPoint* threed_last_row_points();
ThreeDFloatPoint* threed_last_row_float_points();
