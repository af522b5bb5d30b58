#pragma once
// Integer vectors and the enumerations shared by the fog of war. Enumerations keep their declaration
// order: scenes and templates store them by these numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Math.h"

namespace FoW {

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4): the rounding
// every fog conversion uses. The tie is broken by hand so the result never depends on the floating
// point rounding mode.
inline int RoundToInt(float value) {
    float floorValue = std::floor(value);
    float fraction = value - floorValue;
    int base = static_cast<int>(floorValue);
    if (fraction > 0.5f) return base + 1;
    if (fraction < 0.5f) return base;
    return (base & 1) ? base + 1 : base;
}

enum class FogOfWarPlane : int32_t { XY, YZ, XZ };
enum class FogOfWarPhysics : int32_t { None, Physics2D, Physics3D };
enum class FogOfWarShapeType : int32_t { Circle, Box, Texture };
enum class FogOfWarBlurType : int32_t { Gaussian3, Gaussian5, Antialias };
enum class FogOfWarThreadState : int32_t { Running, Stopping, Stopped };

struct Vector2i {
    int32_t x = 0;
    int32_t y = 0;

    static const Vector2i zero, one;

    constexpr Vector2i() = default;
    constexpr Vector2i(int32_t xValue, int32_t yValue) : x(xValue), y(yValue) {}
    // Each component rounded to the nearest integer, halves to the even neighbour.
    explicit Vector2i(engine::Vector2 v) : x(RoundToInt(v.x)), y(RoundToInt(v.y)) {}

    // 0 = x, 1 = y; any other index reads and writes y.
    int32_t& operator[](int index) { return index == 0 ? x : y; }
    int32_t operator[](int index) const { return index == 0 ? x : y; }

    float magnitude() const;
    int32_t sqrMagnitude() const { return x * x + y * y; }
    int32_t manhattanMagnitude() const;
    engine::Vector2 ToVector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }
    // "(x, y)"
    std::string ToString() const;
};

struct Vector3i {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    static const Vector3i zero, one;

    constexpr Vector3i() = default;
    constexpr Vector3i(int32_t xValue, int32_t yValue, int32_t zValue) : x(xValue), y(yValue), z(zValue) {}
    explicit Vector3i(engine::Vector3 v) : x(RoundToInt(v.x)), y(RoundToInt(v.y)), z(RoundToInt(v.z)) {}

    // 0 = x, 1 = y, 2 = z; any other index reads and writes z.
    int32_t& operator[](int index) { return index == 0 ? x : (index == 1 ? y : z); }
    int32_t operator[](int index) const { return index == 0 ? x : (index == 1 ? y : z); }

    float magnitude() const;
    int32_t sqrMagnitude() const { return x * x + y * y + z * z; }
    int32_t manhattanMagnitude() const;
    engine::Vector3 ToVector3() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
    // "(x, y, z)"
    std::string ToString() const;
};

inline Vector2i operator+(Vector2i a, Vector2i b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2i operator-(Vector2i a, Vector2i b) { return {a.x - b.x, a.y - b.y}; }
inline engine::Vector2 operator+(Vector2i a, engine::Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline engine::Vector2 operator+(engine::Vector2 a, Vector2i b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2i operator*(Vector2i a, int32_t s) { return {a.x * s, a.y * s}; }
inline Vector2i operator*(int32_t s, Vector2i a) { return a * s; }
inline engine::Vector2 operator*(Vector2i a, float s) { return {a.x * s, a.y * s}; }
inline engine::Vector2 operator*(float s, Vector2i a) { return a * s; }
inline bool operator==(Vector2i a, Vector2i b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(Vector2i a, Vector2i b) { return !(a == b); }

inline Vector3i operator+(Vector3i a, Vector3i b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3i operator-(Vector3i a, Vector3i b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline engine::Vector3 operator+(Vector3i a, engine::Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline engine::Vector3 operator+(engine::Vector3 a, Vector3i b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3i operator*(Vector3i a, int32_t s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3i operator*(int32_t s, Vector3i a) { return a * s; }
inline engine::Vector3 operator*(Vector3i a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline engine::Vector3 operator*(float s, Vector3i a) { return a * s; }
inline bool operator==(Vector3i a, Vector3i b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(Vector3i a, Vector3i b) { return !(a == b); }

} // namespace FoW

template <>
struct std::hash<FoW::Vector2i> {
    size_t operator()(FoW::Vector2i v) const noexcept { return static_cast<size_t>(static_cast<uint32_t>(v.x ^ v.y)); }
};

template <>
struct std::hash<FoW::Vector3i> {
    size_t operator()(FoW::Vector3i v) const noexcept {
        return static_cast<size_t>(static_cast<uint32_t>(v.x ^ v.y ^ v.z));
    }
};
