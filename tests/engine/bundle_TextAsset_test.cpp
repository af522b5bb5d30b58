/*
 * Checks that a text asset gives back its data unchanged, as text and as bytes.
 */
#include "engine/bundle/TextAsset.h"

#include <gtest/gtest.h>

namespace {

TEST(TextAssetTest, BytesAndTextAreTheSameDataIncludingNulBytes) {
    const std::string data("line 1\n\0\xFF tail", 14);
    engine::TextAsset asset("Assets/Lua/Main.lua.bytes", data);
    EXPECT_EQ(asset.text(), data);
    ASSERT_EQ(asset.bytes().size(), data.size());
    EXPECT_EQ(asset.size(), data.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(asset.bytes().data()), asset.bytes().size()), data);
    EXPECT_EQ(asset.bytes()[7], 0u);
    EXPECT_EQ(asset.bytes()[8], 0xFFu);
    EXPECT_EQ(asset.GetName(), "Assets/Lua/Main.lua.bytes");
    EXPECT_STREQ(asset.TypeName(), "TextAsset");
}

} // namespace
