#pragma once
// A box of `size` (local units, before scaling) around `offset`; turned and stretched with its object.
// Set in scenes and templates under the type name "BoxCollider2D".
#include <memory>
#include <vector>

#include "engine/physics/Collider2D.h"

namespace engine {

class BoxCollider2D : public Collider2D {
public:
    const char* TypeName() const override { return "BoxCollider2D"; }

    Vector2 size{1, 1};

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

protected:
    bool BuildShape(WorldShape2D& out) const override;
    bool ShapeChanged(WorldCache& cache, uint64_t worldStamp) const override;
};

} // namespace engine
