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

// Bytes kept between data that different threads write, so that one thread's writes never take
// the cache line another is reading (two lines: processors fetch lines in pairs).
inline constexpr size_t kFogCacheLine = 128;

// The queue's lock. Its holders only move a work item in or out, so a waiter spins briefly (and then
// yields) instead of going to sleep in the kernel: with several workers taking items of a fraction of
// a microsecond each, a sleeping lock spends more time waking threads than the work takes.
class FogOfWarQueueLock {
public:
    void lock() {
        for (int spins = 0;;) {
            if (!bHeld.exchange(true, std::memory_order_acquire)) return;
            while (bHeld.load(std::memory_order_relaxed)) {
                if (++spins < 64)
                    Pause();
                else
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { bHeld.store(false, std::memory_order_release); }

private:
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<bool> bHeld{false};
};

// Each thread's record sits on lines of its own: its worker writes `action` once per work item.
class alignas(kFogCacheLine) FogOfWarThread {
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
    // RequestNewAction with the queue's lock already held.
    bool TakeLastLocked(FogOfWarThread& thread);

    std::vector<std::unique_ptr<FogOfWarThread>> _threads;
    // The queue and its lock, which every worker writes per work item, on lines of their own, apart
    // from the fields above and from whatever lies next to the pool (the drawer the work reads).
    struct alignas(kFogCacheLine) Queue {
        std::vector<std::function<void()>> actions;
        FogOfWarQueueLock lock;
    };
    mutable Queue _queue; // padded to whole lines, so the pool's size and alignment keep others off
};

} // namespace FoW
