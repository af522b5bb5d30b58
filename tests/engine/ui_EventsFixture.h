#pragma once
// Small UI trees built in code for the event system and control tests: an overlay canvas covering
// the 1280x720 screen, graphics placed by their pixel rect, components that write down the events
// they receive, and helpers that drive real touches through the input and the frame loop.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"

namespace uitest {

using namespace engine;

constexpr float kFrame = 1.0f / 30.0f;

// Every event the probes below received, as "object.Event", in order.
inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// A component that writes down the events of the interfaces its subclass takes, and keeps a copy of
// the last pointer event of each kind.
class Probe : public Component {
public:
    bool ReceivesFrameEvents() const override { return false; }
    std::map<std::string, PointerEventData> last;

protected:
    void Note(const char* what) { Events().push_back(GetName() + "." + what); }
    void Note(const char* what, const PointerEventData& e) {
        Note(what);
        last[what] = e;
    }
};

class ClickProbe : public Probe, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData& e) override { Note("Click", e); }
};

class DownUpProbe : public Probe, public IPointerDownHandler, public IPointerUpHandler {
public:
    void OnPointerDown(PointerEventData& e) override { Note("Down", e); }
    void OnPointerUp(PointerEventData& e) override { Note("Up", e); }
};

class DragProbe : public Probe,
                  public IInitializePotentialDragHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
public:
    bool bClearThreshold = false;
    void OnInitializePotentialDrag(PointerEventData& e) override {
        Note("InitDrag", e);
        if (bClearThreshold) e.useDragThreshold = false;
    }
    void OnBeginDrag(PointerEventData& e) override { Note("BeginDrag", e); }
    void OnDrag(PointerEventData& e) override { Note("Drag", e); }
    void OnEndDrag(PointerEventData& e) override { Note("EndDrag", e); }
};

class HoverProbe : public Probe, public IPointerEnterHandler, public IPointerExitHandler {
public:
    void OnPointerEnter(PointerEventData& e) override { Note("Enter", e); }
    void OnPointerExit(PointerEventData& e) override { Note("Exit", e); }
};

class MiscProbe : public Probe,
                  public IScrollHandler,
                  public IDropHandler,
                  public ISelectHandler,
                  public IDeselectHandler,
                  public IUpdateSelectedHandler,
                  public ISubmitHandler {
public:
    void OnScroll(PointerEventData& e) override { Note("Scroll", e); }
    void OnDrop(PointerEventData& e) override { Note("Drop", e); }
    void OnSelect(BaseEventData&) override { Note("Select"); }
    void OnDeselect(BaseEventData&) override { Note("Deselect"); }
    void OnUpdateSelected(BaseEventData&) override { Note("UpdateSelected"); }
    void OnSubmit(BaseEventData&) override { Note("Submit"); }
};

// An overlay canvas whose root rect covers the screen, with a graphic raycaster.
inline GameObject* MakeOverlayCanvas(const std::string& name, int sortingOrder = 0) {
    GameObject* go = GameObject::Create(name, true);
    auto* canvas = go->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    go->AddComponent<GraphicRaycaster>();
    auto* rt = static_cast<RectTransform*>(go->transform());
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({w / 2, h / 2});
    return go;
}

// A UI object under `parent` covering `r` in the parent's rect, measured from its bottom-left
// corner; with `graphic` it carries a raw image the pointer can hit.
inline GameObject* MakeRect(GameObject* parent, const std::string& name, Rect r, bool graphic = true) {
    GameObject* go = GameObject::Create(name, true);
    go->transform()->SetParent(parent->transform(), false);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({r.width, r.height});
    rt->SetAnchoredPosition({r.x, r.y});
    if (graphic) go->AddComponent<RawImage>();
    return go;
}

inline RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

// Real input through the frame loop: each call injects and steps one frame.
inline void Down(int finger, Vector2 p) {
    Input::InjectTouchDown(finger, p);
    Loop::Step(kFrame);
}
inline void Move(int finger, Vector2 p) {
    Input::InjectTouchMove(finger, p);
    Loop::Step(kFrame);
}
inline void Up(int finger, Vector2 p) {
    Input::InjectTouchUp(finger, p);
    Loop::Step(kFrame);
}
inline void Tap(int finger, Vector2 p) {
    Down(finger, p);
    Up(finger, p);
}

// The names of the objects hit at a screen point, topmost first.
inline std::vector<std::string> HitNames(Vector2 p) {
    PointerEventData data;
    data.position = p;
    std::vector<RaycastResult> results;
    EventSystem::current()->RaycastAll(data, results);
    std::vector<std::string> names;
    for (const RaycastResult& r : results) names.push_back(r.gameObject.Get() ? r.gameObject->GetName() : "?");
    return names;
}

class UiTest : public ::testing::Test {
protected:
    UiTest() {
        Events().clear();
        StopDrawing();
    }
    // Nothing here looks at the screen: its frames are not drawn (again after each Engine::Reset).
    static void StopDrawing() {
        Camera::SetScreenWanted([] { return false; });
    }
    // A fresh engine for the next case of a table.
    static void Restart() {
        Engine::Reset();
        StopDrawing();
    }
    EngineScope scope;
};

} // namespace uitest
