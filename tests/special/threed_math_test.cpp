#include <gtest/gtest.h>

#include <cmath>

#include "formulas/fixed_point.h"
#include "special/threed_math.h"

namespace {

Vector3 through(void (*build)(Matrix4), Vector3 p)
{
    Matrix4 m;
    identity_matrix(m);
    build(m);
    vector_times_matrix(p, m, p);
    return p;
}

}  // namespace

// Row vectors on the left: the earliest builder call applies first, and the
// rotations turn the way the row-vector convention says.
TEST(ThreeDMatrices, BuildersApplyInCallOrderWithRowVectors)
{
    struct Case {
        const char* what;
        void (*build)(Matrix4);
        Vector3 in, out;
    };
    const Case cases[] = {
        {"translate (1, 2, 3)", [](Matrix4 m) { translate_matrix(1, 2, 3, m); }, {0, 0, 0}, {1, 2, 3}},
        {"rotate z by pi/2", [](Matrix4 m) { rotate_matrix_z(M_PI / 2, m); }, {1, 0, 0}, {0, -1, 0}},
        {"rotate x by pi/2", [](Matrix4 m) { rotate_matrix_x(M_PI / 2, m); }, {0, 1, 0}, {0, 0, -1}},
        {"rotate y by pi/2", [](Matrix4 m) { rotate_matrix_y(M_PI / 2, m); }, {1, 0, 0}, {0, 0, 1}},
        // Translate first, then scale: the translation is scaled too.
        {"translate then scale",
         [](Matrix4 m) {
             translate_matrix(1, 0, 0, m);
             scale_matrix(2, 3, 4, m);
         },
         {1, 1, 1}, {4, 3, 4}},
        // Scale first, then translate: it is not.
        {"scale then translate",
         [](Matrix4 m) {
             scale_matrix(2, 3, 4, m);
             translate_matrix(1, 0, 0, m);
         },
         {1, 1, 1}, {3, 3, 4}},
    };
    for (const Case& c : cases) {
        const Vector3 r = through(c.build, c.in);
        EXPECT_NEAR(r.x, c.out.x, 1e-12) << c.what;
        EXPECT_NEAR(r.y, c.out.y, 1e-12) << c.what;
        EXPECT_NEAR(r.z, c.out.z, 1e-12) << c.what;
    }
}

TEST(ThreeDMatrices, NormaliseRefusesVectorsOutsideTheSingleRange)
{
    struct Case {
        Vector3 v;
        int16_t result;
    };
    const Case cases[] = {
        {{0, 0, 0}, -1},
        {{1e-20, 0, 0}, -1},     // squared length below the smallest normal float
        {{2e19, 0, 0}, -1},      // squared length above the largest float
        {{3, 0, 4}, 0},
    };
    for (const Case& c : cases) {
        Vector3 v = c.v;
        EXPECT_EQ(normalize_vector(v), c.result) << c.v.x;
        if (c.result != 0) {
            EXPECT_EQ(v.x, c.v.x);   // unchanged
        } else {
            EXPECT_DOUBLE_EQ(v.x, 0.6);
            EXPECT_DOUBLE_EQ(v.z, 0.8);
        }
    }
}

TEST(ThreeDMatrices, PerspectiveOfPointsAtAndBehindTheViewer)
{
    viewer_position = Vector3{100, 50, -500};
    Vector3 at{10, 20, -500};
    EXPECT_EQ(apply_perspective(at), -1);
    EXPECT_EQ(at.x, -10000.0);
    EXPECT_EQ(at.z, -10000.0);
    // A point on the plane z = 0 stays; a farther one moves toward the viewer.
    Vector3 plane{10, 20, 0};
    EXPECT_EQ(apply_perspective(plane), 0);
    EXPECT_DOUBLE_EQ(plane.x, 10);
    Vector3 far{200, 50, 500};
    EXPECT_EQ(apply_perspective(far), 0);
    EXPECT_DOUBLE_EQ(far.x, 150);   // halfway between 200 and the viewer's 100

    const Vector3Fixed viewer = {100 << 16, 50 << 16, -500 * 65536};
    Vector3Fixed behind = {0, 0, -600 * 65536};
    EXPECT_EQ(apply_perspective_fixed(behind, viewer, 16), -1);
    EXPECT_EQ(behind[0], -10000 * 65536);
    EXPECT_EQ(behind[2], -10000 * 65536);
    Vector3Fixed fixed_far = {200 << 16, 50 << 16, 500 << 16};
    EXPECT_EQ(apply_perspective_fixed(fixed_far, viewer, 16), 0);
    EXPECT_NEAR(fixed_far[0] / 65536.0, 150.0, 1e-2);
}

// The fixed-point product with projection: only x and y without a viewer and
// without a request; the point before projection on request; -1 behind.
TEST(ThreeDMatrices, FixedProductWithPerspective)
{
    Matrix4Fixed m = {};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 65536;
    m[3][0] = 5 << 16;   // translate x by 5
    m[3][2] = 7 << 16;
    const Vector3Fixed none = {0, 0, 0};
    const Vector3Fixed v = {1 << 16, 2 << 16, 3 << 16};
    Vector3Fixed before = {0, 0, 0}, out = {0, 0, -1};
    EXPECT_EQ(vector_times_matrix_perspective_fixed(v, m, before, out, none, 16), 0);
    EXPECT_EQ(out[0], 6 << 16);
    EXPECT_EQ(out[1], 2 << 16);
    EXPECT_EQ(before[0], 0);   // not asked for

    Vector3Fixed asked = {1, 0, 0};
    EXPECT_EQ(vector_times_matrix_perspective_fixed(v, m, asked, out, none, 16), 0);
    EXPECT_EQ(asked[0], 6 << 16);
    EXPECT_EQ(asked[2], 10 << 16);

    const Vector3Fixed viewer = {0, 0, 5 << 16};   // d = 5 - 10 < 0: in front
    EXPECT_EQ(vector_times_matrix_perspective_fixed(v, m, before, out, viewer, 16), 0);
    const Vector3Fixed near_viewer = {0, 0, 20 << 16};
    EXPECT_EQ(vector_times_matrix_perspective_fixed(v, m, before, out, near_viewer, 16), -1);
    EXPECT_EQ(out[0], -10000 * 65536);
    // An overflowing product is reported for the floating-point fallback.
    Matrix4Fixed big = {};
    big[0][0] = 0x7FFFFFFF;
    const Vector3Fixed large = {0x7FFFFFFF, 0, 0};
    EXPECT_EQ(vector_times_matrix_perspective_fixed(large, big, before, out, none, 16), 1);
}
