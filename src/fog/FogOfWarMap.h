#pragma once
// The settings of a fog component the drawer works with, taken at one moment (Reinitialize), so the
// drawer and its worker threads never read the component's fields while they change.
#include "engine/core/Math.h"
#include "engine/render/Texture.h"
#include "fog/FogOfWarTypes.h"

namespace FoW {

class FogOfWar;

struct FogOfWarMap {
    Vector2i resolution{128, 128};
    float size = 128;
    engine::Vector2 offset;
    float pixelSize = 1; // cells per world unit: resolution.x / size
    int pixelCount = 128 * 128;
    FogOfWarPlane plane = FogOfWarPlane::XZ;
    FogOfWarPhysics physics = FogOfWarPhysics::Physics3D;
    engine::FilterMode filterMode = engine::FilterMode::Bilinear;
    bool multithreaded = false;

    FogOfWarMap() = default;
    explicit FogOfWarMap(const FogOfWar& fow) { Set(fow); }
    void Set(const FogOfWar& fow);
};

} // namespace FoW
