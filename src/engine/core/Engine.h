#pragma once
// The one owner of the engine's state: scenes and their objects, frame tasks, time, input, layers,
// tags, screen, application flags and loop hooks. Reset() returns all of it to a fresh start, so
// tests begin clean (EngineScope), and the program tears down with it. Main thread only.

namespace engine {

class Engine {
public:
    // Stops every frame task, destroys every scene object (their OnDisable/OnDestroy run), frees
    // them, and resets scenes, pending operations, time, layers, tags, screen, application and loop
    // hooks, then the parts above core (input, settings store, reachability) through their reset
    // hooks. Registered component types and parts stay registered.
    static void Reset();
};

// Resets the engine when made and when it goes away.
class EngineScope {
public:
    EngineScope() { Engine::Reset(); }
    ~EngineScope() { Engine::Reset(); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
};

} // namespace engine
