/*
 * Answers 3D queries by walking the whole list from Collider::All(), so the cost of a query grows
 * with the number of colliders. TakesPart comes first and filters out colliders before the
 * geometric test, which the collider itself performs. Ray casts pass their direction through
 * Prepare beforehand, so CastRay gets a unit vector and its distances are world lengths. Nothing
 * is kept between calls.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Normalizes `direction` in place, (3, 0, 4) becoming (0.6, 0, 0.8), and leaves it alone on
// failure. The comparisons are negated so that NaN fails them too; an infinite distance passes.
bool Prepare(Vector3& direction, float distance) {
    float len = direction.magnitude();
    if (!(len > 0) || !std::isfinite(len) || !(distance >= 0)) return false;
    direction = direction / len;
    return true;
}

} // namespace

RaycastHit Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask);
}

RaycastHit Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
    RaycastHit best;
    if (!Prepare(direction, maxDistance)) return best;
    float t = 0;
    Vector3 n{};
    for (Collider* c : Collider::All()) {
        if (!c->TakesPart(layerMask) || !c->CastRay(origin, direction, maxDistance, t, n)) continue;
        // An empty hit has distance 0, which no hit could beat, hence the `!best` test. On a tie
        // the earlier collider stays.
        if (!best || t < best.distance) best = {c, origin + direction * t, n, t};
    }
    return best;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    Vector3 direction = ray.direction;
    if (!Prepare(direction, maxDistance)) return hits;
    float t = 0;
    Vector3 n{};
    for (Collider* c : Collider::All())
        if (c->TakesPart(layerMask) && c->CastRay(ray.origin, direction, maxDistance, t, n))
            hits.push_back({c, ray.origin + direction * t, n, t});
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

bool Physics::CheckSphere(Vector3 position, float radius, int layerMask) {
    return !OverlapSphere(position, radius, layerMask).empty();
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 position, float radius, int layerMask) {
    std::vector<Collider*> found;
    // Squaring below would turn a radius of -2 into 4 and find colliders, so negative radii stop
    // here, as does NaN.
    if (!(radius >= 0)) return found;
    for (Collider* c : Collider::All())
        if (c->TakesPart(layerMask) && (c->ClosestPoint(position) - position).sqrMagnitude() <= radius * radius)
            found.push_back(c);
    return found;
}

std::vector<Collider*> Physics::OverlapPoint(Vector3 point, int layerMask) {
    std::vector<Collider*> found;
    for (Collider* c : Collider::All())
        if (c->TakesPart(layerMask) && c->OverlapPoint(point)) found.push_back(c);
    return found;
}

} // namespace engine
