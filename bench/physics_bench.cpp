// Line-of-sight casts: 100 units of 256 rays each against 50 colliders, one frame's worth per
// iteration, through Physics2D (circles, and a mix of boxes and circles) and Physics (spheres),
// against a plain loop over an array of circles doing the same ray-circle maths (the baseline).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RayCircle.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/SphereCollider.h"

namespace {
using namespace engine;

// One iteration casts 100 x 256 = 25,600 rays. The plain loop tests each against all 50 circles,
// so it does 1,280,000 circle tests.
constexpr int kUnits = 100;
constexpr int kRays = 256;
constexpr int kColliders = 50;
constexpr float kSight = 12;

// Colliders and units scattered over a 100 x 100 field by a fixed sequence, so every run sees the same.
Vector2 Spot(int i, int salt) {
    // The salt keeps the two sets apart: walls use 1 and units use 2, so wall i and unit i do not
    // share a spot. Unsigned arithmetic wraps, which the mixing relies on.
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    // The low four decimal digits give x and the next four give y, each from 0 to 99.99. For
    // Spot(0, 1), h ends as 3640360623, giving (6.23, 40.36).
    return {static_cast<float>(h % 10000) / 100.0f, static_cast<float>((h / 10000) % 10000) / 100.0f};
}

std::vector<Vector2> Directions() {
    std::vector<Vector2> dirs;
    for (int r = 0; r < kRays; ++r) {
        float a = 6.2831853f * r / kRays;
        // Unit length, so distances along a ray are in field units and compare directly with
        // kSight. Ray 64 of 256 is a quarter turn, about (0, 1).
        dirs.push_back({std::cos(a), std::sin(a)});
    }
    return dirs;
}

void BuildScene(bool mixed, bool solids) {
    // Walls from an earlier benchmark must not add to the 50 placed here.
    Engine::Reset();
    for (int i = 0; i < kColliders; ++i) {
        Vector2 p = Spot(i, 1);
        GameObject* go = GameObject::Create("Wall");
        go->transform()->SetPosition({p.x, p.y, 0});
        // Spheres take precedence: with solids set, mixed has no effect.
        if (solids) {
            go->AddComponent<SphereCollider>()->radius = 1.5f;
        } else if (mixed && i % 2) {
            // Odd walls only, so 25 boxes turned from 7 degrees (i = 1) to 343 (i = 49).
            go->transform()->SetEulerAngles({0, 0, static_cast<float>(i * 7)});
            go->AddComponent<BoxCollider2D>()->size = {3, 1};
        } else {
            go->AddComponent<CircleCollider2D>()->radius = 1.5f;
        }
    }
}

void Circles2D(benchmark::State& state, bool mixed) {
    BuildScene(mixed, false);
    std::vector<Vector2> dirs = Directions();
    for (auto _ : state) {
        float sum = 0;
        for (int u = 0; u < kUnits; ++u) {
            Vector2 eye = Spot(u, 2);
            for (Vector2 d : dirs) {
                RaycastHit2D hit = Physics2D::Raycast(eye, d, kSight);
                // A miss adds the full range, as in the plain loop, where the nearest distance
                // starts at kSight.
                sum += hit ? hit.distance : kSight;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
    Engine::Reset();
}

void BM_Physics2DCircles(benchmark::State& state) { Circles2D(state, false); }
void BM_Physics2DBoxesAndCircles(benchmark::State& state) { Circles2D(state, true); }

void BM_Physics3DSpheres(benchmark::State& state) {
    BuildScene(false, true);
    std::vector<Vector2> dirs = Directions();
    for (auto _ : state) {
        float sum = 0;
        for (int u = 0; u < kUnits; ++u) {
            Vector2 eye = Spot(u, 2);
            for (Vector2 d : dirs) {
                // Eyes, directions and sphere centres all lie at z = 0, so each ray meets a sphere
                // in its full circle of radius 1.5.
                RaycastHit hit = Physics::Raycast(Vector3{eye.x, eye.y, 0}, Vector3{d.x, d.y, 0}, kSight);
                sum += hit ? hit.distance : kSight;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
    Engine::Reset();
}

// The baseline: the same circles as plain numbers, the same nearest-hit maths, nothing else.
void BM_PlainCircleLoop(benchmark::State& state) {
    std::vector<Vector2> centres;
    // Salt 1 and radius 1.5 must match BuildScene, or the baseline measures a different scene.
    for (int i = 0; i < kColliders; ++i) centres.push_back(Spot(i, 1));
    const float r2 = 1.5f * 1.5f;
    std::vector<Vector2> dirs = Directions();
    for (auto _ : state) {
        float sum = 0;
        for (int u = 0; u < kUnits; ++u) {
            Vector2 eye = Spot(u, 2);
            for (Vector2 d : dirs) {
                float best = kSight;
                for (Vector2 c : centres) {
                    // Subtracting the centre puts the circle at the origin. Entries at 8 and 5
                    // leave 5; one at 14 leaves the range, 12.
                    best = std::min(best, bench_support::RayCircleEntry(eye - c, d, r2));
                }
                sum += best;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
}

} // namespace

BENCHMARK(BM_PlainCircleLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DCircles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DBoxesAndCircles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics3DSpheres)->Unit(benchmark::kMillisecond);
