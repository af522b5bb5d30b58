#pragma once
// The engine's parts above core (input, io) join the frame loop, the application's quit and pause,
// and Engine::Reset through these hooks, so core never names them. A part registers itself on its
// first use (its state accessor calls Register): no caller needs a set-up step, and nothing rests on
// static initialisers, which the linker may drop from a static library. A part never used has
// nothing to reset, to take in at a frame's start or to save.

namespace engine {

struct Subsystem {
    const char* name;               // a literal, unique; a second registration under it is ignored
    void (*reset)() = nullptr;      // Engine::Reset, after core's own state
    void (*frameStart)() = nullptr; // Loop::Step, after time advances, before the Input hooks
    void (*flush)() = nullptr;      // the program may end: at quit, after the quitting callbacks,
                                    // and when it goes to the background, after OnApplicationPause
};

class Subsystems {
public:
    // Adds a part for the rest of the process (Engine::Reset keeps it). Any thread.
    static void Register(const Subsystem& part);

    // Run that hook of every part, in the order they registered; a part registered meanwhile
    // waits for the next run. An exception from a hook is logged and the others still run.
    // Main thread only.
    static void Reset();
    static void FrameStart();
    static void Flush();
};

} // namespace engine
