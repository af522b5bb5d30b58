#pragma once
// What every texture shares, whether its pixels come from an image (Texture2D) or from drawing into
// it (a render target): a size, how it is sampled (filter and wrap mode) and a texel read. Sampling is
// done here once for all of them, so shaders, the fog and the UI read any texture the same way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };

// floor(v) as an int without a library call (std::floor is one on plain x86-64, and samplers run it
// at every pixel); values past the int range clamp to it, NaN gives 0.
inline int FloorToInt(float v) {
    if (v > -2.0e9f && v < 2.0e9f) {
        const int i = static_cast<int>(v);
        return v < static_cast<float>(i) ? i - 1 : i;
    }
    return v >= 2.0e9f ? 2000000000 : (v <= -2.0e9f ? -2000000000 : 0);
}
enum class TextureWrapMode { Repeat, Clamp };

class Texture : public Object {
public:
    using Object::Object;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // The texel at (x, y), row 0 at the bottom; outside the texture the wrap mode applies.
    virtual Color GetPixel(int x, int y) const = 0;

    FilterMode filterMode() const { return mFilterMode; }
    void SetFilterMode(FilterMode mode) { mFilterMode = mode; }
    TextureWrapMode wrapMode() const { return mWrapMode; }
    void SetWrapMode(TextureWrapMode mode) { mWrapMode = mode; }

    // The bilinear blend of the four texels around (u, v) in 0..1 texture space, texel centres at
    // ((x + 0.5) / width, (y + 0.5) / height); the wrap mode decides the texels past the edges.
    // Kinds of texture override both samplers to read their storage directly (shaders call them for
    // every pixel); the results are the same as through GetPixel.
    virtual Color GetPixelBilinear(float u, float v) const;
    // The texel holding (u, v): (floor(u * width), floor(v * height)), wrapped.
    virtual Color GetPixelPoint(float u, float v) const;
    // As the filter mode says: point, or bilinear for the other two.
    Color Sample(float u, float v) const {
        if (tDirect) { // float colour storage: sampled here, inline, with no call per pixel
            const Color* c = tDirect;
            const size_t w = size_t(mDirectWidth);
            auto fetch = [c, w](int x, int y) { return c[size_t(y) * w + size_t(x)]; };
            return mFilterMode == FilterMode::Point ? PointWith(u, v, mDirectWidth, mDirectHeight, fetch)
                                                    : BilinearWith(u, v, mDirectWidth, mDirectHeight, fetch);
        }
        return mFilterMode == FilterMode::Point ? GetPixelPoint(u, v) : GetPixelBilinear(u, v);
    }

protected:
    // A PNG file of 8-bit pixels given top row first, `channels` (3 RGB or 4 RGBA) per pixel; empty
    // when encoding fails. Every texture kind writes its files through this one encoder.
    static std::vector<uint8_t> EncodePng(const uint8_t* topDownPixels, int width, int height, int channels);
    // A JPEG file of 8-bit RGB pixels given top row first, at quality 1..100 (clamped).
    static std::vector<uint8_t> EncodeJpg(const uint8_t* topDownRgb, int width, int height, int quality);
    // A 0..1 channel as the byte that stands for it in files.
    static uint8_t ToByte(float v);

    // Index along one side of `size` texels after the wrap mode.
    int Wrap(int v, int size) const {
        if (mWrapMode == TextureWrapMode::Clamp) return v < 0 ? 0 : (v >= size ? size - 1 : v);
        if (v >= 0 && v < size) return v;
        const int m = v % size;
        return m < 0 ? m + size : m;
    }

    // The samplers over a texel read `fetch(x, y)` that takes indices already wrapped.
    template <class Fetch>
    Color BilinearWith(float u, float v, int w, int h, const Fetch& fetch) const {
        const float fx = u * static_cast<float>(w) - 0.5f, fy = v * static_cast<float>(h) - 0.5f;
        const int x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
        const int xa = Wrap(x0, w), xb = Wrap(x0 + 1, w), ya = Wrap(y0, h), yb = Wrap(y0 + 1, h);
        const Color bottom = fetch(xa, ya) * (1 - tx) + fetch(xb, ya) * tx;
        const Color top = fetch(xa, yb) * (1 - tx) + fetch(xb, yb) * tx;
        return bottom * (1 - ty) + top * ty;
    }
    template <class Fetch>
    Color PointWith(float u, float v, int w, int h, const Fetch& fetch) const {
        const int x = FloorToInt(u * static_cast<float>(w));
        const int y = FloorToInt(v * static_cast<float>(h));
        return fetch(Wrap(x, w), Wrap(y, h));
    }

    // Kinds that keep their texels as Color rows (bottom row first) say where, for Sample.
    void SetDirectTexels(const Color* texels, int width, int height) {
        tDirect = texels;
        mDirectWidth = width;
        mDirectHeight = height;
    }

private:
    const Color* tDirect = nullptr;
    int mDirectWidth = 0;
    int mDirectHeight = 0;
    FilterMode mFilterMode = FilterMode::Bilinear;
    TextureWrapMode mWrapMode = TextureWrapMode::Repeat;
};

} // namespace engine
