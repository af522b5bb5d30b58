/*
 * Pins down the conventions of the engine's maths types with small cases whose answers can be
 * worked out by hand: rotation order, product order, tolerances and what degenerate input returns.
 * Computed points and rotations mostly go through two helpers that allow for rounding, while a
 * plain EXPECT_EQ on vectors leans on their own forgiving equality. The vector rotation cases run
 * through both the quaternion and the matrix form, so the two have to agree. The tests share no
 * state and can run in any order.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float eps = 1e-4f) {
    // The length of the difference is compared, so eps bounds the error of the whole vector and
    // not of each component. A NaN in either vector makes the comparison false and fails the
    // check.
    if ((actual - expected).magnitude() <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

::testing::AssertionResult SameRotation(Quaternion a, Quaternion b) {
    // q and -q turn vectors the same way, so the sign of the dot product is dropped. For unit
    // quaternions its size is the cosine of half the angle between them, so this limit accepts a
    // difference of about half a degree.
    if (std::fabs(Quaternion::Dot(a, b)) > 1 - 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not the rotation " << b;
}

struct RotateCase {
    Vector3 euler;
    Vector3 input;
    Vector3 expected;
};

class EulerRotationTest : public ::testing::TestWithParam<RotateCase> {};

TEST_P(EulerRotationTest, RotatesVectorsZThenXThenY) {
    const RotateCase& c = GetParam();
    EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected));
    EXPECT_TRUE(Near(Matrix4x4::Rotate(Quaternion::Euler(c.euler)).MultiplyVector(c.input), c.expected));
}

// The cases with two angles tell the orders apart. {90, 90, 0} on z: X first gives -y, which Y
// leaves alone, so (0, -1, 0); Y first would give x, which X leaves alone, so (1, 0, 0).
INSTANTIATE_TEST_SUITE_P(Cases, EulerRotationTest,
                         ::testing::Values(RotateCase{{0, 0, 90}, {1, 0, 0}, {0, 1, 0}}, // Z turns x towards y
                                           RotateCase{{90, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // X turns y towards z
                                           RotateCase{{0, 90, 0}, {0, 0, 1}, {1, 0, 0}}, // Y turns z towards x
                                           RotateCase{{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
                                           RotateCase{{90, 90, 0}, {0, 0, 1}, {0, -1, 0}}, // X applied before Y
                                           RotateCase{{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // Z applied before Y
                                           RotateCase{{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},  // Z applied before X
                                           RotateCase{{0, 180, 0}, {1, 2, 3}, {-1, 2, -3}}));

class EulerRoundTripTest : public ::testing::TestWithParam<Vector3> {};

TEST_P(EulerRoundTripTest, EulerAnglesRebuildTheSameRotationWithin0To360) {
    Quaternion q = Quaternion::Euler(GetParam());
    Vector3 e = q.eulerAngles();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.0f);
        EXPECT_LT(e[i], 360.0f);
    }
    // Rotations are compared, not angles, because several angle triples describe one rotation.
    // With x at 90 or -90 the Y and Z turns share an axis, and x = 170 may come back as another
    // triple.
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q)) << "angles " << e;
}

INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTripTest,
                         ::testing::Values(Vector3{10, 20, 30}, Vector3{-30, 200, 350}, Vector3{45, 0, 0},
                                           Vector3{0, -90, 0}, Vector3{89, 10, 5}, Vector3{90, 30, 0},
                                           Vector3{-90, 0, 45}, Vector3{170, 10, 10}));

TEST(QuaternionTest, EulerAnglesReadBackPlainAngles) {
    EXPECT_TRUE(Near(Quaternion::Euler(10, 20, 30).eulerAngles(), {10, 20, 30}));
    // Negative angles read back wrapped into 0 to 360, so -10 becomes 350.
    EXPECT_TRUE(Near(Quaternion::Euler(-10, 0, 0).eulerAngles(), {350, 0, 0}));
    EXPECT_TRUE(Near(Quaternion::Euler(0, 0, 0).eulerAngles(), {0, 0, 0}));
}

TEST(QuaternionTest, ProductAppliesTheRightHandRotationFirst) {
    Quaternion a = Quaternion::AngleAxis(90, Vector3::up);
    Quaternion b = Quaternion::AngleAxis(90, Vector3::right);
    Vector3 v{0, 0, 1};
    EXPECT_TRUE(Near((a * b) * v, a * (b * v)));
    // b takes z to -y and a leaves it there; in the other order a takes z to x and b leaves that.
    // The vector has to be one that tells the orders apart, or this check would prove nothing.
    EXPECT_FALSE(Near((a * b) * v, (b * a) * v));
}

TEST(QuaternionTest, InverseUndoesTheRotation) {
    Quaternion q = Quaternion::Euler(33, -71, 12);
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * Vector3{1, 2, 3}), {1, 2, 3}));
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity));
}

TEST(QuaternionTest, AngleAxisAndAngleBetween) {
    // The axis has length 2 on purpose: it must be normalized on the way in, and ToAngleAxis hands
    // back the unit axis.
    Quaternion q = Quaternion::AngleAxis(60, {0, 0, 2});
    float angle;
    Vector3 axis;
    q.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 60, 1e-3);
    EXPECT_TRUE(Near(axis, {0, 0, 1}));
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, q), 60, 1e-2);
    // A zero axis has no direction to turn about, so the result is the identity whatever the
    // angle.
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(30, Vector3::zero), Quaternion::identity));
}

TEST(QuaternionTest, LookRotationPointsForwardAlongTheDirection) {
    Quaternion q = Quaternion::LookRotation({1, 0, 0});
    EXPECT_TRUE(Near(q * Vector3::forward, {1, 0, 0}));
    EXPECT_TRUE(Near(q * Vector3::up, {0, 1, 0}));
    Quaternion down = Quaternion::LookRotation({0, -1, 0}); // up parallel to forward still gives a rotation
    EXPECT_TRUE(Near(down * Vector3::forward, {0, -1, 0}));
}

TEST(QuaternionTest, FromToRotationAndSlerp) {
    Quaternion q = Quaternion::FromToRotation({1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(Near(q * Vector3{1, 0, 0}, {0, 1, 0}));
    // Opposite vectors have no single shortest turn, as a half turn about any perpendicular axis
    // will do. The test therefore checks where the vector lands and not which axis was picked.
    Quaternion opposite = Quaternion::FromToRotation({0, 0, 1}, {0, 0, -1});
    EXPECT_TRUE(Near(opposite * Vector3{0, 0, 1}, {0, 0, -1}));
    Quaternion half = Quaternion::Slerp(Quaternion::identity, Quaternion::AngleAxis(90, Vector3::up), 0.5f);
    EXPECT_TRUE(SameRotation(half, Quaternion::AngleAxis(45, Vector3::up)));
}

TEST(VectorTest, BasicOperations) {
    Vector3 a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ(a + b, (Vector3{5, 7, 9}));
    EXPECT_EQ(b - a, (Vector3{3, 3, 3}));
    EXPECT_EQ(a * 2, (Vector3{2, 4, 6}));
    EXPECT_FLOAT_EQ(Vector3::Dot(a, b), 32);
    EXPECT_EQ(Vector3::Cross({1, 0, 0}, {0, 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_FLOAT_EQ((Vector3{3, 4, 0}).magnitude(), 5);
    EXPECT_EQ((Vector3{0, 0, 5}).normalized(), (Vector3{0, 0, 1}));
    // Normalizing a zero vector gives zero, not the NaN that dividing by its length would produce.
    EXPECT_EQ(Vector3::zero.normalized(), Vector3::zero);
    EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), b); // clamped
    // Unclamped, t = 2 runs past b: x is 1 + (4 - 1) * 2 = 7.
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, 2.0f), (Vector3{7, 8, 9}));
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90, 1e-4);
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {10, 0}, 3), (Vector2{3, 0}));
    // A step of 3 is longer than the distance of 1, so the result stops at the target.
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {1, 0}, 3), (Vector2{1, 0}));
    EXPECT_EQ(Vector2::Scale({2, 3}, {4, 5}), (Vector2{8, 15}));
    EXPECT_NE((Vector2{0, 0}), (Vector2{0, 0.001f}));
    EXPECT_EQ((Vector2{0, 0}), (Vector2{0, 1e-6f})); // equality forgives float noise
}

TEST(MathfTest, Helpers) {
    EXPECT_FLOAT_EQ(Mathf::Clamp01(1.5f), 1);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    // A range of zero width yields 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 10, 15), 0);
    // The result stays in 0 to 360 for negative input, where fmod would return -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    // With length 2 the value climbs to 2 at t = 2 and then falls, so t = 3 gives 1.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    // The shorter way round is taken and its sign kept: from 10 to 350 is 20 degrees backwards,
    // not 340 forwards.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 4), 4);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(RectTest, EdgesCenterAndContainment) {
    Rect r{10, 20, 100, 50};
    EXPECT_FLOAT_EQ(r.xMax(), 110);
    EXPECT_FLOAT_EQ(r.yMax(), 70);
    EXPECT_EQ(r.center(), (Vector2{60, 45}));
    EXPECT_EQ(r.size(), (Vector2{100, 50}));
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_FALSE(r.Contains({110, 20})); // max edge is outside
    EXPECT_TRUE(r.Overlaps({100, 60, 50, 50}));
    // Rects that share just an edge do not overlap, in line with the excluded max edge in
    // Contains.
    EXPECT_FALSE(r.Overlaps({110, 20, 5, 5}));
    // Moving the left edge keeps the right one at 110, so the width grows from 100 to 110.
    r.SetXMin(0);
    EXPECT_FLOAT_EQ(r.width, 110);
    EXPECT_FLOAT_EQ(r.xMax(), 110);
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), (Rect{1, 2, 3, 4}));
}

TEST(ColorTest, LerpAndBytes) {
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(Color::FromBytes(255, 0, 51, 255), (Color{1, 0, 0.2f, 1}));
    EXPECT_EQ((Color{1, 1, 1}).a, 1.0f);
    EXPECT_NE(Color::red, Color::green);
}

TEST(MatrixTest, TrsScalesThenRotatesThenMoves) {
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scaling gives (2, 0, 0), the Y turn (0, 0, -2), and the move (1, 2, 1). MultiplyVector below
    // stops before the move, since directions have no position.
    EXPECT_TRUE(Near(m.MultiplyPoint({1, 0, 0}), {1, 2, 1}));
    EXPECT_TRUE(Near(m.MultiplyVector({1, 0, 0}), {0, 0, -2}));
    EXPECT_TRUE(Near(m.MultiplyPoint3x4({0, 0, 0}), {1, 2, 3}));
}

TEST(MatrixTest, InverseOfTrsUndoesIt) {
    Matrix4x4 m = Matrix4x4::TRS({5, -3, 2}, Quaternion::Euler(30, 45, 60), {1, 2, 0.5f});
    Matrix4x4 inv = m.inverse();
    EXPECT_TRUE((m * inv).isIdentity());
    EXPECT_TRUE((inv * m).isIdentity());
    EXPECT_TRUE(Near(inv.MultiplyPoint(m.MultiplyPoint({7, 8, 9})), {7, 8, 9}));
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-4); // rotation keeps volume; the scales multiply to 1
    EXPECT_EQ(Matrix4x4::Scale({0, 1, 1}).inverse(), Matrix4x4::Zero()); // singular
}

TEST(MatrixTest, ProductComposesTransforms) {
    Matrix4x4 a = Matrix4x4::Translate({1, 0, 0});
    Matrix4x4 b = Matrix4x4::Scale({2, 2, 2});
    // The right-hand matrix acts first: scaling gives (2, 2, 2) and the move (3, 2, 2). With b * a
    // the move comes first and is doubled too, hence x = 4.
    EXPECT_TRUE(Near((a * b).MultiplyPoint({1, 1, 1}), {3, 2, 2}));
    EXPECT_TRUE(Near((b * a).MultiplyPoint({1, 1, 1}), {4, 2, 2}));
    EXPECT_EQ(a.transpose().transpose(), a);
    // Translation sits in the last column, so it also shows up as the last entry of the first row.
    EXPECT_EQ(a.GetColumn(3), (Vector4{1, 0, 0, 1}));
    EXPECT_EQ(a.GetRow(0), (Vector4{1, 0, 0, 1}));
}

TEST(MatrixTest, ProjectionsMapTheirVolumeToClipSpace) {
    // The camera looks down negative z, so the near plane lies at z = -0.1 and the far plane at z
    // = -10. They map to -1 and 1.
    Matrix4x4 ortho = Matrix4x4::Ortho(0, 100, 0, 50, 0.1f, 10);
    EXPECT_TRUE(Near(ortho.MultiplyPoint({100, 50, -10}), {1, 1, 1}));
    EXPECT_TRUE(Near(ortho.MultiplyPoint({0, 0, -0.1f}), {-1, -1, -1}));
    Matrix4x4 persp = Matrix4x4::Perspective(90, 1, 1, 100);
    // A 90 degree view has a half height of 1 at distance 1, which makes (1, 1, -1) a corner of
    // the near plane. MultiplyPoint has to divide by w for the far point to land on 1.
    EXPECT_TRUE(Near(persp.MultiplyPoint({1, 1, -1}), {1, 1, -1}));
    EXPECT_TRUE(Near(persp.MultiplyPoint({0, 0, -100}), {0, 0, 1}, 1e-3f));
}

} // namespace
