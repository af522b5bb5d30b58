/*
 * Drives the LoadFromStreamAssets component through real engine frames and checks what ends up on
 * the SpriteRenderer beside it. A test writes an image into a temporary directory that stands as
 * the platform's streaming assets path, places a component with a file name, then steps the loop
 * until loading is over. Success is read from the component's texture and sprite and from the
 * renderer; failure from the captured log and from a renderer left as it was.
 */
#include "assets/LoadFromStreamAssets.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Platform.h"
#include "engine/render/SpriteRenderer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {
using engine::Color;
using engine::SpriteRenderer;

// A 3x2 image, bottom row red, green, blue; top row white, black, clear (every value a 4-bit one).
std::string ImageFile() {
    engine::Texture2D image(3, 2, engine::TextureFormat::RGBA32);
    const Color pixels[] = {Color::red, Color::green, Color::blue, Color::white, Color::black, Color::clear};
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(image.SetPixels(pixels));
    std::vector<uint8_t> png = image.EncodeToPNG();
    return std::string(png.begin(), png.end());
}

class LoadFromStreamAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Reset();
        // A copy, taken before the path is overwritten, so that TearDown can put the global
        // platform settings back for later tests.
        mSaved = engine::Platform::Current();
        engine::Platform::Current().streamingAssetsPath = mDir.Str();
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::Platform::Current() = mSaved;
    }
    LoadFromStreamAssets* Place(const std::string& fileName, bool renderer = true) {
        engine::GameObject* go = engine::GameObject::Create("picture");
        // Red is a marker: a successful load turns the renderer white, so a renderer that is still
        // red was not touched.
        if (renderer) go->AddComponent<SpriteRenderer>()->color = Color::red;
        auto* component = go->AddComponent<LoadFromStreamAssets>();
        // Set before the first frame, because the component reads the name when it starts and not
        // when it is added.
        component->fileName = fileName;
        return component;
    }
    static void Frame() { engine::Loop::Step(1.0f / 30); }
    // Frames until the component's download and decode are over (bounded).
    static bool Settle(const LoadFromStreamAssets* component) {
        // With the frame inside the predicate, at least two frames pass before IsLoading() is
        // first asked, so a component that has not started yet is not taken for one that has
        // finished. A false result means the wait ran out.
        Frame();
        return testing_support::WaitUntil([&] {
            Frame();
            return !component->IsLoading();
        });
    }

    testing_support::TempDir mDir;
    engine::Platform mSaved;
};

TEST_F(LoadFromStreamAssetsTest, TheImageFileBecomesTheRenderersSprite) {
    // Spaces, '#' and '%' are part of the file's name, not of a URL's syntax.
    const std::string name = "Images/splash #1 100%.png";
    mDir.Write(name, ImageFile());
    LoadFromStreamAssets* component = Place(name);
    EXPECT_FALSE(component->Started()); // before its first frame
    ASSERT_TRUE(Settle(component));
    EXPECT_TRUE(component->Started());

    ASSERT_NE(component->mTex, nullptr);
    engine::Texture2D& texture = *component->mTex;
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    EXPECT_EQ(texture.format(), engine::TextureFormat::ARGB4444);
    EXPECT_EQ(texture.mipmapCount(), 1);
    const struct {
        int x, y;
        Color color;
    } expected[] = {{0, 0, Color::red},   {1, 0, Color::green}, {2, 0, Color::blue},
                    {0, 1, Color::white}, {1, 1, Color::black}, {2, 1, Color::clear}};
    // Exact comparison works after the reduction to 4 bits per channel because the channels of
    // these colors are 0 or 1, the two ends of the range.
    for (const auto& e : expected) EXPECT_EQ(texture.GetPixel(e.x, e.y), e.color) << e.x << "," << e.y;

    ASSERT_NE(component->mSprite, nullptr);
    engine::Sprite& sprite = *component->mSprite;
    EXPECT_EQ(sprite.GetName(), "wtex" + name);
    EXPECT_EQ(sprite.texture(), &texture);
    // The sprite covers the whole 3x2 texture in pixels, while the pivot is a fraction of that
    // size: 0.5, 0.5 is the center.
    EXPECT_EQ(sprite.rect(), (engine::Rect{0, 0, 3, 2}));
    EXPECT_EQ(sprite.pivot(), (engine::Vector2{0.5f, 0.5f}));

    auto* renderer = component->GetComponent<SpriteRenderer>();
    EXPECT_EQ(renderer->sprite.Get(), &sprite);
    EXPECT_EQ(renderer->color, Color::white);

    // Destroyed: texture and sprite go at once, and the renderer's sprite reads null.
    engine::Handle<engine::Texture2D> held(&texture);
    // From here on the references texture and sprite point at destroyed objects, so only handles
    // may be checked. The renderer is a separate component and is still alive.
    engine::Object::DestroyImmediate(component);
    EXPECT_FALSE(held);
    EXPECT_FALSE(renderer->sprite);
}

TEST_F(LoadFromStreamAssetsTest, AnEmptyFileNameStartsNothing) {
    LoadFromStreamAssets* component = Place("");
    Frame();
    Frame();
    EXPECT_FALSE(component->Started());
    EXPECT_EQ(component->mTex, nullptr);
    EXPECT_EQ(component->GetComponent<SpriteRenderer>()->color, Color::red) << "the renderer is left alone";
}

TEST_F(LoadFromStreamAssetsTest, FailuresAreClearErrorsNamingTheFile) {
    // The PNG signature is intact but no valid chunk follows, so the download succeeds and the
    // error has to come from decoding.
    mDir.Write("bad.png", "\x89PNG\r\n\x1a\n but not really");
    mDir.Write("good.png", ImageFile());
    const struct {
        const char* file;
        bool renderer;
        std::string error;
    } cases[] = {
        {"missing.png", true, "LoadFromStreamAssets: download of file://" + mDir.Str() + "/missing.png failed"},
        {"bad.png", true, "LoadFromStreamAssets: " + mDir.Str() + "/bad.png is not a readable image: "},
        {"good.png", false, "LoadFromStreamAssets: picture has no sprite renderer"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so that an error logged by an earlier case cannot satisfy this
        // one.
        engine::LogCapture log;
        LoadFromStreamAssets* component = Place(c.file, c.renderer);
        ASSERT_TRUE(Settle(component)) << c.file;
        EXPECT_TRUE(log.Contains(c.error)) << c.file;
        EXPECT_EQ(component->mTex, nullptr) << c.file;
        EXPECT_EQ(component->mSprite, nullptr) << c.file;
        // The last case has no renderer; there, the checks above show that a good image leaves no
        // texture or sprite behind either.
        if (auto* renderer = component->GetComponent<SpriteRenderer>()) {
            EXPECT_FALSE(renderer->sprite) << c.file;
            EXPECT_EQ(renderer->color, Color::red) << c.file;
        }
    }
}

TEST_F(LoadFromStreamAssetsTest, ATemplateSetsTheFileName) {
    mDir.Write("Images/logo.png", ImageFile());
    std::string error;
    auto t = engine::ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Logo", "components": [
        {"type": "SpriteRenderer"}, {"type": "LoadFromStreamAssets", "fields": {"fileName": "Images/logo.png"}}]}})",
                                           "Logo.prefab", &error);
    ASSERT_TRUE(t) << error;
    engine::GameObject* logo = t->Instantiate();
    auto* component = logo->GetComponent<LoadFromStreamAssets>();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->fileName, "Images/logo.png");
    // The name came from the template's fields, so this also shows that they are applied before
    // the component starts.
    ASSERT_TRUE(Settle(component));
    auto* renderer = logo->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(renderer->sprite);
    EXPECT_EQ(renderer->sprite->GetName(), "wtexImages/logo.png");
    EXPECT_EQ(renderer->sprite->texture()->width(), 3);
}

} // namespace
