#include "engine/core/Object.h"

namespace engine {

// Slot 0 is never used, so a zero-initialised ref is the empty ref.
std::vector<ObjectSlot>& ObjectRegistry::sSlots = *new std::vector<ObjectSlot>(1);
std::vector<uint32_t>& ObjectRegistry::sFree = *new std::vector<uint32_t>();
size_t ObjectRegistry::sLive = 0;

uint32_t ObjectRegistry::Register(Object* object) {
    ++sLive;
    if (!sFree.empty()) {
        uint32_t index = sFree.back();
        sFree.pop_back();
        sSlots[index].object = object;
        return index;
    }
    sSlots.push_back({object, 1});
    return static_cast<uint32_t>(sSlots.size() - 1);
}

void ObjectRegistry::Unregister(uint32_t index) {
    --sLive;
    ObjectSlot& slot = sSlots[index];
    slot.object = nullptr;
    if (++slot.generation == 0) slot.generation = 1; // 0 means "empty ref"
    sFree.push_back(index);
}

InstanceId Object::NextInstanceId() {
    // Ids grow and are never reused within a run, like the engines scripts were written for.
    static InstanceId next = 0;
    return ++next;
}

Object::Object() : mInstanceId(NextInstanceId()), mSlot(ObjectRegistry::Register(this)) {}

Object::Object(std::string name) : Object() { mName = std::move(name); }

Object::~Object() { ObjectRegistry::Unregister(mSlot); }

std::string Object::ToString() const { return GetName() + " (" + TypeName() + ")"; }

} // namespace engine
