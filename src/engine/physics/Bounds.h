#pragma once
// An axis-aligned box in 3D: a centre and the half size along each axis. Points on the faces are
// inside; boxes that only touch intersect.
#include "engine/core/Math.h"
#include "engine/core/Ray.h"

namespace engine {

struct Bounds {
    Bounds() = default;
    // Negative sizes are taken as their magnitude, so min never exceeds max.
    Bounds(Vector3 center, Vector3 size);

    Vector3 center{};
    Vector3 extents{};

    Vector3 size() const { return extents * 2.0f; }
    void SetSize(Vector3 value);
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 min, Vector3 max);

    bool Contains(Vector3 point) const;
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    // Grows the size (not the extents) by `amount` on every axis.
    void Expand(float amount);
    bool Intersects(const Bounds& other) const;
    // Whether the ray meets the box; `distance` is where it enters, 0 for a ray that starts inside.
    bool IntersectRay(const Ray& ray) const;
    bool IntersectRay(const Ray& ray, float& distance) const;
    // The point of the box nearest to `point` (the point itself when inside).
    Vector3 ClosestPoint(Vector3 point) const;
    float SqrDistance(Vector3 point) const;
};

bool operator==(const Bounds& a, const Bounds& b);
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

} // namespace engine
