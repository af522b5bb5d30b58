/*
 * Steps the engine loop and checks how fog moves between two grids. Units, direct reveals and bulk
 * writes change the live grid; a completed pass copies it to the published grid and only then
 * fades the live one. Position queries, area measures and the texture follow the published copy,
 * so most tests must step a frame between a change and the query that should see it. Values run
 * from 0 for clear to 255 for full fog.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarUnit.h"

using namespace FoW;
using engine::Vector2;
using engine::Vector3;

namespace {

// Sets up a 32 x 32 grid over 32 world units on the XY plane, so one cell is one unit and world 0
// falls in cell 16. A unit at (-10, -10) is thus centred on cell (6, 6).
class FogOfWarPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::GameObject* go = engine::GameObject::Create("Fog");
        fow = go->AddComponent<FogOfWar>();
        fow->plane = FogOfWarPlane::XY;
        fow->physics = FogOfWarPhysics::None;
        fow->mapResolution = {32, 32};
        fow->mapSize = 32;
        // The settings above were changed after the component was added, so the grid has to be
        // rebuilt from them.
        fow->Reinitialize();
    }
    FogOfWarUnit* AddUnit(Vector2 at, float radius, int team = 0) {
        engine::GameObject* go = engine::GameObject::Create("Unit");
        go->transform()->SetPosition({at.x, at.y, 0});
        FogOfWarUnit* unit = go->AddComponent<FogOfWarUnit>();
        unit->radius = radius;
        unit->team = team;
        return unit;
    }
    // Reads the drawer's grid, which changes as soon as something is drawn. The row stride is
    // fixed at 32 here and in Published, so both hold only while the map is 32 cells wide.
    uint8_t Live(int x, int y) const { return fow->drawer()->values()[static_cast<size_t>(y) * 32 + x]; }
    uint8_t Published(int x, int y) const { return fow->fogValues()[static_cast<size_t>(y) * 32 + x]; }

    engine::EngineScope scope;
    FogOfWar* fow = nullptr;
};

// Before the first pass the grids disagree: live cells are at 255 while the published grid answers
// 0 and no texture exists. One step without units is already a whole pass, so queries then see the
// 255.
TEST_F(FogOfWarPassTest, ANewComponentAnswersClearUntilItsFirstPass) {
    EXPECT_EQ(Live(3, 3), 255);
    EXPECT_EQ(fow->GetFogValue({0, 0, 0}), 0);
    EXPECT_FALSE(fow->IsInPartialFog({5, 5, 0}));
    EXPECT_EQ(fow->fogTexture(), nullptr);
    engine::Loop::Step(0.01f);
    EXPECT_EQ(fow->GetFogValue({0, 0, 0}), 255);
    EXPECT_TRUE(fow->IsInCompleteFog({0, 0, 0}));
}

// The lookup goes by the team a component has at that moment, since 3 is assigned after it was
// added. Disabling takes it out of both the lookup and instances(), and enabling brings it back.
TEST_F(FogOfWarPassTest, EnabledComponentsAreFoundByTeam) {
    engine::GameObject* other = engine::GameObject::Create("Fog2");
    FogOfWar* second = other->AddComponent<FogOfWar>();
    second->team = 3;
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(0), fow);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(3), second);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(7), nullptr);
    second->SetEnabled(false);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(3), nullptr);
    EXPECT_EQ(std::count(FogOfWar::instances().begin(), FogOfWar::instances().end(), second), 0);
    second->SetEnabled(true);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(3), second);
}

TEST_F(FogOfWarPassTest, WithoutUnitsEveryFramePassesAndFades) {
    fow->SetAll(0);
    fow->fadeSpeed = 10; // 0.1 of the range per 0.01 s frame: 25 or 26 a frame
    std::vector<int> published;
    for (int i = 0; i < 8; ++i) {
        engine::Loop::Step(0.01f);
        published.push_back(Published(4, 4));
        EXPECT_EQ(fow->currentUnitProcessing(), 0);
    }
    // The copy is taken before each fade: 0 first, then one fade step per frame up to 127.
    EXPECT_EQ(published[0], 0);
    EXPECT_EQ(published[1], 25);
    for (int i = 2; i < 5; ++i) EXPECT_GT(published[i], published[i - 1]);
    EXPECT_EQ(published[5], 127); // 5 frames would reach ~128: capped at the partial level
    EXPECT_EQ(published[7], 127);
    EXPECT_EQ(Live(4, 4), 127);
}

// Fading raises cells towards the partial level and never pulls full fog down to it. At speed 100
// and 0.05 s a frame, one step is five times the range, so the revealed cell reaches 127 at once
// while the untouched corner stays at 255.
TEST_F(FogOfWarPassTest, FullFogStaysWhileSeenCellsFade) {
    fow->partialFogAmount = 0.5f;
    fow->fadeSpeed = 100;
    fow->Unfog(Vector3{0, 0, 0}, 3, 0, false);
    EXPECT_EQ(Live(16, 16), 0);
    engine::Loop::StepFrames(3, 0.05f);
    EXPECT_EQ(Live(16, 16), 127);
    EXPECT_EQ(Live(0, 0), 255);
}

// The radius 3 circles around cells 16, 6 and 26 do not overlap, so each centre shows whether its
// own unit was drawn. Drawing and publishing fit in one frame, and since the copy precedes the
// fade the centre is published as exactly 0.
TEST_F(FogOfWarPassTest, UnitsRevealTheirTeamsGridOnly) {
    AddUnit({0, 0}, 3);
    AddUnit({-10, -10}, 3, 1); // another team
    FogOfWarUnit* hidden = AddUnit({10, 10}, 3);
    hidden->gameObject()->SetActive(false);
    engine::Loop::Step(0.01f);
    EXPECT_EQ(Published(16, 16), 0);
    EXPECT_EQ(Published(6, 6), 255);
    EXPECT_EQ(Published(26, 26), 255);
    EXPECT_EQ(fow->GetFogValue({0, 0, 0}), 0);
}

TEST_F(FogOfWarPassTest, UnitsRegisterWhileEnabled) {
    FogOfWarUnit* unit = AddUnit({0, 0}, 3);
    auto& units = FogOfWarUnit::registeredUnits();
    EXPECT_EQ(std::count(units.begin(), units.end(), unit), 1);
    unit->SetEnabled(false);
    EXPECT_EQ(std::count(units.begin(), units.end(), unit), 0);
    unit->SetEnabled(true);
    EXPECT_EQ(std::count(units.begin(), units.end(), unit), 1);
    // After this the unit pointer dangles, so the check below looks for null entries and leaves
    // the unit alone.
    engine::Object::DestroyImmediate(unit->gameObject());
    engine::Loop::Step(0.01f);
    EXPECT_EQ(std::count(units.begin(), units.end(), nullptr), 0);
}

// Units are drawn in the order they were added, into cells 8, 16 and 24 of row 16. Published(0, 0)
// marks a finished pass: no unit reaches that corner, so it keeps its initial 0 until the live 255
// is copied over it.
TEST_F(FogOfWarPassTest, ATinyBudgetSpreadsAPassOverFramesAndTheNextStartsAtOnce) {
    fow->maxMillisecondsPerFrame = 0; // stop after every drawn unit
    AddUnit({-8, 0}, 2);
    AddUnit({0, 0}, 2);
    AddUnit({8, 0}, 2);
    engine::Loop::Step(0.01f);
    EXPECT_EQ(fow->currentUnitProcessing(), 1);
    EXPECT_EQ(Live(8, 16), 0);
    EXPECT_EQ(Live(16, 16), 255);
    EXPECT_EQ(Published(0, 0), 0); // nothing published yet
    engine::Loop::Step(0.01f);
    EXPECT_EQ(fow->currentUnitProcessing(), 2);
    EXPECT_EQ(Published(0, 0), 0);
    engine::Loop::Step(0.01f);
    // The third unit completes the pass; the previous frame did not, so the next pass begins at once.
    EXPECT_EQ(Published(0, 0), 255);
    EXPECT_EQ(Published(24, 16), 0);
    EXPECT_EQ(fow->currentUnitProcessing(), 1);
    ASSERT_NE(fow->fogTexture(), nullptr);
}

TEST_F(FogOfWarPassTest, PublishingUploadsAnAlphaTexture) {
    fow->filterMode = engine::FilterMode::Point;
    fow->Reinitialize();
    // The rectangle is in cells and excludes its maximum: it clears cells 0 and 1 of row 0, so
    // raw[2] is still 255.
    fow->Unfog(engine::Rect::MinMaxRect(0, 0, 2, 1));
    engine::Loop::Step(0.01f);
    engine::Texture2D* tex = fow->fogTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->format(), engine::TextureFormat::Alpha8);
    EXPECT_EQ(tex->width(), 32);
    EXPECT_EQ(tex->mipmapCount(), 1);
    EXPECT_EQ(tex->filterMode(), engine::FilterMode::Point);
    EXPECT_EQ(tex->wrapMode(), engine::TextureWrapMode::Clamp);
    auto raw = tex->GetRawTextureData();
    ASSERT_EQ(raw.size(), 32u * 32u);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), fow->fogValues().begin()));
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[2], 255);
    EXPECT_EQ(fow->finalFogTexture(), tex); // no blur configured
    uint64_t updates = tex->updateCount();
    engine::Loop::Step(0.01f);
    EXPECT_GT(tex->updateCount(), updates);

    // A new resolution resizes the same texture.
    fow->mapResolution = {16, 8};
    fow->Reinitialize();
    engine::Loop::Step(0.01f);
    EXPECT_EQ(fow->fogTexture(), tex);
    EXPECT_EQ(tex->width(), 16);
    EXPECT_EQ(tex->height(), 8);
    EXPECT_EQ(fow->fogValues().size(), 128u);
}

// The step publishes the cleared grid. Reinitialising then refills only the live grid, so queries
// keep answering 0 until another pass copies over it.
TEST_F(FogOfWarPassTest, ReinitializeRefogsTheLiveGridOnly) {
    fow->SetAll(0);
    engine::Loop::Step(0.01f);
    fow->Reinitialize();
    EXPECT_EQ(Live(1, 1), 255);
    EXPECT_EQ(Published(1, 1), 0);
}

// Each cell holds its column times 8, so an answer tells which column was read: 136 means column
// 17. Rows are alike, which leaves y free to go out of range.
TEST_F(FogOfWarPassTest, QueriesReadThePublishedGridWithClampedPositions) {
    std::vector<uint8_t> grid(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) grid[static_cast<size_t>(y) * 32 + x] = static_cast<uint8_t>(x * 8);
    ASSERT_TRUE(fow->SetFogValues(grid));
    EXPECT_FALSE(fow->SetFogValues(std::vector<uint8_t>(32 * 32 - 1, 1))); // too short: nothing changes
    fow->fadeSpeed = 0;
    engine::Loop::Step(0.01f);

    EXPECT_EQ(fow->WorldPositionToFogPosition({0, 0, 0}), Vector2i(16, 16));
    EXPECT_EQ(fow->WorldPositionToFogPosition({-3.6f, 2.5f, 9}), Vector2i(12, 18));
    EXPECT_EQ(fow->GetFogValue({1, 0, 0}), 17 * 8);
    EXPECT_EQ(fow->GetFogValue({-500, 3, 0}), 0);     // left edge
    EXPECT_EQ(fow->GetFogValue({500, -400, 0}), 248); // right edge
    // A float this large does not fit an int, so the position has to be limited before it becomes
    // a cell index.
    EXPECT_EQ(fow->GetFogValue({1e30f, 0, 0}), 248);  // far past it
    EXPECT_EQ(fow->GetFogValue({-std::numeric_limits<float>::infinity(), 0, 0}), 0);
    EXPECT_EQ(fow->GetFogValue({std::numeric_limits<float>::quiet_NaN(), 0, 0}), 16 * 8); // NaN reads the centre
    // In fog means strictly above the limit: the cell holds 136, so 135 passes and 136 does not.
    // The cast picks the overload for raw cell values; the float one takes a fraction of 255 and
    // truncates it, 0.53 giving 135.
    EXPECT_TRUE(fow->IsInFog(Vector3{1, 0, 0}, static_cast<uint8_t>(135)));
    EXPECT_FALSE(fow->IsInFog(Vector3{1, 0, 0}, static_cast<uint8_t>(136)));
    EXPECT_TRUE(fow->IsInFog(Vector3{1, 0, 0}, 0.53f));  // 135
    EXPECT_FALSE(fow->IsInFog(Vector3{1, 0, 0}, 0.54f)); // 137
    // These four checks only bracket the thresholds: complete fog starts between 240 and 248,
    // partial fog between 16 and 24.
    EXPECT_TRUE(fow->IsInCompleteFog({15, 0, 0}));       // 31 * 8 = 248
    EXPECT_FALSE(fow->IsInCompleteFog({14, 0, 0}));      // 240
    EXPECT_TRUE(fow->IsInPartialFog({-13, 0, 0}));       // 24
    EXPECT_FALSE(fow->IsInPartialFog({-14, 0, 0}));      // 16
}

TEST_F(FogOfWarPassTest, VisibilityAndExploredArea) {
    std::vector<uint8_t> grid(32 * 32, 255);
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 32; ++x) grid[static_cast<size_t>(y) * 32 + x] = 0;
    ASSERT_TRUE(fow->SetFogValues(grid));
    fow->fadeSpeed = 0;
    engine::Loop::Step(0.01f);
    // World (-16..16, -16..0) is cells y 0..15 (full fog); (-16..16, 0..16) visible.
    engine::Bounds fogged({0, -8, 0}, {32, 16, 1});
    engine::Bounds clear({0, 8, 0}, {32, 16, 1});
    engine::Bounds both({0, 0, 0}, {8, 8, 1});
    // The result grows with fog: 1 is fully fogged and 0 fully clear. The third box has as many
    // fogged cells as clear ones, hence 0.5.
    EXPECT_FLOAT_EQ(fow->VisibilityOfArea(fogged), 1);
    EXPECT_FLOAT_EQ(fow->VisibilityOfArea(clear), 0);
    EXPECT_FLOAT_EQ(fow->VisibilityOfArea(both), 0.5f);
    // Explored area runs from 0 to 2, so a half-clear map gives 1.
    EXPECT_NEAR(fow->ExploredArea(1), 1, 1e-5f);

    struct Case {
        uint8_t value;
        float explored;
    } cases[] = {{255, 0}, {0, 2}, {127, (1 - 127 / 255.0f) * 2}};
    for (const Case& c : cases) {
        fow->SetAll(c.value);
        engine::Loop::Step(0.01f);
        EXPECT_NEAR(fow->ExploredArea(1), c.explored, 1e-4f) << int(c.value);
        EXPECT_NEAR(fow->ExploredArea(0), c.explored, 1e-4f);
        EXPECT_NEAR(fow->ExploredArea(3), c.explored, 1e-2f);
    }
}

TEST_F(FogOfWarPassTest, DirectRevealsFromWorldShapes) {
    fow->Unfog(engine::Bounds({0, 0, 0}, {4, 2, 0}));
    // World x -2..2, y -1..1 -> cells 13.9968..17.9968 and 14.9968..16.9968, truncated: [13, 17) x [14, 16).
    for (int y = 12; y < 19; ++y)
        for (int x = 11; x < 20; ++x) EXPECT_EQ(Live(x, y), (x >= 13 && x < 17 && y >= 14 && y < 16) ? 0 : 255);

    // Lowering keeps the smaller value, so a start of 200 lets both 60 and 127 show.
    fow->SetAll(200);
    fow->Unfog(Vector3{0, 0, 0}, 4, 60, false);
    EXPECT_EQ(Live(16, 16), 60);  // inner half: the falloff
    // Cell 19 is 3 units from the centre; the inner half ends at 2 and the edge is at 4, so half
    // of 255 is written, truncated to 127.
    EXPECT_EQ(Live(19, 16), 127); // 3/4 of the radius: halfway from the inner half to the edge
    fow->SetAll(30);
    fow->Unfog(Vector3{0, 0, 0}, 4, 60, true); // restore: nothing recorded yet
    // A restore writes the recorded value, here 0, so neither the passed 60 nor the earlier 30
    // remains.
    EXPECT_EQ(Live(16, 16), 0);
}

// The setting is held to 2..8 and written back to the field: 20 becomes 8 and 1 becomes 2.
TEST_F(FogOfWarPassTest, ThreadCountIsClampedEachFrame) {
    fow->multithreaded = true;
    for (int i = 0; i < 40; ++i) AddUnit({static_cast<float>(i % 10) - 5, static_cast<float>(i / 10)}, 2);
    struct Case {
        int configured, used;
    } cases[] = {{7, 7}, {20, 8}, {1, 2}};
    for (const Case& c : cases) {
        fow->threads = c.configured;
        engine::Loop::StepFrames(3, 0.01f);
        EXPECT_EQ(fow->threads, c.used);
        ASSERT_NE(fow->threadPool(), nullptr);
        EXPECT_EQ(fow->threadPool()->maxThreads, c.used);
        // Threads beyond a lowered limit end in their own time, so after going from 8 to 2 there
        // may still be up to 8.
        EXPECT_LE(fow->threadPool()->threadCount(), std::max(c.used, 8));
    }
    fow->threads = 7;
    engine::Loop::StepFrames(3, 0.01f);
    int running = 0;
    for (const auto& t : fow->threadPool()->threads()) running += t->state() == FogOfWarThreadState::Running;
    EXPECT_LE(running, 7);

    // Multithreaded passes draw the same circles.
    fow->threadPool()->WaitUntilFinished();
    engine::Loop::StepFrames(2, 0.01f);
    EXPECT_EQ(Published(16, 16), 0);
    fow->multithreaded = false;
    engine::Loop::Step(0.01f);
    EXPECT_EQ(fow->threadPool(), nullptr);
}

TEST_F(FogOfWarPassTest, UnitShapes) {
    FogOfWarUnit* unit = AddUnit({2.3f, 4.8f}, 6);
    unit->innerRadius = 0.25f;
    unit->angle = 90;
    unit->offset = {1, 0};
    auto shape = unit->GetShape(*fow, fow->physics, fow->plane);
    auto* circle = dynamic_cast<FogOfWarShapeCircle*>(shape.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->eyePosition, (Vector3{2.3f, 4.8f, 0}));
    EXPECT_EQ(circle->foward, (Vector2{0, 1})); // XY: the transform's up
    EXPECT_EQ(circle->offset, (Vector2{1, 0}));
    EXPECT_FLOAT_EQ(circle->radius, 6);
    EXPECT_FLOAT_EQ(circle->innerRadius, 0.25f);
    EXPECT_FLOAT_EQ(circle->angle, 90);
    EXPECT_EQ(circle->falloff, 0);
    EXPECT_FALSE(circle->force);
    EXPECT_FALSE(circle->hasLineOfSight()); // no mask: no line of sight

    unit->antiFlicker = true;
    // A z of 7 differs from the y of 4.8, so the last check shows which of them became the height.
    unit->transform()->SetPosition({2.3f, 4.8f, 7});
    shape = unit->CreateShape(*fow);
    // Snapped to the centre of its cell (18.2968 -> 18.4999 in cells, back to 2.4999); the height
    // coordinate is the unit's world y, as on the XZ maps it is meant for.
    EXPECT_NEAR(shape->eyePosition.x, 2.4999f, 1e-4f);
    EXPECT_NEAR(shape->eyePosition.y, 4.4999f, 1e-4f);
    EXPECT_FLOAT_EQ(shape->eyePosition.z, 4.8f);

    unit->shapeType = FogOfWarShapeType::Box;
    EXPECT_NE(dynamic_cast<FogOfWarShapeBox*>(unit->CreateShape(*fow).get()), nullptr);
    unit->shapeType = FogOfWarShapeType::Texture;
    EXPECT_EQ(unit->CreateShape(*fow), nullptr); // no texture: skipped
    engine::Texture2D stamp(4, 4);
    // Unit and shape only point at this local texture, so neither may use it once the test body
    // ends.
    unit->texture = &stamp;
    unit->rotateToForward = true;
    auto textured = unit->CreateShape(*fow);
    auto* t = dynamic_cast<FogOfWarShapeTexture*>(textured.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->texture, &stamp);
    EXPECT_TRUE(t->rotateToForward);
}

TEST_F(FogOfWarPassTest, ComponentsAreKnownByName) {
    RegisterFogComponents();
    ASSERT_TRUE(engine::ComponentRegistry::IsRegistered("FoW.FogOfWar"));
    ASSERT_TRUE(engine::ComponentRegistry::IsRegistered("FoW.FogOfWarUnit"));
    auto names = [](std::string_view type) {
        std::vector<std::string> out;
        for (const auto& f : engine::ComponentRegistry::Fields(type)) out.push_back(f.name);
        return out;
    };
    auto fogFields = names("FoW.FogOfWar");
    for (const char* n : {"mapResolution", "mapSize", "plane", "team", "multithreaded", "threads", "blurType"})
        EXPECT_NE(std::find(fogFields.begin(), fogFields.end(), n), fogFields.end()) << n;
    auto unitFields = names("FoW.FogOfWarUnit");
    for (const char* n : {"shapeType", "radius", "lineOfSightMask", "cellBased", "antiFlicker"})
        EXPECT_NE(std::find(unitFields.begin(), unitFields.end(), n), unitFields.end()) << n;
    auto made = engine::ComponentRegistry::Create("FoW.FogOfWarUnit");
    EXPECT_NE(dynamic_cast<FogOfWarUnit*>(made.get()), nullptr);
}

} // namespace
