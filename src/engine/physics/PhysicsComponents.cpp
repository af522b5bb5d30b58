#include "engine/physics/PhysicsComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/SphereCollider.h"

namespace engine {

VASKOR_COMPONENT(BoxCollider2D, "BoxCollider2D", f.Field("size", &BoxCollider2D::size);
                 f.Field("offset", &BoxCollider2D::offset);)

VASKOR_COMPONENT(CircleCollider2D, "CircleCollider2D", f.Field("radius", &CircleCollider2D::radius);
                 f.Field("offset", &CircleCollider2D::offset);)

VASKOR_COMPONENT(PolygonCollider2D, "PolygonCollider2D", f.Field("points", &PolygonCollider2D::points);
                 f.Field("offset", &PolygonCollider2D::offset);)

VASKOR_COMPONENT(BoxCollider, "BoxCollider", f.Field("center", &BoxCollider::center);
                 f.Field("size", &BoxCollider::size);)

VASKOR_COMPONENT(SphereCollider, "SphereCollider", f.Field("center", &SphereCollider::center);
                 f.Field("radius", &SphereCollider::radius);)

// The declarations above run when this file's static objects are made; naming this function from
// start-up is what keeps the file in a program linked from the static library.
void RegisterPhysicsComponents() {}

} // namespace engine
