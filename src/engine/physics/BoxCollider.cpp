/*
 * Answers queries against a turned, stretched box by moving the question into the box's own axes,
 * where the six faces lie at plus and minus the half size. Each query returns a neutral answer
 * without an object, then takes the cached world frame, which is rebuilt when the object's world
 * stamp or a setting differs. Results are turned back to world space before they leave.
 */
#include "engine/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Transform.h"

namespace engine {

// Callers must have checked that gameObject() is not null.
const BoxCollider::Frame& BoxCollider::WorldFrame() const {
    const Transform* t = gameObject()->transform();
    // Every setting that RebuildFrame reads must stand in this list, or editing it would leave a
    // stale frame.
    if (mCache.Changed(t->worldStamp(), {center.x, center.y, center.z, size.x, size.y, size.z})) RebuildFrame(*t);
    return mFrame;
}

// Apart from the check above, which stays small enough to inline into every cast.
void BoxCollider::RebuildFrame(const Transform& t) const {
    Vector3 s = Vector3::Scale(size, t.lossyScale());
    // The magnitude keeps mirrored boxes usable: size 2 under scale -3 gives half size 3. A
    // negative half would turn the clamp range in ClosestPoint upside down.
    mFrame = {t.TransformPoint(center), t.rotation(), Vector3{std::abs(s.x), std::abs(s.y), std::abs(s.z)} * 0.5f};
}

Bounds BoxCollider::bounds() const {
    if (!gameObject()) return {};
    const Frame& f = WorldFrame();
    // Each world axis gets the reach of all three turned half axes.
    Vector3 ax = f.turn * Vector3{f.half.x, 0, 0};
    Vector3 ay = f.turn * Vector3{0, f.half.y, 0};
    Vector3 az = f.turn * Vector3{0, 0, f.half.z};
    Bounds b;
    b.center = f.middle;
    // For half sizes 1 and 1 turned 45 degrees about z, x gets 0.707 + 0.707 = 1.414.
    for (int i = 0; i < 3; ++i) b.extents[i] = std::abs(ax[i]) + std::abs(ay[i]) + std::abs(az[i]);
    return b;
}

Vector3 BoxCollider::ClosestPoint(Vector3 point) const {
    if (!gameObject()) return point;
    const Frame& f = WorldFrame();
    Quaternion inv = Quaternion::Inverse(f.turn);
    Vector3 local = inv * (point - f.middle);
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(local[i]) > f.half[i]) {
            inside = false;
            local[i] = std::clamp(local[i], -f.half[i], f.half[i]);
        }
    }
    // An inside point is returned as given, so it picks up no rounding from the turn there and
    // back.
    return inside ? point : f.middle + f.turn * local;
}

bool BoxCollider::OverlapPoint(Vector3 point) const {
    if (!gameObject()) return false;
    const Frame& f = WorldFrame();
    Vector3 local = Quaternion::Inverse(f.turn) * (point - f.middle);
    const float slack = 1e-5f; // the turn's rounding must not push a surface point out
    for (int i = 0; i < 3; ++i)
        if (std::abs(local[i]) > f.half[i] + slack * std::max(1.0f, f.half[i])) return false;
    return true;
}

bool BoxCollider::CastRay(Vector3 origin, Vector3 direction, float maxDistance, float& distance,
                          Vector3& normal) const {
    if (!gameObject()) return false;
    const Frame& f = WorldFrame();
    {
        // Against the ball around the box first: most rays of a frame pass far from it.
        Vector3 off = origin - f.middle;
        // Slightly enlarged, so rounding cannot reject a ray that just grazes a corner.
        float reach2 = f.half.sqrMagnitude() * (1 + 1e-5f) + 1e-6f;
        float b = Vector3::Dot(off, direction);
        float k = off.sqrMagnitude() - reach2;
        // With a unit direction the ball is entered at -b - sqrt(b * b - k). A positive b means
        // the ray leads away, and b * b < k that it passes by.
        if (k > 0 && (b > 0 || b * b < k || -b - std::sqrt(b * b - k) > maxDistance)) return false;
    }
    Quaternion inv = Quaternion::Inverse(f.turn);
    Vector3 o = inv * (origin - f.middle);
    Vector3 d = inv * direction;
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it either stays between them
        // or misses; dividing would blow up.
        if (std::abs(d[i]) < 1e-12f) {
            if (std::abs(o[i]) > f.half[i]) return false;
            continue;
        }
        // From o = -5 with d = 1 and half 0.5, t1 is 4.5 and t2 is 5.5. From o = 5 with d = -1
        // they come out swapped, which marks the +axis face as the entry.
        float t1 = (-f.half[i] - o[i]) / d[i];
        float t2 = (f.half[i] - o[i]) / d[i];
        float enterSide = -1; // entering through the -axis face
        if (t1 > t2) {
            std::swap(t1, t2);
            enterSide = 1;
        }
        // The latest entry over the axes is the real one; on a tie, at an edge, the earlier axis
        // gives the normal.
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            side = enterSide;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    // Starting inside (or with the box behind) means the ray never enters it.
    if (axis < 0 || tNear < 0 || tNear > maxDistance) return false;
    Vector3 n{};
    n[axis] = side;
    // A turn keeps lengths, so the local distance is also the world distance.
    distance = tNear;
    normal = f.turn * n;
    return true;
}

std::unique_ptr<Component> BoxCollider::Clone(CloneContext&) const {
    auto copy = std::make_unique<BoxCollider>();
    copy->center = center;
    copy->size = size;
    return copy;
}

} // namespace engine
