// Text layout and mesh of a 200-character line of mixed Chinese and Latin, wrapped in a 400x300 rect
// at size 20, as a text control builds it (generator, then one quad per character into the mesh):
//   cold      the font's glyphs not yet rasterised (a fresh face each time, made outside the timing)
//   warm      glyphs cached, a different string each time (so the layout runs)
//   unchanged the same string and settings (the remembered layout is reused; only the mesh is built)
// Baselines in the same binary: summing the 200 advances from a plain array, and copying 200 quads
// into a mesh (the floor of the mesh step).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/VertexHelper.h"

namespace {
using namespace engine;

constexpr int kChars = 200;

// 200 characters: Latin words and Chinese words in turn.
std::u32string MixedText(int rotate = 0) {
    const std::u32string words = U"Vaskor 战争 the fog 迷雾之中 lifts over 地图 and scouts 侦察兵 report ";
    std::u32string out;
    for (size_t i = 0; out.size() < kChars; ++i) out.push_back(words[(i + size_t(rotate)) % words.size()]);
    return out;
}

TextGenerationSettings Settings(Font* font) {
    TextGenerationSettings s;
    s.font = Handle<Font>(font);
    s.fontSize = 20;
    s.generationExtents = {400, 300};
    s.pivot = {0, 1};
    return s;
}

std::unique_ptr<Font> LoadFont() {
    std::string error;
    auto font = FontFace::LoadFontFile(FontFace::kDefaultFontPath, &error);
    if (!font) std::fprintf(stderr, "%s\n", error.c_str());
    return font;
}

// What a text control does per rebuild: lay out (or reuse the layout), then the quads into its mesh.
void LayoutAndMesh(TextGenerator& g, const std::string& text, const TextGenerationSettings& s, VertexHelper& vh) {
    g.Populate(text, s);
    vh.Clear();
    const auto& v = g.verts();
    for (size_t i = 0; i + 3 < v.size(); i += 4) vh.AddUIVertexQuad(&v[i]);
}

void BM_TextCold(benchmark::State& state) {
    EngineScope scope;
    const std::string text = EncodeUtf8(MixedText());
    VertexHelper vh;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Font> font = LoadFont(); // a new asset, so a face with no glyphs yet
        if (!font) {
            state.SkipWithError("no font");
            break;
        }
        FontFace::ForFont(font.get());
        TextGenerator g;
        const TextGenerationSettings s = Settings(font.get());
        state.ResumeTiming();
        LayoutAndMesh(g, text, s, vh);
        benchmark::DoNotOptimize(vh.vertices().data());
        state.PauseTiming();
        font.reset();
        Engine::Reset(); // drops the face
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_TextCold)->Unit(benchmark::kMicrosecond);

void BM_TextWarmNewString(benchmark::State& state) {
    EngineScope scope;
    std::unique_ptr<Font> font = LoadFont();
    if (!font) return state.SkipWithError("no font");
    std::vector<std::string> texts;
    for (int r = 0; r < 16; ++r) texts.push_back(EncodeUtf8(MixedText(r)));
    const TextGenerationSettings s = Settings(font.get());
    TextGenerator g;
    VertexHelper vh;
    for (const auto& t : texts) LayoutAndMesh(g, t, s, vh); // every glyph rasterised
    size_t i = 0;
    for (auto _ : state) {
        LayoutAndMesh(g, texts[i++ % texts.size()], s, vh);
        benchmark::DoNotOptimize(vh.vertices().data());
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_TextWarmNewString)->Unit(benchmark::kMicrosecond);

void BM_TextUnchanged(benchmark::State& state) {
    EngineScope scope;
    std::unique_ptr<Font> font = LoadFont();
    if (!font) return state.SkipWithError("no font");
    const std::string text = EncodeUtf8(MixedText());
    const TextGenerationSettings s = Settings(font.get());
    TextGenerator g;
    VertexHelper vh;
    LayoutAndMesh(g, text, s, vh);
    const uint64_t layouts = g.layoutCount();
    for (auto _ : state) {
        LayoutAndMesh(g, text, s, vh);
        benchmark::DoNotOptimize(vh.vertices().data());
    }
    if (g.layoutCount() != layouts) state.SkipWithError("the unchanged text was laid out again");
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_TextUnchanged)->Unit(benchmark::kMicrosecond);

// Baseline: the 200 advances summed from a plain array (what measuring costs with nothing around it).
void BM_BaselineSumAdvances(benchmark::State& state) {
    EngineScope scope;
    std::unique_ptr<Font> font = LoadFont();
    if (!font) return state.SkipWithError("no font");
    FontFace* face = FontFace::ForFont(font.get());
    std::vector<float> advances;
    for (char32_t c : MixedText()) advances.push_back(face->Advance(c, 20));
    for (auto _ : state) {
        float w = 0;
        for (float a : advances) w += a;
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_BaselineSumAdvances)->Unit(benchmark::kMicrosecond);

// Baseline: 200 ready quads copied into a mesh (the mesh step alone).
void BM_BaselineCopyQuads(benchmark::State& state) {
    std::vector<UIVertex> quads(size_t(kChars) * 4);
    for (size_t i = 0; i < quads.size(); ++i) quads[i].position = {float(i), float(i % 7), 0};
    VertexHelper vh;
    for (auto _ : state) {
        vh.Clear();
        for (size_t i = 0; i < quads.size(); i += 4) vh.AddUIVertexQuad(&quads[i]);
        benchmark::DoNotOptimize(vh.vertices().data());
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_BaselineCopyQuads)->Unit(benchmark::kMicrosecond);

} // namespace
