// The software renderer's full-screen pass, as image effects and the fog use it: a 256x256 blit
// through a shader that samples its source bilinearly and inverts it, against a plain loop over the
// same pixels doing the same sampling and arithmetic with no renderer around it. And a camera drawing
// 64 sprites of 32x32 pixels (point-sampled, tinted, alpha blended) into 256x256, against a plain loop
// blending the same texels into the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"

namespace {
using namespace engine;

constexpr int kSize = 256;

Color InvertFragment(const FragmentInput& in, const ShaderContext& ctx) {
    static const int mainTex = Shader::PropertyToID("_MainTex");
    const Color c = ShaderContext::Sample(ctx.GetTexture(mainTex), in.uv);
    return {1 - c.r, 1 - c.g, 1 - c.b, c.a};
}

void FillSource(RenderTexture& source) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) source.SetPixel(x, y, {x / 255.0f, y / 255.0f, 0.5f, 1});
}

void BM_BlitThroughShader(benchmark::State& state) {
    EngineScope scope;
    Shader::Register("Bench/Invert", {ShaderPass{nullptr, &InvertFragment, BlendMode::Off, false, false, 0, ""}});
    Material material(Shader::Find("Bench/Invert"));
    RenderTexture source(kSize, kSize), dest(kSize, kSize);
    FillSource(source);
    for (auto _ : state) {
        Graphics::Blit(&source, &dest, &material, 0);
        benchmark::DoNotOptimize(dest.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_BlitThroughShader)->Unit(benchmark::kMicrosecond);

// Baseline: bilinear sampling at each pixel centre (clamped) and the inversion, written straight, with
// the same floor the samplers use.
void BM_PlainLoopBaseline(benchmark::State& state) {
    EngineScope scope;
    RenderTexture source(kSize, kSize), dest(kSize, kSize);
    FillSource(source);
    const Color* src = source.pixels().data();
    Color* out = dest.pixels().data();
    auto texel = [src](int x, int y) {
        return src[size_t(std::clamp(y, 0, kSize - 1)) * kSize + size_t(std::clamp(x, 0, kSize - 1))];
    };
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float fx = (x + 0.5f) / kSize * kSize - 0.5f, fy = (y + 0.5f) / kSize * kSize - 0.5f;
                const int ix = FloorToInt(fx), iy = FloorToInt(fy);
                const float tx = fx - float(ix), ty = fy - float(iy);
                const Color b = texel(ix, iy) * (1 - tx) + texel(ix + 1, iy) * tx;
                const Color t = texel(ix, iy + 1) * (1 - tx) + texel(ix + 1, iy + 1) * tx;
                const Color c = b * (1 - ty) + t * ty;
                out[size_t(y) * kSize + size_t(x)] = {1 - c.r, 1 - c.g, 1 - c.b, c.a};
            }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMicrosecond);

constexpr int kSprites = 64, kSpriteSize = 32;

void FillSprite(Texture2D& texture) {
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x) texture.SetPixel(x, y, {x / 31.0f, y / 31.0f, 0.5f, 0.75f});
    texture.SetFilterMode(FilterMode::Point);
}

// An 8x8 grid of sprites, one unit (32 pixels) each, exactly covering the 256x256 view.
void BM_CameraDrawsSprites(benchmark::State& state) {
    EngineScope scope;
    Texture2D texture(kSpriteSize, kSpriteSize);
    FillSprite(texture);
    auto sprite = Sprite::Create(&texture, {0, 0, kSpriteSize, kSpriteSize}, {0.5f, 0.5f}, kSpriteSize);
    RenderTexture target(kSize, kSize, 24);
    GameObject* go = GameObject::Create("Camera");
    go->transform()->SetPosition({0, 0, -10});
    auto* camera = go->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 4;
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->targetTexture = &target;
    for (int i = 0; i < kSprites; ++i) {
        GameObject* s = GameObject::Create("Sprite");
        s->transform()->SetPosition({-3.5f + i % 8, -3.5f + i / 8, 0});
        auto* r = s->AddComponent<SpriteRenderer>();
        r->sprite = sprite.get();
        r->color = {1, 0.9f, 0.8f, 1};
    }
    for (auto _ : state) {
        camera->Render();
        benchmark::DoNotOptimize(target.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_CameraDrawsSprites)->Unit(benchmark::kMicrosecond);

// Baseline: the clear, then each sprite's texels tinted and blended straight into its square.
void BM_PlainSpriteBlendBaseline(benchmark::State& state) {
    EngineScope scope;
    Texture2D texture(kSpriteSize, kSpriteSize);
    FillSprite(texture);
    const std::vector<Color> texels = texture.GetPixels();
    std::vector<Color> target(size_t(kSize) * kSize);
    const Color tint{1, 0.9f, 0.8f, 1}, background{0.19f, 0.3f, 0.47f, 0};
    for (auto _ : state) {
        std::fill(target.begin(), target.end(), background);
        for (int i = 0; i < kSprites; ++i) {
            const int ox = (i % 8) * kSpriteSize, oy = (i / 8) * kSpriteSize;
            for (int y = 0; y < kSpriteSize; ++y)
                for (int x = 0; x < kSpriteSize; ++x) {
                    const Color src = texels[size_t(y) * kSpriteSize + size_t(x)] * tint;
                    Color& dst = target[size_t(oy + y) * kSize + size_t(ox + x)];
                    const float a = src.a, ia = 1 - a;
                    dst = {src.r * a + dst.r * ia, src.g * a + dst.g * ia, src.b * a + dst.b * ia, a + dst.a * ia};
                }
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PlainSpriteBlendBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
