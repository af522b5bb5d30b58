/*
 * Supplies a box's four world corners to Collider2D, which caches them and runs its polygon
 * queries on them.
 */
#include "engine/physics/BoxCollider2D.h"

namespace engine {

bool BoxCollider2D::BuildShape(WorldShape2D& out) const {
    Vector2 h{size.x * 0.5f, size.y * 0.5f};
    out.circle = false;
    // Corners go around the outline, since neighbours in the list form edges. They are appended,
    // so out.points must arrive empty.
    out.points.push_back(ToWorld(offset + Vector2{-h.x, -h.y}));
    out.points.push_back(ToWorld(offset + Vector2{h.x, -h.y}));
    out.points.push_back(ToWorld(offset + Vector2{h.x, h.y}));
    out.points.push_back(ToWorld(offset + Vector2{-h.x, h.y}));
    return true;
}

bool BoxCollider2D::ShapeChanged(WorldCache& cache, uint64_t worldStamp) const {
    return cache.Changed(worldStamp, {offset.x, offset.y, size.x, size.y});
}

std::unique_ptr<Component> BoxCollider2D::Clone(CloneContext&) const {
    auto copy = std::make_unique<BoxCollider2D>();
    copy->offset = offset;
    copy->size = size;
    return copy;
}

} // namespace engine
