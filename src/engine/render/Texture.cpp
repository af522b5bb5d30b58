/*
 * Provides what textures share whatever their storage: PNG and JPEG encoding through
 * stb_image_write callbacks into a byte vector, and samplers that read texels through the virtual
 * GetPixel.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

namespace engine {
namespace {

// The encoder may deliver a file in several pieces, so each call appends to the vector behind
// context.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> Texture::EncodePng(const uint8_t* topDownPixels, int width, int height, int channels) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(&AppendBytes, &png, width, height, channels, topDownPixels, width * channels))
        png.clear();
    return png;
}

std::vector<uint8_t> Texture::EncodeJpg(const uint8_t* topDownRgb, int width, int height, int quality) {
    std::vector<uint8_t> jpg;
    if (!stbi_write_jpg_to_func(&AppendBytes, &jpg, width, height, 3, topDownRgb, std::clamp(quality, 1, 100)))
        jpg.clear();
    return jpg;
}

// Clamping first keeps out-of-range values from wrapping in the cast; 0.5 becomes 127.5, which
// rounds to 128.
uint8_t Texture::ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Color Texture::GetPixelPoint(float u, float v) const {
    return PointWith(u, v, width(), height(), [this](int x, int y) { return GetPixel(x, y); });
}

Color Texture::GetPixelBilinear(float u, float v) const {
    return BilinearWith(u, v, width(), height(), [this](int x, int y) { return GetPixel(x, y); });
}

} // namespace engine
