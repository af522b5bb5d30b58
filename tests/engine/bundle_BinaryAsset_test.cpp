/*
 * Feeds all 256 byte values through a binary asset and expects size, order and values back
 * unchanged, even zero and those above 127.
 */
#include "engine/bundle/BinaryAsset.h"

#include <gtest/gtest.h>

namespace {

TEST(BinaryAssetTest, KeepsEveryByte) {
    std::string data;
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
    engine::BinaryAsset asset("all-bytes", data);
    ASSERT_EQ(asset.bytes().size(), 256u);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(asset.bytes()[i], i);
    EXPECT_EQ(asset.data(), data);
    EXPECT_STREQ(asset.TypeName(), "BinaryAsset");
}

} // namespace
