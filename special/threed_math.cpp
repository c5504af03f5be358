/*
 * Builds 4 by 4 transforms and applies them to points, in doubles and in fixed point, with a
 * perspective projection for each. Points are row vectors and the offset sits in row 3; each
 * building routine multiplies its step onto the right of the matrix, so steps act in the order
 * they are called. The double routines use the global view matrix and viewer position, while the
 * fixed ones take theirs as arguments and report through overflow_flag.
 */
#include "special/threed_math.h"

#include <cmath>
#include <cstring>

#include "formulas/fixed_point.h"

Matrix4 view_matrix;
Matrix4Fixed view_matrix_fixed;
Vector3Fixed viewer_position_fixed;
Vector3 viewer_position;

namespace {

void multiply_into(Matrix4 m, const Matrix4 e)
{
    Matrix4 product;
    multiply_matrix(m, e, product);
    std::memcpy(m, product, sizeof product);
}

}  // namespace

int16_t saturate_int16(double v)
{
    // Tested first because NaN fails both comparisons below and has no defined conversion to an
    // integer.
    if (std::isnan(v))
        return 0;
    if (v <= -32768.0)
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return int16_t(v);
}

void identity_matrix(Matrix4 m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

void multiply_matrix(const Matrix4 a, const Matrix4 b, Matrix4 out)
{
    // Collected apart from out, so out may be a or b.
    Matrix4 t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[i][k] * b[k][j];
            t[i][j] = s;
        }
    std::memcpy(out, t, sizeof t);
}

void scale_matrix(double sx, double sy, double sz, Matrix4 m)
{
    Matrix4 e;
    identity_matrix(e);
    e[0][0] = sx;
    e[1][1] = sy;
    e[2][2] = sz;
    multiply_into(m, e);
}

namespace {

// The rotation in the plane of axes i and j: e[i][i] = e[j][j] = cos,
// e[i][j] = -sin, e[j][i] = sin.
void rotate_in_plane(int i, int j, double angle, Matrix4 m)
{
    Matrix4 e;
    identity_matrix(e);
    const double c = std::cos(angle), s = std::sin(angle);
    // The order of i and j sets the direction: with row vectors, a quarter turn in plane 0, 1
    // takes (1, 0, 0) to (0, -1, 0). The angle is in radians.
    e[i][i] = c;
    e[i][j] = -s;
    e[j][i] = s;
    e[j][j] = c;
    multiply_into(m, e);
}

}  // namespace

void rotate_matrix_x(double angle, Matrix4 m) { rotate_in_plane(1, 2, angle, m); }
void rotate_matrix_y(double angle, Matrix4 m) { rotate_in_plane(2, 0, angle, m); }
void rotate_matrix_z(double angle, Matrix4 m) { rotate_in_plane(0, 1, angle, m); }

// Moves points after the steps already in m: a scale by 2 followed by a shift of 5 takes 1 to 7,
// the other order to 12.
void translate_matrix(double tx, double ty, double tz, Matrix4 m)
{
    Matrix4 e;
    identity_matrix(e);
    e[3][0] = tx;
    e[3][1] = ty;
    e[3][2] = tz;
    multiply_into(m, e);
}

int16_t cross_product(const Vector3& a, const Vector3& b, Vector3& out)
{
    Vector3 t;
    t.x = a.y * b.z - a.z * b.y;
    t.y = a.z * b.x - a.x * b.z;
    t.z = a.x * b.y - a.y * b.x;
    out = t;
    return 0;
}

int16_t normalize_vector(Vector3& v)
{
    constexpr double smallest = 1.1754943508222875e-38;
    constexpr double largest = 3.4028234663852886e38;
    // The bounds apply to the squared length. A vector outside them is left unchanged, so callers
    // must look at the result before using it.
    const double s = v.y * v.y + v.z * v.z + v.x * v.x;
    if (s < smallest || s > largest)
        return -1;
    const double root = std::sqrt(s);
    if (root < smallest)
        return -1;
    v.x /= root;
    v.y /= root;
    v.z /= root;
    return 0;
}

void vector_times_matrix(const Vector3& v, const Matrix4 m, Vector3& out)
{
    // The copy lets out be v itself, as in transform_by_view_matrix. Column 3 is not used.
    Vector3 t;
    for (int i = 0; i < 3; ++i)
        t[i] = v.x * m[0][i] + v.y * m[1][i] + v.z * m[2][i] + m[3][i];
    out = t;
}

void transform_by_view_matrix(Vector3& v) { vector_times_matrix(v, view_matrix, v); }

// Finds where the line from the viewer through the point meets the plane z = 0, leaving z as it
// was. With the viewer at 0, 0, -100, a point with x 10 and z 100 has d = -200 and lands at x = 5.
// A point level with the viewer or behind gets bad_value in all three parts.
int16_t apply_perspective(Vector3& v)
{
    const double vx = viewer_position.x, vy = viewer_position.y, vz = viewer_position.z;
    const double d = vz - v.z;
    if (d >= 0.0) {
        v.x = v.y = v.z = double(bad_value);
        return -1;
    }
    v.x = (v.x * vz - v.z * vx) / d;
    v.y = (v.y * vz - v.z * vy) / d;
    return 0;
}

int16_t vector_times_matrix_fixed(const Vector3Fixed v, const Matrix4Fixed m, Vector3Fixed out, int16_t bits)
{
    overflow_flag = 0;
    int32_t t[3];
    for (int i = 0; i < 3; ++i) {
        // Sums are unsigned so that an overflow wraps instead of being undefined.
        uint32_t s = uint32_t(m[3][i]);
        for (int j = 0; j < 3; ++j)
            s += uint32_t(fixed_multiply(v[j], m[j][i], bits));
        t[i] = int32_t(s);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = t[i];
    return overflow_flag;
}

namespace {

void set_bad_fixed(Vector3Fixed v, int16_t bits)
{
    const int32_t bad = int32_t(uint32_t(int32_t(bad_value)) << bits);
    v[0] = v[1] = v[2] = bad;
}

// The projection of a point already in the view frame; -1 behind the viewer.
int16_t project_fixed(Vector3Fixed v, const Vector3Fixed viewer, int16_t bits)
{
    const int32_t d = int32_t(uint32_t(viewer[2]) - uint32_t(v[2]));
    if (d >= 0) {
        set_bad_fixed(v, bits);
        return -1;
    }
    // Dividing the viewer's coordinates by d first keeps the intermediate values small.
    // overflow_flag is not cleared here, so an overflow in the caller's matrix step is still
    // reported.
    const int32_t p = fixed_divide(viewer[0], d, bits);
    const int32_t q = fixed_divide(viewer[1], d, bits);
    const int32_t s = fixed_divide(viewer[2], d, bits);
    v[0] = int32_t(uint32_t(fixed_multiply(v[0], s, bits)) - uint32_t(fixed_multiply(p, v[2], bits)));
    v[1] = int32_t(uint32_t(fixed_multiply(v[1], s, bits)) - uint32_t(fixed_multiply(q, v[2], bits)));
    return 0;
}

}  // namespace

int16_t apply_perspective_fixed(Vector3Fixed v, const Vector3Fixed viewer, int16_t bits)
{
    overflow_flag = 0;
    if (project_fixed(v, viewer, bits) != 0)
        return -1;
    return overflow_flag;
}

int16_t vector_times_matrix_perspective_fixed(const Vector3Fixed v, const Matrix4Fixed m, Vector3Fixed before,
                                              Vector3Fixed out, const Vector3Fixed viewer, int16_t bits)
{
    overflow_flag = 0;
    // A non-zero before[0] on entry asks for the point as it was ahead of the projection. The
    // result overwrites it, so the caller must set it again for each call.
    const bool want_before = before[0] != 0;
    // A viewer z of 0 means no projection; z is then left at 0 unless before is wanted.
    const int components = (viewer[2] == 0 && !want_before) ? 2 : 3;
    int32_t r[3] = {0, 0, 0};
    for (int i = 0; i < components; ++i) {
        uint32_t s = uint32_t(m[3][i]);
        for (int j = 0; j < 3; ++j)
            s += uint32_t(fixed_multiply(v[j], m[j][i], bits));
        r[i] = int32_t(s);
    }
    if (want_before)
        for (int i = 0; i < 3; ++i)
            before[i] = r[i];
    if (viewer[2] != 0 && project_fixed(r, viewer, bits) != 0) {
        for (int i = 0; i < 3; ++i)
            out[i] = r[i];
        return -1;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
    return overflow_flag;
}
