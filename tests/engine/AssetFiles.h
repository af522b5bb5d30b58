#pragma once
// Real image files made in the test (stb_image_write), and the asset objects joined to the bundles.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/audio/AudioAssets.h"
#include "engine/core/Math.h"

namespace asset_files {

inline void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// pixel(x, row) gives the colour of a pixel, row 0 being the file's first (top) row.
using PixelFn = std::function<engine::Color(int x, int row)>;

inline std::vector<uint8_t> Pixels(int w, int h, int channels, const PixelFn& pixel) {
    std::vector<uint8_t> px(size_t(w) * h * channels);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            engine::Color c = pixel(x, row);
            float v[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < channels; ++k)
                px[(size_t(row) * w + x) * channels + k] = static_cast<uint8_t>(v[k] * 255.0f + 0.5f);
        }
    return px;
}

inline std::vector<uint8_t> Png(int w, int h, int channels, const PixelFn& pixel) {
    std::vector<uint8_t> px = Pixels(w, h, channels, pixel), out;
    stbi_write_png_to_func(&Append, &out, w, h, channels, px.data(), w * channels);
    return out;
}

inline std::vector<uint8_t> Jpeg(int w, int h, const PixelFn& pixel, int quality = 95) {
    std::vector<uint8_t> px = Pixels(w, h, 3, pixel), out;
    stbi_write_jpg_to_func(&Append, &out, w, h, 3, px.data(), quality);
    return out;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Registers the engine's asset makers and the resolver (as start-up does); again is harmless.
struct AssetObjects {
    AssetObjects() { engine::RegisterAssetObjects(); }
};

} // namespace asset_files
