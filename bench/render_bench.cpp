// The software renderer's full-screen pass, as image effects and the fog use it: a 256x256 blit
// through a shader that samples its source bilinearly and inverts it, against a plain loop over the
// same pixels doing the same sampling and arithmetic with no renderer around it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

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

// Baseline: bilinear sampling at each pixel centre (clamped) and the inversion, written straight.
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
                const float x0 = std::floor(fx), y0 = std::floor(fy), tx = fx - x0, ty = fy - y0;
                const int ix = int(x0), iy = int(y0);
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

} // namespace
