// Publishing the fog on a 256 x 256 grid: one completed pass (copy of the live grid, the texture
// upload, a two-pass Gaussian blur into the ping-pong targets and the fade step) and the fade step
// alone, each beside a memcpy of the grid's bytes (the baseline: the least any pass must do).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "fog/FogOfWar.h"

namespace {
using namespace engine;

constexpr int kSide = 256;
constexpr size_t kCells = static_cast<size_t>(kSide) * kSide;

// Cells spread over the whole 0..255 range by a fixed sequence, so the fade has work everywhere.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> cells(kCells);
    uint32_t h = 2166136261u;
    for (uint8_t& c : cells) {
        h = (h ^ 0x9e3779b9u) * 16777619u;
        c = static_cast<uint8_t>(h >> 24);
    }
    return cells;
}

// A fog component with no units: each frame completes a pass. It has no camera, so nothing renders.
FoW::FogOfWar* MakeFog(int blurIterations) {
    GameObject* go = GameObject::Create("Fog");
    auto* fow = go->AddComponent<FoW::FogOfWar>();
    fow->mapResolution = {kSide, kSide};
    fow->mapSize = kSide;
    fow->blurAmount = 1;
    fow->blurIterations = blurIterations;
    fow->blurType = FoW::FogOfWarBlurType::Gaussian3;
    fow->Reinitialize();
    return fow;
}

void BM_MemcpyGrid(benchmark::State& state) {
    const std::vector<uint8_t> source = Pattern();
    std::vector<uint8_t> dest(kCells);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), kCells);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_MemcpyGrid);

// One frame of the fog component: the pass completes, is published, blurred twice and faded.
void BM_PassWithPublication(benchmark::State& state) {
    EngineScope scope;
    FoW::FogOfWar* fow = MakeFog(2);
    const std::vector<uint8_t> cells = Pattern();
    fow->SetFogValues(cells);
    Loop::Step(0.02f); // first frame: Start, first pass, targets made
    for (auto _ : state) {
        Loop::Step(0.02f);
        benchmark::DoNotOptimize(fow->finalFogTexture());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_PassWithPublication)->Unit(benchmark::kMicrosecond);

// The fade step alone, through the drawer the component uses: every cell below the partial level is
// raised by one step. The fade is branch-free, so its cost does not depend on how many cells are
// still below the level; the grid is set once, and pausing the timer per iteration would cost more
// than the step.
void BM_FadeGrid(benchmark::State& state) {
    EngineScope scope;
    FoW::FogOfWar* fow = MakeFog(0);
    const std::vector<uint8_t> cells = Pattern();
    FoW::FogOfWarDrawerSoftware* drawer = fow->drawer();
    drawer->SetValues(cells);
    for (auto _ : state) {
        drawer->Fade(127, 51);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_FadeGrid);

} // namespace
