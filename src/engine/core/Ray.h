#pragma once
// A half line in 3D: where it starts and which way it goes (kept unit length; a zero direction stays
// zero and hits nothing).
#include "engine/core/Math.h"

namespace engine {

struct Ray {
    Ray() = default;
    Ray(Vector3 origin, Vector3 direction) : origin(origin), direction(direction.normalized()) {}

    Vector3 origin{};
    Vector3 direction{0, 0, 1};

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace engine
