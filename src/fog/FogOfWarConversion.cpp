/*
 * Maps positions between world space, the fog plane's two axes and fog cells, keeping no state.
 * World positions are first projected by plane, then shifted by the map offset, scaled by cells
 * per world unit and moved so the map's centre lands mid-grid. The reverse path undoes the scale
 * before adding the offset. A plane value outside the three cases logs an error and yields zeros.
 */
#include "fog/FogOfWarConversion.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace FoW {

using engine::Vector2;
using engine::Vector3;

namespace {

void LogInvalidPlane() { engine::Log::Error("FogOfWarPlane is an invalid value!"); }

// Lengths of 1e-5 or less give zero instead of a division by almost nothing, as when a transform
// faces straight along the axis the plane drops.
Vector2 Normalized(Vector2 v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-5f ? Vector2{v.x / length, v.y / length} : Vector2{0, 0};
}

} // namespace

Vector2 FogOfWarConversion::WorldToFogPlane(Vector3 position, FogOfWarPlane plane) {
    switch (plane) {
    case FogOfWarPlane::XY: return {position.x, position.y};
    case FogOfWarPlane::XZ: return {position.x, position.z};
    case FogOfWarPlane::YZ: return {position.y, position.z};
    }
    LogInvalidPlane();
    return {0, 0};
}

Vector3 FogOfWarConversion::WorldToFogPlane3(Vector3 position, FogOfWarPlane plane) {
    switch (plane) {
    case FogOfWarPlane::XY: return {position.x, position.y, position.z};
    case FogOfWarPlane::XZ: return {position.x, position.z, position.y};
    case FogOfWarPlane::YZ: return {position.y, position.z, position.x};
    }
    LogInvalidPlane();
    return {0, 0, 0};
}

Vector3 FogOfWarConversion::FogPlaneToWorld(float x, float y, float z, FogOfWarPlane plane) {
    switch (plane) {
    case FogOfWarPlane::XY: return {x, y, z};
    case FogOfWarPlane::XZ: return {x, z, y};
    // World (1, 2, 3) went in as (2, 3, 1), so here z carries world x, x world y and y world z.
    case FogOfWarPlane::YZ: return {z, x, y};
    }
    LogInvalidPlane();
    return {0, 0, 0};
}

Vector2 FogOfWarConversion::WorldToFog(Vector2 wpos, Vector2 offset, Vector2i resolution, float size) {
    Vector2 fpos = wpos - offset;
    // The size must be nonzero. With resolution 128, size 64 and offset 0, world 10 becomes 10 * 2
    // + 63.987, about 83.99.
    fpos.x *= resolution.x / size;
    fpos.y *= resolution.y / size;
    return {fpos.x + resolution.x * 0.4999f, fpos.y + resolution.y * 0.4999f};
}

Vector2 FogOfWarConversion::FogToWorld(Vector2 fpos, Vector2 offset, Vector2i resolution, float size) {
    Vector2 w{fpos.x - resolution.x * 0.5f, fpos.y - resolution.y * 0.5f};
    w.x *= size / resolution.x;
    w.y *= size / resolution.y;
    return w + offset;
}

Vector2 FogOfWarConversion::FogToWorldSize(Vector2 fpos, Vector2i resolution, float size) {
    // An extent has no origin, so neither the offset nor the half-grid shift applies.
    return {fpos.x * (size / resolution.x), fpos.y * (size / resolution.y)};
}

Vector2 FogOfWarConversion::SnapToNearestFogPixel(Vector2 fogpos) {
    // Floor picks the containing cell, and 0.4999 stays below the half so later rounding gives
    // that cell again: 12.7 becomes 12.4999, then 12.
    return {std::floor(fogpos.x) + 0.4999f, std::floor(fogpos.y) + 0.4999f};
}

Vector2 FogOfWarConversion::SnapWorldPositionToNearestFogPixel(const FogOfWar* fow, Vector2 worldpos, Vector2 offset,
                                                               Vector2i resolution, float size) {
    (void)fow; // the map is given by the other arguments
    Vector2 fogpos = WorldToFog(worldpos, offset, resolution, size);
    return FogToWorld(SnapToNearestFogPixel(fogpos), offset, resolution, size);
}

Vector2 FogOfWarConversion::TransformFogPlaneForward(const engine::Transform& transform, FogOfWarPlane plane) {
    switch (plane) {
    case FogOfWarPlane::XY: {
        Vector3 up = transform.up();
        return Normalized({up.x, up.y});
    }
    case FogOfWarPlane::XZ: {
        Vector3 forward = transform.forward();
        return Normalized({forward.x, forward.z});
    }
    case FogOfWarPlane::YZ: {
        Vector3 up = transform.up();
        return Normalized({up.z, up.y});
    }
    }
    LogInvalidPlane();
    return {0, 0};
}

} // namespace FoW
