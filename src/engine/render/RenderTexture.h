#pragma once
// A texture the renderer draws into: float RGBA colour per pixel and, when asked for, a depth buffer
// (0 at the near plane, 1 at the far plane). Row 0 is the bottom row, as in Texture2D.
//
// The active render target is where immediate drawing (GL) and ReadPixels go; null means the
// screen's back buffer, a render texture of Screen.width x Screen.height that cameras without a
// target draw into. Temporaries come from a pool owned by the engine: GetTemporary hands out a
// released texture of the same size and depth when there is one, and Engine::Reset frees the pool
// and the screen buffer. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class RenderTexture : public Texture {
public:
    // Sides are clamped to 1..kMaxSide: a zero or negative size makes a 1-pixel texture (and logs).
    static constexpr int kMaxSide = 8192;

    // depth: bits of depth buffer; 0 = none, 16 or 24 (any positive value) = one is kept.
    RenderTexture(int width, int height, int depth = 0, std::string name = {});
    static constexpr const char* kTypeName = "RenderTexture";
    const char* TypeName() const override { return kTypeName; }

    int width() const override { return mWidth; }
    int height() const override { return mHeight; }
    int depth() const { return mDepth; }
    bool hasDepthBuffer() const { return mDepth > 0; }

    // Reallocates (colour cleared to transparent black, depth to 1) when the size differs; sizes clamp
    // as in the constructor.
    void SetSize(int width, int height);

    // Outside the texture the wrap mode applies, as for every texture.
    Color GetPixel(int x, int y) const override;
    Color GetPixelBilinear(float u, float v) const override;
    Color GetPixelPoint(float u, float v) const override;
    // Clipped: outside the texture nothing happens. Colours are stored as given (not clamped).
    void SetPixel(int x, int y, Color color);

    // Row by row, bottom row first: index y * width + x.
    std::span<Color> pixels() { return tColor; }
    std::span<const Color> pixels() const { return tColor; }
    // Empty without a depth buffer.
    std::span<float> depthPixels() { return tDepth; }
    std::span<const float> depthPixels() const { return tDepth; }
    // Fills colour and/or depth.
    void Clear(bool clearDepth, bool clearColor, Color color, float depthValue = 1.0f);

    // Clamped to 0..1 and written as 8-bit RGBA, top row first; empty when encoding fails.
    std::vector<uint8_t> EncodeToPNG() const;

    // A texture from the engine's pool: a released one of the same size and depth (its contents are
    // whatever was left in it), else a new one. Release it when done.
    static RenderTexture* GetTemporary(int width, int height, int depth = 0);
    // Back to the pool. Null and textures that are not pooled temporaries are ignored (logged).
    static void ReleaseTemporary(RenderTexture* texture);
    // Pool counts, for tests and diagnostics.
    static int temporaryCount();
    static int temporaryInUseCount();

    // A render texture the engine owns (scripts make them): freed by Engine::Reset, or after it is
    // destroyed (Object::Destroy), when the next one is made.
    static RenderTexture* CreateOwned(int width, int height, int depth = 0);

    // The active target; null is the screen buffer.
    static RenderTexture* active();
    static void SetActive(RenderTexture* texture);
    // Where drawing goes now: the active target, or the screen buffer when none is set.
    static RenderTexture* activeOrScreen();
    // The headless back buffer, resized to the screen's size whenever it is asked for.
    static RenderTexture* screen();

    // Frees the pool and the screen buffer and clears the active target (Engine::Reset).
    static void ResetAll();

private:
    static void ClampSize(int& width, int& height);

    int mWidth = 1;
    int mHeight = 1;
    int mDepth = 0;
    std::vector<Color> tColor;
    std::vector<float> tDepth;
};

} // namespace engine
