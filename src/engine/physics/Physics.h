#pragma once
// Queries against the 3D colliders: ray casts, sphere checks and point overlaps, filtered by layer
// mask. A ray that starts inside a collider does not hit that collider. Main thread only.
#include <limits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/physics/Collider.h"

namespace engine {

struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point{};
    Vector3 normal{};
    float distance = 0;

    explicit operator bool() const { return collider != nullptr; }
};

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;

    // The nearest hit, or an empty one. A zero direction, a negative or NaN distance hit nothing.
    static RaycastHit Raycast(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                              int layerMask = DefaultRaycastLayers);
    static RaycastHit Raycast(Vector3 origin, Vector3 direction,
                              float maxDistance = std::numeric_limits<float>::infinity(),
                              int layerMask = DefaultRaycastLayers);
    // Every hit, nearest first (equal distances in the order the colliders were made).
    static std::vector<RaycastHit> RaycastAll(const Ray& ray,
                                              float maxDistance = std::numeric_limits<float>::infinity(),
                                              int layerMask = DefaultRaycastLayers);
    // Whether any collider comes within `radius` of `position` (touching counts).
    static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers);
    static std::vector<Collider*> OverlapSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers);
    // The colliders containing the point, in the order they were made.
    static std::vector<Collider*> OverlapPoint(Vector3 point, int layerMask = DefaultRaycastLayers);
};

} // namespace engine
