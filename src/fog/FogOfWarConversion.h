#pragma once
// Conversions between world positions, plane coordinates (the two axes of the fog's world plane)
// and fog cell coordinates.
#include "engine/core/Math.h"
#include "fog/FogOfWarTypes.h"

namespace engine {
class Transform;
}

namespace FoW {

class FogOfWar;

class FogOfWarConversion {
public:
    // XY -> (x, y); XZ -> (x, z); YZ -> (y, z).
    static engine::Vector2 WorldToFogPlane(engine::Vector3 position, FogOfWarPlane plane);
    // Plane coordinates, then the remaining (height) coordinate.
    static engine::Vector3 WorldToFogPlane3(engine::Vector3 position, FogOfWarPlane plane);
    // The inverse of WorldToFogPlane3.
    static engine::Vector3 FogPlaneToWorld(float x, float y, float z, FogOfWarPlane plane);

    static engine::Vector2 WorldToFog(engine::Vector2 wpos, engine::Vector2 offset, Vector2i resolution, float size);
    static engine::Vector2 FogToWorld(engine::Vector2 fpos, engine::Vector2 offset, Vector2i resolution, float size);
    static engine::Vector2 FogToWorldSize(engine::Vector2 fpos, Vector2i resolution, float size);

    static engine::Vector2 SnapToNearestFogPixel(engine::Vector2 fogpos);
    static engine::Vector2 SnapWorldPositionToNearestFogPixel(const FogOfWar* fow, engine::Vector2 worldpos,
                                                              engine::Vector2 offset, Vector2i resolution, float size);

    // The facing direction of a transform within the plane, normalized.
    static engine::Vector2 TransformFogPlaneForward(const engine::Transform& transform, FogOfWarPlane plane);
};

} // namespace FoW
