#pragma once
// The game protocol's scrambling: the first k = min(L, L mod d + a) bytes of a region of length L are
// XORed with (L mod 256) XOR m. The same step scrambles and unscrambles. m, d and a are deployment
// settings shared with the game server.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Vaskor {

struct ScrambleConstants {
    uint8_t m = 0;  // mask byte
    uint32_t d = 1; // modulus, at least 1
    uint32_t a = 0; // addend

    bool operator==(const ScrambleConstants&) const = default;
};

class Scrambler {
public:
    // Throws std::invalid_argument unless d and a are positive and at most 65535 (lengths on the wire
    // are 16-bit). The message never contains the values: they are secrets of the deployment.
    static void Validate(const ScrambleConstants& constants);

    // Number of leading bytes a region of length L has scrambled.
    static size_t Span(size_t L, const ScrambleConstants& constants) {
        size_t k = L % constants.d + constants.a;
        return k < L ? k : L;
    }

    // In place, with L = region.size().
    static void Apply(std::span<uint8_t> region, const ScrambleConstants& constants) {
        const size_t L = region.size();
        const size_t k = Span(L, constants);
        const uint8_t mask = static_cast<uint8_t>((L & 0xFF) ^ constants.m);
        for (size_t i = 0; i < k; ++i) region[i] ^= mask;
    }
};

} // namespace Vaskor
