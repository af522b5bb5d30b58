#pragma once
// A circle of `radius` around `offset`; the radius grows with the larger of the object's x and y scale.
// Set in scenes and templates under the type name "CircleCollider2D".
#include <memory>
#include <vector>

#include "engine/physics/Collider2D.h"

namespace engine {

class CircleCollider2D : public Collider2D {
public:
    const char* TypeName() const override { return "CircleCollider2D"; }

    float radius = 0.5f;

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

protected:
    bool BuildShape(WorldShape2D& out) const override;
    bool ShapeChanged(WorldCache& cache, uint64_t worldStamp) const override;
};

} // namespace engine
