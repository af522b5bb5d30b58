/*
 * Keeps the program's quit, pause and frame-rate state and passes quit and pause changes on to
 * components and subsystems. Quit merely sets a flag; the handlers run when RaiseQuitIfRequested
 * is next called. The shared state has no lock, so calls must not overlap between threads.
 */
#include "engine/core/Application.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Subsystems.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct AppState {
    bool bQuitRequested = false;
    bool bQuitRaised = false;
    bool bPaused = false;
    int targetFrameRate = -1;
    std::vector<std::pair<uint64_t, std::function<void()>>> tQuitting;
    uint64_t nextToken = 1;
};

// Built on first use, so it is ready even for code that runs during static initialization.
AppState& State() {
    static AppState state;
    return state;
}
} // namespace

void Application::Quit() { State().bQuitRequested = true; }
bool Application::isQuitRequested() { return State().bQuitRequested; }

void Application::RaiseQuitIfRequested() {
    AppState& s = State();
    if (!s.bQuitRequested || s.bQuitRaised) return;
    // Set before the handlers run, so a handler that calls back into this function returns at once
    // and the sequence runs once.
    s.bQuitRaised = true;
    World::CallOnAll(&ComponentEvents::OnApplicationQuit);
    // The loop runs over a copy because a callback may add or remove others. One removed during
    // the loop still runs, and one added does not.
    auto callbacks = s.tQuitting;
    for (auto& [token, callback] : callbacks) {
        try {
            callback();
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in a quitting callback: ") + e.what());
        }
    }
    // Last, so what the quit handlers changed is kept too (the settings store saves here).
    Subsystems::Flush();
}

uint64_t Application::AddQuitting(std::function<void()> callback) {
    uint64_t token = State().nextToken++;
    State().tQuitting.emplace_back(token, std::move(callback));
    return token;
}

void Application::RemoveQuitting(uint64_t token) {
    auto& list = State().tQuitting;
    list.erase(std::remove_if(list.begin(), list.end(), [token](const auto& e) { return e.first == token; }),
               list.end());
}

void Application::SetPaused(bool paused) {
    // Handlers hear only real changes. The new value is stored before they run, so isPaused
    // already agrees with the event.
    if (State().bPaused == paused) return;
    State().bPaused = paused;
    if (paused) {
        World::CallOnAll([](Component* c) { ComponentEvents::OnApplicationPause(c, true); });
        // A paused program may be ended by the system without a quit.
        Subsystems::Flush();
    } else {
        World::CallOnAll([](Component* c) { ComponentEvents::OnApplicationPause(c, false); });
    }
}

bool Application::isPaused() { return State().bPaused; }
int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }

// The token counter survives the reset: if 3 was the last token given out, the next is 4, so a
// stale token cannot remove a newer callback.
void Application::Reset() {
    uint64_t next = State().nextToken;
    State() = AppState{};
    State().nextToken = next;
}

} // namespace engine
