#pragma once
// A scene object that sees: each pass of its team's fog asks it for a shape (circle, box or texture
// stamp) at its position and facing, optionally clipped by line of sight against colliders.
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Texture2D.h"
#include "fog/FogOfWarShape.h"
#include "fog/FogOfWarTypes.h"

namespace FoW {

class FogOfWar;

class FogOfWarUnit : public engine::Component {
public:
    static constexpr int kLineOfSightDirections = 256;

    FogOfWarUnit() = default;
    ~FogOfWarUnit() override = default;

    const char* TypeName() const override { return "FoW.FogOfWarUnit"; }
    bool ReceivesFrameEvents() const override { return false; }

    int team = 0;
    FogOfWarShapeType shapeType = FogOfWarShapeType::Circle;
    engine::Vector2 offset;
    float radius = 5;
    float innerRadius = 1;
    float angle = 180;
    engine::Handle<engine::Texture2D> texture;
    bool rotateToForward = false;
    int lineOfSightMask = 0; // layer mask; 0: no line of sight
    float lineOfSightPenetration = 0;
    bool cellBased = false;
    bool antiFlicker = false;

    // Units add themselves when enabled and remove themselves when disabled; destroyed ones read null.
    static std::vector<FogOfWarUnit*>& registeredUnits();

    // The shape for this pass with its line of sight, or null (main thread only).
    std::unique_ptr<FogOfWarShape> GetShape(FogOfWar& fow, FogOfWarPhysics physics, FogOfWarPlane plane);
    std::unique_ptr<FogOfWarShape> CreateShape(FogOfWar& fow);
    void FillShape(FogOfWar& fow, FogOfWarShape& shape);

    // Line of sight (FogOfWarUnitSight.cpp). Empty spans stand for none.
    std::span<const float> CalculateLineOfSight(FogOfWarPhysics physicsmode, engine::Vector3 eyepos,
                                                FogOfWarPlane plane);
    bool CalculateLineOfSight2D(engine::Vector2 eye, float radius, float penetration, int layermask,
                                std::span<float> distances);
    bool CalculateLineOfSight3D(engine::Vector3 eye, float radius, float penetration, int layermask,
                                std::span<float> distances, engine::Vector3 up, engine::Vector3 forward);
    std::span<const bool> CalculateLineOfSightCells(FogOfWar& fow, FogOfWarPhysics physicsmode, engine::Vector3 eyepos);
    // 0 when v is approximately 0, else +1 or -1.
    static float Sign(float v);

    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Reused between passes: per-direction distances (kLineOfSightDirections entries once made) and
    // per-cell visibility (side x side, row-major).
    std::vector<float> _distances;
    std::unique_ptr<bool[]> _visibleCells;
    size_t _visibleCellsLength = 0;
};

} // namespace FoW
