#pragma once
// The running application: quit requests and their notification, pause, frame rate. Main thread only.
#include <cstdint>
#include <functional>

namespace engine {

class Application {
public:
    // Asks the program to end: Loop::Run stops after the current frame, and the quit notification
    // (every component's OnApplicationQuit, then the quitting callbacks, then the engine's parts
    // flush: the settings store saves its unsaved changes) is raised once, at the end of that frame.
    static void Quit();
    static bool isQuitRequested();
    static bool isPlaying() { return true; }
    // The quit notification, if a quit was requested and it has not run yet (the loop calls it).
    static void RaiseQuitIfRequested();

    static uint64_t AddQuitting(std::function<void()> callback);
    static void RemoveQuitting(uint64_t token);

    // The program went to the background or came back: components get OnApplicationPause; going to
    // the background then flushes the engine's parts (the settings store saves its unsaved changes).
    static void SetPaused(bool paused);
    static bool isPaused();

    // -1: the platform's default; Loop::Run uses it when given no rate.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    static void Reset();
};

} // namespace engine
