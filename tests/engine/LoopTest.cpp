/*
 * Steps the main loop by hand and checks the order of phases within a frame, the clocks, hook
 * handling and delayed destruction. Recorders, hooks and a coroutine write to a shared log, which
 * is compared with the expected sequence. The other tests count calls or read Time after a known
 * number of frames of known length.
 */
#include "engine/core/Loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "Recorder.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameTask.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;

namespace {

// Has no end of its own. Each pass logs once after the updates and once after rendering, showing
// where the loop resumes tasks.
Task LogEveryPhase(EventLog* log) {
    for (;;) {
        co_await NextFrame();
        log->Add("task.next");
        co_await EndOfFrame();
        log->Add("task.end");
    }
}

class LoopTest : public ::testing::Test {
protected:
    // Outlives scope because members are destroyed in reverse order, so recorders can still log
    // during shutdown.
    EventLog log;
    EngineScope scope;
};

TEST_F(LoopTest, AFrameRunsItsPhasesInOrder) {
    GameObject* go = GameObject::Create("A");
    Recorder* r = go->AddComponent<Recorder>("r", &log);
    // Registered out of order on purpose: lower numbers run first, and hooks with equal numbers
    // run in the order they were added.
    Loop::AddHook(
        LoopPhase::Render, [this] { log.Add("render.20"); }, 20);
    Loop::AddHook(
        LoopPhase::Render, [this] { log.Add("render.10"); }, 10);
    Loop::AddHook(
        LoopPhase::Render, [this] { log.Add("render.10b"); }, 10);
    Loop::AddHook(LoopPhase::Input, [this] { log.Add("input"); });
    Loop::AddHook(LoopPhase::FixedStep, [this] { log.Add("physics"); });
    Loop::AddHook(LoopPhase::AfterUpdate, [this] { log.Add("afterUpdate"); });
    Loop::AddHook(LoopPhase::EndOfFrame, [this] { log.Add("endOfFrame"); });
    StartTask(r, LogEveryPhase(&log));
    // Destruction is deferred. The object still takes part in the whole next frame, and its
    // OnDisable and OnDestroy come last.
    Object::Destroy(go);
    // Discards what the setup logged, so the list below covers exactly one frame.
    log.Take();

    Loop::Step(0.02f);
    EXPECT_THAT(log.Take(), ElementsAre("input", "r.Start", "r.FixedUpdate", "physics", "r.Update", "task.next",
                                        "afterUpdate", "r.LateUpdate", "render.10", "render.10b", "render.20",
                                        "task.end", "endOfFrame", "r.OnDisable", "r.OnDestroy"));
}

struct TimeCase {
    float dt;
    float timeScale;
    int frames;
};

class FrameTimeTest : public ::testing::TestWithParam<TimeCase> {
protected:
    EventLog log;
    EngineScope scope;
};

TEST_P(FrameTimeTest, TimeAdvancesByScaledAndUnscaledFrameTimes) {
    const TimeCase& c = GetParam();
    Time::SetTimeScale(c.timeScale);
    Recorder* r = GameObject::Create("A")->AddComponent<Recorder>("r", &log);
    // The -1 values can't come from a real frame, so they reveal an update callback that did not
    // run.
    float seenDelta = -1, seenUnscaled = -1;
    int seenFrame = -1;
    r->onUpdate = [&](Recorder*) {
        seenDelta = Time::deltaTime();
        seenUnscaled = Time::unscaledDeltaTime();
        seenFrame = Time::frameCount();
    };
    Loop::StepFrames(c.frames, c.dt);
    EXPECT_EQ(Time::frameCount(), c.frames);
    EXPECT_EQ(seenFrame, c.frames);
    // For a step of 0.1 at scale 2, each frame reports 0.2 scaled and 0.1 unscaled; after five
    // frames the clocks read 1.0 and 0.5.
    EXPECT_FLOAT_EQ(seenDelta, c.dt * c.timeScale);
    EXPECT_FLOAT_EQ(seenUnscaled, c.dt);
    EXPECT_NEAR(Time::time(), c.dt * c.timeScale * c.frames, 1e-4);
    EXPECT_NEAR(Time::unscaledTime(), c.dt * c.frames, 1e-4);
    EXPECT_NEAR(Time::realtimeSinceStartup(), c.dt * c.frames, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTimeTest,
                         ::testing::Values(TimeCase{0.02f, 1, 10}, TimeCase{1.0f / 30, 1, 30}, TimeCase{0.1f, 2, 5},
                                           TimeCase{0.1f, 0.5f, 4}, TimeCase{0.05f, 0, 3}));

TEST_F(LoopTest, PausedGameTimeRunsNoPhysicsSteps) {
    Time::SetTimeScale(0);
    Recorder* r = GameObject::Create("A")->AddComponent<Recorder>("r", &log);
    int fixed = 0;
    r->onFixedUpdate = [&](Recorder*) { ++fixed; };
    Loop::StepFrames(5, 0.02f);
    EXPECT_EQ(fixed, 0);
    // Update still runs in each frame while the scaled clock stands still; just the fixed steps
    // stop.
    EXPECT_EQ(r->updates, 5);
    EXPECT_FLOAT_EQ(Time::time(), 0);
}

TEST_F(LoopTest, HooksCanBeRemovedEvenFromInsideAHook) {
    int first = 0, second = 0;
    uint64_t secondToken = 0;
    // The lambda captures both tokens by reference and reads them when the hook runs, by which
    // time they have been assigned.
    uint64_t firstToken = Loop::AddHook(LoopPhase::Render, [&] {
        ++first;
        Loop::RemoveHook(firstToken);
        // The second hook is still due in this same phase, so the removal has to take effect at
        // once; its count stays 0.
        Loop::RemoveHook(secondToken);
    });
    secondToken = Loop::AddHook(LoopPhase::Render, [&] { ++second; });
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(LoopTest, FailingHookIsLoggedAndTheFrameGoesOn) {
    LogCapture capture;
    int after = 0;
    // The exception is caught around the single hook, so the next one in the same phase still
    // runs.
    Loop::AddHook(LoopPhase::AfterUpdate, [] { throw std::runtime_error("bad hook"); });
    Loop::AddHook(LoopPhase::AfterUpdate, [&] { ++after; });
    Loop::Step(0.02f);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(capture.Contains("Exception in a AfterUpdate hook: bad hook"));
}

TEST_F(LoopTest, StepInsideAFrameIsRefused) {
    LogCapture capture;
    Loop::AddHook(LoopPhase::Render, [] {
        EXPECT_TRUE(Loop::InFrame());
        // The nested call logs and returns without running a frame, so the frame count ends at 1.
        Loop::Step(0.02f);
    });
    Loop::Step(0.02f);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_FALSE(Loop::InFrame());
    EXPECT_TRUE(capture.Contains("Loop.Step called from inside a frame"));
}

TEST_F(LoopTest, DelayedDestroyWaitsForGameTime) {
    GameObject* go = GameObject::Create("A");
    // Turns false once the object is destroyed, which the raw pointer could not show.
    Handle<GameObject> handle(go);
    Object::Destroy(go, 0.1f);
    // Four frames make 0.08 s, short of the 0.1 s delay; the fifth reaches it.
    Loop::StepFrames(4, 0.02f);
    EXPECT_TRUE(handle);
    Loop::Step(0.02f);
    EXPECT_FALSE(handle);
}

} // namespace
