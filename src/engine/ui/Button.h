#pragma once
// A push button: onClick runs when a press is released over it (a click that did not become a drag),
// and on submit (Return while it is selected). Nothing runs while it is not active and enabled or not
// interactable (itself or a canvas group above). Set in scenes and templates as "Button"
// (interactable, transition, the colours normalColor ... disabledColor, colorMultiplier,
// fadeDuration, targetGraphic). Main thread only.
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    const char* TypeName() const override { return "Button"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override { RemapSelectableReferences(ctx); }

    UIEvent<> onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

private:
    void Press();
};

} // namespace engine
