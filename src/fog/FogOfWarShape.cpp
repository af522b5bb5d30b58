/*
 * Ramps a circle's drawn value from its inner radius to its edge, with falloff as lower bound.
 */
#include "fog/FogOfWarShape.h"

#include <algorithm>

namespace FoW {

uint8_t FogOfWarShapeCircle::GetFalloff(float normdist) const {
    if (normdist < innerRadius) return falloff;
    int rising = static_cast<int>(engine::Mathf::InverseLerp(innerRadius, 1, normdist) * 255);
    return static_cast<uint8_t>(std::max<int>(falloff, rising));
}

} // namespace FoW
