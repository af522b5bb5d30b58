/*
 * Runs each 2D query as a linear pass over Collider2D::All(), with the cheap TakesPart filter
 * ahead of the shape test. Casts normalize the direction once through Prepare, then turn each
 * reported distance and normal into a full result through MakeHit. Overlap queries skip both
 * helpers and only ask the collider whether it holds the point.
 */
#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool Prepare(Vector2& direction, float distance) {
    float len = direction.magnitude();
    if (!(len > 0) || !std::isfinite(len) || !(distance >= 0)) return false;
    direction = direction / len;
    return true;
}

RaycastHit2D MakeHit(Collider2D* c, Vector2 origin, Vector2 dir, float maxDistance, float t, Vector2 n) {
    RaycastHit2D hit;
    hit.collider = c;
    hit.point = origin + dir * t;
    hit.normal = n;
    hit.distance = t;
    hit.fraction = std::isfinite(maxDistance) && maxDistance > 0 ? t / maxDistance : 0;
    return hit;
}

} // namespace

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
    RaycastHit2D best;
    if (!Prepare(direction, distance)) return best;
    float t = 0;
    Vector2 n{};
    for (Collider2D* c : Collider2D::All()) {
        if (!c->TakesPart(layerMask)) continue;
        if (!c->CastRay(origin, direction, distance, t, n)) continue;
        // Strictly nearer is required, so of two colliders hit at the same distance the one made
        // first is kept.
        if (!best || t < best.distance) best = MakeHit(c, origin, direction, distance, t, n);
    }
    return best;
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int layerMask) {
    std::vector<RaycastHit2D> hits;
    if (!Prepare(direction, distance)) return hits;
    float t = 0;
    Vector2 n{};
    for (Collider2D* c : Collider2D::All()) {
        if (c->TakesPart(layerMask) && c->CastRay(origin, direction, distance, t, n))
            hits.push_back(MakeHit(c, origin, direction, distance, t, n));
    }
    // A plain sort could shuffle equal distances, for example several colliders that all contain
    // the origin and report 0.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
    return hits;
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
    for (Collider2D* c : Collider2D::All())
        if (c->TakesPart(layerMask) && c->OverlapPoint(point)) return c;
    return nullptr;
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask) {
    std::vector<Collider2D*> found;
    for (Collider2D* c : Collider2D::All())
        if (c->TakesPart(layerMask) && c->OverlapPoint(point)) found.push_back(c);
    return found;
}

} // namespace engine
