#pragma once
// What every texture shares, whether its pixels come from an image (Texture2D) or from drawing into
// it (a render target): a size, how it is sampled (filter and wrap mode) and a texel read. Sampling is
// done here once for all of them, so shaders, the fog and the UI read any texture the same way.
#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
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
        return mFilterMode == FilterMode::Point ? GetPixelPoint(u, v) : GetPixelBilinear(u, v);
    }

protected:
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
        const float x0f = std::floor(fx), y0f = std::floor(fy);
        const float tx = fx - x0f, ty = fy - y0f;
        const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
        const int xa = Wrap(x0, w), xb = Wrap(x0 + 1, w), ya = Wrap(y0, h), yb = Wrap(y0 + 1, h);
        const Color bottom = fetch(xa, ya) * (1 - tx) + fetch(xb, ya) * tx;
        const Color top = fetch(xa, yb) * (1 - tx) + fetch(xb, yb) * tx;
        return bottom * (1 - ty) + top * ty;
    }
    template <class Fetch>
    Color PointWith(float u, float v, int w, int h, const Fetch& fetch) const {
        const int x = static_cast<int>(std::floor(u * static_cast<float>(w)));
        const int y = static_cast<int>(std::floor(v * static_cast<float>(h)));
        return fetch(Wrap(x, w), Wrap(y, h));
    }

private:
    FilterMode mFilterMode = FilterMode::Bilinear;
    TextureWrapMode mWrapMode = TextureWrapMode::Repeat;
};

} // namespace engine
