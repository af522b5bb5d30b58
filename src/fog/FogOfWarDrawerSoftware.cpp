#include "fog/FogOfWarDrawerSoftware.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FOW_FADE_AVX2 1
#endif
#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// Floor, ceiling and the fog's rounding (halves to even, as RoundToInt) of values well inside the int
// range, by truncation: without SSE4.1 the library's floor is a call, which the circle pays per row.
inline int FloorInt(float v) {
    int t = static_cast<int>(v);
    return t - (static_cast<float>(t) > v);
}
inline int CeilInt(float v) {
    int t = static_cast<int>(v);
    return t + (static_cast<float>(t) < v);
}
inline int RoundCell(float v) {
    int base = FloorInt(v);
    float fraction = v - static_cast<float>(base);
    if (fraction > 0.5f) return base + 1;
    if (fraction < 0.5f) return base;
    return (base & 1) ? base + 1 : base;
}

// Sets n > 0 bytes to v with a few overlapping word stores: a circle's rows are a dozen bytes or
// so, where a call to memset costs more than the stores.
inline void FillBytes(uint8_t* p, size_t n, uint8_t v) {
    if (n > 64) {
        std::memset(p, v, n);
        return;
    }
    if (n >= 16) {
        uint64_t w[2] = {0x0101010101010101ull * v, 0x0101010101010101ull * v};
        for (size_t k = 0; k + 16 < n; k += 16) std::memcpy(p + k, w, 16);
        std::memcpy(p + n - 16, w, 16);
    } else if (n >= 8) {
        uint64_t w = 0x0101010101010101ull * v;
        for (size_t k = 0; k + 8 < n; k += 8) std::memcpy(p + k, &w, 8);
        std::memcpy(p + n - 8, &w, 8);
    } else if (n >= 4) {
        uint32_t w = 0x01010101u * v;
        std::memcpy(p, &w, 4);
        std::memcpy(p + n - 4, &w, 4);
    } else {
        p[0] = v;
        p[n / 2] = v;
        p[n - 1] = v;
    }
}

// Sizes and positions in cells beyond these are far outside any grid; keeping them below the int
// range keeps the rounding defined (a unit at an absurd position or with an absurd radius).
constexpr float kFarCells = 1e8f;
constexpr float kMaxRadiusCells = 1e7f;
inline bool Reasonable(float v) { return std::isfinite(v) && std::fabs(v) < kFarCells; }
inline float CapRadius(float cells) { return cells < kMaxRadiusCells ? cells : kMaxRadiusCells; }

#if FOW_FADE_AVX2
// The fade over 32 cells at a time, on processors that have AVX2 (checked once at run time).
__attribute__((target("avx2"))) size_t FadeAvx2(uint8_t* c, size_t length, uint8_t step, uint8_t limit) {
    const __m256i vStep = _mm256_set1_epi8(static_cast<char>(step));
    const __m256i vLimit = _mm256_set1_epi8(static_cast<char>(limit));
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        __m256i capped = _mm256_min_epu8(_mm256_adds_epu8(v, vStep), vLimit);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i), _mm256_max_epu8(v, capped));
    }
    return i;
}

size_t FadeSse2(uint8_t* c, size_t length, uint8_t step, uint8_t limit) {
    const __m128i vStep = _mm_set1_epi8(static_cast<char>(step));
    const __m128i vLimit = _mm_set1_epi8(static_cast<char>(limit));
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        __m128i capped = _mm_min_epu8(_mm_adds_epu8(v, vStep), vLimit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_max_epu8(v, capped));
    }
    return i;
}

const bool kHasAvx2 = [] {
    __builtin_cpu_init(); // may run before the feature table is set up otherwise
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The run [first, last] of row y's cells within the bounds with |d|^2 < r^2, the exact float test
// per cell; first > last when there is none. The test grows with |dx|, so the run has no gaps. It is
// estimated from the row's distance and settled with the cell test next to each estimated end.
inline void CircleRowRun(int y, const FogOfWarDrawerSoftware::DrawInfo& info, float rSqr, int& first, int& last) {
    const float cx = info.fogCenterPos.x;
    const float dy = y - info.fogCenterPos.y;
    const float dy2 = dy * dy;
    auto inside = [&](int x) {
        float dx = x - cx;
        return dx * dx + dy2 < rSqr;
    };
    float rem = rSqr - dy2;
    if (!(rem > 0)) {
        first = 0;
        last = -1;
        return;
    }
    float half = std::sqrt(rem);
    int f = CeilInt(cx - half);
    int l = FloorInt(cx + half);
    bool settled = false;
#if defined(__SSE2__)
    // The cell test on four columns around each estimated end at once: the end is where the test
    // changes inside the window (the estimate is off by a rounding error at most).
    {
        const __m128 vCx = _mm_set1_ps(cx), vDy2 = _mm_set1_ps(dy2), vR = _mm_set1_ps(rSqr);
        auto window = [&](int x0) {
            __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x0, x0 + 1, x0 + 2, x0 + 3)), vCx);
            return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vDy2), vR));
        };
        int left = window(f - 2);  // columns f-2 .. f+1: the lowest inside one is the first
        int right = window(l - 1); // columns l-1 .. l+2: the highest inside one is the last
        if (left && !(left & 1) && right && !(right & 8)) {
            f = f - 2 + std::countr_zero(static_cast<unsigned>(left));
            l = l - 1 + 31 - std::countl_zero(static_cast<unsigned>(right));
            settled = true;
        }
    }
#endif
    if (!settled) {
        f -= inside(f - 1);
        f += !inside(f);
        l += inside(l + 1);
        l -= !inside(l);
        while (inside(f - 1)) --f; // never taken unless the estimate was off by more
        while (inside(l + 1)) ++l;
    }
    f = std::max(f, info.xMin);
    l = std::min(l, info.xMax);
    if (f <= l && !inside(f)) l = f - 1;
    first = f;
    last = l;
}

constexpr int kNarrowColumns = 64;

// (x - cx)^2 for the columns of the bounds, from xMin on; the columns past xMax up to the next
// multiple of four read infinity, which no row's test passes.
inline void CircleColumnDistances(const FogOfWarDrawerSoftware::DrawInfo& info, float* dx2) {
    const int columns = info.xMax - info.xMin + 1;
    const int padded = std::min(kNarrowColumns, (columns + 3) & ~3);
    for (int k = 0; k < padded; ++k) {
        float dx = (info.xMin + k) - info.fogCenterPos.x;
        dx2[k] = k < columns ? dx * dx : std::numeric_limits<float>::infinity();
    }
}

// Bit k set where column k of the row passes |d|^2 < r^2: the same float sum and comparison per cell
// as the cell test, four cells at a time.
inline uint64_t CircleRowMask(const float* dx2, int columns, float dy2, float rSqr) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128 vDy2 = _mm_set1_ps(dy2);
    const __m128 vR = _mm_set1_ps(rSqr);
    for (int k = 0; k < columns; k += 4) {
        __m128 sum = _mm_add_ps(_mm_load_ps(dx2 + k), vDy2);
        mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmplt_ps(sum, vR))) << k;
    }
#else
    for (int k = 0; k < columns; ++k) mask |= static_cast<uint64_t>(dx2[k] + dy2 < rSqr) << k;
#endif
    return mask;
}

// GetFalloff(|d| / radiusCells) for the n cells of a row from column x0 on. With a finite inner
// radius below 1 it is max(falloff, InverseLerp(inner, 1, normdist) x 255 truncated) for every cell
// (inside the inner radius the clamp gives 0), worked out four cells at a time with the same float
// operations.
inline void CircleRimValues(const FogOfWarShapeCircle& shape, float cx, float dy2, float radiusCells, int x0, int n,
                            uint8_t* out) {
    int k = 0;
#if defined(__SSE2__)
    if (std::isfinite(shape.innerRadius) && shape.innerRadius < 1) {
        const __m128 vCx = _mm_set1_ps(cx), vDy2 = _mm_set1_ps(dy2), vRc = _mm_set1_ps(radiusCells);
        const __m128 vInner = _mm_set1_ps(shape.innerRadius), vSpan = _mm_set1_ps(1 - shape.innerRadius);
        const __m128 vZero = _mm_setzero_ps(), vOne = _mm_set1_ps(1), v255 = _mm_set1_ps(255);
        const __m128i vFalloff = _mm_set1_epi8(static_cast<char>(shape.falloff));
        for (; k + 4 <= n; k += 4) {
            int x = x0 + k;
            __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), vCx);
            __m128 norm = _mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vDy2)), vRc);
            __m128 t = _mm_div_ps(_mm_sub_ps(norm, vInner), vSpan);
            t = _mm_max_ps(vZero, _mm_min_ps(vOne, t));
            __m128i rising = _mm_cvttps_epi32(_mm_mul_ps(t, v255));
            __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rising, rising), rising);
            uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(bytes, vFalloff)));
            std::memcpy(out + k, &four, 4);
        }
    }
#endif
    for (; k < n; ++k) {
        float dx = (x0 + k) - cx;
        out[k] = shape.GetFalloff(std::sqrt(dx * dx + dy2) / radiusCells);
    }
}

// Cell writes when workers may draw at the same time.
struct AtomicCells {
    uint64_t* words;
    const uint8_t* last;

    void Lower(size_t i, uint8_t v) const {
        uint64_t mask = 0xFFull << (8 * (i & 7));
        LowerWord(words[i >> 3], ~mask | (static_cast<uint64_t>(v) << (8 * (i & 7))));
    }
    void Restore(size_t i) const {
        RestoreWord(words[i >> 3], 0xFFull << (8 * (i & 7)), static_cast<uint64_t>(last[i]) << (8 * (i & 7)));
    }
    // Cells [i, i + n) lowered to values[0..n): one atomic update per word rather than per cell.
    void LowerValues(size_t i, const uint8_t* values, size_t n) const {
        const size_t end = i + n;
        while (i < end) {
            size_t w = i >> 3;
            size_t lane = i & 7;
            size_t count = std::min(end - i, 8 - lane);
            uint64_t targets = kAllLanes; // lanes outside the run stay as they are
            std::memcpy(reinterpret_cast<uint8_t*>(&targets) + lane, values, count);
            LowerWord(words[w], targets);
            values += count;
            i += count;
        }
    }
    // Cells [i, end).
    void LowerRun(size_t i, size_t end, uint8_t value) const {
        uint64_t repeated = 0x0101010101010101ull * value;
        while (i < end) {
            size_t w = i >> 3;
            size_t wEnd = std::min(end, (w + 1) << 3);
            uint64_t mask = LaneMask(i & 7, wEnd - (w << 3));
            if (value == 0) {
                // Lowering to 0 clears the lanes whatever they held.
                // Only words that change are written: a store takes the cache line from the other
                // workers even when it writes what is there, a locked write costs more still.
                std::atomic_ref<uint64_t> cell(words[w]);
                uint64_t old = cell.load(std::memory_order_relaxed);
                if (!(old & mask)) {
                } else if (mask == kAllLanes) {
                    cell.store(0, std::memory_order_relaxed);
                } else {
                    cell.fetch_and(~mask, std::memory_order_relaxed);
                }
            } else {
                LowerWord(words[w], (repeated & mask) | ~mask);
            }
            i = wEnd;
        }
    }
};

// Cell writes when only the calling thread draws.
struct PlainCells {
    uint8_t* cells;
    const uint8_t* last;

    void Lower(size_t i, uint8_t v) const {
        if (cells[i] > v) cells[i] = v;
    }
    void Restore(size_t i) const { cells[i] = last[i]; }
    void LowerValues(size_t i, const uint8_t* values, size_t n) const {
        for (size_t k = 0; k < n; ++k) cells[i + k] = cells[i + k] > values[k] ? values[k] : cells[i + k];
    }
    void LowerRun(size_t i, size_t end, uint8_t value) const {
        if (value == 0) {
            if (end > i) FillBytes(cells + i, end - i, 0);
            return;
        }
        for (; i < end; ++i) cells[i] = cells[i] > value ? value : cells[i];
    }
};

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
    const size_t length = _valuesLength;
    // Per cell: max(v, min(v + step saturated, limit)), which is v itself at or above the limit.
    size_t i = 0;
#if FOW_FADE_AVX2
    i = kHasAvx2 ? FadeAvx2(c, length, step, limit) : FadeSse2(c, length, step, limit);
#endif
    for (; i < length; ++i) {
        unsigned v = c[i];
        unsigned raised = v + step > 255u ? 255u : v + step;
        unsigned capped = raised < limit ? raised : limit;
        c[i] = static_cast<uint8_t>(v > capped ? v : capped);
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
    if (_map.multithreaded)
        AtomicCells{_values.get(), _lastValues.get()}.LowerRun(i, end, value);
    else
        PlainCells{cells(), _lastValues.get()}.LowerRun(i, end, value);
}

void FogOfWarDrawerSoftware::Unfog(int x, int y, uint8_t v, bool force) {
    size_t i = static_cast<size_t>(y) * _map.resolution.x + x;
    if (_map.multithreaded) {
        AtomicCells c{_values.get(), _lastValues.get()};
        force ? c.Restore(i) : c.Lower(i, v);
    } else {
        PlainCells c{cells(), _lastValues.get()};
        force ? c.Restore(i) : c.Lower(i, v);
    }
}

void FogOfWarDrawerSoftware::Unfog(engine::Rect rect) {
    // Truncated and clamped to [0, side]; the clamp comes first so any float (NaN reads as 0) converts.
    auto cell = [](float v, int side) {
        if (!(v > 0)) return 0;
        return v >= static_cast<float>(side) ? side : static_cast<int>(v);
    };
    int xMin = cell(rect.xMin(), _map.resolution.x);
    int yMin = cell(rect.yMin(), _map.resolution.y);
    int xMax = cell(rect.xMax(), _map.resolution.x);
    int yMax = cell(rect.yMax(), _map.resolution.y);
    for (int y = yMin; y < yMax; ++y) LowerRun(y, xMin, xMax - 1, 0);
}

FogOfWarDrawerSoftware::DrawInfo FogOfWarDrawerSoftware::MakeDrawInfo(const FogOfWarShape& shape, float xradius,
                                                                      float yradius, bool withAngle) const {
    DrawInfo info;
    info.fogForward = shape.foward;
    bool hasOffset = shape.offset.x != 0 || shape.offset.y != 0;
    if (withAngle || hasOffset)
        info.forwardAngle = FogOfWarUtils::ClockwiseAngle(Vector2::up, info.fogForward) * kDegreesToRadians;
    Vector2 turned{0, 0};
    if (hasOffset) {
        float sinA = std::sin(info.forwardAngle);
        float cosA = std::cos(info.forwardAngle);
        turned = {cosA * shape.offset.x + sinA * shape.offset.y, -sinA * shape.offset.x + cosA * shape.offset.y};
    }

    Vector2 eyePlane = FogOfWarConversion::WorldToFogPlane(shape.eyePosition, _map.plane);
    info.fogCenterPos = FogOfWarConversion::WorldToFog(eyePlane + turned, _map.offset, _map.resolution, _map.size);
    int maxX = _map.resolution.x - 1;
    int maxY = _map.resolution.y - 1;
    Vector2 eyeFog = FogOfWarConversion::WorldToFog(eyePlane, _map.offset, _map.resolution, _map.size);
    if (!Reasonable(info.fogCenterPos.x) || !Reasonable(info.fogCenterPos.y) || !Reasonable(eyeFog.x) ||
        !Reasonable(eyeFog.y) || !Reasonable(xradius) || !Reasonable(yradius))
        return info; // empty bounds: nothing of it lies on the grid
    if (!shape.hasVisibleCells()) {
        info.fogEyePos = {RoundCell(eyeFog.x), RoundCell(eyeFog.y)};
        info.xMin = std::max(0, RoundCell(info.fogCenterPos.x - xradius));
        info.xMax = std::min(maxX, RoundCell(info.fogCenterPos.x + xradius));
        info.yMin = std::max(0, RoundCell(info.fogCenterPos.y - yradius));
        info.yMax = std::min(maxY, RoundCell(info.fogCenterPos.y + yradius));
    } else {
        // Cell-based units see whole cells around the cell of their eye.
        info.fogCenterPos = FogOfWarConversion::SnapToNearestFogPixel(info.fogCenterPos);
        Vector2 eyeWorld{shape.eyePosition.x, shape.eyePosition.y};
        Vector2 eyeCell = FogOfWarConversion::SnapToNearestFogPixel(
            FogOfWarConversion::WorldToFog(eyeWorld, _map.offset, _map.resolution, _map.size));
        if (!Reasonable(eyeCell.x) || !Reasonable(eyeCell.y)) return info;
        info.fogEyePos = Vector2i(eyeCell);
        int cx = RoundCell(info.fogCenterPos.x);
        int cy = RoundCell(info.fogCenterPos.y);
        int rx = RoundCell(xradius);
        int ry = RoundCell(yradius);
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
    if (_map.multithreaded)
        DrawCircleWith(shape, AtomicCells{_values.get(), _lastValues.get()});
    else
        DrawCircleWith(shape, PlainCells{cells(), _lastValues.get()});
}

template <class Cells>
void FogOfWarDrawerSoftware::DrawCircleWith(const FogOfWarShapeCircle& shape, const Cells& out) {
    int r = RoundCell(CapRadius(shape.radius * _map.pixelSize));
    // Without range nothing is seen (the bounds of a zero radius would still cover a cell).
    if (!(shape.radius > 0) || r <= 0 || !_valuesLength) return;
    DrawInfo info = MakeDrawInfo(shape, static_cast<float>(r), static_cast<float>(r), false);
    bool useAngle = 1 - shape.angle / 90.0f > -0.99f;
    bool cellBased = shape.hasVisibleCells();
    bool perCellTests = useAngle || cellBased || shape.hasLineOfSight() || shape.force;
    float radiusCells = _map.pixelSize * shape.radius;
    float rSqr = static_cast<float>(r) * static_cast<float>(r);
    // Every cell of the circle gets `falloff` when the inner radius reaches the edge: with
    // innerRadius >= 1 the rising part clamps to 0, and the largest normalized distance of a cell,
    // sqrt(|d|^2) / radiusCells with |d|^2 < r^2, is at most r / radiusCells.
    bool constantValue = shape.innerRadius >= 1 || static_cast<float>(r) / radiusCells < shape.innerRadius;

    // Rows are taken in chunks: first every row's run of cells (independent arithmetic the processor
    // overlaps across rows), then the writes.
    constexpr int kChunk = 64;
    int runFirst[kChunk], runLast[kChunk];
    // Bounds up to 64 cells wide (radius 31 and less) test every cell of a row at once against the
    // squared column distances, which are the same on every row; a bit mask gives the run's ends.
    const bool narrow = !cellBased && info.xMax - info.xMin < kNarrowColumns;
    alignas(16) float columnDx2[kNarrowColumns];
    const int columns = info.xMax - info.xMin + 1;
    if (narrow) CircleColumnDistances(info, columnDx2);
    for (int chunkY = info.yMin; chunkY <= info.yMax; chunkY += kChunk) {
        const int rows = std::min(kChunk, info.yMax - chunkY + 1);
        if (cellBased) {
            std::fill_n(runFirst, rows, info.xMin);
            std::fill_n(runLast, rows, info.xMax);
        } else if (narrow) {
            for (int k = 0; k < rows; ++k) {
                float dy = (chunkY + k) - info.fogCenterPos.y;
                uint64_t mask = CircleRowMask(columnDx2, columns, dy * dy, rSqr);
                runFirst[k] = mask ? info.xMin + std::countr_zero(mask) : 0;
                runLast[k] = mask ? info.xMin + 63 - std::countl_zero(mask) : -1;
            }
        } else {
            for (int k = 0; k < rows; ++k) {
                CircleRowRun(chunkY + k, info, rSqr, runFirst[k], runLast[k]);
            }
        }
        for (int k = 0; k < rows; ++k) {
            const int y = chunkY + k;
            const int xs = runFirst[k];
            const int xe = runLast[k];
            if (xs > xe) continue;
            DrawCircleRow(shape, out, info, y, xs, xe, perCellTests, constantValue);
        }
    }
}

template <class Cells>
void FogOfWarDrawerSoftware::DrawCircleRow(const FogOfWarShapeCircle& shape, const Cells& out, const DrawInfo& info,
                                           int y, int xs, int xe, bool perCellTests, bool constantValue) {
    const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(_map.resolution.x);
    const float cx = info.fogCenterPos.x;
    const float dy = y - info.fogCenterPos.y;
    const float dy2 = dy * dy;
    const float threshold = 1 - shape.angle / 90.0f;
    const bool useAngle = threshold > -0.99f;
    const float radiusCells = _map.pixelSize * shape.radius;
    auto valueAt = [&](int x) {
        float dx = x - cx;
        return shape.GetFalloff(std::sqrt(dx * dx + dy2) / radiusCells);
    };

    if (!perCellTests) {
        // The inner run (normalized distance below innerRadius) is drawn with `falloff` as one
        // run; the rim on either side rises towards 255 cell by cell. The normalized distance
        // grows with |dx|, so a row whose two ends are inner is inner throughout.
        auto innerAt = [&](int x) {
            float dx = x - cx;
            return std::sqrt(dx * dx + dy2) / radiusCells < shape.innerRadius;
        };
        if (constantValue || (innerAt(xs) && innerAt(xe))) {
            out.LowerRun(rowStart + xs, rowStart + xe + 1, shape.falloff);
            return;
        }
        float reach = shape.innerRadius * radiusCells;
        float innerRem = reach * reach - dy2;
        int il = xe + 1, ir = xe;
        if (innerRem > 0) {
            float h = std::sqrt(innerRem);
            il = std::clamp(FloorInt(cx - h), xs, xe + 1);
            ir = std::clamp(CeilInt(cx + h), xs - 1, xe);
            while (il <= ir && !innerAt(il)) ++il;
            while (ir >= il && !innerAt(ir)) --ir;
            if (il <= ir) {
                while (il > xs && innerAt(il - 1)) --il;
                while (ir < xe && innerAt(ir + 1)) ++ir;
            }
        }
        // The rim's values are worked out ahead of its writes, a few dozen at a time, so that
        // atomic cells are updated a word at a time.
        auto lowerRim = [&](int from, int to) { // cells [from, to]
            uint8_t rim[64];
            for (int x = from; x <= to; x += 64) {
                int n = std::min(64, to - x + 1);
                CircleRimValues(shape, cx, dy2, radiusCells, x, n, rim);
                out.LowerValues(rowStart + x, rim, static_cast<size_t>(n));
            }
        };
        if (il > ir) { // no inner cells on this row
            lowerRim(xs, xe);
            return;
        }
        lowerRim(xs, il - 1);
        out.LowerRun(rowStart + il, rowStart + ir + 1, shape.falloff);
        lowerRim(ir + 1, xe);
        return;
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
        if (shape.force)
            out.Restore(rowStart + x);
        else
            out.Lower(rowStart + x, valueAt(x));
    }
}

void FogOfWarDrawerSoftware::DrawBox(const FogOfWarShapeBox& shape) {
    float r = CapRadius(shape.radius * _map.pixelSize);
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
    float r = CapRadius(shape.radius * _map.pixelSize);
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
    float base = CapRadius(shape.radius * _map.pixelSize);
    if (!(base > 0) || !_valuesLength) return;
    // The half diagonal, so the turned stamp fits in the bounds.
    float bigR = std::sqrt(2.0f) * base;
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
