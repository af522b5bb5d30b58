/*
 * Holds the shared constants, lengths and text forms of the integer vectors; both types follow the
 * same pattern, with one more component in the second.
 */
#include "fog/FogOfWarTypes.h"

#include <cmath>
#include <cstdlib>

namespace FoW {

const Vector2i Vector2i::zero{0, 0};
const Vector2i Vector2i::one{1, 1};
const Vector3i Vector3i::zero{0, 0, 0};
const Vector3i Vector3i::one{1, 1, 1};

// The squares are summed as int32_t before the conversion to float, so two equal components may
// reach 32767 at most without overflow.
float Vector2i::magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
int32_t Vector2i::manhattanMagnitude() const { return std::abs(x) + std::abs(y); }
std::string Vector2i::ToString() const {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ")";
    return text;
}

float Vector3i::magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
int32_t Vector3i::manhattanMagnitude() const { return std::abs(x) + std::abs(y) + std::abs(z); }
std::string Vector3i::ToString() const {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ", ";
    text += std::to_string(z);
    text += ")";
    return text;
}

} // namespace FoW
