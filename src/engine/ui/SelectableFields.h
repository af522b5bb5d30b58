/*
 * Defines the template that adds the common control fields to a subclass's field list; it lives in
 * a header so that each control's source file can instantiate it for its own type.
 */
#pragma once
// The serialisable fields every control shares; included by the files that declare the controls.
#include "engine/core/ComponentFields.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine {

template <class C>
void Selectable::DeclareSelectableFields(FieldList<C>& f) {
    // Goes through the setter, so loading false also deselects and retints.
    f.Property("interactable", &Selectable::interactable, &Selectable::SetInteractable);
    f.Enum("transition", &Selectable::transition, {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}});
    // The colour and fade setters only store their value; it shows at the next state transition,
    // such as the one in OnEnable.
    f.Property("normalColor", &Selectable::normalColor, &Selectable::SetNormalColor);
    f.Property("highlightedColor", &Selectable::highlightedColor, &Selectable::SetHighlightedColor);
    f.Property("pressedColor", &Selectable::pressedColor, &Selectable::SetPressedColor);
    f.Property("selectedColor", &Selectable::selectedColor, &Selectable::SetSelectedColor);
    f.Property("disabledColor", &Selectable::disabledColor, &Selectable::SetDisabledColor);
    f.Property("colorMultiplier", &Selectable::colorMultiplier, &Selectable::SetColorMultiplier);
    f.Property("fadeDuration", &Selectable::fadeDuration, &Selectable::SetFadeDuration);
    f.Field("targetGraphic", &Selectable::targetGraphic);
}

} // namespace engine
