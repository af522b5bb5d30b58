/*
 * Pins AssetsEncrypt::encode as a byte-for-byte file copy and decode as a pass-through of the
 * caller's vector. The files live in a temporary directory made by each test and are compared by
 * reading them back.
 */
#include "assets/AssetsEncrypt.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {
using testing_support::ReadFile;
using testing_support::TempDir;
using Vaskor::AssetsEncrypt;

TEST(AssetsEncryptTest, EncodeCopiesTheFileUnchangedAndReplacesTheTarget) {
    TempDir dir;
    // The explicit length 14 (6 + 1 + 5 + 2) keeps the bytes after the embedded zero; built from
    // the bare literal, the string would stop at 6.
    const std::string contents("bundle\0bytes\xff\x01", 14);
    auto source = dir.Write("in/a.bundle", contents);
    auto target = dir.Write("out/a.bundle", "an older, longer file that must go");
    AssetsEncrypt::encode(source.string(), target.string());
    EXPECT_EQ(ReadFile(target), contents);
    EXPECT_EQ(ReadFile(source), contents);

    AssetsEncrypt::encode(source.string(), source.string());
    EXPECT_EQ(ReadFile(source), contents) << "a file copied onto itself keeps its contents";
}

TEST(AssetsEncryptTest, EncodeOfAMissingFileNamesIt) {
    TempDir dir;
    std::string missing = (dir / "nope.bundle").string();
    try {
        AssetsEncrypt::encode(missing, (dir / "out.bundle").string());
        FAIL() << "copied a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bundle"));
}

TEST(AssetsEncryptTest, DecodeReturnsTheSameArray) {
    std::vector<uint8_t> bytes{0, 1, 2, 0xff};
    std::vector<uint8_t>& result = AssetsEncrypt::decode(bytes);
    // Comparing addresses shows that no copy comes back.
    EXPECT_EQ(&result, &bytes);
    EXPECT_EQ(result, (std::vector<uint8_t>{0, 1, 2, 0xff}));
}

} // namespace
