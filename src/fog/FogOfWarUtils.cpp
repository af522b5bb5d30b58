/*
 * Gives a signed angle between two vectors and turns a material keyword on or off by a flag;
 * neither helper keeps any state.
 */
#include "fog/FogOfWarUtils.h"

#include "engine/render/Material.h"

namespace FoW {

float FogOfWarUtils::ClockwiseAngle(engine::Vector2 from, engine::Vector2 to) {
    float angle = engine::Vector2::Angle(from, to);
    if (from.x * to.y + from.y * to.x < 0) angle = -angle;
    return angle;
}

void FogOfWarUtils::SetKeywordEnabled(engine::Material& material, const std::string& keyword, bool enable) {
    if (enable)
        material.EnableKeyword(keyword);
    else
        material.DisableKeyword(keyword);
}

} // namespace FoW
