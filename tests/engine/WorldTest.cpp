/*
 * Follows two objects with one component each through the immediate destruction of part of them
 * and one Loop::Step, reading World's counts before, between and after.
 */
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"

using namespace engine;

namespace {

class Ticker : public Component {
public:
    const char* TypeName() const override { return "Test.Ticker"; }
};

TEST(WorldTest, KeepsObjectsAndTheFrameListAndFreesTheDestroyedAtTheEndOfTheFrame) {
    EngineScope scope;
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    a->AddComponent<Ticker>();
    Ticker* t = b->AddComponent<Ticker>();
    EXPECT_EQ(World::ObjectCount(), 2u);
    EXPECT_EQ(World::BehaviourCount(), 2u); // transforms are not in the frame list

    Object::DestroyImmediate(t);
    Object::DestroyImmediate(a);
    EXPECT_EQ(World::ObjectCount(), 1u);
    // One burial is the component t, the other the object a; a's own Ticker adds no third.
    EXPECT_EQ(World::BuriedCount(), 2u);
    EXPECT_EQ(World::BehaviourCount(), 2u); // dead entries stay until the frame ends
    Loop::Step(0.02f);
    EXPECT_EQ(World::BuriedCount(), 0u);
    // Both Tickers have left the list: t destroyed directly, the other along with its object a.
    EXPECT_EQ(World::BehaviourCount(), 0u);
}

} // namespace
