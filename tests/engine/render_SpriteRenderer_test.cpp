/*
 * Checks that a SpriteRenderer takes its fields from a template, carries them over to clones, has
 * sensible defaults and keeps its assets loaded. The fixture opens a bundle with a texture, a
 * sprite cut from it and a material, and each test parses a template around a piece of JSON and
 * instantiates it. The assets must be open by then, because the template names them by path. The
 * last test follows their lifetime, from a live renderer to its destruction and the unloading of
 * what it used.
 */
#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"

namespace {
using namespace engine;

const std::string kTile = "Assets/Vaskor/Art/Image/World/tile.png";
const std::string kGlow = "Assets/Vaskor/Art/Material/glow.mat";

class SpriteRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleWriter writer("art/world");
        // The image is 4 wide and 2 high, so the width of 4 checked later cannot be confused with
        // the height.
        writer.Add(kTile, AssetType::Texture,
                   asset_files::AsString(asset_files::Png(4, 2, 4, [](int, int) { return Color::red; })));
        // The sprite shares its path with the texture it refers to, so the path alone is ambiguous
        // and the requested asset type decides between them.
        writer.Add(kTile, AssetType::Sprite, R"({"texture": {"$asset": ")" + kTile + "\"}}");
        writer.Add(kGlow, AssetType::Material, R"({"shader": "Sprites/Default"})");
        std::string error;
        mBundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "art/world", &error);
        ASSERT_TRUE(mBundle) << error;
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, when the bundle may be null.
        // The unload happens while the registration and engine scope members are still alive.
        if (mBundle) mBundle->Unload(true);
    }
    // The argument is a whole JSON object, placed as the value of "fields", so "{}" stands for a
    // renderer with nothing set.
    static std::unique_ptr<ObjectTemplate> Parse(const std::string& fields) {
        std::string error;
        auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Map", "components": [
            {"type": "SpriteRenderer", "fields": )" +
                                           fields + "}]}}",
                                       "Map.prefab", &error);
        // ASSERT macros need a function returning void, so a failure is just recorded here and a
        // null pointer may be returned. Callers have to assert on the result before using it.
        EXPECT_TRUE(t) << error;
        return t;
    }

    // Members are destroyed in reverse order: the bundle first, then the registration, then the
    // engine scope.
    EngineScope mScope;
    asset_files::AssetObjects mRegistered;
    std::unique_ptr<AssetBundle> mBundle;
};

TEST_F(SpriteRendererTest, TemplatesSetEveryFieldAndCopiesKeepThem) {
    // No value here equals its default, so a field that is skipped in parsing or cloning shows up.
    // The colour parts are exact in binary, which allows the plain float comparisons below.
    auto t = Parse(R"({"sprite": {"$asset": ")" + kTile + R"("}, "color": [0.5, 0.25, 1, 0.75],
        "sortingOrder": -3, "flipX": true, "flipY": true, "material": {"$asset": ")" +
                   kGlow + R"("}})");
    ASSERT_TRUE(t);
    GameObject* map = t->Instantiate();
    auto* renderer = map->GetComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->sprite);
    EXPECT_EQ(renderer->sprite.Get(), mBundle->LoadAsset(kTile, "Sprite")) << "the sprite, not the texture";
    EXPECT_EQ(renderer->sprite->texture()->width(), 4);
    EXPECT_EQ(renderer->color.r, 0.5f);
    EXPECT_EQ(renderer->color.g, 0.25f);
    EXPECT_EQ(renderer->color.b, 1.0f);
    EXPECT_EQ(renderer->color.a, 0.75f);
    EXPECT_EQ(renderer->sortingOrder, -3);
    EXPECT_TRUE(renderer->flipX);
    EXPECT_TRUE(renderer->flipY);
    ASSERT_TRUE(renderer->material);
    EXPECT_EQ(renderer->material->shader(), "Sprites/Default");

    GameObject* copy = Instantiate(map);
    auto* copied = copy->GetComponent<SpriteRenderer>();
    ASSERT_NE(copied, nullptr) << "Instantiate clones the renderer";
    EXPECT_NE(copied, renderer);
    // A clone shares the sprite and material with its source; just the component itself is new.
    EXPECT_EQ(copied->sprite.Get(), renderer->sprite.Get());
    EXPECT_EQ(copied->material.Get(), renderer->material.Get());
    EXPECT_EQ(copied->color.g, 0.25f);
    EXPECT_EQ(copied->sortingOrder, -3);
    EXPECT_TRUE(copied->flipX);
    EXPECT_TRUE(copied->flipY);
}

TEST_F(SpriteRendererTest, UnsetFieldsShowTheSpriteAsItIs) {
    auto t = Parse("{}");
    ASSERT_TRUE(t);
    auto* renderer = t->Instantiate()->GetComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->sprite);
    EXPECT_FALSE(renderer->material);
    EXPECT_EQ(renderer->color.r, 1.0f);
    EXPECT_EQ(renderer->color.g, 1.0f);
    EXPECT_EQ(renderer->color.b, 1.0f);
    EXPECT_EQ(renderer->color.a, 1.0f) << "opaque white";
    EXPECT_EQ(renderer->sortingOrder, 0);
    EXPECT_FALSE(renderer->flipX);
    EXPECT_FALSE(renderer->flipY);
    // One renderer per object, as a template is told when it asks for two.
    std::string error;
    // The second renderer is refused while parsing, before an object exists, and the error must
    // name the component type.
    EXPECT_FALSE(ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Map", "components": [
        {"type": "SpriteRenderer"}, {"type": "SpriteRenderer"}]}})",
                                       "Twice.prefab", &error));
    EXPECT_NE(error.find("SpriteRenderer"), std::string::npos) << error;
}

TEST_F(SpriteRendererTest, ALiveRendererKeepsItsSpriteTextureAndMaterialLoaded) {
    auto t = Parse(R"({"sprite": {"$asset": ")" + kTile + R"("}, "material": {"$asset": ")" + kGlow + R"("}})");
    ASSERT_TRUE(t);
    GameObject* map = t->Instantiate();
    auto* renderer = map->GetComponent<SpriteRenderer>();
    // The renderer has no texture field, so the texture can be reached from it just through the
    // sprite. This handle observes the texture without keeping it loaded, as the end of the test
    // shows.
    Handle<Texture2D> texture(renderer->sprite->texture());
    AssetBundle::UnloadUnusedAssets();
    EXPECT_TRUE(renderer->sprite);
    EXPECT_TRUE(renderer->material);
    EXPECT_TRUE(texture) << "through the sprite's own reference";

    // Copied now because the renderer, and its own handle with it, is gone after the next line.
    Handle<Sprite> sprite = renderer->sprite;
    Object::DestroyImmediate(map);
    // The three are the sprite, its texture and the material. The template and the two local
    // handles still exist at this point, so none of them may count as a use.
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 3u);
    EXPECT_FALSE(sprite);
    EXPECT_FALSE(texture);
}

} // namespace
