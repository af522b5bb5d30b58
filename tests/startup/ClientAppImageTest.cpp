// The client's assembly joins the asset layer's image setter (AssetHelper.SetImage) to image controls.
#include <gtest/gtest.h>

#include <memory>

#include "assets/ImageSprite.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "support/PackedClient.h"

namespace {

TEST(ClientAppImage, TheAssetLayerSetsSpritesOnImagesOnceTheClientIsAssembled) {
    testing_support::PackedClient client({{"Main.lua", "function InitNecessary() end\n"}});
    ASSERT_TRUE(client.Boot());
    engine::Texture2D texture(4, 4);
    auto sprite = engine::Sprite::Create(&texture, {0, 0, 4, 4}, {0.5f, 0.5f});
    auto* image = engine::GameObject::Create("Icon", true)->AddComponent<engine::Image>();
    EXPECT_TRUE(UAsset::SetImageSprite(image, sprite.get()));
    EXPECT_EQ(image->sprite.Get(), sprite.get());
    EXPECT_FALSE(UAsset::SetImageSprite(image->gameObject()->transform(), sprite.get())) << "not an image";
}

} // namespace
