#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color Texture::GetPixelPoint(float u, float v) const {
    return PointWith(u, v, width(), height(), [this](int x, int y) { return GetPixel(x, y); });
}

Color Texture::GetPixelBilinear(float u, float v) const {
    return BilinearWith(u, v, width(), height(), [this](int x, int y) { return GetPixel(x, y); });
}

} // namespace engine
