#pragma once
// What every texture shares, whether its pixels come from an image (Texture2D) or from drawing into
// it (a render target): a size, how it is sampled (filter and wrap mode) and a texel read. Sampling is
// done here once for all of them, so shaders, the fog and the UI read any texture the same way.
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
    Color GetPixelBilinear(float u, float v) const;
    // The texel holding (u, v): (floor(u * width), floor(v * height)), wrapped.
    Color GetPixelPoint(float u, float v) const;
    // As the filter mode says: point, or bilinear for the other two.
    Color Sample(float u, float v) const {
        return mFilterMode == FilterMode::Point ? GetPixelPoint(u, v) : GetPixelBilinear(u, v);
    }

protected:
    // Index along one side of `size` texels after the wrap mode.
    int Wrap(int v, int size) const;

private:
    FilterMode mFilterMode = FilterMode::Bilinear;
    TextureWrapMode mWrapMode = TextureWrapMode::Repeat;
};

} // namespace engine
