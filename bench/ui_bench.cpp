// One frame of a 500-element view on a 1136 x 640 screen, part by part: 20 rows of a vertical layout
// group, each a horizontal layout group of 25 cells (450 images, every tenth cell a text instead).
//   layout    the whole view laid out again (marked and rebuilt), against a plain loop that works
//             out the same 500 cell rects
//   raycast   the event system's ray cast for one touch in the middle of the screen, against a
//             plain loop testing the touch against the 500 cell rects
//   draw      the overlay canvas drawn into the screen, against a plain loop that point-samples the
//             same texture into the same cell pixels and blends them
//   meshes    every graphic's mesh rebuilt (all marked dirty), against a loop writing four vertices
//             for each of 500 rects
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace {
using namespace engine;

// Times engine UI work against hand-written loops over the same geometry, in pairs. The engine
// half of each pair builds its own View before its timed loop, then repeats one stage on that
// scene; the other half needs no engine objects and takes its rectangles from CellRect. Both
// halves of a pair report the same item count per iteration, so their items per second compare
// directly. The constants here size both halves, giving cells of 45.44 by 32 pixels.
constexpr int kWidth = 1136, kHeight = 640, kRows = 20, kColumns = 25, kTexture = 32;
constexpr float kCellW = float(kWidth) / kColumns, kCellH = float(kHeight) / kRows;

// The view, built once per benchmark outside its timed loop.
struct View {
    // Declared first so that it is constructed before the texture and sprite and destroyed after
    // them, since members are destroyed in reverse order. The sprite likewise goes before the
    // texture it was made from.
    EngineScope scope;
    std::unique_ptr<Texture2D> texture;
    std::unique_ptr<Sprite> sprite;
    // The raw pointers from here on are borrowed; View deletes none of them.
    Canvas* canvas = nullptr;
    RectTransform* grid = nullptr;
    std::vector<Graphic*> graphics;

    View() {
        Screen::SetResolution(kWidth, kHeight);
        texture = std::make_unique<Texture2D>(kTexture, kTexture);
        // Dividing by 31, which is kTexture - 1, runs red and green from 0 to 1 across the
        // texture, so a new kTexture needs a new divisor here and in BM_UiDrawBaseline. Alpha 0.8
        // makes blending depend on what is already on the screen.
        for (int y = 0; y < kTexture; ++y)
            for (int x = 0; x < kTexture; ++x) texture->SetPixel(x, y, {x / 31.0f, y / 31.0f, 0.5f, 0.8f});
        // Matches the baseline, which picks one texel per pixel without filtering.
        texture->SetFilterMode(FilterMode::Point);
        sprite = Sprite::Create(texture.get(), {0, 0, kTexture, kTexture}, {0.5f, 0.5f}, 100, {4, 4, 4, 4});

        GameObject* root = GameObject::Create("Canvas", true);
        canvas = root->AddComponent<Canvas>();
        root->AddComponent<GraphicRaycaster>();
        GameObject* gridGo = GameObject::Create("Grid", true);
        gridGo->transform()->SetParent(root->transform(), false);
        grid = dynamic_cast<RectTransform*>(gridGo->transform());
        // Anchors at opposite corners with no size delta stretch the grid over its whole parent,
        // which CellRect relies on.
        grid->SetAnchorMin({0, 0});
        grid->SetAnchorMax({1, 1});
        grid->SetSizeDelta({0, 0});
        gridGo->AddComponent<VerticalLayoutGroup>();
        for (int r = 0; r < kRows; ++r) {
            GameObject* row = GameObject::Create("Row", true);
            row->transform()->SetParent(grid, false);
            row->AddComponent<HorizontalLayoutGroup>();
            for (int c = 0; c < kColumns; ++c) {
                GameObject* cell = GameObject::Create("Cell", true);
                cell->transform()->SetParent(row->transform(), false);
                // Numbers run across rows, so texts shift between columns: number 9 is row 0,
                // column 9, and number 29 is row 1, column 4.
                if ((r * kColumns + c) % 10 == 9) {
                    auto* text = cell->AddComponent<Text>();
                    text->SetText("Item " + std::to_string(r * kColumns + c));
                    graphics.push_back(text);
                } else {
                    auto* image = cell->AddComponent<Image>();
                    // get() passes no ownership, so View has to keep the sprite for as long as the
                    // images use it.
                    image->sprite = sprite.get();
                    image->type = c % 2 ? Image::Type::Sliced : Image::Type::Simple;
                    graphics.push_back(image);
                }
            }
        }
        EventSystem::current();
        Loop::Step(1.0f / 30); // laid out, built and drawn once
    }
};

// The cell rects as the layout gives them: equal shares of the screen.
Rect CellRect(int i) {
    // Row 0 is at the top while y grows upwards, hence the subtraction. For i = 27, r = 1 and c =
    // 2, giving x = 90.88 and y = 640 - 64 = 576.
    const int r = i / kColumns, c = i % kColumns;
    return {c * kCellW, kHeight - (r + 1) * kCellH, kCellW, kCellH};
}

void BM_UiLayout(benchmark::State& state) {
    View view;
    for (auto _ : state) {
        // Marked inside the loop so that each iteration has a layout to rebuild.
        LayoutRebuilder::MarkLayoutForRebuild(view.grid);
        LayoutRebuilder::RebuildMarked();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiLayout)->Unit(benchmark::kMicrosecond);

void BM_UiLayoutBaseline(benchmark::State& state) {
    std::vector<Rect> rects(kRows * kColumns);
    for (auto _ : state) {
        for (int i = 0; i < kRows * kColumns; ++i) rects[size_t(i)] = CellRect(i);
        // Lets the array's address escape, so that ClobberMemory makes the compiler really store
        // the rects.
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiLayoutBaseline)->Unit(benchmark::kMicrosecond);

void BM_UiRaycast(benchmark::State& state) {
    View view;
    PointerEventData pointer;
    pointer.position = {kWidth * 0.5f, kHeight * 0.5f};
    std::vector<RaycastResult> results;
    for (auto _ : state) {
        results.clear();
        EventSystem::current()->RaycastAll(pointer, results);
        benchmark::DoNotOptimize(results.data());
    }
    // An empty result would mean the timing covers a miss, so the run is reported as an error.
    if (results.empty()) state.SkipWithError("the touch hit nothing");
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiRaycast)->Unit(benchmark::kMicrosecond);

void BM_UiRaycastBaseline(benchmark::State& state) {
    std::vector<Rect> rects(kRows * kColumns);
    // Worked out before the timed loop, so only the hit tests are measured.
    for (int i = 0; i < kRows * kColumns; ++i) rects[size_t(i)] = CellRect(i);
    const Vector2 p{kWidth * 0.5f, kHeight * 0.5f};
    std::vector<int> hits;
    for (auto _ : state) {
        hits.clear();
        for (int i = 0; i < kRows * kColumns; ++i) {
            const Rect& r = rects[size_t(i)];
            // Half-open bounds give a point on a shared edge to one cell. The touch at (568, 320)
            // lies on the edge between rows 9 and 10; row 9 takes it, so the only hit is 9 * 25 +
            // 12 = 237.
            if (p.x >= r.xMin() && p.x < r.xMax() && p.y >= r.yMin() && p.y < r.yMax()) hits.push_back(i);
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiRaycastBaseline)->Unit(benchmark::kMicrosecond);

void BM_UiDraw(benchmark::State& state) {
    View view;
    for (auto _ : state) {
        Canvas::DrawOverlays();
        benchmark::DoNotOptimize(RenderTexture::screen()->pixels().data());
    }
    // Items are screen pixels here, 727040 per iteration, not cells.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_UiDraw)->Unit(benchmark::kMillisecond);

void BM_UiDrawBaseline(benchmark::State& state) {
    // Not reset between iterations, so each pass blends over the last: a red of 1 gives 0.8, then
    // 0.96.
    std::vector<Color> screen(size_t(kWidth) * kHeight, Color{0, 0, 0, 1});
    std::vector<Color> texels(size_t(kTexture) * kTexture);
    for (int y = 0; y < kTexture; ++y)
        for (int x = 0; x < kTexture; ++x) texels[size_t(y * kTexture + x)] = {x / 31.0f, y / 31.0f, 0.5f, 0.8f};
    for (auto _ : state) {
        for (int i = 0; i < kRows * kColumns; ++i) {
            const Rect r = CellRect(i);
            // Adding 0.5 before truncating rounds to the nearest pixel. Neighbours round their
            // shared edge alike, leaving no gap or overlap: column 0 covers pixels 0 to 44 and
            // column 1 covers 45 to 90.
            const int x0 = int(r.xMin() + 0.5f), x1 = int(r.xMax() + 0.5f);
            const int y0 = int(r.yMin() + 0.5f), y1 = int(r.yMax() + 0.5f);
            for (int y = y0; y < y1; ++y) {
                // Samples at the pixel centre. The rounded start lies less than half a pixel below
                // yMin, so the index cannot go negative; min guards the far edge, where the
                // quotient may reach 1.
                const int ty = std::min(kTexture - 1, int((y - r.yMin() + 0.5f) / r.height * kTexture));
                for (int x = x0; x < x1; ++x) {
                    const int tx = std::min(kTexture - 1, int((x - r.xMin() + 0.5f) / r.width * kTexture));
                    const Color s = texels[size_t(ty * kTexture + tx)];
                    Color& d = screen[size_t(y) * kWidth + size_t(x)];
                    d = {s.r * s.a + d.r * (1 - s.a), s.g * s.a + d.g * (1 - s.a), s.b * s.a + d.b * (1 - s.a),
                         s.a + d.a * (1 - s.a)};
                }
            }
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_UiDrawBaseline)->Unit(benchmark::kMillisecond);

void BM_UiMeshes(benchmark::State& state) {
    View view;
    for (auto _ : state) {
        for (Graphic* g : view.graphics) {
            // Repeated before every Rebuild so that each iteration has changed vertices to work
            // on.
            g->SetVerticesDirty();
            g->Rebuild();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiMeshes)->Unit(benchmark::kMicrosecond);

void BM_UiMeshesBaseline(benchmark::State& state) {
    std::vector<UIVertex> vertices(size_t(kRows) * kColumns * 4);
    for (auto _ : state) {
        for (int i = 0; i < kRows * kColumns; ++i) {
            const Rect r = CellRect(i);
            // Each rect owns four consecutive vertices, so rect 2 starts at vertex 8.
            UIVertex* q = &vertices[size_t(i) * 4];
            q[0].position = {r.xMin(), r.yMin(), 0};
            q[1].position = {r.xMin(), r.yMax(), 0};
            q[2].position = {r.xMax(), r.yMax(), 0};
            q[3].position = {r.xMax(), r.yMin(), 0};
            // Follows the corner order above: k = 0 to 3 gives (0,0), (0,1), (1,1), (1,0).
            for (int k = 0; k < 4; ++k) q[k].uv0 = {k >= 2 ? 1.0f : 0.0f, k == 1 || k == 2 ? 1.0f : 0.0f};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_UiMeshesBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
