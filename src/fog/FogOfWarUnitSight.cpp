// Placeholder line of sight of fog units: the line-of-sight code replaces this file. Until then no
// unit has line of sight and every shape is drawn unobstructed.
#include "fog/FogOfWarUnit.h"

#include <cmath>

namespace FoW {

std::span<const float> FogOfWarUnit::CalculateLineOfSight(FogOfWarPhysics physicsmode, engine::Vector3 eyepos,
                                                          FogOfWarPlane plane) {
    (void)physicsmode;
    (void)eyepos;
    (void)plane;
    return {};
}

bool FogOfWarUnit::CalculateLineOfSight2D(engine::Vector2 eye, float radius, float penetration, int layermask,
                                          std::span<float> distances) {
    (void)eye;
    (void)radius;
    (void)penetration;
    (void)layermask;
    (void)distances;
    return false;
}

bool FogOfWarUnit::CalculateLineOfSight3D(engine::Vector3 eye, float radius, float penetration, int layermask,
                                          std::span<float> distances, engine::Vector3 up, engine::Vector3 forward) {
    (void)eye;
    (void)radius;
    (void)penetration;
    (void)layermask;
    (void)distances;
    (void)up;
    (void)forward;
    return false;
}

std::span<const bool> FogOfWarUnit::CalculateLineOfSightCells(FogOfWar& fow, FogOfWarPhysics physicsmode,
                                                              engine::Vector3 eyepos) {
    (void)fow;
    (void)physicsmode;
    (void)eyepos;
    return {};
}

float FogOfWarUnit::Sign(float v) {
    if (std::fabs(v) < 1e-6f) return 0;
    return v > 0 ? 1.0f : -1.0f;
}

} // namespace FoW
