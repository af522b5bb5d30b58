#include "assets/LoadFromStreamAssets.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "support/TempDir.h"

namespace {

// Stand-ins for the texture, sprite and renderer: they record what the component asked for.
class FakeTexture : public engine::Object {
public:
    explicit FakeTexture(std::string bytes) : mBytes(std::move(bytes)) {}
    const char* TypeName() const override { return "Texture2D"; }
    std::string mBytes;
};
class FakeSprite : public engine::Object {
public:
    FakeSprite(std::string name, engine::Object* texture) : engine::Object(std::move(name)), mTexture(texture) {}
    const char* TypeName() const override { return "Sprite"; }
    engine::ObjectRef mTexture;
};
class FakeRenderer : public engine::Component {
public:
    const char* TypeName() const override { return "SpriteRenderer"; }
    engine::ObjectRef sprite;
    int nSet = 0;
};

class LoadFromStreamAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Reset();
        mSaved = engine::Platform::Current();
        engine::Platform::Current().streamingAssetsPath = mDir.Str();
        StreamImageHooks& hooks = StreamImageHooks::Current();
        mSavedHooks = hooks;
        hooks.makeTexture = [this](std::string_view bytes, std::string* error) -> std::unique_ptr<engine::Object> {
            ++nTextures;
            if (bytes.starts_with("bad")) {
                *error = "not an image";
                return nullptr;
            }
            return std::make_unique<FakeTexture>(std::string(bytes));
        };
        hooks.makeSprite = [](engine::Object& texture, const std::string& name) {
            return std::make_unique<FakeSprite>(name, &texture);
        };
        hooks.setRendererSprite = [](engine::GameObject& go, engine::Object* sprite) {
            auto* renderer = go.GetComponent<FakeRenderer>();
            if (!renderer) return false;
            renderer->sprite = sprite;
            ++renderer->nSet;
            return true;
        };
    }
    void TearDown() override {
        engine::Engine::Reset();
        StreamImageHooks::Current() = mSavedHooks;
        engine::Platform::Current() = mSaved;
    }
    LoadFromStreamAssets* Place(const std::string& fileName, bool renderer = true) {
        engine::GameObject* go = engine::GameObject::Create("picture");
        if (renderer) go->AddComponent<FakeRenderer>();
        auto* component = go->AddComponent<LoadFromStreamAssets>();
        component->fileName = fileName;
        return component;
    }
    static void Frame() { engine::Loop::Step(1.0f / 30); }

    testing_support::TempDir mDir;
    engine::Platform mSaved;
    StreamImageHooks mSavedHooks;
    int nTextures = 0;
};

TEST_F(LoadFromStreamAssetsTest, TheImageFileBecomesTheRenderersSprite) {
    mDir.Write("Images/splash.png", "png bytes");
    LoadFromStreamAssets* component = Place("Images/splash.png");
    EXPECT_FALSE(component->Started()); // before its first frame
    Frame();
    EXPECT_TRUE(component->Started());
    EXPECT_EQ(component->mTex, nullptr); // the fetch is waited for over a frame, as a download is
    Frame();
    ASSERT_NE(component->mTex, nullptr);
    EXPECT_EQ(static_cast<FakeTexture*>(component->mTex.get())->mBytes, "png bytes");
    auto* renderer = component->gameObject()->GetComponent<FakeRenderer>();
    ASSERT_NE(renderer->sprite.Get(), nullptr);
    EXPECT_EQ(renderer->sprite.Get()->GetName(), "wtexImages/splash.png");
    EXPECT_EQ(static_cast<FakeSprite*>(renderer->sprite.Get())->mTexture.Get(), component->mTex.get());
    // Destroyed: texture and sprite go at once and the renderer lets go of the sprite.
    engine::Handle<engine::Object> texture(component->mTex.get());
    engine::Object::DestroyImmediate(component);
    EXPECT_FALSE(texture);
    EXPECT_EQ(renderer->sprite.Get(), nullptr);
}

TEST_F(LoadFromStreamAssetsTest, AnEmptyFileNameStartsNothing) {
    LoadFromStreamAssets* component = Place("");
    Frame();
    Frame();
    EXPECT_FALSE(component->Started());
    EXPECT_EQ(nTextures, 0);
    EXPECT_EQ(component->gameObject()->GetComponent<FakeRenderer>()->nSet, 0);
}

TEST_F(LoadFromStreamAssetsTest, FailuresAreClearErrors) {
    mDir.Write("bad.png", "bad bytes");
    mDir.Write("good.png", "good");
    struct Case {
        const char* file;
        bool renderer;
        const char* error;
    };
    const Case cases[] = {
        {"missing.png", true, "LoadFromStreamAssets: cannot read"},
        {"bad.png", true, "bad.png is not a readable image: not an image"},
        {"good.png", false, "LoadFromStreamAssets: picture has no sprite renderer"},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        LoadFromStreamAssets* component = Place(c.file, c.renderer);
        Frame();
        Frame();
        EXPECT_TRUE(log.Contains(c.error)) << c.file;
        if (std::string(c.file) != "good.png") {
            EXPECT_EQ(component->mTex, nullptr) << c.file;
        }
    }
    // Without image support in the build the component says so.
    StreamImageHooks::Current() = {};
    mDir.Write("later.png", "x");
    engine::LogCapture log;
    Place("later.png");
    Frame();
    Frame();
    EXPECT_TRUE(log.Contains("LoadFromStreamAssets: no image support to show"));
}

} // namespace
