#pragma once
// The plain ray test the physics and line-of-sight baselines do by hand: where a ray enters a circle.
#include <cmath>
#include <limits>

#include "engine/core/Math.h"

namespace bench_support {

// Distance along the unit direction `d` from the ray's origin to where it enters a circle of squared
// radius `r2`, with `f` = origin - centre: 0 when the origin is inside, infinity when the ray misses or
// the circle lies behind it.
inline float RayCircleEntry(engine::Vector2 f, engine::Vector2 d, float r2) {
    const float k = f.sqrMagnitude() - r2;
    if (k <= 0) return 0;
    const float b = engine::Vector2::Dot(f, d);
    const float disc = b * b - k;
    constexpr float kMiss = std::numeric_limits<float>::infinity();
    if (disc < 0) return kMiss;
    const float t = -b - std::sqrt(disc);
    return t >= 0 ? t : kMiss;
}

} // namespace bench_support
