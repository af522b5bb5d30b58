/*
 * Does the arithmetic of an axis-aligned box held as centre and half size. The corners are
 * computed from these on each call, and both Encapsulate forms go through SetMinMax, which turns
 * two corners back into centre and half size. The comparisons rely on extents not being negative;
 * the setters see to that, but code writing the public field directly must do so itself.
 */
#include "engine/physics/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {
Vector3 Abs(Vector3 v) { return {std::abs(v.x), std::abs(v.y), std::abs(v.z)}; }
} // namespace

Bounds::Bounds(Vector3 c, Vector3 s) : center(c), extents(Abs(s) * 0.5f) {}

void Bounds::SetSize(Vector3 value) { extents = Abs(value) * 0.5f; }

// The corners may be swapped on any axis: 3 and -1 are sorted to -1 and 3, giving half size 2 and
// centre 1.
void Bounds::SetMinMax(Vector3 lo, Vector3 hi) {
    Vector3 a = Vector3::Min(lo, hi);
    Vector3 b = Vector3::Max(lo, hi);
    extents = (b - a) * 0.5f;
    center = a + extents;
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// A default box is a point at the origin, not an empty box, so adding (4, 0, 0) to it spans 0 to 4
// on x. To enclose a set of points, start from the first of them.
void Bounds::Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
    SetMinMax(Vector3::Min(min(), other.min()), Vector3::Max(max(), other.max()));
}

void Bounds::Expand(float amount) {
    float half = amount * 0.5f;
    // Shrinking stops at zero: size 3 expanded by -4 would give a half size of 1.5 - 2 = -0.5,
    // which becomes 0.
    extents = Vector3::Max(extents + Vector3{half, half, half}, Vector3{});
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
}

bool Bounds::IntersectRay(const Ray& ray) const {
    float distance = 0;
    return IntersectRay(ray, distance);
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    Vector3 lo = min(), hi = max();
    float tNear = 0; // behind the origin does not count
    float tFar = std::numeric_limits<float>::infinity();
    // Each axis narrows the stretch of the ray that lies between its two faces; the ray misses
    // once that stretch is empty. With faces at -1 and 1, origin -3 and direction 1, it runs from
    // 2 to 4. Distances count in lengths of the direction vector.
    for (int i = 0; i < 3; ++i) {
        float o = ray.origin[i], d = ray.direction[i];
        if (std::abs(d) < 1e-12f) {
            if (o < lo[i] || o > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o) / d, t2 = (hi[i] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    if (ray.direction.sqrMagnitude() == 0 && !Contains(ray.origin)) return false;
    distance = tNear;
    return true;
}

Vector3 Bounds::ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }

float Bounds::SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }

} // namespace engine
