/*
 * Checks raycasts, sphere checks, point queries, closest points and bounds against solids whose
 * answers can be worked out by hand. Place builds a game object, Box and Sphere put a collider on
 * it, and the tests then query Physics, which finds colliders in the engine's shared world rather
 * than being handed them. A solid must therefore exist before the query meant to see it, and
 * tables of cases reset the engine between solids. The last tests change colliders and transforms
 * between casts and expect the next cast to use the new values.
 */
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"

namespace {
using namespace engine;

const float kRoot2 = std::sqrt(2.0f);
constexpr float kTol = 1e-4f;

// Compares axis by axis, so an error just under kTol on each axis still passes. A NaN component
// fails its comparison and counts as different.
bool Near(Vector3 a, Vector3 b) {
    return std::abs(a.x - b.x) < kTol && std::abs(a.y - b.y) < kTol && std::abs(a.z - b.z) < kTol;
}

GameObject* Place(Vector3 position, Vector3 euler = {}, Vector3 scale = {1, 1, 1}) {
    GameObject* go = GameObject::Create("Block");
    go->transform()->SetPosition(position);
    go->transform()->SetEulerAngles(euler);
    go->transform()->SetLocalScale(scale);
    return go;
}

// Size and center are in the object's own space and are written after AddComponent, so queries
// have to pick up the values set here rather than those at creation.
BoxCollider* Box(Vector3 position, Vector3 size, Vector3 euler = {}, Vector3 scale = {1, 1, 1}, Vector3 center = {}) {
    auto* c = Place(position, euler, scale)->AddComponent<BoxCollider>();
    c->size = size;
    c->center = center;
    return c;
}

// The optional arguments come in another order than Box's: scale, center, then euler. They share
// one type, so swapping them compiles and quietly tests a different solid.
SphereCollider* Sphere(Vector3 position, float radius, Vector3 scale = {1, 1, 1}, Vector3 center = {},
                       Vector3 euler = {}) {
    auto* c = Place(position, euler, scale)->AddComponent<SphereCollider>();
    c->radius = radius;
    c->center = center;
    return c;
}

class PhysicsTest : public ::testing::Test {
protected:
    EngineScope mScope;
};

// One cast and its expected answer. The solid is built by a function because it must be created
// after the reset that starts its case. hitDistance and normal are read for hits and left at their
// defaults for misses.
struct CastCase {
    std::string name;
    std::function<Collider*()> make;
    Ray ray;
    float distance;
    bool hits;
    float hitDistance = 0;
    Vector3 normal{};
};

TEST_F(PhysicsTest, CastsAgainstEachSolidMeetTheWorkedAnswers) {
    const float inf = INFINITY;
    const Vector3 fwd{0, 0, 1};
    const std::vector<CastCase> cases = {
        {"box face",
         [] {
             return Box({0, 0, 10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd),
         inf,
         true,
         9,
         {0, 0, -1}},
        {"box from above",
         [] {
             // From y = 7 down to the top face at y = 1 is 6 units. The direction has length 3, so
             // a distance counted in direction lengths would come out as 2.
             return Box({0, 0, 10}, {2, 2, 2});
         },
         Ray({0.5f, 7, 10}, {0, -3, 0}),
         inf,
         true,
         6,
         {0, 1, 0}},
        // Turned 45 degrees about y, the box's near-right face is z - x = 10 - sqrt 2.
        {"turned box",
         [] {
             // At x = 0.5 that face gives z = 10 - 1.414 + 0.5 = 9.086, and its normal has equal
             // parts along +x and -z.
             return Box({0, 0, 10}, {2, 2, 2}, {0, 45, 0});
         },
         Ray({0.5f, 0, 0}, fwd),
         inf,
         true,
         10.5f - kRoot2,
         {1 / kRoot2, 0, -1 / kRoot2}},
        {"scaled box",
         [] {
             return Box({0, 0, 20}, {1, 1, 1}, {}, {2, 4, 6});
         },
         Ray({0, 0, 0}, fwd),
         inf,
         true,
         17,
         {0, 0, -1}},
        {"scaled box, side",
         [] {
             return Box({0, 0, 20}, {1, 1, 1}, {}, {2, 4, 6});
         },
         Ray({10, 0, 20}, {-1, 0, 0}),
         inf,
         true,
         9,
         {1, 0, 0}},
        {"box centre is scaled with the object",
         [] {
             // The offset 2 is scaled to 4, which puts the box at z = 14 with half depth 1; an
             // unscaled offset would give 11 instead of 13.
             return Box({0, 0, 10}, {1, 1, 1}, {}, {2, 2, 2}, {0, 0, 2});
         },
         Ray({0, 0, 0}, fwd),
         inf,
         true,
         13,
         {0, 0, -1}},
        {"sphere",
         [] {
             return Sphere({0, 0, 10}, 1);
         },
         Ray({0, 0, 0}, fwd),
         inf,
         true,
         9,
         {0, 0, -1}},
        {"sphere scaled by its largest axis",
         [] {
             // The sphere stays round under uneven scale: its radius is 0.5 * 3 = 1.5 along z too,
             // although z is scaled by 2.
             return Sphere({0, 0, 10}, 0.5f, {1, 3, 2});
         },
         Ray({0, 0, 0}, fwd),
         inf,
         true,
         8.5f,
         {0, 0, -1}},
        {"sphere centre turns with the object",
         [] {
             return Sphere({0, 0, 10}, 1, {1, 1, 1}, {2, 0, 0}, {0, 0, 90});
         },
         Ray({0, 2, 0}, fwd),
         inf,
         true,
         9,
         {0, 0, -1}},
        {"sphere off-centre",
         [] {
             // At height 0.6 the half chord is sqrt(1 - 0.36) = 0.8, so the ray enters at 10 - 0.8
             // = 9.2.
             return Sphere({0, 0, 10}, 1);
         },
         Ray({0, 0.6f, 0}, fwd),
         inf,
         true,
         9.2f,
         {0, 0.6f, -0.8f}},
        {"sphere missed",
         [] {
             return Sphere({0, 0, 10}, 1);
         },
         Ray({0, 1.01f, 0}, fwd), inf, false},
        {"box behind",
         [] {
             return Box({0, 0, -10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd), inf, false},
        {"box beside",
         [] {
             return Box({3, 0, 10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd), inf, false},
        {"short of the box",
         [] {
             return Box({0, 0, 10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd), 8.9f, false},
        {"just reaching the box",
         [] {
             return Box({0, 0, 10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd),
         9,
         true,
         9,
         {0, 0, -1}},
        {"negative distance",
         [] {
             return Box({0, 0, 10}, {2, 2, 2});
         },
         Ray({0, 0, 0}, fwd), -1, false},
        {"zero direction",
         [] {
             // A zero direction gives no line to follow and has to end as a miss.
             return Box({0, 0, 0}, {2, 2, 2});
         },
         Ray({0, 0, 5}, {0, 0, 0}), inf, false},
        {"starts inside a sphere",
         [] {
             return Sphere({0, 0, 0}, 5);
         },
         Ray({1, 0, 0}, fwd), inf, false},
        {"starts inside a turned box",
         [] {
             return Box({0, 0, 0}, {2, 2, 2}, {10, 20, 30});
         },
         Ray({0.1f, 0, 0}, fwd), inf, false},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, solids of earlier cases would still stand on the ray and the cases
        // that expect a miss would hit them.
        Engine::Reset();
        Collider* collider = c.make();
        RaycastHit hit = Physics::Raycast(c.ray, c.distance);
        ASSERT_EQ(static_cast<bool>(hit), c.hits);
        if (!c.hits) continue;
        EXPECT_EQ(hit.collider, collider);
        EXPECT_NEAR(hit.distance, c.hitDistance, kTol);
        EXPECT_TRUE(Near(hit.point, c.ray.GetPoint(c.hitDistance))) << hit.point;
        EXPECT_TRUE(Near(hit.normal, c.normal)) << hit.normal;
    }
}

// The four kinds of query must agree on who takes part, so each change is checked through all of
// them. Bit n of the mask stands for layer n. The cases that switch a collider off use AllLayers,
// which rules out the mask as the reason for a miss.
TEST_F(PhysicsTest, OnlyEnabledActiveCollidersOnTheMaskTakePart) {
    struct Case {
        std::string name;
        std::function<void(Collider*)> change;
        int mask;
        bool hits;
    };
    const std::vector<Case> cases = {
        {"default", [](Collider*) {}, Physics::DefaultRaycastLayers, true},
        {"layer 9 in the mask", [](Collider* c) { c->gameObject()->SetLayer(9); }, 1 << 9, true},
        {"layer 9 outside the mask", [](Collider* c) { c->gameObject()->SetLayer(9); }, (1 << 8) | 1, false},
        {"ignore-raycast layer, default mask", [](Collider* c) { c->gameObject()->SetLayer(2); },
         Physics::DefaultRaycastLayers, false},
        {"nothing in the mask", [](Collider*) {}, 0, false},
        {"disabled", [](Collider* c) { c->SetEnabled(false); }, Physics::AllLayers, false},
        {"inactive", [](Collider* c) { c->gameObject()->SetActive(false); }, Physics::AllLayers, false},
        {"inactive then active",
         [](Collider* c) {
             c->gameObject()->SetActive(false);
             c->gameObject()->SetActive(true);
         },
         Physics::AllLayers, true},
        {"destroyed now", [](Collider* c) { Object::DestroyImmediate(c->gameObject()); }, Physics::AllLayers, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        Collider* sphere = Sphere({0, 0, 10}, 1);
        // The last case destroys the object, so sphere must not be used after this call.
        c.change(sphere);
        EXPECT_EQ(static_cast<bool>(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), INFINITY, c.mask)), c.hits);
        EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), INFINITY, c.mask).size(), c.hits ? 1u : 0u);
        EXPECT_EQ(Physics::CheckSphere({0, 0, 10}, 0.1f, c.mask), c.hits);
        EXPECT_EQ(Physics::OverlapPoint({0, 0, 10}, c.mask).size(), c.hits ? 1u : 0u);
    }
}

TEST_F(PhysicsTest, NearestWinsAllHitsComeNearestFirstAndTheSolidAroundTheOriginIsPassedBy) {
    // The solids on the ray are made farthest first, so hits returned in creation order would fail
    // the checks below.
    Collider* far = Sphere({0, 0, 30}, 2);
    Collider* mid = Box({0, 0, 20}, {4, 4, 4});
    Collider* near = Sphere({0, 0, 10}, 1);
    Collider* around = Box({0, 0, 0}, {3, 3, 3});
    Sphere({5, 0, 15}, 1); // off the ray
    (void)around;

    Ray ray({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(Physics::Raycast(ray).collider, near);
    std::vector<RaycastHit> all = Physics::RaycastAll(ray);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, near);
    EXPECT_EQ(all[1].collider, mid);
    EXPECT_EQ(all[2].collider, far);
    EXPECT_NEAR(all[0].distance, 9, kTol);
    EXPECT_NEAR(all[1].distance, 18, kTol);
    EXPECT_NEAR(all[2].distance, 28, kTol);
    // The limit is inclusive: the box's face at 20 - 2 = 18 counts at 18 and drops out at 17.9.
    EXPECT_EQ(Physics::RaycastAll(ray, 18).size(), 2u);
    EXPECT_EQ(Physics::RaycastAll(ray, 17.9f).size(), 1u);

    // From outside, the box around the origin is the first thing met.
    EXPECT_EQ(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1})).collider, around);
}

TEST_F(PhysicsTest, SphereChecksPointQueriesAndClosestPoints) {
    SphereCollider* ball = Sphere({0, 0, 10}, 1);
    BoxCollider* box = Box({0, 0, 0}, {2, 2, 2});
    BoxCollider* turned = Box({20, 0, 0}, {2, 2, 2}, {0, 45, 0});

    struct Case {
        Vector3 position;
        float radius;
        bool touches;
    };
    // What counts is the distance from the position to the nearest point of a solid. From z = 7
    // the ball's surface is 2 away; from x = 22 the turned box's edge is 22 - 21.414 = 0.586 away,
    // between the radii 0.5 and 0.6. A negative radius touches nothing, even from inside a box.
    const std::vector<Case> cases = {
        {{0, 0, 7}, 2, true},                                // exactly touching the ball
        {{0, 0, 7}, 1.9f, false},  {{2, 2, 0}, 1.5f, true},  // the box's edge is sqrt 2 away
        {{2, 2, 0}, 1.4f, false},  {{0, 0, 0}, 0, true},     // inside, no radius
        {{22, 0, 0}, 0.5f, false}, {{22, 0, 0}, 0.6f, true}, // the turned box reaches x = 20 + sqrt 2
        {{0, 0, 0}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << " r " << c.radius);
        EXPECT_EQ(Physics::CheckSphere(c.position, c.radius), c.touches);
    }
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 4.1f).size(), 2u);

    EXPECT_TRUE(ball->OverlapPoint({0, 0.99f, 10}));
    EXPECT_FALSE(ball->OverlapPoint({0, 1.01f, 10}));
    EXPECT_TRUE(box->OverlapPoint({1, 1, 1})) << "the corner belongs to the box";
    // Along x the turned box reaches 20 + 1.414. Off that axis its cross-section is |x - 20| + |z|
    // <= 1.414, which 0.9 + 0.9 = 1.8 exceeds.
    EXPECT_TRUE(turned->OverlapPoint({21.4f, 0, 0}));
    EXPECT_FALSE(turned->OverlapPoint({20.9f, 0, 0.9f})) << "the unturned corner is outside";
    EXPECT_EQ(Physics::OverlapPoint({0, 0, 0}), std::vector<Collider*>{box});

    EXPECT_TRUE(Near(ball->ClosestPoint({0, 0, 0}), {0, 0, 9}));
    EXPECT_TRUE(Near(ball->ClosestPoint({0, 0.5f, 10}), {0, 0.5f, 10}));
    // Each coordinate is clamped to the half size on its own: 5 to 1, 0.5 unchanged, -7 to -1.
    EXPECT_TRUE(Near(box->ClosestPoint({5, 0.5f, -7}), {1, 0.5f, -1}));
    EXPECT_TRUE(Near(turned->ClosestPoint({30, 0, 0}), {20 + kRoot2, 0, 0}));

    // World bounds stay aligned to the axes, so the turned box needs half its diagonal, sqrt 2,
    // along x and z.
    Bounds tb = turned->bounds();
    EXPECT_TRUE(Near(tb.center, {20, 0, 0}));
    EXPECT_TRUE(Near(tb.extents, {kRoot2, 1, kRoot2}));
    Bounds bb = Sphere({1, 2, 3}, 0.5f, {1, 4, 1})->bounds();
    EXPECT_TRUE(Near(bb.min(), {-1, 0, 1}));
    EXPECT_TRUE(Near(bb.max(), {3, 4, 5}));
}

// Fields and transforms change with no refresh call in between. The changes build on each other,
// so each expected number depends on the steps before it.
TEST_F(PhysicsTest, CastsSeeMovesAndSettingsChangedBetweenThem) {
    SphereCollider* ball = Sphere({0, 0, 10}, 1);
    Ray ray({0, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(Physics::Raycast(ray).distance, 9, kTol);
    ball->radius = 3;
    EXPECT_NEAR(Physics::Raycast(ray).distance, 7, kTol);
    ball->center = {0, 0, 5};
    EXPECT_NEAR(Physics::Raycast(ray).distance, 12, kTol);
    ball->transform()->SetLocalScale({1, 1, 2}); // centre (0, 0, 20), radius 6
    EXPECT_NEAR(Physics::Raycast(ray).distance, 14, kTol);
    // The ball has to go: its near side at z = 14 would later be met before the box's at 16.
    Object::DestroyImmediate(ball->gameObject());

    BoxCollider* box = Box({0, 0, 10}, {2, 2, 2});
    EXPECT_NEAR(Physics::Raycast(ray).distance, 9, kTol);
    box->size = {2, 2, 8};
    EXPECT_NEAR(Physics::Raycast(ray).distance, 6, kTol);
    GameObject* parent = GameObject::Create("Parent");
    // Passing true keeps the box where it stands in the world; the parent is still at the origin,
    // so the box's local position becomes (0, 0, 10).
    box->transform()->SetParent(parent->transform(), true);
    parent->transform()->SetPosition({0, 0, 10}); // the box moves to z = 20
    EXPECT_NEAR(Physics::Raycast(ray).distance, 16, kTol);
    parent->transform()->SetEulerAngles({0, 90, 0}); // and swings round to (10, 0, 10), its long side along x
    EXPECT_FALSE(Physics::Raycast(ray));
    EXPECT_NEAR(Physics::Raycast(Ray({0, 0, 10}, {1, 0, 0})).distance, 6, kTol);
}

} // namespace

namespace {

// Casts see every change since the previous cast, however it reached the solid: a grandparent,
// several changes in a row, a move after another reader brought the world matrix up to date.
TEST_F(PhysicsTest, CastsSeeEveryMoveSinceTheLastCast) {
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = GameObject::Create("Mid");
    mid->transform()->SetParent(root->transform(), false);
    SphereCollider* ball = Sphere({0, 0, 10}, 1);
    BoxCollider* box = Box({0, 0, -10}, {2, 2, 2});
    ball->transform()->SetParent(mid->transform(), false);
    box->transform()->SetParent(mid->transform(), false);
    Ray ahead({0, 0, 0}, {0, 0, 1});
    Ray behind({0, 0, 0}, {0, 0, -1});
    EXPECT_NEAR(Physics::Raycast(ahead).distance, 9, kTol);
    EXPECT_NEAR(Physics::Raycast(behind).distance, 9, kTol);

    root->transform()->SetPosition({0, 0, 5});
    EXPECT_NEAR(Physics::Raycast(ahead).distance, 14, kTol) << "a grandparent moved";
    EXPECT_NEAR(Physics::Raycast(behind).distance, 4, kTol);

    // The scale of mid also reaches the box: its local z of -10 becomes -20 and its half depth 2,
    // which the last casts depend on.
    mid->transform()->SetLocalScale({1, 1, 2});
    ball->transform()->SetLocalPosition({0, 0, 4}); // world z 5 + 8, radius 2
    EXPECT_NEAR(Physics::Raycast(ahead).distance, 11, kTol) << "parent and child changed before one cast";

    root->transform()->SetPosition({0, 0, 0});
    // The read falls between two changes, so it must not make the next cast take the solids for
    // unchanged.
    EXPECT_NEAR(ball->transform()->position().z, 8, kTol); // something else reads the matrix first
    root->transform()->SetEulerAngles({0, 180, 0});        // the ball swings behind, the box ahead
    EXPECT_NEAR(Physics::Raycast(ahead).distance, 18, kTol);
    EXPECT_NEAR(Physics::Raycast(behind).distance, 6, kTol);
}

} // namespace
