/*
 * Checks the components that consume fog: one that hides renderers, one that raises enter and exit
 * events, and one that draws fog for a second camera. Each finds its fog by team number, so a
 * fixture publishes a hand-written grid for one team and the tests compare components of that team
 * with components of another. Objects are placed over chosen cells and the loop is stepped before
 * their state is read. The camera tests also render into a small target and read its pixels.
 */
#include <gtest/gtest.h>

#include "FogTestScene.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "fog/FogOfWarEvents.h"
#include "fog/FogOfWarSecondary.h"
#include "fog/HideInFog.h"

namespace {
using namespace engine;
using fog_test::ExpectColor;
using FoW::FogOfWar;
using FoW::FogOfWarEvents;
using FoW::FogOfWarPlane;
using FoW::FogOfWarSecondary;
using FoW::HideInFog;

// A 4 x 4 grid over 4 world units of XZ: the cell of (x, _, z) is (round(x) + 2, round(z) + 2).
class FogComponentsTest : public fog_test::FogScene {
protected:
    // The four values in row 0 surround the limit of 51, so moving an object along that row is
    // enough to cross it. Passing the team lets a test add a second fog later.
    FogOfWar* MakeTeamFog(int team) {
        FogOfWar* fow = MakeFog({0, 10, 0}, true, {4, 4}, 4, FogOfWarPlane::XZ, team);
        // Cell (0, 0) 255, (1, 0) 52, (2, 0) 51, (3, 0) 0; the rest clear.
        std::vector<uint8_t> cells(16, 0);
        cells[0] = 255;
        cells[1] = 52;
        cells[2] = 51;
        Publish(fow, cells);
        return fow;
    }
    // Inverse of the cell mapping above: cell (1, 0) is world (-1, 0, -2), which rounds back to
    // cell (1, 0).
    static Vector3 AtCell(int x, int y) { return {static_cast<float>(x - 2), 0, static_cast<float>(y - 2)}; }

    // Carries one part of each kind that is switched, a renderer, a UI graphic and a canvas, so
    // Shown can tell whether they all follow the fog together.
    static GameObject* MakeHidden(Vector3 position, int team) {
        GameObject* go = GameObject::Create("Hidden", true);
        go->transform()->SetPosition(position);
        go->AddComponent<SpriteRenderer>();
        go->AddComponent<RawImage>();
        go->AddComponent<Canvas>();
        go->AddComponent<HideInFog>()->team = team;
        return go;
    }
    static std::vector<bool> Shown(GameObject* go) {
        return {go->GetComponent<SpriteRenderer>()->enabled(), go->GetComponent<RawImage>()->enabled(),
                go->GetComponent<Canvas>()->enabled()};
    }
};

TEST_F(FogComponentsTest, HideInFogShowsAtOrBelowTheThreshold) {
    MakeTeamFog(0);
    struct Case {
        int cellX;
        bool visible;
    };
    // 0.2 * 255 = 51 truncated: 51 still shows, 52 hides.
    std::vector<std::pair<GameObject*, bool>> objects;
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}})
        objects.emplace_back(MakeHidden(AtCell(c.cellX, 0), 0), c.visible);
    Loop::StepFrames(2, 0.02f);
    for (auto [go, visible] : objects)
        EXPECT_EQ(Shown(go), std::vector<bool>(3, visible)) << go->transform()->position().ToString();

    // It follows the object: moved into clear land it shows again.
    objects[0].first->transform()->SetPosition(AtCell(3, 3));
    Loop::Step(0.02f);
    EXPECT_EQ(Shown(objects[0].first), std::vector<bool>(3, true));
}

TEST_F(FogComponentsTest, HideInFogWithoutItsTeamChangesNothing) {
    MakeTeamFog(0);
    GameObject* fogged = MakeHidden(AtCell(0, 0), 5);
    GameObject* clear = MakeHidden(AtCell(3, 3), 5);
    // Switched off beforehand on purpose: over clear land a working component would turn it on, so
    // its staying off shows that nothing was touched.
    clear->GetComponent<SpriteRenderer>()->SetEnabled(false);
    Loop::StepFrames(2, 0.02f);
    EXPECT_EQ(Shown(fogged), std::vector<bool>(3, true)) << "nothing hidden";
    EXPECT_EQ(Shown(clear), (std::vector<bool>{false, true, true})) << "nothing switched on";

    // A lone renderer without UI parts is handled too.
    GameObject* plain = GameObject::Create("Plain");
    plain->AddComponent<SpriteRenderer>();
    // The team is left at its default, which matches the fog of team 0, so a single step hides the
    // renderer.
    plain->AddComponent<HideInFog>();
    plain->transform()->SetPosition(AtCell(0, 0));
    Loop::Step(0.02f);
    EXPECT_FALSE(plain->GetComponent<SpriteRenderer>()->enabled());
}

TEST_F(FogComponentsTest, EventsFireOncePerChange) {
    MakeTeamFog(0);
    GameObject* go = GameObject::Create("Scout");
    go->transform()->SetPosition(AtCell(3, 3));
    auto* events = go->AddComponent<FogOfWarEvents>();
    int entered = 0, exited = 0;
    events->onFogEnter.push_back([&] { ++entered; });
    // Adds 10 where the first listener adds 1, so the total shows who was called: 11 is both once,
    // while a call in each of three frames would give 33.
    events->onFogEnter.push_back([&] { entered += 10; });
    events->onFogExit.push_back([&] { ++exited; });

    Loop::StepFrames(2, 0.02f);
    EXPECT_EQ(entered, 0) << "starts out of fog";
    EXPECT_EQ(exited, 0) << "and leaving needs being in first";

    go->transform()->SetPosition(AtCell(1, 0)); // 52: in fog
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(entered, 11) << "every listener, once";
    EXPECT_TRUE(events->isInFog());

    // The value drops by only one, from 52 to 51, yet this counts as leaving. Events use the same
    // limit as hiding does.
    go->transform()->SetPosition(AtCell(2, 0)); // 51: not in fog
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(entered, 11);
    EXPECT_FALSE(events->isInFog());
}

TEST_F(FogComponentsTest, EventsWithoutTheirTeamStayQuiet) {
    MakeTeamFog(0);
    GameObject* go = GameObject::Create("Scout");
    go->transform()->SetPosition(AtCell(0, 0));
    // The scout stands in a cell of value 255, but that fog belongs to team 0 and this component
    // looks for team 2.
    auto* events = go->AddComponent<FogOfWarEvents>();
    events->team = 2;
    int calls = 0;
    events->onFogEnter.push_back([&] { ++calls; });
    events->onFogExit.push_back([&] { ++calls; });
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(events->isInFog());

    // Once a fog component of its team appears, the fog there counts.
    MakeTeamFog(2);
    // One step is enough, so the fog is looked up again while it is absent and not just once at
    // the start. The scout is already in a fogged cell and gets its enter event.
    Loop::Step(0.02f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(events->isInFog());
}

class SecondaryTest : public fog_test::FogScene {
protected:
    // A second camera filling its target with red, looking down like the fog camera.
    Camera* MakeSecondary(int team, RenderTexture& target) {
        GameObject* go = GameObject::Create("Secondary");
        go->transform()->SetPosition({0, 10, 0});
        go->transform()->SetEulerAngles({90, 0, 0});
        auto* cam = go->AddComponent<Camera>();
        // Size 2 is half the view height, so a square target shows 4 x 4 world units, the same as
        // the fog map. The target is held by address and must outlive the rendering.
        cam->orthographic = true;
        cam->orthographicSize = 2;
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {1, 0, 0, 1};
        cam->targetTexture = &target;
        go->AddComponent<FogOfWarSecondary>()->team = team;
        return cam;
    }
};

TEST_F(SecondaryTest, WithoutAFogOfItsTeamTheImagePassesThrough) {
    // Fully fogged in blue, so any fog wrongly applied to the team 4 camera would show against its
    // red background.
    FogOfWar* fow = MakeFog({0, 10, 0}, true, {4, 4}, 4, FogOfWarPlane::XZ, 0);
    fow->fogColor = {0, 0, 1, 1};
    Publish(fow, std::vector<uint8_t>(16, 255));
    RenderTexture target(8, 8, 24);
    Camera* cam = MakeSecondary(4, target);
    Loop::Step(0.02f);
    cam->Render();
    for (const Color& c : target.pixels()) ExpectColor(c, {1, 0, 0, 1}, "unchanged");
}

TEST_F(SecondaryTest, WithItsTeamTheFogIsDrawnFromItsOwnView) {
    // The fog's own camera stands 50 units away from the map, so a view taken from it would not
    // give the split expected below.
    FogOfWar* fow = MakeFog({50, 10, 50}, true, {4, 4}, 4, FogOfWarPlane::XZ, 3);
    fow->fogColor = {0, 0, 1, 1};
    // Only the cells with x >= 2 (world x >= 0) are clear.
    std::vector<uint8_t> cells(16, 255);
    for (int y = 0; y < 4; ++y) cells[static_cast<size_t>(y * 4 + 2)] = cells[static_cast<size_t>(y * 4 + 3)] = 0;
    Publish(fow, cells);
    RenderTexture target(8, 8, 24);
    Camera* cam = MakeSecondary(3, target);
    Loop::Step(0.02f);
    EXPECT_TRUE(cam->depthTextureMode & DepthTextureMode::Depth) << "asked for on its first frame";
    cam->Render();
    // The secondary camera sees world x -2..2 over its 8 pixels: the left half is fogged.
    ExpectColor(target.GetPixel(1, 4), {0, 0, 1, 1}, "fogged");
    // At 2 pixels a unit, pixel 6 is centred on world x 1.25, which is in clear cell 3. Pixel 1 is
    // at -1.25, in fogged cell 1.
    ExpectColor(target.GetPixel(6, 4), {1, 0, 0, 1}, "clear");
}

// The clear-fog layers of a secondary camera are seen from that camera, not from the fog's own.
TEST_F(SecondaryTest, ClearFogLayersAreSeenFromTheSecondaryCamera) {
    const Color beacon{1, 1, 0, 1};
    MakeSprite(beacon, {-1, 1, 0}, 1, 8);
    // The fog's camera is far from the beacon, while the second camera looks straight at the
    // origin. Only the latter's view puts the beacon around pixel (4, 12).
    FogOfWar* fow = MakeFog({50, 50, -10}, true, {4, 4}, 200, FogOfWarPlane::XY, 3);
    fow->fogColor = {0, 0, 1, 1};
    fow->clearFog = true;
    // Selects the layer number the beacon was given; the mask has one bit per layer.
    fow->clearFogMask = 1 << 8;
    Publish(fow, std::vector<uint8_t>(16, 255));

    GameObject* go = GameObject::Create("Secondary");
    go->transform()->SetPosition({0, 0, -10});
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 2;
    cam->clearFlags = CameraClearFlags::SolidColor;
    RenderTexture target(16, 16, 24);
    cam->targetTexture = &target;
    go->AddComponent<FogOfWarSecondary>()->team = 3;
    Loop::Step(0.02f);
    cam->Render();
    // 4 pixels a unit around (8, 8): the beacon covers pixels 2..6 x 10..14.
    ExpectColor(target.GetPixel(4, 12), beacon, "the beacon shows through the fog");
    ExpectColor(target.GetPixel(12, 4), {0, 0, 1, 1}, "the rest is fogged");
    // No helper camera of this name may remain in the scene after rendering.
    EXPECT_EQ(GameObject::Find("TempSkyboxFogCamera"), nullptr);
}

TEST_F(SecondaryTest, TemplatesKnowTheComponentsByName) {
    for (const char* name : {"FoW.FogOfWarSecondary", "FoW.HideInFog", "FoW.FogOfWarEvents"}) {
        GameObject* go = GameObject::Create(name);
        // Adds by string instead of by type, so a null result means the name is not known.
        EXPECT_NE(go->AddComponent(name), nullptr) << name;
    }
}

} // namespace
