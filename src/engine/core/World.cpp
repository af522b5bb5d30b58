/*
 * Owns the game objects, delivers Awake, OnEnable and OnDisable to their components, and takes
 * objects down in two stages. ScheduleDestroy queues a request with a due time and RunDueDestroys
 * carries it out; buried objects then stay in memory until FreeBuried, so code still running on
 * them does not lose its object. Callbacks can change nearly everything here, so loops that call
 * out work on snapshots of handles and check each one before use.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/FrameTask.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {
struct PendingDestroy {
    ObjectRef ref;
    double dueTime;
};

struct WorldState {
    // Keyed by the raw address so that BuryObject can find the owning pointer from a plain
    // GameObject pointer.
    std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> tObjects;
    std::vector<Handle<Component>> tBehaviours;
    std::vector<std::unique_ptr<Object>> tBuried;
    std::vector<PendingDestroy> tPending;
};

WorldState& State() {
    static WorldState state;
    return state;
}

// Destroy(obj) with no delay runs at the end of this frame; times are sums of float frame times.
constexpr double kDueSlack = 1e-6;
} // namespace

const std::vector<Handle<Component>>& World::Behaviours() { return State().tBehaviours; }

// Compares the state a component should be in with what it has been told. bAwoken and
// bEnableDelivered record the delivered calls, so repeated refreshes send nothing twice and
// OnDisable only follows an OnEnable.
void World::Refresh(Component* c) {
    if (!c || c->IsBeingDestroyed() || !c->mGameObject) return;
    GameObject* go = c->mGameObject;
    if (go->IsBeingDestroyed()) return;
    if (!c->bAwoken && go->activeInHierarchy()) {
        // Set before the callback, so a nested Refresh from inside Awake does not deliver it
        // again; bEnableDelivered below works the same way.
        c->bAwoken = true;
        ComponentEvents::Awake(c);
        // Awake may have destroyed the component or its object, and then OnEnable must not follow.
        if (c->IsBeingDestroyed() || go->IsBeingDestroyed()) return;
    }
    // Worked out after Awake, which may itself have switched the component or the object off.
    bool want = c->bEnabled && go->activeInHierarchy();
    if (want && !c->bEnableDelivered) {
        c->bEnableDelivered = true;
        ComponentEvents::OnEnable(c);
    } else if (!want && c->bEnableDelivered) {
        c->bEnableDelivered = false;
        ComponentEvents::OnDisable(c);
    }
}

void World::RefreshActive(GameObject* go) {
    if (!go || go->IsBeingDestroyed()) return;
    // Snapshots: notifications may add components or children; those were handled when added.
    std::vector<Handle<Component>> comps;
    comps.reserve(go->tComponents.size());
    for (const auto& c : go->tComponents) comps.emplace_back(c.get());
    for (const auto& h : comps) Refresh(h.Get());
    // Tasks stop when the object is inactive; a component that is merely disabled keeps its tasks
    // here.
    if (!go->activeInHierarchy())
        for (const auto& h : comps)
            if (Component* c = h.Get()) TaskScheduler::StopAll(c);

    std::vector<Handle<GameObject>> children;
    Transform* t = go->transform();
    children.reserve(t->tChildren.size());
    for (Transform* child : t->tChildren) children.emplace_back(child->gameObject());
    // A callback may have moved a child elsewhere in the meantime; SetParent has then refreshed it
    // already, so it is skipped.
    for (const auto& h : children)
        if (GameObject* child = h.Get(); child && child->transform()->parent() == go->transform()) RefreshActive(child);
}

void World::ScheduleDestroy(Object* object, double dueTime) {
    State().tPending.push_back({ObjectRef(object), dueTime});
}

void World::RunDueDestroys(double now) {
    auto& pending = State().tPending;
    // OnDestroy may ask for more destroys; those due now go in the same frame.
    for (int round = 0; round < 16; ++round) {
        std::vector<ObjectRef> due;
        // Entries still waiting move to the front and due ones to the back, both in the order
        // requested. At now = 1.0, due times 0.5, 3.0 and 1.0 become 3.0 | 0.5, 1.0, and the last
        // two run.
        auto split = std::stable_partition(pending.begin(), pending.end(),
                                           [now](const PendingDestroy& p) { return p.dueTime > now + kDueSlack; });
        for (auto it = split; it != pending.end(); ++it) due.push_back(it->ref);
        // Due entries leave the queue before any callback runs, since a new ScheduleDestroy may
        // reallocate the vector and would invalidate split.
        pending.erase(split, pending.end());
        if (due.empty()) return;
        for (const ObjectRef& ref : due) Object::DestroyImmediate(ref.Get());
    }
}

void World::Bury(std::unique_ptr<Object> object) {
    if (object) State().tBuried.push_back(std::move(object));
}

void World::FreeBuried() {
    auto& behaviours = State().tBehaviours;
    // Handles whose component is gone are dropped here, which keeps the list from growing with
    // every component ever added.
    behaviours.erase(
        std::remove_if(behaviours.begin(), behaviours.end(), [](const Handle<Component>& h) { return !h; }),
        behaviours.end());
    while (!State().tBuried.empty()) {
        // The list is moved out first because a destructor run by clear() may bury further
        // objects. Those land in the fresh list and the loop takes them next.
        std::vector<std::unique_ptr<Object>> buried = std::move(State().tBuried);
        State().tBuried.clear();
        buried.clear();
    }
}

size_t World::BuriedCount() { return State().tBuried.size(); }
size_t World::ObjectCount() { return State().tObjects.size(); }

void World::DestroyAll() {
    // Each round collects the roots afresh, as OnDestroy may create new ones. After 8 rounds the
    // remaining objects are taken down by force below.
    for (int round = 0; round < 8; ++round) {
        std::vector<Handle<GameObject>> roots;
        for (Scene* scene : SceneManager::AllScenes())
            for (GameObject* go : scene->tRoots) roots.emplace_back(go);
        if (roots.empty()) break;
        for (const auto& h : roots) Object::DestroyImmediate(h.Get());
    }
    // Whatever OnDestroy kept creating: taken down without further notifications.
    auto& objects = State().tObjects;
    if (!objects.empty()) {
        Log::Warning("Engine reset: " + std::to_string(objects.size()) +
                     " objects were still being created during teardown");
        for (auto& [key, go] : objects) {
            for (auto& c : go->tComponents) c->MarkDestroyed();
            go->MarkDestroyed();
            // Ownership moves to the buried list, so clearing the map frees nothing and FreeBuried
            // does the deleting.
            State().tBuried.push_back(std::move(go));
        }
        objects.clear();
    }
    State().tPending.clear();
    FreeBuried();
    State().tBehaviours.clear();
}

GameObject* World::Adopt(std::unique_ptr<GameObject> go) {
    // Taken before the move, which leaves go empty.
    GameObject* raw = go.get();
    State().tObjects.emplace(raw, std::move(go));
    return raw;
}

void World::BuryObject(GameObject* go) {
    auto& objects = State().tObjects;
    auto it = objects.find(go);
    if (it == objects.end()) return;
    // The owning pointer is moved out before the erase, which would otherwise delete the object on
    // the spot.
    std::unique_ptr<GameObject> owned = std::move(it->second);
    objects.erase(it);
    State().tBuried.push_back(std::move(owned));
}

void World::AddBehaviour(Component* component) { State().tBehaviours.emplace_back(component); }

void World::CallOnAll(void (*call)(Component*)) {
    // Components added during the calls wait for the next CallOnAll, and those destroyed meanwhile
    // are skipped through their handles.
    std::vector<Handle<Component>> snapshot = State().tBehaviours;
    for (const auto& h : snapshot)
        if (Component* c = h.Get()) call(c);
}

// Object's destroy entry points live here, beside the store they feed.

void Object::Destroy(Object* object, float delaySeconds) {
    if (!object || object->IsDestroyed()) return;
    // The delay counts in game time, or from the fixed time inside a physics step. A negative
    // delay is taken as 0.
    World::ScheduleDestroy(object, Time::timeAsDouble() + std::max(0.0f, delaySeconds));
}

void Object::DestroyImmediate(Object* object) {
    if (!object || object->IsDestroyed()) return;
    object->DestroyNow();
}

void Object::DontDestroyOnLoad(Object* object) {
    GameObject* go = dynamic_cast<GameObject*>(object);
    // A component stands for the object it sits on.
    if (!go)
        if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
    if (!go || go->IsBeingDestroyed()) return;
    if (go->transform()->parent()) {
        Log::Warning("DontDestroyOnLoad works on root objects only: " + go->GetName() + " has a parent");
        return;
    }
    SceneManager::MoveGameObjectToScene(go, SceneManager::DontDestroyOnLoadScene());
}

} // namespace engine
