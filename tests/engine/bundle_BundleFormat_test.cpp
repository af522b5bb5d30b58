/*
 * Checks two basic rules for bundle contents: which bytes stand for an asset type and which
 * strings count as clean UTF-8. Type bytes are converted both ways and probed just outside their
 * range; strings are tried first as short samples, then as a long name with good or bad sequences
 * inserted at each position.
 */
#include "engine/bundle/BundleFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using namespace engine;

TEST(BundleFormatTest, AssetTypeBytesRoundTripAndUnknownBytesAreRefused) {
    // Ends because kLastAssetType is below 255; a uint8_t counter would wrap to 0 before passing
    // 255.
    for (uint8_t value = 1; value <= kLastAssetType; ++value) {
        auto type = AssetTypeFromByte(value);
        ASSERT_TRUE(type.has_value()) << int(value);
        EXPECT_EQ(static_cast<uint8_t>(*type), value);
        EXPECT_NE(AssetTypeName(*type), "unknown");
    }
    EXPECT_FALSE(AssetTypeFromByte(0).has_value());
    EXPECT_FALSE(AssetTypeFromByte(kLastAssetType + 1).has_value());
    EXPECT_FALSE(AssetTypeFromByte(255).has_value());
    EXPECT_EQ(AssetTypeName(AssetType::Text), "text");
    EXPECT_EQ(AssetTypeName(AssetType::BundleManifest), "bundle-manifest");
}

TEST(BundleFormatTest, CleanUtf8AcceptsWellFormedTextOnly) {
    struct Case {
        std::string text;
        bool clean;
    };
    // The NUL case gives its length, since a plain literal would end after "a". C0 AF would decode
    // to 2F, a slash, spread over two bytes.
    const Case cases[] = {
        {"", true},
        {"Assets/Lua/Main.lua.bytes", true},
        {"caf\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},          // €
        {"\xF0\x9F\x98\x80", true},      // emoji
        {std::string("a\0b", 3), false}, // NUL
        {"\xC3", false},                 // cut sequence
        {"\xC0\xAF", false},             // overlong "/"
        {"\xE0\x80\xAF", false},         // overlong "/"
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\x80", false},                 // stray continuation byte
        {"\xFF", false},
        {"ok\xE2\x82", false}, // cut at the end
    };
    for (const auto& c : cases) EXPECT_EQ(bundle_format::IsCleanUtf8(c.text), c.clean) << c.text;
}

// Long names are checked several bytes at a time: a bad byte is found wherever it stands, and good
// multi-byte sequences anywhere in a long name pass.
TEST(BundleFormatTest, CleanUtf8FindsABadByteAtEveryPositionOfALongName) {
    const std::string good = "Assets/Lua/Config/ConstantCfg.lua.bytes";
    EXPECT_TRUE(bundle_format::IsCleanUtf8(good));
    // The cut sequences stay bad inside the name, as the ASCII character after them is no
    // continuation byte.
    const std::string bad[] = {std::string(1, '\0'), "\xFF", "\x80", "\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"};
    // Includes the end, so 39 bytes give 40 positions.
    for (size_t at = 0; at <= good.size(); ++at) {
        for (const std::string& b : bad) {
            std::string text = good;
            text.insert(at, b);
            EXPECT_FALSE(bundle_format::IsCleanUtf8(text)) << "at " << at << ": " << text;
        }
        std::string text = good;
        text.insert(at, "\xE2\x82\xAC\xC3\xA9");
        EXPECT_TRUE(bundle_format::IsCleanUtf8(text)) << "at " << at;
    }
}

} // namespace
