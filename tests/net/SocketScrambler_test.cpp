/*
 * Checks the scrambler against values worked out by hand: how many leading bytes it changes, the
 * mask they are XORed with, and that a second pass undoes the first. Constants are written in the
 * order m, d, a. The last test covers which constants are refused and that the refusal does not
 * reveal them.
 */
#include "net/Scrambler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vaskor::ScrambleConstants;
using Vaskor::Scrambler;

struct SpanCase {
    size_t length;
    ScrambleConstants constants;
    size_t expected;
};

TEST(SocketScrambler, SpanIsTheModulusPlusTheAddendButNeverMoreThanTheRegion) {
    const SpanCase cases[] = {
        {0, {0x5A, 7, 3}, 0},    // nothing to scramble
        {2, {0x5A, 7, 3}, 2},    // shorter than its span: all of it
        {5, {0x5A, 7, 3}, 5},    // 5 % 7 + 3 = 8 > 5
        {10, {0x5A, 7, 3}, 6},   // 10 % 7 + 3
        {14, {0x5A, 7, 3}, 3},   // a multiple of d: only a
        {100, {0x5A, 7, 3}, 5},  // 100 % 7 = 2, + 3
        {65535, {0, 255, 9}, 9}, // 65535 % 255 = 0
        {7, {0, 1, 1}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scrambler::Span(c.length, c.constants), c.expected)
            << "L = " << c.length << ", d = " << c.constants.d;
}

TEST(SocketScrambler, XorsTheSpanWithTheLengthAndTheMask) {
    std::vector<uint8_t> region(10, 0);
    Scrambler::Apply(region, {0x5A, 7, 3});
    // k = 6, mask = (10 mod 256) ^ 0x5A = 0x50.
    std::vector<uint8_t> expected = {0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0, 0, 0, 0};
    EXPECT_EQ(region, expected);

    // 300 does not fit in a byte, so this region shows that just the low byte of the length enters
    // the mask.
    std::vector<uint8_t> longer(300, 0xFF);
    Scrambler::Apply(longer, {0x01, 16, 2});
    // k = 300 % 16 + 2 = 14, mask = (300 mod 256 = 44) ^ 1 = 45.
    for (size_t i = 0; i < longer.size(); ++i) EXPECT_EQ(longer[i], i < 14 ? (0xFF ^ 45) : 0xFF) << i;
}

TEST(SocketScrambler, ApplyingTwiceRestoresEveryLength) {
    const ScrambleConstants constants{0xC3, 11, 4};
    // The step matters: at length 195 or 451 the low byte is 195 = 0xC3, the mask would be 0 and
    // the data would not change. Neither is a multiple of 7, so the inequality below holds for
    // each non-empty length.
    for (size_t length = 0; length < 600; length += 7) {
        std::vector<uint8_t> data(length);
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 31 + 5);
        auto original = data;
        Scrambler::Apply(data, constants);
        if (length > 0) {
            EXPECT_NE(data, original) << length;
        }
        Scrambler::Apply(data, constants);
        EXPECT_EQ(data, original) << length;
    }
}

TEST(SocketScrambler, ValidationRejectsConstantsOutsideTheirRangeWithoutShowingThem) {
    // Values that cannot occur in the message by chance.
    const ScrambleConstants bad[] = {{0xB7, 0, 4321}, {0xB7, 4321, 0}, {0xB7, 65536, 4321}, {0xB7, 4321, 70000}};
    // In each entry one of d and a is 0 or above 65535 while the other is in range, so one fault
    // alone must cause the refusal.
    for (const auto& constants : bad) {
        try {
            Scrambler::Validate(constants);
            ADD_FAILURE() << "accepted d = " << constants.d << ", a = " << constants.a;
        } catch (const std::invalid_argument& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("scramble"), std::string::npos) << message;
            for (uint32_t value : {constants.d, constants.a, uint32_t(constants.m)}) {
                // A short number such as 0 could stand in a message by chance, so it is not
                // searched for.
                if (value >= 100) {
                    EXPECT_EQ(message.find(std::to_string(value)), std::string::npos) << message;
                }
            }
        }
    }
    // Both ends of the range 1 to 65535 are accepted for d and a, and m may be 0.
    EXPECT_NO_THROW(Scrambler::Validate({0x77, 65535, 65535}));
    EXPECT_NO_THROW(Scrambler::Validate({0, 1, 1}));
}

} // namespace
