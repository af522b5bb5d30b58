#pragma once
// A scene object: name, tag, layer, active flag, exactly one transform (or UI rect), components and
// children in order. Created with GameObject::Create and owned by the scene system; code keeps
// Handle<GameObject> (or ObjectRef) rather than raw pointers across frames. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;
class Transform;

class GameObject final : public Object {
public:
    // A new active root in the scene being built (normally the active scene). `rect` gives it a
    // RectTransform (a UI object) instead of a Transform.
    static GameObject* Create(std::string name = "New Game Object", bool rect = false);

    // First active object with this name, searching every loaded scene's active hierarchy in order.
    // "a/b/c" walks children by name below any active "a"; a leading "/" anchors "a" at a root.
    static GameObject* Find(std::string_view path);
    // First active object with the tag; null when none (an unknown tag is logged).
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;
    const char* TypeName() const override { return "GameObject"; }

    Transform* transform() const { return mTransform; }
    // The scene this object lives in; a child lives in its root's scene.
    Scene* scene() const { return mScene; }

    const std::string& tag() const { return mTag; }
    // Only defined tags can be set (Tags::AddTag); others are logged and ignored.
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const;

    int layer() const { return mLayer; }
    // 0..31; others are logged and ignored.
    void SetLayer(int layer);

    bool activeSelf() const { return bActiveSelf; }
    // Active itself and every parent active.
    bool activeInHierarchy() const;
    // Deactivating sends OnDisable to the enabled components here and below and stops their frame
    // tasks; activating sends Awake (first time) and OnEnable.
    void SetActive(bool value);

    // Adds a component built from `args`. Adding a RectTransform replaces a plain Transform (the
    // object keeps its place, children and local values); adding a transform type the object already
    // has returns the existing one.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        if constexpr (std::is_base_of_v<Transform, T>) {
            if (T* existing = dynamic_cast<T*>(TransformComponent())) return existing;
        }
        return static_cast<T*>(AddComponent(std::unique_ptr<Component>(new T(std::forward<Args>(args)...))));
    }
    // Type-erased form; returns the component as attached (or the existing transform, see above),
    // null for a null or already attached component or a destroyed object.
    Component* AddComponent(std::unique_ptr<Component> component);
    // By registered type name (ComponentRegistry); null and logged when unknown.
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : tComponents)
            if (T* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : tComponents)
            if (T* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    // This object and its descendants, depth first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return static_cast<T*>(FindInChildren(includeInactive, &IsType<T>));
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<Component*> found;
        CollectInChildren(includeInactive, &IsType<T>, found);
        std::vector<T*> out;
        out.reserve(found.size());
        for (Component* c : found) out.push_back(static_cast<T*>(c));
        return out;
    }
    // This object and its parents.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        return static_cast<T*>(FindInParents(includeInactive, &IsType<T>));
    }
    // By exact type name, as scripts ask for "Transform" or "Vaskor.Main".
    Component* GetComponent(std::string_view typeName) const;

    size_t componentCount() const { return tComponents.size(); }
    // Index 0 is always the transform.
    Component* GetComponentAt(size_t index) const {
        return index < tComponents.size() ? tComponents[index].get() : nullptr;
    }
    int GetComponentIndex(const Component* component) const;

    bool IsBeingDestroyed() const { return bDestroying || IsDestroyed(); }

protected:
    void DestroyNow() override;

private:
    explicit GameObject(std::string name);
    Component* TransformComponent() const;
    template <class T>
    static bool IsType(const Component* c) {
        return dynamic_cast<const T*>(c) != nullptr;
    }
    using TypeTest = bool (*)(const Component*);
    Component* FindInChildren(bool includeInactive, TypeTest test) const;
    void CollectInChildren(bool includeInactive, TypeTest test, std::vector<Component*>& out) const;
    Component* FindInParents(bool includeInactive, TypeTest test) const;

    static GameObject* CreateWith(std::string name, std::unique_ptr<Component> transform);
    static GameObject* CloneTree(const GameObject* original, Transform* parent, CloneContext& ctx,
                                 std::vector<Component*>& copies);
    friend GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays);
    Transform* ReplaceTransform(std::unique_ptr<Component> rect);
    void RemoveComponent(Component* component); // after it was destroyed: ownership to the graveyard
    void SetSceneRecursive(Scene* scene);

    friend class Component;
    friend class Transform;
    friend class SceneManager;
    friend class World;

    Transform* mTransform = nullptr;
    Scene* mScene = nullptr;
    std::vector<std::unique_ptr<Component>> tComponents;
    std::string mTag = "Untagged";
    int mLayer = 0;
    bool bActiveSelf = true;
    bool bDestroying = false;
};

// Copies an object tree: names, tags, layers, active flags, transforms and every component that can
// be copied (Component::Clone); the copy's root is named "<name>(Clone)" and goes into the scene
// being built, or under `parent`. With a parent and !worldPositionStays the local values are copied
// under the new parent; otherwise the copy takes the original's world position and rotation. The
// copies get Awake/OnEnable once the whole tree is built.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
// Copies the component's object and returns the copy's matching component.
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* original, Transform* parent = nullptr,
                                                        bool worldPositionStays = false) {
    if (!original || !original->gameObject()) return nullptr;
    int index = original->gameObject()->GetComponentIndex(original);
    GameObject* copy = Instantiate(original->gameObject(), parent, worldPositionStays);
    if (!copy || index < 0) return nullptr;
    return dynamic_cast<T*>(copy->GetComponentAt(static_cast<size_t>(index)));
}

// Component lookups forward to the scene object.
template <class T>
T* Component::GetComponent() const {
    return mGameObject ? mGameObject->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return mGameObject ? mGameObject->GetComponents<T>() : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return mGameObject ? mGameObject->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return mGameObject ? mGameObject->GetComponentInParent<T>(includeInactive) : nullptr;
}

} // namespace engine

#include "engine/core/Transform.h"
