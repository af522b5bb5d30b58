/*
 * Drives a fog manager against a real fog component, with engine steps run by hand and the fog
 * file kept in a temporary folder. Two grids matter throughout: drawing, clearing and loading
 * change the live cells at once, while queries and saving use the grid published by the last
 * engine step. Tests therefore step the loop before they query or save, or skip the step to show
 * the older grid. Timed reveals run as entries of the manager's update list, which the same steps
 * advance.
 */
#include "fog/FogOfWarManager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Graphic.h"
#include "fog/FogFile.h"
#include "fog/FogOfWar.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

namespace {
using engine::Vector2;
using engine::Vector3;
using Bytes = std::vector<uint8_t>;
using testing_support::ErrorOf;

constexpr int kSide = 128; // one cell per world unit: mapSize 128

// Builds one camera object carrying the fog component and a separate object with the manager,
// joined by hand. Members are destroyed in reverse order, so the engine scope ends before the
// temporary folder object does.
class FogOfWarManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data path belongs to the shared platform object, so the old value is kept and put
        // back in TearDown; otherwise later tests would inherit this test's folder.
        mOldData = engine::Platform::Current().persistentDataPath;
        engine::Platform::Current().persistentDataPath = mData.Str();
        engine::GameObject* cam = engine::GameObject::Create("FogCamera");
        camera = cam->AddComponent<engine::Camera>();
        camera->orthographic = true;
        fog = cam->AddComponent<FoW::FogOfWar>();
        fog->plane = FoW::FogOfWarPlane::XY;
        fog->physics = FoW::FogOfWarPhysics::None;
        fog->fadeSpeed = 0; // cells stay where the manager puts them
        // Comes after the settings above and leaves a 128 x 128 grid full of fog (255), which
        // several tests draw on without stepping the loop first.
        fog->Reinitialize();
        manager = engine::GameObject::Create("Map")->AddComponent<Vaskor::FogOfWarManager>();
        manager->fow = fog;
        manager->fowCamera = camera;
    }
    void TearDown() override { engine::Platform::Current().persistentDataPath = mOldData; }

    std::filesystem::path FogFile() const { return mData / "fogvalue.dat"; }
    Bytes FileBytes() const {
        std::string text = testing_support::ReadFile(FogFile());
        return Bytes(text.begin(), text.end());
    }
    void WriteFile(const Bytes& bytes) const {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before a test loads them. Opening it this way also empties an old file, unlike the
        // manager's Save.
        std::ofstream(FogFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Live() const {
        // Reads the drawer's own cells, so changes show without an engine step. The copy lets a
        // test compare an earlier state with a later one.
        auto v = fog->drawer()->values();
        return Bytes(v.begin(), v.end());
    }
    uint8_t LiveAt(int x, int y) const { return fog->drawer()->values()[static_cast<size_t>(y) * kSide + x]; }
    // A grid whose cells differ from their neighbours, so that any shift or cut shows.
    static Bytes Pattern(size_t cells, int salt = 0) {
        Bytes grid(cells);
        // Neighbours differ by 7 modulo 251, and a shift by a whole row of 128 changes a value by
        // 143, so row errors show as well. A different salt gives a grid that differs in every
        // cell.
        for (size_t i = 0; i < cells; ++i) grid[i] = static_cast<uint8_t>((i * 7 + salt) % 251);
        return grid;
    }

    testing_support::TempDir mData;
    std::string mOldData;
    engine::EngineScope scope;
    engine::Camera* camera = nullptr;
    FoW::FogOfWar* fog = nullptr;
    Vaskor::FogOfWarManager* manager = nullptr;
};

TEST_F(FogOfWarManagerTest, SaveRightAfterResetWritesTheLastCompletedPass) {
    manager->Clear();
    engine::Loop::Step(0.02f); // publishes the cleared grid
    manager->Reset();
    // Reset has already refilled the live cells with 255, but no step has published them, so the
    // file gets the zeros of the earlier pass.
    ASSERT_TRUE(manager->Save());
    Bytes file = FileBytes();
    ASSERT_EQ(file.size(), 16388u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x00, 0x40, 0x00, 0x00}));
    EXPECT_EQ(Bytes(file.begin() + 4, file.end()), Bytes(kSide * kSide, 0));
    EXPECT_EQ(manager->fogValues, Bytes(kSide * kSide, 0));

    engine::Loop::Step(0.02f);
    ASSERT_TRUE(manager->Save());
    // Byte 4 is the first cell after the count; it turns 255 once a step has published the reset
    // grid.
    EXPECT_EQ(FileBytes()[4], 255);
}

TEST_F(FogOfWarManagerTest, LoadReplacesTheLiveGridAndQueriesFollowAfterThePass) {
    const Bytes grid = Pattern(kSide * kSide);
    WriteFile(Vaskor::WriteFogFile(grid));
    std::string error;
    ASSERT_TRUE(manager->Load(error)) << error;
    EXPECT_EQ(Live(), grid);
    EXPECT_EQ(manager->fogValues, grid);
    // The live cell already holds 62, from (64 * 128 + 64) * 7 % 251, yet the query still gives 0
    // until the next step publishes it.
    EXPECT_EQ(manager->GetFogValue({0, 0, 0}), 0); // nothing published yet
    engine::Loop::Step(0.02f);
    // World (0, 0) is cell (64, 64).
    EXPECT_EQ(manager->GetFogValue({0, 0, 0}), grid[64 * kSide + 64]);

    // A file from a bigger map: its first cells fill the grid, the rest is ignored.
    const Bytes bigger = Pattern(2 * kSide * kSide, 9);
    WriteFile(Vaskor::WriteFogFile(bigger));
    ASSERT_TRUE(manager->Load(error)) << error;
    EXPECT_EQ(Live(), Bytes(bigger.begin(), bigger.begin() + kSide * kSide));
    // The manager keeps all 32768 values of the file, although the grid took just the first 16384.
    EXPECT_EQ(manager->fogValues, bigger);
}

TEST_F(FogOfWarManagerTest, SavingOverALongerOldFileKeepsItsTailAndReadsBackTheNewGrid) {
    const Bytes old = Pattern(256 * 256, 3); // from a bigger map
    WriteFile(Vaskor::WriteFogFile(old));
    const Bytes grid = Pattern(kSide * kSide, 1);
    ASSERT_TRUE(fog->SetFogValues(grid));
    // Without this step Save would write the grid published before SetFogValues.
    engine::Loop::Step(0.02f);
    ASSERT_TRUE(manager->Save());

    Bytes file = FileBytes();
    ASSERT_EQ(file.size(), 4u + old.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x00, 0x40, 0x00, 0x00}));
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 4 + grid.size()), grid);
    // The old file held 65536 cells and the new grid covers 16384, so the last 49152 bytes must be
    // the old ones.
    EXPECT_EQ(Bytes(file.begin() + 4 + grid.size(), file.end()), Bytes(old.begin() + grid.size(), old.end()));

    // Refilling the live grid first makes sure that the match below comes from the file.
    manager->Reset();
    std::string error;
    ASSERT_TRUE(manager->Load(error)) << error;
    EXPECT_EQ(Live(), grid);
}

TEST_F(FogOfWarManagerTest, FilesThatDoNotHoldAWholeGridChangeNothing) {
    struct Case {
        const char* name;
        Bytes file;
        const char* words;
    };
    Bytes cutShort = Vaskor::WriteFogFile(Bytes(kSide * kSide, 9));
    // The count still says 16384 while 16383 cell bytes follow, so the file itself is malformed.
    // The next case has a count that agrees with its bytes but is one cell too small for this
    // grid.
    cutShort.resize(cutShort.size() - 1);
    const Case cases[] = {
        {"count past the end", cutShort, "cut short"},
        {"fewer bytes than cells", Vaskor::WriteFogFile(Bytes(kSide * kSide - 1, 9)), "16383 fog bytes"},
        {"empty grid", Vaskor::WriteFogFile({}), "0 fog bytes"},
        {"negative count", {0x00, 0x00, 0x00, 0x80, 9, 9}, "negative"},
        {"no count", {0x00, 0x40}, "no count"},
    };
    const Bytes before = Pattern(kSide * kSide, 5);
    for (const Case& c : cases) {
        // Both the live grid and the stored values are set again for each case, so a change made
        // by one case cannot hide in the next.
        ASSERT_TRUE(fog->SetFogValues(before));
        manager->fogValues = {1, 2, 3};
        WriteFile(c.file);
        std::filesystem::resize_file(FogFile(), c.file.size());
        std::string error;
        EXPECT_FALSE(manager->Load(error)) << c.name;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Live(), before) << c.name;
        EXPECT_EQ(manager->fogValues, (Bytes{1, 2, 3})) << c.name;
    }
}

TEST_F(FogOfWarManagerTest, AMissingFileLoadsNothing) {
    manager->Clear();
    std::string error;
    // No file is a success for the manager: it returns true with no error and leaves the cleared
    // grid as it was.
    EXPECT_TRUE(manager->Load(error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Live(), Bytes(kSide * kSide, 0));
    EXPECT_TRUE(manager->fogValues.empty());
}

TEST_F(FogOfWarManagerTest, AFailedSaveIsLoggedAndNotReportedAsDone) {
    // The data folder is a plain file: nothing can be written below it.
    testing_support::TempDir other;
    const auto blocker = other.Write("not-a-folder", "x");
    engine::Platform::Current().persistentDataPath = blocker.string();
    engine::LogCapture log;
    // Save reports failure through its return value and the log, whereas Load hands its error text
    // back to the caller.
    EXPECT_FALSE(manager->Save());
    EXPECT_TRUE(log.Contains("Vaskor.FogOfWarManager.Save: cannot open"))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);
}

TEST_F(FogOfWarManagerTest, WithoutAFogComponentQueriesAnswerClearAndChangesFail) {
    manager->fow = nullptr;
    // Queries without a fog component answer as if there were no fog, but the calls that change
    // fog raise an error naming the method and the missing field.
    EXPECT_FALSE(manager->IsInFog({0, 0, 0}, 0));
    EXPECT_EQ(manager->GetFogValue({0, 0, 0}), 0);
    EXPECT_EQ(ErrorOf([&] { manager->Reset(); }), "Vaskor.FogOfWarManager.Reset: fow is not set");
    EXPECT_EQ(ErrorOf([&] { manager->PostCircle({0, 0, 0}, 3); }), "Vaskor.FogOfWarManager.PostCircle: fow is not set");
}

TEST_F(FogOfWarManagerTest, QueriesGoToTheFogComponent) {
    manager->Clear();
    fog->Unfog(engine::Rect::MinMaxRect(0, 0, 64, 128)); // already 0; the right half goes back to fog:
    manager->Reset();
    // This rectangle is in grid cells, 0 to 64 across and 0 to 128 up, so it clears the left half.
    // The queries below use world positions: x = -10 falls near cell 54 and x = 10 near cell 74.
    fog->Unfog(engine::Rect::MinMaxRect(0, 0, 64, 128));
    engine::Loop::Step(0.02f);
    EXPECT_EQ(manager->GetFogValue({-10, 0, 0}), 0);
    EXPECT_EQ(manager->GetFogValue({10, 0, 0}), 255);
    EXPECT_FALSE(manager->IsInFog({-10, 0, 0}, 0));
    // The threshold is strict: 255 > 254 counts as fog, 255 > 255 does not, and neither does 0 > 0
    // above.
    EXPECT_TRUE(manager->IsInFog({10, 0, 0}, 254));
    EXPECT_FALSE(manager->IsInFog({10, 0, 0}, 255));
}

// Along the row of the circle's centre: cell 64 is at distance 0.0128 (the centre is 63.9872).
uint8_t Ramp(float d, float r) {
    float n = d / r;
    if (n < 0.5f) return 0;
    // Climbs from 0 at half the radius to 255 at the rim, and the cast cuts the fraction off. For
    // d = 9.0128 and r = 10, n is 0.90128, which gives 0.80256 * 255 = 204.65 and so 204.
    return static_cast<uint8_t>(std::min(1.0f, (n - 0.5f) / 0.5f) * 255);
}

TEST_F(FogOfWarManagerTest, PostCircleClearsTheInnerHalfAndRampsToTheRim) {
    manager->PostCircle({0, 0, 0}, 10, 0, false);
    const float centre = 128 * 0.4999f;
    for (int x = 64; x < 76; ++x) {
        const float d = x - centre;
        // Cell 73 is the last one inside, at 9.0128; cell 74 lies at 10.0128 and keeps its fog.
        const uint8_t expected = d < 10 ? Ramp(d, 10) : 255;
        EXPECT_EQ(LiveAt(x, 64), expected) << "x = " << x;
    }
    EXPECT_EQ(LiveAt(68, 64), 0);   // d = 4.01: inside the inner half
    EXPECT_GT(LiveAt(73, 64), 200); // d = 9.01: near the rim
    EXPECT_EQ(LiveAt(53, 64), 255); // d = 10.99 to the left: outside
    EXPECT_EQ(LiveAt(64, 80), 255); // outside
    const uint8_t rim = LiveAt(73, 64);

    // Drawing again with a falloff only lowers cells above it.
    manager->PostCircle({0, 0, 0}, 10, 128, false);
    EXPECT_EQ(LiveAt(64, 64), 0);
    // The rim cell holds 204, above the falloff of 128, and still must not be raised by the second
    // circle.
    EXPECT_EQ(LiveAt(73, 64), rim);
}

TEST_F(FogOfWarManagerTest, AReversedPostCircleReturnsToTheRecord) {
    fog->SetAll(200);
    // Recording has to start before Clear, because it takes its snapshot of the cells at this
    // moment, when they hold 200.
    manager->SetRecord(true);
    manager->Clear();
    manager->PostCircle({0, 0, 0}, 10, 0, true);
    EXPECT_EQ(LiveAt(64, 64), 200);
    // This cell is 8.01 from the centre, where a normal circle would ramp; a reversed one writes
    // the recorded value back unblended.
    EXPECT_EQ(LiveAt(72, 64), 200);
    EXPECT_EQ(LiveAt(64, 80), 0); // outside keeps its value
}

TEST_F(FogOfWarManagerTest, ARevealGrowsOverItsDurationThenLeavesTheList) {
    manager->RevealFog({0, 0, 0}, 20, 1.0f);
    ASSERT_EQ(manager->onUpdate->size(), 1u);
    engine::Loop::Step(0.25f); // t = 0.25: radius 5
    EXPECT_EQ(LiveAt(64, 64), 0);
    // Distance 3.0128 of radius 5 lies past the inner half, so the ramp gives 52 here.
    EXPECT_EQ(LiveAt(67, 64), Ramp(67 - 128 * 0.4999f, 5));
    EXPECT_EQ(LiveAt(70, 64), 255);
    engine::Loop::StepFrames(3, 0.25f); // t = 1: radius 20, still running
    EXPECT_LT(LiveAt(80, 64), 255);
    // A reveal ends when t is greater than 1, so at exactly 1 it draws its full circle and stays
    // in the list for one more step.
    EXPECT_EQ(manager->onUpdate->size(), 1u);
    engine::Loop::Step(0.25f); // t > 1: the full circle, then done
    EXPECT_EQ(manager->onUpdate->size(), 0u);
    // The cell is 20.0128 from the centre. Had the last step used t = 1.25, the radius would be 25
    // and this cell would have been lowered, so the radius is held at 20.
    EXPECT_EQ(LiveAt(84, 64), 255);
}

TEST_F(FogOfWarManagerTest, ANegativeDurationIsTheSameDuration) {
    manager->RevealFog({-30, 0, 0}, 12, 1.0f);
    manager->RevealFog({30, 0, 0}, 12, -1.0f);
    for (int frame = 0; frame < 5; ++frame) {
        engine::Loop::Step(0.3f);
        // The centres land at 33.9872 and 93.9872, the same fraction of a cell, so the two circles
        // can be compared cell by cell. The range reaches one cell past the radius of 12.
        for (int dx = -13; dx <= 13; ++dx)
            for (int dy = -13; dy <= 13; ++dy)
                ASSERT_EQ(LiveAt(34 + dx, 64 + dy), LiveAt(94 + dx, 64 + dy))
                    << "frame " << frame << " at " << dx << ", " << dy;
        // At 0.3 a frame t runs 0.3, 0.6, 0.9, 1.2, so both reveals leave in the fourth frame. The
        // fifth checks that the two areas still match afterwards.
        EXPECT_EQ(manager->onUpdate->size(), frame < 3 ? 2u : 0u) << "frame " << frame;
    }
    EXPECT_EQ(LiveAt(34, 64), 0);
}

TEST_F(FogOfWarManagerTest, AZeroDurationRevealsTheWholeCircleAtItsFirstStep) {
    manager->RevealFog({0, 0, 0}, 10, 0.0f);
    engine::Loop::Step(0.02f);
    EXPECT_EQ(manager->onUpdate->size(), 0u);
    Bytes once = Live();
    // Restores full fog, so the direct circle starts from the same cells as the reveal did and the
    // two grids can be compared whole.
    fog->SetAll(255);
    manager->PostCircle({0, 0, 0}, 10);
    EXPECT_EQ(Live(), once);
    EXPECT_EQ(LiveAt(68, 64), 0);
}

TEST_F(FogOfWarManagerTest, RevealsRemoveOnlyTheirOwnStep) {
    int calls = 0;
    manager->onUpdate->Add([&calls] { ++calls; });
    manager->RevealFog({-30, 0, 0}, 8, 0.1f);
    manager->RevealFog({30, 0, 0}, 8, 0.5f);
    manager->RevealFog({0, 30, 0}, 8, 0.1f);
    // The counter added above is one of the four entries; the other three are the reveals.
    EXPECT_EQ(manager->onUpdate->size(), 4u);
    engine::Loop::StepFrames(2, 0.1f); // the short ones pass t > 1 in the second frame
    EXPECT_EQ(manager->onUpdate->size(), 2u);
    engine::Loop::StepFrames(5, 0.1f);
    // Seven frames bring the long reveal to t = 1.4, well past its end, which keeps the check
    // clear of rounding near t = 1.
    EXPECT_EQ(manager->onUpdate->size(), 1u);
    // One call per frame, 2 + 5, so reveals leaving the list neither skipped nor repeated the step
    // beside them.
    EXPECT_EQ(calls, 7);
    for (Vector2 c : {Vector2{34, 64}, Vector2{94, 64}, Vector2{64, 94}})
        EXPECT_EQ(LiveAt(static_cast<int>(c.x), static_cast<int>(c.y)), 0);
}

TEST_F(FogOfWarManagerTest, AStepRemovedByAnotherDuringTheCallStillRunsOnceAndThenStops) {
    int second = 0;
    Vaskor::FogUpdateList& list = *manager->onUpdate;
    Vaskor::FogUpdateList::Id secondId = 0;
    // The id is captured by reference because it is not known until the next Add returns.
    list.Add([&] { list.Remove(secondId); });
    secondId = list.Add([&] { ++second; });
    list.Invoke();
    // The second call no longer reaches the removed step, and the first step's repeated removal of
    // an id already gone has no effect. What stays in the list is the remover itself.
    list.Invoke();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(FogOfWarManagerTest, SetFogImageFitsTheFogToTheImage) {
    engine::RenderTexture target(64, 64);
    camera->targetTexture = &target;
    engine::GameObject* go = engine::GameObject::Create("FogImage", /*rect=*/true);
    auto* rect = dynamic_cast<engine::RectTransform*>(go->transform());
    ASSERT_NE(rect, nullptr);
    rect->SetSizeDelta({300, 200});
    rect->SetAnchoredPosition({5, 6});
    auto* image = go->AddComponent<engine::RawImage>();
    // Sets the cells to 0, so the full fog checked at the end can only come from the fit.
    manager->Clear();

    manager->SetFogImage(*image, 0.5f);
    EXPECT_FLOAT_EQ(manager->fogImageScale, 0.5f);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 75);
    // Width 300 times scale 0.5 gives a map 150 units wide, and the orthographic size above is
    // half of that. The image's height of 200 plays no part: the rect is made square from its
    // width.
    EXPECT_FLOAT_EQ(fog->mapSize, 150);
    EXPECT_EQ(image->texture.Get(), &target);
    EXPECT_EQ(rect->sizeDelta(), (Vector2{300, 300}));
    EXPECT_EQ(rect->anchoredPosition(), (Vector2{0, 0}));
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_EQ(manager->fogImage.Get(), rect);
    // The grid still has 128 x 128 cells although the map now spans 150 units, so one cell no
    // longer equals one world unit.
    EXPECT_EQ(Live(), Bytes(kSide * kSide, 255)); // reinitialised
}

TEST_F(FogOfWarManagerTest, SetFogImageNeedsAUiRectAndACamera) {
    auto* plain = engine::GameObject::Create("NoRect")->AddComponent<engine::RawImage>();
    EXPECT_EQ(ErrorOf([&] { manager->SetFogImage(*plain, 2); }),
              "Vaskor.FogOfWarManager.SetFogImage: the image has no UI rect");
    manager->fowCamera = nullptr;
    auto* image = engine::GameObject::Create("Image", true)->AddComponent<engine::RawImage>();
    EXPECT_EQ(ErrorOf([&] { manager->SetFogImage(*image, 2); }),
              "Vaskor.FogOfWarManager.SetFogImage: fowCamera is not set");
    // Scale and map size still have their starting values, so both checks come before SetFogImage
    // changes either of them.
    EXPECT_FLOAT_EQ(manager->fogImageScale, 0);
    EXPECT_FLOAT_EQ(fog->mapSize, 128);
}

TEST_F(FogOfWarManagerTest, GetFogPosIsThePositionInTheImageTimesItsScale) {
    engine::Transform* unit = engine::GameObject::Create("Unit")->transform();
    unit->SetPosition({110, 70, 3});
    // With no fog image set, the world position comes back unchanged.
    EXPECT_EQ(manager->GetFogPos(*unit), (Vector3{110, 70, 3}));

    engine::GameObject* go = engine::GameObject::Create("FogImage", true);
    auto* image = go->AddComponent<engine::RawImage>();
    manager->SetFogImage(*image, 0.5f);
    go->transform()->SetPosition({100, 50, 0}); // after the fit, which puts the image at its anchors
    go->transform()->SetLocalScale({2, 2, 1});
    const Vector3 p = manager->GetFogPos(*unit);
    EXPECT_FLOAT_EQ(p.x, 2.5f); // (110 - 100) / 2 * 0.5
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    // Depth goes through the same steps: 3 / 1 * 0.5, as the image's z scale is 1.
    EXPECT_FLOAT_EQ(p.z, 1.5f);
}

} // namespace
