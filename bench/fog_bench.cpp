// The fog drawer: 1,000 unit circles of radius 8 cells per pass on 128 x 128 and 512 x 512 grids,
// drawn directly on the calling thread and through the thread pool with 1, 2, 4 and 8 workers, as
// cells written per second, beside two baselines: a memset of the same number of bytes in one piece,
// and a memset of exactly the runs of cells the circles cover. And the fade
// step on a 256 x 256 grid beside a memcpy of the grid.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "fog/FogOfWarDrawerSoftware.h"
#include "fog/FogOfWarThreadPool.h"

namespace {
using namespace FoW;

constexpr int kUnits = 1000;
constexpr float kRadius = 8; // cells: the maps below have one cell per world unit

FogOfWarMap Map(int side, bool multithreaded) {
    FogOfWarMap map;
    map.resolution = {side, side};
    map.size = static_cast<float>(side);
    map.pixelSize = 1;
    map.pixelCount = side * side;
    map.plane = FogOfWarPlane::XY;
    map.physics = FogOfWarPhysics::None;
    map.multithreaded = multithreaded;
    return map;
}

// Units scattered over the map by a fixed sequence, so every run sees the same.
std::vector<FogOfWarShapeCircle> Units(int side) {
    std::vector<FogOfWarShapeCircle> units(kUnits);
    for (int i = 0; i < kUnits; ++i) {
        uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        float half = side * 0.5f;
        units[i].eyePosition = {static_cast<float>(h % 10000) / 10000 * side - half,
                                static_cast<float>((h / 10000) % 10000) / 10000 * side - half, 0};
        units[i].radius = kRadius;
    }
    return units;
}

// One row's run of cells a circle covers: grid offset and length.
struct Span {
    size_t offset;
    size_t length;
};

// The runs of cells each circle of a pass covers inside the grid, in drawing order (a circle clears
// one run per row it crosses).
std::vector<Span> SpansPerPass(int side, const std::vector<FogOfWarShapeCircle>& units) {
    FogOfWarDrawerSoftware counter;
    counter.Initialise(Map(side, false));
    std::vector<Span> spans;
    for (const auto& u : units) {
        counter.Clear(255);
        counter.DrawCircle(u);
        std::span<const uint8_t> v = counter.values();
        for (size_t i = 0; i < v.size();) {
            if (v[i] != 0) {
                ++i;
                continue;
            }
            size_t start = i;
            // A run ends at a fogged cell or at the row's end.
            while (i < v.size() && v[i] == 0 && (i == start || i % side != 0)) ++i;
            spans.push_back({start, i - start});
        }
    }
    return spans;
}

// Cells one pass touches: each circle's cells inside the grid.
int64_t CellsPerPass(int side, const std::vector<FogOfWarShapeCircle>& units) {
    int64_t cells = 0;
    for (const Span& s : SpansPerPass(side, units)) cells += static_cast<int64_t>(s.length);
    return cells;
}

// A pool of `workers` threads, already started, so timing never includes their creation; none for 0.
std::unique_ptr<FogOfWarThreadPool> StartedPool(int workers) {
    if (workers <= 0) return nullptr;
    auto pool = std::make_unique<FogOfWarThreadPool>();
    pool->maxThreads = workers;
    for (int i = 0; i < workers; ++i) pool->Run([] {});
    pool->WaitUntilFinished();
    return pool;
}

// One pass of the units: drawn on this thread without a pool, else queued one unit per work item.
void DrawPass(FogOfWarDrawerSoftware& drawer, const std::vector<FogOfWarShapeCircle>& units, FogOfWarThreadPool* pool) {
    if (!pool) {
        for (const auto& u : units) drawer.DrawCircle(u);
        return;
    }
    for (const auto& u : units) pool->Run([&drawer, &u] { drawer.DrawCircle(u); });
    // The component polls once a frame; here the pass is awaited closely, without keeping the queue's
    // lock so busy that the workers queue up behind the poll.
    while (!pool->hasAllFinished()) std::this_thread::sleep_for(std::chrono::microseconds(20));
}

// workers 0: drawn directly on the benchmark's thread.
void Circles(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    int workers = static_cast<int>(state.range(1));
    std::vector<FogOfWarShapeCircle> units = Units(side);
    int64_t cells = CellsPerPass(side, units);
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(side, workers > 0));
    drawer.Clear(255);
    std::unique_ptr<FogOfWarThreadPool> pool = StartedPool(workers);
    for (auto _ : state) {
        DrawPass(drawer, units, pool.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["cells_per_pass"] = static_cast<double>(cells);
}
BENCHMARK(Circles)
    ->ArgNames({"side", "workers"})
    ->ArgsProduct({{128, 512}, {0, 1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same circles with the pool kept busy: ten passes queued at once, so the workers' 1 ms idle sleep
// is paid once per ten passes rather than once per pass (close to the steady state of drawing), for
// radius 8 and radius 32 circles.
void CirclesBusyPool(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    float radius = static_cast<float>(state.range(1));
    int workers = static_cast<int>(state.range(2));
    std::vector<FogOfWarShapeCircle> units = Units(side);
    for (auto& u : units) u.radius = radius;
    int64_t cells = CellsPerPass(side, units);
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(side, true));
    drawer.Clear(255);
    FogOfWarThreadPool pool;
    pool.maxThreads = workers;
    for (int i = 0; i < workers; ++i) pool.Run([] {});
    pool.WaitUntilFinished();
    for (auto _ : state) {
        for (int pass = 0; pass < 10; ++pass)
            for (const auto& u : units) pool.Run([&drawer, &u] { drawer.DrawCircle(u); });
        while (!pool.hasAllFinished()) std::this_thread::sleep_for(std::chrono::microseconds(20));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cells * 10);
}
BENCHMARK(CirclesBusyPool)
    ->ArgNames({"side", "radius", "workers"})
    ->ArgsProduct({{512}, {8, 32}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The pool alone: 10,000 work items of about the cost of one circle (arithmetic only, no memory),
// to tell the pool's share of the time from the drawing's.
void PoolOnly(benchmark::State& state) {
    int workers = static_cast<int>(state.range(0));
    FogOfWarThreadPool pool;
    pool.maxThreads = workers;
    for (int i = 0; i < workers; ++i) pool.Run([] {});
    pool.WaitUntilFinished();
    std::atomic<uint64_t> sink{0};
    for (auto _ : state) {
        for (int i = 0; i < 10 * kUnits; ++i)
            pool.Run([&sink, i] {
                uint64_t h = static_cast<uint64_t>(i);
                for (int k = 0; k < 300; ++k) h = h * 6364136223846793005ull + 1442695040888963407ull;
                sink.fetch_add(h & 1, std::memory_order_relaxed);
            });
        while (!pool.hasAllFinished()) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    state.SetItemsProcessed(state.iterations() * 10 * kUnits);
}
BENCHMARK(PoolOnly)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The circles drawn directly on a multithreaded map: the atomic cell writes workers use, on one
// thread, to tell their cost from the pool's.
void CirclesAtomicDirect(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    std::vector<FogOfWarShapeCircle> units = Units(side);
    int64_t cells = CellsPerPass(side, units);
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(side, true));
    drawer.Clear(255);
    for (auto _ : state) {
        for (const auto& u : units) drawer.DrawCircle(u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(CirclesAtomicDirect)->ArgNames({"side"})->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// Circles with a soft edge (inner radius 0.5: the outer half rises towards 255 cell by cell), drawn
// directly into plain cells (multithreaded 0) and with the workers' atomic writes (1).
void CirclesSoftEdge(benchmark::State& state) {
    bool atomic = state.range(0) != 0;
    std::vector<FogOfWarShapeCircle> units = Units(512);
    for (auto& u : units) u.innerRadius = 0.5f;
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(512, atomic));
    for (auto _ : state) {
        state.PauseTiming(); // each pass lowers fog again, as after a fade
        drawer.Clear(255);
        state.ResumeTiming();
        for (const auto& u : units) drawer.DrawCircle(u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CirclesSoftEdge)->ArgName("multithreaded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Larger circles (radius 32 cells, 16 times the cells) through the pool: work items big enough
// that the queue's hand-over is no longer what limits the workers.
void CirclesLargeRadius(benchmark::State& state) {
    int workers = static_cast<int>(state.range(0));
    std::vector<FogOfWarShapeCircle> units = Units(512);
    for (auto& u : units) u.radius = 32;
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(512, workers > 0));
    drawer.Clear(255);
    std::unique_ptr<FogOfWarThreadPool> pool = StartedPool(workers);
    for (auto _ : state) {
        DrawPass(drawer, units, pool.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CirclesLargeRadius)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Baseline: a memset of as many bytes as a pass touches cells.
void CirclesMemset(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    int64_t cells = CellsPerPass(side, Units(side));
    std::vector<uint8_t> bytes(static_cast<size_t>(cells));
    for (auto _ : state) {
        std::memset(bytes.data(), 0, bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(CirclesMemset)->ArgNames({"side"})->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// Baseline: a memset of each run of cells the circles cover, at its place in the grid. This is the
// drawing's own memory traffic (same cells, same rows, same order) without finding the runs.
void CirclesSpanMemset(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    std::vector<Span> spans = SpansPerPass(side, Units(side));
    int64_t cells = 0;
    for (const Span& s : spans) cells += static_cast<int64_t>(s.length);
    std::vector<uint8_t> grid(static_cast<size_t>(side) * side, 255);
    for (auto _ : state) {
        uint8_t* g = grid.data();
        for (const Span& s : spans) std::memset(g + s.offset, 0, s.length);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["spans_per_pass"] = static_cast<double>(spans.size());
}
BENCHMARK(CirclesSpanMemset)->ArgNames({"side"})->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

// Baseline of CirclesLargeRadius: the runs of its radius 32 circles, memset in place.
void CirclesLargeSpanMemset(benchmark::State& state) {
    std::vector<FogOfWarShapeCircle> units = Units(512);
    for (auto& u : units) u.radius = 32;
    std::vector<Span> spans = SpansPerPass(512, units);
    std::vector<uint8_t> grid(512 * 512, 255);
    for (auto _ : state) {
        uint8_t* g = grid.data();
        for (const Span& s : spans) std::memset(g + s.offset, 0, s.length);
        benchmark::ClobberMemory();
    }
    state.counters["spans_per_pass"] = static_cast<double>(spans.size());
}
BENCHMARK(CirclesLargeSpanMemset)->Unit(benchmark::kMicrosecond);

void Fade(benchmark::State& state) {
    FogOfWarDrawerSoftware drawer;
    drawer.Initialise(Map(256, false));
    std::vector<uint8_t> start(256 * 256);
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    drawer.SetValues(start);
    for (auto _ : state) {
        // Amount 1 towards 127: cells below rise by one per pass and take many passes to settle.
        drawer.Fade(127, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(Fade)->Unit(benchmark::kMicrosecond);

// Baseline: one copy of the grid.
void FadeMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(256 * 256, 7), to(256 * 256);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(FadeMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
