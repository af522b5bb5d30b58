#pragma once
// The frame loop. Step(dt) runs one frame, in this order:
//   1. time advances (frameCount, deltaTime = dt * timeScale, unscaled time += dt)
//   2. the engine parts' frame start (input takes the events injected since the last frame),
//      then the Input hooks
//   3. asynchronous operations advance (scene loads complete here)
//   4. Start for components enabled before this frame that have not started
//   5. physics steps (0..n): FixedUpdate, then the FixedStep hooks, per step
//   6. Update of every active, enabled, started component, in the order they were added
//   7. frame tasks due after Update (next frame, seconds, conditions, operations)
//   8. AfterUpdate hooks, then LateUpdate of every component
//   9. Render hooks (cameras), in their order
//  10. end-of-frame tasks, then EndOfFrame hooks
//  11. pending destroys that are due; destroyed objects are freed
//  12. a quit request raises the quit notification (once)
// Components added during a frame get Start on the next one. Main thread only.
#include <cstdint>
#include <functional>

namespace engine {

enum class LoopPhase { Input, FixedStep, AfterUpdate, Render, EndOfFrame };

class Loop {
public:
    static void Step(float dt);
    // Steps `count` frames of `dt` each (tests, scripted runs).
    static void StepFrames(int count, float dt);
    // The program's loop: steps with the measured frame time and sleeps to hold `fps` (when <= 0,
    // Application::targetFrameRate, or 30 if that is not set) until the stop condition answers true
    // or a quit is requested. Tests step the loop themselves.
    static void Run(int fps, std::function<bool()> stopCondition = {});

    // Adds a callback to a phase of every frame; hooks of a phase run by ascending order, then by
    // when they were added. Returns a token for RemoveHook. A hook may remove itself.
    static uint64_t AddHook(LoopPhase phase, std::function<void()> hook, int order = 0);
    static void RemoveHook(uint64_t token);

    // Inside Step (between its start and its end).
    static bool InFrame();
    // Drops every hook (Engine::Reset).
    static void Reset();
};

} // namespace engine
