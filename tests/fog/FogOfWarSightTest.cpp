// Line of sight of fog units through real colliders: the per-direction distances, and what a real
// fog component draws with them over stepped frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/SphereCollider.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarUnit.h"

namespace {
using namespace engine;
using FoW::FogOfWar;
using FoW::FogOfWarPhysics;
using FoW::FogOfWarPlane;
using FoW::FogOfWarShapeType;
using FoW::FogOfWarUnit;

constexpr int kWallLayer = 8;
constexpr int kOtherLayer = 9;
constexpr int kWallMask = 1 << kWallLayer;
// A 32 x 32 map of one cell per world unit around the origin: the world origin lies in cell (16, 16).
constexpr int kSide = 32;
constexpr int kEyeCell = 16;

struct Offset {
    int x, y;
};

class FogOfWarSightTest : public ::testing::Test {
protected:
    EngineScope mScope;

    FogOfWar* MakeFog(FogOfWarPlane plane, FogOfWarPhysics physics) {
        GameObject* go = GameObject::Create("Fog");
        FogOfWar* fow = go->AddComponent<FogOfWar>();
        fow->mapResolution = {kSide, kSide};
        fow->mapSize = kSide;
        fow->plane = plane;
        fow->physics = physics;
        fow->fadeSpeed = 0; // the grid keeps what the units drew
        fow->Reinitialize();
        return fow;
    }

    FogOfWarUnit* MakeUnit(Vector3 position, float radius, int mask, float penetration = 0) {
        GameObject* go = GameObject::Create("Unit");
        go->transform()->SetPosition(position);
        FogOfWarUnit* unit = go->AddComponent<FogOfWarUnit>();
        unit->radius = radius;
        unit->lineOfSightMask = mask;
        unit->lineOfSightPenetration = penetration;
        return unit;
    }

    static GameObject* Place(Vector3 position, int layer) {
        GameObject* go = GameObject::Create("Wall");
        go->transform()->SetPosition(position);
        go->SetLayer(layer);
        return go;
    }
    static void Box2D(Vector3 position, Vector2 size, int layer = kWallLayer) {
        Place(position, layer)->AddComponent<BoxCollider2D>()->size = size;
    }
    static void Circle2D(Vector3 position, float radius, int layer = kWallLayer) {
        Place(position, layer)->AddComponent<CircleCollider2D>()->radius = radius;
    }
    static void Box3D(Vector3 position, Vector3 size, int layer = kWallLayer) {
        Place(position, layer)->AddComponent<BoxCollider>()->size = size;
    }
    static void Sphere3D(Vector3 position, float radius, int layer = kWallLayer) {
        Place(position, layer)->AddComponent<SphereCollider>()->radius = radius;
    }

    // One frame: with no time budget problem and a handful of units, one whole pass.
    static std::vector<uint8_t> Pass(const FogOfWar* fow) {
        Loop::Step(1.0f / 30);
        return {fow->fogValues().begin(), fow->fogValues().end()};
    }

    static uint8_t At(const std::vector<uint8_t>& grid, int x, int y) {
        return grid[static_cast<size_t>(y) * kSide + x];
    }
};

// Whether the circle of `radius` cells around the eye at the world origin covers the cell: the
// drawer's own test, against the centre in unrounded cell coordinates.
bool InCircle(int x, int y, float radius) {
    Vector2 c = FoW::FogOfWarConversion::WorldToFog({0, 0}, {0, 0}, {kSide, kSide}, kSide);
    float dx = x - c.x, dy = y - c.y;
    int r = FoW::RoundToInt(radius);
    return dx * dx + dy * dy < static_cast<float>(r * r);
}

// What a unit of `radius` at the origin should see of the cell at `o` (cells from the eye's cell)
// with a wide wall whose near face runs along y = `wallY` (plane coordinates) in front of it: the
// ray towards the cell meets the face at |o| * wallY / o.y and sees `penetration` further. Cells
// within `tolerance` of that reach are left out (the drawer interpolates between rays).
enum class Sight { Seen, Hidden, Unsure };
Sight BehindWall(Offset o, float radius, float wallY, float penetration, float tolerance = 0.15f) {
    float length = std::sqrt(static_cast<float>(o.x * o.x + o.y * o.y));
    float reach = radius;
    if (o.y > 0) reach = std::min(length * wallY / o.y + penetration, radius);
    if (std::abs(length - reach) < tolerance) return Sight::Unsure;
    return length < reach ? Sight::Seen : Sight::Hidden;
}

// Every cell of the unit's circle is 0 where it sees and 255 where it does not; every other cell
// is untouched (255). Returns how many cells were checked as hidden, so callers can tell the wall
// really hid some.
int ExpectWallShadow(const std::vector<uint8_t>& grid, float radius, float wallY, float penetration,
                     const std::string& label) {
    int hidden = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t value = grid[static_cast<size_t>(y) * kSide + x];
            if (!InCircle(x, y, radius)) {
                EXPECT_EQ(value, 255) << label << ": cell (" << x << ", " << y << ") lies outside the circle";
                continue;
            }
            Sight s = BehindWall({x - kEyeCell, y - kEyeCell}, radius, wallY, penetration);
            if (s == Sight::Unsure) continue;
            if (s == Sight::Hidden) ++hidden;
            EXPECT_EQ(value, s == Sight::Seen ? 0 : 255) << label << ": cell (" << x << ", " << y << ")";
        }
    }
    return hidden;
}

TEST_F(FogOfWarSightTest, AnEmptyMaskSeesThroughWallsAndHandsOverNoDistances) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, 0);
    Box2D({0, 4.5f, 0}, {20, 1});
    Circle2D({-3, -3, 0}, 1);

    EXPECT_TRUE(unit->CalculateLineOfSight(FogOfWarPhysics::Physics2D, {0, 0, 0}, FogOfWarPlane::XY).empty());
    std::unique_ptr<FoW::FogOfWarShape> shape = unit->GetShape(*fow, fow->physics, fow->plane);
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->hasLineOfSight());

    std::vector<uint8_t> grid = Pass(fow);
    int cleared = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            EXPECT_EQ(At(grid, x, y), InCircle(x, y, 8) ? 0 : 255) << "cell (" << x << ", " << y << ")";
            cleared += At(grid, x, y) == 0;
        }
    EXPECT_GT(cleared, 180); // about pi x 8 x 8 cells
}

// A wide wall whose near face is at half the radius straight ahead (plane "up"), in each physics and
// plane the fog supports, with and without penetration.
TEST_F(FogOfWarSightTest, AWallAtHalfTheRadiusHidesWhatLiesBehindItBeyondThePenetration) {
    struct Case {
        std::string name;
        FogOfWarPlane plane;
        FogOfWarPhysics physics;
        void (*wall)();
        float penetration;
    };
    auto wall2D = [] { Box2D({0, 4.5f, 0}, {20, 1}); };
    auto wallXY = [] { Box3D({0, 4.5f, 0}, {20, 1, 4}); };
    auto wallXZ = [] { Box3D({0, 0, 4.5f}, {20, 4, 1}); };
    const std::vector<Case> cases = {
        {"2D", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D, wall2D, 0},
        {"2D with penetration", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D, wall2D, 1.5f},
        {"3D on XY", FogOfWarPlane::XY, FogOfWarPhysics::Physics3D, wallXY, 0},
        {"3D on XY with penetration", FogOfWarPlane::XY, FogOfWarPhysics::Physics3D, wallXY, 1.5f},
        {"3D on XZ", FogOfWarPlane::XZ, FogOfWarPhysics::Physics3D, wallXZ, 0},
        {"3D on XZ with penetration", FogOfWarPlane::XZ, FogOfWarPhysics::Physics3D, wallXZ, 1.5f},
        // Any mode other than 2D casts in 3D.
        {"no physics casts in 3D", FogOfWarPlane::XZ, FogOfWarPhysics::None, wallXZ, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        FogOfWar* fow = MakeFog(c.plane, c.physics);
        MakeUnit({0, 0, 0}, 8, kWallMask, c.penetration);
        c.wall();
        std::vector<uint8_t> grid = Pass(fow);
        int hidden = ExpectWallShadow(grid, 8, 4, c.penetration, c.name);
        EXPECT_GE(hidden, 18) << "the wall hides the cells of the circle behind it";
        // The cells straight behind the face: seen only within the penetration margin.
        EXPECT_EQ(At(grid, kEyeCell, kEyeCell + 5), c.penetration > 1 ? 0 : 255);
        EXPECT_EQ(At(grid, kEyeCell, kEyeCell + 6), 255);
        EXPECT_EQ(At(grid, kEyeCell, kEyeCell + 3), 0);
        EXPECT_EQ(At(grid, kEyeCell, kEyeCell - 7), 0) << "nothing blocks the view back";
    }
}

// Line of sight that cannot or need not be cast leaves the full circle, wall or not.
TEST_F(FogOfWarSightTest, UnblockedAndUnsupportedSightDrawsTheFullCircle) {
    struct Case {
        std::string name;
        FogOfWarPlane plane;
        FogOfWarPhysics physics;
        void (*wall)();
    };
    const std::vector<Case> cases = {
        {"2D wall on a layer outside the mask", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D,
         [] {
             Box2D({0, 4.5f, 0}, {20, 1}, kOtherLayer);
         }},
        {"3D wall on a layer outside the mask", FogOfWarPlane::XZ, FogOfWarPhysics::Physics3D,
         [] {
             Box3D({0, 0, 4.5f}, {20, 4, 1}, kOtherLayer);
         }},
        {"3D on YZ has no line of sight", FogOfWarPlane::YZ, FogOfWarPhysics::Physics3D,
         [] {
             Box3D({0, 4.5f, 0}, {4, 1, 20});
         }},
        {"2D colliders do not block 3D casts", FogOfWarPlane::XY, FogOfWarPhysics::Physics3D,
         [] {
             Box2D({0, 4.5f, 0}, {20, 1});
         }},
        {"3D colliders do not block 2D casts", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D,
         [] {
             Box3D({0, 4.5f, 0}, {20, 1, 4});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        FogOfWar* fow = MakeFog(c.plane, c.physics);
        FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask);
        c.wall();
        EXPECT_TRUE(unit->CalculateLineOfSight(c.physics, {0, 0, 0}, c.plane).empty());
        std::vector<uint8_t> grid = Pass(fow);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_EQ(At(grid, x, y), InCircle(x, y, 8) ? 0 : 255) << "cell (" << x << ", " << y << ")";
    }
}

// Distances worked by hand: radius 8 at the origin; entry 0 looks along the plane's "up", entry 64
// to its right, 128 down and 192 left (clockwise).
TEST_F(FogOfWarSightTest, DistancesAreTheSeenShareOfTheRadiusClockwiseFromUp) {
    struct Expect {
        int entry;
        float value;
    };
    struct Case {
        std::string name;
        FogOfWarPlane plane;
        FogOfWarPhysics physics;
        float penetration;
        void (*walls)();
        std::vector<Expect> expects;
    };
    // Up: a face at distance 2; right: a circle whose edge is at 6; left: a face at 4; down: open.
    auto walls2D = [] {
        Box2D({0, 2.5f, 0}, {1, 1});
        Circle2D({7, 0, 0}, 1);
        Box2D({-4.5f, 0, 0}, {1, 1});
    };
    auto wallsXY = [] {
        Box3D({0, 2.5f, 0}, {1, 1, 1});
        Sphere3D({7, 0, 0}, 1);
        Box3D({-4.5f, 0, 0}, {1, 1, 1});
    };
    auto wallsXZ = [] {
        Box3D({0, 0, 2.5f}, {1, 1, 1});
        Sphere3D({7, 0, 0}, 1);
        Box3D({-4.5f, 0, 0}, {1, 1, 1});
    };
    const std::vector<Expect> plain = {{0, 0.25f}, {64, 0.75f}, {128, 1}, {192, 0.5f}, {32, 1}, {160, 1}};
    const std::vector<Expect> pierced = {{0, 0.375f}, {64, 0.875f}, {128, 1}, {192, 0.625f}};
    const std::vector<Case> cases = {
        {"2D", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D, 0, walls2D, plain},
        {"2D with penetration 1", FogOfWarPlane::XY, FogOfWarPhysics::Physics2D, 1, walls2D, pierced},
        {"3D on XY", FogOfWarPlane::XY, FogOfWarPhysics::Physics3D, 0, wallsXY, plain},
        {"3D on XZ", FogOfWarPlane::XZ, FogOfWarPhysics::Physics3D, 0, wallsXZ, plain},
        {"3D on XZ with penetration 1", FogOfWarPlane::XZ, FogOfWarPhysics::Physics3D, 1, wallsXZ, pierced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask, c.penetration);
        c.walls();
        std::span<const float> d = unit->CalculateLineOfSight(c.physics, {0, 0, 0}, c.plane);
        ASSERT_EQ(d.size(), 256u);
        for (const Expect& e : c.expects) EXPECT_NEAR(d[e.entry], e.value, 1e-4f) << "entry " << e.entry;
        for (float v : d) {
            EXPECT_GT(v, 0);
            EXPECT_LE(v, 1);
        }
    }
}

// A hit that the penetration carries to the radius or beyond counts as unobstructed.
TEST_F(FogOfWarSightTest, AHitSeenPastTheRadiusDoesNotBlock) {
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask, 1);
    Box2D({0, -8, 0}, {1, 1}); // face at distance 7.5, straight down
    EXPECT_TRUE(unit->CalculateLineOfSight(FogOfWarPhysics::Physics2D, {0, 0, 0}, FogOfWarPlane::XY).empty());

    unit->lineOfSightPenetration = 0;
    std::span<const float> d = unit->CalculateLineOfSight(FogOfWarPhysics::Physics2D, {0, 0, 0}, FogOfWarPlane::XY);
    ASSERT_EQ(d.size(), 256u);
    EXPECT_NEAR(d[128], 7.5f / 8, 1e-4f);
    EXPECT_EQ(d[0], 1);

    // The arrays are reused: a later cast with nothing in the way reports none again.
    unit->lineOfSightMask = 1 << kOtherLayer;
    EXPECT_TRUE(unit->CalculateLineOfSight(FogOfWarPhysics::Physics2D, {0, 0, 0}, FogOfWarPlane::XY).empty());
}

// The unit's eye follows the unit, and each pass casts afresh: a wall that moved away stops hiding.
TEST_F(FogOfWarSightTest, EachPassCastsFromWhereTheUnitAndTheWallsAreNow) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask);
    GameObject* wall = Place({0, 4.5f, 0}, kWallLayer);
    wall->AddComponent<BoxCollider2D>()->size = {20, 1};
    std::vector<uint8_t> first = Pass(fow);
    EXPECT_EQ(At(first, kEyeCell, kEyeCell + 6), 255);

    wall->transform()->SetPosition({0, 40, 0});
    unit->transform()->SetPosition({0, 0, 0});
    std::vector<uint8_t> second = Pass(fow);
    EXPECT_EQ(At(second, kEyeCell, kEyeCell + 6), 0);

    // Moved down by 4, the unit's circle reaches 4 rows less far up; the wall is gone.
    fow->SetAll(255);
    unit->transform()->SetPosition({0, -4, 0});
    std::vector<uint8_t> third = Pass(fow);
    EXPECT_EQ(At(third, kEyeCell, kEyeCell + 3), 0);
    EXPECT_EQ(At(third, kEyeCell, kEyeCell + 4), 255);
}

TEST_F(FogOfWarSightTest, ABoxUnitClearsItsWholeSquareOverARecordedSnapshot) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
    fow->SetAll(100);
    fow->SetRecord(true); // the snapshot holds 100 everywhere
    fow->SetAll(255);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 3, kWallMask);
    unit->shapeType = FogOfWarShapeType::Box;
    Box2D({0, 10, 0}, {20, 1}); // on the mask, but out of reach: no line of sight is handed over

    std::vector<uint8_t> grid = Pass(fow);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            bool inSquare = std::abs(x - kEyeCell) <= 3 && std::abs(y - kEyeCell) <= 3;
            EXPECT_EQ(At(grid, x, y), inSquare ? 0 : 255) << "cell (" << x << ", " << y << ")";
        }
}

TEST_F(FogOfWarSightTest, ABoxUnitIsClippedByTheWallInFrontOfIt) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 6, kWallMask);
    unit->shapeType = FogOfWarShapeType::Box;
    Box2D({0, 3.5f, 0}, {20, 1}); // face at distance 3

    std::vector<uint8_t> grid = Pass(fow);
    for (int x = kEyeCell - 6; x <= kEyeCell + 6; ++x)
        for (int y = kEyeCell + 4; y <= kEyeCell + 6; ++y)
            EXPECT_EQ(At(grid, x, y), 255) << "behind the wall: cell (" << x << ", " << y << ")";
    for (int x = kEyeCell - 2; x <= kEyeCell + 2; ++x)
        for (int y = kEyeCell - 5; y <= kEyeCell + 2; ++y)
            EXPECT_EQ(At(grid, x, y), 0) << "in front of the wall: cell (" << x << ", " << y << ")";
}

// Several sighted units drawn on worker threads give the same grid as drawn on the main thread: the
// casts stay on the main thread and each unit's distances live until its shape is drawn.
TEST_F(FogOfWarSightTest, WorkerThreadsDrawTheSameSightAsTheMainThread) {
    auto build = [&](bool multithreaded) {
        Engine::Reset();
        FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
        fow->multithreaded = multithreaded;
        fow->threads = 4;
        Box2D({0, 4.5f, 0}, {20, 1});
        Circle2D({-6, -6, 0}, 1.5f);
        Box2D({7, -2, 0}, {1, 6});
        const Vector3 spots[] = {{0, 0, 0}, {-5, 2, 0}, {4, -5, 0}, {8, 8, 0}, {-9, -9, 0}, {3, 1, 0}};
        for (Vector3 p : spots) MakeUnit(p, 7, kWallMask, 0.5f);
        // Frames until a pass has completed on the workers too (the published grid starts all 0 and
        // its corner stays fogged); one is enough on the main thread. The workers get a moment
        // between frames, and a few seconds in all.
        std::vector<uint8_t> grid;
        for (int frame = 0; frame < 5000; ++frame) {
            grid = Pass(fow);
            if (At(grid, 0, 0) == 255) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return grid;
    };
    std::vector<uint8_t> single = build(false);
    std::vector<uint8_t> threaded = build(true);
    ASSERT_EQ(At(single, kEyeCell, kEyeCell), 0);
    EXPECT_EQ(threaded, single);
    Engine::Reset();
}

// Cell-based sight, worked by hand: each cell of the square around the eye is looked at through a
// point pulled half of 1.1 cells towards the eye, from the eye snapped to its cell centre (world
// (-0.5, -0.5) here), over that point's distance less the penetration.
Sight CellBehindWall(int cx, int cy, Vector2 eye, float radius, float wallY, float penetration) {
    Vector2 w{cx - 0.55f * FogOfWarUnit::Sign(static_cast<float>(cx)),
              cy - 0.55f * FogOfWarUnit::Sign(static_cast<float>(cy))};
    float length = w.magnitude();
    if (length > radius) return Sight::Hidden;
    if (w.y <= 0) return Sight::Seen;
    float reach = std::max(length - penetration, 0.00001f);
    float hit = (wallY - eye.y) * length / w.y;
    if (std::abs(hit - reach) < 0.05f) return Sight::Unsure;
    return hit <= reach ? Sight::Hidden : Sight::Seen;
}

TEST_F(FogOfWarSightTest, CellBasedUnitsSeeNoCellBehindAWall) {
    for (float penetration : {0.0f, 1.5f}) {
        SCOPED_TRACE("penetration " + std::to_string(penetration));
        Engine::Reset();
        FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
        FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask, penetration);
        unit->cellBased = true;
        Box2D({0, 4.5f, 0}, {20, 1});
        Vector2 eye =
            FoW::FogOfWarConversion::SnapWorldPositionToNearestFogPixel(fow, {0, 0}, {0, 0}, {kSide, kSide}, kSide);
        ASSERT_NEAR(eye.x, -0.5f, 1e-3f);

        std::unique_ptr<FoW::FogOfWarShape> shape = unit->GetShape(*fow, fow->physics, fow->plane);
        ASSERT_NE(shape, nullptr);
        EXPECT_FALSE(shape->hasLineOfSight());
        ASSERT_EQ(shape->visibleCells.size(), 17u * 17u);
        int hidden = 0;
        for (int cy = -8; cy <= 8; ++cy)
            for (int cx = -8; cx <= 8; ++cx) {
                Sight s = CellBehindWall(cx, cy, eye, 8, 4, penetration);
                if (s == Sight::Unsure) continue;
                hidden += s == Sight::Hidden && cy > 0;
                EXPECT_EQ(shape->visibleCells[static_cast<size_t>((cy + 8) * 17 + cx + 8)], s == Sight::Seen)
                    << "cell offset (" << cx << ", " << cy << ")";
            }
        EXPECT_GE(hidden, 20);
        // The pull towards the eye, straight ahead (the face is 4.5 from the snapped eye): the cell
        // at 5 is looked at over 4.45, in front of the face; the cell at 6 over 5.45, which a
        // penetration of 1.5 shortens to 3.95; the cell at 7 over 6.45, 4.95 with it.
        auto seen = [&](int cy) { return shape->visibleCells[static_cast<size_t>((cy + 8) * 17 + 8)]; };
        EXPECT_TRUE(seen(5));
        EXPECT_EQ(seen(6), penetration > 0);
        EXPECT_FALSE(seen(7));
        EXPECT_TRUE(seen(-8));
        // The drawn grid around the eye's cell (15, 15) follows the flags one for one.
        shape.reset();
        std::vector<uint8_t> grid = Pass(fow);
        std::span<const bool> cells = unit->CalculateLineOfSightCells(*fow, fow->physics, {0, 0, 0});
        for (int cy = -8; cy <= 8; ++cy)
            for (int cx = -8; cx <= 8; ++cx)
                EXPECT_EQ(At(grid, 15 + cx, 15 + cy), cells[static_cast<size_t>((cy + 8) * 17 + cx + 8)] ? 0 : 255)
                    << "cell (" << 15 + cx << ", " << 15 + cy << ")";
        EXPECT_EQ(At(grid, 15, 15 + 7), 255);
        EXPECT_EQ(At(grid, 15, 15 - 8), 0);
    }
}

TEST_F(FogOfWarSightTest, CellBasedArraysFollowTheRadius) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics2D);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask);
    unit->cellBased = true;
    EXPECT_EQ(unit->CalculateLineOfSightCells(*fow, fow->physics, {0, 0, 0}).size(), 17u * 17u);
    unit->radius = 2.6f; // rounds to 3
    std::span<const bool> cells = unit->CalculateLineOfSightCells(*fow, fow->physics, {0, 0, 0});
    ASSERT_EQ(cells.size(), 7u * 7u);
    // Nothing in the way: the cells whose pulled point lies within the radius are seen, the
    // corners (pulled to 2.45, 2.45: 3.46 away) are not.
    EXPECT_TRUE(cells[3 * 7 + 3]);
    EXPECT_TRUE(cells[0 * 7 + 3]);
    EXPECT_FALSE(cells[0]);
    EXPECT_FALSE(cells[6 * 7 + 6]);
    EXPECT_EQ(FogOfWarUnit::Sign(0), 0);
    EXPECT_EQ(FogOfWarUnit::Sign(-0.0f), 0);
    EXPECT_EQ(FogOfWarUnit::Sign(-3), -1);
    EXPECT_EQ(FogOfWarUnit::Sign(0.25f), 1);
}

TEST_F(FogOfWarSightTest, CellBasedUnitsWith3DPhysicsWarnEveryPassAndSeeThroughWalls) {
    FogOfWar* fow = MakeFog(FogOfWarPlane::XY, FogOfWarPhysics::Physics3D);
    FogOfWarUnit* unit = MakeUnit({0, 0, 0}, 8, kWallMask);
    unit->cellBased = true;
    Box3D({0, 4.5f, 0}, {20, 1, 4});
    LogCapture log;
    std::vector<uint8_t> grid = Pass(fow);
    Pass(fow);
    EXPECT_EQ(log.Count("Physics3D is not supported with cells!"), 2u);
    for (const LogCapture::Line& line : log.Lines()) EXPECT_EQ(line.level, LogLevel::Warning) << line.text;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            EXPECT_EQ(At(grid, x, y), InCircle(x, y, 8) ? 0 : 255) << "cell (" << x << ", " << y << ")";
}

} // namespace
