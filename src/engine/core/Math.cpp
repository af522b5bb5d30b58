/*
 * Does the arithmetic behind the engine's vectors, quaternions, colours, rects and matrices.
 * Quaternion and matrix products both apply their right operand first, and Matrix4x4::Rotate,
 * FromBasis and eulerAngles agree on the same rotation entries, so a rotation can pass between the
 * forms. The quaternion builders rely on normalized() giving an exact zero vector for input too
 * short to have a direction, and answer identity then. Cosines are limited to 1 before acos, since
 * rounding can push them just past it and give NaN. Nothing here keeps state between calls.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace engine {

namespace Mathf {
// The tolerance grows with the larger value: near 1000 it is 0.001, so 1000 and 1000.0005 match.
// The Epsilon term keeps it above zero, without which 0 would not match 0 under the strict
// comparison.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8);
}

// floor, unlike truncation, wraps negatives upward: Repeat(-30, 360) is -30 + 360 = 330. Rounding
// can make a tiny negative v come out as length itself, so callers that need it strictly below
// must check.
float Repeat(float v, float length) {
    if (length == 0) return 0;
    return Clamp(v - std::floor(v / length) * length, 0.0f, length);
}

// Folds a sawtooth of twice the length into a triangle: for length 3, v = 4 stays 4 and gives 3 -
// |4 - 3| = 2, on the way back down.
float PingPong(float v, float length) {
    v = Repeat(v, length * 2);
    return length - std::fabs(v - length);
}

// Returns the target itself once within reach, so repeated calls end exactly on it and don't
// overshoot. A negative maxDelta moves away.
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

// From 350 to 10 the raw -340 wraps to 20; from 10 to 350 the raw 340 becomes -20. Exactly half a
// turn stays +180.
float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}
} // namespace Mathf

namespace {
// Applies fmt to each value in turn, so it must hold exactly one floating-point conversion; the
// precision is the caller's. A number longer than 31 characters is cut to fit buf.
std::string Format(const char* fmt, std::initializer_list<float> values) {
    // Two decimals, the way values read in logs.
    std::string out = "(";
    bool first = true;
    for (float v : values) {
        char buf[32];
        std::snprintf(buf, sizeof buf, fmt, v);
        if (!first) out += ", ";
        out += buf;
        first = false;
    }
    return out + ")";
}
} // namespace

// Vector2

Vector2 Vector2::normalized() const {
    float len = magnitude();
    // Below this length the direction is mostly rounding noise, so the result is zero rather than
    // a unit vector.
    return len > 1e-5f ? *this / len : Vector2{};
}

float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
// Clamps t, so 1.5 gives b; LerpUnclamped would go half the distance past it.
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
Vector2 Vector2::LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
Vector2 Vector2::Min(Vector2 a, Vector2 b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
Vector2 Vector2::Max(Vector2 a, Vector2 b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

// From (0, 0) to (3, 4) with maxDistance 2.5 the length is 5, so the result is (1.5, 2). The
// zero-length test matters for a negative maxDistance, where the first test fails and d / len
// would divide by zero.
Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistance) {
    Vector2 d = target - current;
    float len = d.magnitude();
    if (len <= maxDistance || len == 0) return target;
    return current + d / len * maxDistance;
}

float Vector2::Angle(Vector2 from, Vector2 to) {
    // One root of the product replaces two separate lengths. If either vector is nearly zero there
    // is no angle, and the answer is 0.
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0;
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

std::string Vector2::ToString() const { return Format("%.2f", {x, y}); }

// Vector3

Vector3 Vector3::normalized() const {
    float len = magnitude();
    return len > 1e-5f ? *this / len : Vector3{};
}

Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
    Vector3 d = target - current;
    float len = d.magnitude();
    if (len <= maxDistance || len == 0) return target;
    return current + d / len * maxDistance;
}

// Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2, 0,
// 0) is 6 / 4 = 1.5 times it, so (3, 0, 0). A zero onNormal gives zero.
Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sqr = onNormal.sqrMagnitude();
    if (sqr < Mathf::Epsilon) return {};
    return onNormal * (Dot(v, onNormal) / sqr);
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0;
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

std::string Vector3::ToString() const { return Format("%.2f", {x, y, z}); }

// Vector4

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
std::string Vector4::ToString() const { return Format("%.2f", {x, y, z, w}); }

// Quaternion

Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit q; another length would also scale the result. For 90 degrees about y and v = (0,
// 0, 1), t is (1.414, 0, 0), the w term adds (1, 0, 0) and the last cross product (0, 0, -1),
// leaving (1, 0, 0).
Vector3 operator*(Quaternion q, Vector3 v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

// Meant for unit quaternions, whose dot product is the cosine of half the angle between them. The
// threshold accepts rotations up to about 0.16 degrees apart.
bool operator==(Quaternion a, Quaternion b) {
    return Quaternion::Dot(a, b) > 0.999999f || Quaternion::Dot(a, b) < -0.999999f;
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0) return identity;
    // Quaternions carry half the angle: 90 degrees about y gives (0, 0.7071, 0, 0.7071).
    float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, Vector3::up) * AngleAxis(xDeg, Vector3::right) * AngleAxis(zDeg, Vector3::forward);
}

namespace {
// Rotation from an orthonormal basis given as the matrix's columns.
Quaternion FromBasis(Vector3 c0, Vector3 c1, Vector3 c2) {
    float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}
} // namespace

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity;
    // The order of the cross product sets the handedness: up (0, 1, 0) with forward (0, 0, 1)
    // gives right (1, 0, 0). Swapped operands would mirror the basis.
    Vector3 r = Vector3::Cross(upwards, f).normalized();
    if (r.sqrMagnitude() == 0) return FromToRotation(Vector3::forward, f); // up parallel to forward
    // f and r are orthogonal unit vectors, so u has unit length already. This is where an
    // `upwards` that leans towards forward gets straightened.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return identity;
    float d = Vector3::Dot(a, b);
    if (d > 0.999999f) return identity;
    // Here both the cross product and 1 + d shrink towards zero, so the general formula below
    // would have no usable axis.
    if (d < -0.999999f) {
        // Opposite: half a turn about any axis orthogonal to `from`.
        Vector3 axis = Vector3::Cross(Vector3::right, a);
        // The first choice vanishes when `from` lies along x; up is then orthogonal to it.
        // AngleAxis normalizes the axis.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin and 1 + d is 1 + cos, which normalized are the sine and
    // cosine of half the angle, with no trigonometric call. From z to x: (0, 1, 0, 1) becomes (0,
    // 0.7071, 0, 0.7071).
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

// The conjugate divided by the squared length, so it also holds for a q that is not of unit
// length.
Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n < Mathf::Epsilon) return identity;
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float n = std::sqrt(Dot(q, q));
    if (n < Mathf::Epsilon) return identity;
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Weights follow the arc, so the turn is even in t: for rotations 90 degrees apart theta is 45
// degrees, and t = 0.5 gives both weights 0.3827 / 0.7071 = 0.541. At t = 1 the result may be -b,
// which is the same rotation.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float cosTheta = Dot(a, b);
    if (cosTheta < 0) { // take the short way round
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    float wa, wb;
    // For nearly equal rotations sin(theta) is close to zero and the division loses precision;
    // straight weights differ little here, and the final Normalize restores the length.
    if (cosTheta > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float theta = std::acos(cosTheta);
        float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// The absolute value treats q and -q as equal, so the result is at most 180. Near 1 acos magnifies
// rounding, so pairs within the threshold of operator== report 0.
float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix entries of Ry * Rx * Rz; x comes from m12 = -sin(x).
    Quaternion q = normalized();
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float m12 = 2 * (q.y * q.z - q.w * q.x);
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx), ey, ez;
    // From about 89.2 degrees of pitch on, the entries used for y and z both carry a factor cos(x)
    // near zero, and atan2 would work on noise.
    if (std::fabs(sx) < 0.9999f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: only y - z (or y + z) is defined; put it all in y.
        ez = 0;
        ey = std::atan2(-m20, m00);
    }
    // Negative angles come out in the upper range, -30 as 330. Repeat may round a tiny negative up
    // to 360, which is folded to 0.
    auto wrap = [](float rad) {
        float deg = rad * Mathf::Rad2Deg;
        deg = Mathf::Repeat(deg, 360.0f);
        return deg >= 360.0f ? 0.0f : deg;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    Quaternion q = normalized();
    // q and -q are the same rotation; the one with w >= 0 gives an angle of at most 180.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    angleDeg = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    // This is the sine of half the angle, the factor the axis is stored with. Without a turn it is
    // near zero and the axis is undefined, so right stands in.
    float s = std::sqrt(std::max(0.0f, 1 - q.w * q.w));
    axis = s < 1e-6f ? Vector3::right : Vector3{q.x / s, q.y / s, q.z / s};
}

std::string Quaternion::ToString() const { return Format("%.5f", {x, y, z, w}); }

// Color

Color Color::Lerp(Color x, Color y, float t) {
    t = Mathf::Clamp01(t);
    return x + (y - x) * t;
}

// Values are not clamped: 510 becomes 2.0.
Color Color::FromBytes(int r, int g, int b, int a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

bool operator==(Color x, Color y) {
    Vector4 d{x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    // Components may differ by about 1e-5 in total, far less than one byte step (about 0.0039), so
    // colours made from different bytes stay distinct. Alpha counts too.
    return d.sqrMagnitude() < 1e-10f;
}

std::string Color::ToString() const { return "RGBA" + Format("%.3f", {r, g, b, a}); }

// Rect

bool Rect::Contains(Vector2 p) const {
    // A negative size puts the max edge below the min, so the edges are sorted first: x = 10 with
    // width -4 covers 6 up to but not including 10.
    float x0 = std::min(xMin(), xMax()), x1 = std::max(xMin(), xMax());
    float y0 = std::min(yMin(), yMax()), y1 = std::max(yMin(), yMax());
    return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

bool Rect::Overlaps(const Rect& o) const {
    // Strict comparisons: rects that only share an edge do not overlap.
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
}

// Compares exactly, unlike the vectors and colours.
bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Rect::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
    return buf;
}

// Matrix4x4

Matrix4x4 Matrix4x4::Zero() {
    // A new matrix starts as identity, so its ones have to be cleared; the builders below rely on
    // that same start for the entries they don't set.
    Matrix4x4 r;
    std::fill(std::begin(r.m), std::end(r.m), 0.0f);
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r;
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    // A q of another length would otherwise bring scale or skew into the matrix.
    q = q.normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r(0, 0) = 1 - 2 * (yy + zz);
    r(0, 1) = 2 * (xy - wz);
    r(0, 2) = 2 * (xz + wy);
    r(1, 0) = 2 * (xy + wz);
    r(1, 1) = 1 - 2 * (xx + zz);
    r(1, 2) = 2 * (yz - wx);
    r(2, 0) = 2 * (xz - wy);
    r(2, 1) = 2 * (yz + wx);
    r(2, 2) = 1 - 2 * (xx + yy);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

// Scaling the columns of the rotation equals multiplying by a scale matrix on the right, without
// two full products. With scale (2, 1, 1), 90 degrees about y and t = (5, 0, 0), the point (1, 0,
// 0) goes to (2, 0, 0), then (0, 0, -2), then (5, 0, -2).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

// The view looks along -z: z = -zNear maps to -1 and z = -zFar to 1. With left 0 and right 800, x
// = 800 gives 2 - 1 = 1. Opposite bounds must differ, or the divisions are by zero.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r;
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

// fovDeg is the vertical angle; aspect (width over height) narrows x. For planes 1 and 3 the z row
// is -2z - 3: z = -1 gives -1 with w = 1, and z = -3 gives 3 with w = 3, so 1 after the divide.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    float f = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r = Zero();
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    r(2, 2) = (zFar + zNear) / (zNear - zFar);
    r(2, 3) = 2.0f * zFar * zNear / (zNear - zFar);
    // Puts -z into w, so the later divide by w shrinks distant points. The corner entry must stay
    // 0, hence the start from Zero().
    r(3, 2) = -1.0f;
    return r;
}

void Matrix4x4::SetColumn(int i, Vector4 v) {
    m[i * 4] = v.x;
    m[i * 4 + 1] = v.y;
    m[i * 4 + 2] = v.z;
    m[i * 4 + 3] = v.w;
}

void Matrix4x4::SetRow(int i, Vector4 v) {
    m[i] = v.x;
    m[4 + i] = v.y;
    m[8 + i] = v.z;
    m[12 + i] = v.w;
}

// The product is gathered in r, so the result may be assigned to either operand.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r = Matrix4x4::Zero();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    Vector4 r;
    for (int row = 0; row < 4; ++row) r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
    return r;
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    // Each entry is compared by itself, with an absolute tolerance whatever its size.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-5f) return false;
    return true;
}

namespace {
// 2x2 sub-determinants of the top and bottom row pairs; the cofactors are built from them.
struct Minors {
    // s comes from rows 0 and 1, c from rows 2 and 3; the index names the column pair in the order
    // 01, 02, 03, 12, 13, 23. Doubles keep digits that the subtractions would lose in float.
    double s[6], c[6];
    explicit Minors(const Matrix4x4& M) {
        auto a = [&](int r, int c) { return static_cast<double>(M(r, c)); };
        s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
        s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
        s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
        s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
        s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
        s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
        c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
        c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
        c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
        c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
        c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
        c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    }
    double Determinant() const {
        // Each pair of columns from the top meets the two remaining ones from the bottom. For a
        // scale of (2, 3, 4) only s[0] * c[5] = 6 * 4 = 24 is left.
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};
} // namespace

float Matrix4x4::determinant() const { return static_cast<float>(Minors(*this).Determinant()); }

// Adjugate over determinant. Entry [i][j] leaves out row j and column i, so the first two columns
// are built from c and the last two from s. For a scale of (2, 3, 4), entry [0][0] is 3 * 4 / 24 =
// 0.5.
Matrix4x4 Matrix4x4::inverse() const {
    Minors n(*this);
    double det = n.Determinant();
    // The limit is tiny so that small scales still invert: a uniform 0.001 has determinant 1e-9.
    if (std::fabs(det) < 1e-30) return Zero();
    const double* s = n.s;
    const double* c = n.c;
    auto a = [&](int r, int col) { return static_cast<double>((*this)(r, col)); };
    double inv[4][4];
    inv[0][0] = a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3];
    inv[0][1] = -a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3];
    inv[0][2] = a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3];
    inv[0][3] = -a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3];
    inv[1][0] = -a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1];
    inv[1][1] = a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1];
    inv[1][2] = -a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1];
    inv[1][3] = a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1];
    inv[2][0] = a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0];
    inv[2][1] = -a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0];
    inv[2][2] = a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0];
    inv[2][3] = -a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0];
    inv[3][0] = -a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0];
    inv[3][1] = a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0];
    inv[3][2] = -a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0];
    inv[3][3] = a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0];
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = static_cast<float>(inv[row][col] / det);
    return r;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    return r;
}

bool Matrix4x4::isIdentity() const { return *this == identity; }

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    // An affine matrix leaves w at 1, which needs no divide; with w = 0 the divide would give
    // infinities, so the undivided values are returned.
    if (r.w == 0 || r.w == 1) return r.xyz();
    return r.xyz() / r.w;
}

// Ignores the bottom row, so a projection matrix needs MultiplyPoint instead.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// Prints by row although storage is by column; each row, the last included, ends in a newline.
std::string Matrix4x4::ToString() const {
    std::string out;
    for (int row = 0; row < 4; ++row) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", (*this)(row, 0), (*this)(row, 1), (*this)(row, 2),
                      (*this)(row, 3));
        out += buf;
    }
    return out;
}

// Printing goes through ToString, so the stream's own precision setting has no effect.
std::ostream& operator<<(std::ostream& os, const Vector2& v) { return os << v.ToString(); }
std::ostream& operator<<(std::ostream& os, const Vector3& v) { return os << v.ToString(); }
std::ostream& operator<<(std::ostream& os, const Vector4& v) { return os << v.ToString(); }
std::ostream& operator<<(std::ostream& os, const Quaternion& q) { return os << q.ToString(); }
std::ostream& operator<<(std::ostream& os, const Color& c) { return os << c.ToString(); }
std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << r.ToString(); }
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) { return os << m.ToString(); }

} // namespace engine
