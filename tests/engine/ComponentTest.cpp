/*
 * Pins down which notifications a component gets, and in what order, as objects are activated,
 * disabled, stepped and destroyed. Recorder components write a "label.Event" line for each
 * notification into a shared EventLog, and optional hooks let a test act from inside one. Most
 * checks follow the same path: set up objects, empty the log with Take, do one thing, then compare
 * the new lines exactly. A second, parameterized fixture counts physics steps for different frame
 * times.
 */
#include "engine/core/Component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "Recorder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One physics step per frame: frames of exactly the fixed time step.
constexpr float kFrame = 0.02f;

class ComponentTest : public ::testing::Test {
protected:
    EventLog log; // outlives the scope: teardown notifications still write to it
    EngineScope scope;

    // The label becomes the prefix of the lines this recorder writes, so it should differ between
    // the recorders of one test.
    Recorder* Add(GameObject* go, const std::string& label) { return go->AddComponent<Recorder>(label, &log); }
};

TEST_F(ComponentTest, AddedToActiveObjectWakesAtOnceAndStartsOnTheNextFrame) {
    GameObject* go = GameObject::Create("A");
    Add(go, "a");
    // No frame has run yet: Awake and OnEnable come from inside AddComponent, while Start waits
    // for the loop.
    EXPECT_THAT(log.Take(), ElementsAre("a.Awake", "a.OnEnable"));

    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));

    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST_F(ComponentTest, EachPhaseRunsOverAllComponentsInTheOrderTheyWereAdded) {
    GameObject* second = GameObject::Create("Second");
    GameObject* first = GameObject::Create("First");
    Add(first, "a");
    Add(second, "b");
    Add(first, "c");
    log.Take();

    Loop::Step(kFrame);
    // The order follows the adding of components, not the creation of objects: Second was created
    // first, yet its b stands between the two components of First. Each phase finishes for all
    // three before the next one begins.
    EXPECT_THAT(log.Take(),
                ElementsAre("a.Start", "b.Start", "c.Start", "a.FixedUpdate", "b.FixedUpdate", "c.FixedUpdate",
                            "a.Update", "b.Update", "c.Update", "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"));
}

TEST_F(ComponentTest, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    Loop::Step(kFrame);
    log.Take();

    a->onUpdate = [&](Recorder* self) {
        // Clearing the hook first keeps it from adding another component on the next frame.
        self->onUpdate = nullptr;
        Add(self->gameObject(), "late");
    };
    Loop::Step(kFrame);
    // The late component wakes in the middle of a's Update but gets neither Start nor LateUpdate
    // in this frame, even though LateUpdate is still to come.
    EXPECT_THAT(log.Take(), ElementsAre("a.FixedUpdate", "a.Update", "late.Awake", "late.OnEnable", "a.LateUpdate"));

    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("late.Start", "a.FixedUpdate", "late.FixedUpdate", "a.Update", "late.Update",
                                        "a.LateUpdate", "late.LateUpdate"));
}

TEST_F(ComponentTest, InactiveObjectWakesItsComponentsWhenFirstActivated) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    Recorder* a = Add(go, "a");
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), IsEmpty());
    // An inactive object holds back even Awake, so the component stays untouched until the first
    // activation.
    EXPECT_FALSE(a->HasAwoken());

    go->SetActive(true);
    EXPECT_THAT(log.Take(), ElementsAre("a.Awake", "a.OnEnable"));
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST_F(ComponentTest, DeactivatingAParentDisablesTheSubtreeAndReactivatingDoesNotWakeOrStartAgain) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    Add(parent, "p");
    Add(child, "c");
    Loop::Step(kFrame);
    log.Take();

    parent->SetActive(false);
    // The parent's component is told before the child's, and the child's follows although only the
    // parent was switched off.
    EXPECT_THAT(log.Take(), ElementsAre("p.OnDisable", "c.OnDisable"));
    // The child's own flag is unchanged; just its effective state, which depends on its ancestors,
    // went false.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());

    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), IsEmpty());

    parent->SetActive(true);
    // Awake and Start happen once in a component's life, so coming back brings OnEnable alone.
    EXPECT_THAT(log.Take(), ElementsAre("p.OnEnable", "c.OnEnable"));
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(),
                ElementsAre("p.FixedUpdate", "c.FixedUpdate", "p.Update", "c.Update", "p.LateUpdate", "c.LateUpdate"));
}

TEST_F(ComponentTest, ChildThatIsItselfInactiveStaysQuietWhenItsParentReactivates) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    Add(child, "c");
    child->SetActive(false);
    parent->SetActive(false);
    log.Take();
    parent->SetActive(true);
    // The child was switched off by its own flag, which the parent's return does not touch.
    EXPECT_THAT(log.Take(), IsEmpty());
}

TEST_F(ComponentTest, DisabledComponentGetsNoFrameNotificationsAndStartsOnlyOnceEnabled) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    a->SetEnabled(false);
    // The component was added enabled, so it is first woken and enabled, and SetEnabled(false)
    // then brings the matching OnDisable.
    EXPECT_THAT(log.Take(), ElementsAre("a.Awake", "a.OnEnable", "a.OnDisable"));
    EXPECT_FALSE(a->isActiveAndEnabled());

    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_FALSE(a->HasStarted());

    a->SetEnabled(true);
    EXPECT_TRUE(a->isActiveAndEnabled());
    Loop::Step(kFrame);
    // OnEnable was written by SetEnabled before the step; Start was still owed and comes at the
    // beginning of the next frame.
    EXPECT_THAT(log.Take(), ElementsAre("a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST_F(ComponentTest, EnabledDuringUpdateWaitsForTheNextFrameToStart) {
    GameObject* go = GameObject::Create("A");
    Recorder* trigger = Add(go, "t");
    Recorder* later = Add(go, "l");
    // Disabled before the first frame, so l has woken but not started when the trigger enables it.
    later->SetEnabled(false);
    Loop::Step(kFrame);
    log.Take();

    trigger->onUpdate = [later](Recorder* self) {
        self->onUpdate = nullptr;
        later->SetEnabled(true);
    };
    Loop::Step(kFrame);
    // OnEnable arrives at once inside t.Update, but l joins neither Update nor LateUpdate until it
    // has started.
    EXPECT_THAT(log.Take(), ElementsAre("t.FixedUpdate", "t.Update", "l.OnEnable", "t.LateUpdate"));
    Loop::Step(kFrame);
    // l.Start runs ahead of all fixed updates. After that l keeps its place behind t, given by the
    // order of adding and not by the time of enabling.
    EXPECT_THAT(log.Take(), ElementsAre("l.Start", "t.FixedUpdate", "l.FixedUpdate", "t.Update", "l.Update",
                                        "t.LateUpdate", "l.LateUpdate"));
}

TEST_F(ComponentTest, DeferredDestroyRunsAtTheEndOfTheFrame) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    Handle<Recorder> handle(a);
    Loop::Step(kFrame);
    log.Take();

    a->onUpdate = [](Recorder* self) { Object::Destroy(self); };
    Loop::Step(kFrame);
    // Destroy only marks the component here: its LateUpdate still runs, and OnDisable and
    // OnDestroy follow at the end of the same frame.
    EXPECT_THAT(log.Take(), ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"));
    EXPECT_FALSE(handle);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), IsEmpty());
}

TEST_F(ComponentTest, DestroyImmediateNotifiesAtOnceAndTheHandleReadsNull) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    Handle<Recorder> handle(a);
    log.Take();
    Object::DestroyImmediate(a);
    EXPECT_THAT(log.Take(), ElementsAre("a.OnDisable", "a.OnDestroy"));
    EXPECT_FALSE(handle);
    // The one component left is the Transform, which each object has from its creation.
    EXPECT_EQ(go->componentCount(), 1u);
}

TEST_F(ComponentTest, ComponentMayDestroyItselfImmediatelyFromItsOwnUpdate) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    Recorder* b = Add(go, "b");
    Loop::Step(kFrame);
    log.Take();
    // This removes the component from the loop's work while the Update phase is running over it,
    // so the loop must cope with a change under its feet.
    a->onUpdate = [](Recorder* self) { Object::DestroyImmediate(self); };
    Loop::Step(kFrame);
    // b must not be skipped when a drops out before it, and a gets no LateUpdate because it is
    // gone by then.
    EXPECT_THAT(log.Take(), ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Update", "a.OnDisable", "a.OnDestroy",
                                        "b.Update", "b.LateUpdate"));
    EXPECT_EQ(go->GetComponent<Recorder>(), b);
}

TEST_F(ComponentTest, DestroyingAnObjectNotifiesEveryComponentBelowIt) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    Add(parent, "p");
    Add(child, "c");
    log.Take();
    Object::DestroyImmediate(parent);
    // Teardown makes two passes over the subtree: all components are disabled before the first one
    // is destroyed, so an OnDestroy never meets a sibling or child that is still enabled.
    EXPECT_THAT(log.Take(), ElementsAre("p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"));
}

TEST_F(ComponentTest, ComponentThatNeverWokeGetsNoOnDestroy) {
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    Add(go, "a");
    Object::DestroyImmediate(go);
    // OnDestroy is the counterpart of Awake. Without an Awake there is nothing to undo, so the
    // component goes silently.
    EXPECT_THAT(log.Take(), IsEmpty());
}

TEST_F(ComponentTest, DisabledComponentGetsOnDestroyButNoSecondOnDisable) {
    GameObject* go = GameObject::Create("A");
    Recorder* a = Add(go, "a");
    a->SetEnabled(false);
    log.Take();
    Object::DestroyImmediate(go);
    // OnDisable was already given by SetEnabled(false); it pairs with OnEnable and must not be
    // sent twice.
    EXPECT_THAT(log.Take(), ElementsAre("a.OnDestroy"));
}

TEST_F(ComponentTest, TheTransformCannotBeDestroyedOnItsOwn) {
    LogCapture capture;
    GameObject* go = GameObject::Create("A");
    // An object is never without its Transform, so the request is refused with a log message and
    // both stay alive.
    Object::DestroyImmediate(go->transform());
    EXPECT_TRUE(capture.Contains("Cannot destroy the Transform"));
    EXPECT_FALSE(go->transform()->IsDestroyed());
    EXPECT_FALSE(go->IsDestroyed());
}

TEST_F(ComponentTest, ExceptionInOneComponentIsLoggedAndTheOthersStillUpdate) {
    LogCapture capture;
    GameObject* go = GameObject::Create("Thrower");
    Recorder* a = Add(go, "a");
    Add(go, "b");
    Loop::Step(kFrame);
    log.Take();
    a->onUpdate = [](Recorder*) { throw std::runtime_error("boom"); };
    Loop::Step(kFrame);
    // a.Update is listed because the recorder writes its line before it calls the hook that
    // throws. The exception costs a neither its LateUpdate nor b its Update.
    EXPECT_THAT(log.Take(),
                ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"));
    EXPECT_TRUE(capture.Contains("Exception in Thrower (Test.Recorder).Update: boom"));
}

TEST_F(ComponentTest, ToStringNamesTheObjectAndTheType) {
    GameObject* go = GameObject::Create("Hero");
    Recorder* a = Add(go, "a");
    EXPECT_EQ(a->ToString(), "Hero (Test.Recorder)");
    EXPECT_EQ(go->transform()->ToString(), "Hero (Transform)");
    EXPECT_EQ(go->ToString(), "Hero (GameObject)");
    // A component has no name of its own: naming it renames the object it sits on.
    a->SetName("Renamed");
    EXPECT_EQ(go->GetName(), "Renamed");
}

TEST_F(ComponentTest, TransformsCannotBeDisabled) {
    GameObject* go = GameObject::Create("A");
    go->transform()->SetEnabled(false);
    // The call is ignored, so the transform still counts as enabled.
    EXPECT_TRUE(go->transform()->enabled());
}

// One row of the table below: a number of equal frames and how many physics steps they should add
// up to.
struct FixedCase {
    float frameTime;
    int frames;
    int expectedSteps;
};

class FixedStepTest : public ::testing::TestWithParam<FixedCase> {
protected:
    EventLog log; // outlives the scope: teardown notifications still write to it
    EngineScope scope;
};

// Steps come from accumulated game time, not from the number of frames. Two frames of 0.05 s make
// 0.1 s, which holds five steps of 0.02 s, while ten frames of 0.01 s also make 0.1 s and the same
// five steps.
TEST_P(FixedStepTest, PhysicsStepsFollowGameTime) {
    const FixedCase& c = GetParam();
    GameObject* go = GameObject::Create("A");
    Recorder* r = go->AddComponent<Recorder>("r", &log);
    int steps = 0;
    float stepDelta = 0;
    r->onFixedUpdate = [&](Recorder*) {
        ++steps;
        stepDelta = Time::deltaTime();
    };
    Loop::StepFrames(c.frames, c.frameTime);
    EXPECT_EQ(steps, c.expectedSteps);
    // The row with a frame time of zero runs no step, so there is no step length to check.
    if (steps > 0) {
        EXPECT_FLOAT_EQ(stepDelta, 0.02f); // deltaTime reads the fixed step inside FixedUpdate
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FixedStepTest,
                         ::testing::Values(FixedCase{0.02f, 10, 10},     // one step per frame
                                           FixedCase{0.01f, 10, 5},      // a step every other frame
                                           FixedCase{0.05f, 2, 5},       // 0.1 s: two steps then three
                                           FixedCase{1.0f / 60, 60, 50}, // one second at 60 fps
                                           FixedCase{0.0f, 5, 0}));

TEST_F(ComponentTest, LongFrameRunsAtMostTheStepCapAndDropsTheBacklog) {
    GameObject* go = GameObject::Create("A");
    Recorder* r = Add(go, "r");
    int steps = 0;
    r->onFixedUpdate = [&](Recorder*) { ++steps; };
    Loop::Step(1.0f); // 50 steps due
    // The cap keeps one slow frame from running all the steps it owes.
    EXPECT_EQ(steps, Time::maximumFixedSteps());
    steps = 0;
    Loop::Step(0.02f);
    // Had the unrun steps been kept, this short frame would run several; a single step shows they
    // were thrown away.
    EXPECT_EQ(steps, 1);
}

} // namespace
