#include "map/HandleDrag.h"

#include "map/HandleTouch.h"

namespace Vaskor::Utility {

std::unique_ptr<engine::Component> HandleDrag::Clone(engine::CloneContext& ctx) const {
    (void)ctx; // the copy finds the copy's own touch area when it wakes
    return std::make_unique<HandleDrag>();
}

void HandleDrag::Awake() { proxy = GetComponent<HandleTouch>(); }

void HandleDrag::OnInitializePotentialDrag(engine::PointerEventData& eventData) {
    HandleTouch* touch = proxy.Get();
    if (touch && !touch->OnTouch()) touch->OnPointerDown(eventData);
}

} // namespace Vaskor::Utility
