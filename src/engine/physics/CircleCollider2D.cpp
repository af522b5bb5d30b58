/*
 * Supplies a world circle to Collider2D, whose queries then take their circle branches.
 */
#include "engine/physics/CircleCollider2D.h"

#include <cmath>

namespace engine {

bool CircleCollider2D::BuildShape(WorldShape2D& out) const {
    out.circle = true;
    out.center = ToWorld(offset);
    // The magnitude keeps the radius non-negative: -2 under scale (1, -3) gives 6.
    out.radius = std::abs(radius) * RadiusScale();
    return true;
}

bool CircleCollider2D::ShapeChanged(WorldCache& cache, uint64_t worldStamp) const {
    return cache.Changed(worldStamp, {offset.x, offset.y, radius});
}

std::unique_ptr<Component> CircleCollider2D::Clone(CloneContext&) const {
    auto copy = std::make_unique<CircleCollider2D>();
    copy->offset = offset;
    copy->radius = radius;
    return copy;
}

} // namespace engine
