/*
 * Checks the mapping between layer names and numbers, the bit masks built from names, and the list
 * of tags. Names and tags added at run time are engine-wide state, so each fixture holds an
 * EngineScope, and Engine::Reset must bring back the built-in set.
 */
#include "engine/core/Layers.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

struct LayerName {
    const char* name;
    int layer;
};

class LayerNameTest : public ::testing::TestWithParam<LayerName> {
protected:
    EngineScope scope;
};

TEST_P(LayerNameTest, BuiltInLayers) {
    EXPECT_EQ(LayerMask::NameToLayer(GetParam().name), GetParam().layer);
    // -1 means that no layer has the name, so there is nothing to look up in reverse. The
    // lower-case "ui" is such a case: layer names are case-sensitive.
    if (GetParam().layer >= 0) {
        EXPECT_EQ(LayerMask::LayerToName(GetParam().layer), GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LayerNameTest,
                         ::testing::Values(LayerName{"Default", 0}, LayerName{"TransparentFX", 1},
                                           LayerName{"Ignore Raycast", 2}, LayerName{"Water", 4}, LayerName{"UI", 5},
                                           LayerName{"ui", -1}, LayerName{"Nope", -1}, LayerName{"", -1}));

class LayersTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(LayersTest, UnnamedAndOutOfRangeLayersHaveNoName) {
    // 3 is a gap among the built-in layers, 8 is a user layer without a name yet, and 32 and -1
    // are out of range.
    EXPECT_EQ(LayerMask::LayerToName(3), "");
    EXPECT_EQ(LayerMask::LayerToName(8), "");
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    EXPECT_EQ(LayerMask::LayerToName(-1), "");
}

TEST_F(LayersTest, UserLayersCanBeNamedAndResetForgetsThem) {
    EXPECT_TRUE(LayerMask::SetLayerName(8, "Map"));
    EXPECT_TRUE(LayerMask::SetLayerName(31, "Fog"));
    EXPECT_EQ(LayerMask::NameToLayer("Map"), 8);
    EXPECT_EQ(LayerMask::LayerToName(31), "Fog");

    LogCapture capture;
    // Layer 5 is built in and can't be renamed; the lookup below confirms that it kept its name.
    EXPECT_FALSE(LayerMask::SetLayerName(5, "NotUI"));
    EXPECT_FALSE(LayerMask::SetLayerName(32, "Nowhere"));
    EXPECT_EQ(capture.Count("user layers are 8..31"), 2u);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);

    Engine::Reset();
    EXPECT_EQ(LayerMask::NameToLayer("Map"), -1);
}

TEST_F(LayersTest, MasksHaveABitPerNamedLayer) {
    EXPECT_EQ(LayerMask::GetMask("UI"), 1 << 5);
    EXPECT_EQ(LayerMask::GetMask("UI", "Water"), (1 << 5) | (1 << 4));
    // An unknown name adds no bit, leaving 1 << 0 for "Default".
    EXPECT_EQ(LayerMask::GetMask({"Default", "Nope"}), 1);
    LayerMask mask{LayerMask::GetMask("UI", "Default")};
    EXPECT_TRUE(mask.Contains(5));
    EXPECT_TRUE(mask.Contains(0));
    EXPECT_FALSE(mask.Contains(4));
    // A number beyond the 32 bits must give false.
    EXPECT_FALSE(mask.Contains(40));
}

TEST_F(LayersTest, TagsAreBuiltInPlusAdded) {
    for (const char* tag : {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"})
        EXPECT_TRUE(Tags::Exists(tag)) << tag;
    EXPECT_FALSE(Tags::Exists("Enemy"));
    EXPECT_TRUE(Tags::AddTag("Enemy"));
    // Adding a tag again succeeds without a duplicate: seven built-in tags plus one make 8.
    EXPECT_TRUE(Tags::AddTag("Enemy"));
    EXPECT_TRUE(Tags::Exists("Enemy"));
    EXPECT_EQ(Tags::All().size(), 8u);
    LogCapture capture;
    EXPECT_FALSE(Tags::AddTag(""));
    Engine::Reset();
    EXPECT_FALSE(Tags::Exists("Enemy"));
}

} // namespace
