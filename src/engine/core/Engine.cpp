/*
 * Tears the engine's state down in a fixed order: tasks, then scene objects, then the remaining
 * parts.
 */
#include "engine/core/Engine.h"

#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

void Engine::Reset() {
    // A frame may be in the middle of running tasks and walking wait lists, which the steps below
    // would destroy under it.
    if (Loop::InFrame()) {
        Log::Error("Engine.Reset called from inside a frame; ignored");
        return;
    }
    // Tasks end before the objects do, so destructors of their locals run while those objects
    // still exist.
    TaskScheduler::StopEverything();
    World::DestroyAll();
    TaskScheduler::StopEverything(); // tasks that OnDestroy started
    AsyncOperation::ClearAll();
    SceneManager::Reset();
    Time::Reset();
    LayerMask::Reset();
    Tags::Reset();
    Screen::Reset();
    Application::Reset();
    Loop::Reset();
    Subsystems::Reset(); // input, the settings store, reachability: what has been used
}

} // namespace engine
