#pragma once
// A ball of `radius` around `center`; the radius grows with the largest of the object's scale axes.
// Set in scenes and templates under the type name "SphereCollider".
#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/WorldCache.h"

namespace engine {

class SphereCollider : public Collider {
public:
    const char* TypeName() const override { return "SphereCollider"; }

    Vector3 center{};
    float radius = 0.5f;

    Bounds bounds() const override;
    Vector3 ClosestPoint(Vector3 point) const override;
    bool OverlapPoint(Vector3 point) const override;
    bool CastRay(Vector3 origin, Vector3 direction, float maxDistance, float& distance, Vector3& normal) const override;

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

private:
    Vector3 WorldCenter() const;
    float WorldRadius() const;
    void Refresh() const;
    void Rebuild(const Transform& t) const;
    mutable Vector3 mWorldCenter{};
    mutable float mWorldRadius = 0;
    mutable WorldCache mCache; // rebuilt only when the object moved or a setting changed
};

} // namespace engine
