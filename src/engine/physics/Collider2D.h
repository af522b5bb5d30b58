#pragma once
// A 2D collider: a shape in the XY plane that follows its object's transform (position, rotation,
// scale) and takes part in queries while it is enabled on an active object, on its object's layer.
// Queries go through Physics2D; main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include "engine/physics/WorldCache.h"

namespace engine {

// The collider's shape in world space: a circle, or a closed polygon (a box is four points).
struct WorldShape2D {
    bool circle = false;
    Vector2 center{};
    float radius = 0;
    std::vector<Vector2> points;
    // A circle around the whole shape: rays that miss it skip the exact test.
    Vector2 reachCenter{};
    float reach = 0;
};

class Collider2D : public Component {
public:
    Collider2D();
    ~Collider2D() override;
    Collider2D(const Collider2D&) = delete;
    Collider2D& operator=(const Collider2D&) = delete;

    const char* TypeName() const override { return "Collider2D"; }
    bool ReceivesFrameEvents() const override { return false; }

    // The shape's shift from the object's origin, in the object's local space.
    Vector2 offset{};

    // The world box around the shape (zero depth, at the object's z).
    Bounds bounds() const;
    // Whether the world point lies inside the shape (edges included).
    bool OverlapPoint(Vector2 point) const;
    // The point of the shape nearest to `point`: the point itself when it is inside.
    Vector2 ClosestPoint(Vector2 point) const;

    // Where a ray from `origin` along the unit `direction` first enters the shape within
    // `maxDistance`. A ray that starts inside reports distance 0 with the normal against the ray.
    bool CastRay(Vector2 origin, Vector2 direction, float maxDistance, float& distance, Vector2& normal) const;

    // Enabled, on an active object, not being destroyed, and on a layer of `layerMask`. Inline:
    // every cast asks it of every collider.
    bool TakesPart(int layerMask) const {
        const GameObject* go = gameObject();
        return go && ((static_cast<unsigned>(layerMask) >> go->layer()) & 1u) != 0 && isActiveAndEnabled();
    }

    // Every collider that exists, in the order they were made.
    static const std::vector<Collider2D*>& All();

protected:
    // Fills the world shape; false when there is none (a polygon of fewer than three points).
    virtual bool BuildShape(WorldShape2D& out) const = 0;
    // Whether the object moved or a setting the shape is built from changed since the last build.
    virtual bool ShapeChanged(WorldCache& cache, uint64_t worldStamp) const = 0;
    // A local point (offset added by the caller) in world space.
    Vector2 ToWorld(Vector2 local) const;
    // How much the object's scale stretches a radius: the larger of |x| and |y|.
    float RadiusScale() const;

private:
    const WorldShape2D* Shape() const;
    void RebuildShape() const;
    mutable WorldShape2D mShape; // rebuilt only when the object moved or a setting changed
    mutable bool bHasShape = false;
    mutable WorldCache mCache;
};

} // namespace engine
