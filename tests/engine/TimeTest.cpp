/*
 * Checks the clock's defaults, its limits on bad input, how fixed time follows frame time, and the
 * return to zero on reset. Time is static and moves forward through Loop steps, so each test gets
 * its own EngineScope.
 */
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"

using namespace engine;

namespace {

class TimeTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(TimeTest, StartsAtZeroWithDefaultSettings) {
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_FLOAT_EQ(Time::time(), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
    EXPECT_FALSE(Time::inFixedTimeStep());
}

TEST_F(TimeTest, BadSettingsAreLoggedAndNotTaken) {
    LogCapture capture;
    // A negative scale becomes 0, while the two settings below keep their former values. Each bad
    // call logs one line, hence three.
    Time::SetTimeScale(-1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    Time::SetFixedDeltaTime(0);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
    Time::SetMaximumFixedSteps(0);
    EXPECT_EQ(Time::maximumFixedSteps(), 16);
    EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST_F(TimeTest, FixedTimeTracksThePhysicsSteps) {
    Time::SetFixedDeltaTime(0.05f);
    Loop::StepFrames(3, 0.04f); // 0.12 s: two steps
    // Steps fall due at 0.05 and 0.10; the remaining 0.02 s waits for a later frame.
    EXPECT_NEAR(Time::fixedTime(), 0.10f, 1e-5);
    Time::SetMaximumFixedSteps(2);
    Loop::Step(1.0f); // far behind: two steps, then the backlog is dropped
    // Two steps alone would take fixed time to just 0.20, so a gap within one step shows that the
    // backlog was skipped, not kept.
    EXPECT_NEAR(Time::time() - Time::fixedTime(), 0.0f, 0.05f);
}

TEST_F(TimeTest, NegativeOrBrokenFrameTimesCountAsZero) {
    // The frame still counts, though no time passes.
    Loop::Step(-1.0f);
    Loop::Step(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Time::frameCount(), 2);
    EXPECT_FLOAT_EQ(Time::time(), 0);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0);
}

TEST_F(TimeTest, ResetReturnsToTheStart) {
    Time::SetTimeScale(3);
    Loop::StepFrames(2, 0.1f);
    Engine::Reset();
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_FLOAT_EQ(Time::time(), 0);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

} // namespace
