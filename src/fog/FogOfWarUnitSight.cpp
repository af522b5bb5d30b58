// Line of sight of fog units: how far the unit sees in each of kLineOfSightDirections directions
// (fractions of its radius), or, for cell-based units, which cells around it it sees. Built from
// physics ray casts, so main thread only; the drawer reads the results, possibly on a worker.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarUnit.h"

namespace FoW {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kDirections = FogOfWarUnit::kLineOfSightDirections;

// The directions of `count` rays: `start` turned clockwise about `axis` by i / count of a full turn
// for ray i. Every unit of a map casts the same set each pass, so the last few sets are kept.
const std::vector<Vector3>& RayDirections(int count, Vector3 axis, Vector3 start) {
    struct Set {
        int count = -1;
        Vector3 axis, start;
        std::vector<Vector3> directions;
    };
    static thread_local std::array<Set, 4> sets;
    static thread_local size_t next = 0;
    auto same = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (const Set& s : sets)
        if (s.count == count && same(s.axis, axis) && same(s.start, start)) return s.directions;
    Set& s = sets[next];
    next = (next + 1) % sets.size();
    s.count = count;
    s.axis = axis;
    s.start = start;
    s.directions.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        s.directions[static_cast<size_t>(i)] =
            Quaternion::AngleAxis(360.0f * static_cast<float>(i) / static_cast<float>(count), axis) * start;
    return s.directions;
}

// What one ray leaves in the distances array: the seen share of the radius, counting the
// penetration as seen; 1 when the ray got (nearly) all the way.
bool StoreRay(bool hit, float hitDistance, float radius, float penetration, float& entry) {
    if (hit) {
        float d = (hitDistance + penetration) / radius;
        if (d < 1) {
            entry = d;
            return true;
        }
    }
    entry = 1;
    return false;
}

} // namespace

std::span<const float> FogOfWarUnit::CalculateLineOfSight(FogOfWarPhysics physicsmode, Vector3 eyepos,
                                                          FogOfWarPlane plane) {
    if (lineOfSightMask == 0) return {};
    if (_distances.size() != kDirections) _distances.assign(kDirections, 1.0f);

    bool blocked = false;
    if (physicsmode == FogOfWarPhysics::Physics2D) {
        blocked =
            CalculateLineOfSight2D({eyepos.x, eyepos.y}, radius, lineOfSightPenetration, lineOfSightMask, _distances);
    } else if (plane == FogOfWarPlane::XY) {
        blocked = CalculateLineOfSight3D(eyepos, radius, lineOfSightPenetration, lineOfSightMask, _distances,
                                         {0, 0, -1}, {0, 1, 0});
    } else if (plane == FogOfWarPlane::XZ) {
        blocked = CalculateLineOfSight3D(eyepos, radius, lineOfSightPenetration, lineOfSightMask, _distances, {0, 1, 0},
                                         {0, 0, 1});
    } else {
        return {}; // no 3D line of sight on YZ
    }
    // An unobstructed unit hands over nothing, so its shape is drawn without per-cell lookups.
    if (!blocked) return {};
    return _distances;
}

bool FogOfWarUnit::CalculateLineOfSight2D(Vector2 eye, float radius, float penetration, int layermask,
                                          std::span<float> distances) {
    bool blocked = false;
    int n = static_cast<int>(distances.size());
    const std::vector<Vector3>& directions = RayDirections(n, {0, 0, -1}, {0, 1, 0});
    for (int i = 0; i < n; ++i) {
        Vector3 dir = directions[static_cast<size_t>(i)];
        engine::RaycastHit2D hit = engine::Physics2D::Raycast(eye, {dir.x, dir.y}, radius, layermask);
        blocked |= StoreRay(static_cast<bool>(hit), hit.distance, radius, penetration, distances[i]);
    }
    return blocked;
}

bool FogOfWarUnit::CalculateLineOfSight3D(Vector3 eye, float radius, float penetration, int layermask,
                                          std::span<float> distances, Vector3 up, Vector3 forward) {
    bool blocked = false;
    int n = static_cast<int>(distances.size());
    const std::vector<Vector3>& directions = RayDirections(n, up, forward);
    for (int i = 0; i < n; ++i) {
        engine::RaycastHit hit = engine::Physics::Raycast(eye, directions[static_cast<size_t>(i)], radius, layermask);
        blocked |= StoreRay(static_cast<bool>(hit), hit.distance, radius, penetration, distances[i]);
    }
    return blocked;
}

std::span<const bool> FogOfWarUnit::CalculateLineOfSightCells(FogOfWar& fow, FogOfWarPhysics physicsmode,
                                                              Vector3 eyepos) {
    if (physicsmode == FogOfWarPhysics::Physics3D) {
        engine::Log::Warning("Physics3D is not supported with cells!");
        return {};
    }

    int k = RoundToInt(radius);
    if (k < 0) return {}; // a negative radius sees no cell at all
    int side = 2 * k + 1;
    size_t length = static_cast<size_t>(side) * static_cast<size_t>(side);
    if (_visibleCellsLength != length) {
        _visibleCells = std::make_unique<bool[]>(length);
        _visibleCellsLength = length;
    }

    Vector2i resolution = fow.mapResolution;
    float size = fow.mapSize;
    // Each cell is tested at a point half a (slightly enlarged) cell nearer the eye, so a wall that
    // only clips a cell's far corner does not hide it.
    Vector2 pad{resolution.x * 1.1f / size, resolution.y * 1.1f / size};
    Vector2 eye = FogOfWarConversion::SnapWorldPositionToNearestFogPixel(&fow, {eyepos.x, eyepos.y}, fow.mapOffset,
                                                                         resolution, size);

    bool* cells = _visibleCells.get();
    for (int cy = -k; cy <= k; ++cy) {
        for (int cx = -k; cx <= k; ++cx) {
            float px = cx - pad.x * Sign(static_cast<float>(cx)) * 0.5f;
            float py = cy - pad.y * Sign(static_cast<float>(cy)) * 0.5f;
            Vector2 w{px * size / resolution.x, py * size / resolution.y};
            float reach = w.magnitude();
            bool visible = false;
            if (reach <= radius) {
                float length = std::max(reach - lineOfSightPenetration, 0.00001f);
                visible = !engine::Physics2D::Raycast(eye, w, length, lineOfSightMask);
            }
            cells[(cy + k) * side + (cx + k)] = visible;
        }
    }
    return {cells, length};
}

float FogOfWarUnit::Sign(float v) {
    if (engine::Mathf::Approximately(v, 0)) return 0;
    return v > 0 ? 1.0f : -1.0f;
}

} // namespace FoW
