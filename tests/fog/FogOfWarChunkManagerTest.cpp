/*
 * Moves a followed transform around and checks which chunk the manager loads, where it puts the
 * fog map and which fog it stores or restores. The map always covers two by two chunks, and
 * loadedChunk() is the lower left of them, so the map's centre is the corner these four share. The
 * fixture configures the fog first; tests then add the manager through AddChunks() and step the
 * loop, since the manager acts during frames. Its first frame reinitialises the map, so fog that
 * should survive has to be drawn after it.
 */
#include "fog/FogOfWarChunkManager.h"

#include <gtest/gtest.h>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "fog/FogOfWar.h"

namespace {
using engine::Vector2;
using engine::Vector3;
using FoW::Vector3i;
using Bytes = std::vector<uint8_t>;

constexpr int kRes = 64; // mapSize 64: one cell per world unit, chunks of 32

class FogOfWarChunkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mapObject = engine::GameObject::Create("Fog");
        mapObject->AddComponent<engine::Camera>()->orthographic = true;
        fog = mapObject->AddComponent<FoW::FogOfWar>();
        fog->plane = FoW::FogOfWarPlane::XY;
        fog->physics = FoW::FogOfWarPhysics::None;
        fog->mapResolution = {kRes, kRes};
        fog->mapSize = kRes;
        fog->fadeSpeed = 0;
        // Comes after the fields above, so that the map is built from them.
        fog->Reinitialize();
        follow = engine::GameObject::Create("Ship")->transform();
    }
    FoW::FogOfWarChunkManager* AddChunks(bool remember = true) {
        auto* chunks = mapObject->AddComponent<FoW::FogOfWarChunkManager>();
        chunks->followTransform = follow;
        chunks->rememberFog = remember;
        return chunks;
    }
    // Moves first and then steps, so the manager sees the new position in the first of these
    // frames.
    void MoveTo(float x, float y, int frames = 2) {
        follow->SetPosition({x, y, 0});
        engine::Loop::StepFrames(frames, 0.02f);
    }
    Bytes Published() const { return Bytes(fog->fogValues().begin(), fog->fogValues().end()); }

    // A member rather than a local, so the engine exists before SetUp() creates objects and lasts
    // until the test is over.
    engine::EngineScope scope;
    engine::GameObject* mapObject = nullptr;
    FoW::FogOfWar* fog = nullptr;
    engine::Transform* follow = nullptr;
};

TEST_F(FogOfWarChunkManagerTest, BestChunkRoundsPlanePositionsAndFloorsLayers) {
    auto* chunks = AddChunks();
    struct Case {
        Vector3 pos;
        float offset;
        Vector3i chunk;
    };
    // In the plane the chunk is round(position / 32) - 1, and layers are 10 high, counted from the
    // offset. Below the offset the layer drops by one more: -0.5 and -10 both give -2. With offset
    // 5, height 4 is already below it and 15 is layer 1.
    const Case cases[] = {
        {{0, 0, 0}, 0, {-1, -1, 0}},      {{20, -20, 5}, 0, {0, -2, 0}}, // 0.625 rounds to 1, -0.625 to -1
        {{16, 48, 9.99f}, 0, {-1, 1, 0}}, // halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2
        {{0, 0, 10}, 0, {-1, -1, 1}},     {{0, 0, -0.5f}, 0, {-1, -1, -2}}, // below the offset: one layer further down
        {{0, 0, -10}, 0, {-1, -1, -2}},   {{0, 0, 4}, 5, {-1, -1, -2}},     {{0, 0, 15}, 5, {-1, -1, 1}},
    };
    for (const Case& c : cases) {
        chunks->verticalChunkOffset = c.offset;
        EXPECT_EQ(chunks->CalculateBestChunk(c.pos), c.chunk)
            << c.pos.x << ", " << c.pos.y << ", " << c.pos.z << " offset " << c.offset;
    }
}

TEST_F(FogOfWarChunkManagerTest, TheFirstFrameCentresTheMapOnTheNearestChunkCorner) {
    follow->SetPosition({40, 10, 0});
    auto* chunks = AddChunks();
    // Clears the map so that the 255 found afterwards can only come from the reinitialisation.
    fog->SetAll(0);
    engine::Loop::Step(0.02f);
    // 40 / 32 = 1.25 rounds to 1 and 10 / 32 = 0.31 to 0, which gives chunk (0, -1) and a centre
    // at (32, 0).
    EXPECT_EQ(chunks->loadedChunk(), Vector3i(0, -1, 0));
    EXPECT_EQ(fog->mapOffset, (Vector2{32, 0}));
    EXPECT_EQ(fog->drawer()->values()[0], 255); // reinitialised, nothing stored yet
    EXPECT_EQ(chunks->loadedChunkCount(), 0);
}

TEST_F(FogOfWarChunkManagerTest, StayingWithinAQuarterOfTheCentreChangesNothing) {
    auto* chunks = AddChunks();
    engine::Loop::Step(0.02f);
    fog->Unfog(Vector3{0, 0, 0}, 6);
    const Bytes live(fog->drawer()->values().begin(), fog->drawer()->values().end());
    // The limit is 16 units, half a chunk: 15.9 / 32 = 0.497 still rounds to 0.
    for (Vector2 p : {Vector2{15, 15}, Vector2{-15.9f, 15}, Vector2{-15, -15.9f}, Vector2{15.9f, 0}}) {
        MoveTo(p.x, p.y, 1);
        EXPECT_EQ(chunks->loadedChunk(), Vector3i(-1, -1, 0));
        EXPECT_EQ(fog->mapOffset, (Vector2{0, 0}));
    }
    EXPECT_EQ(chunks->loadedChunkCount(), 0);
    EXPECT_TRUE(std::equal(live.begin(), live.end(), fog->drawer()->values().begin()));
}

TEST_F(FogOfWarChunkManagerTest, MovingOnStoresEachQuarterRowByRow) {
    auto* chunks = AddChunks();
    engine::Loop::Step(0.02f);
    Bytes grid(kRes * kRes);
    // Values run from 0 to 252, so none can be mistaken for new fog at 255, and as 253 is no
    // multiple of 64, neighbouring rows differ and a mixed-up row or column shows.
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<uint8_t>(i % 253);
    ASSERT_TRUE(fog->SetFogValues(grid));
    engine::Loop::Step(0.02f);
    ASSERT_EQ(Published(), grid);

    MoveTo(40, 0, 1); // one chunk to the right
    EXPECT_EQ(chunks->loadedChunk(), Vector3i(0, -1, 0));
    ASSERT_EQ(chunks->loadedChunkCount(), 4);
    const int q = kRes / 2;
    for (const FoW::FogOfWarChunk& chunk : chunks->chunks()) {
        // Maps coordinates -1 and 0 to quarter indices 0 and 1. For chunk (0, -1), row 2, column
        // 3, fogData[67] must equal grid[64 * 2 + 32 + 3] = grid[163].
        const int xc = chunk.coordinate.x + 1, yc = chunk.coordinate.y + 1;
        ASSERT_EQ(chunk.fogData.size(), static_cast<size_t>(q * q));
        for (int r = 0; r < q; ++r)
            for (int c = 0; c < q; ++c)
                ASSERT_EQ(chunk.fogData[r * q + c], grid[kRes * (q * yc + r) + q * xc + c])
                    << chunk.coordinate.ToString() << " row " << r << " column " << c;
    }
    // The right half of the old map is the left half of the new one; the rest is new fog.
    const auto live = fog->drawer()->values();
    // Checks both ends of the half that was carried over, then the first column past it.
    EXPECT_EQ(live[0], grid[q]);
    EXPECT_EQ(live[kRes * (kRes - 1) + q - 1], grid[kRes * (kRes - 1) + kRes - 1]);
    EXPECT_EQ(live[q], 255);
}

class FogOfWarChunkReturnTest : public FogOfWarChunkManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FogOfWarChunkReturnTest, ReturningRestoresExploredFogOnlyWhenRemembered) {
    const bool remember = GetParam();
    AddChunks(remember);
    // Gets the manager's first frame out of the way, as its reinitialisation would wipe the circle
    // drawn next.
    MoveTo(0, 0);
    fog->Unfog(Vector3{-8, -8, 0}, 5);
    engine::Loop::Step(0.02f);
    ASSERT_EQ(fog->GetFogValue({-8, -8, 0}), 0);

    // 200 / 32 = 6.25 rounds to 6, so the map now spans x from 160 to 224 and shares nothing with
    // the old -32 to 32.
    MoveTo(200, 0); // far away: every quarter leaves the map
    EXPECT_EQ(fog->GetFogValue({200, 0, 0}), 255);
    MoveTo(0, 0);
    EXPECT_EQ(fog->GetFogValue({-8, -8, 0}), remember ? 0 : 255);
    // This point lies about 22.6 units from the unfogged centre, well beyond the radius of 5, so
    // it stays fogged in both variants.
    EXPECT_EQ(fog->GetFogValue({8, 8, 0}), 255);
}

INSTANTIATE_TEST_SUITE_P(RememberFog, FogOfWarChunkReturnTest, ::testing::Bool());

TEST_F(FogOfWarChunkManagerTest, ANonSquareMapDisablesTheManager) {
    fog->mapResolution = {64, 32};
    fog->Reinitialize();
    // The capture must exist before AddChunks(), because the message is expected while the
    // component is being added, with no frame in between.
    engine::LogCapture log;
    auto* chunks = AddChunks();
    EXPECT_TRUE(log.Contains("FogOfWarChunkManager requires FogOfWar Map Resolution to be square and a power of 2!"));
    EXPECT_FALSE(chunks->enabled());
    follow->SetPosition({500, 0, 0});
    engine::Loop::StepFrames(2, 0.02f);
    EXPECT_EQ(fog->mapOffset, (Vector2{0, 0}));
    EXPECT_EQ(chunks->loadedChunkCount(), 0);
}

TEST_F(FogOfWarChunkManagerTest, WithoutAFollowedObjectNothingMoves) {
    auto* chunks = AddChunks();
    chunks->followTransform = nullptr;
    fog->SetAll(0);
    engine::Loop::StepFrames(2, 0.02f);
    // The cleared value surviving shows that even the first-frame reinitialisation is left out
    // when there is nothing to follow.
    EXPECT_EQ(fog->drawer()->values()[0], 0);
    EXPECT_EQ(fog->mapOffset, (Vector2{0, 0}));
}

} // namespace
