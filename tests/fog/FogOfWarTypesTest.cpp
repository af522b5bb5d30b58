/*
 * Pins down the number rules fog of war rests on: integer vectors, the mapping between world, fog
 * plane and fog pixels, and a few small helpers. The cases are independent and use literal inputs,
 * so each expected value can be worked out by hand. Tests that create a GameObject declare an
 * EngineScope first, so it is destroyed after the other locals.
 */
#include <gtest/gtest.h>

#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarTypes.h"
#include "fog/FogOfWarUtils.h"

using namespace FoW;
using engine::Vector2;
using engine::Vector3;

namespace {

TEST(FogOfWarTypes, IntegerVectorsRoundHalvesToEvenAndPrintThemselves) {
    struct Case {
        float in;
        int out;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {2.4f, 2}, {2.6f, 3}, {-0.5f, 0}, {0.5f, 0}};
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Rounding halves away from
    // zero would already fail on the first row.
    for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;

    // Building from floats rounds each component rather than truncating it: -2.6 becomes -3, not
    // -2.
    EXPECT_EQ(Vector2i(Vector2{1.5f, -2.6f}), Vector2i(2, -3));
    EXPECT_EQ(Vector3i(Vector3{0.5f, 1.5f, 2.5f}), Vector3i(0, 2, 2));
    EXPECT_EQ(Vector2i(3, -4).ToString(), "(3, -4)");
    EXPECT_EQ(Vector3i(1, 2, -3).ToString(), "(1, 2, -3)");
}

TEST(FogOfWarTypes, IntegerVectorArithmetic) {
    Vector2i a(3, -4);
    EXPECT_FLOAT_EQ(a.magnitude(), 5);
    EXPECT_EQ(a.sqrMagnitude(), 25);
    EXPECT_EQ(a.manhattanMagnitude(), 7);
    EXPECT_EQ(a + Vector2i(1, 1), Vector2i(4, -3));
    EXPECT_EQ(a - Vector2i::one, Vector2i(2, -5));
    EXPECT_EQ(a * 2, Vector2i(6, -8));
    // A float factor gives a float vector, so 3 * 0.5 stays 1.5 instead of being rounded back to a
    // whole cell.
    Vector2 scaled = a * 0.5f;
    EXPECT_FLOAT_EQ(scaled.x, 1.5f);
    EXPECT_FLOAT_EQ(scaled.y, -2);
    Vector2 moved = a + Vector2{0.25f, 0.5f};
    EXPECT_FLOAT_EQ(moved.x, 3.25f);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], -4);
    a[1] = 9;
    EXPECT_EQ(a.y, 9);

    Vector3i b(1, 2, 2);
    EXPECT_EQ(b.sqrMagnitude(), 9);
    EXPECT_FLOAT_EQ(b.magnitude(), 3);
    EXPECT_EQ(Vector3i(-1, 2, -3).manhattanMagnitude(), 6);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b * 3, Vector3i(3, 6, 6));
    EXPECT_NE(b, Vector3i::zero);
}

TEST(FogOfWarTypes, HashIsTheXorOfTheComponentsAndKeysMaps) {
    EXPECT_EQ(std::hash<Vector2i>{}(Vector2i(5, 3)), static_cast<size_t>(5 ^ 3));
    EXPECT_EQ(std::hash<Vector3i>{}(Vector3i(5, 3, 1)), static_cast<size_t>(5 ^ 3 ^ 1));
    // 1 ^ 2 and 2 ^ 1 are both 3, so only operator== keeps these two cells apart in the map.
    std::unordered_map<Vector2i, int> cells;
    cells[Vector2i(1, 2)] = 7;
    cells[Vector2i(2, 1)] = 8; // same hash, different key
    EXPECT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells.at(Vector2i(1, 2)), 7);
}

TEST(FogOfWarConversion, PlanesPickTheirAxesBothWays) {
    Vector3 p{1, 2, 3};
    struct Case {
        FogOfWarPlane plane;
        Vector2 flat;
        Vector3 withHeight;
    } cases[] = {
        {FogOfWarPlane::XY, {1, 2}, {1, 2, 3}},
        {FogOfWarPlane::XZ, {1, 3}, {1, 3, 2}},
        {FogOfWarPlane::YZ, {2, 3}, {2, 3, 1}},
    };
    // The axis the plane leaves out travels in z. For XZ, (1, 2, 3) becomes (1, 3, 2), and
    // FogPlaneToWorld must put the 2 back into y. The three components differ, so a swapped axis
    // shows.
    for (const Case& c : cases) {
        EXPECT_EQ(FogOfWarConversion::WorldToFogPlane(p, c.plane), c.flat);
        Vector3 p3 = FogOfWarConversion::WorldToFogPlane3(p, c.plane);
        EXPECT_EQ(p3, c.withHeight);
        EXPECT_EQ(FogOfWarConversion::FogPlaneToWorld(p3.x, p3.y, p3.z, c.plane), p);
    }
}

TEST(FogOfWarConversion, AnInvalidPlaneLogsAndGivesZero) {
    engine::EngineScope scope;
    engine::LogCapture log;
    auto bad = static_cast<FogOfWarPlane>(7);
    EXPECT_EQ(FogOfWarConversion::WorldToFogPlane({1, 2, 3}, bad), Vector2::zero);
    EXPECT_EQ(FogOfWarConversion::WorldToFogPlane3({1, 2, 3}, bad), Vector3::zero);
    EXPECT_EQ(FogOfWarConversion::FogPlaneToWorld(1, 2, 3, bad), Vector3::zero);
    engine::GameObject* go = engine::GameObject::Create("t");
    EXPECT_EQ(FogOfWarConversion::TransformFogPlaneForward(*go->transform(), bad), Vector2::zero);
    // Four calls give exactly four messages, so each conversion reports a bad plane once and still
    // returns a usable zero.
    EXPECT_EQ(log.Count("FogOfWarPlane is an invalid value!"), 4u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Error);
}

TEST(FogOfWarConversion, FogCoordinatesUseTheNearlyHalfCellOffset) {
    Vector2i res(64, 32);
    Vector2 f = FogOfWarConversion::WorldToFog({10, -4}, {2, 0}, res, 16);
    // (10 - 2) * 64/16 + 64 * 0.4999 and -4 * 32/16 + 32 * 0.4999
    EXPECT_FLOAT_EQ(f.x, 32 + 31.9936f);
    EXPECT_FLOAT_EQ(f.y, -8 + 15.9968f);
    // The way back subtracts a full half, not 0.4999: pixel (32, 16) lands exactly on the map
    // offset (2, 0). A round trip in x therefore shifts by 64 * 0.0001 = 0.0064 pixels.
    Vector2 back = FogOfWarConversion::FogToWorld({32, 16}, {2, 0}, res, 16);
    EXPECT_FLOAT_EQ(back.x, 2);
    EXPECT_FLOAT_EQ(back.y, 0);
    // A size is only scaled, with no offset: 8 * 16/64 = 2 and 8 * 16/32 = 4.
    Vector2 size = FogOfWarConversion::FogToWorldSize({8, 8}, res, 16);
    EXPECT_FLOAT_EQ(size.x, 2);
    EXPECT_FLOAT_EQ(size.y, 4);

    // Snapping takes the floor and adds 0.4999. For -0.2 the floor is -1, giving -0.5001;
    // truncation would pick the wrong cell.
    Vector2 snapped = FogOfWarConversion::SnapToNearestFogPixel({3.9f, -0.2f});
    EXPECT_FLOAT_EQ(snapped.x, 3.4999f);
    EXPECT_FLOAT_EQ(snapped.y, -0.5001f);
    // A world position moves to the centre of its cell (one cell per world unit here).
    Vector2 world = FogOfWarConversion::SnapWorldPositionToNearestFogPixel(nullptr, {3.2f, 0.9f}, {0, 0}, {32, 32}, 32);
    // x goes 3.2 + 15.9968 = 19.1968 in fog pixels, snaps to 19.4999, and minus 16 is 3.4999 in
    // the world.
    EXPECT_NEAR(world.x, 3.4999f, 1e-4f);
    EXPECT_NEAR(world.y, 0.4999f, 1e-4f);
}

TEST(FogOfWarConversion, ForwardFollowsThePlane) {
    engine::EngineScope scope;
    engine::GameObject* go = engine::GameObject::Create("unit");
    go->transform()->SetEulerAngles({0, 90, 0}); // forward turns to +x about y
    Vector2 xz = FogOfWarConversion::TransformFogPlaneForward(*go->transform(), FogOfWarPlane::XZ);
    EXPECT_NEAR(xz.x, 1, 1e-5f);
    EXPECT_NEAR(xz.y, 0, 1e-5f);
    go->transform()->SetEulerAngles({0, 0, -90}); // up turns to +x about z
    Vector2 xy = FogOfWarConversion::TransformFogPlaneForward(*go->transform(), FogOfWarPlane::XY);
    EXPECT_NEAR(xy.x, 1, 1e-5f);
    EXPECT_NEAR(xy.y, 0, 1e-5f);
    // Here up points straight out of the YZ plane, so nothing is left to normalize. The result
    // must be zero, not NaN, which EXPECT_NEAR would reject.
    Vector2 yz = FogOfWarConversion::TransformFogPlaneForward(*go->transform(), FogOfWarPlane::YZ);
    EXPECT_NEAR(yz.x, 0, 1e-5f); // (up.z, up.y) normalized: up is (1, 0, 0)
    EXPECT_NEAR(yz.y, 0, 1e-5f);
}

TEST(FogOfWarUtils, ClockwiseAngleFromUp) {
    struct Case {
        Vector2 to;
        float angle;
    } cases[] = {{{0, 1}, 0}, {{1, 0}, 90}, {{-1, 0}, -90}, {{1, 1}, 45}, {{-1, 1}, -45}, {{0, -1}, 180}};
    // Clockwise is positive, so right is 90 and left is -90. Straight down could carry either sign
    // and has to come out as +180.
    for (const Case& c : cases) EXPECT_NEAR(FogOfWarUtils::ClockwiseAngle(Vector2::up, c.to), c.angle, 1e-3f);
}

TEST(FogOfWarUtils, SwapAndKeywords) {
    int a = 1, b = 2;
    FogOfWarUtils::Swap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    engine::Material m("Any");
    FogOfWarUtils::SetKeywordEnabled(m, "GAUSSIAN3", true);
    EXPECT_TRUE(m.IsKeywordEnabled("GAUSSIAN3"));
    FogOfWarUtils::SetKeywordEnabled(m, "GAUSSIAN3", false);
    EXPECT_FALSE(m.IsKeywordEnabled("GAUSSIAN3"));
}

} // namespace
