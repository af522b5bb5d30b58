/*
 * Builds, searches, copies and tears down the tree of scene objects. An object owns its components
 * in a list whose first slot holds the transform, while parent and child links run through the
 * transforms, so walks up or down the tree hop from transform to object and back. World takes
 * ownership of new objects and is told to refresh after a component is attached or the active flag
 * changes. Copying assembles the new tree under an inactive holder before moving it into place.
 * Teardown flags the whole tree, sends the callbacks, then unlinks, marks and buries it.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, bool rect) {
    std::unique_ptr<Component> t;
    if (rect)
        t = std::make_unique<RectTransform>();
    else
        t = std::make_unique<Transform>();
    return CreateWith(std::move(name), std::move(t));
}

// `transform` must be non-null and really hold a Transform or a subclass, because the static_cast
// checks nothing. World owns the new object from the first line on, and the rest works through the
// raw pointer.
GameObject* GameObject::CreateWith(std::string name, std::unique_ptr<Component> transform) {
    GameObject* go = World::Adopt(std::unique_ptr<GameObject>(new GameObject(std::move(name))));
    auto* t = static_cast<Transform*>(transform.get());
    t->mGameObject = go;
    go->mTransform = t;
    // Pushed before anything else can be attached, so the transform sits in slot 0.
    // ReplaceTransform and CloneTree depend on that position.
    go->tComponents.push_back(std::move(transform));
    SceneManager::AddRoot(SceneManager::CreationScene(), go);
    World::Refresh(t);
    return go;
}

Component* GameObject::TransformComponent() const { return mTransform; }

void GameObject::SetTag(std::string tag) {
    if (!Tags::Exists(tag)) {
        Log::Error("Tag \"" + tag + "\" is not defined (set on " + GetName() + ")");
        return;
    }
    mTag = std::move(tag);
}

bool GameObject::CompareTag(std::string_view tag) const {
    // An undefined tag is only logged here; the comparison below still runs and decides the
    // result.
    if (!Tags::Exists(tag)) Log::Error("Tag \"" + std::string(tag) + "\" is not defined");
    return mTag == tag;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer >= LayerMask::kCount) {
        Log::Error("Layer " + std::to_string(layer) + " is outside 0..31 (set on " + GetName() + ")");
        return;
    }
    mLayer = layer;
}

bool GameObject::activeInHierarchy() const {
    if (IsDestroyed()) return false;
    // One inactive ancestor is enough to give false, so the cost grows with the depth of the
    // object.
    for (const Transform* t = mTransform; t; t = t->parent())
        if (!t->gameObject()->bActiveSelf) return false;
    return true;
}

void GameObject::SetActive(bool value) {
    // An unchanged value returns early, so World::RefreshActive runs only on a real change. An
    // object being destroyed ignores the call too, which covers calls made from the callbacks in
    // DestroyNow.
    if (bActiveSelf == value || IsBeingDestroyed()) return;
    bActiveSelf = value;
    World::RefreshActive(this);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    if (IsBeingDestroyed()) {
        Log::Error(std::string("Cannot add ") + component->TypeName() + " to " + GetName() + ": it is destroyed");
        return nullptr;
    }
    if (component->mGameObject || component->IsDestroyed()) {
        Log::Error(std::string("Cannot add ") + component->TypeName() + " to " + GetName() +
                   ": the component is already used");
        return nullptr;
    }
    if (auto* t = dynamic_cast<Transform*>(component.get())) {
        // One transform per object: a rect replaces a plain transform; otherwise keep what is there.
        bool upgrade = typeid(*mTransform) == typeid(Transform) && typeid(*t) != typeid(Transform);
        if (upgrade) return ReplaceTransform(std::move(component));
        return mTransform;
    }
    if (!component->AllowMultiple()) {
        const Component& incoming = *component;
        // The match is on exact type, so a subclass of an attached component still counts as
        // different. Destroyed entries that are still listed are passed over and do not block a
        // new component of their type.
        for (const auto& c : tComponents)
            if (const Component& existing = *c; !existing.IsDestroyed() && typeid(existing) == typeid(incoming))
                return c.get();
    }
    Component* raw = component.get();
    // The back pointer and the list entry must both be in place before World hears of the
    // component, since the refresh may need its object.
    raw->mGameObject = this;
    tComponents.push_back(std::move(component));
    if (raw->ReceivesFrameEvents()) World::AddBehaviour(raw);
    World::Refresh(raw);
    return raw;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    std::unique_ptr<Component> c = ComponentRegistry::Create(typeName);
    if (!c) {
        Log::Error("AddComponent: unknown component type \"" + std::string(typeName) + "\" (on " + GetName() + ")");
        return nullptr;
    }
    return AddComponent(std::move(c));
}

// Redirects each link that led to the old transform: the parent's child list, the children's
// mParent, mTransform and slot 0. AddComponent has already checked the type, which the static_cast
// relies on.
Transform* GameObject::ReplaceTransform(std::unique_ptr<Component> component) {
    auto* next = static_cast<Transform*>(component.get());
    Transform* old = mTransform;
    next->mGameObject = this;
    next->mParent = old->mParent;
    if (old->mParent) {
        auto& siblings = old->mParent->tChildren;
        // Overwriting the entry in place keeps the object's sibling position; erasing and
        // appending would move it to the end.
        std::replace(siblings.begin(), siblings.end(), old, next);
    }
    next->tChildren = std::move(old->tChildren);
    // A moved-from vector has no guaranteed content, so it is cleared to leave the old transform
    // without children.
    old->tChildren.clear();
    old->mParent = nullptr;
    for (Transform* child : next->tChildren) child->mParent = next;
    mTransform = next;
    next->CopyLocalFrom(*old);

    // The old transform is held here so that filling slot 0 does not delete it; it is marked
    // destroyed and then handed to World::Bury.
    std::unique_ptr<Component> previous = std::move(tComponents[0]);
    tComponents[0] = std::move(component);
    previous->MarkDestroyed();
    World::Bury(std::move(previous));

    // Rect children now measure against this rect.
    for (Transform* child : next->tChildren) {
        child->MarkWorldDirty();
        child->OnParentChanged(false);
    }
    World::Refresh(next);
    return next;
}

void GameObject::RemoveComponent(Component* component) {
    for (auto it = tComponents.begin(); it != tComponents.end(); ++it) {
        if (it->get() == component) {
            // Ownership is moved out before the erase, which would otherwise delete the component
            // on the spot. A pointer that is not in the list changes nothing.
            std::unique_ptr<Component> owned = std::move(*it);
            tComponents.erase(it);
            World::Bury(std::move(owned));
            return;
        }
    }
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    // Compares with the component's own TypeName, so asking for a base class name does not find a
    // subclass.
    for (const auto& c : tComponents)
        if (!c->IsDestroyed() && typeName == c->TypeName()) return c.get();
    return nullptr;
}

int GameObject::GetComponentIndex(const Component* component) const {
    for (size_t i = 0; i < tComponents.size(); ++i)
        if (tComponents[i].get() == component) return static_cast<int>(i);
    return -1;
}

Component* GameObject::FindInChildren(bool includeInactive, TypeTest test) const {
    // Returning here prunes the whole subtree, since nothing below an inactive object can be
    // active in the hierarchy. An object's own components are tested before its children's, so the
    // nearest match along a branch wins.
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    for (const auto& c : tComponents)
        if (!c->IsDestroyed() && test(c.get())) return c.get();
    for (Transform* child : mTransform->tChildren)
        if (Component* found = child->gameObject()->FindInChildren(includeInactive, test)) return found;
    return nullptr;
}

// Visits in the same order as FindInChildren but keeps going, appending to `out` without clearing
// it first.
void GameObject::CollectInChildren(bool includeInactive, TypeTest test, std::vector<Component*>& out) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& c : tComponents)
        if (!c->IsDestroyed() && test(c.get())) out.push_back(c.get());
    for (Transform* child : mTransform->tChildren) child->gameObject()->CollectInChildren(includeInactive, test, out);
}

Component* GameObject::FindInParents(bool includeInactive, TypeTest test) const {
    for (const Transform* t = mTransform; t; t = t->parent()) {
        const GameObject* go = t->gameObject();
        // Skips this level instead of stopping, because an inactive object can still have an
        // active parent. With an inactive child under an active root, the child is passed over and
        // the root is tested.
        if (!includeInactive && !go->activeInHierarchy()) continue;
        for (const auto& c : go->tComponents)
            if (!c->IsDestroyed() && test(c.get())) return c.get();
    }
    return nullptr;
}

void GameObject::SetSceneRecursive(Scene* scene) {
    mScene = scene;
    for (Transform* child : mTransform->tChildren) child->gameObject()->SetSceneRecursive(scene);
}

namespace {
// Lists parents before their children, so `go` itself is the first entry.
void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) CollectTree(t->GetChild(i)->gameObject(), out);
}

// Follows the rest of a path ("b/c") through active children.
GameObject* FollowActivePath(GameObject* go, std::string_view rest) {
    while (!rest.empty()) {
        // For "b/c" the first round takes "b" and leaves "c"; the second finds no slash, takes "c"
        // and leaves nothing, which ends the loop. An empty rest returns `go` unchanged.
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        GameObject* next = nullptr;
        Transform* t = go->transform();
        // Takes the first active child with the name at each level and does not go back to try a
        // later sibling of the same name.
        for (int i = 0; i < t->childCount() && !next; ++i) {
            GameObject* child = t->GetChild(i)->gameObject();
            if (child->activeSelf() && child->GetName() == part) next = child;
        }
        if (!next) return nullptr;
        go = next;
    }
    return go;
}

// Checking activeSelf is enough because the walk starts at a root and never descends past an
// inactive object. A true result means the visitor wants to stop, and it is passed up through all
// levels.
template <class Visit>
bool VisitActive(GameObject* go, Visit& visit) {
    if (!go->activeSelf()) return false;
    if (visit(go)) return true;
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (VisitActive(t->GetChild(i)->gameObject(), visit)) return true;
    return false;
}

template <class Visit>
void VisitAllActive(Visit visit) {
    for (Scene* scene : SceneManager::AllScenes())
        for (GameObject* root : scene->GetRootGameObjects())
            if (VisitActive(root, visit)) return;
}
} // namespace

void GameObject::DestroyNow() {
    if (IsBeingDestroyed()) return;
    std::vector<GameObject*> tree;
    CollectTree(this, tree);
    // Flagged before any callback runs, so a callback that destroys part of this tree again
    // returns at once, and AddComponent and SetActive refuse to act on it.
    for (GameObject* go : tree) go->bDestroying = true;

    // Notifications first, while everything is still reachable.
    // Components cannot be added to or removed from a tree being destroyed, so indices hold.
    for (GameObject* go : tree) {
        for (size_t i = 0; i < go->tComponents.size(); ++i) {
            Component* c = go->tComponents[i].get();
            if (c->bEnableDelivered) {
                // Cleared before the call, so OnDisable cannot be delivered a second time if the
                // callback leads back here.
                c->bEnableDelivered = false;
                ComponentEvents::OnDisable(c);
            }
        }
    }
    for (GameObject* go : tree)
        for (size_t i = 0; i < go->tComponents.size(); ++i) {
            Component* c = go->tComponents[i].get();
            // OnDestroy goes only to components that were awoken, and not to one whose own
            // destruction has already begun.
            if (c->bAwoken && !c->bDestroying) {
                c->bDestroying = true;
                ComponentEvents::OnDestroy(c);
            }
        }

    // Detach the tree from its parent or scene.
    Transform* parent = mTransform->mParent;
    if (parent) {
        auto& siblings = parent->tChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), mTransform), siblings.end());
        mTransform->mParent = nullptr;
    } else {
        SceneManager::RemoveRoot(this);
    }

    // This pass also covers components that never awoke and so were skipped above. Burying waits
    // for a loop of its own, when the whole tree is already marked destroyed.
    for (GameObject* go : tree) {
        for (auto& c : go->tComponents) {
            c->bDestroying = true;
            TaskScheduler::StopAll(c.get());
            c->MarkDestroyed();
        }
        go->MarkDestroyed();
    }
    for (GameObject* go : tree) World::BuryObject(go);

    if (parent && !parent->gameObject()->IsBeingDestroyed())
        for (size_t i = 0; i < parent->gameObject()->tComponents.size(); ++i)
            ComponentEvents::OnTransformChildrenChanged(parent->gameObject()->tComponents[i].get());
}

GameObject* GameObject::Find(std::string_view path) {
    if (path.empty()) return nullptr;
    // "/a/b" is anchored with first "a" and rest "b"; plain "a" is not anchored and has an empty
    // rest.
    bool anchored = path.front() == '/';
    if (anchored) path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);

    if (anchored) {
        for (Scene* scene : SceneManager::AllScenes())
            for (GameObject* root : scene->GetRootGameObjects())
                if (root->activeSelf() && root->GetName() == first)
                    if (GameObject* found = FollowActivePath(root, rest)) return found;
        return nullptr;
    }
    GameObject* result = nullptr;
    VisitAllActive([&](GameObject* go) {
        if (go->GetName() != first) return false;
        result = FollowActivePath(go, rest);
        // Returns false when the rest of the path is not found below this object, so the walk
        // moves on to the next one with that name.
        return result != nullptr;
    });
    return result;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    if (!Tags::Exists(tag)) {
        Log::Error("Tag \"" + std::string(tag) + "\" is not defined");
        return nullptr;
    }
    GameObject* result = nullptr;
    VisitAllActive([&](GameObject* go) {
        if (go->tag() != tag) return false;
        result = go;
        return true;
    });
    return result;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    if (!Tags::Exists(tag)) {
        Log::Error("Tag \"" + std::string(tag) + "\" is not defined");
        return out;
    }
    VisitAllActive([&](GameObject* go) {
        if (go->tag() == tag) out.push_back(go);
        // Never asks to stop, so the walk covers every active object.
        return false;
    });
    return out;
}

// Instantiate

GameObject* GameObject::CloneTree(const GameObject* original, Transform* parent, CloneContext& ctx,
                                  std::vector<Component*>& copies) {
    const Transform* ot = original->transform();
    // The cast below also fails for a null clone, so both cases fall back to a fresh transform of
    // the matching kind.
    std::unique_ptr<Component> t = ot->Clone(ctx);
    if (!dynamic_cast<Transform*>(t.get())) { // a transform type without its own copy: keep the basics
        if (dynamic_cast<const RectTransform*>(ot))
            t = std::make_unique<RectTransform>();
        else
            t = std::make_unique<Transform>();
        static_cast<Transform*>(t.get())->CopyLocalFrom(*ot);
    }
    GameObject* copy = CreateWith(original->GetName(), std::move(t));
    // Records which copy stands for which original, for RemapReferences to use once the tree is
    // complete.
    ctx.Add(original, copy);
    ctx.Add(ot, copy->transform());
    copy->mTag = original->mTag;
    copy->mLayer = original->mLayer;
    if (parent) copy->transform()->SetParent(parent, false);
    // Set after parenting. Below the inactive holder, even an active copy is not active in the
    // hierarchy yet.
    copy->SetActive(original->activeSelf());
    // Starts at 1 because the transform in slot 0 was copied above.
    for (size_t i = 1; i < original->tComponents.size(); ++i) {
        const Component* c = original->tComponents[i].get();
        if (c->IsDestroyed()) continue;
        std::unique_ptr<Component> clone = c->Clone(ctx);
        if (!clone) continue;
        // Must come before AddComponent, which refreshes the component and would otherwise see the
        // default enabled state.
        clone->bEnabled = c->bEnabled;
        Component* added = copy->AddComponent(std::move(clone));
        if (added) {
            ctx.Add(c, added);
            copies.push_back(added);
        }
    }
    for (Transform* child : ot->tChildren) CloneTree(child->gameObject(), copy->transform(), ctx, copies);
    return copy;
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!original || original->IsDestroyed()) {
        Log::Error("Instantiate: the object to copy is null or destroyed");
        return nullptr;
    }
    if (parent && parent->IsBeingDestroyed()) {
        Log::Error("Instantiate: the parent is destroyed");
        return nullptr;
    }
    // The copy is built inactive so no component hears anything before the tree is complete.
    CloneContext ctx;
    std::vector<Component*> copies;
    GameObject* holder = GameObject::Create("(Instantiate)");
    holder->SetActive(false);
    GameObject* copy = GameObject::CloneTree(original, holder->transform(), ctx, copies);
    copy->SetName(original->GetName() + "(Clone)");
    // Runs after the full copy, since a component may refer to an object that is cloned later than
    // itself.
    for (Component* c : copies) c->RemapReferences(ctx);

    const Transform* ot = original->transform();
    if (parent && !worldPositionStays) {
        copy->transform()->SetParent(parent, false);
    } else {
        Vector3 position = ot->position();
        Quaternion rotation = ot->rotation();
        // The parent is set first and the world pose second, so the pose is worked out against the
        // final parent. A null parent also takes this branch.
        copy->transform()->SetParent(parent, false);
        copy->transform()->SetPositionAndRotation(position, rotation);
    }
    // Only now is the holder empty; destroying it earlier would take the copy with it.
    Object::DestroyImmediate(holder);
    return copy;
}

GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
    // The pose taken from the original is overwritten on the next line; a failed copy is returned
    // as null.
    GameObject* copy = Instantiate(original, parent, true);
    if (copy) copy->transform()->SetPositionAndRotation(position, rotation);
    return copy;
}

} // namespace engine
