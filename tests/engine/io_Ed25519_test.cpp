/*
 * Cross-checks the engine's Ed25519 code against the openssl command line tool, so that a mistake
 * made the same way in signing and in verifying would still show. One test lets openssl sign and
 * the engine verify, another swaps the roles, and both work on the same generated bytes. Keys and
 * signatures pass between the two sides as files in temporary folders. The other tests cover
 * generated keys, the text form of a public key and private keys that have to be refused.
 */
#include "engine/io/Ed25519.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/Files.h"
#include "support/TempDir.h"

namespace {

using engine::Ed25519;
using testing_support::ReadFile;
using testing_support::TempDir;

// The result is the status from std::system, 0 on success. Callers put paths in single quotes, so
// a path must not contain one itself.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A key made by openssl, and its public key as the client setting holds it (Base64 of the raw 32 bytes,
// the last 32 bytes of the DER public key).
struct OpensslKey {
    // Declared before the two paths because their initializers use it; members are initialized in
    // declaration order.
    TempDir dir;
    std::string pem = (dir / "key.pem").string();
    std::string pub = (dir / "pub.pem").string();
    Ed25519::PublicKey key{};
    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    OpensslKey() {
        EXPECT_EQ(Shell("openssl genpkey -algorithm ed25519 -out '" + pem + "'"), 0);
        EXPECT_EQ(Shell("openssl pkey -in '" + pem + "' -pubout -out '" + pub + "'"), 0);
        const std::string der = (dir / "pub.der").string();
        EXPECT_EQ(Shell("openssl pkey -pubin -in '" + pub + "' -outform DER -out '" + der + "'"), 0);
        std::string bytes = ReadFile(der);
        // 44 bytes are a 12-byte DER prefix and the 32 key bytes, so the copy below takes bytes 12
        // to 43.
        EXPECT_EQ(bytes.size(), 44u);
        std::copy(bytes.end() - 32, bytes.end(), key.begin());
    }
};

std::string Archive() {
    std::string bytes(5000, '\0');
    // The pattern wraps at 256: byte 8 is 255 and byte 9 is 286 - 256 = 30. It is the same on each
    // call, so tests call Archive() again instead of keeping a copy.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

TEST(Ed25519, VerifiesWhatOpensslSigns) {
    OpensslKey k;
    TempDir dir;
    const auto archive = dir.Write("a.zip", Archive());
    // With -rawin openssl takes the whole message rather than a finished digest, as plain Ed25519
    // signs it.
    ASSERT_EQ(Shell("openssl pkeyutl -sign -rawin -inkey '" + k.pem + "' -in '" + archive.string() + "' -out '" +
                    archive.string() + ".sig'"),
              0);
    std::string signature = ReadFile(archive.string() + ".sig");
    ASSERT_EQ(signature.size(), Ed25519::kSignatureSize);
    EXPECT_TRUE(Ed25519::Verify(k.key, Archive(), signature));

    // A flipped byte anywhere, another key, a cut signature: refused.
    std::string flipped = Archive();
    flipped[4321] ^= 0x20;
    EXPECT_FALSE(Ed25519::Verify(k.key, flipped, signature));
    std::string badSignature = signature;
    badSignature[10] ^= 0x01;
    EXPECT_FALSE(Ed25519::Verify(k.key, Archive(), badSignature));
    OpensslKey other;
    EXPECT_FALSE(Ed25519::Verify(other.key, Archive(), signature));
    EXPECT_FALSE(Ed25519::Verify(k.key, Archive(), signature.substr(0, 63)));
    EXPECT_FALSE(Ed25519::Verify(k.key, Archive(), ""));
}

TEST(Ed25519, OpensslVerifiesWhatWeSign) {
    OpensslKey k;
    TempDir dir;
    const auto archive = dir.Write("a.zip", Archive());
    std::string signature, error;
    ASSERT_TRUE(Ed25519::Sign(k.pem, Archive(), signature, &error)) << error;
    dir.Write("a.zip.sig", signature);
    const std::string verify = "openssl pkeyutl -verify -rawin -pubin -inkey '" + k.pub + "' -in '" + archive.string() +
                               "' -sigfile '" + archive.string() + ".sig'";
    EXPECT_EQ(Shell(verify), 0);
    signature[0] ^= 1;
    dir.Write("a.zip.sig", signature);
    EXPECT_NE(Shell(verify), 0) << "the check above can fail";
}

// Sign reads its key from a path, so the generated PEM text is written to a file first. The public
// key passes through encoding and parsing before it verifies, so a loss in either step fails the
// last check.
TEST(Ed25519, GeneratedKeysSignAndTheirSettingParses) {
    std::string pem, error;
    Ed25519::PublicKey key;
    ASSERT_TRUE(Ed25519::Generate(pem, key, &error)) << error;
    TempDir dir;
    const auto path = dir.Write("k.pem", pem);
    std::string signature;
    ASSERT_TRUE(Ed25519::Sign(path.string(), "abc", signature, &error)) << error;
    auto parsed = Ed25519::ParsePublicKey(Ed25519::EncodePublicKey(key), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_TRUE(Ed25519::Verify(*parsed, "abc", signature));
}

TEST(Ed25519, APublicKeySettingMustBeTheBase64OfThirtyTwoBytes) {
    const std::string good = Ed25519::EncodePublicKey(Ed25519::PublicKey{1, 2, 3});
    ASSERT_TRUE(Ed25519::ParsePublicKey(good, nullptr));
    // The good text has 44 characters, 43 digits and one padding sign. The bad ones are empty,
    // unpadded, one sign too long, padded so that they hold just 31 bytes, made of characters
    // outside Base64, and valid Base64 of 3 bytes.
    for (const std::string& bad : {std::string(), good.substr(0, 43), good + "=",
                                   good.substr(0, 42) + "==", std::string(43, '!') + "=", std::string("AAAA")}) {
        std::string error;
        EXPECT_FALSE(Ed25519::ParsePublicKey(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Ed25519, SigningNeedsAnEd25519PrivateKey) {
    TempDir dir;
    std::string signature, error;
    EXPECT_FALSE(Ed25519::Sign((dir / "none.pem").string(), "x", signature, &error));
    EXPECT_NE(error.find("none.pem"), std::string::npos) << error;
    const auto rsa = (dir / "rsa.pem").string();
    // A real private key of another type, so the refusal has to come from the key's type and not
    // from a missing file.
    ASSERT_EQ(Shell("openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out '" + rsa + "'"), 0);
    EXPECT_FALSE(Ed25519::Sign(rsa, "x", signature, &error));
    EXPECT_NE(error.find("no Ed25519 private key"), std::string::npos) << error;
}

} // namespace
