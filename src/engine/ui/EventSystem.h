#pragma once
// The event system: once per frame, in the loop's Input phase (after the input step has taken the
// injected events), it turns touches and the mouse into pointer events for the UI, and keeps the
// selected object.
//
// There is one per engine. It starts working on first use: a raycaster being enabled, or current()
// being asked for. An `EventSystem` component placed in a scene takes over while it is enabled (its
// pixelDragThreshold applies); without one a built-in default stands in. Engine::Reset forgets the
// pointers, the selection and the default.
//
// Pointers: each touch is a pointer whose pointerId is its fingerId; when no finger is down, the mouse
// is the pointer (ids -1, -2, -3 for its left, right and middle buttons). While fingers are down the
// mouse is not processed, since touch 0 also drives the mouse and would press twice; after the
// fingers lift, the mouse left where touch 0 was counts again only once it moves or presses (a phone
// has no mouse to hover). Per pointer:
//   press    enter/exit for the objects under it; pointer-down goes to the nearest down handler
//            (ExecuteHierarchy); the click candidate is that object, or the nearest click handler
//            when none took the down; then the nearest drag handler above the hit gets
//            initialise-potential-drag (after the down, so a handler passing it on to a down
//            handler finds the press already taken)
//   move     delta since the last frame; once the pointer is pixelDragThreshold pixels or more from
//            its press position (at once when useDragThreshold was cleared) the drag handler gets
//            begin-drag (and the press is no longer a click), then drag in every frame it moves
//   release  pointer-up to the pressed object; click when released over the same click handler and
//            still eligible; drop to the drop handler under it while dragging; end-drag
// Scroll wheel movement goes to the nearest scroll handler under the mouse. The selected object gets
// update-selected every frame; Return and Escape send submit and cancel to it, arrow keys move.
// Main thread only.
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class BaseRaycaster;

class EventSystem : public Component {
public:
    EventSystem();
    ~EventSystem() override;
    const char* TypeName() const override { return "EventSystem"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // The enabled scene component enabled last, else the built-in default. Never null.
    static EventSystem* current();

    // Pixels a pointer must move from its press before a drag begins.
    int pixelDragThreshold = 10;
    // Whether Return / Escape / arrow keys send submit, cancel and move to the selected object.
    bool sendNavigationEvents = true;

    GameObject* currentSelectedGameObject() const;
    // True while a selection change is being delivered (a select handler selecting again is ignored).
    bool alreadySelecting() const;
    // Deselects the old object (deselect event) and selects the new one (select event); null
    // deselects. `pointer` is the event handed to the handlers (a fresh one when null).
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer = nullptr);

    // Every enabled raycaster's hits for the pointer, topmost first: raycasters of cameras with
    // higher depth, then higher sort order, then higher render order; within those, higher sorting
    // layer and sorting order; then, under one root canvas, what is drawn later (higher depth, or
    // later in the hierarchy across nested canvases); then nearer first.
    void RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results) const;

    // Whether the pointer (a finger id, or -1 for the mouse) is over a UI object right now.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // The live event data of a pointer: null when it is not known (a touch that ended).
    const PointerEventData* GetPointerEventData(int pointerId) const;

    // Joins the frame loop and Engine::Reset (again is harmless; a reset needs it again).
    static void JoinLoop();
    // One round of pointer and selection processing: the loop's Input hook.
    static void Process();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
