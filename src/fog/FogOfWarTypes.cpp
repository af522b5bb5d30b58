#include "fog/FogOfWarTypes.h"

#include <cmath>
#include <cstdlib>

namespace FoW {

int RoundToInt(float value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even unless someone
    // changed it; do the tie-breaking by hand so the result never depends on that.
    float floorValue = std::floor(value);
    float fraction = value - floorValue;
    int base = static_cast<int>(floorValue);
    if (fraction > 0.5f) return base + 1;
    if (fraction < 0.5f) return base;
    return (base % 2 == 0) ? base : base + 1;
}

const Vector2i Vector2i::zero{0, 0};
const Vector2i Vector2i::one{1, 1};
const Vector3i Vector3i::zero{0, 0, 0};
const Vector3i Vector3i::one{1, 1, 1};

float Vector2i::magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
int32_t Vector2i::manhattanMagnitude() const { return std::abs(x) + std::abs(y); }
std::string Vector2i::ToString() const { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

float Vector3i::magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
int32_t Vector3i::manhattanMagnitude() const { return std::abs(x) + std::abs(y) + std::abs(z); }
std::string Vector3i::ToString() const {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

} // namespace FoW
