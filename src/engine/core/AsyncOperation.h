#pragma once
// An operation that completes over frames (scene loads now; bundle and asset loads later). The loop
// advances every tracked operation once per frame; frame tasks wait for one with WaitFor(op).
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // 0..1; a scene load waiting for activation stays at 0.9.
    float progress() const { return mProgress; }
    bool isDone() const { return bDone; }
    bool IsDone() const { return bDone; }
    // A scene load stops short of activation while this is false.
    bool allowSceneActivation() const { return bAllowSceneActivation; }
    void SetAllowSceneActivation(bool value) { bAllowSceneActivation = value; }
    int priority() const { return mPriority; }
    void SetPriority(int value) { mPriority = value; }

    // Runs once when the operation completes, or at once if it already has.
    void AddCompleted(std::function<void(AsyncOperation&)> callback);

    // Puts the operation on the loop's list; it is advanced from the next frame on.
    static void Track(std::shared_ptr<AsyncOperation> op);
    // Advances every tracked operation once (the loop calls this each frame).
    static void AdvanceAll();
    // Forgets every tracked operation (Engine::Reset).
    static void ClearAll();

protected:
    // One frame's worth of work; returns true when finished (then Complete() runs).
    virtual bool Advance() { return true; }
    void SetProgress(float value) { mProgress = value; }
    void Complete();

private:
    float mProgress = 0;
    int mPriority = 0;
    bool bDone = false;
    bool bAllowSceneActivation = true;
    std::vector<std::function<void(AsyncOperation&)>> tCompleted;
};

} // namespace engine
