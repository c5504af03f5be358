// The ray-tracer scene output of the 3D transform (threed_ray 1 DKB/POV-Ray,
// 2 VIVID, 3 RAW, 4 MTV, 5 RAYSHADE, 6 ACROSPIN, 7 DXF) and the end routine
// of a 3D image.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

extern FILE* scene_file;            // open while a scene is written (a copy beside its name)
extern std::string scene_path;      // its name
extern int32_t triangle_count;      // triangles met, written or not
extern int16_t acrospin_rows, acrospin_column, acrospin_max_column;
// The DKB row box of the normalised vertices written in the current row.
extern float row_box_min[3], row_box_max[3];

// Makes ray_name unique (".ray"), creates the copy the scene is written to
// and writes its header: 0; -1 after "Can't create <name>: <the reason>" when no copy
// could be made (nothing is written later for this image).
int16_t threed_scene_start();
// One triangle (float points before normalisation, c1 the current point's
// colour); degenerate triangles are not written.  0.
int16_t threed_write_triangle(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                              int16_t c1, int16_t c2, int16_t c3);
// The DKB row header of every transformed row after the first (resets the
// row box).
void threed_write_row_start();
// The end of a transformed row after the first.  0.
int16_t threed_write_row_bounds(int16_t written);
// An ACROSPIN vertex line of the normalised point.
void threed_write_acrospin_vertex(float x, float y, float z);
// Normalises a point as the scene file stores it.
void scene_normalise(float& x, float& y, float& z);
// After a row of the scene: 0, or -1 when a write failed; the copy is then
// removed (the name keeps what it had), with the disk-full message.
int16_t threed_scene_row_written();
// The trailer, the end of the Targa output, and the forced floating point.
// The complete scene is renamed over its name.  0; -1 when the scene or the
// Targa file of this image could not be made or written ("Can't write
// <name>: <the reason>" for a scene that fails here).
int16_t threed_image_end();
