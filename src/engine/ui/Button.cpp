/*
 * Left clicks and submits both go through one check that the button can act now before onClick is
 * invoked; a clone gets its selectable fields copied, not onClick.
 */
#include "engine/ui/Button.h"

namespace engine {

std::unique_ptr<Component> Button::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Button>();
    CopySelectableFields(*copy, ctx);
    return copy;
}

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData& eventData) {
    (void)eventData;
    Press();
}

} // namespace engine
