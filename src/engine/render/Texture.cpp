#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

int Texture::Wrap(int v, int size) const {
    if (mWrapMode == TextureWrapMode::Clamp) return std::clamp(v, 0, size - 1);
    int m = v % size;
    return m < 0 ? m + size : m;
}

Color Texture::GetPixelPoint(float u, float v) const {
    const int x = static_cast<int>(std::floor(u * static_cast<float>(width())));
    const int y = static_cast<int>(std::floor(v * static_cast<float>(height())));
    return GetPixel(x, y);
}

Color Texture::GetPixelBilinear(float u, float v) const {
    const float fx = u * static_cast<float>(width()) - 0.5f;
    const float fy = v * static_cast<float>(height()) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = fx - x0f, ty = fy - y0f;
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const Color bottom = GetPixel(x0, y0) * (1 - tx) + GetPixel(x0 + 1, y0) * tx;
    const Color top = GetPixel(x0, y0 + 1) * (1 - tx) + GetPixel(x0 + 1, y0 + 1) * tx;
    return bottom * (1 - ty) + top * ty;
}

} // namespace engine
