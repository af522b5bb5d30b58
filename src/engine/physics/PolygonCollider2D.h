#pragma once
// A closed outline through `points` (local, shifted by `offset`), convex or concave; fewer than three points make no
// shape. Set in scenes and templates under the type name "PolygonCollider2D".
#include <memory>
#include <vector>

#include "engine/physics/Collider2D.h"

namespace engine {

class PolygonCollider2D : public Collider2D {
public:
    const char* TypeName() const override { return "PolygonCollider2D"; }

    std::vector<Vector2> points;

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

protected:
    bool BuildShape(WorldShape2D& out) const override;
    bool ShapeChanged(WorldCache& cache, uint64_t worldStamp) const override;
};

} // namespace engine
