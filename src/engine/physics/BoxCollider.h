#pragma once
// A box of `size` (local units, before scaling) around `center`; turned and stretched with its
// object. Set in scenes and templates under the type name "BoxCollider".
#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/WorldCache.h"

namespace engine {

class BoxCollider : public Collider {
public:
    const char* TypeName() const override { return "BoxCollider"; }

    Vector3 center{};
    Vector3 size{1, 1, 1};

    Bounds bounds() const override;
    Vector3 ClosestPoint(Vector3 point) const override;
    bool OverlapPoint(Vector3 point) const override;
    bool CastRay(Vector3 origin, Vector3 direction, float maxDistance, float& distance, Vector3& normal) const override;

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

private:
    // The box in world space: its middle, its turn and its half size along its own axes.
    struct Frame {
        Vector3 middle;
        Quaternion turn;
        Vector3 half;
    };
    const Frame& WorldFrame() const;
    void RebuildFrame(const Transform& t) const;
    mutable Frame mFrame{};
    mutable WorldCache mCache; // the frame is rebuilt only when the object moved or a setting changed
};

} // namespace engine
