/*
 * Checks the conversions between screen points and rect space, the bounds of a rect tree, and the
 * mirroring of layouts. The conversion tests cast a screen point onto a rect's plane, with a
 * camera or with null for an overlay, and compare the hit with hand-computed coordinates.
 * Containment is checked beside the conversion because a point can map onto the plane and still be
 * outside the rect. The remaining tests build small hierarchies and compare the results with
 * values worked out from the offsets, anchors and pivots given.
 */
#include "engine/ui/RectTransformUtility.h"

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;

namespace {

using RectTransformUtilityTest = UiTest;

void ExpectNear(Vector2 actual, Vector2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

TEST_F(RectTransformUtilityTest, OverlayPointsMapStraightOntoTheRect) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    RectTransform* flat = RectOf(MakeRect(canvas, "Flat", {100, 100, 200, 100}));
    RectTransform* turned = RectOf(MakeRect(canvas, "Turned", {100, 100, 200, 100}));
    turned->SetLocalEulerAngles({0, 0, 90}); // its x axis points up the screen
    struct Case {
        RectTransform* rect;
        Vector2 screen;
        Vector2 local;
        bool inside;
    };
    // Local points count from the rect's lower-left corner at (100, 100). For the turned rect,
    // local x runs up and local y runs left: (80, 150) is 50 up and 20 left, giving (50, 20),
    // while (150, 120) is 50 right, giving y = -50 and so outside.
    const Case cases[] = {
        {flat, {150, 120}, {50, 20}, true},       {flat, {100, 100}, {0, 0}, true}, // the lower-left corner is inside
        {flat, {300, 150}, {200, 50}, false},                                       // the right edge is not
        {flat, {99.5f, 150}, {-0.5f, 50}, false}, {turned, {80, 150}, {50, 20}, true},
        {turned, {150, 120}, {20, -50}, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.rect->GetName() + " " + c.screen.ToString();
        Vector2 local;
        // This must succeed for the outside cases too: the point is found on the rect's unbounded
        // plane, and false is kept for when there is no hit.
        ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(c.rect, c.screen, nullptr, local)) << what;
        ExpectNear(local, c.local, what);
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(c.rect, c.screen, nullptr), c.inside) << what;
    }
    // With no camera, world x and y already are screen pixels and z is dropped.
    ExpectNear(RectTransformUtility::WorldToScreenPoint(nullptr, {12, 34, 56}), {12, 34}, "overlay world to screen");
}

// A camera at z = -10 looking along +z with a 90-degree vertical view: at the rect's distance the
// 1280x720 screen spans 35.56 x 20 world units around the origin.
TEST_F(RectTransformUtilityTest, PerspectivePointsFollowTheCamerasRay) {
    GameObject* camGo = GameObject::Create("Camera");
    auto* camera = camGo->AddComponent<Camera>();
    camera->fieldOfView = 90;
    camGo->transform()->SetPosition({0, 0, -10});
    GameObject* board = GameObject::Create("Board", true);
    RectTransform* rect = RectOf(board);
    rect->SetSizeDelta({30, 16}); // x -15..15, y -8..8

    struct Case {
        Vector2 screen;
        Vector3 world;
        bool inside;
    };
    // 720 pixels over 20 units is 36 pixels per unit, counted from the centre (640, 360). So (960,
    // 540) is 320 / 36 = 8.89 right and 180 / 36 = 5 up, and (1170, 360) is 530 / 36 = 14.72
    // right, just within the half width of 15.
    const Case cases[] = {
        {{640, 360}, {0, 0, 0}, true},
        {{960, 540}, {160.0f / 18.0f, 5, 0}, true},
        {{0, 0}, {-160.0f / 9.0f, -10, 0}, false},
        {{1280, 720}, {160.0f / 9.0f, 10, 0}, false},
        {{1170, 360}, {530.0f / 36.0f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const std::string what = c.screen.ToString();
        Vector3 world;
        ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, c.screen, camera, world)) << what;
        EXPECT_NEAR(world.x, c.world.x, 1e-3f) << what;
        EXPECT_NEAR(world.y, c.world.y, 1e-3f) << what;
        EXPECT_NEAR(world.z, 0, 1e-3f) << what;
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(rect, c.screen, camera), c.inside) << what;
        // The way back: projecting the expected world point must return the pixel it came from.
        ExpectNear(RectTransformUtility::WorldToScreenPoint(camera, c.world), c.screen, what);
    }

    // Scaled by 2 and moved: local points are the world offsets halved.
    rect->SetLocalScale({2, 2, 2});
    rect->SetPosition({4, 2, 0});
    Vector2 local;
    // The rect stays in the plane z = 0, so the world hit is still (8.89, 5). Taking off the
    // position (4, 2) and halving gives (2.44, 1.5).
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {960, 540}, camera, local));
    ExpectNear(local, {(160.0f / 18.0f - 4) / 2, 1.5f}, "scaled");
}

TEST_F(RectTransformUtilityTest, ARayAlongThePlaneOrAPlaneBehindGivesNoPoint) {
    GameObject* camGo = GameObject::Create("Camera");
    auto* camera = camGo->AddComponent<Camera>();
    camGo->transform()->SetPosition({0, 0, -10});
    RectTransform* rect = RectOf(GameObject::Create("Board", true));
    const Vector3 untouched{7, 7, 7};

    struct Case {
        const char* what;
        Vector3 position;
        Vector3 euler;
        const Camera* camera;
    };
    // (640, 360) is the screen's centre, so the camera's ray runs along +z from z = -10: a board
    // turned 90 degrees about y contains that ray, and one at z = -20 is behind its start. The
    // overlay ray also runs along z and has a start, so turning about x makes the plane parallel
    // to it and z = -200 lies behind it.
    const Case cases[] = {
        {"edge-on to the camera", {0, 0, 0}, {0, 90, 0}, camera},
        {"behind the camera", {0, 0, -20}, {0, 0, 0}, camera},
        {"edge-on to the overlay", {0, 0, 0}, {90, 0, 0}, nullptr},
        {"behind the overlay's start", {0, 0, -200}, {0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        rect->SetPosition(c.position);
        rect->SetEulerAngles(c.euler);
        // The outputs are filled with 7s before each call so that any write made by a failing
        // conversion shows up: on false they must keep their old values.
        Vector3 world = untouched;
        Vector2 local{7, 7};
        EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {640, 360}, c.camera, world))
            << c.what;
        EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {640, 360}, c.camera, local))
            << c.what;
        EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rect, {640, 360}, c.camera)) << c.what;
        EXPECT_EQ(world, untouched) << c.what;
        EXPECT_EQ(local, (Vector2{7, 7})) << c.what;
    }
}

TEST_F(RectTransformUtilityTest, RelativeBoundsCoverEveryRectBelowInTheRootsSpace) {
    GameObject* root = GameObject::Create("Root", true);
    // At zero size the root's lower-left corner and its pivot coincide, so offsets from the corner
    // are also coordinates in the root's space.
    RectOf(root)->SetSizeDelta({0, 0});
    root->transform()->SetLocalScale({2, 2, 2});
    root->transform()->SetPosition({100, 50, 0});
    root->transform()->SetEulerAngles({0, 0, 30});
    GameObject* a = MakeRect(root, "A", {10, 20, 30, 40});
    MakeRect(a, "B", {5, 5, 100, 10});
    GameObject* hidden = MakeRect(a, "Hidden", {-50, 0, 10, 10});
    hidden->SetActive(false); // inactive rects count too

    // The root's scale, position and rotation must cancel out. A covers 10..40 x 20..60, B, offset
    // from A, 15..115 x 25..35, and Hidden -40..-30 x 20..30; their union is -40..115 x 20..60.
    const Bounds b = RectTransformUtility::CalculateRelativeRectTransformBounds(root->transform(), a->transform());
    EXPECT_NEAR(b.min().x, -40, 1e-3f);
    EXPECT_NEAR(b.min().y, 20, 1e-3f);
    EXPECT_NEAR(b.max().x, 115, 1e-3f);
    EXPECT_NEAR(b.max().y, 60, 1e-3f);
    EXPECT_NEAR(b.size().z, 0, 1e-3f);

    GameObject* plain = GameObject::Create("Plain");
    // A tree without a RectTransform gives default bounds.
    EXPECT_EQ(RectTransformUtility::CalculateRelativeRectTransformBounds(plain->transform()), Bounds{});
}

TEST_F(RectTransformUtilityTest, FlippingMirrorsPivotAnchorsAndPosition) {
    GameObject* parent = GameObject::Create("Parent", true);
    GameObject* go = GameObject::Create("Item", true);
    go->transform()->SetParent(parent->transform(), false);
    GameObject* child = GameObject::Create("Child", true);
    child->transform()->SetParent(go->transform(), false);
    auto setUp = [](RectTransform* r) {
        r->SetAnchorMin({0.1f, 0.2f});
        r->SetAnchorMax({0.3f, 0.4f});
        r->SetPivot({0.25f, 0.5f});
        r->SetSizeDelta({30, 60});
        r->SetAnchoredPosition({10, 20});
    };
    RectTransform* r = RectOf(go);
    RectTransform* c = RectOf(child);

    setUp(r);
    setUp(c);
    // Mirroring x maps each anchor to 1 minus itself and swaps the pair so that min stays below
    // max: 0.1..0.3 becomes 0.7..0.9. The pivot goes from 0.25 to 0.75 and the position changes
    // sign; the last argument carries the flip to children.
    RectTransformUtility::FlipLayoutOnAxis(r, 0, false, true);
    EXPECT_EQ(r->pivot(), (Vector2{0.75f, 0.5f}));
    EXPECT_EQ(r->anchorMin(), (Vector2{0.7f, 0.2f}));
    EXPECT_EQ(r->anchorMax(), (Vector2{0.9f, 0.4f}));
    EXPECT_EQ(r->anchoredPosition(), (Vector2{-10, 20}));
    EXPECT_EQ(c->anchorMin(), (Vector2{0.7f, 0.2f})); // the child too

    setUp(r);
    // With the third argument true, anchors and position are kept and just the pivot is mirrored;
    // its y of 0.5 maps onto itself.
    RectTransformUtility::FlipLayoutOnAxis(r, 1, true, false);
    EXPECT_EQ(r->pivot(), (Vector2{0.25f, 0.5f}));
    EXPECT_EQ(r->anchorMin(), (Vector2{0.1f, 0.2f}));
    EXPECT_EQ(r->anchoredPosition(), (Vector2{10, 20}));

    setUp(r);
    // This exchanges x and y in every property checked, with no mirroring. setUp runs again first
    // because the flips change the rect in place.
    RectTransformUtility::FlipLayoutAxes(r, false, false);
    EXPECT_EQ(r->pivot(), (Vector2{0.5f, 0.25f}));
    EXPECT_EQ(r->sizeDelta(), (Vector2{60, 30}));
    EXPECT_EQ(r->anchorMin(), (Vector2{0.2f, 0.1f}));
    EXPECT_EQ(r->anchorMax(), (Vector2{0.4f, 0.3f}));
    EXPECT_EQ(r->anchoredPosition(), (Vector2{20, 10}));
}

} // namespace
