#pragma once
// A component: behaviour attached to a scene object. The engine sends it notifications through the
// protected hooks below; everything runs on the main thread.
//
// Order of notifications for one component:
//   Awake      once, when it is added to an active object or its object first becomes active
//   OnEnable   after Awake, and whenever it becomes enabled and active again
//   Start      once, in the first frame after it was enabled, before its first FixedUpdate/Update
//   FixedUpdate  0..n times per frame, one per physics step of game time
//   Update     every frame
//   LateUpdate every frame, after every component's Update and the frame tasks
//   OnDisable  when disabled, when its object (or a parent) is deactivated, and before destruction
//   OnDestroy  once, when destroyed (only if Awake ran)
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Component;

// Maps originals to their copies while Instantiate clones an object tree, so copied components can
// point their references at the copies of objects in the same tree.
class CloneContext {
public:
    // The copy of `original` if it is part of the cloned tree, otherwise `original` itself.
    Object* Map(const Object* original) const;
    template <class T>
    T* MapAs(const T* original) const {
        return static_cast<T*>(Map(original));
    }
    void Add(const Object* original, Object* copy) { tMap[original] = copy; }

private:
    std::unordered_map<const Object*, Object*> tMap;
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    const char* TypeName() const override { return "Component"; }
    // The scene object's name.
    const std::string& GetName() const override;
    void SetName(std::string name) override;

    GameObject* gameObject() const { return mGameObject; }
    Transform* transform() const;

    // Enabled components get frame notifications while their object is active. Setting it runs
    // OnEnable/OnDisable right away. Transforms are always enabled.
    bool enabled() const { return bEnabled; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // Lookups on the scene object (defined in GameObject.h).
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Instantiate's copy hook: a fresh component with this one's settings, or null when this type
    // cannot be copied (the copy then lacks it). `ctx` is still being filled while clones are made.
    virtual std::unique_ptr<Component> Clone(CloneContext& ctx) const;
    // Called on each copy after the whole tree is cloned: re-point references into the tree.
    virtual void RemapReferences(const CloneContext& ctx) { (void)ctx; }

    // Whether the frame loop sends this component Start/Update/LateUpdate/FixedUpdate. Transforms
    // and other pure data components answer false and stay out of the per-frame list.
    virtual bool ReceivesFrameEvents() const { return true; }
    // Several of one type on an object? Transforms and the like say no.
    virtual bool AllowMultiple() const { return true; }

    bool HasAwoken() const { return bAwoken; }
    bool HasStarted() const { return bStarted; }
    // Being destroyed right now (its OnDisable/OnDestroy are running) or already destroyed.
    bool IsBeingDestroyed() const { return bDestroying || IsDestroyed(); }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Before teardown, after a quit request; every live component gets it.
    virtual void OnApplicationQuit() {}
    // The program went to the background (true) or came back (false).
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    // Hierarchy changes, for UI and layout code.
    virtual void OnTransformParentChanged() {}
    virtual void OnTransformChildrenChanged() {}
    virtual void OnRectTransformDimensionsChange() {}

    void DestroyNow() override;

private:
    friend class GameObject;
    friend class ComponentEvents;
    friend class World;

    GameObject* mGameObject = nullptr;
    bool bEnabled = true;
    bool bAwoken = false;
    bool bEnableDelivered = false; // OnEnable ran and OnDisable has not
    bool bStarted = false;
    bool bDestroying = false;
};

// The engine's door to the protected hooks. Every call catches exceptions: a failing component is
// logged ("Exception in <Name (Type)>.<Hook>: <what>") and the frame goes on.
class ComponentEvents {
public:
    static void Awake(Component* c);
    static void OnEnable(Component* c);
    static void Start(Component* c);
    static void Update(Component* c);
    static void LateUpdate(Component* c);
    static void FixedUpdate(Component* c);
    static void OnDisable(Component* c);
    static void OnDestroy(Component* c);
    static void OnApplicationQuit(Component* c);
    static void OnApplicationPause(Component* c, bool paused);
    static void OnTransformParentChanged(Component* c);
    static void OnTransformChildrenChanged(Component* c);
    static void OnRectTransformDimensionsChange(Component* c);

    // Loop bookkeeping.
    static bool IsEnableDelivered(const Component* c) { return c->bEnableDelivered; }
    static bool IsStarted(const Component* c) { return c->bStarted; }
    static void MarkStarted(Component* c) { c->bStarted = true; }
};

} // namespace engine

// The lookup templates need the scene object.
#include "engine/core/GameObject.h"
