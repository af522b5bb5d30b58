#pragma once
// Every engine object (scene objects, components, assets) has an instance id and is reached through
// weak handles: a handle to a destroyed object reads as null, so code and scripts that kept one get a
// clear "destroyed" instead of a dangling pointer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

using InstanceId = int32_t;

class Object;

// Slot of the object registry: a handle names (index, generation); the slot's generation moves on when
// its object goes away, so old handles stop matching. Lookups are one array read.
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

class ObjectRegistry {
public:
    static ObjectSlot* Slots() { return sSlots.data(); }
    static uint32_t Register(Object* object);
    static void Unregister(uint32_t index);
    static size_t LiveCount() { return sLive; }

private:
    // Never destroyed: objects held by other statics may still unregister while the program exits.
    static std::vector<ObjectSlot>& sSlots;
    static std::vector<uint32_t>& sFree;
    static size_t sLive;
};

class Object {
public:
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    InstanceId GetInstanceID() const { return mInstanceId; }
    // Virtual so a component answers with its scene object's name, as scripts expect.
    virtual const std::string& GetName() const { return mName; }
    virtual void SetName(std::string name) { mName = std::move(name); }

    // "Name (TypeName)", the form scripts print.
    virtual std::string ToString() const;

    // Full type name as scripts see it, such as "Vaskor.Main" or "UnityEngine.Transform"-style
    // engine names ("Transform"); used by __tostring.
    virtual const char* TypeName() const { return "Object"; }

    // Assets this object uses (a sprite its texture, a material its textures), so unloading unused
    // assets keeps them while this one is in use.
    virtual void VisitAssetReferences(const std::function<void(const Object*)>& visit) const { (void)visit; }

    // Destruction is requested here and carried out by the owner (scene, loop); after it the object
    // stays allocated until its owner frees it but IsDestroyed() is true.
    bool IsDestroyed() const { return bDestroyed; }

    // Destroys the object at the end of the current frame, or once `delaySeconds` of game time have
    // passed. Destroying a scene object destroys its children and components. Null is ignored.
    // Main thread only, like every engine object operation.
    static void Destroy(Object* object, float delaySeconds = 0);
    // Destroys the object now: notifications run and handles read null on return. The memory is
    // freed at the end of the frame, so a component may destroy itself from its own notification.
    static void DestroyImmediate(Object* object);
    // Keeps a root scene object (or the root a component sits on) across single-mode scene loads.
    static void DontDestroyOnLoad(Object* object);

    uint32_t SlotIndex() const { return mSlot; }
    uint32_t SlotGeneration() const { return ObjectRegistry::Slots()[mSlot].generation; }

protected:
    void MarkDestroyed() { bDestroyed = true; }
    // Carries out the destruction (notifications, detaching, MarkDestroyed). Plain objects only mark
    // themselves; scene objects and components override it.
    virtual void DestroyNow() { MarkDestroyed(); }

private:
    static InstanceId NextInstanceId();

    InstanceId mInstanceId;
    uint32_t mSlot;
    std::string mName;
    bool bDestroyed = false;
    friend class ObjectRef;
};

// Untyped weak reference; the binding layer stores these in script handles.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const Object* object)
        : mIndex(object ? object->mSlot : 0), mGeneration(object ? object->SlotGeneration() : 0) {}

    // Null once the object is freed or marked destroyed.
    Object* Get() const {
        if (mGeneration == 0) return nullptr;
        const ObjectSlot& slot = ObjectRegistry::Slots()[mIndex];
        if (slot.generation != mGeneration || slot.object == nullptr || slot.object->IsDestroyed()) return nullptr;
        return slot.object;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const ObjectRef& other) const { return mIndex == other.mIndex && mGeneration == other.mGeneration; }
    bool IsEmpty() const { return mGeneration == 0; }

private:
    uint32_t mIndex = 0;
    uint32_t mGeneration = 0;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* object) : mRef(object) {}

    T* Get() const { return static_cast<T*>(mRef.Get()); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& other) const { return mRef == other.mRef; }
    const ObjectRef& Ref() const { return mRef; }

private:
    ObjectRef mRef;
};

} // namespace engine
