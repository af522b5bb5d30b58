/*
 * Finds the camera behind a pointer's stored ray cast hits and supplies the non-template half of
 * event delivery: which components of an object are live, how to step to its parent, and how a
 * handler's exception is logged. The templates in ExecuteEvents collect handlers through
 * LiveComponents, then ask StillLive again just before each call.
 */
#include "engine/ui/EventData.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"

namespace engine {

GameObject* BaseEventData::selectedObject() const { return EventSystem::current()->currentSelectedGameObject(); }

namespace {

Camera* CameraOf(const RaycastResult& hit) {
    // The hit keeps a plain pointer to its raycaster, which may have gone since the hit was taken:
    // only a raycaster that is still enabled is asked.
    if (!hit.module) return nullptr;
    // Only addresses are compared, so the stored pointer is not followed unless a listed raycaster
    // matches it.
    for (BaseRaycaster* r : BaseRaycaster::All())
        if (r == hit.module) return r->eventCamera();
    return nullptr;
}

} // namespace

Camera* PointerEventData::pressEventCamera() const { return CameraOf(pointerPressRaycast); }
Camera* PointerEventData::enterEventCamera() const { return CameraOf(pointerCurrentRaycast); }

GameObject* ExecuteEvents::Parent(GameObject* go) {
    Transform* parent = go->transform() ? go->transform()->parent() : nullptr;
    return parent ? parent->gameObject() : nullptr;
}

void ExecuteEvents::ReportException(const Component* c, const char* what) {
    Log::Error("Exception in " + (c ? c->ToString() : std::string("?")) + " handling a UI event: " + what);
}

bool ExecuteEvents::StillLive(const Component* c) {
    return c && c->isActiveAndEnabled() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Returns a list of its own, so a handler that adds components does not upset the loop in Execute.
std::vector<Component*> ExecuteEvents::LiveComponents(GameObject* go) {
    std::vector<Component*> out;
    if (!go || go->IsBeingDestroyed() || !go->activeInHierarchy()) return out;
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->GetComponentAt(i);
        if (c && c->isActiveAndEnabled()) out.push_back(c);
    }
    return out;
}

} // namespace engine
