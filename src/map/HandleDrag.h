#pragma once
// Makes a touch area take drags itself: the event system hands a drag to the nearest element that
// answers drags, so a drag that starts here ends here and scrolls no scroll view above it. The press
// that may start a drag is passed on to the touch area of the same object. Main thread only.
#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace Vaskor::Utility {

class HandleTouch;

class HandleDrag : public engine::Component,
                   public engine::IInitializePotentialDragHandler,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
public:
    static constexpr const char* kTypeName = "Vaskor.Utility.HandleDrag";

    const char* TypeName() const override { return kTypeName; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    void OnInitializePotentialDrag(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData&) override {}
    void OnDrag(engine::PointerEventData&) override {}
    void OnEndDrag(engine::PointerEventData&) override {}

    // The touch area on the same object, found when this is created.
    engine::Handle<HandleTouch> proxy;

protected:
    void Awake() override;
};

} // namespace Vaskor::Utility
