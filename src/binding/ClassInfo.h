#pragma once
// What the binding layer knows of one registered class: its script name, its base, and how a handle
// value of it is laid out. Free of Lua headers.
#include <memory>
#include <string>
#include <typeindex>

#include "engine/core/Object.h"

namespace binding {

struct ClassInfo {
    std::string fullName; // "Vaskor.Util"; global classes have no namespace part
    std::string name;     // "Util"
    const ClassInfo* base = nullptr;
    bool bEngineObject = false; // handles hold weak engine refs; otherwise shared ownership
    // Converts a pointer to this class into a pointer to its base (plain classes only).
    void* (*upcast)(void*) = nullptr;
    // Whether an engine object is of this class or derives from it, registered or not (engine
    // classes only), so a look-up by class finds subclasses scripts were never given.
    bool (*isInstance)(const engine::Object*) = nullptr;

    bool DerivesFrom(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other) return true;
        return false;
    }
};

template <class T>
ClassInfo& ClassOf() {
    static ClassInfo info;
    return info;
}

// The value inside every handle userdata.
struct Box {
    static constexpr uint32_t kMagic = 0x56534b48; // "VSKH"
    uint32_t magic = kMagic;
    const ClassInfo* cls = nullptr;
    engine::ObjectRef ref;        // engine objects
    std::shared_ptr<void> shared; // plain objects, pointing at an object of exactly `cls`

    // Pointer to the object as `target` (a class this box's class derives from), or null. For engine
    // objects it is the engine::Object* (cast from there), null as well once the object is destroyed.
    void* As(const ClassInfo* target) const {
        if (cls->bEngineObject) return cls->DerivesFrom(target) ? static_cast<void*>(ref.Get()) : nullptr;
        void* p = shared.get();
        for (const ClassInfo* c = cls; c; c = c->base) {
            if (c == target) return p;
            if (!c->upcast) return nullptr;
            p = c->upcast(p);
        }
        return nullptr;
    }
};

} // namespace binding
