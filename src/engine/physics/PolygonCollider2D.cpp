/*
 * Turns the local outline into world points and reports when the transform stamp, offset or points
 * have changed since the last check.
 */
#include "engine/physics/PolygonCollider2D.h"

namespace engine {

bool PolygonCollider2D::BuildShape(WorldShape2D& out) const {
    if (points.size() < 3) return false;
    out.circle = false;
    // Appends, so out.points must come in empty.
    for (Vector2 p : points) out.points.push_back(ToWorld(offset + p));
    return true;
}

bool PolygonCollider2D::ShapeChanged(WorldCache& cache, uint64_t worldStamp) const {
    return cache.Changed(worldStamp, {offset.x, offset.y}, &points);
}

std::unique_ptr<Component> PolygonCollider2D::Clone(CloneContext&) const {
    auto copy = std::make_unique<PolygonCollider2D>();
    copy->offset = offset;
    copy->points = points;
    return copy;
}

} // namespace engine
