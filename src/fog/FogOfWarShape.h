#pragma once
// One thing to draw into the fog grid, built on the main thread and rasterized by the drawer (on a
// worker thread when the map is multithreaded). The line-of-sight data point into the unit's own
// arrays; an empty span stands for none.
#include <cstdint>
#include <span>

#include "engine/core/Math.h"

namespace engine {
class Texture;
}

namespace FoW {

class FogOfWarShape {
public:
    virtual ~FogOfWarShape() = default;

    engine::Vector3 eyePosition;        // world position of the viewer
    engine::Vector2 foward{0, 1};       // unit facing direction in the map plane
    engine::Vector2 offset;             // world units, relative to the facing direction
    std::span<const float> lineOfSight; // per-direction fraction of the radius, or none
    std::span<const bool> visibleCells; // per-cell visibility around the eye, or none
    float radius = 0;                   // world units

    bool hasLineOfSight() const { return lineOfSight.data() != nullptr && !lineOfSight.empty(); }
    bool hasVisibleCells() const { return visibleCells.data() != nullptr && !visibleCells.empty(); }
};

class FogOfWarShapeCircle : public FogOfWarShape {
public:
    float innerRadius = 1; // fraction of the radius that is cleared fully
    float angle = 180;     // field of view in degrees
    uint8_t falloff = 0;   // value drawn within the inner radius
    bool force = false;    // restore recorded values instead of lowering

    // The value drawn at a distance from the centre, as a fraction of the radius: `falloff` within
    // the inner radius, rising linearly to 255 at the edge.
    uint8_t GetFalloff(float normdist) const {
        if (normdist < innerRadius) return falloff;
        int rising = static_cast<int>(engine::Mathf::InverseLerp(innerRadius, 1, normdist) * 255);
        return static_cast<uint8_t>(rising > falloff ? rising : falloff);
    }
};

class FogOfWarShapeBox : public FogOfWarShape {};

class FogOfWarShapeTexture : public FogOfWarShape {
public:
    engine::Texture* texture = nullptr; // the stamp (red channel)
    bool rotateToForward = false;
};

} // namespace FoW
