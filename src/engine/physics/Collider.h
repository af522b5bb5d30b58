#pragma once
// A 3D collider: a solid that follows its object's transform (position, rotation, scale) and takes
// part in queries while it is enabled on an active object, on its object's layer. Queries go through
// Physics; main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/physics/Bounds.h"

namespace engine {

class Collider : public Component {
public:
    Collider();
    ~Collider() override;
    Collider(const Collider&) = delete;
    Collider& operator=(const Collider&) = delete;

    const char* TypeName() const override { return "Collider"; }
    bool ReceivesFrameEvents() const override { return false; }

    // The world box around the solid.
    virtual Bounds bounds() const = 0;
    // The point of the solid nearest to `point`: the point itself when it is inside.
    virtual Vector3 ClosestPoint(Vector3 point) const = 0;
    // Whether the world point lies inside the solid (surface included).
    virtual bool OverlapPoint(Vector3 point) const = 0;

    // Where a ray from `origin` along the unit `direction` enters the solid within `maxDistance`. A
    // ray that starts inside does not hit: it never enters.
    virtual bool CastRay(Vector3 origin, Vector3 direction, float maxDistance, float& distance,
                         Vector3& normal) const = 0;

    // Enabled, on an active object, not being destroyed, and on a layer of `layerMask`. Inline:
    // every cast asks it of every collider.
    bool TakesPart(int layerMask) const {
        const GameObject* go = gameObject();
        return go && ((static_cast<unsigned>(layerMask) >> go->layer()) & 1u) != 0 && isActiveAndEnabled();
    }

    // Every collider that exists, in the order they were made.
    static const std::vector<Collider*>& All();
};

} // namespace engine
