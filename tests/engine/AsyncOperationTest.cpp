/*
 * Checks how tracked operations advance with the frame loop. A test hands an operation to Track
 * and steps the loop, which calls Advance once per frame until it returns true or throws.
 * Progress, completion callbacks and the call count are then read from outside, and an engine
 * reset must make the tracker let go of the operation.
 */
#include "engine/core/AsyncOperation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"

using namespace engine;

namespace {

// Finishes after a number of frames, counting its progress up.
class CountdownOperation : public AsyncOperation {
public:
    explicit CountdownOperation(int frames) : mTotal(frames) {}
    int advanced = 0;

protected:
    bool Advance() override {
        ++advanced;
        // With a total of 3 the progress reads 1/3, 2/3 and 1, and the third call returns true.
        // The total must be above zero for this division.
        SetProgress(static_cast<float>(advanced) / static_cast<float>(mTotal));
        return advanced >= mTotal;
    }

private:
    int mTotal;
};

class FailingOperation : public AsyncOperation {
protected:
    bool Advance() override { throw std::runtime_error("disk gone"); }
};

class AsyncOperationTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(AsyncOperationTest, TrackedOperationsAdvanceOncePerFrameUntilDone) {
    auto op = std::make_shared<CountdownOperation>(3);
    int completions = 0;
    op->AddCompleted([&](AsyncOperation&) { ++completions; });
    AsyncOperation::Track(op);
    Loop::Step(0.02f);
    EXPECT_FLOAT_EQ(op->progress(), 1.0f / 3);
    EXPECT_FALSE(op->IsDone());
    Loop::StepFrames(2, 0.02f);
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(completions, 1);
    Loop::StepFrames(2, 0.02f);
    // Five frames have run by now, but Advance was last called in the third.
    EXPECT_EQ(op->advanced, 3);

    int late = 0;
    op->AddCompleted([&](AsyncOperation&) { ++late; }); // already done: runs at once
    EXPECT_EQ(late, 1);
}

TEST_F(AsyncOperationTest, FailingOperationIsLoggedAndEnds) {
    LogCapture capture;
    auto op = std::make_shared<FailingOperation>();
    AsyncOperation::Track(op);
    Loop::Step(0.02f);
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(capture.Contains("disk gone"));
}

TEST_F(AsyncOperationTest, ResetForgetsTrackedOperations) {
    auto op = std::make_shared<CountdownOperation>(2);
    AsyncOperation::Track(op);
    Engine::Reset();
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(op->advanced, 0);
    // The test's own pointer is the last one left, so the reset released the tracker's share.
    EXPECT_EQ(op.use_count(), 1);
}

} // namespace
