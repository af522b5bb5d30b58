/*
 * Checks coroutine tasks that wait on the frame loop: when they resume, in which order, and what
 * ends them. The small coroutines at the top write lines such as "t1@1", a label followed by the
 * frame number, so that one comparison shows both order and timing. StartTask runs a task to its
 * first wait, and the loop resumes it in a later pass. Tasks can belong to a component, whose
 * destruction or deactivation ends them. Shared token pointers reveal whether a coroutine's frame
 * has been freed.
 */
#include "engine/core/FrameTask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Recorder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr float kFrame = 0.02f;

// The suffix "@n" with the current frame number; before the first step it reads "@0".
std::string Frame() { return "@" + std::to_string(Time::frameCount()); }

// Coroutines take what they use as parameters (captures would die with a lambda).
Task Steps(EventLog* log, std::string name, int count) {
    // The wait comes after each line, so the closing line is written `count` frames after the
    // start. With a count of 2 started at frame 0, the lines are 0@0, 1@1 and .done@2, each after
    // the name.
    for (int i = 0; i < count; ++i) {
        log->Add(name + std::to_string(i) + Frame());
        co_await NextFrame();
    }
    log->Add(name + ".done" + Frame());
}

// Holds `token` in its frame: the token's use count shows whether the frame still exists.
Task HoldForever(std::shared_ptr<int> token, EventLog* log) {
    std::shared_ptr<int> local = token;
    for (;;) {
        co_await NextFrame();
        log->Add("tick" + Frame());
    }
}

// Two waits in a row show that a wait begun at the end of one frame lasts until the end of the
// next.
Task EndOfFrames(EventLog* log) {
    log->Add("a" + Frame());
    co_await EndOfFrame();
    log->Add("b" + Frame());
    co_await EndOfFrame();
    log->Add("c" + Frame());
}

Task Seconds(EventLog* log, float seconds, bool realtime) {
    if (realtime)
        co_await WaitSecondsRealtime(seconds);
    else
        co_await WaitSeconds(seconds);
    log->Add("resumed" + Frame());
}

// The flag comes as a pointer because the test changes it while the task is waiting; it must
// outlive the task.
Task Until(EventLog* log, const bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    log->Add("until" + Frame());
}

Task While(EventLog* log, const bool* flag) {
    co_await WaitWhile([flag] { return *flag; });
    log->Add("while" + Frame());
}

// WaitFor asks for no base class here: a type with IsDone() is enough.
struct FakeOperation {
    bool done = false;
    bool IsDone() const { return done; }
};

Task ForOperation(EventLog* log, const FakeOperation* op) {
    // The test sets `done` after the wait has begun, so the wait has to look at the original
    // object and not at a copy.
    co_await WaitFor(*op);
    log->Add("op" + Frame());
}

// Counts how often its condition is asked.
struct CountingOperation {
    int* count;
    // The count sits behind a pointer, so this const method can raise it. It always answers false,
    // which keeps the task waiting until something else ends it.
    bool IsDone() const {
        ++*count;
        return false;
    }
};

Task ForCounting(const CountingOperation* op) { co_await WaitFor(*op); }

// Takes a shared_ptr by value, so the operation stays alive in the coroutine's frame while it is
// awaited and when it is read afterwards.
Task ForShared(EventLog* log, std::shared_ptr<AsyncOperation> op) {
    co_await WaitFor(op);
    log->Add("loaded" + Frame() + (op->isDone() ? " done" : " pending"));
}

// Fails after a wait, so the exception is thrown in a later frame than the one that started the
// task.
Task Inner(EventLog* log, bool fail) {
    log->Add("inner.begin" + Frame());
    co_await NextFrame();
    if (fail) throw std::runtime_error("inner failed");
    log->Add("inner.end" + Frame());
}

Task Outer(EventLog* log, bool fail) {
    log->Add("outer.begin" + Frame());
    try {
        // The inner task's exception comes out of this co_await, where an ordinary try block can
        // catch it.
        co_await Inner(log, fail);
    } catch (const std::exception& e) {
        log->Add(std::string("caught ") + e.what() + Frame());
    }
    log->Add("outer.end" + Frame());
}

Task Throws(EventLog* log) {
    co_await NextFrame();
    log->Add("throwing" + Frame());
    throw std::runtime_error("boom");
}

// The handle comes through a pointer because it is assigned only when StartTask returns, after the
// task has run to its first wait. Stopping a running task does not cut it off at once: it goes on
// to its next wait and is not resumed from there.
Task StopsItself(EventLog* log, TaskHandle* self, std::shared_ptr<int> token) {
    std::shared_ptr<int> local = token;
    co_await NextFrame();
    StopTask(*self);
    log->Add("stopping" + Frame());
    co_await NextFrame();
    log->Add("never");
}

Task StartsAnother(EventLog* log, Component* owner) {
    co_await NextFrame();
    log->Add("parent" + Frame());
    // Runs while the scheduler is resuming tasks, so a new task joins in the middle of that pass.
    StartTask(owner, Steps(log, "child", 1));
}

class FrameTaskTest : public ::testing::Test {
protected:
    EventLog log;
    EngineScope scope;
    Recorder* owner = nullptr;

    // Leaves the owner's wake-up lines in the log, which is why tests that compare the whole log
    // call Take first.
    void SetUp() override { owner = GameObject::Create("Owner")->AddComponent<Recorder>("r", &log); }
    // Only what the tasks wrote (drops the recorder's own lines).
    std::vector<std::string> TaskLines() {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so "r.Update" is
        // dropped while "resumed@3" is kept.
        for (auto& line : log.Take())
            if (line.rfind("r.", 0) != 0) out.push_back(line);
        return out;
    }
};

TEST_F(FrameTaskTest, StartRunsToTheFirstWaitAndNextFrameResumesAfterUpdate) {
    log.Take();
    TaskHandle h = StartTask(owner, Steps(&log, "t", 2));
    // The first line is there before any frame has run: StartTask itself runs the task up to its
    // first wait.
    EXPECT_THAT(log.Take(), ElementsAre("t0@0"));
    EXPECT_TRUE(h.IsRunning());

    Loop::Step(kFrame);
    // The resumed line falls between Update and LateUpdate, which fixes the place of NextFrame in
    // the frame.
    EXPECT_THAT(log.Take(), ElementsAre("r.Start", "r.FixedUpdate", "r.Update", "t1@1", "r.LateUpdate"));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("t.done@2"));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
}

TEST_F(FrameTaskTest, TaskStartedDuringUpdateResumesOnTheNextFrame) {
    owner->onUpdate = [this](Recorder* self) {
        self->onUpdate = nullptr;
        StartTask(self, Steps(&log, "u", 1));
    };
    Loop::Step(kFrame);
    // The task begins waiting in frame 1's Update. The resuming pass of that same frame is still
    // ahead, yet it must leave this wait alone.
    EXPECT_THAT(TaskLines(), ElementsAre("u0@1"));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("u.done@2"));
}

TEST_F(FrameTaskTest, EndOfFrameResumesAfterLateUpdateAndRendering) {
    Loop::AddHook(LoopPhase::Render, [this] { log.Add("render"); });
    // Uses up the first frame with its Start line, so the frames under test are 2 and 3.
    Loop::Step(kFrame);
    log.Take();
    owner->onUpdate = [this](Recorder* self) {
        self->onUpdate = nullptr;
        StartTask(self, EndOfFrames(&log));
    };
    Loop::Step(kFrame);
    // An EndOfFrame wait begun during Update resumes in the same frame, unlike NextFrame, but only
    // after the Render hook.
    EXPECT_THAT(log.Take(), ElementsAre("r.FixedUpdate", "r.Update", "a@2", "r.LateUpdate", "render", "b@2"));
    Loop::Step(kFrame);
    EXPECT_THAT(log.Take(), ElementsAre("r.FixedUpdate", "r.Update", "r.LateUpdate", "render", "c@3"));
}

struct SecondsCase {
    float seconds;
    bool realtime;
    int expectedFrame;
};

class WaitSecondsTest : public ::testing::TestWithParam<SecondsCase> {
protected:
    EventLog log;
    EngineScope scope;
};

TEST_P(WaitSecondsTest, ResumesInTheFirstFrameAtOrPastTheTime) {
    const SecondsCase& c = GetParam();
    Time::SetTimeScale(0.5f); // 0.25 s frames: 0.125 s of game time each
    StartTask(nullptr, Seconds(&log, c.seconds, c.realtime));
    // Twelve frames reach past the longest wait of eight, and the exact match below also shows
    // that the task resumes just once.
    for (int i = 0; i < 12; ++i) Loop::Step(0.25f);
    EXPECT_THAT(log.Take(), ElementsAre("resumed@" + std::to_string(c.expectedFrame)));
}

// Game time: 1.0 / 0.125 gives frame 8, and 0.3 / 0.125 is 2.4, so frame 3. Real time ignores the
// scale: 1.0 / 0.25 gives frame 4. A wait of zero seconds still takes one frame.
INSTANTIATE_TEST_SUITE_P(Waits, WaitSecondsTest,
                         ::testing::Values(SecondsCase{1.0f, false, 8}, SecondsCase{1.0f, true, 4},
                                           SecondsCase{0.3f, false, 3}, SecondsCase{0.0f, false, 1},
                                           SecondsCase{0.0f, true, 1}));

TEST_F(FrameTaskTest, FiftyFramesOfTwentyMillisecondsMakeOneSecond) {
    StartTask(owner, Seconds(&log, 1.0f, false));
    Loop::StepFrames(50, 0.02f);
    // 0.02 has no exact float form, so this guards against rounding in the summed time that would
    // delay the resume to frame 51.
    EXPECT_THAT(TaskLines(), ElementsAre("resumed@50"));
}

TEST_F(FrameTaskTest, ConditionsAreCheckedFromTheNextFrameAfterUpdate) {
    bool flag = true;
    StartTask(owner, Until(&log, &flag)); // already true, still waits for a frame
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("until@1"));

    bool busy = true;
    StartTask(owner, While(&log, &busy));
    flag = false;
    StartTask(owner, Until(&log, &flag));
    Loop::StepFrames(2, kFrame);
    EXPECT_THAT(TaskLines(), IsEmpty());
    // Frames 1 to 3 have run. The hook changes both conditions in the Update of frame 4, and the
    // check after Update sees them in that same frame.
    owner->onUpdate = [&](Recorder* self) {
        if (Time::frameCount() == 4) {
            flag = true;
            busy = false;
            self->onUpdate = nullptr;
        }
    };
    Loop::StepFrames(2, kFrame);
    // Both resume together, in the order in which they were started.
    EXPECT_THAT(TaskLines(), ElementsAre("while@4", "until@4"));
}

TEST_F(FrameTaskTest, WaitForAnOperation) {
    FakeOperation op;
    StartTask(owner, ForOperation(&log, &op));
    Loop::StepFrames(3, kFrame);
    EXPECT_THAT(TaskLines(), IsEmpty());
    op.done = true;
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("op@4"));

    std::shared_ptr<AsyncOperation> load = SceneManager::LoadSceneAsync("Next", LoadSceneMode::Additive);
    ASSERT_NE(load, nullptr);
    StartTask(nullptr, ForShared(&log, load));
    Loop::StepFrames(3, kFrame);
    // Four frames had passed when the load was requested. The task resumes at frame 6 and finds
    // the operation done.
    EXPECT_THAT(TaskLines(), ElementsAre("loaded@6 done"));
}

TEST_F(FrameTaskTest, StoppedTaskIsDestroyedAndNeverResumes) {
    auto token = std::make_shared<int>(0);
    TaskHandle h = StartTask(owner, HoldForever(token, &log));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("tick@1"));
    EXPECT_EQ(token.use_count(), 3); // the parameter and the local in the frame

    StopTask(h);
    // The count drops inside StopTask, so the coroutine's frame and its locals are destroyed at
    // once and not at the next step.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(h.IsRunning());
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), IsEmpty());
    StopTask(h); // a second stop is harmless
}

TEST_F(FrameTaskTest, StopAllTasksOfAnOwnerLeavesOthers) {
    auto mine = std::make_shared<int>(0);
    auto free = std::make_shared<int>(0);
    StartTask(owner, HoldForever(mine, &log));
    StartTask(owner, HoldForever(mine, &log));
    StartTask(nullptr, HoldForever(free, &log));
    StopAllTasks(owner);
    EXPECT_EQ(mine.use_count(), 1);
    // The task without an owner is untouched: the test, the parameter and the local still hold its
    // token.
    EXPECT_EQ(free.use_count(), 3);
}

TEST_F(FrameTaskTest, TasksEndWhenTheOwnerIsDestroyedAtTheEndOfTheFrame) {
    auto token = std::make_shared<int>(0);
    StartTask(owner, HoldForever(token, &log));
    Object::Destroy(owner->gameObject());
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("tick@1")); // the owner lived through this frame
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(FrameTaskTest, TasksEndAtOnceWhenTheOwnerIsDestroyedImmediately) {
    auto token = std::make_shared<int>(0);
    StartTask(owner, HoldForever(token, &log));
    Object::DestroyImmediate(owner);
    // No frame is needed here; the destruction of the component takes its tasks along.
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(FrameTaskTest, DeactivatingTheOwnerStopsItsTasksButDisablingDoesNot) {
    auto token = std::make_shared<int>(0);
    StartTask(owner, HoldForever(token, &log));
    // Disabling the component leaves its task running, as the tick below shows.
    owner->SetEnabled(false);
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("tick@1"));

    GameObject* parent = GameObject::Create("Parent");
    owner->transform()->SetParent(parent->transform());
    // The owner goes inactive through its parent, which stops the task just as well. Activating
    // the parent again does not bring the task back.
    parent->SetActive(false);
    EXPECT_EQ(token.use_count(), 1);
    parent->SetActive(true);
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), IsEmpty());
}

TEST_F(FrameTaskTest, InactiveOwnerCannotStartATask) {
    owner->gameObject()->SetActive(false);
    auto token = std::make_shared<int>(0);
    LogCapture capture;
    TaskHandle h = StartTask(owner, HoldForever(token, &log));
    EXPECT_FALSE(h);
    // The refused coroutine is destroyed, not leaked: its frame has already given up the token.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_TRUE(capture.Contains("Cannot start a frame task on Owner (Test.Recorder)"));
}

TEST_F(FrameTaskTest, TasksResumeInTheOrderTheyBeganWaiting) {
    StartTask(owner, Steps(&log, "b", 3)); // begins first, but waits again every frame
    // 0.05 s needs three frames of 0.02 s, as two give just 0.04 s.
    StartTask(owner, Seconds(&log, 0.05f, false));
    log.Take();
    Loop::StepFrames(3, kFrame);
    // At frame 3 the seconds wait dates from frame 0 and b's wait from frame 2.
    EXPECT_THAT(TaskLines(), ElementsAre("b1@1", "b2@2", "resumed@3", "b.done@3"));

    StartTask(owner, Steps(&log, "x", 1));
    StartTask(owner, Steps(&log, "y", 1));
    StartTask(owner, Steps(&log, "z", 1));
    log.Take();
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("x.done@4", "y.done@4", "z.done@4"));
}

TEST_F(FrameTaskTest, TaskStartedWhileTasksResumeWaitsForALaterFrame) {
    StartTask(owner, StartsAnother(&log, owner));
    Loop::Step(kFrame);
    // The child runs to its first wait inside the parent's turn, but the pass under way must not
    // resume it as well.
    EXPECT_THAT(TaskLines(), ElementsAre("parent@1", "child0@1"));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("child.done@2"));
}

TEST_F(FrameTaskTest, AwaitedTaskRunsInsideTheAwaitingOne) {
    StartTask(owner, Outer(&log, false));
    EXPECT_THAT(TaskLines(), ElementsAre("outer.begin@0", "inner.begin@0"));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("inner.end@1", "outer.end@1"));

    StartTask(owner, Outer(&log, true));
    Loop::Step(kFrame);
    // The second run starts between frames, when the counter still reads 1. The inner failure one
    // frame later is caught, and the outer task then ends normally.
    EXPECT_THAT(TaskLines(), ElementsAre("outer.begin@1", "inner.begin@1", "caught inner failed@2", "outer.end@2"));
}

TEST_F(FrameTaskTest, UncaughtExceptionEndsTheTaskWithALogLine) {
    LogCapture capture;
    TaskHandle h = StartTask(owner, Throws(&log));
    Loop::Step(kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("throwing@1"));
    EXPECT_FALSE(h.IsRunning());
    // The message names the owner, so the source of a failed task can be found.
    EXPECT_TRUE(capture.Contains("Exception in a frame task of Owner (Test.Recorder): boom"));
}

TEST_F(FrameTaskTest, TaskMayStopItself) {
    auto token = std::make_shared<int>(0);
    TaskHandle h;
    h = StartTask(owner, StopsItself(&log, &h, token));
    // The second frame would write "never" if the stopped task were resumed.
    Loop::StepFrames(2, kFrame);
    EXPECT_THAT(TaskLines(), ElementsAre("stopping@1"));
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(FrameTaskTest, ConditionOfADestroyedOwnerIsNotAsked) {
    int asked = 0;
    CountingOperation op{&asked};
    StartTask(owner, ForCounting(&op));
    Loop::Step(kFrame);
    EXPECT_EQ(asked, 1);
    Object::DestroyImmediate(owner->gameObject());
    Loop::Step(kFrame);
    // The count stays at 1: the pending condition is dropped together with its owner. That matters
    // where a condition reads data belonging to the owner.
    EXPECT_EQ(asked, 1);
}

TEST_F(FrameTaskTest, EngineResetEndsEveryTask) {
    auto token = std::make_shared<int>(0);
    StartTask(owner, HoldForever(token, &log));
    // One task has an owner and one has none, so the reset cannot rely on the destruction of
    // objects to end them all.
    StartTask(nullptr, HoldForever(token, &log));
    Engine::Reset();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
}

} // namespace
