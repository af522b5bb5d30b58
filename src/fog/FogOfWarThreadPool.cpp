#include "fog/FogOfWarThreadPool.h"

#include <chrono>

#include "engine/core/Log.h"

namespace FoW {

FogOfWarThread::FogOfWarThread(FogOfWarThreadPool& pool, std::function<void()> firstAction)
    : _threadPool(pool), action(std::move(firstAction)) {
    _thread = std::thread([this] { Loop(); });
}

FogOfWarThread::~FogOfWarThread() {
    Stop();
    if (_thread.joinable()) _thread.join();
}

bool FogOfWarThread::hasAction() const {
    std::lock_guard lock(_threadPool._queue.lock);
    return static_cast<bool>(action);
}

void FogOfWarThread::Run(std::function<void()> newAction) {
    std::lock_guard lock(_threadPool._queue.lock);
    if (action) {
        engine::Log::Warning("FogOfWarThread is trying to start process before another ends!");
        return;
    }
    action = std::move(newAction);
}

void FogOfWarThread::Stop() {
    FogOfWarThreadState running = FogOfWarThreadState::Running;
    _state.compare_exchange_strong(running, FogOfWarThreadState::Stopping);
}

void FogOfWarThread::Loop() {
    // Only this thread changes an action once it is set, so it runs outside the lock; clearing it
    // under the lock is what tells the pool the work is done. Clearing and taking the next queued
    // action share one lock, which is what the queue costs per work item.
    bool has;
    {
        std::lock_guard lock(_threadPool._queue.lock);
        has = static_cast<bool>(action);
    }
    while (_state.load() == FogOfWarThreadState::Running) {
        if (!has) {
            {
                // An idle thread may have been given an action directly (Run), else it asks the queue.
                std::lock_guard lock(_threadPool._queue.lock);
                has = static_cast<bool>(action) || _threadPool.TakeLastLocked(*this);
            }
            if (!has) {
                std::this_thread::sleep_for(std::chrono::milliseconds(FogOfWarThreadPool::sleepTime));
                continue;
            }
        }
        action();
        std::lock_guard lock(_threadPool._queue.lock);
        action = nullptr;
        has = _threadPool.TakeLastLocked(*this);
    }
    // A thread stopped while holding work finishes it, so the pool never waits for work nobody does.
    if (has) {
        action();
        std::lock_guard lock(_threadPool._queue.lock);
        action = nullptr;
    }
    _state.store(FogOfWarThreadState::Stopped);
}

FogOfWarThreadPool::~FogOfWarThreadPool() {
    StopAllThreads();
    _threads.clear(); // each thread joins as it goes
}

int FogOfWarThreadPool::queuedCount() const {
    std::lock_guard lock(_queue.lock);
    return static_cast<int>(_queue.actions.size());
}

void FogOfWarThreadPool::Run(std::function<void()> newAction) {
    if (threadCount() < maxThreads) {
        _threads.push_back(std::make_unique<FogOfWarThread>(*this, std::move(newAction)));
        return;
    }
    std::lock_guard lock(_queue.lock);
    _queue.actions.push_back(std::move(newAction));
}

void FogOfWarThreadPool::Clean() {
    if (threadCount() <= maxThreads) return;
    std::erase_if(_threads,
                  [](const std::unique_ptr<FogOfWarThread>& t) { return t->state() == FogOfWarThreadState::Stopped; });
    for (size_t i = static_cast<size_t>(std::max(maxThreads, 0)); i < _threads.size(); ++i) _threads[i]->Stop();
}

void FogOfWarThreadPool::StopAllThreads() {
    for (auto& t : _threads) t->Stop();
}

bool FogOfWarThreadPool::hasAllFinished() const {
    std::lock_guard lock(_queue.lock);
    if (!_queue.actions.empty()) return false;
    for (const auto& t : _threads)
        if (t->action) return false;
    return true;
}

void FogOfWarThreadPool::WaitUntilFinished() const {
    auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(sleepTime)); };
    while (queuedCount() > 0) sleep();
    for (const auto& t : _threads)
        while (t->hasAction()) sleep();
}

bool FogOfWarThreadPool::RequestNewAction(FogOfWarThread& thread) {
    std::lock_guard lock(_queue.lock);
    return TakeLastLocked(thread);
}

bool FogOfWarThreadPool::TakeLastLocked(FogOfWarThread& thread) {
    if (_queue.actions.empty()) return false;
    // Taken and given to the thread under one lock, so hasAllFinished never sees the work nowhere.
    thread.action = std::move(_queue.actions.back());
    _queue.actions.pop_back();
    return true;
}

} // namespace FoW
