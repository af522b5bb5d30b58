#include "fog/FogOfWarDrawerSoftware.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarUtils.h"

namespace FoW {

using engine::Vector2;

namespace {

constexpr int kDirections = 256; // entries of a unit's line-of-sight array
constexpr float kDegreesToRadians = 0.0174533f;

} // namespace

void FogOfWarDrawerSoftware::OnInitialise() {
    size_t count = static_cast<size_t>(std::max(0, _map.pixelCount));
    if (!_values || _valuesLength != count) {
        _values = std::make_unique<uint8_t[]>(count); // zero-filled
        _lastValues = std::make_unique<uint8_t[]>(count);
        _valuesLength = count;
    }
    _filterMode = _map.filterMode;
}

void FogOfWarDrawerSoftware::SetRecord(bool value) {
    FogOfWarDrawer::SetRecord(value);
    if (value && _valuesLength) std::memcpy(_lastValues.get(), _values.get(), _valuesLength);
}

void FogOfWarDrawerSoftware::Clear(uint8_t value) {
    if (_valuesLength) std::memset(_values.get(), value, _valuesLength);
}

void FogOfWarDrawerSoftware::Fade(int to, int amount) {
    if (amount <= 0) return;
    // Written so the compiler can vectorise it: a cell below `to` becomes min(cell + amount, to).
    int limit = std::clamp(to, 0, 255);
    int step = std::min(amount, 255);
    uint8_t* cells = _values.get();
    for (size_t i = 0; i < _valuesLength; ++i) {
        int v = cells[i];
        int raised = std::min(v + step, limit);
        cells[i] = static_cast<uint8_t>(v < limit ? raised : v);
    }
}

void FogOfWarDrawerSoftware::GetValues(std::span<uint8_t> outvalues) {
    size_t count = std::min(outvalues.size(), _valuesLength);
    if (count) std::memcpy(outvalues.data(), _values.get(), count);
}

bool FogOfWarDrawerSoftware::SetValues(std::span<const uint8_t> values) {
    if (values.size() < _valuesLength) return false;
    if (_valuesLength) std::memcpy(_values.get(), values.data(), _valuesLength);
    return true;
}

void FogOfWarDrawerSoftware::Unfog(int x, int y, uint8_t v, bool force) {
    size_t i = static_cast<size_t>(y) * _map.resolution.x + x;
    if (force)
        _values[i] = _lastValues[i];
    else if (_values[i] > v)
        _values[i] = v;
}

void FogOfWarDrawerSoftware::Unfog(engine::Rect rect) {
    int xMin = std::max(0, static_cast<int>(rect.xMin()));
    int yMin = std::max(0, static_cast<int>(rect.yMin()));
    int xMax = std::min(_map.resolution.x, static_cast<int>(rect.xMax()));
    int yMax = std::min(_map.resolution.y, static_cast<int>(rect.yMax()));
    for (int y = yMin; y < yMax; ++y)
        if (xMax > xMin) std::memset(_values.get() + static_cast<size_t>(y) * _map.resolution.x + xMin, 0, xMax - xMin);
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
        d = los[static_cast<size_t>(((RoundToInt(a) % n) + n) % n)];
    } else {
        int i = static_cast<int>(std::floor(a));
        float t = a - i;
        float d0 = los[static_cast<size_t>(((i % n) + n) % n)];
        float d1 = los[static_cast<size_t>((((i + 1) % n) + n) % n)];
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
    // A unit's array always matches its radius; guard against a shape whose radius changed after.
    if (index >= shape.visibleCells.size()) return true;
    return shape.visibleCells[index];
}

uint8_t FogOfWarDrawerSoftware::SampleTexture(const engine::Texture& texture, float u, float v) const {
    if (_map.multithreaded) return 0;
    engine::Color c =
        _filterMode == engine::FilterMode::Point ? texture.GetPixelPoint(u, v) : texture.GetPixelBilinear(u, v);
    float fog = (1 - engine::Mathf::Clamp01(c.r)) * 255;
    return static_cast<uint8_t>(fog);
}

void FogOfWarDrawerSoftware::DrawCircle(const FogOfWarShapeCircle& shape) {
    int r = RoundToInt(shape.radius * _map.pixelSize);
    // A unit without range sees nothing (the bounds would otherwise still cover one cell).
    if (!(shape.radius > 0) || r <= 0) return;
    DrawInfo info = MakeDrawInfo(shape, static_cast<float>(r), static_cast<float>(r));
    float threshold = 1 - shape.angle / 90.0f;
    bool useAngle = threshold > -0.99f;
    bool cellBased = shape.hasVisibleCells();
    bool lineOfSight = shape.hasLineOfSight();
    float radiusCells = _map.pixelSize * shape.radius;
    float invRadius = 1.0f / radiusCells;
    int rSqr = r * r;
    int width = _map.resolution.x;
    uint8_t* cells = _values.get();
    const uint8_t* last = _lastValues.get();

    // Falloff values depend only on the squared cell distance, which is an integer below r^2 for
    // whole-cell centres only when the centre is on a cell; it is not in general, so compute per cell.
    for (int y = info.yMin; y <= info.yMax; ++y) {
        float dy = y - info.fogCenterPos.y;
        int xStart = info.xMin;
        int xEnd = info.xMax;
        if (!cellBased) {
            // The row's span of |d|^2 < r^2, found from the row's distance instead of testing each cell;
            // the per-cell test below stays the final word at the span's ends.
            float rem = rSqr - dy * dy;
            if (rem <= 0) continue;
            float half = std::sqrt(rem);
            xStart = std::max(xStart, static_cast<int>(std::floor(info.fogCenterPos.x - half)));
            xEnd = std::min(xEnd, static_cast<int>(std::ceil(info.fogCenterPos.x + half)));
        }
        uint8_t* row = cells + static_cast<size_t>(y) * width;
        for (int x = xStart; x <= xEnd; ++x) {
            float dx = x - info.fogCenterPos.x;
            float sqr = dx * dx + dy * dy;
            if (!cellBased && !(sqr < rSqr)) continue;
            float dist = std::sqrt(sqr);
            if (useAngle) {
                // dot(normalize(d), forward); a zero d normalizes to zero and gives 0.
                float dot = dist > 1e-5f ? (dx * info.fogForward.x + dy * info.fogForward.y) / dist : 0.0f;
                if (!(dot > threshold)) continue;
            }
            if (lineOfSight || cellBased) {
                Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
                if (!LineOfSightCanSee(shape, eyeOffset.ToVector2(), radiusCells)) continue;
                if (!LineOfSightCanSeeCell(shape, eyeOffset)) continue;
            }
            uint8_t v = shape.GetFalloff(dist * invRadius);
            if (shape.force)
                row[x] = last[static_cast<size_t>(y) * width + x];
            else if (row[x] > v)
                row[x] = v;
        }
    }
}

void FogOfWarDrawerSoftware::DrawBox(const FogOfWarShapeBox& shape) {
    float r = shape.radius * _map.pixelSize;
    if (!(r > 0)) return;
    DrawInfo info = MakeDrawInfo(shape, r, r);
    bool checks = shape.hasLineOfSight() || shape.hasVisibleCells();
    int width = _map.resolution.x;
    for (int y = info.yMin; y <= info.yMax; ++y) {
        uint8_t* row = _values.get() + static_cast<size_t>(y) * width;
        if (!checks) {
            if (info.xMax >= info.xMin) std::memset(row + info.xMin, 0, info.xMax - info.xMin + 1);
            continue;
        }
        for (int x = info.xMin; x <= info.xMax; ++x) {
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (LineOfSightCanSee(shape, eyeOffset.ToVector2(), r) && LineOfSightCanSeeCell(shape, eyeOffset))
                row[x] = 0;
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
    if (!(r > 0)) return;
    DrawInfo info = MakeDrawInfo(shape, r, r);
    for (int y = info.yMin; y <= info.yMax; ++y) {
        float v = engine::Mathf::InverseLerp(static_cast<float>(info.yMin), static_cast<float>(info.yMax),
                                             static_cast<float>(y));
        for (int x = info.xMin; x <= info.xMax; ++x) {
            Vector2i eyeOffset{x - info.fogEyePos.x, y - info.fogEyePos.y};
            if (!LineOfSightCanSee(shape, eyeOffset.ToVector2(), r) || !LineOfSightCanSeeCell(shape, eyeOffset))
                continue;
            float u = engine::Mathf::InverseLerp(static_cast<float>(info.xMin), static_cast<float>(info.xMax),
                                                 static_cast<float>(x));
            Unfog(x, y, SampleTexture(*shape.texture, u, v), false);
        }
    }
}

void FogOfWarDrawerSoftware::DrawRotatedTexture(const FogOfWarShapeTexture& shape) {
    if (!shape.texture) return;
    float base = shape.radius * _map.pixelSize;
    if (!(base > 0)) return;
    float bigR = std::sqrt(2.0f) * shape.radius * _map.pixelSize; // the half diagonal of the stamp
    float scale = bigR / base;
    DrawInfo info = MakeDrawInfo(shape, bigR, bigR);
    float cosA = std::cos(info.forwardAngle);
    float sinA = std::sin(info.forwardAngle);
    for (int y = info.yMin; y <= info.yMax; ++y) {
        float dv = engine::Mathf::InverseLerp(static_cast<float>(info.yMin), static_cast<float>(info.yMax),
                                              static_cast<float>(y)) -
                   0.5f;
        for (int x = info.xMin; x <= info.xMax; ++x) {
            float du = engine::Mathf::InverseLerp(static_cast<float>(info.xMin), static_cast<float>(info.xMax),
                                                  static_cast<float>(x)) -
                       0.5f;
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
