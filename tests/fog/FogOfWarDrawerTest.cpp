#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "FogDrawerFixture.h"
#include "engine/render/Texture2D.h"
#include "fog/FogOfWarDrawerSoftware.h"

using namespace FoW;
using namespace fogtest;
using engine::Vector2;

namespace {

class FogOfWarDrawerTest : public ::testing::Test {
protected:
    void Init(int w, int h, bool multithreaded = false, engine::FilterMode filter = engine::FilterMode::Bilinear) {
        map = MakeMap(w, h, static_cast<float>(w), multithreaded, filter);
        drawer.Initialise(map);
    }
    uint8_t At(int x, int y) const { return drawer.values()[static_cast<size_t>(y) * map.resolution.x + x]; }

    FogOfWarMap map;
    FogOfWarDrawerSoftware drawer;
};

TEST_F(FogOfWarDrawerTest, NewArraysHoldZeroAndClearFillsThem) {
    Init(8, 4);
    ASSERT_EQ(drawer.values().size(), 32u);
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 0);
    drawer.Clear(200);
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 200);
    // Same size again: the arrays and their content stay.
    drawer.Initialise(map);
    EXPECT_EQ(At(3, 3), 200);
}

TEST_F(FogOfWarDrawerTest, FadeRisesToThePartialLevelAndNoFurther) {
    Init(4, 1);
    std::vector<uint8_t> start{0, 100, 127, 255};
    ASSERT_TRUE(drawer.SetValues(start));
    drawer.Fade(127, 10);
    EXPECT_EQ(Values(drawer), (std::vector<uint8_t>{10, 110, 127, 255}));
    drawer.Fade(127, 200);
    EXPECT_EQ(Values(drawer), (std::vector<uint8_t>{127, 127, 127, 255}));
    drawer.Fade(127, 0);
    EXPECT_EQ(Values(drawer), (std::vector<uint8_t>{127, 127, 127, 255}));
}

TEST_F(FogOfWarDrawerTest, GetAndSetValuesNeedOneBytePerCell) {
    Init(4, 2);
    std::vector<uint8_t> tooFew(7, 9);
    drawer.Clear(255);
    EXPECT_FALSE(drawer.SetValues(tooFew));
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 255);
    std::vector<uint8_t> more(10);
    for (size_t i = 0; i < more.size(); ++i) more[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(drawer.SetValues(more));
    std::vector<uint8_t> out(8, 77);
    drawer.GetValues(out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(FogOfWarDrawerTest, RoundedCellRadiusDecidesTheCircle) {
    Init(32, 32);
    drawer.Clear(255);
    // Radius 2.6 cells rounds to 3: the test is |d|^2 < 9 within bounds of +-3 around the centre
    // (x = 0 world lands at 15.9968 in cells).
    drawer.DrawCircle(Circle({0, 0}, 2.6f));
    EXPECT_EQ(At(13, 16), 0);   // dx = -2.9968: inside 3 (and outside 2.6)
    EXPECT_EQ(At(19, 16), 255); // dx = 3.0032: outside
    EXPECT_EQ(At(16, 13), 0);
    EXPECT_EQ(At(12, 16), 255);
    int cleared = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = x - 15.9968f, dy = y - 15.9968f;
            bool inside = dx * dx + dy * dy < 9 && std::abs(x - 16) <= 3 && std::abs(y - 16) <= 3;
            EXPECT_EQ(At(x, y), inside ? 0 : 255) << x << "," << y;
            cleared += inside;
        }
    EXPECT_GT(cleared, 21); // more than a radius-2.6 disc holds
}

TEST_F(FogOfWarDrawerTest, FalloffNeverRaisesCellsAndLeavesTheOutsideAlone) {
    Init(32, 32);
    std::vector<uint8_t> start(32 * 32);
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>((i * 37) % 256);
    ASSERT_TRUE(drawer.SetValues(start));
    drawer.DrawCircle(Circle({0.3f, -0.2f}, 6, 0.5f, 128));
    std::vector<uint8_t> expected = start;
    ReferenceCircle(map, expected, std::vector<uint8_t>(start.size()), Circle({0.3f, -0.2f}, 6, 0.5f, 128));
    EXPECT_EQ(Values(drawer), expected);
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_LE(drawer.values()[i], start[i]);
        if (start[i] < 128) {
            EXPECT_EQ(drawer.values()[i], start[i]);
        }
    }
    // The centre holds the falloff value, the rim rises towards 255.
    EXPECT_EQ(At(16, 16), std::min<uint8_t>(128, start[16 * 32 + 16]));
}

class FogOfWarDrawerBothWays : public FogOfWarDrawerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FogOfWarDrawerBothWays, CirclesMatchTheDefinitionCellForCell) {
    // The drawer draws runs of cells (plain bytes, or atomic words on a multithreaded map); the
    // reference tests every cell. Random centres, radii, inner radii, falloffs, angles, facings and
    // offsets, some past the map's edges.
    Init(48, 40, GetParam());
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-30, 30), rad(0.2f, 14), inner(0, 1.2f), ang(0, 200), turn(0, 6.3f);
    std::uniform_int_distribution<int> fall(0, 255);
    std::vector<uint8_t> expected(48 * 40, 255);
    std::vector<uint8_t> last(expected.size());
    for (size_t i = 0; i < last.size(); ++i) last[i] = static_cast<uint8_t>(i % 251);
    drawer.Clear(255);
    ASSERT_TRUE(drawer.SetValues(last));
    drawer.SetRecord(true);
    drawer.Clear(255);
    for (int n = 0; n < 400; ++n) {
        FogOfWarShapeCircle c =
            Circle({pos(rng), pos(rng)}, rad(rng), inner(rng), static_cast<uint8_t>(n % 3 ? 0 : fall(rng)),
                   n % 4 ? 180 : ang(rng), n % 17 == 0);
        float t = turn(rng);
        c.foward = {std::sin(t), std::cos(t)};
        if (n % 5 == 0) c.offset = {pos(rng) / 10, pos(rng) / 10};
        drawer.DrawCircle(c);
        ReferenceCircle(map, expected, last, c);
        ASSERT_EQ(Values(drawer), expected) << "circle " << n;
    }
}

TEST_P(FogOfWarDrawerBothWays, NarrowAndWideCirclesMatchTheDefinitionOnAnyCentre) {
    // Rows are found two ways: bounds up to 64 cells wide test all their cells at once, wider ones
    // estimate the run's ends. Radii from 25 to 45 cells cross from one to the other (radius 32 is
    // the first that is too wide); centres on cells, half cells and in between, plus small circles
    // for the shortest runs.
    Init(160, 150, GetParam());
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-70, 70), rad(25, 45), small(0.4f, 5);
    std::uniform_int_distribution<int> cell(-60, 60);
    std::vector<uint8_t> expected(160 * 150, 255), last(expected.size(), 0);
    drawer.Clear(255);
    for (int n = 0; n < 120; ++n) {
        engine::Vector2 at{pos(rng), pos(rng)};
        if (n % 3 == 1) at = {static_cast<float>(cell(rng)), static_cast<float>(cell(rng))};
        if (n % 3 == 2) at = {cell(rng) + 0.5f, cell(rng) + 0.5f};
        // Radii 31 and 32 cells sit at the edge of the narrow bounds.
        float radius = n % 4 == 3 ? small(rng) : rad(rng);
        if (n % 8 == 0) radius = 31 + 0.5f * (n % 3);
        FogOfWarShapeCircle c = Circle(at, radius, n % 2 ? 1.0f : 0.6f, static_cast<uint8_t>(n % 5 ? 0 : 40));
        drawer.DrawCircle(c);
        ReferenceCircle(map, expected, last, c);
        ASSERT_EQ(Values(drawer), expected) << "circle " << n;
        if (n % 10 == 9) { // start over now and then, so later circles draw onto fog again
            drawer.Clear(255);
            std::fill(expected.begin(), expected.end(), 255);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FogOfWarDrawerBothWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithreaded" : "SingleThreaded"; });

TEST_F(FogOfWarDrawerTest, AngleTestGivesTheHalfDiscInFront) {
    Init(32, 32);
    drawer.Clear(255);
    drawer.DrawCircle(Circle({0.0032f, 0.0032f}, 6, 1, 0, 90)); // centre on cell (16, 16), facing up
    int above = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (y <= 16) {
                EXPECT_EQ(At(x, y), 255) << x << "," << y;
            }
            above += At(x, y) == 0;
        }
    EXPECT_GT(above, 40);
    EXPECT_EQ(At(16, 17), 0);

    drawer.Clear(255);
    drawer.DrawCircle(Circle({0, 0}, 6, 1, 0, 0)); // no field of view: nothing
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 255);

    FogOfWarDrawerSoftware full;
    full.Initialise(map);
    full.Clear(255);
    full.DrawCircle(Circle({0, 0}, 6, 1, 0, 180));
    drawer.Clear(255);
    drawer.DrawCircle(Circle({0, 0}, 6, 1, 0, 179.1f)); // from 179.1 degrees on, the full circle
    EXPECT_EQ(Values(drawer), Values(full));
}

TEST_F(FogOfWarDrawerTest, ForcedCirclesRestoreTheRecording) {
    Init(16, 16);
    drawer.Clear(255);
    drawer.DrawCircle(Circle({0, 0}, 3, 1, 0, 180, true)); // nothing recorded yet: zeros
    EXPECT_EQ(At(8, 8), 0);
    EXPECT_EQ(At(0, 0), 255);

    drawer.Clear(90);
    drawer.SetRecord(true);
    EXPECT_TRUE(drawer.record());
    drawer.Clear(10);
    drawer.DrawCircle(Circle({0, 0}, 3, 1, 0, 180, true));
    EXPECT_EQ(At(8, 8), 90); // forced writes raise cells back to the recording
    EXPECT_EQ(At(0, 0), 10);
    drawer.SetRecord(false); // turning recording off keeps the snapshot
    drawer.Clear(10);
    drawer.DrawCircle(Circle({0, 0}, 3, 1, 0, 180, true));
    EXPECT_EQ(At(8, 8), 90);
}

TEST_F(FogOfWarDrawerTest, ZeroOrNegativeRadiusDrawsNothing) {
    Init(16, 16);
    drawer.Clear(255);
    for (float r : {0.0f, -3.0f, 0.3f}) {
        drawer.DrawCircle(Circle({0, 0}, r));
        FogOfWarShapeBox box;
        box.radius = r <= 0 ? r : 0;
        drawer.DrawBox(box);
    }
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 255);
}

TEST_F(FogOfWarDrawerTest, AbsurdPositionsAndRadiiStayDefined) {
    Init(16, 16);
    drawer.Clear(255);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    drawer.DrawCircle(Circle({nan, 0}, 4));
    drawer.DrawCircle(Circle({1e20f, 0}, 4));
    drawer.DrawCircle(Circle({0, 0}, nan));
    FogOfWarShapeBox far;
    far.eyePosition = {-inf, 0, 0};
    far.radius = 3;
    drawer.DrawBox(far);
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 255);
    // A radius past any grid covers all of it.
    drawer.DrawCircle(Circle({0, 0}, 1e30f));
    for (uint8_t v : drawer.values()) EXPECT_EQ(v, 0);
}

TEST_F(FogOfWarDrawerTest, UnfogRectTruncatesAndClamps) {
    Init(8, 8);
    drawer.Clear(255);
    drawer.Unfog(engine::Rect::MinMaxRect(-3, 6.9f, 2.7f, 40));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), (x < 2 && y >= 6) ? 0 : 255) << x << "," << y;
    drawer.Unfog(engine::Rect::MinMaxRect(std::numeric_limits<float>::quiet_NaN(), 0, 4, 8)); // NaN: nothing
    EXPECT_EQ(At(3, 0), 255);
    drawer.Unfog(engine::Rect::MinMaxRect(-1e30f, 0, 1e30f, 1)); // far past the grid: clamped
    EXPECT_EQ(At(7, 0), 0);
    EXPECT_EQ(At(0, 1), 255);
}

TEST_F(FogOfWarDrawerTest, DrawDispatchesByShape) {
    Init(16, 16);
    drawer.Clear(255);
    drawer.Draw(nullptr);
    FogOfWarShapeBox box;
    box.eyePosition = {0, 0, 0};
    box.radius = 2;
    drawer.Draw(&box);
    // A box of half side 2 around 7.9968: cells 6..10 inclusive, cleared fully.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(At(x, y), (x >= 6 && x <= 10 && y >= 6 && y <= 10) ? 0 : 255);
}

TEST_F(FogOfWarDrawerTest, BoxClearsEvenOverARecording) {
    Init(16, 16);
    drawer.Clear(200);
    drawer.SetRecord(true);
    FogOfWarShapeBox box;
    box.radius = 3;
    box.foward = {1, 0}; // boxes do not turn
    drawer.DrawBox(box);
    EXPECT_EQ(At(5, 5), 0);
    EXPECT_EQ(At(11, 11), 0);
    EXPECT_EQ(At(4, 8), 200);
}

TEST_F(FogOfWarDrawerTest, LineOfSightDistancesClipByDirection) {
    Init(32, 32, false, engine::FilterMode::Point);
    std::vector<float> los(256, 1.0f);
    los[0] = 0.5f; // straight up: half the radius
    FogOfWarShapeCircle c = Circle({0, 0}, 8);
    c.lineOfSight = los;
    EXPECT_TRUE(drawer.LineOfSightCanSee(c, {0, 3}, 8));
    EXPECT_FALSE(drawer.LineOfSightCanSee(c, {0, 4}, 8)); // 16 < 16 fails
    EXPECT_TRUE(drawer.LineOfSightCanSee(c, {5, 0}, 8));  // entry 64, to the right
    EXPECT_FALSE(drawer.LineOfSightCanSee(c, {0, 9}, 8)); // beyond the radius everywhere

    // Bilinear: halfway between entries 0 and 1 (angle 0.703 degrees) reads 0.75.
    FogOfWarDrawerSoftware smooth;
    smooth.Initialise(MakeMap(32, 32, 32, false, engine::FilterMode::Bilinear));
    float a = 0.5f * 360.0f / 256 * 0.0174533f;
    Vector2 dir{std::sin(a), std::cos(a)};
    EXPECT_TRUE(smooth.LineOfSightCanSee(c, dir * 5.9f, 8));
    EXPECT_FALSE(smooth.LineOfSightCanSee(c, dir * 6.1f, 8));

    drawer.Clear(255);
    drawer.DrawCircle(c);
    EXPECT_EQ(At(16, 19), 0);   // 3 cells up from the eye cell (16, 16)
    EXPECT_EQ(At(16, 21), 255); // 5 up: behind the wall
    EXPECT_EQ(At(21, 16), 0);   // 5 right: open
}

TEST_F(FogOfWarDrawerTest, VisibleCellsDecideInsideTheirSquare) {
    Init(32, 32);
    // radius 2 -> side 5, centred on the eye's cell; only the cell straight above the eye is hidden.
    bool cells[25];
    std::fill(std::begin(cells), std::end(cells), true);
    cells[3 * 5 + 2] = false; // (k + 0, k + 1)
    FogOfWarShapeCircle c = Circle({0, 0}, 2);
    c.visibleCells = cells;
    EXPECT_FALSE(drawer.LineOfSightCanSeeCell(c, {0, 1}));
    EXPECT_TRUE(drawer.LineOfSightCanSeeCell(c, {1, 0}));
    EXPECT_TRUE(drawer.LineOfSightCanSeeCell(c, {3, 0})); // outside the square
    drawer.Clear(255);
    drawer.DrawCircle(c);
    // Cell-based: the eye snaps to its cell's centre (15.4999 -> cell 15) and there is no distance
    // test: the whole square 13..17 is drawn except the hidden cell.
    EXPECT_EQ(At(15, 16), 255);
    EXPECT_EQ(At(15, 15), 0);
    EXPECT_EQ(At(13, 13), 0);
    EXPECT_EQ(At(17, 17), 0);
    EXPECT_EQ(At(12, 15), 255);
    EXPECT_EQ(At(18, 15), 255);
}

TEST_F(FogOfWarDrawerTest, TextureStampsReadTheRedChannel) {
    Init(32, 32);
    engine::Texture2D stamp(2, 1, engine::TextureFormat::RGBA32);
    stamp.SetPixel(0, 0, engine::Color::white); // left half clears
    stamp.SetPixel(1, 0, engine::Color::black); // right half leaves full fog
    stamp.SetFilterMode(engine::FilterMode::Point);
    stamp.SetWrapMode(engine::TextureWrapMode::Clamp);
    FogOfWarDrawerSoftware point;
    point.Initialise(MakeMap(32, 32, 32, false, engine::FilterMode::Point));
    EXPECT_EQ(point.SampleTexture(stamp, 0.2f, 0.5f), 0);
    EXPECT_EQ(point.SampleTexture(stamp, 0.8f, 0.5f), 255);
    engine::Texture2D grey(1, 1, engine::TextureFormat::RGBA32);
    grey.SetPixel(0, 0, engine::Color{0.5f, 0.5f, 0.5f, 1});
    EXPECT_NEAR(point.SampleTexture(grey, 0.5f, 0.5f), 127, 1);

    FogOfWarShapeTexture s;
    s.texture = &stamp;
    s.radius = 4;
    point.Clear(255);
    point.DrawTexture(s);
    // Bounds 4..12 around 15.9968 -> 12..20; u < 0.5 clears.
    EXPECT_EQ(point.values()[16 * 32 + 12], 0);
    EXPECT_EQ(point.values()[16 * 32 + 15], 0);
    EXPECT_EQ(point.values()[16 * 32 + 17], 255);
    EXPECT_EQ(point.values()[16 * 32 + 11], 255);

    // On a multithreaded map the texture is never read: the whole square clears.
    FogOfWarDrawerSoftware threaded;
    threaded.Initialise(MakeMap(32, 32, 32, true));
    threaded.Clear(255);
    threaded.DrawTexture(s);
    EXPECT_EQ(threaded.values()[16 * 32 + 20], 0);
    EXPECT_EQ(threaded.values()[16 * 32 + 21], 255);
    FogOfWarShapeTexture none;
    none.radius = 4;
    threaded.Clear(255);
    threaded.DrawTexture(none);
    for (uint8_t v : threaded.values()) EXPECT_EQ(v, 255);
}

TEST_F(FogOfWarDrawerTest, RotatedStampsTurnWithTheFacing) {
    Init(32, 32, false, engine::FilterMode::Point);
    engine::Texture2D stamp(2, 1, engine::TextureFormat::RGBA32);
    stamp.SetPixel(0, 0, engine::Color::white);
    stamp.SetPixel(1, 0, engine::Color::black);
    stamp.SetFilterMode(engine::FilterMode::Point);
    stamp.SetWrapMode(engine::TextureWrapMode::Clamp);
    FogOfWarShapeTexture s;
    s.texture = &stamp;
    s.radius = 4;
    s.rotateToForward = true;
    s.foward = {0, 1};
    drawer.Clear(255);
    drawer.DrawTexture(s);
    // Facing up: the clear half is on the left of the centre, and the bounds' corners (outside the
    // turned stamp) stay.
    EXPECT_EQ(At(13, 16), 0);
    EXPECT_EQ(At(19, 16), 255);
    EXPECT_EQ(At(10, 10), 255);
    s.foward = {1, 0}; // turned a quarter clockwise: the clear half moves above the centre
    drawer.Clear(255);
    drawer.DrawTexture(s);
    EXPECT_EQ(At(16, 19), 0);
    EXPECT_EQ(At(16, 13), 255);
}

} // namespace
