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

namespace benchtpl {

class Cell : public engine::Component {
public:
    const char* TypeName() const override { return "Bench.Cell"; }
    bool ReceivesFrameEvents() const override { return false; }
    int mIndex = 0;
    float mWeight = 0;
    std::string mLabel;
    engine::Vector3 mOffset;
    engine::Handle<engine::GameObject> mRow;
};

VASKOR_COMPONENT(Cell, "Bench.Cell", f.Field("mIndex", &Cell::mIndex); f.Field("mWeight", &Cell::mWeight);
                 f.Field("mLabel", &Cell::mLabel); f.Field("mOffset", &Cell::mOffset); f.Field("mRow", &Cell::mRow);)

} // namespace benchtpl

namespace {
using benchtpl::Cell;

constexpr int kRows = 9;
constexpr int kCellsPerRow = 10; // 1 + 9 + 90 = 100 objects
constexpr int kCopies = 1000;

std::string TemplateJson() {
    std::string rows;
    for (int r = 0; r < kRows; ++r) {
        std::string cells;
        for (int c = 0; c < kCellsPerRow; ++c) {
            if (c) cells += ",";
            cells += R"({"name": "Cell)" + std::to_string(c) + R"(", "transform": {"position": [)" + std::to_string(c) +
                     R"(, 0, 0]}, "components": [{"type": "Bench.Cell", "fields": {"mIndex": )" + std::to_string(c) +
                     R"(, "mWeight": 0.5, "mLabel": "cell", "mOffset": [1, 2, 3], "mRow": {"$object": "Row)" +
                     std::to_string(r) + R"("}}}]})";
        }
        if (r) rows += ",";
        rows += R"({"name": "Row)" + std::to_string(r) + R"(", "children": [)" + cells + "]}";
    }
    return R"({"template": 1, "root": {"name": "Grid", "children": [)" + rows + "]}}";
}

engine::GameObject* BuildByHand() {
    engine::GameObject* root = engine::GameObject::Create("Grid(Clone)");
    root->SetActive(false);
    for (int r = 0; r < kRows; ++r) {
        engine::GameObject* row = engine::GameObject::Create("Row" + std::to_string(r));
        row->transform()->SetParent(root->transform(), false);
        for (int c = 0; c < kCellsPerRow; ++c) {
            engine::GameObject* cellObject = engine::GameObject::Create("Cell" + std::to_string(c));
            cellObject->transform()->SetParent(row->transform(), false);
            cellObject->transform()->SetLocalPosition({float(c), 0, 0});
            Cell* cell = cellObject->AddComponent<Cell>();
            cell->mIndex = c;
            cell->mWeight = 0.5f;
            cell->mLabel = "cell";
            cell->mOffset = {1, 2, 3};
            cell->mRow = row;
        }
    }
    root->SetActive(true);
    return root;
}

template <class Build>
void Run(benchmark::State& state, Build build) {
    engine::Engine::Reset();
    std::vector<engine::GameObject*> copies;
    copies.reserve(kCopies);
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) copies.push_back(build());
        benchmark::DoNotOptimize(copies.data());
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
    if (!tmpl || tmpl->ObjectCount() != 100) {
        state.SkipWithError(("the template does not read: " + error).c_str());
        return;
    }
    Run(state, [&] { return tmpl->Instantiate(); });
}

// The baseline: the same 100 objects, components and values made by hand.
void BM_Template_ByHandBaseline1000(benchmark::State& state) { Run(state, BuildByHand); }

// Reading the file, for scale: done once per template load, not per copy.
void BM_Template_Parse(benchmark::State& state) {
    const std::string json = TemplateJson();
    for (auto _ : state) {
        std::string error;
        auto tmpl = engine::ObjectTemplate::Parse(json, "Grid.prefab", &error);
        benchmark::DoNotOptimize(tmpl.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(json.size()));
}

BENCHMARK(BM_Template_Instantiate1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Template_ByHandBaseline1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Template_Parse)->Unit(benchmark::kMicrosecond);

} // namespace
