#pragma once
// Forwards the pointer events of a UI element to one script callback: onPointerEvent(type, world
// point, delta) with type 0 down, 1 drag, 2 up, 3 click, the pointer as a point on the plane of the
// root canvas's rect, and the pointer's movement since its last event. Main thread only.
#include "binding/LuaCallback.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/EventData.h"

class InputHandler : public engine::Component,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerClickHandler,
                     public engine::IDragHandler {
public:
    static constexpr const char* kTypeName = "InputHandler";
    enum EventType { kPointerDown = 0, kDrag = 1, kPointerUp = 2, kPointerClick = 3 };

    InputHandler() = default;
    ~InputHandler() override;
    const char* TypeName() const override { return kTypeName; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

    binding::LuaCallbackPtr onPointerEvent;

    // The pointer's screen position as a point on the root canvas's rect plane; false when there is no
    // canvas above or the point cannot be placed (a ray parallel to the plane).
    bool PointerWorldPoint(engine::Vector2 screenPosition, engine::Vector3& worldPoint) const;

protected:
    void OnDestroy() override;

private:
    void Dispatch(int type, const engine::PointerEventData& eventData);
};
