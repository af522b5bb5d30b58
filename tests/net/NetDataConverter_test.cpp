/*
 * Checks the byte-order conversions for integers, floats and doubles by looking at the bytes they
 * leave in memory, so the expected arrays hold on a little-endian and on a big-endian host.
 * Memory() copies a result into a byte vector and Reversed() gives the mirror image to compare a
 * swap with. The big- and little-endian tests fix an absolute layout, while the swap tests ask for
 * reversal whatever the host is.
 */
#include "net/NetDataConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
using Vaskor::NetDataConverter;
using Bytes = std::vector<uint8_t>;

// The bytes of a value as it lies in memory: host-independent checks of what a conversion produced.
template <class T>
Bytes Memory(T value) {
    // T has to be trivially copyable, because memcpy takes the raw representation without any
    // conversion.
    Bytes out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}
// Takes its argument by value, so the caller's bytes stay as they were.
Bytes Reversed(Bytes b) {
    std::reverse(b.begin(), b.end());
    return b;
}

TEST(NetDataConverterTest, BigEndianPutsTheMostSignificantByteFirstInMemory) {
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(int32_t(0x01020304))), (Bytes{1, 2, 3, 4}));
    // -2 is 0xFFFFFFFE in two's complement, so the one byte that differs has to come out last.
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(int32_t(-2))), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(uint16_t(0xABCD))), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(uint32_t(0xDEADBEEF))), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(int64_t(0x0102030405060708))), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // 1.0f has the IEEE 754 pattern 0x3F800000; the sign and exponent bytes lead.
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(1.0f)), (Bytes{0x3F, 0x80, 0, 0}));
    EXPECT_EQ(Memory(NetDataConverter::GetBigEndian(-2.0)), (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0}));
    // And back: the conversion is its own inverse.
    EXPECT_EQ(NetDataConverter::GetBigEndian(NetDataConverter::GetBigEndian(int64_t(-123456789012))), -123456789012);
    EXPECT_EQ(NetDataConverter::GetBigEndian(NetDataConverter::GetBigEndian(0.1)), 0.1);
}

TEST(NetDataConverterTest, LittleEndianPutsTheLeastSignificantByteFirstInMemory) {
    EXPECT_EQ(Memory(NetDataConverter::GetLittleEndian(int32_t(0x01020304))), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(Memory(NetDataConverter::GetLittleEndian(uint32_t(0xDEADBEEF))), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(Memory(NetDataConverter::GetLittleEndian(uint16_t(0xABCD))), (Bytes{0xCD, 0xAB}));
    // -2.0 is 0xC000000000000000, so its single non-zero byte moves to the far end.
    EXPECT_EQ(Memory(NetDataConverter::GetLittleEndian(-2.0)), (Bytes{0, 0, 0, 0, 0, 0, 0, 0xC0}));
}

TEST(NetDataConverterTest, SwapAlwaysReversesTheRepresentation) {
    EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(int32_t(0x01020304))), Reversed(Memory(int32_t(0x01020304))));
    EXPECT_EQ(NetDataConverter::swapByteOrder(int32_t(0x01020304)), 0x04030201);
    EXPECT_EQ(NetDataConverter::swapByteOrder(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(NetDataConverter::swapByteOrder(uint32_t(0x80000001)), 0x01000080u);
    EXPECT_EQ(NetDataConverter::swapByteOrder(int64_t(0x0102030405060708)), 0x0807060504030201);
    // A value whose bytes are all equal is its own mirror image.
    EXPECT_EQ(NetDataConverter::swapByteOrder(int64_t(-1)), -1);
    EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(1.5)), Reversed(Memory(1.5)));
    EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(1.5f)), Reversed(Memory(1.5f)));
}

TEST(NetDataConverterTest, FloatsAreSwappedAsBitPatterns) {
    // Patterns whose swapped form is a NaN, a denormal or negative zero come back bit for bit.
    for (uint32_t bits : {0x01A0807Fu, 0x0000807Fu, 0x000000FFu, 0x00000080u, 0x7FC00001u}) {
        float value;
        // The pattern goes in through memcpy because assigning bits to a float would convert the
        // number instead.
        std::memcpy(&value, &bits, 4);
        float swapped = NetDataConverter::swapByteOrder(value);
        // Bytes are compared rather than floats: a NaN is unequal to itself, and negative zero
        // equals zero. 0x01A0807F, for example, swaps to 0x7F80A001, which is a NaN.
        EXPECT_EQ(Memory(swapped), Reversed(Memory(value))) << std::hex << bits;
        EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(swapped)), Memory(value)) << std::hex << bits;
    }
    // The second pattern swaps to 0x7FF0000000000000, which is infinity as a double.
    for (uint64_t bits : {0x01000000000000FFull, 0x000000000000F07Full}) {
        double value;
        std::memcpy(&value, &bits, 8);
        EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(NetDataConverter::swapByteOrder(value))), Memory(value));
        EXPECT_EQ(Memory(NetDataConverter::swapByteOrder(value)), Reversed(Memory(value)));
    }
}

} // namespace
