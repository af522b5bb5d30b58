#pragma once
// Engine-internal: the store behind scene objects and components (ownership, the per-frame list,
// pending destroys, freed memory) used by the loop, scenes and Engine::Reset. Client code uses
// GameObject, Object::Destroy and the loop instead. Main thread only.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;

class World {
public:
    // Components with frame notifications, in the order they were added; destroyed ones read null
    // until Compact() drops them.
    static const std::vector<Handle<Component>>& Behaviours();
    static size_t BehaviourCount() { return Behaviours().size(); }

    // Awake/OnEnable/OnDisable for one component after its enabled flag or its object's active
    // state changed; RefreshActive does it for an object and everything below it.
    static void Refresh(Component* component);
    static void RefreshActive(GameObject* go);

    // Queues a destroy at `dueTime` (game time).
    static void ScheduleDestroy(Object* object, double dueTime);
    // Destroys what is due by game time `now` (end of frame).
    static void RunDueDestroys(double now);
    // Hands an object over to be freed at the end of the frame.
    static void Bury(std::unique_ptr<Object> object);
    // Frees every buried object and drops dead entries from the per-frame list.
    static void FreeBuried();
    static size_t BuriedCount();
    // Number of live scene objects.
    static size_t ObjectCount();

    // Destroys every scene object (with notifications) and frees them (Engine::Reset).
    static void DestroyAll();

    // Takes ownership of a new object (GameObject::Create, Instantiate).
    static GameObject* Adopt(std::unique_ptr<GameObject> go);
    // Releases ownership of a destroyed object to the graveyard.
    static void BuryObject(GameObject* go);
    static void AddBehaviour(Component* component);
    static void CallOnAll(void (*call)(Component*));
};

} // namespace engine
