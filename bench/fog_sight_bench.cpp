// Line of sight of fog units: one pass of 100 units of 256 rays each against 50 colliders, per
// iteration, through the units' own code and the engine's physics: 2D (boxes turned at random angles
// and circles) and 3D (turned boxes, on the XZ plane). Beside each, the baseline: the same rays
// against the same shapes kept as plain numbers in a flat array, nearest hit by the same maths and
// nothing else. A last benchmark runs whole fog frames of the 2D scene (casts and drawing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "RayCircle.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarUnit.h"

namespace {
using namespace engine;
using FoW::FogOfWarPhysics;
using FoW::FogOfWarPlane;
using FoW::FogOfWarUnit;

constexpr int kUnits = 100;
constexpr int kRays = FogOfWarUnit::kLineOfSightDirections;
constexpr int kColliders = 50;
constexpr float kSight = 12;
constexpr int kWallLayer = 8;
constexpr float kDegToRad = 3.14159265f / 180;

// Spots scattered over a 100 x 100 field by a fixed sequence, so every run sees the same scene.
Vector2 Spot(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return {static_cast<float>(h % 10000) / 100.0f, static_cast<float>((h / 10000) % 10000) / 100.0f};
}

// The shapes, as the scene places them: odd ones are boxes of 3 x 1 turned by 7 degrees per index,
// even ones circles of radius 1.5 (2D) or boxes of 2 x 2 x 2 (3D).
bool IsBox(int i) { return i % 2 == 1; }
float Turn(int i) { return static_cast<float>(i * 7); }

std::vector<FogOfWarUnit*> BuildScene(bool solids) {
    Engine::Reset();
    for (int i = 0; i < kColliders; ++i) {
        Vector2 p = Spot(i, 1);
        GameObject* go = GameObject::Create("Wall");
        go->SetLayer(kWallLayer);
        if (solids) {
            go->transform()->SetPosition({p.x, 0, p.y});
            go->transform()->SetEulerAngles({0, Turn(i), 0});
            go->AddComponent<BoxCollider>()->size = IsBox(i) ? Vector3{3, 2, 1} : Vector3{2, 2, 2};
        } else if (IsBox(i)) {
            go->transform()->SetPosition({p.x, p.y, 0});
            go->transform()->SetEulerAngles({0, 0, Turn(i)});
            go->AddComponent<BoxCollider2D>()->size = {3, 1};
        } else {
            go->transform()->SetPosition({p.x, p.y, 0});
            go->AddComponent<CircleCollider2D>()->radius = 1.5f;
        }
    }
    std::vector<FogOfWarUnit*> units;
    for (int u = 0; u < kUnits; ++u) {
        Vector2 p = Spot(u, 2);
        GameObject* go = GameObject::Create("Unit");
        go->transform()->SetPosition(solids ? Vector3{p.x, 0, p.y} : Vector3{p.x, p.y, 0});
        FogOfWarUnit* unit = go->AddComponent<FogOfWarUnit>();
        unit->radius = kSight;
        unit->lineOfSightMask = 1 << kWallLayer;
        units.push_back(unit);
    }
    return units;
}

void BM_FogSight2D(benchmark::State& state) {
    std::vector<FogOfWarUnit*> units = BuildScene(false);
    std::vector<Vector3> eyes;
    for (FogOfWarUnit* u : units) eyes.push_back(u->transform()->position());
    for (auto _ : state) {
        int blocked = 0;
        for (int u = 0; u < kUnits; ++u)
            blocked += !units[u]->CalculateLineOfSight(FogOfWarPhysics::Physics2D, eyes[u], FogOfWarPlane::XY).empty();
        benchmark::DoNotOptimize(blocked);
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
    Engine::Reset();
}

void BM_FogSight3D(benchmark::State& state) {
    std::vector<FogOfWarUnit*> units = BuildScene(true);
    std::vector<Vector3> eyes;
    for (FogOfWarUnit* u : units) eyes.push_back(u->transform()->position());
    for (auto _ : state) {
        int blocked = 0;
        for (int u = 0; u < kUnits; ++u)
            blocked += !units[u]->CalculateLineOfSight(FogOfWarPhysics::Physics3D, eyes[u], FogOfWarPlane::XZ).empty();
        benchmark::DoNotOptimize(blocked);
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
    Engine::Reset();
}

// Baselines. The directions are the units' own (clockwise from the plane's up), made beforehand.
std::vector<Vector2> Directions() {
    std::vector<Vector2> dirs;
    for (int r = 0; r < kRays; ++r) {
        float a = 2 * 3.14159265f * r / kRays;
        dirs.push_back({std::sin(a), std::cos(a)});
    }
    return dirs;
}

// A 2D shape as plain numbers: a circle (centre, radius) or a turned box (centre, cos and sin of
// its turn, half size).
struct Shape2D {
    bool box;
    Vector2 c;
    float cosA, sinA;
    Vector2 half;
    float r2;
};

std::vector<Shape2D> Shapes2D() {
    std::vector<Shape2D> shapes;
    for (int i = 0; i < kColliders; ++i) {
        Shape2D s{};
        s.box = IsBox(i);
        s.c = Spot(i, 1);
        s.cosA = std::cos(Turn(i) * kDegToRad);
        s.sinA = std::sin(Turn(i) * kDegToRad);
        s.half = {1.5f, 0.5f};
        s.r2 = 1.5f * 1.5f;
        shapes.push_back(s);
    }
    return shapes;
}

// Where the ray (in the box's own frame) enters the box of half size `half` along `axes` axes;
// 0 from inside (as 2D casts report), infinity when it misses.
template <int N>
float SlabEntry(const float* o, const float* d, const float* half) {
    float tNear = 0, tFar = std::numeric_limits<float>::infinity();
    for (int k = 0; k < N; ++k) {
        if (std::abs(d[k]) < 1e-12f) {
            if (std::abs(o[k]) > half[k]) return std::numeric_limits<float>::infinity();
            continue;
        }
        float inv = 1 / d[k];
        float t1 = (-half[k] - o[k]) * inv, t2 = (half[k] - o[k]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return std::numeric_limits<float>::infinity();
    }
    return tNear;
}

void BM_PlainShapes2D(benchmark::State& state) {
    std::vector<Shape2D> shapes = Shapes2D();
    std::vector<Vector2> dirs = Directions();
    std::vector<Vector2> eyes;
    for (int u = 0; u < kUnits; ++u) eyes.push_back(Spot(u, 2));
    std::vector<float> distances(kRays);
    for (auto _ : state) {
        int blocked = 0;
        for (Vector2 eye : eyes) {
            for (int r = 0; r < kRays; ++r) {
                Vector2 d = dirs[r];
                float best = kSight;
                for (const Shape2D& s : shapes) {
                    Vector2 f = eye - s.c;
                    if (s.box) {
                        // Into the box's frame: turn by minus its angle.
                        float o[2] = {s.cosA * f.x + s.sinA * f.y, -s.sinA * f.x + s.cosA * f.y};
                        float dl[2] = {s.cosA * d.x + s.sinA * d.y, -s.sinA * d.x + s.cosA * d.y};
                        float h[2] = {s.half.x, s.half.y};
                        best = std::min(best, SlabEntry<2>(o, dl, h));
                        continue;
                    }
                    best = std::min(best, bench_support::RayCircleEntry(f, d, s.r2));
                }
                distances[r] = best / kSight;
                blocked += best < kSight;
            }
        }
        benchmark::DoNotOptimize(blocked);
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
}

// A turned 3D box as plain numbers: its middle, its three unit axes and its half size.
struct Box3 {
    Vector3 c;
    Vector3 axes[3];
    float half[3];
};

void BM_PlainBoxes3D(benchmark::State& state) {
    std::vector<Box3> boxes;
    for (int i = 0; i < kColliders; ++i) {
        Vector2 p = Spot(i, 1);
        Quaternion q = Quaternion::Euler(0, Turn(i), 0);
        Vector3 size = IsBox(i) ? Vector3{3, 2, 1} : Vector3{2, 2, 2};
        boxes.push_back({{p.x, 0, p.y},
                         {q * Vector3{1, 0, 0}, q * Vector3{0, 1, 0}, q * Vector3{0, 0, 1}},
                         {size.x / 2, size.y / 2, size.z / 2}});
    }
    std::vector<Vector3> dirs;
    for (Vector2 d : Directions()) dirs.push_back({d.x, 0, d.y});
    std::vector<Vector3> eyes;
    for (int u = 0; u < kUnits; ++u) eyes.push_back({Spot(u, 2).x, 0, Spot(u, 2).y});
    std::vector<float> distances(kRays);
    for (auto _ : state) {
        int blocked = 0;
        for (Vector3 eye : eyes) {
            for (int r = 0; r < kRays; ++r) {
                Vector3 d = dirs[r];
                float best = kSight;
                for (const Box3& b : boxes) {
                    Vector3 f = eye - b.c;
                    float o[3], dl[3];
                    for (int k = 0; k < 3; ++k) {
                        o[k] = Vector3::Dot(f, b.axes[k]);
                        dl[k] = Vector3::Dot(d, b.axes[k]);
                    }
                    float t = SlabEntry<3>(o, dl, b.half);
                    if (t > 0 && t < best) best = t; // a 3D ray from inside never enters
                }
                distances[r] = best / kSight;
                blocked += best < kSight;
            }
        }
        benchmark::DoNotOptimize(blocked);
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
}

// Whole fog frames of the 2D scene on a 128 x 128 map: each frame is one complete pass, the casts of
// every unit and the drawing of its circle through its distances.
void BM_FogFrame2D(benchmark::State& state) {
    BuildScene(false);
    GameObject* go = GameObject::Create("Fog");
    FoW::FogOfWar* fow = go->AddComponent<FoW::FogOfWar>();
    fow->plane = FogOfWarPlane::XY;
    fow->physics = FogOfWarPhysics::Physics2D;
    fow->mapOffset = {50, 50};
    fow->maxMillisecondsPerFrame = 1e9; // the whole pass in one frame
    fow->Reinitialize();
    Loop::Step(1.0f / 30); // first frame: starts every component
    for (auto _ : state) Loop::Step(1.0f / 30);
    state.SetItemsProcessed(state.iterations() * kUnits * kRays);
    Engine::Reset();
}

} // namespace

BENCHMARK(BM_PlainShapes2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FogSight2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoxes3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FogSight3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FogFrame2D)->Unit(benchmark::kMillisecond);
