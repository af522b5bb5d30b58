#pragma once
// Frame tasks: C++20 coroutines that wait for frames, time or operations.
//
//   Task FadeIn(Image* image) {
//       for (int i = 0; i < 10; ++i) { ...; co_await NextFrame(); }
//       co_await WaitSeconds(0.5f);
//   }
//   TaskHandle h = StartTask(this, FadeIn(image));
//
// StartTask runs the task at once up to its first wait. Waits other than EndOfFrame resume in a
// later frame, after every Update and before LateUpdate; EndOfFrame resumes at the end of the
// current frame, after rendering. Tasks whose waits are due in the same phase resume in the order
// they started waiting. A task ends when its body returns, when stopped, when its owner component
// is destroyed or its object deactivated; a stopped task's frame is destroyed (its locals' destructors
// run). A task may co_await another Task, which then runs as part of it.
//
// Lambdas that are coroutines must not capture: the captures die with the lambda object. Pass
// values as parameters. Main thread only.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Component;

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        uint64_t mTaskId = 0;                  // scheduler entry this coroutine runs under
        std::coroutine_handle<> mContinuation; // the task awaiting this one, if any
        std::exception_ptr mError;

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) const noexcept {
                std::coroutine_handle<> next = h.promise().mContinuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { mError = std::current_exception(); }
    };

    Task() = default;
    explicit Task(Handle h) : mHandle(h) {}
    Task(Task&& other) noexcept : mHandle(other.mHandle) { other.mHandle = {}; }
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool valid() const { return static_cast<bool>(mHandle); }
    bool done() const { return !mHandle || mHandle.done(); }
    Handle handle() const { return mHandle; }

    // Awaiting a task runs it inside the awaiting one; an exception it ends with is rethrown there.
    auto operator co_await() && noexcept {
        struct Awaiter {
            Handle child;
            bool await_ready() const noexcept { return !child || child.done(); }
            std::coroutine_handle<> await_suspend(Handle parent) const noexcept {
                child.promise().mTaskId = parent.promise().mTaskId;
                child.promise().mContinuation = parent;
                return child;
            }
            void await_resume() const {
                if (child && child.promise().mError) std::rethrow_exception(child.promise().mError);
            }
        };
        return Awaiter{mHandle};
    }

private:
    Handle mHandle;
};

// Waits. Each is used as `co_await NextFrame();` inside a Task.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// Game time (scaled by Time::timeScale).
struct WaitSeconds {
    explicit WaitSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// Unscaled time.
struct WaitSecondsRealtime {
    explicit WaitSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// Checked once per frame from the next frame on; resumes the first time it answers true.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

// Resumes the first time the predicate answers false.
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

template <class Op>
concept Completable = requires(const Op& op) {
    { op.IsDone() } -> std::convertible_to<bool>;
};

// Waits until an operation (download, load) reports IsDone(). The reference form needs the
// operation to outlive the wait; the shared_ptr form keeps it alive.
template <Completable Op>
WaitUntil WaitFor(const Op& op) {
    return WaitUntil([&op] { return op.IsDone(); });
}
template <Completable Op>
WaitUntil WaitFor(std::shared_ptr<Op> op) {
    return WaitUntil([op = std::move(op)] { return !op || op->IsDone(); });
}

class TaskHandle {
public:
    TaskHandle() = default;
    // Still waiting or running (not finished, stopped or ended with its owner).
    bool IsRunning() const;
    uint64_t id() const { return mId; }
    explicit operator bool() const { return mId != 0; }
    bool operator==(const TaskHandle& other) const = default;

private:
    explicit TaskHandle(uint64_t id) : mId(id) {}
    uint64_t mId = 0;
    friend class TaskScheduler;
};

// Starts `task` owned by `owner` (null: owned by nobody, ends only by itself or StopTask) and runs it
// up to its first wait. An owner that is destroyed or whose object is inactive cannot start tasks:
// logged, and an empty handle comes back.
TaskHandle StartTask(Component* owner, Task task);
// Stops a task; a task may stop itself (it ends at its next wait). Unknown handles are ignored.
void StopTask(TaskHandle handle);
void StopAllTasks(Component* owner);

// The scheduler behind the functions above; the loop drives its phases.
class TaskScheduler {
public:
    static TaskHandle Start(Component* owner, Task task);
    static void Stop(TaskHandle handle);
    static void StopAll(Component* owner);
    // Stops every task (Engine::Reset).
    static void StopEverything();
    static bool IsRunning(TaskHandle handle);
    static size_t RunningCount();

    // Resumes the waits due after Update (next frame, seconds, until/while, operations).
    static void RunUpdatePhase();
    // Resumes the end-of-frame waits.
    static void RunEndOfFramePhase();

    enum class WaitKind { NextFrame, Seconds, SecondsRealtime, Until, While, EndOfFrame };
    static void AddWait(Task::Handle h, WaitKind kind, double seconds, std::function<bool()> predicate);
};

} // namespace engine
