/*
 * Checks how a rect's anchors, pivot, anchored position and size delta turn into its own rect and
 * its local position, and how changes to the local position flow back into the anchored position.
 * MakeParent and MakeChild build a small hierarchy, the tests change one input, and the results
 * are compared with hand-computed numbers. Most tests use a 400x300 parent centred on its pivot,
 * so its edges lie at x -200 and 200 and y -150 and 150.
 */
#include "engine/core/RectTransform.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float eps = 1e-3f) {
    // Compares the length of the difference, so the tolerance covers all three axes together.
    if ((actual - expected).magnitude() <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

::testing::AssertionResult SameRect(Rect actual, Rect expected, float eps = 1e-3f) {
    if (std::fabs(actual.x - expected.x) <= eps && std::fabs(actual.y - expected.y) <= eps &&
        std::fabs(actual.width - expected.width) <= eps && std::fabs(actual.height - expected.height) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// A 400x300 root rect; with the given pivot its rect starts at -pivot * size.
RectTransform* MakeParent(Vector2 pivot = {0.5f, 0.5f}) {
    // Passing true makes the object start with a RectTransform, which the static_cast relies on;
    // an object created without it has a plain Transform.
    auto* parent = static_cast<RectTransform*>(GameObject::Create("Canvas", true)->transform());
    parent->SetPivot(pivot);
    parent->SetSizeDelta({400, 300});
    return parent;
}

// Parents first without keeping the world position, then sets every layout value, so nothing from
// the initial state or the reparenting remains in the result.
RectTransform* MakeChild(RectTransform* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                         Vector2 anchoredPosition, Vector2 sizeDelta) {
    auto* child = static_cast<RectTransform*>(GameObject::Create("Child", true)->transform());
    child->SetParent(parent, false);
    child->SetAnchorMin(anchorMin);
    child->SetAnchorMax(anchorMax);
    child->SetPivot(pivot);
    child->SetAnchoredPosition(anchoredPosition);
    child->SetSizeDelta(sizeDelta);
    return child;
}

// One layout and its expected outcome. expectedRect is in the child's own space, where the pivot
// is the origin; expectedLocal is where that pivot sits relative to the parent's pivot.
struct RectCase {
    const char* name;
    Vector2 parentPivot;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expectedRect;
    Vector2 expectedLocal;
};

class RectLayoutTest : public ::testing::TestWithParam<RectCase> {
protected:
    EngineScope scope;
};

TEST_P(RectLayoutTest, RectAndLocalPositionFollowAnchorsPivotAndSize) {
    const RectCase& c = GetParam();
    RectTransform* parent = MakeParent(c.parentPivot);
    RectTransform* child = MakeChild(parent, c.anchorMin, c.anchorMax, c.pivot, c.anchoredPosition, c.sizeDelta);
    EXPECT_TRUE(SameRect(child->rect(), c.expectedRect));
    EXPECT_TRUE(Near(child->localPosition(), c.expectedLocal.ToVector3()));
    // The same values set in another order land in the same place.
    RectTransform* other = static_cast<RectTransform*>(GameObject::Create("Other", true)->transform());
    // Reverses the order used by MakeChild and parents last, so the size and anchors are set while
    // there is no parent rect to resolve them against.
    other->SetSizeDelta(c.sizeDelta);
    other->SetAnchoredPosition(c.anchoredPosition);
    other->SetPivot(c.pivot);
    other->SetAnchorMax(c.anchorMax);
    other->SetAnchorMin(c.anchorMin);
    other->SetParent(parent, false);
    EXPECT_TRUE(SameRect(other->rect(), c.expectedRect));
    EXPECT_TRUE(Near(other->localPosition(), c.expectedLocal.ToVector3()));
}

// The size is the anchor span plus sizeDelta, and the local position is the pivot's point within
// the anchor span plus anchoredPosition. In TopStrip the anchors span 400 by 0, so the size is 400
// - 40 = 360 by 0 + 60 = 60. Its pivot {0.5, 1} puts the rect's min at {-180, -60}, and the
// reference point {0, 150} plus {0, -10} gives {0, 140}. The name field becomes the test's suffix,
// so it must be unique and valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayoutTest,
    ::testing::Values(
        RectCase{"Centered",
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {10, 20},
                 {100, 50},
                 {-50, -25, 100, 50},
                 {10, 20}},
        RectCase{"StretchedWithMargins",
                 {0.5f, 0.5f},
                 {0, 0},
                 {1, 1},
                 {0.5f, 0.5f},
                 {0, 0},
                 {-20, -10},
                 {-190, -145, 380, 290},
                 {0, 0}},
        RectCase{"BottomLeft", {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {5, 6}, {50, 40}, {0, 0, 50, 40}, {-195, -144}},
        RectCase{"TopRight", {0.5f, 0.5f}, {1, 1}, {1, 1}, {1, 1}, {-5, -6}, {50, 40}, {-50, -40, 50, 40}, {195, 144}},
        RectCase{
            "TopStrip", {0.5f, 0.5f}, {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-40, 60}, {-180, -60, 360, 60}, {0, 140}},
        RectCase{"ParentPivotAtCorner",
                 {0, 0},
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {0.5f, 0.5f},
                 {0, 0},
                 {100, 100},
                 {-50, -50, 100, 100},
                 {200, 150}},
        RectCase{"StretchPivotOffCenter",
                 {0.5f, 0.5f},
                 {0, 0},
                 {1, 0},
                 {0, 0},
                 {0, 0},
                 {0, 30},
                 {0, 0, 400, 30},
                 {-200, -150}}),
    [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

class RectTransformTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(RectTransformTest, RootRectIsItsSizeDeltaAroundThePivot) {
    RectTransform* parent = MakeParent();
    EXPECT_TRUE(SameRect(parent->rect(), {-200, -150, 400, 300}));
    // With no parent the parent rect is all zeros, so the anchors add nothing and the anchored
    // position equals the local position.
    EXPECT_TRUE(SameRect(parent->ParentRect(), {}));
    parent->SetAnchoredPosition({7, 8});
    EXPECT_TRUE(Near(parent->localPosition(), {7, 8, 0}));
}

TEST_F(RectTransformTest, SettingTheLocalPositionMovesTheAnchoredPosition) {
    RectTransform* child = MakeChild(MakeParent(), {0, 0}, {0, 0}, {0, 0}, {5, 6}, {50, 40});
    // The anchor is the parent's bottom left corner at {-200, -150}, so local {-100, -100} is
    // {100, 50} away from it. The z value has no anchor and passes through unchanged.
    child->SetLocalPosition({-100, -100, 5});
    EXPECT_EQ(child->anchoredPosition(), (Vector2{100, 50}));
    EXPECT_TRUE(Near(child->anchoredPosition3D(), {100, 50, 5}));
    // The parent sits at the world origin unscaled, so world and local positions are the same
    // here.
    child->SetPosition({0, 0, 0});
    EXPECT_EQ(child->anchoredPosition(), (Vector2{200, 150}));
    child->SetAnchoredPosition3D({1, 2, 3});
    EXPECT_TRUE(Near(child->localPosition(), {-199, -148, 3}));
}

TEST_F(RectTransformTest, ChildrenFollowWhenTheParentRectChanges) {
    RectTransform* parent = MakeParent();
    RectTransform* stretched = MakeChild(parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10});
    RectTransform* corner = MakeChild(parent, {1, 1}, {1, 1}, {1, 1}, {-5, -6}, {50, 40});
    RectTransform* grandchild = MakeChild(stretched, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10});
    // The grandchild is anchored to the bottom left of the stretched rect, whose 380x290 size puts
    // that corner at {-190, -145}.
    EXPECT_TRUE(Near(grandchild->localPosition(), {-190, -145, 0}));

    // Growing the parent must reach two levels down: the stretched child becomes 600 - 20 = 580
    // wide, which in turn moves the grandchild's anchor to x -290. The corner child lands at 300 -
    // 5 = 295.
    parent->SetSizeDelta({600, 300});
    EXPECT_TRUE(SameRect(stretched->rect(), {-290, -145, 580, 290}));
    EXPECT_TRUE(Near(corner->localPosition(), {295, 144, 0}));
    EXPECT_EQ(corner->anchoredPosition(), (Vector2{-5, -6})); // the stored value stays
    EXPECT_TRUE(Near(grandchild->localPosition(), {-290, -145, 0}));

    parent->SetPivot({0, 0}); // the parent rect now starts at its origin
    // The parent's max corner is now {600, 300}, and adding {-5, -6} gives {595, 294}.
    EXPECT_TRUE(Near(corner->localPosition(), {595, 294, 0}));
}

TEST_F(RectTransformTest, OffsetsAreTheCornersRelativeToTheAnchors) {
    RectTransform* child = MakeChild(MakeParent(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10});
    // The size delta is shared out by the pivot: offsetMin is 0 - (-20 * 0.5) = 10 on x, and
    // offsetMax is 0 + (-20 * 0.5) = -10.
    EXPECT_EQ(child->offsetMin(), (Vector2{10, 5}));
    EXPECT_EQ(child->offsetMax(), (Vector2{-10, -5}));

    // Moving one corner while the other stays fixed has to change both the size delta and the
    // anchored position; the delta becomes {-10 - 20, -5 - 30} = {-30, -35}.
    child->SetOffsetMin({20, 30});
    EXPECT_EQ(child->offsetMin(), (Vector2{20, 30}));
    EXPECT_EQ(child->offsetMax(), (Vector2{-10, -5}));
    Rect r = child->rect();
    Vector3 lp = child->localPosition();
    // Adding the local position to the rect's edge turns it from the child's space into the
    // parent's, which works because the child is neither rotated nor scaled.
    EXPECT_NEAR(lp.x + r.xMin(), -180, 1e-3); // 20 in from the parent's left edge at -200
    EXPECT_NEAR(lp.y + r.yMin(), -120, 1e-3);
    EXPECT_NEAR(lp.x + r.xMax(), 190, 1e-3); // the max corner did not move

    child->SetOffsetMax({-40, -50});
    EXPECT_EQ(child->offsetMin(), (Vector2{20, 30}));
    // The right edge is 200 - 40 = 160 and the top edge 150 - 50 = 100.
    EXPECT_NEAR(child->localPosition().x + child->rect().xMax(), 160, 1e-3);
    EXPECT_NEAR(child->localPosition().y + child->rect().yMax(), 100, 1e-3);
}

TEST_F(RectTransformTest, SetSizeWithCurrentAnchors) {
    RectTransform* child = MakeChild(MakeParent(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {3, 4}, {-20, -10});
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 200);
    EXPECT_FLOAT_EQ(child->rect().width, 200);
    // The anchors already span the parent's 400, so a width of 200 needs a delta of 200 - 400 =
    // -200.
    EXPECT_FLOAT_EQ(child->sizeDelta().x, -200);
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 20);
    EXPECT_FLOAT_EQ(child->rect().height, 20);
    EXPECT_EQ(child->anchoredPosition(), (Vector2{3, 4}));
}

// Expected edges for an inset of 10 and a size of 100. For Right, the far edge is 200 - 10 = 190
// and the near one 190 - 100 = 90.
struct EdgeCase {
    RectTransform::Edge edge;
    float expectedMin; // the rect's min edge on the axis, in the parent's space
    float expectedMax;
    bool vertical;
};

class InsetTest : public ::testing::TestWithParam<EdgeCase> {
protected:
    EngineScope scope;
};

TEST_P(InsetTest, PlacesTheRectInsetFromTheEdge) {
    const EdgeCase& c = GetParam();
    // The uneven pivot and non-zero position and size show that the placed edges do not depend on
    // them. For Left, a pivot of 0.3 puts the rect's min at -30, so the local x must be -160 to
    // reach -190.
    RectTransform* child = MakeChild(MakeParent(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.3f, 0.7f}, {11, 12}, {80, 90});
    child->SetInsetAndSizeFromParentEdge(c.edge, 10, 100);
    // Indexes the local position: 0 is x, 1 is y.
    int axis = c.vertical ? 1 : 0;
    float min = child->localPosition()[axis] + (c.vertical ? child->rect().yMin() : child->rect().xMin());
    float max = child->localPosition()[axis] + (c.vertical ? child->rect().yMax() : child->rect().xMax());
    EXPECT_NEAR(min, c.expectedMin, 1e-3);
    EXPECT_NEAR(max, c.expectedMax, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Edges, InsetTest,
                         ::testing::Values(EdgeCase{RectTransform::Edge::Left, -190, -90, false},
                                           EdgeCase{RectTransform::Edge::Right, 90, 190, false},
                                           EdgeCase{RectTransform::Edge::Bottom, -140, -40, true},
                                           EdgeCase{RectTransform::Edge::Top, 40, 140, true}));

TEST_F(RectTransformTest, WorldCornersGoThroughTheParents) {
    RectTransform* parent = MakeParent();
    parent->SetAnchoredPosition({100, 0});
    parent->SetLocalScale({2, 2, 1});
    RectTransform* child = MakeChild(parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50});
    Vector3 corners[4];
    child->GetWorldCorners(corners);
    // Corners run from bottom left to top left, top right and bottom right. In the parent's space
    // the child's min corner is {10 - 50, 20 - 25} = {-40, -5}; doubling it and adding {100, 0}
    // gives {20, -10}.
    EXPECT_TRUE(Near(corners[0], {20, -10, 0}));
    EXPECT_TRUE(Near(corners[1], {20, 90, 0}));
    EXPECT_TRUE(Near(corners[2], {220, 90, 0}));
    EXPECT_TRUE(Near(corners[3], {220, -10, 0}));
}

TEST_F(RectTransformTest, AddingARectReplacesThePlainTransform) {
    GameObject* go = GameObject::Create("Panel");
    Transform* old = go->transform();
    Handle<Transform> oldHandle(old);
    GameObject* parent = GameObject::Create("Parent");
    go->transform()->SetParent(parent->transform());
    old->SetLocalPosition({1, 2, 3});
    Transform* child = GameObject::Create("Child")->transform();
    child->SetParent(go->transform(), false);
    child->SetLocalPosition({0, 0, 1});
    EXPECT_TRUE(Near(child->position(), {1, 2, 4})); // fills the cached world matrices

    // Swaps the transform in place: parent, child and local position carry over, and the component
    // count stays at one. The old pointer must not be used after this, as its handle is now empty.
    RectTransform* rect = go->AddComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(go->transform(), rect);
    EXPECT_FALSE(oldHandle);
    EXPECT_EQ(go->GetComponent<Transform>(), rect);
    EXPECT_EQ(go->componentCount(), 1u);
    EXPECT_EQ(rect->parent(), parent->transform());
    EXPECT_EQ(parent->transform()->GetChild(0), rect);
    ASSERT_EQ(rect->childCount(), 1);
    EXPECT_EQ(child->parent(), rect);
    EXPECT_TRUE(Near(rect->localPosition(), {1, 2, 3}));
    EXPECT_EQ(rect->anchoredPosition(), (Vector2{1, 2})); // a plain parent is a zero rect at its origin

    EXPECT_EQ(go->AddComponent<RectTransform>(), rect); // only one
    EXPECT_EQ(go->AddComponent<Transform>(), rect);

    // The child's world matrix was cached under the old transform, so this fails if the swap
    // leaves it stale or tied to that transform: {5, 5, 5} plus {0, 0, 1} is {5, 5, 6}.
    rect->SetLocalPosition({5, 5, 5}); // the moved child follows the new transform
    EXPECT_TRUE(Near(child->position(), {5, 5, 6}));
}

TEST_F(RectTransformTest, ReparentingWithoutKeepingWorldKeepsTheAnchoredPosition) {
    RectTransform* a = MakeParent();
    RectTransform* child = MakeChild(a, {1, 1}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {20, 20});
    auto* b = static_cast<RectTransform*>(GameObject::Create("B", true)->transform());
    b->SetSizeDelta({100, 100});
    // The anchored position is kept and resolved against the new parent, whose top right corner is
    // at {50, 50}, so the child lands at {40, 40}.
    child->SetParent(b, false);
    EXPECT_EQ(child->anchoredPosition(), (Vector2{-10, -10}));
    EXPECT_TRUE(Near(child->localPosition(), {40, 40, 0}));

    Vector3 world = child->position();
    // Keeping the world position does the opposite: the child stays at {40, 40} and its anchored
    // position is recomputed from the top right corner of the first parent at {200, 150}.
    child->SetParent(a, true);
    EXPECT_TRUE(Near(child->position(), world));
    EXPECT_EQ(child->anchoredPosition(), (Vector2{40 - 200, 40 - 150}));
}

} // namespace
