#pragma once
#include <string>
#include <utility>

#include "engine/core/Math.h"

namespace engine {
class Material;
}

namespace FoW {

class FogOfWarUtils {
public:
    // The unsigned angle in degrees between the vectors, negated when from.x * to.y + from.y * to.x
    // is negative: from up, the clockwise angle to `to` (negative to the left).
    static float ClockwiseAngle(engine::Vector2 from, engine::Vector2 to);

    template <class T>
    static void Swap(T& a, T& b) {
        std::swap(a, b);
    }

    static void SetKeywordEnabled(engine::Material& material, const std::string& keyword, bool enable);
};

} // namespace FoW
