// Scripts reading and setting sprite renderers, and reading the sprites and textures they show.
#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/LuaState.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "support/LuaEval.h"

namespace {
using engine::SpriteRenderer;

// Each case gets a fresh engine with a script host and a map object showing a 4x2 sprite. Cases
// change one side, C++ or Lua, and read the result on the other.
class SpriteRendererLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = engine::GameObject::Create("host");
        client = host->AddComponent<testing_support::MemoryClient>();
        ASSERT_NE(client->State(), nullptr);
        texture = std::make_unique<engine::Texture2D>(4, 2, engine::TextureFormat::RGBA32, false, "tile");
        sprite = engine::Sprite::Create(texture.get(), {0, 0, 4, 2}, {0.5f, 0.5f}, 100, {}, "tile");
        ASSERT_TRUE(sprite);
        material = std::make_unique<engine::Material>("Sprites/Default", "glow");
        renderer = engine::GameObject::Create("map")->AddComponent<SpriteRenderer>();
        // The renderer refers to the sprite while the fixture owns it, so a case can destroy the
        // sprite under it.
        renderer->sprite = sprite.get();
    }
    std::string Eval(const std::string& expression) {
        return testing_support::EvalToString(client->State()->L(), expression);
    }
    // Returns void because ASSERT_TRUE needs it. A failure ends only Run itself, so the calling
    // case goes on.
    void Run(const std::string& chunk) { ASSERT_TRUE(client->DoString(chunk, "=test")); }

    // Members are destroyed in reverse order, so the engine goes last, after the sprite, its
    // texture and the material.
    engine::EngineScope scope;
    engine::GameObject* host = nullptr;
    binding::LuaClient* client = nullptr;
    std::unique_ptr<engine::Texture2D> texture;
    std::unique_ptr<engine::Sprite> sprite;
    std::unique_ptr<engine::Material> material;
    SpriteRenderer* renderer = nullptr;
};

TEST_F(SpriteRendererLuaTest, ScriptsReadTheRendererItsSpriteAndTheTexture) {
    Run("r = GameObject.Find('map'):GetComponent('SpriteRenderer')");
    EXPECT_EQ(Eval("r"), "map (SpriteRenderer)");
    EXPECT_EQ(Eval("r.gameObject.name"), "map");
    EXPECT_EQ(Eval("r.sprite.name"), "tile");
    EXPECT_EQ(Eval("r.sprite.texture.width"), "4");
    EXPECT_EQ(Eval("r.sprite.texture.height"), "2");
    EXPECT_EQ(Eval("r.color.r + r.color.g + r.color.b + r.color.a"), "4") << "opaque white";
    EXPECT_EQ(Eval("r.sortingOrder"), "0");
    EXPECT_EQ(Eval("r.flipX"), "false");
    EXPECT_EQ(Eval("r.flipY"), "false");
    EXPECT_EQ(Eval("r.material"), "nil");
}

TEST_F(SpriteRendererLuaTest, ScriptsSetEveryProperty) {
    material->SetName("glow");
    renderer->material = material.get();
    // m keeps a script handle to the material before the renderer lets go of it, so it can be read
    // and assigned again further down.
    Run(R"(
        r = GameObject.Find('map'):GetComponent('SpriteRenderer')
        m = r.material
        r.color = Color.New(0.5, 0.25, 1, 0.75)
        r.sortingOrder = 7
        r.flipX = true
        r.flipY = true
        r.sprite = nil
        r.material = nil
    )");
    EXPECT_EQ(renderer->color, (engine::Color{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(renderer->sortingOrder, 7);
    EXPECT_TRUE(renderer->flipX);
    EXPECT_TRUE(renderer->flipY);
    EXPECT_FALSE(renderer->sprite);
    EXPECT_FALSE(renderer->material);
    EXPECT_EQ(Eval("m.name"), "glow");
    Run("r.material = m; r.flipY = false");
    EXPECT_EQ(renderer->material.Get(), material.get());
    EXPECT_FALSE(renderer->flipY);
    // A handle of another kind is refused clearly.
    std::string error = Eval("select(2, pcall(function() r.sprite = r.material end))");
    // The refusal has to name the receiving component type. r.sprite was already nil, so the next
    // check shows that the refused value did not get in.
    EXPECT_NE(error.find("SpriteRenderer"), std::string::npos) << error;
    EXPECT_EQ(renderer->sprite.Get(), nullptr);
}

TEST_F(SpriteRendererLuaTest, AGoneSpriteOrTextureReadsAsNil) {
    Run("r = GameObject.Find('map'):GetComponent('SpriteRenderer'); s = r.sprite");
    // The texture goes first while its sprite still lives, which tests the handle inside the
    // sprite; destroying the sprite then tests the renderer's handle and the one the script kept
    // in s.
    texture.reset();
    EXPECT_EQ(Eval("s.texture"), "nil");
    sprite.reset();
    EXPECT_EQ(Eval("r.sprite"), "nil");
    EXPECT_EQ(Eval("IsNull(s)"), "true");
}

} // namespace
