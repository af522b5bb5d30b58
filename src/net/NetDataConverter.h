#pragma once
// Byte-order helpers for the wire formats of both server connections (everything there is big-endian).
// Floating-point values are swapped as their bit patterns, never through a numeric conversion.
#include <bit>
#include <cstdint>

namespace Vaskor {

class NetDataConverter {
public:
    // Host order to big-endian and back: swaps on a little-endian host, unchanged on a big-endian one.
    static int32_t GetBigEndian(int32_t value) { return kLittleHost ? swapByteOrder(value) : value; }
    static uint16_t GetBigEndian(uint16_t value) { return kLittleHost ? swapByteOrder(value) : value; }
    static uint32_t GetBigEndian(uint32_t value) { return kLittleHost ? swapByteOrder(value) : value; }
    static int64_t GetBigEndian(int64_t value) { return kLittleHost ? swapByteOrder(value) : value; }
    static float GetBigEndian(float value) { return kLittleHost ? swapByteOrder(value) : value; }
    static double GetBigEndian(double value) { return kLittleHost ? swapByteOrder(value) : value; }

    // Host order to little-endian and back: swaps on a big-endian host only.
    static int32_t GetLittleEndian(int32_t value) { return kLittleHost ? value : swapByteOrder(value); }
    static uint32_t GetLittleEndian(uint32_t value) { return kLittleHost ? value : swapByteOrder(value); }
    static uint16_t GetLittleEndian(uint16_t value) { return kLittleHost ? value : swapByteOrder(value); }
    static double GetLittleEndian(double value) { return kLittleHost ? value : swapByteOrder(value); }

    // Always reverses the bytes of the value's representation.
    static int32_t swapByteOrder(int32_t value) { return static_cast<int32_t>(Swap32(static_cast<uint32_t>(value))); }
    static int64_t swapByteOrder(int64_t value) { return static_cast<int64_t>(Swap64(static_cast<uint64_t>(value))); }
    static uint16_t swapByteOrder(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }
    static uint32_t swapByteOrder(uint32_t value) { return Swap32(value); }
    static double swapByteOrder(double value) { return std::bit_cast<double>(Swap64(std::bit_cast<uint64_t>(value))); }
    static float swapByteOrder(float value) { return std::bit_cast<float>(Swap32(std::bit_cast<uint32_t>(value))); }

private:
    static constexpr bool kLittleHost = std::endian::native == std::endian::little;
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
                  "mixed-endian hosts are not supported");

    static constexpr uint32_t Swap32(uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
    }
    static constexpr uint64_t Swap64(uint64_t v) {
        return (static_cast<uint64_t>(Swap32(static_cast<uint32_t>(v))) << 32) | Swap32(static_cast<uint32_t>(v >> 32));
    }
};

} // namespace Vaskor
