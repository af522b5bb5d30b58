/*
 * Answers bounds, closest-point, overlap and ray queries for a ball in world space. Each query
 * gives a neutral answer when there is no game object, and otherwise goes through Refresh, which
 * reads the object's transform and rebuilds the cached centre and radius only after a change.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"

namespace engine {

void SphereCollider::Refresh() const {
    const Transform* t = gameObject()->transform();
    if (mCache.Changed(t->worldStamp(), {center.x, center.y, center.z, radius})) Rebuild(*t);
}

// Apart from the check above, which stays small enough to inline into every cast.
void SphereCollider::Rebuild(const Transform& t) const {
    Vector3 s = t.lossyScale();
    mWorldCenter = t.TransformPoint(center);
    // Absolute values keep mirrored scales and negative radii positive: radius 0.5 under scale (1,
    // -3, 2) gives 1.5.
    mWorldRadius = std::abs(radius) * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

Vector3 SphereCollider::WorldCenter() const {
    Refresh();
    return mWorldCenter;
}

float SphereCollider::WorldRadius() const {
    Refresh();
    return mWorldRadius;
}

Bounds SphereCollider::bounds() const {
    if (!gameObject()) return {};
    float d = WorldRadius() * 2;
    return Bounds(WorldCenter(), {d, d, d});
}

Vector3 SphereCollider::ClosestPoint(Vector3 point) const {
    if (!gameObject()) return point;
    Refresh();
    Vector3 c = mWorldCenter;
    float r = mWorldRadius;
    Vector3 off = point - c;
    float len = off.magnitude();
    // Past the test len exceeds r, which is at least 0, so the division is never by zero.
    return len <= r ? point : c + off * (r / len);
}

bool SphereCollider::OverlapPoint(Vector3 point) const {
    if (!gameObject()) return false;
    Refresh();
    return (point - mWorldCenter).sqrMagnitude() <= mWorldRadius * mWorldRadius;
}

// Solves t * t + 2bt + k = 0 for the nearer root, which assumes a direction of length 1. The
// outputs are written only on a hit.
bool SphereCollider::CastRay(Vector3 origin, Vector3 direction, float maxDistance, float& distance,
                             Vector3& normal) const {
    if (!gameObject()) return false;
    Refresh();
    Vector3 c = mWorldCenter;
    float r = mWorldRadius;
    Vector3 f = origin - c;
    float k = f.sqrMagnitude() - r * r;
    if (k < 0) return false; // starts inside: never enters
    float b = Vector3::Dot(f, direction);
    float disc = b * b - k;
    if (disc < 0) return false;
    float t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDistance) return false;
    distance = t;
    Vector3 n = f + direction * t;
    // A ball of radius 0 has no surface direction, so the normal faces back along the ray.
    normal = r > 0 ? n / r : -direction;
    return true;
}

std::unique_ptr<Component> SphereCollider::Clone(CloneContext&) const {
    auto copy = std::make_unique<SphereCollider>();
    copy->center = center;
    copy->radius = radius;
    return copy;
}

} // namespace engine
