#pragma once
// Worker threads for drawing unit shapes. Threads are made on demand up to maxThreads; surplus work
// waits in a queue served last-in first-out. One lock guards the queue and every thread's action.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fog/FogOfWarTypes.h"

namespace FoW {

class FogOfWarThreadPool;

class FogOfWarThread {
public:
    // Starts the system thread at once, with `action` as its first work.
    FogOfWarThread(FogOfWarThreadPool& pool, std::function<void()> action);
    // Asks the thread to stop and waits for it.
    ~FogOfWarThread();
    FogOfWarThread(const FogOfWarThread&) = delete;
    FogOfWarThread& operator=(const FogOfWarThread&) = delete;

    FogOfWarThreadState state() const { return _state.load(); }
    FogOfWarThreadPool& threadPool() const { return _threadPool; }
    // Whether it holds an action (running or about to run).
    bool hasAction() const;
    // Gives the thread an action; one that still has one keeps it and a warning is logged.
    void Run(std::function<void()> action);
    // Running -> Stopping; the thread ends after its current action.
    void Stop();

private:
    friend class FogOfWarThreadPool;
    void Loop();

    FogOfWarThreadPool& _threadPool;
    std::atomic<FogOfWarThreadState> _state{FogOfWarThreadState::Running};
    std::function<void()> action; // guarded by the pool's queue lock
    std::thread _thread;
};

class FogOfWarThreadPool {
public:
    static constexpr int sleepTime = 1; // milliseconds an idle thread sleeps

    FogOfWarThreadPool() = default;
    // Stops every thread and waits for them.
    ~FogOfWarThreadPool();
    FogOfWarThreadPool(const FogOfWarThreadPool&) = delete;
    FogOfWarThreadPool& operator=(const FogOfWarThreadPool&) = delete;

    int maxThreads = 2;

    int threadCount() const { return static_cast<int>(_threads.size()); }
    const std::vector<std::unique_ptr<FogOfWarThread>>& threads() const { return _threads; }
    int queuedCount() const;

    // Main thread: a new thread while there are fewer than maxThreads, else into the queue.
    void Run(std::function<void()> action);
    // Drops stopped threads and stops those beyond maxThreads, when there are too many.
    void Clean();
    void StopAllThreads();
    // The queue is empty and no thread holds an action.
    bool hasAllFinished() const;
    void WaitUntilFinished() const;

    // Worker side: gives `thread` the last queued action; false when the queue is empty.
    bool RequestNewAction(FogOfWarThread& thread);

private:
    friend class FogOfWarThread;

    std::vector<std::unique_ptr<FogOfWarThread>> _threads;
    std::vector<std::function<void()>> _actionQueue;
    mutable std::mutex _queueLock;
};

} // namespace FoW
