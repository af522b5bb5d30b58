/*
 * Drives the frame: Step advances time, then runs component events, frame tasks and registered
 * hooks in a fixed sequence, and Run repeats Step at a paced rate until told to stop. Hooks live
 * in one sorted list in a single LoopState, together with the token counter and the flag that
 * marks a running frame. Both the hook runner and the component passes work from a snapshot
 * (tokens or a count), so callbacks may add or remove entries while a pass is under way. Nothing
 * here locks.
 */
#include "engine/core/Loop.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct Hook {
    uint64_t token;
    LoopPhase phase;
    int order;
    std::function<void()> fn;
};

struct LoopState {
    std::vector<Hook> tHooks; // sorted by (phase, order, token)
    // Starts at 1, so 0 is never handed out as a token.
    uint64_t nextToken = 1;
    bool bInFrame = false;
};

LoopState& State() {
    static LoopState state;
    return state;
}

const char* PhaseName(LoopPhase phase) {
    switch (phase) {
    case LoopPhase::Input: return "Input";
    case LoopPhase::FixedStep: return "FixedStep";
    case LoopPhase::AfterUpdate: return "AfterUpdate";
    case LoopPhase::Render: return "Render";
    case LoopPhase::EndOfFrame: return "EndOfFrame";
    }
    return "?";
}

// Collects the tokens before calling anything, because a hook may change tHooks and invalidate
// iterators. A hook added to this phase while it runs therefore waits for the phase's next run. A
// std::exception from one hook is logged and the remaining hooks still run.
void RunHooks(LoopPhase phase) {
    std::vector<uint64_t> tokens;
    for (const Hook& h : State().tHooks)
        if (h.phase == phase) tokens.push_back(h.token);
    for (uint64_t token : tokens) {
        // Looked up again each time: an earlier hook may have removed this one.
        auto& hooks = State().tHooks;
        auto it = std::find_if(hooks.begin(), hooks.end(), [token](const Hook& h) { return h.token == token; });
        if (it == hooks.end()) continue;
        std::function<void()> fn = it->fn; // the hook may remove itself while it runs
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in a ") + PhaseName(phase) + " hook: " + e.what());
        }
    }
}

// Runs `call` on the first `count` components of the frame list that are enabled, active and started.
template <class Call>
void ForStarted(size_t count, Call call) {
    const auto& list = World::Behaviours();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        Component* c = list[i].Get();
        if (c && ComponentEvents::IsEnableDelivered(c) && ComponentEvents::IsStarted(c)) call(c);
    }
}
} // namespace

void Loop::Step(float dt) {
    LoopState& s = State();
    // A nested call, say from a hook or an Update, would run the phases again halfway through the
    // outer frame.
    if (s.bInFrame) {
        Log::Error("Loop.Step called from inside a frame; ignored");
        return;
    }
    s.bInFrame = true;

    Time::BeginFrame(dt);
    Subsystems::FrameStart(); // input takes the events injected since the last frame
    RunHooks(LoopPhase::Input);
    AsyncOperation::AdvanceAll();

    // Components added from here on wait for the next frame.
    const size_t count = World::BehaviourCount();
    {
        const auto& list = World::Behaviours();
        for (size_t i = 0; i < count && i < list.size(); ++i) {
            Component* c = list[i].Get();
            if (c && ComponentEvents::IsEnableDelivered(c) && !ComponentEvents::IsStarted(c)) {
                // Marked before the call, so the component already counts as started while its own
                // Start runs.
                ComponentEvents::MarkStarted(c);
                ComponentEvents::Start(c);
            }
        }
    }

    // BeginFixedStep gets the number of steps already made this frame and decides whether another
    // is due; a frame can have none.
    for (int steps = 0; Time::BeginFixedStep(steps); ++steps) {
        ForStarted(count, [](Component* c) { ComponentEvents::FixedUpdate(c); });
        RunHooks(LoopPhase::FixedStep);
        Time::EndFixedStep();
    }

    ForStarted(count, [](Component* c) { ComponentEvents::Update(c); });
    TaskScheduler::RunUpdatePhase();
    RunHooks(LoopPhase::AfterUpdate);
    ForStarted(count, [](Component* c) { ComponentEvents::LateUpdate(c); });
    RunHooks(LoopPhase::Render);
    TaskScheduler::RunEndOfFramePhase();
    RunHooks(LoopPhase::EndOfFrame);

    World::RunDueDestroys(Time::timeAsDouble());
    World::FreeBuried();
    SceneManager::FreeUnloaded();
    // Cleared before the quit is raised, so whoever handles the quit sees InFrame() false.
    s.bInFrame = false;

    Application::RaiseQuitIfRequested();
}

void Loop::StepFrames(int count, float dt) {
    for (int i = 0; i < count; ++i) Step(dt);
}

void Loop::Run(int fps, std::function<bool()> stopCondition) {
    using Clock = std::chrono::steady_clock;
    // Asked again on each use, so a changed target frame rate takes effect while the loop runs.
    // Neither source set gives 30.
    auto rate = [fps] {
        if (fps > 0) return fps;
        int target = Application::targetFrameRate();
        return target > 0 ? target : 30;
    };
    auto last = Clock::now();
    bool first = true;
    while (!Application::isQuitRequested() && !(stopCondition && stopCondition())) {
        auto start = Clock::now();
        // The first frame has no earlier start to measure from, so it gets the nominal time: 0.02
        // s at 50 fps.
        float dt = first ? 1.0f / static_cast<float>(rate()) : std::chrono::duration<float>(start - last).count();
        first = false;
        last = start;
        Step(dt);
        // The deadline counts from the frame's start, so work time is included: at 50 fps a frame
        // that took 5 ms sleeps about 15 ms. After an overlong frame the deadline has passed and
        // there is no sleep.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(1.0 / rate()));
    }
    // Covers a quit requested before the first frame or by the stop condition, when no further
    // Step would raise it.
    Application::RaiseQuitIfRequested();
}

uint64_t Loop::AddHook(LoopPhase phase, std::function<void()> hook, int order) {
    LoopState& s = State();
    uint64_t token = s.nextToken++;
    Hook h{token, phase, order, std::move(hook)};
    // Inserting at the sorted place keeps RunHooks a plain walk. With orders 0 and 5 present, a
    // new 0 lands between them, as its token is higher than the older 0's.
    auto pos = std::upper_bound(s.tHooks.begin(), s.tHooks.end(), h, [](const Hook& a, const Hook& b) {
        if (a.phase != b.phase) return a.phase < b.phase;
        if (a.order != b.order) return a.order < b.order;
        return a.token < b.token;
    });
    s.tHooks.insert(pos, std::move(h));
    return token;
}

// An unknown or already removed token changes nothing.
void Loop::RemoveHook(uint64_t token) {
    auto& hooks = State().tHooks;
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [token](const Hook& h) { return h.token == token; }),
                hooks.end());
}

bool Loop::InFrame() { return State().bInFrame; }

void Loop::Reset() {
    uint64_t next = State().nextToken; // old tokens never match new hooks
    State() = LoopState{};
    State().nextToken = next;
}

} // namespace engine
