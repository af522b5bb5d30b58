#pragma once
// Frame time as the loop keeps it. Game time advances by dt * timeScale per frame; unscaled time and
// realtimeSinceStartup by dt. The loop is deterministic: "real" time is the sum of the frame times it
// was stepped with (the program steps it with measured time). Main thread only.

namespace engine {

class Time {
public:
    // Game seconds of this frame; inside FixedUpdate the fixed time step.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time() { return static_cast<float>(timeAsDouble()); }
    static double timeAsDouble();
    static float unscaledTime() { return static_cast<float>(unscaledTimeAsDouble()); }
    static double unscaledTimeAsDouble();
    static float realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
    static double realtimeSinceStartupAsDouble();
    // Frames begun so far; 1 during the first frame.
    static int frameCount();

    static float timeScale();
    // Negative values are logged and taken as 0 (paused game time).
    static void SetTimeScale(float value);

    // Physics step: fixed game seconds per FixedUpdate (default 0.02).
    static float fixedDeltaTime();
    // Non-positive values are logged and ignored.
    static void SetFixedDeltaTime(float value);
    // Game time reached by the physics steps.
    static float fixedTime();
    // At most this many physics steps run in one frame; a longer backlog is dropped (default 16).
    static int maximumFixedSteps();
    static void SetMaximumFixedSteps(int value);
    static bool inFixedTimeStep();

    // Loop only: a new frame of `dt` real seconds begins.
    static void BeginFrame(float dt);
    // Loop only: takes one physics step if one is due; false when none is.
    static bool BeginFixedStep(int stepsThisFrame);
    static void EndFixedStep();
    static void Reset();
};

} // namespace engine
