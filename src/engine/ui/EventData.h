#pragma once
// What the event system hands to UI elements: the pointer event of one touch (or the mouse) and the
// handler interfaces a component implements to receive each kind of event. A component receives an
// event when it derives from the interface; the event system finds the handler on the object hit by
// the pointer's ray cast or on the nearest of its parents that has one (ExecuteEvents).
//
// Positions are screen pixels, origin bottom-left. Main thread only.
#include <exception>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Graphic;
class BaseRaycaster;

// One hit of a pointer ray cast against the UI (or a scene raycaster).
struct RaycastResult {
    Handle<GameObject> gameObject;
    BaseRaycaster* module = nullptr; // the raycaster that found it
    float distance = 0;
    int index = 0; // order in the raycaster's own results
    int depth = 0; // graphic depth on its canvas (later drawn = higher)
    int sortingLayer = 0;
    int sortingOrder = 0; // of the graphic's canvas
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;
    bool isValid() const { return gameObject.Get() != nullptr; }
    void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
public:
    virtual ~BaseEventData() = default;
    // A handler that uses the event marks it so later handlers of the same event may skip it.
    bool used() const { return bUsed; }
    void Use() { bUsed = true; }
    void Reset() { bUsed = false; }
    // The object the event system has selected (input fields, for key input).
    GameObject* selectedObject() const;

private:
    bool bUsed = false;
};

class PointerEventData : public BaseEventData {
public:
    enum class InputButton { Left = 0, Right = 1, Middle = 2 };

    int pointerId = -1; // finger id, or -1/-2/-3 for the mouse buttons
    InputButton button = InputButton::Left;
    Vector2 position;      // now
    Vector2 delta;         // since the last event of this pointer
    Vector2 pressPosition; // where it went down
    Vector2 scrollDelta;
    float clickTime = 0; // unscaled time of the last click
    int clickCount = 0;
    bool eligibleForClick = false;
    bool useDragThreshold = true; // an initialise-potential-drag handler may clear it
    bool dragging = false;

    Handle<GameObject> pointerEnter;    // object under the pointer that took enter
    Handle<GameObject> pointerPress;    // object that took the pointer-down (or click handler found for it)
    Handle<GameObject> lastPress;       // previous pointerPress
    Handle<GameObject> rawPointerPress; // object hit at pointer-down, handler or not
    Handle<GameObject> pointerDrag;     // object that takes the drag
    std::vector<Handle<GameObject>> hovered;

    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    // The camera of the raycaster that hit at the press / now (null for overlay canvases).
    Camera* pressEventCamera() const;
    Camera* enterEventCamera() const;

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0; }
};

// A navigation step (arrow keys) for the selected object.
enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };
class AxisEventData : public BaseEventData {
public:
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

// Handler interfaces. A component derives from the ones it answers.
struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler {
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
struct IPointerExitHandler : virtual IEventSystemHandler {
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
struct IPointerDownHandler : virtual IEventSystemHandler {
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler : virtual IEventSystemHandler {
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler : virtual IEventSystemHandler {
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
// At the press, before any movement: a drag may follow.
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler {
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler : virtual IEventSystemHandler {
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler : virtual IEventSystemHandler {
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
struct IDropHandler : virtual IEventSystemHandler {
    virtual void OnDrop(PointerEventData& eventData) = 0;
};
struct IScrollHandler : virtual IEventSystemHandler {
    virtual void OnScroll(PointerEventData& eventData) = 0;
};
struct ISelectHandler : virtual IEventSystemHandler {
    virtual void OnSelect(BaseEventData& eventData) = 0;
};
struct IDeselectHandler : virtual IEventSystemHandler {
    virtual void OnDeselect(BaseEventData& eventData) = 0;
};
// Every frame while the object is selected (key input of input fields).
struct IUpdateSelectedHandler : virtual IEventSystemHandler {
    virtual void OnUpdateSelected(BaseEventData& eventData) = 0;
};
struct IMoveHandler : virtual IEventSystemHandler {
    virtual void OnMove(AxisEventData& eventData) = 0;
};
struct ISubmitHandler : virtual IEventSystemHandler {
    virtual void OnSubmit(BaseEventData& eventData) = 0;
};
struct ICancelHandler : virtual IEventSystemHandler {
    virtual void OnCancel(BaseEventData& eventData) = 0;
};

// Delivering an event to the handlers of an object. Only enabled components on active objects
// receive events; an exception from a handler is logged and stops there.
class ExecuteEvents {
public:
    // Calls fn on every enabled handler of type H on `target` (not its parents), in component
    // order; returns whether there was one.
    template <class H, class Fn>
    static bool Execute(GameObject* target, Fn&& fn) {
        if (!target) return false;
        bool any = false;
        for (H* h : Handlers<H>(target)) {
            // An earlier handler of this event may have disabled or destroyed this one.
            Component* c = dynamic_cast<Component*>(h);
            if (!StillLive(c)) continue;
            // A failing handler is reported like a failing frame notification; the event goes on
            // to the next handler and the event system's own state stays consistent.
            try {
                fn(*h);
            } catch (const std::exception& e) {
                ReportException(c, e.what());
            } catch (...) {
                ReportException(c, "unknown exception");
            }
            any = true;
        }
        return any;
    }
    // The object itself or its nearest parent that has an enabled handler of type H; null if none.
    template <class H>
    static GameObject* GetEventHandler(GameObject* start) {
        for (GameObject* go = start; go; go = Parent(go)) {
            if (!Handlers<H>(go).empty()) return go;
        }
        return nullptr;
    }
    // Execute on GetEventHandler<H>(start); returns the object that handled it, or null.
    template <class H, class Fn>
    static GameObject* ExecuteHierarchy(GameObject* start, Fn&& fn) {
        GameObject* target = GetEventHandler<H>(start);
        if (target) Execute<H>(target, fn);
        return target;
    }

    // Enabled components of `go` that implement H, in component order (none when go is inactive).
    template <class H>
    static std::vector<H*> Handlers(GameObject* go) {
        std::vector<H*> out;
        if (!go) return out;
        for (Component* c : LiveComponents(go)) {
            if (H* h = dynamic_cast<H*>(c)) out.push_back(h);
        }
        return out;
    }

private:
    static GameObject* Parent(GameObject* go);
    static bool StillLive(const Component* c);
    // Logs "Exception in <Name (Type)> handling a UI event: <what>".
    static void ReportException(const Component* c, const char* what);
    // Enabled, live components of an active object; empty otherwise.
    static std::vector<Component*> LiveComponents(GameObject* go);
};

} // namespace engine
