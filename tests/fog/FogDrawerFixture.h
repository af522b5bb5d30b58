/*
 * Builds the inputs and the expected output for drawer comparisons. MakeMap() and Circle() fill in
 * the structs, ReferenceCircle() paints a circle into a byte grid owned by the caller, and
 * Values() copies the drawer's grid into the same form. Successive ReferenceCircle() calls on one
 * grid add up, as overlapping circles do.
 */
#pragma once
// A software drawer on a small XY map with one cell per world unit, and a plain reference rasterizer
// of circles written straight from their definition, to compare the drawer's fast paths against.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarDrawerSoftware.h"
#include "fog/FogOfWarUtils.h"

namespace fogtest {

inline FoW::FogOfWarMap MakeMap(int width, int height, float size, bool multithreaded = false,
                                engine::FilterMode filter = engine::FilterMode::Bilinear) {
    FoW::FogOfWarMap map;
    map.resolution = {width, height};
    map.size = size;
    map.offset = {0, 0};
    // Cells per world unit, taken from the width alone: 64 cells over a size of 64 give 1, over a
    // size of 32 they give 2.
    map.pixelSize = width / size;
    map.pixelCount = width * height;
    map.plane = FoW::FogOfWarPlane::XY;
    map.physics = FoW::FogOfWarPhysics::None;
    map.filterMode = filter;
    map.multithreaded = multithreaded;
    return map;
}

// The default angle of 180 gives a threshold of 1 - 180 / 90 = -1 in ReferenceCircle(), which
// skips the cone test and leaves a full circle.
inline FoW::FogOfWarShapeCircle Circle(engine::Vector2 at, float radius, float innerRadius = 1, uint8_t falloff = 0,
                                       float angle = 180, bool force = false) {
    FoW::FogOfWarShapeCircle c;
    c.eyePosition = {at.x, at.y, 0};
    c.foward = {0, 1};
    c.radius = radius;
    c.innerRadius = innerRadius;
    c.falloff = falloff;
    c.angle = angle;
    c.force = force;
    return c;
}

// The circle rasterizer as defined, cell by cell, on a plain byte grid (no line of sight).
inline void ReferenceCircle(const FoW::FogOfWarMap& map, std::vector<uint8_t>& cells, const std::vector<uint8_t>& last,
                            const FoW::FogOfWarShapeCircle& s) {
    using FoW::RoundToInt;
    int r = RoundToInt(s.radius * map.pixelSize);
    if (!(s.radius > 0) || r <= 0) return;
    float angleRad = FoW::FogOfWarUtils::ClockwiseAngle(engine::Vector2::up, s.foward) * 0.0174533f;
    // Turns the offset along with the facing direction: at 90 degrees, an offset of (0, 1) becomes
    // (1, 0).
    engine::Vector2 turned{std::cos(angleRad) * s.offset.x + std::sin(angleRad) * s.offset.y,
                           -std::sin(angleRad) * s.offset.x + std::cos(angleRad) * s.offset.y};
    engine::Vector2 plane = FoW::FogOfWarConversion::WorldToFogPlane(s.eyePosition, map.plane);
    engine::Vector2 c = FoW::FogOfWarConversion::WorldToFog(plane + turned, map.offset, map.resolution, map.size);
    int xMin = std::max(0, RoundToInt(c.x - r)), xMax = std::min(map.resolution.x - 1, RoundToInt(c.x + r));
    int yMin = std::max(0, RoundToInt(c.y - r)), yMax = std::min(map.resolution.y - 1, RoundToInt(c.y + r));
    float threshold = 1 - s.angle / 90;
    for (int y = yMin; y <= yMax; ++y)
        for (int x = xMin; x <= xMax; ++x) {
            engine::Vector2 d{x - c.x, y - c.y};
            // Strictly less, so a cell exactly r away stays untouched: with r = 3, a squared
            // distance of 9 is out.
            if (!(d.sqrMagnitude() < static_cast<float>(r * r))) continue;
            if (threshold > -0.99f) {
                // At the centre the direction is taken as zero, so its dot product is 0 and the
                // cell passes only for angles above 90.
                engine::Vector2 n = d.magnitude() > 1e-5f ? d / d.magnitude() : engine::Vector2{0, 0};
                if (!(engine::Vector2::Dot(n, s.foward) > threshold)) continue;
            }
            // Uses the unrounded radius, unlike the test above, so the ratio can pass 1: radius
            // 2.6 on a one-to-one map gives r = 3, and a cell 2.83 away yields about 1.09.
            uint8_t v = s.GetFalloff(d.magnitude() / (map.pixelSize * s.radius));
            size_t i = static_cast<size_t>(y) * map.resolution.x + x;
            // A forced circle restores the cell from last, which must be as large as cells.
            // Otherwise the lower value wins, so drawing never raises a cell.
            if (s.force)
                cells[i] = last[i];
            else if (cells[i] > v)
                cells[i] = v;
        }
}

inline std::vector<uint8_t> Values(const FoW::FogOfWarDrawerSoftware& d) {
    return {d.values().begin(), d.values().end()};
}

} // namespace fogtest
