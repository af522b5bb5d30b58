// Object templates: building a 100-object template 1,000 times, against building the same tree by hand
// with GameObject::Create and AddComponent in the same run (what the template replays, without it).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

#include "GridTemplate.h"

namespace {
using benchgrid::Cell;
using benchgrid::kCellsPerRow;
using benchgrid::kRows;
using benchgrid::TemplateJson;

constexpr int kCopies = 1000;

// Builds 1 + kRows * (1 + kCellsPerRow) objects. The result must match TemplateJson in shape and
// values, or the two timings no longer compare like with like.
engine::GameObject* BuildByHand() {
    engine::GameObject* root = engine::GameObject::Create("Grid(Clone)");
    // The root stays inactive until every field is set, and is switched on once at the end.
    root->SetActive(false);
    for (int r = 0; r < kRows; ++r) {
        engine::GameObject* row = engine::GameObject::Create("Row" + std::to_string(r));
        row->transform()->SetParent(root->transform(), false);
        for (int c = 0; c < kCellsPerRow; ++c) {
            engine::GameObject* cellObject = engine::GameObject::Create("Cell" + std::to_string(c));
            // Parenting comes before AddComponent, so the cell component is added under the
            // inactive root.
            cellObject->transform()->SetParent(row->transform(), false);
            cellObject->transform()->SetLocalPosition({float(c), 0, 0});
            Cell* cell = cellObject->AddComponent<Cell>();
            cell->mIndex = c;
            cell->mWeight = 0.5f;
            cell->mLabel = "cell";
            cell->mOffset = {1, 2, 3};
            // Points at the row in the same copy, so every tree refers to its own objects.
            cell->mRow = row;
        }
    }
    root->SetActive(true);
    return root;
}

// Times any callable that returns a new root, so both ways of building go through the same loop
// and the same clean-up.
template <class Build>
void Run(benchmark::State& state, Build build) {
    engine::Engine::Reset();
    std::vector<engine::GameObject*> copies;
    // Reserved before timing, and clear() keeps the capacity, so push_back never reallocates
    // inside the measured part.
    copies.reserve(kCopies);
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) copies.push_back(build());
        benchmark::DoNotOptimize(copies.data());
        // Clean-up is kept off the clock, so only building is measured. It also stops copies from
        // one iteration adding to the load of the next.
        state.PauseTiming();
        for (engine::GameObject* copy : copies) engine::Object::DestroyImmediate(copy);
        copies.clear();
        engine::World::FreeBuried();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
    engine::Engine::Reset();
}

void BM_Template_Instantiate1000(benchmark::State& state) {
    std::string error;
    auto tmpl = engine::ObjectTemplate::Parse(TemplateJson(), "Grid.prefab", &error);
    // A template of another size would give a timing that looks valid but cannot be set against
    // the hand-built tree of 100 objects.
    if (!tmpl || tmpl->ObjectCount() != 100) {
        state.SkipWithError(("the template does not read: " + error).c_str());
        return;
    }
    // Parsing is already done here, so the loop times Instantiate alone. The lambda holds tmpl by
    // reference, which is fine because Run returns before tmpl goes out of scope.
    Run(state, [&] { return tmpl->Instantiate(); });
}

// The baseline: the same 100 objects, components and values made by hand.
void BM_Template_ByHandBaseline1000(benchmark::State& state) { Run(state, BuildByHand); }

// Reading the file, for scale: done once per template load, not per copy.
void BM_Template_Parse(benchmark::State& state) {
    const std::string json = TemplateJson();
    for (auto _ : state) {
        std::string error;
        // tmpl leaves scope within the iteration, so letting go of it is timed along with the
        // parse.
        auto tmpl = engine::ObjectTemplate::Parse(json, "Grid.prefab", &error);
        benchmark::DoNotOptimize(tmpl.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(json.size()));
}

// One iteration makes 1,000 copies, so a reading of 1 ms means 1 microsecond per copy.
BENCHMARK(BM_Template_Instantiate1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Template_ByHandBaseline1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Template_Parse)->Unit(benchmark::kMicrosecond);

} // namespace
