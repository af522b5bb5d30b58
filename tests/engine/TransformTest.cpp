/*
 * Checks Transform's arithmetic and its parent-child bookkeeping against numbers worked out by
 * hand. World values come from the chain of parents: a local point is scaled, then rotated, then
 * moved by each parent in turn. The tests read them after changes to local values, to world values
 * and to the hierarchy. Vectors and rotations are compared with a tolerance through Near and
 * SameRotation, because the trigonometry rounds.
 */
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

using namespace engine;

namespace {

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float eps = 1e-4f) {
    // Written as "within eps" so that a NaN distance compares false and is reported as a failure.
    if ((actual - expected).magnitude() <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

::testing::AssertionResult SameRotation(Quaternion a, Quaternion b) {
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. For unit quaternions a magnitude near 1 means equal rotations.
    if (std::fabs(Quaternion::Dot(a, b)) > 1 - 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.eulerAngles() << " is not the rotation " << b.eulerAngles();
}

class TransformTest : public ::testing::Test {
protected:
    EngineScope scope;

    Transform* Make(const char* name, Transform* parent = nullptr) {
        Transform* t = GameObject::Create(name)->transform();
        // Passes false so that the new object keeps its default local values and starts out
        // exactly at its parent.
        if (parent) t->SetParent(parent, false);
        return t;
    }
};

struct WorldCase {
    Vector3 parentPosition;
    Vector3 parentEuler;
    Vector3 parentScale;
    Vector3 childLocal;
    Vector3 expectedWorld;
};

// A parameterized test needs a fixture of its own, so the engine scope is repeated here.
class ChildWorldPositionTest : public ::testing::TestWithParam<WorldCase> {
protected:
    EngineScope scope;
};

TEST_P(ChildWorldPositionTest, WorldPositionComposesParentScaleRotationAndPosition) {
    const WorldCase& c = GetParam();
    Transform* parent = GameObject::Create("Parent")->transform();
    parent->SetLocalPosition(c.parentPosition);
    parent->SetLocalEulerAngles(c.parentEuler);
    parent->SetLocalScale(c.parentScale);
    Transform* child = GameObject::Create("Child")->transform();
    child->SetParent(parent, false);
    child->SetLocalPosition(c.childLocal);

    EXPECT_TRUE(Near(child->position(), c.expectedWorld));
    // The same numbers must come out without the child: forwards through the parent's matrix, and
    // back again through its inverse. The inverse exists because no case uses a zero scale.
    EXPECT_TRUE(Near(parent->TransformPoint(c.childLocal), c.expectedWorld));
    EXPECT_TRUE(Near(parent->InverseTransformPoint(c.expectedWorld), c.childLocal));
    // Setting the world position back gives the same local position.
    child->SetPosition(c.expectedWorld);
    EXPECT_TRUE(Near(child->localPosition(), c.childLocal));
}

// In the fourth case (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees about y to (0, 0, -2),
// and moved by (1, 2, 3) to (1, 2, 1). In the last, (0, 2, 0) turns about x to (0, 0, 2) and moves
// up to (0, 5, 2).
INSTANTIATE_TEST_SUITE_P(Cases, ChildWorldPositionTest,
                         ::testing::Values(WorldCase{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {1, 2, 3}},
                                           WorldCase{{10, 0, -5}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {11, 2, -2}},
                                           WorldCase{{0, 0, 0}, {0, 0, 0}, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
                                           WorldCase{{1, 2, 3}, {0, 90, 0}, {2, 2, 2}, {1, 0, 0}, {1, 2, 1}},
                                           WorldCase{{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
                                           WorldCase{{0, 5, 0}, {90, 0, 0}, {1, 1, 1}, {0, 2, 0}, {0, 5, 2}}));

TEST_F(TransformTest, SetParentKeepsTheWorldValuesByDefault) {
    Transform* parent = Make("Parent");
    parent->SetPosition({1, 0, 0});
    parent->SetEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 2, 2});
    Transform* child = Make("Child");
    child->SetPosition({5, 0, 0});
    child->SetEulerAngles({0, 30, 0});

    // The local values are solved from the world ones. The offset from the parent is (4, 0, 0);
    // undoing the 90 degree turn gives (0, 0, 4), and halving for the scale gives (0, 0, 2). The
    // rotation becomes 30 - 90 = -60 degrees and the scale 1 / 2.
    child->SetParent(parent);
    EXPECT_TRUE(Near(child->position(), {5, 0, 0}));
    EXPECT_TRUE(Near(child->localPosition(), {0, 0, 2}));
    EXPECT_TRUE(SameRotation(child->rotation(), Quaternion::Euler(0, 30, 0)));
    EXPECT_TRUE(SameRotation(child->localRotation(), Quaternion::Euler(0, -60, 0)));
    EXPECT_TRUE(Near(child->localScale(), {0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(Near(child->lossyScale(), {1, 1, 1}));

    // Without a parent local and world are the same, so the kept world values reappear as local
    // ones.
    child->SetParent(nullptr);
    EXPECT_TRUE(Near(child->localPosition(), {5, 0, 0}));
    EXPECT_TRUE(Near(child->localScale(), {1, 1, 1}));
}

TEST_F(TransformTest, SetParentWithoutKeepingWorldKeepsTheLocalValues) {
    Transform* parent = Make("Parent");
    parent->SetPosition({10, 0, 0});
    Transform* child = Make("Child");
    child->SetLocalPosition({1, 2, 3});
    // With false the local values win and the object jumps: its world x goes from 1 to 11.
    child->SetParent(parent, false);
    EXPECT_TRUE(Near(child->localPosition(), {1, 2, 3}));
    EXPECT_TRUE(Near(child->position(), {11, 2, 3}));
}

TEST_F(TransformTest, RotationAndScaleCompose) {
    Transform* parent = Make("Parent");
    parent->SetLocalEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 3, 4});
    Transform* child = Make("Child", parent);
    child->SetLocalEulerAngles({30, 0, 0});
    child->SetLocalScale({0.5f, 1, 2});
    // The child's pitch applies first and the parent's turn about y after it, which is what
    // Euler(30, 90, 0) describes.
    EXPECT_TRUE(SameRotation(child->rotation(), Quaternion::Euler(30, 90, 0)));
    EXPECT_TRUE(Near(child->eulerAngles(), {30, 90, 0}));
    // Measured on an object without rotation of its own, so the parent's unequal scale passes
    // through axis by axis.
    EXPECT_TRUE(Near(Make("Plain", parent)->lossyScale(), {2, 3, 4}));

    Transform* flat = Make("Flat");
    flat->SetLocalScale({2, 3, 4});
    Transform* inner = Make("Inner", flat);
    inner->SetLocalScale({0.5f, 1, 2});
    // Multiplied per axis: 2 * 0.5, 3 * 1 and 4 * 2.
    EXPECT_TRUE(Near(inner->lossyScale(), {1, 3, 8}));

    // To face along the world axes the child must cancel its parent's turn, hence -90 degrees
    // about y.
    child->SetRotation(Quaternion::identity);
    EXPECT_TRUE(SameRotation(child->localRotation(), Quaternion::Euler(0, -90, 0)));
}

TEST_F(TransformTest, WorldValuesFollowChangesAboveThem) {
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    Transform* c = Make("C", b);
    c->SetLocalPosition({0, 0, 1});
    EXPECT_TRUE(Near(c->position(), {0, 0, 1})); // caches filled

    // Changes the grandparent after C's position was read once; a stale cached value would still
    // give (0, 0, 1).
    a->SetLocalPosition({5, 0, 0});
    EXPECT_TRUE(Near(c->position(), {5, 0, 1}));
    EXPECT_TRUE(Near(b->position(), {5, 0, 0}));
    b->SetLocalEulerAngles({0, 90, 0});
    // B's turn swings C's offset from (0, 0, 1) to (1, 0, 0), so x is 5 + 1. Doubling A's scale
    // below stretches the offset but not A's own position: 5 + 2 = 7.
    EXPECT_TRUE(Near(c->position(), {6, 0, 0}));
    a->SetLocalScale({2, 2, 2});
    EXPECT_TRUE(Near(c->position(), {7, 0, 0}));
    EXPECT_TRUE(Near(c->forward(), {1, 0, 0}));

    Transform* d = Make("D");
    d->SetPosition({0, 10, 0});
    // The local (0, 0, 1) is kept and now counts from D, so the values cached under B must be
    // dropped as well.
    c->SetParent(d, false);
    EXPECT_TRUE(Near(c->position(), {0, 10, 1}));
}

TEST_F(TransformTest, MatricesAgreeWithTheLocalValues) {
    Transform* parent = Make("Parent");
    parent->SetLocalPosition({1, 2, 3});
    parent->SetLocalEulerAngles({10, 20, 30});
    Transform* child = Make("Child", parent);
    child->SetLocalPosition({4, 5, 6});
    child->SetLocalScale({1, 2, 3});
    // The parent's matrix stands on the left because its transform applies after the child's own.
    Matrix4x4 expected = parent->localToWorldMatrix() *
                         Matrix4x4::TRS(child->localPosition(), child->localRotation(), child->localScale());
    EXPECT_EQ(child->localToWorldMatrix(), expected);
    EXPECT_TRUE((child->localToWorldMatrix() * child->worldToLocalMatrix()).isIdentity());
    EXPECT_TRUE(Near(child->InverseTransformPoint(child->TransformPoint({1, 1, 1})), {1, 1, 1}));
    // Directions ignore scale: the child's z scale is 3, yet the result equals the unit forward
    // vector.
    EXPECT_TRUE(Near(child->TransformDirection({0, 0, 1}), child->forward()));
    EXPECT_TRUE(Near(child->TransformVector({1, 0, 0}), child->right())); // child x scale is 1
}

TEST_F(TransformTest, TranslateAndRotateInSelfOrWorldSpace) {
    Transform* t = Make("T");
    t->SetEulerAngles({0, 90, 0});
    // The space defaults to the object's own. After the 90 degree turn its forward axis is world
    // x, so the object moves to (1, 0, 0).
    t->Translate({0, 0, 1});
    EXPECT_TRUE(Near(t->position(), {1, 0, 0}));
    t->Translate({0, 0, 1}, Space::World);
    EXPECT_TRUE(Near(t->position(), {1, 0, 1}));

    Transform* r = Make("R");
    r->SetEulerAngles({90, 0, 0});
    r->Rotate({0, 0, 90}); // about its own z, which points down after the x turn
    // A turn about its own axes multiplies on the right; the world-space turn below multiplies on
    // the left. Starting from a 90 degree pitch makes the two results differ.
    EXPECT_TRUE(SameRotation(r->rotation(), Quaternion::Euler(90, 0, 0) * Quaternion::Euler(0, 0, 90)));
    Transform* w = Make("W");
    w->SetEulerAngles({90, 0, 0});
    w->Rotate({0, 0, 90}, Space::World);
    EXPECT_TRUE(SameRotation(w->rotation(), Quaternion::Euler(0, 0, 90) * Quaternion::Euler(90, 0, 0)));

    Transform* look = Make("Look");
    look->SetPosition({1, 1, 1});
    look->LookAt({1, 1, 5});
    EXPECT_TRUE(Near(look->forward(), {0, 0, 1}));
    // The argument is a point, not a direction: from (1, 1, 1) to (-3, 1, 1) is straight along
    // negative x.
    look->LookAt({-3, 1, 1});
    EXPECT_TRUE(Near(look->forward(), {-1, 0, 0}));
}

TEST_F(TransformTest, ChildrenKeepTheirOrder) {
    Transform* parent = Make("Parent");
    Transform* a = Make("A", parent);
    Transform* b = Make("B", parent);
    Transform* c = Make("C", parent);
    ASSERT_EQ(parent->childCount(), 3);
    EXPECT_EQ(parent->GetChild(0), a);
    EXPECT_EQ(c->GetSiblingIndex(), 2);

    // The order goes from A B C to C A B, and then to C B A once A is sent last.
    c->SetAsFirstSibling();
    EXPECT_EQ(parent->GetChild(0), c);
    EXPECT_EQ(parent->GetChild(1), a);
    a->SetAsLastSibling();
    EXPECT_EQ(parent->GetChild(2), a);
    EXPECT_EQ(parent->GetChild(1), b);
    // An index past the end is clamped to the last place, 2 of three children.
    b->SetSiblingIndex(99);
    EXPECT_EQ(b->GetSiblingIndex(), 2);

    LogCapture capture;
    // Reading past the end is not clamped: it logs and returns null.
    EXPECT_EQ(parent->GetChild(3), nullptr);
    EXPECT_TRUE(capture.Contains("out of range"));
}

TEST_F(TransformTest, RootsHaveSiblingIndicesInTheirScene) {
    Transform* a = Make("A");
    Transform* b = Make("B");
    // Without a parent the index counts among the scene's root objects, in order of creation.
    EXPECT_EQ(a->GetSiblingIndex(), 0);
    EXPECT_EQ(b->GetSiblingIndex(), 1);
    b->SetAsFirstSibling();
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().front(), b->gameObject());
}

TEST_F(TransformTest, FindWalksChildNamesIncludingInactiveOnes) {
    Transform* root = Make("Root");
    Transform* panel = Make("Panel", root);
    Transform* button = Make("Button", panel);
    panel->gameObject()->SetActive(false);
    EXPECT_EQ(root->Find("Panel/Button"), button);
    EXPECT_EQ(root->Find("Panel"), panel);
    EXPECT_EQ(root->Find("Button"), nullptr); // direct children only
    EXPECT_EQ(root->Find("Panel/Missing"), nullptr);
    // An empty path matches nothing, not even the object itself.
    EXPECT_EQ(root->Find(""), nullptr);
}

TEST_F(TransformTest, DetachChildrenKeepsTheirWorldPositions) {
    Transform* parent = Make("Parent");
    parent->SetPosition({3, 0, 0});
    Transform* a = Make("A", parent);
    a->SetLocalPosition({1, 0, 0});
    // Detached children become roots with their world values kept, so A's local position turns
    // from 1 into 3 + 1 = 4.
    parent->DetachChildren();
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(Near(a->position(), {4, 0, 0}));
}

TEST_F(TransformTest, ParentingIntoItsOwnSubtreeIsRefused) {
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    LogCapture capture;
    // Accepting this would close a loop, A under B under A. The refusal leaves both parents
    // unchanged, and making A its own parent is refused in the same way, giving two log lines.
    a->SetParent(b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), a);
    a->SetParent(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(capture.Count("cannot become a child"), 2u);
}

TEST_F(TransformTest, ReparentingMovesTheObjectBetweenSceneRoots) {
    Transform* a = Make("A");
    Transform* b = Make("B");
    Scene& scene = SceneManager::GetActiveScene();
    EXPECT_EQ(scene.rootCount(), 2);
    // Gaining a parent takes B off the scene's root list; a null parent puts it back in the same
    // scene.
    b->SetParent(a);
    EXPECT_EQ(scene.rootCount(), 1);
    EXPECT_TRUE(b->IsChildOf(a));
    EXPECT_EQ(b->root(), a);
    b->SetParent(nullptr);
    EXPECT_EQ(scene.rootCount(), 2);
    EXPECT_EQ(b->gameObject()->scene(), &scene);
}

TEST_F(TransformTest, MovingUnderAnInactiveParentDeactivatesInHierarchy) {
    Transform* parent = Make("Parent");
    parent->gameObject()->SetActive(false);
    Transform* child = Make("Child");
    EXPECT_TRUE(child->gameObject()->activeInHierarchy());
    // activeSelf is the object's own flag, while activeInHierarchy also depends on its parents, so
    // the move changes the second and leaves the first alone.
    child->SetParent(parent);
    EXPECT_FALSE(child->gameObject()->activeInHierarchy());
    EXPECT_TRUE(child->gameObject()->activeSelf());
}

} // namespace
