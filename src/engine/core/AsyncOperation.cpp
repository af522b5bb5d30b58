/*
 * Keeps unfinished operations alive in one shared list and gives each a step per AdvanceAll pass.
 * Track adds an operation, Advance runs until it reports true, then Complete marks it done and
 * runs the waiting callbacks. A std::exception from either is logged and the rest go on.
 */
#include "engine/core/AsyncOperation.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {
std::vector<std::shared_ptr<AsyncOperation>>& Tracked() {
    static std::vector<std::shared_ptr<AsyncOperation>> ops;
    return ops;
}
} // namespace

void AsyncOperation::AddCompleted(std::function<void(AsyncOperation&)> callback) {
    if (!callback) return;
    if (bDone)
        callback(*this);
    else
        tCompleted.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    if (bDone) return;
    // Set before the callbacks run, so one that calls AddCompleted here is served at once and a
    // nested Complete returns early.
    bDone = true;
    mProgress = 1.0f;
    auto callbacks = std::move(tCompleted);
    tCompleted.clear();
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in an operation's completion callback: ") + e.what());
        }
    }
}

void AsyncOperation::Track(std::shared_ptr<AsyncOperation> op) {
    if (op && !op->bDone) Tracked().push_back(std::move(op));
}

void AsyncOperation::AdvanceAll() {
    // Operations tracked while these advance start on the next frame.
    std::vector<std::shared_ptr<AsyncOperation>> ops = std::move(Tracked());
    Tracked().clear();
    std::vector<std::shared_ptr<AsyncOperation>> pending;
    for (auto& op : ops) {
        if (op->bDone) continue;
        // Stays true when Advance throws, so a failing operation is completed instead of retried
        // every frame.
        bool finished = true;
        try {
            finished = op->Advance();
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception while advancing an operation: ") + e.what());
        }
        if (finished)
            op->Complete();
        else
            pending.push_back(std::move(op));
    }
    auto& tracked = Tracked();
    // Older work stays in front: if A is pending and B tracked C during the pass, the list becomes
    // A, C.
    tracked.insert(tracked.begin(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
}

void AsyncOperation::ClearAll() { Tracked().clear(); }

} // namespace engine
