/*
 * Casts rays and asks point queries against box, circle and polygon colliders, and compares the
 * answers with distances, points and normals worked out by hand. Small helpers build a game
 * object, attach a collider and fill in its fields; the queries then find it through the engine's
 * shared state, without being handed the collider. That state is why the fixture holds an
 * EngineScope and why the table-driven tests reset the engine before building each case. Later
 * tests move objects or edit fields between casts, so a result kept from an earlier cast would
 * show up as a wrong distance.
 */
#include "engine/physics/Physics2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"

namespace {
using namespace engine;

// A 2 by 2 square turned 45 degrees reaches this far from its centre along each axis, about 1.414.
const float kRoot2 = std::sqrt(2.0f);
constexpr float kTol = 1e-4f;

// Compares each component separately and strictly, so a NaN in either vector counts as not near.
bool Near(Vector2 a, Vector2 b) { return std::abs(a.x - b.x) < kTol && std::abs(a.y - b.y) < kTol; }

// The new object has no parent yet, so its local scale is also its world scale.
GameObject* Place(Vector3 position, float zDegrees = 0, Vector3 scale = {1, 1, 1}) {
    GameObject* go = GameObject::Create("Wall");
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(Quaternion::Euler(0, 0, zDegrees));
    go->transform()->SetLocalScale(scale);
    return go;
}

// Size and offset are in the object's own units: size 1 by 1 under scale 4 by 2 covers 4 by 2 in
// the world. Both are set after the component is attached, so queries must use the later values.
BoxCollider2D* Box(Vector3 position, Vector2 size, float zDegrees = 0, Vector3 scale = {1, 1, 1}, Vector2 offset = {}) {
    auto* c = Place(position, zDegrees, scale)->AddComponent<BoxCollider2D>();
    c->size = size;
    c->offset = offset;
    return c;
}

// The turn comes last here, while Box takes it third, before the scale. Mixing the two up can
// still compile, as both take plain numbers and braces.
CircleCollider2D* Circle(Vector3 position, float radius, Vector3 scale = {1, 1, 1}, Vector2 offset = {},
                         float zDegrees = 0) {
    auto* c = Place(position, zDegrees, scale)->AddComponent<CircleCollider2D>();
    c->radius = radius;
    c->offset = offset;
    return c;
}

PolygonCollider2D* Polygon(Vector3 position, std::vector<Vector2> points, Vector2 offset = {}) {
    auto* c = Place(position)->AddComponent<PolygonCollider2D>();
    c->points = std::move(points);
    c->offset = offset;
    return c;
}

// The notch of this U runs from y = 1 up to the open top, between x = 1 and x = 2.
std::vector<Vector2> UShape() { return {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}; }

// GoogleTest builds a new fixture for each test, so the scope opens before the body runs and
// closes after it.
class Physics2DTest : public ::testing::Test {
protected:
    EngineScope mScope;
};

// One cast and its expected answer. The last two fields are read only when a hit is expected, so
// the missing cases leave them out.
struct CastCase {
    std::string name;
    // A function rather than a ready collider, because the shape must be made after the reset that
    // starts its case.
    std::function<Collider2D*()> make;
    Vector2 origin;
    Vector2 direction;
    float distance;
    bool hits;
    float hitDistance = 0;
    Vector2 normal{};
};

TEST_F(Physics2DTest, CastsAgainstEachShapeMeetTheWorkedAnswers) {
    const float inf = INFINITY;
    const std::vector<CastCase> cases = {
        {"box face",
         [] {
             return Box({5, 0, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         inf,
         true,
         4,
         {-1, 0}},
        {"direction need not be unit",
         [] {
             // The length of the direction must not stretch the distance: the near side is at x =
             // 4, so the answer is 4, not 4/7.
             return Box({5, 0, 0}, {2, 2});
         },
         {0, 0},
         {7, 0},
         inf,
         true,
         4,
         {-1, 0}},
        // A square turned 45 degrees: its upper-left edge is x - y = 5 - sqrt 2.
        {"turned box",
         [] {
             return Box({5, 0, 0}, {2, 2}, 45);
         },
         {0, 0.5f},
         {1, 0},
         inf,
         true,
         5.5f - kRoot2,
         {-1 / kRoot2, 1 / kRoot2}},
        {"scaled box, side",
         [] {
             // Half of 1 times 4 puts the left side 2 before the centre, at x = 8.
             return Box({10, 0, 0}, {1, 1}, 0, {4, 2, 1});
         },
         {0, 0},
         {1, 0},
         inf,
         true,
         8,
         {-1, 0}},
        {"scaled box, top",
         [] {
             return Box({10, 0, 0}, {1, 1}, 0, {4, 2, 1});
         },
         {10, 5},
         {0, -1},
         inf,
         true,
         4,
         {0, 1}},
        {"box offset",
         [] {
             return Box({0, 0, 0}, {2, 2}, 0, {1, 1, 1}, {0, 3});
         },
         {0, 10},
         {0, -1},
         inf,
         true,
         6,
         {0, 1}},
        {"box offset turns with the object",
         [] {
             // The quarter turn carries the offset (3, 0) to (0, 3), so the top is at y = 4 and
             // the ray travels 10 - 4 = 6. An unturned offset would leave the box beside the ray.
             return Box({0, 0, 0}, {2, 2}, 90, {1, 1, 1}, {3, 0});
         },
         {0, 10},
         {0, -1},
         inf,
         true,
         6,
         {0, 1}},
        {"circle",
         [] {
             return Circle({0, 5, 0}, 1);
         },
         {0, 0},
         {0, 1},
         inf,
         true,
         4,
         {0, -1}},
        {"circle scaled by the larger axis",
         [] {
             // The y scale of 3 sets the radius even for a ray along x: 0.5 * 3 = 1.5, so the near
             // side is at 10 - 1.5 = 8.5.
             return Circle({10, 0, 0}, 0.5f, {2, 3, 1});
         },
         {0, 0},
         {1, 0},
         inf,
         true,
         8.5f,
         {-1, 0}},
        {"circle offset turned",
         [] {
             // Turned, the offset puts the centre at (5, 2). The bottom is at y = 1, which is 11
             // above the origin of the ray.
             return Circle({5, 0, 0}, 1, {1, 1, 1}, {2, 0}, 90);
         },
         {5, -10},
         {0, 1},
         inf,
         true,
         11,
         {0, -1}},
        {"circle glancing off-centre",
         [] {
             // At height 0.6 the half chord is sqrt(1 - 0.36) = 0.8, so the ray enters at 3 - 0.8
             // = 2.2. The normal is that point minus the centre.
             return Circle({3, 0, 0}, 1);
         },
         {0, 0.6f},
         {1, 0},
         inf,
         true,
         2.2f,
         {-0.8f, 0.6f}},
        {"circle missed",
         [] {
             return Circle({0, 5, 0}, 1);
         },
         {0, 0},
         {1, 0},
         inf,
         false},
        {"box behind the ray",
         [] {
             return Box({-5, 0, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         inf,
         false},
        {"box beside the ray",
         [] {
             return Box({5, 3, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         inf,
         false},
        {"concave: through the notch to its floor",
         [] {
             // The floor is at y = 1, giving 10 - 1 = 9. Treating the outline as its convex hull
             // would stop the ray at y = 3, after 7.
             return Polygon({0, 0, 0}, UShape());
         },
         {1.5f, 10},
         {0, -1},
         inf,
         true,
         9,
         {0, 1}},
        {"concave: an arm's top",
         [] {
             return Polygon({0, 0, 0}, UShape());
         },
         {0.5f, 10},
         {0, -1},
         inf,
         true,
         7,
         {0, 1}},
        {"concave: across the notch hits the far arm",
         [] {
             return Polygon({0, 0, 0}, UShape());
         },
         {1.5f, 2},
         {1, 0},
         inf,
         true,
         0.5f,
         {-1, 0}},
        {"convex triangle, bottom",
         [] {
             return Polygon({0, 0, 0}, {{0, 0}, {4, 0}, {0, 4}}, {10, 0});
         },
         {11, -5},
         {0, 1},
         inf,
         true,
         5,
         {0, -1}},
        {"convex triangle, slope",
         [] {
             // With the offset the slope is the line x + y = 14, which the ray at y = 1 meets at x
             // = 13, 7 away from its start.
             return Polygon({0, 0, 0}, {{0, 0}, {4, 0}, {0, 4}}, {10, 0});
         },
         {20, 1},
         {-1, 0},
         inf,
         true,
         7,
         {1 / kRoot2, 1 / kRoot2}},
        {"clockwise points face the ray too",
         [] {
             // The same triangle as above, listed the other way round and moved by position
             // instead of offset. The normal must still point out of the shape, whatever the
             // winding.
             return Polygon({10, 0, 0}, {{0, 4}, {4, 0}, {0, 0}});
         },
         {20, 1},
         {-1, 0},
         inf,
         true,
         7,
         {1 / kRoot2, 1 / kRoot2}},
        {"polygon with two points is no shape",
         [] {
             // The ray crosses the segment between the two points, so a hit here would mean the
             // edge was tested without an area behind it.
             return Polygon({5, 0, 0}, {{0, -1}, {0, 1}});
         },
         {0, 0},
         {1, 0},
         inf,
         false},
        {"short of the box",
         [] {
             return Box({5, 0, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         3.9f,
         false},
        {"just reaching the box",
         [] {
             // The end of the cast is inclusive: a surface at exactly the given distance still
             // counts.
             return Box({5, 0, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         4.0f,
         true,
         4,
         {-1, 0}},
        {"zero direction",
         [] {
             // A zero vector has no direction to follow, so the cast reports nothing instead of a
             // result full of NaN.
             return Box({0, 0, 0}, {2, 2});
         },
         {5, 0},
         {0, 0},
         inf,
         false},
        {"negative distance",
         [] {
             return Box({5, 0, 0}, {2, 2});
         },
         {0, 0},
         {1, 0},
         -1,
         false},
        {"starts inside a circle",
         [] {
             // A start inside the shape is a hit at distance 0, at the origin itself, with a
             // normal that points back against the ray.
             return Circle({0, 0, 0}, 2);
         },
         {0.5f, 0},
         {1, 0},
         10,
         true,
         0,
         {-1, 0}},
        {"starts inside a turned box",
         [] {
             // The 30 degree turn does not enter the normal: from inside, it depends on the
             // direction alone.
             return Box({0, 0, 0}, {2, 2}, 30);
         },
         {0.2f, 0.2f},
         {0, 1},
         10,
         true,
         0,
         {0, -1}},
        {"starts in a concave arm",
         [] {
             return Polygon({0, 0, 0}, UShape());
         },
         {0.5f, 2},
         {1, 0},
         10,
         true,
         0,
         {-1, 0}},
        {"starts in the notch, outside",
         [] {
             // The start is within the hull but not within the shape, and the ray leaves through
             // the open top without meeting an edge.
             return Polygon({0, 0, 0}, UShape());
         },
         {1.5f, 2},
         {0, 1},
         10,
         false},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before make, or the colliders of earlier cases would still stand in the way
        // of this ray.
        Engine::Reset();
        Collider2D* collider = c.make();
        RaycastHit2D hit = Physics2D::Raycast(c.origin, c.direction, c.distance);
        // Stops the whole test on a mismatch, since the checks below read a hit's collider and
        // would be meaningless without one.
        ASSERT_EQ(static_cast<bool>(hit), c.hits)
            << (hit ? hit.collider->transform()->position() : Vector3{}) << hit.distance;
        if (!c.hits) continue;
        EXPECT_EQ(hit.collider, collider);
        EXPECT_NEAR(hit.distance, c.hitDistance, kTol);
        // Distances are in world units, so the direction is brought to unit length before it is
        // used to find the expected point.
        Vector2 dir = c.direction.normalized();
        EXPECT_TRUE(Near(hit.point, c.origin + dir * c.hitDistance)) << hit.point;
        EXPECT_TRUE(Near(hit.normal, c.normal)) << hit.normal;
        // An endless cast has no share to measure and expects 0. The box at 4 on a cast of length
        // 4 expects 1.
        float fraction = std::isfinite(c.distance) ? c.hitDistance / c.distance : 0;
        EXPECT_NEAR(hit.fraction, fraction, kTol);
    }
}

TEST_F(Physics2DTest, FractionIsTheShareOfTheCastLength) {
    Box({5, 0, 0}, {2, 2});
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}, 8).fraction, 0.5f, kTol);
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}, 16).fraction, 0.25f, kTol);
}

TEST_F(Physics2DTest, OnlyEnabledActiveCollidersOnTheMaskTakePart) {
    // Each change is applied to a freshly made circle that all three queries would otherwise find.
    struct Case {
        std::string name;
        std::function<void(Collider2D*)> change;
        int mask;
        bool hits;
    };
    // A mask has one bit per layer, so layer 8 is matched by bit 8 and layer 9 by the next one.
    const int layer8 = 1 << 8;
    const std::vector<Case> cases = {
        {"default layer, default mask", [](Collider2D*) {}, Physics2D::DefaultRaycastLayers, true},
        {"layer 8 in the mask", [](Collider2D* c) { c->gameObject()->SetLayer(8); }, layer8, true},
        {"layer 8 outside the mask", [](Collider2D* c) { c->gameObject()->SetLayer(8); }, 1 << 9, false},
        {"default layer, mask of layer 8 only", [](Collider2D*) {}, layer8, false},
        {"ignore-raycast layer, default mask", [](Collider2D* c) { c->gameObject()->SetLayer(2); },
         Physics2D::DefaultRaycastLayers, false},
        {"ignore-raycast layer, all layers", [](Collider2D* c) { c->gameObject()->SetLayer(2); }, Physics2D::AllLayers,
         true},
        {"collider disabled", [](Collider2D* c) { c->SetEnabled(false); }, Physics2D::AllLayers, false},
        {"disabled then enabled",
         [](Collider2D* c) {
             c->SetEnabled(false);
             c->SetEnabled(true);
         },
         Physics2D::AllLayers, true},
        {"object inactive", [](Collider2D* c) { c->gameObject()->SetActive(false); }, Physics2D::AllLayers, false},
        {"parent inactive",
         [](Collider2D* c) {
             GameObject* parent = GameObject::Create("Parent");
             // The circle's own object stays active; it drops out only because its parent is
             // switched off.
             c->transform()->SetParent(parent->transform());
             parent->SetActive(false);
         },
         Physics2D::AllLayers, false},
        {"destroyed now", [](Collider2D* c) { Object::DestroyImmediate(c); }, Physics2D::AllLayers, false},
        {"object destroyed now", [](Collider2D* c) { Object::DestroyImmediate(c->gameObject()); }, Physics2D::AllLayers,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        Collider2D* circle = Circle({5, 0, 0}, 1);
        // Some changes destroy the circle, so the pointer must not be used after this line.
        c.change(circle);
        // The circle covers x = 4 to 6 on the axis, so the ray and the point (5, 0) both reach it.
        // The three queries must agree on who takes part.
        EXPECT_EQ(static_cast<bool>(Physics2D::Raycast({0, 0}, {1, 0}, INFINITY, c.mask)), c.hits);
        EXPECT_EQ(Physics2D::RaycastAll({0, 0}, {1, 0}, INFINITY, c.mask).size(), c.hits ? 1u : 0u);
        EXPECT_EQ(Physics2D::OverlapPoint({5, 0}, c.mask) != nullptr, c.hits);
    }
}

TEST_F(Physics2DTest, NearestWinsAndAllHitsComeNearestFirst) {
    // Made far to near, so the order of making cannot pass for the order of distance.
    Collider2D* far = Circle({9, 0, 0}, 1);
    Collider2D* mid = Box({5, 0, 0}, {2, 2});
    Collider2D* wide = Circle({2.5f, 5, 0}, 1); // off the ray
    // The left side of this triangle stands at x = 2, nearer than the box at 4 and the far circle
    // at 8.
    Collider2D* near = Polygon({0, 0, 0}, {{2, -1}, {3, 0}, {2, 1}});
    Collider2D* around = Circle({0, 0, 0}, 0.5f); // holds the origin
    (void)wide;

    RaycastHit2D first = Physics2D::Raycast({0, 0}, {1, 0});
    EXPECT_EQ(first.collider, around) << "a collider holding the origin is hit at once";

    around->SetEnabled(false);
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}).collider, near);
    around->SetEnabled(true);

    std::vector<RaycastHit2D> all = Physics2D::RaycastAll({0, 0}, {1, 0});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].collider, around);
    EXPECT_EQ(all[1].collider, near);
    EXPECT_EQ(all[2].collider, mid);
    EXPECT_EQ(all[3].collider, far);
    EXPECT_NEAR(all[0].distance, 0, kTol);
    EXPECT_NEAR(all[1].distance, 2, kTol);
    EXPECT_NEAR(all[2].distance, 4, kTol);
    EXPECT_NEAR(all[3].distance, 8, kTol);

    // A length of 5 keeps the hits at 0, 2 and 4 and drops the one at 8. The box then has fraction
    // 4 / 5 = 0.8.
    std::vector<RaycastHit2D> limited = Physics2D::RaycastAll({0, 0}, {1, 0}, 5);
    ASSERT_EQ(limited.size(), 3u);
    EXPECT_EQ(limited[2].collider, mid);
    EXPECT_NEAR(limited[2].fraction, 0.8f, kTol);
}

TEST_F(Physics2DTest, PointQueriesAndBounds) {
    PolygonCollider2D* u = Polygon({10, 0, 0}, UShape());
    // The z of 3 must not keep the box from point queries, yet it has to appear in the centre of
    // its bounds.
    BoxCollider2D* turned = Box({0, 0, 3}, {2, 2}, 45);
    CircleCollider2D* circle = Circle({0, 10, 0}, 1, {2, 1, 1});

    struct PointCase {
        Vector2 point;
        Collider2D* expected;
    };
    // The turned square holds points with |x| + |y| up to about 1.414: (0, 1.4) is in, while (0.9,
    // 0.9) adds up to 1.8 and is out. The circle's radius is 2 from its larger scale, so 1.9 to
    // the side is in and 2.1 above is out.
    const std::vector<PointCase> points = {
        {{10.5f, 2}, u},      {{11.5f, 2}, nullptr}, // an arm, then the notch
        {{11.5f, 0.5f}, u},   {{13.1f, 1}, nullptr},
        {{0, 1.4f}, turned},  {{0.9f, 0.9f}, nullptr}, // the corner of the unturned square is outside the turned one
        {{1.9f, 10}, circle}, {{0, 12.1f}, nullptr},
    };
    for (const PointCase& p : points) {
        SCOPED_TRACE(::testing::Message() << p.point);
        EXPECT_EQ(Physics2D::OverlapPoint(p.point), p.expected);
    }
    EXPECT_TRUE(u->OverlapPoint({10, 0})) << "corners belong to the shape";
    EXPECT_TRUE(u->OverlapPoint({11.5f, 1})) << "so does the notch's floor";

    // Inside the notch the left wall is 0.3 away, the right one 0.7 and the floor 1.5, so the left
    // wall wins.
    EXPECT_TRUE(Near(u->ClosestPoint({11.3f, 2.5f}), {11, 2.5f}));
    EXPECT_TRUE(Near(u->ClosestPoint({10.5f, 2}), {10.5f, 2})) << "inside: the point itself";
    EXPECT_TRUE(Near(turned->ClosestPoint({5, 0}), {kRoot2, 0}));
    EXPECT_TRUE(Near(circle->ClosestPoint({0, 20}), {0, 12}));

    Bounds b = turned->bounds();
    EXPECT_NEAR(b.center.z, 3, kTol);
    EXPECT_NEAR(b.extents.x, kRoot2, kTol);
    EXPECT_NEAR(b.extents.y, kRoot2, kTol);
    // A 2D shape has no thickness, so its bounds are flat in z.
    EXPECT_NEAR(b.extents.z, 0, kTol);
    Bounds ub = u->bounds();
    EXPECT_NEAR(ub.min().x, 10, kTol);
    EXPECT_NEAR(ub.max().y, 3, kTol);
    EXPECT_NEAR(circle->bounds().extents.x, 2, kTol);

    std::vector<Collider2D*> both = Physics2D::OverlapPointAll({0, 0});
    EXPECT_EQ(both, std::vector<Collider2D*>{turned});
    // This circle also covers the origin. With two candidates for one point, the single-result
    // query must return the older collider.
    Circle({0.5f, 0, 0}, 1);
    EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}).size(), 2u);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), turned) << "the first made";
}

TEST_F(Physics2DTest, ShapesSquashedToNothingHoldOnlyTheirOwnPoint) {
    BoxCollider2D* flat = Box({5, 5, 0}, {0, 0});
    // A zero scale cannot be inverted, so a point test that goes back to local space needs care:
    // points far away must not end up inside.
    BoxCollider2D* squashed = Box({-5, 5, 0}, {2, 2}, 0, {0, 0, 1});
    EXPECT_FALSE(flat->OverlapPoint({0, 0}));
    EXPECT_FALSE(squashed->OverlapPoint({0, 0}));
    EXPECT_TRUE(flat->OverlapPoint({5, 5}));
    EXPECT_EQ(Physics2D::OverlapPoint({1, 2}), nullptr);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}));
}

TEST_F(Physics2DTest, CollidersFollowTheirObjectWhenItMoves) {
    BoxCollider2D* box = Box({5, 0, 0}, {2, 2});
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}).distance, 4, kTol);
    box->transform()->SetPosition({8, 0, 0});
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}).distance, 7, kTol);
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetLocalScale({2, 2, 1});
    // Passing false keeps the local position, so the parent's scale moves the box as well as
    // doubling it. The near side is at 16 - 2 = 14.
    box->transform()->SetParent(parent->transform(), false); // local (8, 0) becomes world (16, 0), size 4
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}).distance, 14, kTol);
    parent->transform()->SetEulerAngles({0, 0, 90}); // the box now stands at (0, 16)
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}));
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {0, 1}).distance, 14, kTol);
}

TEST_F(Physics2DTest, CastsSeeSettingsChangedBetweenThem) {
    BoxCollider2D* box = Box({5, 0, 0}, {2, 2});
    CircleCollider2D* circle = Circle({0, 5, 0}, 1);
    PolygonCollider2D* poly = Polygon({-5, 0, 0}, {{-1, -1}, {1, -1}, {1, 1}});
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}).distance, 4, kTol);
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {0, 1}).distance, 4, kTol);
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {-1, 0}).distance, 4, kTol);
    // These are plain field writes with no setter to announce them, so the next cast has to notice
    // the new values itself. The box now starts at 5 - 3 = 2 and the circle at 5 - 2 = 3.
    box->size = {6, 2};
    circle->radius = 2;
    // Editing points in place moves the polygon's right side from x = -4 to x = -3, with the
    // number of points unchanged.
    poly->points[1] = {2, -1};
    poly->points[2] = {2, 1};
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {1, 0}).distance, 2, kTol);
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {0, 1}).distance, 3, kTol);
    EXPECT_NEAR(Physics2D::Raycast({0, 0}, {-1, 0}).distance, 3, kTol);
    // The box now spans y = 4 to 6, above a ray that runs along y = 0.
    box->offset = {0, 5};
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}));
    poly->points.resize(2);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {-1, 0})) << "two points make no shape any more";
}

} // namespace

namespace {

// Casts must see every change made since the previous cast, however it reached the collider's world
// form: through a grandparent, through several changes in a row, or through a replaced transform.
TEST_F(Physics2DTest, CastsSeeEveryMoveSinceTheLastCast) {
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = GameObject::Create("Mid");
    mid->transform()->SetParent(root->transform(), false);
    BoxCollider2D* box = Box({5, 0, 0}, {2, 2});
    box->transform()->SetParent(mid->transform(), false); // world (5, 0)
    auto right = [] { return Physics2D::Raycast({0, 0}, {1, 0}).distance; };
    EXPECT_NEAR(right(), 4, kTol);

    root->transform()->SetPosition({3, 0, 0});
    EXPECT_NEAR(right(), 7, kTol) << "a grandparent moved";

    // Root 3, mid 1 and box 2 add up to a centre at x = 6, so the near side is at 5.
    mid->transform()->SetLocalPosition({1, 0, 0});
    box->transform()->SetLocalPosition({2, 0, 0}); // the box was already waiting for a new matrix
    EXPECT_NEAR(right(), 5, kTol) << "parent and child moved before one cast";

    root->transform()->SetPosition({0, 0, 0});
    // This read may bring the matrix up to date before any cast does. The next cast must still
    // learn that the box has moved, so being current for one reader cannot stand for all of them.
    EXPECT_NEAR(box->transform()->position().x, 3, kTol); // something else reads the matrix first
    root->transform()->SetPosition({10, 0, 0});
    EXPECT_NEAR(right(), 12, kTol) << "moved again after another reader caught up";

    // At x = 6 this object is nearer than the first box, whose side is at 12, so the casts below
    // measure this one.
    GameObject* ui = Place({6, 0, 0});
    BoxCollider2D* rectBox = ui->AddComponent<BoxCollider2D>();
    rectBox->size = {2, 2};
    EXPECT_NEAR(right(), 5, kTol);
    // The collider was attached under the old transform and must follow the new one, or the move
    // below would go unseen.
    auto* rect = ui->AddComponent<RectTransform>(); // replaces the transform, keeps the position
    EXPECT_NEAR(right(), 5, kTol);
    rect->SetAnchoredPosition({8, 0});
    EXPECT_NEAR(right(), 7, kTol) << "the replacing rect moved";
}

} // namespace
