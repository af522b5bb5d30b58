/*
 * Runs coroutine tasks from a table of records and two lists of waits. Start resumes a new task at
 * once; a co_await on one of the wait types lands in AddWait, which queues the coroutine handle,
 * and the two phase functions later pass due waits to Resume. Records own the coroutines, while
 * waits hold just a handle and a task id, so a wait is cancelled by setting its id to 0 and
 * Compact drops it later. A task stopped while its own code runs is only marked, and Resume erases
 * it once control returns.
 */
#include "engine/core/FrameTask.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

// A coroutine frame has one owner: the old frame is destroyed and `other` left empty. Without the
// self check, the task would destroy its frame and keep the dead handle.
Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (mHandle) mHandle.destroy();
        mHandle = other.mHandle;
        other.mHandle = {};
    }
    return *this;
}

// Destroying a suspended frame destroys its locals, so a child Task held in a parent's frame goes
// with it.
Task::~Task() {
    if (mHandle) mHandle.destroy();
}

namespace {
struct TaskRecord {
    uint64_t id = 0;
    ObjectRef owner;
    // Tells a task started without an owner, which may run on, from one whose owner is gone, which
    // must end.
    bool bHasOwner = false;
    std::string ownerName; // for messages after the owner is gone
    Task task;
    // True while the coroutine is being resumed. Its frame must not be destroyed then, so
    // StopRecord sets the flag below instead.
    bool bRunning = false;
    bool bStopRequested = false;
};

struct Wait {
    uint64_t taskId = 0; // 0: consumed or cancelled
    // The coroutine that waits, which may be a child awaited by the record's task and not that
    // task itself.
    std::coroutine_handle<> handle;
    TaskScheduler::WaitKind kind{};
    // On the game clock for Seconds, on the real-time clock for SecondsRealtime; other kinds leave
    // it at 0.
    double due = 0;
    int frame = 0; // frame it began in; update-phase waits resume in a later one
    std::function<bool()> predicate;
};

struct SchedulerState {
    std::unordered_map<uint64_t, std::unique_ptr<TaskRecord>> tRecords;
    std::vector<Wait> tWaits;    // resumed after Update, in the order they began
    std::vector<Wait> tEndWaits; // resumed at the end of the frame
    // Starts at 1 because 0 means no task. Ids only rise, so sorting them gives the order of
    // starting.
    uint64_t nextId = 1;
};

SchedulerState& State() {
    static SchedulerState state;
    return state;
}

// Times are sums of float frame times; a wait of 1 s after 50 frames of 0.02 f must be due.
constexpr double kDueSlack = 1e-6;

TaskRecord* FindRecord(uint64_t id) {
    auto it = State().tRecords.find(id);
    return it == State().tRecords.end() ? nullptr : it->second.get();
}

// Marks the waits and leaves them in place, because a phase may be walking these lists by index.
void CancelWaits(uint64_t id) {
    for (Wait& w : State().tWaits)
        if (w.taskId == id) w.taskId = 0;
    for (Wait& w : State().tEndWaits)
        if (w.taskId == id) w.taskId = 0;
}

// Ends a task that is not running: its frames are destroyed, their locals' destructors run.
void Erase(uint64_t id) {
    auto& records = State().tRecords;
    auto it = records.find(id);
    if (it == records.end()) return;
    // Must come before the frame is destroyed, or the lists would keep handles to a dead
    // coroutine.
    CancelWaits(id);
    std::unique_ptr<TaskRecord> record = std::move(it->second);
    records.erase(it);
    record.reset(); // destructors may start or stop other tasks; the map is consistent by now
}

bool OwnerAlive(const TaskRecord& r) {
    if (!r.bHasOwner) return true;
    // The cast holds because Start sets the reference from a Component pointer.
    auto* owner = static_cast<Component*>(r.owner.Get());
    return owner && !owner->IsBeingDestroyed() && owner->gameObject() && owner->gameObject()->activeInHierarchy();
}

void Resume(uint64_t id, std::coroutine_handle<> handle) {
    TaskRecord* r = FindRecord(id);
    if (!r) return;
    // End-of-frame waits depend on this check, since their phase does not look at the owner
    // itself.
    if (r->bStopRequested || !OwnerAlive(*r)) {
        Erase(id);
        return;
    }
    r->bRunning = true;
    handle.resume();
    r = FindRecord(id); // still there: running records are never erased
    if (!r) return;
    r->bRunning = false;
    // Asks the root task. When a child finishes, its final awaiter passes control straight to the
    // parent within the same resume(), so that end is not seen here.
    if (r->task.done()) {
        // A child's exception is rethrown in the parent, so it arrives here unless a task on the
        // way catches it. The promise lives in the frame, so it is read before Erase.
        if (std::exception_ptr error = r->task.handle().promise().mError) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Log::Error("Exception in a frame task of " + r->ownerName + ": " + e.what());
            } catch (...) {
                Log::Error("Exception in a frame task of " + r->ownerName);
            }
        }
        Erase(id);
    } else if (r->bStopRequested) {
        Erase(id);
    }
}

void StopRecord(TaskRecord* r) {
    if (r->bRunning)
        r->bStopRequested = true; // it ends when it next waits
    else
        Erase(r->id);
}

// remove_if keeps the order of the remaining waits, which is the order in which tasks resume.
void Compact(std::vector<Wait>& waits) {
    waits.erase(std::remove_if(waits.begin(), waits.end(), [](const Wait& w) { return w.taskId == 0; }), waits.end());
}
} // namespace

// Waits

void NextFrame::await_suspend(Task::Handle h) const {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::NextFrame, 0, {});
}
void EndOfFrame::await_suspend(Task::Handle h) const {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::EndOfFrame, 0, {});
}
void WaitSeconds::await_suspend(Task::Handle h) const {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::Seconds, seconds, {});
}
void WaitSecondsRealtime::await_suspend(Task::Handle h) const {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::SecondsRealtime, seconds, {});
}
// Not const, because the predicate is moved out into the queued wait.
void WaitUntil::await_suspend(Task::Handle h) {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::Until, 0, std::move(predicate));
}
void WaitWhile::await_suspend(Task::Handle h) {
    TaskScheduler::AddWait(h, TaskScheduler::WaitKind::While, 0, std::move(predicate));
}

void TaskScheduler::AddWait(Task::Handle h, WaitKind kind, double seconds, std::function<bool()> predicate) {
    // The id is 0 until Start sets it; an awaited child gets its parent's id when the co_await
    // begins.
    uint64_t id = h.promise().mTaskId;
    if (id == 0 || !FindRecord(id)) {
        Log::Error("A frame task waited without being started by StartTask; it will not resume");
        return;
    }
    Wait w;
    w.taskId = id;
    w.handle = h;
    w.kind = kind;
    // The update phase skips waits begun in the current frame: one begun in frame 10 is first
    // looked at in frame 11, even for zero seconds.
    w.frame = Time::frameCount();
    w.predicate = std::move(predicate);
    // At game time 2.0, a wait of 0.5 is due at 2.5.
    if (kind == WaitKind::Seconds) w.due = Time::timeAsDouble() + seconds;
    if (kind == WaitKind::SecondsRealtime) w.due = Time::realtimeSinceStartupAsDouble() + seconds;
    if ((kind == WaitKind::Until || kind == WaitKind::While) && !w.predicate)
        w.predicate = [until = kind == WaitKind::Until] { return until; }; // an empty condition is met at once
    if (kind == WaitKind::EndOfFrame)
        State().tEndWaits.push_back(std::move(w));
    else
        State().tWaits.push_back(std::move(w));
}

// Scheduling

TaskHandle TaskScheduler::Start(Component* owner, Task task) {
    if (!task.valid()) return {};
    if (owner) {
        GameObject* go = owner->gameObject();
        if (owner->IsBeingDestroyed() || !go || !go->activeInHierarchy()) {
            Log::Error("Cannot start a frame task on " + owner->ToString() + ": it is destroyed or inactive");
            return {};
        }
    }
    auto record = std::make_unique<TaskRecord>();
    uint64_t id = State().nextId++;
    record->id = id;
    record->owner = ObjectRef(owner);
    record->bHasOwner = owner != nullptr;
    record->ownerName = owner ? owner->ToString() : std::string("no owner");
    record->task = std::move(task);
    // Set before the first resume, because the task's first wait reads it in AddWait.
    record->task.handle().promise().mTaskId = id;
    Task::Handle root = record->task.handle();
    // The record must be in the map before Resume, which looks it up, as does AddWait.
    State().tRecords.emplace(id, std::move(record));
    // The task may run to its end here; its record is then already gone and the returned handle
    // reports not running.
    Resume(id, root);
    return TaskHandle(id);
}

void TaskScheduler::Stop(TaskHandle handle) {
    if (TaskRecord* r = FindRecord(handle.id())) StopRecord(r);
}

void TaskScheduler::StopAll(Component* owner) {
    auto& records = State().tRecords;
    if (records.empty() || !owner) return;
    ObjectRef ref(owner);
    // Ids are collected first because stopping a task erases from the map and may run destructors
    // that start or stop others. For the same reason each id is looked up again before use.
    std::vector<uint64_t> ids;
    for (auto& [id, r] : records)
        if (r->bHasOwner && r->owner == ref) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (uint64_t id : ids)
        if (TaskRecord* r = FindRecord(id)) StopRecord(r);
}

void TaskScheduler::StopEverything() {
    // Destructors may start new tasks, so it goes round again until no record is left. The limit
    // of 8 keeps tasks that restart each other from looping for ever.
    for (int round = 0; round < 8 && !State().tRecords.empty(); ++round) {
        std::vector<uint64_t> ids;
        for (auto& [id, r] : State().tRecords) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        for (uint64_t id : ids)
            if (TaskRecord* r = FindRecord(id)) StopRecord(r);
    }
    Compact(State().tWaits);
    Compact(State().tEndWaits);
}

// A task that was told to stop counts as ended, even while its code is still running up to the
// next wait.
bool TaskScheduler::IsRunning(TaskHandle handle) {
    TaskRecord* r = FindRecord(handle.id());
    return r && !r->bStopRequested;
}

size_t TaskScheduler::RunningCount() { return State().tRecords.size(); }

void TaskScheduler::RunUpdatePhase() {
    // Elements are reached by index, never by a kept reference: a resumed task can append to this
    // vector and move its storage.
    auto& waits = State().tWaits;
    const int frame = Time::frameCount();
    const size_t count = waits.size(); // waits that begin during this phase are for a later frame
    for (size_t i = 0; i < count; ++i) {
        if (waits[i].taskId == 0 || waits[i].frame >= frame) continue;
        TaskRecord* record = FindRecord(waits[i].taskId);
        if (!record || record->bStopRequested || !OwnerAlive(*record)) {
            uint64_t id = waits[i].taskId;
            waits[i].taskId = 0;
            if (record && !record->bRunning) Erase(id); // its owner went away: conditions are not asked
            continue;
        }
        bool ready = false;
        switch (waits[i].kind) {
        case WaitKind::NextFrame: ready = true; break;
        case WaitKind::Seconds: ready = Time::timeAsDouble() + kDueSlack >= waits[i].due; break;
        case WaitKind::SecondsRealtime: ready = Time::realtimeSinceStartupAsDouble() + kDueSlack >= waits[i].due; break;
        case WaitKind::Until:
        case WaitKind::While: {
            // The predicate may start tasks (and so grow the list): call it from a local.
            std::function<bool()> predicate = std::move(waits[i].predicate);
            // Copied because the predicate may stop this very task, which sets the slot's id to 0.
            uint64_t id = waits[i].taskId;
            bool value = false;
            bool failed = false;
            try {
                value = predicate();
            } catch (const std::exception& e) {
                Log::Error(std::string("Exception in a frame task's wait condition: ") + e.what());
                failed = true;
            }
            if (failed) {
                // A condition that throws ends its task; the wait is not tried again.
                if (TaskRecord* r = FindRecord(id)) StopRecord(r);
                continue;
            }
            if (waits[i].taskId == 0) continue; // stopped by its own condition
            ready = waits[i].kind == WaitKind::Until ? value : !value;
            // Put back for the next frame's check, since it was moved out above.
            if (!ready) waits[i].predicate = std::move(predicate);
            break;
        }
        case WaitKind::EndOfFrame: break;
        }
        if (!ready) continue;
        uint64_t id = waits[i].taskId;
        std::coroutine_handle<> h = waits[i].handle;
        // Consumed before resuming, so the slot cannot fire twice; the task may queue a fresh wait
        // while it runs.
        waits[i].taskId = 0;
        Resume(id, h);
    }
    Compact(waits);
}

// Needs no frame check: the count taken at the start already leaves out waits added while it runs.
// Due waits go to Resume, which ends the task if its owner is gone.
void TaskScheduler::RunEndOfFramePhase() {
    auto& waits = State().tEndWaits;
    const size_t count = waits.size(); // waits begun during this phase are for the next frame's end
    for (size_t i = 0; i < count; ++i) {
        if (waits[i].taskId == 0) continue;
        uint64_t id = waits[i].taskId;
        std::coroutine_handle<> h = waits[i].handle;
        waits[i].taskId = 0;
        Resume(id, h);
    }
    Compact(waits);
}

TaskHandle StartTask(Component* owner, Task task) { return TaskScheduler::Start(owner, std::move(task)); }
void StopTask(TaskHandle handle) { TaskScheduler::Stop(handle); }
void StopAllTasks(Component* owner) { TaskScheduler::StopAll(owner); }
bool TaskHandle::IsRunning() const { return TaskScheduler::IsRunning(*this); }

} // namespace engine
