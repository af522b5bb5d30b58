/*
 * Exercises object lifetime: destruction that waits for the frame to end, destruction that takes
 * effect at once, and what handles report in each case. The tests create objects, take handles,
 * destroy, then run Loop::Step to finish the frame. Raw pointers to destroyed game objects must
 * not be read after that step; handles can be. gtest builds a fresh fixture, and so a fresh
 * EngineScope, for each test.
 */
#include "engine/core/Object.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// A plain (non-scene) object, like an asset.
class Plain : public Object {
public:
    explicit Plain(std::string name) : Object(std::move(name)) {}
    const char* TypeName() const override { return "Test.Plain"; }
};

class ObjectTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(ObjectTest, InstanceIdsAreUniqueAndGrow) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    EXPECT_GT(b->GetInstanceID(), a->GetInstanceID());
    EXPECT_NE(a->transform()->GetInstanceID(), a->GetInstanceID());
}

TEST_F(ObjectTest, DeferredDestroyKeepsTheObjectUntilTheEndOfTheFrame) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    Handle<GameObject> p(parent), c(child);
    Handle<Transform> ct(child->transform());
    // Counted after all creation, so only the frees in the step below can change it.
    size_t live = ObjectRegistry::LiveCount();

    // Only the parent is destroyed; the child goes with it because it is parented to it.
    Object::Destroy(parent);
    EXPECT_TRUE(p);
    EXPECT_FALSE(parent->IsDestroyed());
    Loop::Step(0.02f);
    EXPECT_FALSE(p);
    EXPECT_FALSE(c);
    EXPECT_FALSE(ct);
    EXPECT_EQ(ObjectRegistry::LiveCount(), live - 4); // two objects and their transforms were freed
}

TEST_F(ObjectTest, DestroyImmediateNullsHandlesAtOnceAndFreesAtTheEndOfTheFrame) {
    GameObject* go = GameObject::Create("A");
    Handle<GameObject> handle(go);
    ObjectRef ref(go);
    Object::DestroyImmediate(go);
    EXPECT_FALSE(handle);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_TRUE(go->IsDestroyed()); // still allocated until the frame ends
    EXPECT_EQ(World::BuriedCount(), 1u);
    Loop::Step(0.02f);
    EXPECT_EQ(World::BuriedCount(), 0u);
    Object::DestroyImmediate(nullptr);
    Object::Destroy(nullptr);
}

TEST_F(ObjectTest, NewObjectsInFreedSlotsDoNotReviveOldHandles) {
    GameObject* go = GameObject::Create("A");
    Handle<GameObject> old(go);
    Object::DestroyImmediate(go);
    Loop::Step(0.02f);
    // Several creations give the freed slot a chance to be taken again; the old handle must stay
    // empty even then.
    for (int i = 0; i < 4; ++i) GameObject::Create("Reuse");
    EXPECT_FALSE(old);
    EXPECT_FALSE(old == Handle<GameObject>(GameObject::Create("Other")));
}

TEST_F(ObjectTest, PlainObjectsAreMarkedDestroyedByTheirDestroy) {
    // Lives on the stack, so unlike a game object it can still be read after the step that marks
    // it destroyed.
    Plain plain("Texture");
    Handle<Plain> handle(&plain);
    EXPECT_EQ(plain.ToString(), "Texture (Test.Plain)");
    Object::Destroy(&plain);
    EXPECT_TRUE(handle);
    Loop::Step(0.02f);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(plain.IsDestroyed());
}

} // namespace
