/*
 * Turns each frame's touch, mouse and key input into calls on UI handler components. Process,
 * hooked into the loop's input phase, serves the selected object first, then either the touches or
 * the mouse. A pointer's position and ray cast hit are refreshed before its press, release, hover
 * and drag steps, which all work from that stored hit. Pointers, selection and the list of enabled
 * systems live in one shared state, so each EventSystem instance reports the same selection and
 * pointers. A reset empties that state, and the next current() or OnEnable joins the loop again.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <set>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/SelectableFields.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiTypes.h"

namespace engine {
namespace {

// ProcessTouches takes ids of zero and up for fingers, so the mouse ids must stay negative:
// otherwise a mouse pointer would be released and forgotten there as a finger no longer listed.
constexpr int kMouseLeftId = -1;
constexpr int kMouseRightId = -2;
constexpr int kMouseMiddleId = -3;
// Presses of one object closer together than this (unscaled seconds) count up clickCount.
constexpr float kMultiClickTime = 0.3f;

struct State {
    std::unique_ptr<EventSystem> fallback; // stands in while no scene component is enabled
    // current() answers with the last entry, so the system enabled most recently is in charge.
    std::vector<EventSystem*> enabled;     // scene components, in the order they were enabled
    Handle<GameObject> selected;
    // Set while SetSelectedGameObject runs its handlers; a nested call is refused as long as it
    // holds.
    bool bSelecting = false;
    std::map<int, std::unique_ptr<PointerEventData>> pointers;
    // A lifted finger's pointer goes, but its last press is kept, so quick taps count up clickCount.
    struct LastClick {
        Handle<GameObject> press;
        float time = 0;
        int count = 0;
    };
    std::map<int, LastClick> lastClicks;
    bool bJoined = false;
    // Where touches last left the mouse (which touch 0 drives): a mouse that has not moved or
    // pressed since is the touch's shadow, not a pointer of its own, and hovers over nothing.
    bool bMouseParked = false;
    Vector2 mouseParkedAt;
};

// The state is never deleted, so an EventSystem destroyed during program exit can still reach the
// enabled list from its destructor.
State& S() {
    static auto* state = new State;
    return *state;
}

void ResetState() {
    State& s = S();
    s.pointers.clear();
    s.lastClicks.clear();
    s.selected = {};
    s.bSelecting = false;
    s.enabled.clear();
    s.fallback.reset();
    // Clearing the flag lets the next JoinLoop add the hook again; left set, no input would be
    // processed after a reset.
    s.bJoined = false; // Loop::Reset has dropped the hook
    s.bMouseParked = false;
}

PointerEventData& PointerData(int id, bool& created) {
    auto& slot = S().pointers[id];
    created = !slot;
    if (created) {
        slot = std::make_unique<PointerEventData>();
        slot->pointerId = id;
        // Carries a finger's last tap into its new pointer. A tap at 1.0 s leaves its target, time
        // 1.0 and count 1 behind; a second press on that target at 1.2 s starts from those values,
        // and since 0.2 < 0.3 Press makes the count 2.
        if (auto it = S().lastClicks.find(id); it != S().lastClicks.end()) {
            slot->lastPress = it->second.press;
            slot->clickTime = it->second.time;
            slot->clickCount = it->second.count;
        }
    }
    return *slot;
}

// The pointer-press setter remembers the previous press, for double-click counting.
void SetPress(PointerEventData& p, GameObject* go) {
    // Needed for more than speed: when a drag has already let go of the press, Release calls this
    // with null a second time, and without the return lastPress would be overwritten by the empty
    // handle.
    if (p.pointerPress.Get() == go) return;
    p.lastPress = p.pointerPress;
    p.pointerPress = go;
}

// Gives the nearest object that is an ancestor of both, where an object counts as its own
// ancestor. For a panel and a button inside it the result is the panel, so moving between the two
// sends enter or exit to the button alone. Null when either is null or they share no root.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) return nullptr;
    for (Transform* ta = a->transform(); ta; ta = ta->parent())
        for (Transform* tb = b->transform(); tb; tb = tb->parent())
            if (ta == tb) return ta->gameObject();
    return nullptr;
}

// Sends exit to the objects the pointer leaves and enter to those it comes into, each object of the
// chain up to (not including) the parent the old and new targets share.
void HandlePointerExitAndEnter(PointerEventData& p, GameObject* newEnter) {
    // With nothing entered before or nothing entered now there is no shared parent to spare, so
    // all that is still hovered gets an exit. This also covers an entered object that was
    // destroyed: its handle reads null, but its surviving parents are still in hovered.
    if (!newEnter || !p.pointerEnter.Get()) {
        // Innermost first: the entered object, then its parents, then anything else still hovered.
        std::vector<GameObject*> leaving;
        for (Transform* t = p.pointerEnter.Get() ? p.pointerEnter->transform() : nullptr; t; t = t->parent()) {
            GameObject* go = t->gameObject();
            if (std::any_of(p.hovered.begin(), p.hovered.end(), [go](const auto& h) { return h.Get() == go; }))
                leaving.push_back(go);
        }
        for (const auto& h : p.hovered)
            if (h.Get() && std::find(leaving.begin(), leaving.end(), h.Get()) == leaving.end())
                leaving.push_back(h.Get());
        // Emptied before the handlers run; the loop below works from its own list.
        p.hovered.clear();
        for (GameObject* go : leaving)
            ExecuteEvents::Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
        if (!newEnter) {
            p.pointerEnter = {};
            return;
        }
    }
    if (p.pointerEnter.Get() == newEnter) return;
    GameObject* common = CommonRoot(p.pointerEnter.Get(), newEnter);
    if (GameObject* old = p.pointerEnter.Get()) {
        for (Transform* t = old->transform(); t && t->gameObject() != common; t = t->parent()) {
            GameObject* go = t->gameObject();
            ExecuteEvents::Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
            // Handles of objects destroyed in the meantime are dropped along with the one just
            // left.
            std::erase_if(p.hovered, [go](const Handle<GameObject>& h) { return h.Get() == go || !h.Get(); });
        }
    }
    p.pointerEnter = newEnter;
    for (Transform* t = newEnter->transform(); t && t->gameObject() != common; t = t->parent()) {
        GameObject* go = t->gameObject();
        ExecuteEvents::Execute<IPointerEnterHandler>(go, [&](IPointerEnterHandler& x) { x.OnPointerEnter(p); });
        // Listed whether or not the object has an enter handler, so a handler enabled later still
        // gets its exit.
        p.hovered.emplace_back(go);
    }
}

// Only clears the selection; choosing the new object is left to others. Pressing inside the
// selected object finds the same select handler and changes nothing, while pressing where no
// select handler exists gives null and so deselects.
void DeselectIfSelectionChanged(GameObject* over, BaseEventData& e) {
    GameObject* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
    if (handler != S().selected.Get()) EventSystem::current()->SetSelectedGameObject(nullptr, &e);
}

bool ShouldStartDrag(const PointerEventData& p, int threshold) {
    if (!p.useDragThreshold) return true;
    const float t = static_cast<float>(threshold);
    // Compares squares, which avoids a root. With a threshold of 10, a press at (100, 100) and a
    // pointer at (106, 108) give 36 + 64 = 100, which reaches 10 * 10, so the drag starts at
    // exactly the threshold distance.
    return (p.pressPosition - p.position).sqrMagnitude() >= t * t;
}

void Press(PointerEventData& p, bool isTouch) {
    GameObject* over = p.pointerCurrentRaycast.gameObject.Get();
    p.eligibleForClick = true;
    p.delta = {};
    p.dragging = false;
    // Restored at each press, ahead of OnInitializePotentialDrag below, because that handler may
    // clear it for this press alone.
    p.useDragThreshold = true;
    p.pressPosition = p.position;
    p.pointerPressRaycast = p.pointerCurrentRaycast;
    DeselectIfSelectionChanged(over, p);
    // A finger hovers over nothing before it lands, so its enter is sent here, ahead of the down.
    // For the mouse, ProcessMouse updates the hover itself.
    if (isTouch && p.pointerEnter.Get() != over) HandlePointerExitAndEnter(p, over);

    GameObject* pressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
    // Nothing took the down: the click handler above still gets its click.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);

    const float now = Time::unscaledTime();
    // Time is measured from press to press: presses of one object at 2.0, 2.2 and 2.6 s count 1,
    // 2, 1. The test must come before SetPress, which would replace lastPress with the
    // pointerPress that the last Release emptied.
    if (pressed && pressed == p.lastPress.Get() && now - p.clickTime < kMultiClickTime)
        ++p.clickCount;
    else
        p.clickCount = 1;
    p.clickTime = now;
    SetPress(p, pressed);
    p.rawPointerPress = over;

    // Looked up separately from the press, so the two can differ: a press on a button inside a
    // scrolling list gives the button the down and the list the drag.
    p.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (GameObject* drag = p.pointerDrag.Get()) {
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p); });
    }
}

void Release(PointerEventData& p, bool isTouch) {
    GameObject* over = p.pointerCurrentRaycast.gameObject.Get();
    ExecuteEvents::Execute<IPointerUpHandler>(p.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });

    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // Read again after the up handlers, which may have destroyed the object. A click needs the
    // object under the release to lead to the same click handler: pressing one button and
    // releasing over another clicks neither. The null test keeps a release over nothing from
    // matching an empty press.
    GameObject* pressed = p.pointerPress.Get();
    if (pressed && pressed == clickHandler && p.eligibleForClick) {
        ExecuteEvents::Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
    } else if (p.pointerDrag.Get() && p.dragging) {
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, [&](IDropHandler& h) { h.OnDrop(p); });
    }
    p.eligibleForClick = false;
    SetPress(p, nullptr);
    p.rawPointerPress = {};

    // The end of the drag comes after any drop, and dragging is cleared only afterwards, so
    // OnEndDrag still sees it set.
    if (GameObject* drag = p.pointerDrag.Get(); drag && p.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p); });
    p.dragging = false;
    p.pointerDrag = {};

    if (isTouch) {
        // A lifted finger is no longer over anything.
        HandlePointerExitAndEnter(p, nullptr);
    } else if (over != p.pointerEnter.Get()) {
        // The mouse was held outside what it entered: enter again from scratch.
        HandlePointerExitAndEnter(p, nullptr);
        // As the call above emptied pointerEnter, the whole new chain gets an enter, including
        // parents that the old and new objects share.
        HandlePointerExitAndEnter(p, over);
    }
}

void ProcessDrag(PointerEventData& p, int threshold) {
    GameObject* drag = p.pointerDrag.Get();
    // A pointer that did not move this frame sends no drag events at all, even in the middle of a
    // drag.
    if (!p.IsPointerMoving() || !drag) return;
    if (!p.dragging && ShouldStartDrag(p, threshold)) {
        ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
        p.dragging = true;
        p.eligibleForClick = false; // a press that became a drag is not a click
    }
    if (!p.dragging) return;
    // A button inside a dragged list gets its up here, once: clearing the press means Release
    // finds nothing to send another up to. When one object takes both press and drag, it keeps the
    // press and gets its up at the release.
    if (GameObject* pressed = p.pointerPress.Get(); pressed && pressed != drag) {
        // The pressed control lets go: the drag belongs to the handler above it now.
        ExecuteEvents::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
        SetPress(p, nullptr);
        p.rawPointerPress = {};
    }
    // Read again because the handlers above may have destroyed the drag object.
    if ((drag = p.pointerDrag.Get())) ExecuteEvents::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p); });
}

void Raycast(PointerEventData& p) {
    std::vector<RaycastResult> results;
    EventSystem::current()->RaycastAll(p, results);
    if (results.empty())
        p.pointerCurrentRaycast.Clear();
    else
        p.pointerCurrentRaycast = results.front();
}

// Must follow Release, which moves the pressed object into lastPress; that is what gets saved
// here. References to the pointer's data are invalid after this call.
void ForgetPointer(int id) {
    State& s = S();
    auto it = s.pointers.find(id);
    if (it == s.pointers.end()) return;
    const PointerEventData& p = *it->second;
    s.lastClicks[id] = {p.lastPress, p.clickTime, p.clickCount};
    s.pointers.erase(it);
}

void ProcessTouches(int threshold) {
    std::set<int> seen;
    const int count = Input::touchCount();
    for (int i = 0; i < count; ++i) {
        const Touch touch = Input::GetTouch(i);
        seen.insert(touch.fingerId);
        bool created = false;
        PointerEventData& p = PointerData(touch.fingerId, created);
        p.Reset();
        // A finger first seen after its Began phase still counts as pressed. Its delta is zero,
        // because a new pointer has no earlier position to measure from.
        const bool pressed = created || touch.phase == TouchPhase::Began;
        const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        if (touch.phase == TouchPhase::Began) p.position = touch.position;
        p.delta = pressed ? Vector2{} : touch.position - p.position;
        p.position = touch.position;
        p.button = PointerEventData::InputButton::Left;
        p.scrollDelta = {};
        // A cancelled touch is taken away, not lifted over something: it hits nothing, so it
        // neither clicks nor drops.
        if (touch.phase == TouchPhase::Canceled)
            p.pointerCurrentRaycast.Clear();
        else
            Raycast(p);

        if (pressed) Press(p, true);
        // Not an else: a touch first seen in its Ended phase is pressed and released in the same
        // frame, and so can still click.
        if (released) {
            Release(p, true);
            ForgetPointer(touch.fingerId);
            // The pointer is gone after ForgetPointer, so the hover and drag steps below must not
            // touch p.
            continue;
        }
        HandlePointerExitAndEnter(p, p.pointerCurrentRaycast.gameObject.Get());
        ProcessDrag(p, threshold);
    }
    // A finger the input no longer lists (its end was never seen) is let go without a click.
    for (auto it = S().pointers.begin(); it != S().pointers.end();) {
        if (it->first >= 0 && !seen.count(it->first)) {
            PointerEventData& p = *it->second;
            // With no hit, Release finds neither a click handler nor a drop target, but it still
            // sends the up, the end of a running drag and the exits.
            p.pointerCurrentRaycast.Clear();
            Release(p, true);
            const int id = it->first;
            // Step on before the erase: removing a map entry invalidates just the iterators to
            // that entry.
            ++it;
            ForgetPointer(id);
        } else {
            ++it;
        }
    }
}

// Once a touch has parked the mouse at (200, 300), it is ignored while it stays there with no
// button or scroll. At (201, 300) it is a pointer again, and since the stored position is set to
// that same point, its first delta is zero instead of a jump from the touch. Button-up is tested
// too, since a button may no longer read as held in the frame it is released.
bool MouseIsTouchShadow() {
    State& s = S();
    if (!s.bMouseParked) return false;
    const bool buttons = Input::GetMouseButton(0) || Input::GetMouseButton(1) || Input::GetMouseButton(2) ||
                         Input::GetMouseButtonUp(0) || Input::GetMouseButtonUp(1) || Input::GetMouseButtonUp(2);
    if (!buttons && Input::mouseScrollDelta().sqrMagnitude() == 0 && Input::mousePosition().xy() == s.mouseParkedAt)
        return true;
    s.bMouseParked = false;
    // Its last position is the touch's: the real mouse starts from where it is now.
    if (auto it = s.pointers.find(kMouseLeftId); it != s.pointers.end())
        it->second->position = Input::mousePosition().xy();
    return false;
}

void ProcessMouse(int threshold) {
    if (MouseIsTouchShadow()) return;
    bool created = false;
    PointerEventData& left = PointerData(kMouseLeftId, created);
    left.Reset();
    const Vector2 pos = Input::mousePosition().xy();
    if (created) left.position = pos;
    left.delta = pos - left.position;
    left.position = pos;
    left.scrollDelta = Input::mouseScrollDelta();
    left.button = PointerEventData::InputButton::Left;
    // One cast serves all three buttons; right and middle copy its result below.
    Raycast(left);

    const struct {
        int id;
        int button;
        PointerEventData::InputButton which;
    } buttons[] = {{kMouseLeftId, 0, PointerEventData::InputButton::Left},
                   {kMouseRightId, 1, PointerEventData::InputButton::Right},
                   {kMouseMiddleId, 2, PointerEventData::InputButton::Middle}};
    // Left must stay first in the table: its pass updates the hover, and the others then copy the
    // new pointerEnter. Release for them then normally finds the pointer over what it entered and
    // sends no second round of exits and enters.
    for (const auto& b : buttons) {
        PointerEventData* p = &left;
        if (b.id != kMouseLeftId) {
            bool made = false;
            p = &PointerData(b.id, made);
            p->Reset();
            p->position = left.position;
            p->delta = left.delta;
            p->scrollDelta = left.scrollDelta;
            p->pointerCurrentRaycast = left.pointerCurrentRaycast;
            p->pointerEnter = left.pointerEnter;
        }
        p->button = b.which;
        if (Input::GetMouseButtonDown(b.button)) Press(*p, false);
        if (Input::GetMouseButtonUp(b.button)) Release(*p, false);
        if (b.id == kMouseLeftId) HandlePointerExitAndEnter(left, left.pointerCurrentRaycast.gameObject.Get());
        // Does nothing unless a press found a drag handler, and nothing in the frame of the
        // release, because Release has emptied pointerDrag.
        ProcessDrag(*p, threshold);
    }

    if (left.IsScrolling()) {
        GameObject* over = left.pointerCurrentRaycast.gameObject.Get();
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(over, [&](IScrollHandler& h) { h.OnScroll(left); });
    }
}

// Update-selected every frame; then, unless the selected object used that event, the keys'
// navigation, submit and cancel.
void ProcessSelection(bool navigation) {
    GameObject* selected = S().selected.Get();
    if (!selected) return;
    BaseEventData update;
    ExecuteEvents::Execute<IUpdateSelectedHandler>(selected,
                                                   [&](IUpdateSelectedHandler& h) { h.OnUpdateSelected(update); });
    if (!navigation || update.used()) return;
    // Read again, since an update handler may have changed the selection or destroyed the object.
    if (!(selected = S().selected.Get())) return;

    const struct {
        KeyCode key;
        MoveDirection dir;
        Vector2 vector;
    } moves[] = {{KeyCode::LeftArrow, MoveDirection::Left, {-1, 0}},
                 {KeyCode::RightArrow, MoveDirection::Right, {1, 0}},
                 {KeyCode::UpArrow, MoveDirection::Up, {0, 1}},
                 {KeyCode::DownArrow, MoveDirection::Down, {0, -1}}};
    // One step a frame at most, in table order: with left and up pressed together, only left is
    // sent. The return also skips submit and cancel for that frame.
    for (const auto& m : moves) {
        if (!Input::GetKeyDown(m.key)) continue;
        AxisEventData axis;
        axis.moveDir = m.dir;
        axis.moveVector = m.vector;
        ExecuteEvents::Execute<IMoveHandler>(selected, [&](IMoveHandler& h) { h.OnMove(axis); });
        return;
    }
    BaseEventData e;
    if (Input::GetKeyDown(KeyCode::Return))
        ExecuteEvents::Execute<ISubmitHandler>(selected, [&](ISubmitHandler& h) { h.OnSubmit(e); });
    if (Input::GetKeyDown(KeyCode::Escape))
        ExecuteEvents::Execute<ICancelHandler>(selected, [&](ICancelHandler& h) { h.OnCancel(e); });
}

// What decides the order of two hits of different raycasters, worked out once per raycaster.
struct ModuleOrder {
    const BaseRaycaster* module;
    Camera* camera;
    int sortOrder;
    int renderOrder;
    const Canvas* root; // the root canvas of a graphic raycaster
};

// Sibling indices from the root down to `go`.
std::vector<int> HierarchyPath(const GameObject* go) {
    std::vector<int> path;
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) path.push_back(t->GetSiblingIndex());
    std::reverse(path.begin(), path.end());
    return path;
}

// Of two objects under one root, whether `a` is drawn after `b`: later in the hierarchy walked
// depth-first (a child after its parent).
bool DrawnAfter(const GameObject* a, const GameObject* b) {
    const std::vector<int> pa = HierarchyPath(a);
    const std::vector<int> pb = HierarchyPath(b);
    // A path that is the start of another sorts first, so a child {0, 2, 1} counts as drawn after
    // its parent {0, 2}, and the parent's next sibling {0, 3} after both. Equal paths give false,
    // as a sort comparison requires.
    return std::lexicographical_compare(pb.begin(), pb.end(), pa.begin(), pa.end());
}

} // namespace

EventSystem::EventSystem() = default;
// Covers a system destroyed while still listed; after OnDisable there is nothing left to erase.
EventSystem::~EventSystem() { std::erase(S().enabled, this); }

// Copies the settings alone. The copy is not among the enabled systems until its own OnEnable
// runs.
std::unique_ptr<Component> EventSystem::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<EventSystem>();
    copy->pixelDragThreshold = pixelDragThreshold;
    copy->sendNavigationEvents = sendNavigationEvents;
    return copy;
}

// Never returns null. If A and then B are enabled, B answers, and A again once B is disabled; with
// none left, the fallback does. The fallback is not put in the enabled list, so it gives way as
// soon as a scene component is enabled. Asking also joins the loop, so input is processed even
// without a scene component.
EventSystem* EventSystem::current() {
    JoinLoop();
    State& s = S();
    if (!s.enabled.empty()) return s.enabled.back();
    if (!s.fallback) s.fallback = std::make_unique<EventSystem>();
    return s.fallback.get();
}

void EventSystem::OnEnable() {
    JoinLoop();
    S().enabled.push_back(this);
}

void EventSystem::OnDisable() { std::erase(S().enabled, this); }

GameObject* EventSystem::currentSelectedGameObject() const { return S().selected.Get(); }
bool EventSystem::alreadySelecting() const { return S().bSelecting; }

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer) {
    State& s = S();
    if (s.bSelecting) {
        Log::Error("Attempting to select " + (selected ? selected->GetName() : std::string("nothing")) +
                   " while already selecting an object.");
        return;
    }
    // Selecting the current object again sends no events.
    if (selected == s.selected.Get()) return;
    s.bSelecting = true;
    BaseEventData fresh;
    BaseEventData& e = pointer ? *pointer : fresh;
    // The old object is still the stored selection while it hears of its deselection, and the new
    // one is stored before its OnSelect. Execute ignores a null target, so selecting nothing or
    // having nothing selected needs no case of its own. It also catches what handlers throw, so
    // bSelecting is cleared below.
    ExecuteEvents::Execute<IDeselectHandler>(s.selected.Get(), [&](IDeselectHandler& h) { h.OnDeselect(e); });
    s.selected = selected;
    ExecuteEvents::Execute<ISelectHandler>(selected, [&](ISelectHandler& h) { h.OnSelect(e); });
    s.bSelecting = false;
}

void EventSystem::RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    const std::vector<BaseRaycaster*> raycasters = BaseRaycaster::All();
    std::vector<ModuleOrder> orders;
    for (BaseRaycaster* r : raycasters) {
        if (!r->isActiveAndEnabled()) continue;
        r->Raycast(eventData, results);
        const auto* graphics = dynamic_cast<const GraphicRaycaster*>(r);
        const Canvas* canvas = graphics ? graphics->canvas() : nullptr;
        orders.push_back({r, r->eventCamera(), r->sortOrderPriority(), r->renderOrderPriority(),
                          canvas ? canvas->rootCanvas() : nullptr});
    }
    // Each hit must name one of the raycasters asked above as its module, since the search result
    // is used without a test for "not found".
    auto orderOf = [&](const BaseRaycaster* m) -> const ModuleOrder& {
        return *std::find_if(orders.begin(), orders.end(), [m](const ModuleOrder& o) { return o.module == m; });
    };
    // Puts the hit to be served first at the front, where Raycast picks it up. Each rule decides
    // only if the ones before it tie: higher camera depth, sort order, render order, sorting layer
    // and sorting order win, then the later drawn graphic, then the nearer hit, then the lower
    // index.
    std::stable_sort(results.begin(), results.end(), [&](const RaycastResult& a, const RaycastResult& b) {
        bool sameRoot = a.module == b.module;
        if (a.module != b.module) {
            const ModuleOrder& ma = orderOf(a.module);
            const ModuleOrder& mb = orderOf(b.module);
            // Camera depth counts only when both hits have a camera; a hit from an overlay canvas,
            // which has none, is placed by sort order.
            if (ma.camera && mb.camera && ma.camera->depth != mb.camera->depth)
                return ma.camera->depth > mb.camera->depth;
            if (ma.sortOrder != mb.sortOrder) return ma.sortOrder > mb.sortOrder;
            if (ma.renderOrder != mb.renderOrder) return ma.renderOrder > mb.renderOrder;
            sameRoot = ma.root && ma.root == mb.root;
        }
        if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (sameRoot && a.module == b.module && a.depth != b.depth) return a.depth > b.depth;
        // A nested canvas's graphics count depth on their own: under one root, the drawing order
        // of the hierarchy decides.
        if (sameRoot && a.module != b.module && a.gameObject.Get() != b.gameObject.Get())
            return DrawnAfter(a.gameObject.Get(), b.gameObject.Get());
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.index < b.index;
    });
}

// Answers from the last hover update, without a new ray cast. An unknown id gives false, and so
// does a lifted finger, whose pointer has been forgotten.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const PointerEventData* p = GetPointerEventData(pointerId);
    return p && p->pointerEnter.Get() != nullptr;
}

// The shared state owns the result, and it ends when the finger lifts or the state is reset, so
// callers should not keep it.
const PointerEventData* EventSystem::GetPointerEventData(int pointerId) const {
    auto it = S().pointers.find(pointerId);
    return it == S().pointers.end() ? nullptr : it->second.get();
}

void EventSystem::JoinLoop() {
    // The static makes the registration happen once per program run, whereas bJoined lets the hook
    // be added again after each reset.
    static const bool registered = (Subsystems::Register({"EventSystem", &ResetState, nullptr, nullptr}), true);
    (void)registered;
    State& s = S();
    if (s.bJoined) return;
    s.bJoined = true;
    Loop::AddHook(LoopPhase::Input, &EventSystem::Process);
}

void EventSystem::Process() {
    EventSystem* system = current();
    // Read before any handler runs, because a handler may disable or destroy the system.
    const int threshold = system->pixelDragThreshold;
    // Comes before the pointers, so keys of this frame go to the object selected before any press
    // of this frame changes that.
    ProcessSelection(system->sendNavigationEvents);
    if (Input::touchCount() > 0) {
        ProcessTouches(threshold);
        if (Input::simulateMouseWithTouches()) {
            S().bMouseParked = true;
            S().mouseParkedAt = Input::mousePosition().xy();
        }
    } else {
        ProcessMouse(threshold);
    }
}

// The last argument is code that declares the type's fields on f; it is empty for EventTrigger,
// which declares none here.
VASKOR_COMPONENT(EventSystem, "EventSystem", f.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
                 f.Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);)
VASKOR_COMPONENT(GraphicRaycaster, "GraphicRaycaster",
                 f.Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
                 f.Enum("blockingObjects", &GraphicRaycaster::blockingObjects,
                        {{"None", GraphicRaycaster::BlockingObjects::None},
                         {"TwoD", GraphicRaycaster::BlockingObjects::TwoD},
                         {"ThreeD", GraphicRaycaster::BlockingObjects::ThreeD},
                         {"All", GraphicRaycaster::BlockingObjects::All}});)
VASKOR_COMPONENT(Selectable, "Selectable", Selectable::DeclareSelectableFields(f);)
VASKOR_COMPONENT(Button, "Button", Selectable::DeclareSelectableFields(f);)
VASKOR_COMPONENT(Toggle, "Toggle", Toggle::DeclareFields(f);)
VASKOR_COMPONENT(ToggleGroup, "ToggleGroup", f.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);)
VASKOR_COMPONENT(Slider, "Slider", Slider::DeclareFields(f);)
VASKOR_COMPONENT(EventTrigger, "EventTrigger", )

// The declarations above run when this file's static objects are made; naming this function from
// start-up (through RegisterUiComponents) keeps the file in a program linked from the static library.
void KeepEventTypes() {}

} // namespace engine
