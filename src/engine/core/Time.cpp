/*
 * Advances the game and real clocks by the frame times passed in and works out which fixed steps
 * are due. BeginFrame adds scaled time to a backlog; BeginFixedStep, called with the number of
 * steps already taken this frame, uses it up one step at a time until it returns false.
 * EndFixedStep must follow each true result, because deltaTime and timeAsDouble give fixed values
 * while a step is open.
 */
#include "engine/core/Time.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {
struct TimeState {
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double time = 0;
    double unscaledTime = 0;
    int frameCount = 0;
    double timeScale = 1;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    double fixedBacklog = 0; // game time not yet covered by physics steps
    int maximumFixedSteps = 16;
    bool inFixedStep = false;
};
TimeState gTime;

// Frame times arrive as floats (0.02f is not 0.02); sums of them are compared with this slack so
// 50 frames of 0.02 make one second.
constexpr double kSlack = 1e-6;
} // namespace

float Time::deltaTime() { return gTime.inFixedStep ? gTime.fixedDeltaTime : static_cast<float>(gTime.deltaTime); }
float Time::unscaledDeltaTime() { return static_cast<float>(gTime.unscaledDeltaTime); }
double Time::timeAsDouble() { return gTime.inFixedStep ? gTime.fixedTime : gTime.time; }
double Time::unscaledTimeAsDouble() { return gTime.unscaledTime; }
double Time::realtimeSinceStartupAsDouble() { return gTime.unscaledTime; }
int Time::frameCount() { return gTime.frameCount; }
float Time::timeScale() { return static_cast<float>(gTime.timeScale); }

void Time::SetTimeScale(float value) {
    // The negated comparison also catches NaN, which then becomes 0 like a negative value.
    if (!(value >= 0)) {
        Log::Error("Time.timeScale must not be negative: " + std::to_string(value));
        value = 0;
    }
    gTime.timeScale = value;
}

float Time::fixedDeltaTime() { return gTime.fixedDeltaTime; }

void Time::SetFixedDeltaTime(float value) {
    // A zero step would be due at any backlog and would turn the fmod in BeginFixedStep into NaN.
    if (!(value > 0)) {
        Log::Error("Time.fixedDeltaTime must be positive: " + std::to_string(value));
        return;
    }
    gTime.fixedDeltaTime = value;
}

float Time::fixedTime() { return static_cast<float>(gTime.fixedTime); }
int Time::maximumFixedSteps() { return gTime.maximumFixedSteps; }

void Time::SetMaximumFixedSteps(int value) {
    if (value < 1) {
        Log::Error("Time.maximumFixedSteps must be at least 1: " + std::to_string(value));
        return;
    }
    gTime.maximumFixedSteps = value;
}

bool Time::inFixedTimeStep() { return gTime.inFixedStep; }

void Time::BeginFrame(float dt) {
    if (!(dt >= 0) || std::isinf(dt)) dt = 0; // a bad clock reading must not poison every later time
    gTime.frameCount++;
    gTime.unscaledDeltaTime = dt;
    gTime.deltaTime = static_cast<double>(dt) * gTime.timeScale;
    gTime.unscaledTime += dt;
    gTime.time += gTime.deltaTime;
    gTime.fixedBacklog += gTime.deltaTime;
}

bool Time::BeginFixedStep(int stepsThisFrame) {
    double step = gTime.fixedDeltaTime;
    // With a step of 0.02, a backlog of 0.0199995 is already due, since the slack lifts it to
    // 0.0200005.
    if (gTime.fixedBacklog + kSlack < step) return false;
    if (stepsThisFrame >= gTime.maximumFixedSteps) {
        // Too far behind (a long frame): drop the whole steps, keep the fraction.
        gTime.fixedBacklog = std::fmod(gTime.fixedBacklog, step);
        // Rounding can leave fmod just short of a whole step; that remainder would count as due
        // again, so it is dropped too.
        if (gTime.fixedBacklog + kSlack >= step) gTime.fixedBacklog = 0;
        // Fixed time jumps over the dropped steps: at game time 1.0 with a backlog of 0.05 and a
        // step of 0.02, 0.01 is kept and fixed time becomes 0.99.
        gTime.fixedTime = gTime.time - gTime.fixedBacklog;
        return false;
    }
    gTime.fixedBacklog -= step;
    // A step let through by the slack can take slightly more than the backlog held.
    if (gTime.fixedBacklog < 0) gTime.fixedBacklog = 0;
    gTime.fixedTime += step;
    gTime.inFixedStep = true;
    return true;
}

void Time::EndFixedStep() { gTime.inFixedStep = false; }

void Time::Reset() { gTime = TimeState{}; }

} // namespace engine
