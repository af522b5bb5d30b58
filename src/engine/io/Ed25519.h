#pragma once
// Ed25519 signatures (OpenSSL): detached signatures over whole files, keys as PEM files (the private
// key) and as Base64 of the 32 raw bytes (the public key, as settings carry it). Signatures are the
// 64 raw bytes that `openssl pkeyutl -sign -rawin` writes and `-verify -rawin` reads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Ed25519 {
public:
    using PublicKey = std::array<uint8_t, 32>;
    static constexpr size_t kSignatureSize = 64;

    // Base64 of exactly 32 bytes; none with *error saying what is wrong.
    static std::optional<PublicKey> ParsePublicKey(std::string_view base64, std::string* error);
    static std::string EncodePublicKey(const PublicKey& key);

    // Whether signature (64 bytes) is key's signature over message.
    static bool Verify(const PublicKey& key, std::string_view message, std::string_view signature);

    // Signs message with the private key of a PEM file; false with *error naming the file.
    static bool Sign(const std::string& keyPemPath, std::string_view message, std::string& signature,
                     std::string* error);
    // A new key pair: the private key as PEM text, and its public key.
    static bool Generate(std::string& privatePem, PublicKey& publicKey, std::string* error);
};

} // namespace engine
