#pragma once
// Small fog scenes for the rendering tests: a fog component on its own camera, with a grid the test
// sets cell by cell and publishes with one frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "fog/FogOfWar.h"

namespace fog_test {

inline void ExpectColor(engine::Color actual, engine::Color expected, const std::string& where,
                        float tolerance = 2.0f / 255) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

class FogScene : public ::testing::Test {
protected:
    void SetUp() override { engine::Screen::SetResolution(64, 48); }

    // A fog component on a camera at `position`, covering `size` world units of `plane` with
    // `resolution` cells; no fade, so published grids stay as set.
    FoW::FogOfWar* MakeFog(engine::Vector3 position, bool orthographic, FoW::Vector2i resolution, float size,
                           FoW::FogOfWarPlane plane = FoW::FogOfWarPlane::XY, int team = 0) {
        engine::GameObject* go = engine::GameObject::Create("FogCamera");
        go->transform()->SetPosition(position);
        auto* camera = go->AddComponent<engine::Camera>();
        camera->orthographic = orthographic;
        auto* fow = go->AddComponent<FoW::FogOfWar>();
        fow->mapResolution = resolution;
        fow->mapSize = size;
        fow->plane = plane;
        fow->team = team;
        fow->fadeSpeed = 0;
        fow->Reinitialize();
        return fow;
    }

    // The live grid becomes `cells` and one frame publishes it.
    static void Publish(FoW::FogOfWar* fow, const std::vector<uint8_t>& cells) {
        ASSERT_TRUE(fow->SetFogValues(cells));
        engine::Loop::Step(0.02f);
    }

    // Every cell full fog except those within `radius` cells of (cx, cy), which are clear.
    static std::vector<uint8_t> Reveal(FoW::Vector2i resolution, float cx, float cy, float radius) {
        std::vector<uint8_t> cells(static_cast<size_t>(resolution.x * resolution.y), 255);
        for (int y = 0; y < resolution.y; ++y)
            for (int x = 0; x < resolution.x; ++x) {
                float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                if (dx * dx + dy * dy <= radius * radius) cells[static_cast<size_t>(y * resolution.x + x)] = 0;
            }
        return cells;
    }

    engine::SpriteRenderer* MakeSprite(engine::Color color, engine::Vector3 position, float worldSize, int layer = 0) {
        auto texture = std::make_unique<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32);
        texture->SetPixels(std::vector<engine::Color>(4, color));
        texture->SetFilterMode(engine::FilterMode::Point);
        tSprites.push_back(engine::Sprite::Create(texture.get(), {0, 0, 2, 2}, {0.5f, 0.5f}, 2.0f / worldSize));
        tTextures.push_back(std::move(texture));
        engine::GameObject* go = engine::GameObject::Create("Sprite");
        go->SetLayer(layer);
        go->transform()->SetPosition(position);
        auto* renderer = go->AddComponent<engine::SpriteRenderer>();
        renderer->sprite = tSprites.back().get();
        return renderer;
    }

    engine::EngineScope mScope;
    std::vector<std::unique_ptr<engine::Texture2D>> tTextures;
    std::vector<std::unique_ptr<engine::Sprite>> tSprites;
};

} // namespace fog_test
