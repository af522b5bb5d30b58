/*
 * Checks render textures along four paths: the pool behind GetTemporary and ReleaseTemporary,
 * direct construction and resizing, the screen buffer, and copying out of the active target. The
 * pool and the active target are static state shared through RenderTexture, so each test opens an
 * EngineScope before it touches either. Pixels are addressed from the bottom-left, row by row, and
 * the PNG and ReadPixels tests rely on that order when they compare against Texture2D.
 */
#include "engine/render/RenderTexture.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/Texture2D.h"

namespace {
using namespace engine;

TEST(RenderTextureTest, TemporariesAreReusedBySizeAndDepthAndFreedByReset) {
    EngineScope scope;
    RenderTexture* a = RenderTexture::GetTemporary(8, 8);
    RenderTexture* b = RenderTexture::GetTemporary(8, 8);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    // Only b is still out; a waits in the pool and is what the next 8 x 8 request without depth
    // gets.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 1);
    EXPECT_EQ(RenderTexture::GetTemporary(8, 8), a) << "a released one of the same size comes back";
    RenderTexture* deep = RenderTexture::GetTemporary(8, 8, 24);
    EXPECT_NE(deep, a);
    EXPECT_TRUE(deep->hasDepthBuffer());
    EXPECT_EQ(deep->depthPixels().size(), 64u);
    EXPECT_NE(RenderTexture::GetTemporary(4, 8), a);
    // Four textures were made: a, b, deep and the 4 x 8 one. Getting a back added none.
    EXPECT_EQ(RenderTexture::temporaryCount(), 4);

    RenderTexture::SetActive(b);
    RenderTexture::ReleaseTemporary(b);
    EXPECT_EQ(RenderTexture::active(), nullptr) << "a released temporary stops being the target";

    LogCapture log;
    RenderTexture own(2, 2);
    RenderTexture::ReleaseTemporary(&own);
    EXPECT_TRUE(log.Contains("is not a temporary"));

    // Destroyed ones are never handed out again.
    RenderTexture* doomed = RenderTexture::GetTemporary(16, 16);
    RenderTexture::ReleaseTemporary(doomed);
    Object::DestroyImmediate(doomed);
    RenderTexture* fresh = RenderTexture::GetTemporary(16, 16);
    EXPECT_FALSE(fresh->IsDestroyed());
    RenderTexture::ReleaseTemporary(fresh);
    // The screen buffer is replaced on demand: asking for it after it was destroyed gives a live
    // one.
    Object::DestroyImmediate(RenderTexture::screen());
    EXPECT_FALSE(RenderTexture::screen()->IsDestroyed());

    // The handles are taken before the reset so that they can report afterwards that their objects
    // are gone; a raw pointer could not be asked.
    Handle<RenderTexture> held(a), screen(RenderTexture::screen()), owned(RenderTexture::CreateOwned(2, 2));
    Engine::Reset();
    EXPECT_EQ(RenderTexture::temporaryCount(), 0);
    EXPECT_EQ(held.Get(), nullptr) << "the pool's textures are freed";
    EXPECT_EQ(screen.Get(), nullptr) << "and the screen buffer";
    EXPECT_EQ(owned.Get(), nullptr) << "and the engine-owned ones";
}

TEST(RenderTextureTest, SizesClampToOnePixelAndResizeClears) {
    EngineScope scope;
    LogCapture log;
    RenderTexture empty(0, -3);
    EXPECT_EQ(empty.width(), 1);
    EXPECT_EQ(empty.height(), 1);
    EXPECT_TRUE(log.Contains("clamped"));
    RenderTexture t(3, 2, 16);
    t.SetPixel(2, 1, Color::red);
    t.SetPixel(3, 1, Color::blue); // outside: ignored
    EXPECT_EQ(t.GetPixel(2, 1), Color::red);
    // Storage is row by row, so (2, 1) in a width of 3 is index 1 * 3 + 2 = 5.
    EXPECT_EQ(t.pixels()[5], Color::red);
    t.SetSize(3, 2);
    EXPECT_EQ(t.GetPixel(2, 1), Color::red) << "same size keeps the pixels";
    t.SetSize(5, 4);
    EXPECT_EQ(t.pixels().size(), 20u);
    EXPECT_EQ(t.depthPixels().size(), 20u);
    EXPECT_EQ(t.GetPixel(2, 1), Color::clear);
    EXPECT_EQ(t.depthPixels()[0], 1.0f);
}

TEST(RenderTextureTest, ScreenFollowsTheResolutionAndPngRoundTrips) {
    EngineScope scope;
    Screen::SetResolution(6, 4);
    RenderTexture* screen = RenderTexture::screen();
    EXPECT_EQ(screen->width(), 6);
    EXPECT_EQ(RenderTexture::activeOrScreen(), screen);
    Screen::SetResolution(3, 2);
    EXPECT_EQ(RenderTexture::screen()->width(), 3);

    RenderTexture t(3, 2);
    t.SetPixel(0, 0, Color::red);       // bottom-left
    t.SetPixel(2, 1, {0, 1, 0, 0.5f});  // top-right, half transparent
    t.SetPixel(1, 0, {2, -1, 0.5f, 1}); // out of range: clamped when encoded
    std::string error;
    auto decoded = Texture2D::FromImage(t.EncodeToPNG(), "png", &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->GetPixel(0, 0), Color::red);
    // 0.5 has no exact 8-bit value, so the alpha may come back up to one step of 1/255 away.
    EXPECT_NEAR(decoded->GetPixel(2, 1).a, 0.5f, 1.0f / 255);
    EXPECT_NEAR(decoded->GetPixel(1, 0).r, 1, 1e-6);
    EXPECT_NEAR(decoded->GetPixel(1, 0).g, 0, 1e-6);
}

TEST(RenderTextureTest, ReadPixelsCopiesFromTheActiveTarget) {
    EngineScope scope;
    RenderTexture source(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.SetPixel(x, y, {x / 4.0f, y / 4.0f, 0, 1});
    RenderTexture::SetActive(&source);
    Texture2D copy(3, 3, TextureFormat::RGBA32);
    // A 2x2 block from (2, 1) to (1, 1); the column past the source's edge is skipped.
    copy.ReadPixels({2, 1, 3, 2}, 1, 1);
    RenderTexture::SetActive(nullptr);
    // Target (1, 1) came from source (2, 1), so red is 2 / 4; target (2, 2) came from (3, 2),
    // giving 3 / 4 red and 2 / 4 green.
    EXPECT_NEAR(copy.GetPixel(1, 1).r, 0.5f, 1.0f / 255);
    EXPECT_NEAR(copy.GetPixel(2, 2).r, 0.75f, 1.0f / 255);
    EXPECT_NEAR(copy.GetPixel(2, 2).g, 0.5f, 1.0f / 255);
    EXPECT_EQ(copy.GetPixel(0, 0), Color::clear);
}

} // namespace
