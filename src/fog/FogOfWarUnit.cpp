/*
 * Keeps the list of enabled units and turns a unit's settings into a shape for the drawer.
 * GetShape drives a pass: CreateShape picks the kind, FillShape sets the placement common to all
 * kinds, and then one of two line-of-sight methods attaches its result. Those results stay in the
 * unit's own arrays, so a shape must not outlive its unit or be read while a later pass refills
 * them.
 */
#include "fog/FogOfWarUnit.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarConversion.h"

namespace FoW {

using engine::Vector2;
using engine::Vector3;

// A function-local static is built on first use, so no other static's initialization can reach the
// list too early. Readers must expect null slots.
std::vector<FogOfWarUnit*>& FogOfWarUnit::registeredUnits() {
    static std::vector<FogOfWarUnit*> units;
    return units;
}

void FogOfWarUnit::OnEnable() {
    auto& units = registeredUnits();
    // A unit enabled again after OnDisable is not found, since its old slot is null, and goes to
    // the end; one still listed is not added twice.
    if (std::find(units.begin(), units.end(), this) == units.end()) units.push_back(this);
}

void FogOfWarUnit::OnDisable() {
    // The slot becomes null rather than going away, so a pass in progress keeps its place in the
    // list; the next pass drops the empty slots.
    auto& units = registeredUnits();
    std::replace(units.begin(), units.end(), this, static_cast<FogOfWarUnit*>(nullptr));
}

void FogOfWarUnit::OnDestroy() {
    // A queued shape reads this unit's line-of-sight arrays: let the workers finish first.
    for (FogOfWar* fow : FogOfWar::instances())
        if (FogOfWarThreadPool* pool = fow->threadPool()) pool->WaitUntilFinished();
}

// Sight is computed from the shape's eyePosition, not the transform, so with antiFlicker the rays
// start at the snapped point that is drawn. At most one of the two spans is filled.
std::unique_ptr<FogOfWarShape> FogOfWarUnit::GetShape(FogOfWar& fow, FogOfWarPhysics physics, FogOfWarPlane plane) {
    std::unique_ptr<FogOfWarShape> shape = CreateShape(fow);
    if (!shape) return nullptr;
    if (!cellBased) {
        shape->lineOfSight = CalculateLineOfSight(physics, shape->eyePosition, plane);
        shape->visibleCells = {};
    } else {
        shape->lineOfSight = {};
        shape->visibleCells = CalculateLineOfSightCells(fow, physics, shape->eyePosition);
    }
    return shape;
}

std::unique_ptr<FogOfWarShape> FogOfWarUnit::CreateShape(FogOfWar& fow) {
    switch (shapeType) {
    case FogOfWarShapeType::Circle: {
        auto circle = std::make_unique<FogOfWarShapeCircle>();
        FillShape(fow, *circle);
        circle->innerRadius = innerRadius;
        circle->angle = angle;
        circle->falloff = 0;
        circle->force = false;
        return circle;
    }
    case FogOfWarShapeType::Box: {
        auto box = std::make_unique<FogOfWarShapeBox>();
        FillShape(fow, *box);
        return box;
    }
    case FogOfWarShapeType::Texture: {
        // Without a texture there is nothing to stamp, so the unit yields no shape and GetShape
        // skips the ray casts.
        if (!texture) return nullptr;
        auto stamp = std::make_unique<FogOfWarShapeTexture>();
        FillShape(fow, *stamp);
        stamp->texture = texture.Get();
        stamp->rotateToForward = rotateToForward;
        return stamp;
    }
    }
    return nullptr;
}

void FogOfWarUnit::FillShape(FogOfWar& fow, FogOfWarShape& shape) {
    engine::Transform* t = transform();
    Vector3 position = t->position();
    if (antiFlicker) {
        Vector2 planePos = FogOfWarConversion::WorldToFogPlane(position, fow.plane);
        Vector2 snapped = FogOfWarConversion::SnapWorldPositionToNearestFogPixel(&fow, planePos, fow.mapOffset,
                                                                                 fow.mapResolution, fow.mapSize);
        shape.eyePosition = FogOfWarConversion::FogPlaneToWorld(snapped.x, snapped.y, position.y, fow.plane);
    } else {
        shape.eyePosition = position;
    }
    shape.foward = FogOfWarConversion::TransformFogPlaneForward(*t, fow.plane);
    shape.offset = offset;
    shape.radius = radius;
}

// Settings are copied one by one, so a new one must be added here too. The line-of-sight arrays
// are left out: the copy makes its own when first needed.
std::unique_ptr<engine::Component> FogOfWarUnit::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<FogOfWarUnit>();
    copy->team = team;
    copy->shapeType = shapeType;
    copy->offset = offset;
    copy->radius = radius;
    copy->innerRadius = innerRadius;
    copy->angle = angle;
    copy->texture = texture;
    copy->rotateToForward = rotateToForward;
    copy->lineOfSightMask = lineOfSightMask;
    copy->lineOfSightPenetration = lineOfSightPenetration;
    copy->cellBased = cellBased;
    copy->antiFlicker = antiFlicker;
    return copy;
}

} // namespace FoW
