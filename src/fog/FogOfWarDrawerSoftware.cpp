#include "fog/FogOfWarDrawerSoftware.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarUtils.h"

namespace FoW {

using engine::Vector2;

static_assert(std::endian::native == std::endian::little, "cell lanes are laid out little-endian in their words");

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kAllLanes = ~0ull;

// The byte-wise unsigned minimum of two words.
inline uint64_t ByteMin(uint64_t a, uint64_t b) {
    // Per lane: the high bit of d is set where a's low seven bits are >= b's (no borrow crosses lanes).
    uint64_t d = (a | kHigh) - (b & ~kHigh);
    uint64_t less = ((~a & b) | (~(a ^ b) & ~d)) & kHigh; // a < b
    uint64_t pick = (less >> 7) * 0xFF;
    return (a & pick) | (b & ~pick);
}

inline uint64_t LaneMask(size_t from, size_t to) { // lanes [from, to) of a word, 0 <= from < to <= 8
    uint64_t upper = to >= 8 ? kAllLanes : ((1ull << (8 * to)) - 1);
    return upper & ~((1ull << (8 * from)) - 1);
}

// Lowers every lane of the word to the lane of `targets` where that is lower (0xFF lanes: unchanged).
inline void LowerWord(uint64_t& word, uint64_t targets) {
    std::atomic_ref<uint64_t> cell(word);
    uint64_t old = cell.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t lowered = ByteMin(old, targets);
        if (lowered == old || cell.compare_exchange_weak(old, lowered, std::memory_order_relaxed)) return;
    }
}

// Replaces the lanes of `mask` with those of `restored`.
inline void RestoreWord(uint64_t& word, uint64_t mask, uint64_t restored) {
    std::atomic_ref<uint64_t> cell(word);
    uint64_t old = cell.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t replaced = (old & ~mask) | (restored & mask);
        if (replaced == old || cell.compare_exchange_weak(old, replaced, std::memory_order_relaxed)) return;
    }
}

inline int Wrap(int i, int n) { return ((i % n) + n) % n; }

} // namespace

void FogOfWarDrawerSoftware::OnInitialise() {
    size_t count = static_cast<size_t>(std::max(0, _map.pixelCount));
    if (!_values || _valuesLength != count) {
        size_t words = (count + 7) / 8;
        _values = std::make_unique<uint64_t[]>(std::max<size_t>(words, 1)); // zero-filled
        _lastValues = std::make_unique<uint8_t[]>(std::max<size_t>(words * 8, 1));
        _valuesLength = count;
    }
    _filterMode = _map.filterMode;
}

void FogOfWarDrawerSoftware::SetRecord(bool value) {
    FogOfWarDrawer::SetRecord(value);
    if (value && _valuesLength) std::memcpy(_lastValues.get(), cells(), _valuesLength);
}

void FogOfWarDrawerSoftware::Clear(uint8_t value) {
    if (_valuesLength) std::memset(cells(), value, _valuesLength);
}

void FogOfWarDrawerSoftware::Fade(int to, int amount) {
    if (amount <= 0 || !_valuesLength) return;
    // A cell below `to` becomes min(cell + amount, to); written branch-free so it vectorises.
    uint8_t limit = static_cast<uint8_t>(std::clamp(to, 0, 255));
    uint8_t step = static_cast<uint8_t>(std::min(amount, 255));
    uint8_t* c = cells();
    for (size_t i = 0; i < _valuesLength; ++i) {
        uint8_t v = c[i];
        uint8_t room = static_cast<uint8_t>(limit - v); // meaningful only when v < limit
        uint8_t raised = static_cast<uint8_t>(v + (room < step ? room : step));
        c[i] = v < limit ? raised : v;
    }
}

void FogOfWarDrawerSoftware::GetValues(std::span<uint8_t> outvalues) {
    size_t count = std::min(outvalues.size(), _valuesLength);
    if (count) std::memcpy(outvalues.data(), cells(), count);
}

bool FogOfWarDrawerSoftware::SetValues(std::span<const uint8_t> values) {
    if (values.size() < _valuesLength) return false;
    if (_valuesLength) std::memcpy(cells(), values.data(), _valuesLength);
    return true;
}

void FogOfWarDrawerSoftware::LowerRun(int y, int x0, int x1, uint8_t value) {
    if (x1 < x0) return;
    size_t i = static_cast<size_t>(y) * _map.resolution.x + x0;
    size_t end = static_cast<size_t>(y) * _map.resolution.x + x1 + 1;
    uint64_t repeated = 0x0101010101010101ull * value;
    while (i < end) {
        size_t w = i >> 3;
        size_t wEnd = std::min(end, (w + 1) << 3);
        uint64_t mask = LaneMask(i & 7, wEnd - (w << 3));
        if (value == 0) {
            // Lowering to 0 clears the lanes whatever they held.
            std::atomic_ref<uint64_t> cell(_values[w]);
            if (mask == kAllLanes)
                cell.store(0, std::memory_order_relaxed);
            else
                cell.fetch_and(~mask, std::memory_order_relaxed);
        } else {
            LowerWord(_values[w], (repeated & mask) | ~mask);
        }
        i = wEnd;
    }
}

void FogOfWarDrawerSoftware::Unfog(int x, int y, uint8_t v, bool force) {
    size_t i = static_cast<size_t>(y) * _map.resolution.x + x;
    size_t lane = i & 7;
    uint64_t mask = 0xFFull << (8 * lane);
    if (force)
        RestoreWord(_values[i >> 3], mask, static_cast<uint64_t>(_lastValues[i]) << (8 * lane));
    else
        LowerWord(_values[i >> 3], ~mask | (static_cast<uint64_t>(v) << (8 * lane)));
}

void FogOfWarDrawerSoftware::Unfog(engine::Rect rect) {
    int xMin = std::max(0, static_cast<int>(rect.xMin()));
    int yMin = std::max(0, static_cast<int>(rect.yMin()));
    int xMax = std::min(_map.resolution.x, static_cast<int>(rect.xMax()));
    int yMax = std::min(_map.resolution.y, static_cast<int>(rect.yMax()));
    for (int y = yMin; y < yMax; ++y) LowerRun(y, xMin, xMax - 1, 0);
}

FogOfWarDrawerSoftware::DrawInfo FogOfWarDrawerSoftware::MakeDrawInfo(const FogOfWarShape& shape, float xradius,
                                                                      float yradius) const {
    DrawInfo info;
    info.fogForward = shape.foward;
    info.forwardAngle = FogOfWarUtils::ClockwiseAngle(Vector2::up, info.fogForward) * kDegreesToRadians;
    float sinA = std::sin(info.forwardAngle);
    float cosA = std::cos(info.forwardAngle);
    Vector2 turned{cosA * shape.offset.x + sinA * shape.offset.y, -sinA * shape.offset.x + cosA * shape.offset.y};

    Vector2 eyePlane = FogOfWarConversion::WorldToFogPlane(shape.eyePosition, _map.plane);
    info.fogCenterPos = FogOfWarConversion::WorldToFog(eyePlane + turned, _map.offset, _map.resolution, _map.size);
    int maxX = _map.resolution.x - 1;
    int maxY = _map.resolution.y - 1;
    if (!shape.hasVisibleCells()) {
        info.fogEyePos = Vector2i(FogOfWarConversion::WorldToFog(eyePlane, _map.offset, _map.resolution, _map.size));
        info.xMin = std::max(0, RoundToInt(info.fogCenterPos.x - xradius));
        info.xMax = std::min(maxX, RoundToInt(info.fogCenterPos.x + xradius));
        info.yMin = std::max(0, RoundToInt(info.fogCenterPos.y - yradius));
        info.yMax = std::min(maxY, RoundToInt(info.fogCenterPos.y + yradius));
    } else {
        // Cell-based units see whole cells around the cell of their eye.
        info.fogCenterPos = FogOfWarConversion::SnapToNearestFogPixel(info.fogCenterPos);
        Vector2 eyeWorld{shape.eyePosition.x, shape.eyePosition.y};
        info.fogEyePos = Vector2i(FogOfWarConversion::SnapToNearestFogPixel(
            FogOfWarConversion::WorldToFog(eyeWorld, _map.offset, _map.resolution, _map.size)));
        int cx = RoundToInt(info.fogCenterPos.x);
        int cy = RoundToInt(info.fogCenterPos.y);
        int rx = RoundToInt(xradius);
        int ry = RoundToInt(yradius);
        info.xMin = std::max(0, cx - rx);
        info.xMax = std::min(maxX, cx + rx);
        info.yMin = std::max(0, cy - ry);
        info.yMax = std::min(maxY, cy + ry);
    }
    return info;
}

bool FogOfWarDrawerSoftware::LineOfSightCanSee(const FogOfWarShape& shape, Vector2 offset, float fogradius) const {
    if (!shape.hasLineOfSight()) return true;
    const std::span<const float> los = shape.lineOfSight;
    int n = static_cast<int>(los.size());
    float a = FogOfWarUtils::ClockwiseAngle(Vector2::up, offset) * n / 360.0f;
    if (a < 0) a += n;
    float d;
    if (_filterMode == engine::FilterMode::Point) {
        d = los[static_cast<size_t>(Wrap(RoundToInt(a), n))];
    } else {
        int i = static_cast<int>(std::floor(a));
        float t = a - i;
        float d0 = los[static_cast<size_t>(Wrap(i, n))];
        float d1 = los[static_cast<size_t>(Wrap(i + 1, n))];
        d = d0 + (d1 - d0) * t;
    }
    float reach = d * fogradius;
    return offset.x * offset.x + offset.y * offset.y < reach * reach;
}

bool FogOfWarDrawerSoftware::LineOfSightCanSeeCell(const FogOfWarShape& shape, Vector2i offset) const {
    if (!shape.hasVisibleCells()) return true;
    int k = RoundToInt(shape.radius);
    int side = 2 * k + 1;
    int cx = k + offset.x;
    int cy = k + offset.y;
    if (cx < 0 || cx >= side || cy < 0 || cy >= side) return true;
    size_t index = static_cast<size_t>(cy) * side + cx;
    // A unit's array matches its radius when it is made; a radius changed since reads as visible.
    if (index >= shape.visibleCells.size()) return true;
    return shape.visibleCells[index];
}

uint8_t FogOfWarDrawerSoftware::SampleTexture(const engine::Texture& texture, float u, float v) const {
    if (_map.multithreaded) return 0;
    engine::Color c =
        _filterMode == engine::FilterMode::Point ? texture.GetPixelPoint(u, v) : texture.GetPixelBilinear(u, v);
    return static_cast<uint8_t>((1 - engine::Mathf::Clamp01(c.r)) * 255);
}

void FogOfWarDrawerSoftware::DrawCircle(const FogOfWarShapeCircle& shape) {
    int r = RoundToInt(shape.radius * _map.pixelSize);
    // Without range nothing is seen (the bounds of a zero radius would still cover a cell).
    if (!(shape.radius > 0) || r <= 0 || !_valuesLength) return;
    DrawInfo info = MakeDrawInfo(shape, static_cast<float>(r), static_cast<float>(r));
    float threshold = 1 - shape.angle / 90.0f;
    bool useAngle = threshold > -0.99f;
    bool cellBased = shape.hasVisibleCells();
    bool perCellTests = useAngle || cellBased || shape.hasLineOfSight() || shape.force;
    float radiusCells = _map.pixelSize * shape.radius;
    float rSqr = static_cast<float>(r * r);
    float cx = info.fogCenterPos.x;

    for (int y = info.yMin; y <= info.yMax; ++y) {
        float dy = y - info.fogCenterPos.y;
        float dy2 = dy * dy;
        auto inside = [&](int x) {
            float dx = x - cx;
            return dx * dx + dy2 < rSqr;
        };
        int xs = info.xMin;
        int xe = info.xMax;
        if (!cellBased) {
            // The row's run of cells with |d|^2 < r^2: estimated from the row's distance, then settled
            // with the exact per-cell test (which grows with |dx|, so the run has no gaps).
            float rem = rSqr - dy2;
            if (rem <= 0) continue;
            float half = std::sqrt(rem);
            xs = std::max(xs, static_cast<int>(std::floor(cx - half)));
            xe = std::min(xe, static_cast<int>(std::ceil(cx + half)));
            while (xs <= xe && !inside(xs)) ++xs;
            while (xe >= xs && !inside(xe)) --xe;
            while (xs > info.xMin && inside(xs - 1)) --xs;
            while (xe < info.xMax && inside(xe + 1)) ++xe;
            if (xs > xe) continue;
        }
        auto valueAt = [&](int x) {
            float dx = x - cx;
            return shape.GetFalloff(std::sqrt(dx * dx + dy2) / radiusCells);
        };

        if (!perCellTests) {
            // The inner run (normalized distance below innerRadius) is drawn with `falloff` as one
            // run; the rim on either side rises towards 255 cell by cell.
            auto innerAt = [&](int x) {
                float dx = x - cx;
                return std::sqrt(dx * dx + dy2) / radiusCells < shape.innerRadius;
            };
            float reach = shape.innerRadius * radiusCells;
            float innerRem = reach * reach - dy2;
            int il = xe + 1, ir = xe;
            if (innerRem > 0) {
                float h = std::sqrt(innerRem);
                il = std::clamp(static_cast<int>(std::floor(cx - h)), xs, xe + 1);
                ir = std::clamp(static_cast<int>(std::ceil(cx + h)), xs - 1, xe);
                while (il <= ir && !innerAt(il)) ++il;
                while (ir >= il && !innerAt(ir)) --ir;
                if (il <= ir) {
                    while (il > xs && innerAt(il - 1)) --il;
                    while (ir < xe && innerAt(ir + 1)) ++ir;
                }
            }
            if (il > ir) { // no inner cells on this row
                for (int x = xs; x <= xe; ++x) Unfog(x, y, valueAt(x), false);
                continue;
            }
            for (int x = xs; x < il; ++x) Unfog(x, y, valueAt(x), false);
            LowerRun(y, il, ir, shape.falloff);
            for (int x = ir + 1; x <= xe; ++x) Unfog(x, y, valueAt(x), false);
            continue;
        }

        for (int x = xs; x <= xe; ++x) {
            float dx = x - cx;
            if (useAngle) {
                // dot(normalize(d), forward); the centre itself normalizes to zero.
                Vector2 n = Vector2{dx, dy}.normalized();
                if (!(n.x * info.fogForward.x + n.y * info.fogForward.y > threshold)) continue;
            }
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (!LineOfSightCanSee(shape, eyeOffset.ToVector2(), radiusCells)) continue;
            if (!LineOfSightCanSeeCell(shape, eyeOffset)) continue;
            Unfog(x, y, valueAt(x), shape.force);
        }
    }
}

void FogOfWarDrawerSoftware::DrawBox(const FogOfWarShapeBox& shape) {
    float r = shape.radius * _map.pixelSize;
    if (!(r > 0) || !_valuesLength) return;
    DrawInfo info = MakeDrawInfo(shape, r, r);
    bool checks = shape.hasLineOfSight() || shape.hasVisibleCells();
    for (int y = info.yMin; y <= info.yMax; ++y) {
        if (!checks) {
            LowerRun(y, info.xMin, info.xMax, 0);
            continue;
        }
        for (int x = info.xMin; x <= info.xMax; ++x) {
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (LineOfSightCanSee(shape, eyeOffset.ToVector2(), r) && LineOfSightCanSeeCell(shape, eyeOffset))
                Unfog(x, y, 0, false);
        }
    }
}

void FogOfWarDrawerSoftware::DrawTexture(const FogOfWarShapeTexture& shape) {
    if (!shape.texture) return;
    if (shape.rotateToForward) {
        DrawRotatedTexture(shape);
        return;
    }
    float r = shape.radius * _map.pixelSize;
    if (!(r > 0) || !_valuesLength) return;
    DrawInfo info = MakeDrawInfo(shape, r, r);
    auto inv = [](int lo, int hi, int v) {
        return engine::Mathf::InverseLerp(static_cast<float>(lo), static_cast<float>(hi), static_cast<float>(v));
    };
    for (int y = info.yMin; y <= info.yMax; ++y) {
        float v = inv(info.yMin, info.yMax, y);
        for (int x = info.xMin; x <= info.xMax; ++x) {
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (!LineOfSightCanSee(shape, eyeOffset.ToVector2(), r) || !LineOfSightCanSeeCell(shape, eyeOffset))
                continue;
            Unfog(x, y, SampleTexture(*shape.texture, inv(info.xMin, info.xMax, x), v), false);
        }
    }
}

void FogOfWarDrawerSoftware::DrawRotatedTexture(const FogOfWarShapeTexture& shape) {
    if (!shape.texture) return;
    float base = shape.radius * _map.pixelSize;
    if (!(base > 0) || !_valuesLength) return;
    // The half diagonal, so the turned stamp fits in the bounds.
    float bigR = std::sqrt(2 * shape.radius * shape.radius) * _map.pixelSize;
    float scale = bigR / base;
    DrawInfo info = MakeDrawInfo(shape, bigR, bigR);
    float cosA = std::cos(info.forwardAngle);
    float sinA = std::sin(info.forwardAngle);
    auto inv = [](int lo, int hi, int v) {
        return engine::Mathf::InverseLerp(static_cast<float>(lo), static_cast<float>(hi), static_cast<float>(v));
    };
    for (int y = info.yMin; y <= info.yMax; ++y) {
        float dv = inv(info.yMin, info.yMax, y) - 0.5f;
        for (int x = info.xMin; x <= info.xMax; ++x) {
            float du = inv(info.xMin, info.xMax, x) - 0.5f;
            float u = scale * (cosA * du - sinA * dv) + 0.5f;
            float v = scale * (sinA * du + cosA * dv) + 0.5f;
            if (u < 0 || u > 1 || v < 0 || v > 1) continue;
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (!LineOfSightCanSee(shape, eyeOffset.ToVector2(), bigR) || !LineOfSightCanSeeCell(shape, eyeOffset))
                continue;
            Unfog(x, y, SampleTexture(*shape.texture, u, v), false);
        }
    }
}

} // namespace FoW
