// 4 x 4 transforms and vectors of the 3D transform of images and the 3D
// orbit types.  Points are row vectors multiplied on the left,
// p' = (x, y, z, 1) x M: the translation is row 3, and a transform built by
// successive calls applies the earliest call first.  Every builder
// multiplies the given matrix on the right by its elementary matrix
// (m = m x E, through a temporary).
#pragma once
#include <cstdint>

using Matrix4 = double[4][4];
using Matrix4Fixed = int32_t[4][4];

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
// Three 32-bit fixed-point values (16 fraction bits for the 3D transform).
using Vector3Fixed = int32_t[3];

// The value written into points that cannot be projected.
constexpr int16_t bad_value = -10000;

// The whole part of v into out when a 16-bit (32-bit) value holds it; false,
// out unchanged, for a value beyond that range, an infinity or NaN.  The
// computed coordinates of the 3D transform go through these: a point that no
// 16-bit screen coordinate holds lies far outside every image.
inline bool holds_int16(double v, int16_t& out)
{
    if (!(v > -32769.0 && v < 32768.0))
        return false;
    out = int16_t(v);
    return true;
}
inline bool holds_int32(double v, int32_t& out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = int32_t(v);
    return true;
}
// The whole part of v held to -32768..32767 (0 for NaN): pixel shifts and
// offsets computed from settings.
int16_t saturate_int16(double v);

// The view transform of the 3D transform (double and 16.16 forms) and the
// perspective viewer: z is the (negative) viewer distance, 0 without
// perspective.
extern Matrix4 view_matrix;
extern Matrix4Fixed view_matrix_fixed;
extern Vector3Fixed viewer_position_fixed;
extern Vector3 viewer_position;

void identity_matrix(Matrix4 m);
// out = a x b; out may be a or b.
void multiply_matrix(const Matrix4 a, const Matrix4 b, Matrix4 out);
void scale_matrix(double sx, double sy, double sz, Matrix4 m);
void rotate_matrix_x(double angle, Matrix4 m);
void rotate_matrix_y(double angle, Matrix4 m);
void rotate_matrix_z(double angle, Matrix4 m);
void translate_matrix(double tx, double ty, double tz, Matrix4 m);

// out = a x b; 0.
int16_t cross_product(const Vector3& a, const Vector3& b, Vector3& out);
// Unit length: 0; -1 (v unchanged) when the squared length or its root is
// outside the single-precision normal range.
int16_t normalize_vector(Vector3& v);
// out = v x m (out may be v).
void vector_times_matrix(const Vector3& v, const Matrix4 m, Vector3& out);
// v = v x view_matrix.
void transform_by_view_matrix(Vector3& v);
// Projects v toward viewer_position onto z = 0: 0, or -1 with all three
// components bad_value when the point is not in front of the viewer.
int16_t apply_perspective(Vector3& v);

// out = v x m in fixed point with bits fraction bits; returns overflow_flag.
int16_t vector_times_matrix_fixed(const Vector3Fixed v, const Matrix4Fixed m, Vector3Fixed out, int16_t bits);
// Fixed-point projection toward viewer; -1 (all components bad_value << bits)
// when the point is not in front; else overflow_flag.
int16_t apply_perspective_fixed(Vector3Fixed v, const Vector3Fixed viewer, int16_t bits);
// v x m and, when viewer[2] is non-zero, the projection.  When before[0] is
// non-zero on entry before receives the point before projection.  With no
// viewer and no request only x and y of out are computed.  Returns -1 for a
// point behind the viewer, else overflow_flag.
int16_t vector_times_matrix_perspective_fixed(const Vector3Fixed v, const Matrix4Fixed m, Vector3Fixed before,
                                              Vector3Fixed out, const Vector3Fixed viewer, int16_t bits);
