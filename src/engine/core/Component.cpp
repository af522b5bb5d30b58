/*
 * Carries a component through enabling, hook delivery and destruction, and borrows name, tag and
 * transform from the scene object it is attached to. SetEnabled only records the wish and leaves
 * delivery to World, while DestroyNow sends the last hooks itself. Hooks go through
 * ComponentEvents, whose shared wrapper turns exceptions into log entries.
 */
#include "engine/core/Component.h"

#include <exception>

#include "engine/core/FrameTask.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

// Null comes back as null unless it was added, so callers can map unset references without a
// check.
Object* CloneContext::Map(const Object* original) const {
    auto it = tMap.find(original);
    return it != tMap.end() ? it->second : const_cast<Object*>(original);
}

const std::string& Component::GetName() const { return mGameObject ? mGameObject->GetName() : Object::GetName(); }

// Writes to the same place GetName reads from; a name set before attachment is hidden by the
// object's name afterwards.
void Component::SetName(std::string name) {
    if (mGameObject)
        mGameObject->SetName(std::move(name));
    else
        Object::SetName(std::move(name));
}

Transform* Component::transform() const { return mGameObject ? mGameObject->transform() : nullptr; }

void Component::SetEnabled(bool value) {
    if (dynamic_cast<Transform*>(this)) return; // a transform is its object's; it cannot be switched off
    if (bEnabled == value || IsBeingDestroyed()) return;
    bEnabled = value;
    World::Refresh(this);
}

// Answers from what was delivered, not from bEnabled: an enabled component that has not been
// through OnEnable reports false.
bool Component::isActiveAndEnabled() const { return bEnableDelivered && !IsBeingDestroyed(); }

const std::string& Component::tag() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string untagged = "Untagged";
    return mGameObject ? mGameObject->tag() : untagged;
}

bool Component::CompareTag(std::string_view tag) const { return mGameObject && mGameObject->CompareTag(tag); }

// Types opt in to copying by overriding this; the base answers null.
std::unique_ptr<Component> Component::Clone(CloneContext& ctx) const {
    (void)ctx;
    return nullptr;
}

void Component::DestroyNow() {
    if (IsBeingDestroyed()) return;
    if (!mGameObject) { // never attached: nothing to tell
        MarkDestroyed();
        return;
    }
    if (mGameObject->IsBeingDestroyed()) return; // goes with its object
    if (mGameObject->transform() == this) {
        Log::Error("Cannot destroy the Transform of " + mGameObject->ToString() + "; destroy the object instead");
        return;
    }
    // Set before the hooks, so a DestroyNow or SetEnabled call made from inside them returns
    // without effect.
    bDestroying = true;
    if (bEnableDelivered) {
        bEnableDelivered = false;
        ComponentEvents::OnDisable(this);
    }
    // Paired with Awake: a component that never awoke goes without OnDestroy.
    if (bAwoken) ComponentEvents::OnDestroy(this);
    // After the hooks, so tasks they start for this component are covered too.
    TaskScheduler::StopAll(this);
    MarkDestroyed();
    // Kept last, as no member is touched once the object has been told to let go.
    mGameObject->RemoveComponent(this);
}

namespace {
// Takes the call as a lambda because the hooks are protected: only code written inside
// ComponentEvents, a friend, may name them. The message is built only on failure.
template <class F>
void Guarded(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("Exception in ") + c->ToString() + "." + hook + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("Exception in ") + c->ToString() + "." + hook + ": unknown exception");
    }
}
} // namespace

// Like the wrappers below, this leaves bAwoken, bStarted and bEnableDelivered alone; keeping them
// in step is the caller's job.
void ComponentEvents::Awake(Component* c) {
    Guarded(c, "Awake", [c] { c->Awake(); });
}
void ComponentEvents::OnEnable(Component* c) {
    Guarded(c, "OnEnable", [c] { c->OnEnable(); });
}
void ComponentEvents::Start(Component* c) {
    Guarded(c, "Start", [c] { c->Start(); });
}
void ComponentEvents::Update(Component* c) {
    Guarded(c, "Update", [c] { c->Update(); });
}
void ComponentEvents::LateUpdate(Component* c) {
    Guarded(c, "LateUpdate", [c] { c->LateUpdate(); });
}
void ComponentEvents::FixedUpdate(Component* c) {
    Guarded(c, "FixedUpdate", [c] { c->FixedUpdate(); });
}
void ComponentEvents::OnDisable(Component* c) {
    Guarded(c, "OnDisable", [c] { c->OnDisable(); });
}
void ComponentEvents::OnDestroy(Component* c) {
    Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
}
// Returns normally even when the hook throws, so a caller walking many components reaches the next
// one.
void ComponentEvents::OnApplicationQuit(Component* c) {
    Guarded(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
}
void ComponentEvents::OnApplicationPause(Component* c, bool paused) {
    Guarded(c, "OnApplicationPause", [c, paused] { c->OnApplicationPause(paused); });
}
void ComponentEvents::OnTransformParentChanged(Component* c) {
    Guarded(c, "OnTransformParentChanged", [c] { c->OnTransformParentChanged(); });
}
void ComponentEvents::OnTransformChildrenChanged(Component* c) {
    Guarded(c, "OnTransformChildrenChanged", [c] { c->OnTransformChildrenChanged(); });
}
void ComponentEvents::OnRectTransformDimensionsChange(Component* c) {
    Guarded(c, "OnRectTransformDimensionsChange", [c] { c->OnRectTransformDimensionsChange(); });
}

} // namespace engine
