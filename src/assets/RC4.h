#pragma once
// The stream cipher of the social server's messages. Every message starts from the key's schedule; the
// schedule depends only on the key, so each thread keeps the last key's schedule and calls on different
// threads still share no state.
//
// The key schedule is the published RC4 one; the output generator starts its second index at 1, so the
// keystream differs from published RC4 and only matches a peer that uses this same generator.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vaskor {

class RC4 {
public:
    using Table = std::array<uint8_t, 256>;

    // Enciphers or deciphers tData in place (the operation is its own inverse) and returns it. key_bits is
    // the key's length in bits: callers pass the key's length × 8.
    static std::vector<uint8_t>& DealWithData(std::vector<uint8_t>& tData, std::string_view key, int key_bits);
    static void DealWithData(std::span<uint8_t> tData, std::string_view key, int key_bits);

    // The key schedule. A key whose length in characters is not a positive multiple of 8 leaves the
    // table unkeyed (the identity permutation). Throws std::invalid_argument when key_bits is negative or
    // describes more characters than key has.
    static Table GenerateKeyStream(std::string_view key, int key_bits);

    // The deployment's social cipher key, set once at start-up from the client configuration and read by
    // the social client. It must be a non-empty multiple of 8 ASCII characters, as the peer expects:
    // anything else throws std::invalid_argument (the message never contains the key). Empty until set.
    static void SetDefaultKey(std::string key);
    static std::string DefaultKey();
};

} // namespace Vaskor
