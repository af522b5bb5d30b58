#include "engine/physics/PolygonCollider2D.h"

namespace engine {

bool PolygonCollider2D::BuildShape(WorldShape2D& out) const {
    if (points.size() < 3) return false;
    out.circle = false;
    for (Vector2 p : points) out.points.push_back(ToWorld(offset + p));
    return true;
}

void PolygonCollider2D::ShapeKey(std::vector<float>& key) const {
    key.insert(key.end(), {offset.x, offset.y});
    for (Vector2 p : points) key.insert(key.end(), {p.x, p.y});
}

std::unique_ptr<Component> PolygonCollider2D::Clone(CloneContext&) const {
    auto copy = std::make_unique<PolygonCollider2D>();
    copy->offset = offset;
    copy->points = points;
    return copy;
}

} // namespace engine
