/*
 * Keeps the pointer and selection flags of a control and turns them into the tint of its target
 * graphic. Each event handler changes one flag, asks currentSelectionState for the resulting state
 * and passes it to DoStateTransition. Enabled controls are also kept in one shared list, joined in
 * OnEnable and left in OnDisable, so a subclass that overrides either must call the base version.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine {
namespace {

std::vector<Selectable*>& Live() {
    // Allocated once and never deleted, so a control destroyed during program exit can still erase
    // itself from a living vector.
    static auto* all = new std::vector<Selectable*>;
    return *all;
}

} // namespace

Selectable::Selectable() = default;
// Covers a control destroyed while still listed; erasing one that already left does nothing.
Selectable::~Selectable() { std::erase(Live(), this); }

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic.Get()); }

// This is the live list itself: enabling or disabling a control while iterating over it changes
// the vector, so copy it first for such loops.
const std::vector<Selectable*>& Selectable::allSelectables() { return Live(); }

void Selectable::SetInteractable(bool value) {
    if (bInteractable == value) return;
    bInteractable = value;
    if (!bInteractable && gameObject() && EventSystem::current()->currentSelectedGameObject() == gameObject())
        EventSystem::current()->SetSelectedGameObject(nullptr);
    DoStateTransition(currentSelectionState(), false);
}

bool Selectable::IsInteractable() const { return bInteractable && CanvasGroup::Interactable(gameObject()); }

// The order of the tests is the priority: a control that has the selection and the pointer over it
// is Selected, not Highlighted, and pressing it makes it Pressed.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (bPointerDown) return SelectionState::Pressed;
    if (bHasSelection) return SelectionState::Selected;
    if (bPointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Select() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    EventSystem* system = EventSystem::current();
    if (system->alreadySelecting()) return;
    system->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    // Pressing a control selects it, so an input field takes the keys from then on.
    if (IsInteractable()) EventSystem::current()->SetSelectedGameObject(gameObject(), &eventData);
    // Set even when the control is not interactable. It shows Disabled then, but turns Pressed if
    // SetInteractable(true) comes before the release.
    bPointerDown = true;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    bPointerDown = false;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::OnPointerEnter(PointerEventData& eventData) {
    (void)eventData;
    bPointerInside = true;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::OnPointerExit(PointerEventData& eventData) {
    (void)eventData;
    bPointerInside = false;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::OnSelect(BaseEventData& eventData) {
    (void)eventData;
    bHasSelection = true;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::OnDeselect(BaseEventData& eventData) {
    (void)eventData;
    bHasSelection = false;
    DoStateTransition(currentSelectionState(), false);
}

void Selectable::Awake() {
    // A control set up without a target graphic tints the graphic on its own object.
    if (!targetGraphic.Get()) targetGraphic = Handle<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    Live().push_back(this);
    DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnDisable() {
    std::erase(Live(), this);
    // Reset so that the control does not come back pressed, highlighted or selected when enabled
    // again.
    bPointerInside = false;
    bPointerDown = false;
    bHasSelection = false;
    // Normal is passed directly, so even a non-interactable control leaves its graphic in the
    // normal colour, without a fade.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    // With None the graphic keeps whatever tint it last had.
    if (transition != Transition::ColorTint) return;
    Graphic* target = targetGraphic.Get();
    if (!target) return;
    Color tint = colors.normalColor;
    switch (state) {
    case SelectionState::Normal: tint = colors.normalColor; break;
    case SelectionState::Highlighted: tint = colors.highlightedColor; break;
    case SelectionState::Pressed: tint = colors.pressedColor; break;
    case SelectionState::Selected: tint = colors.selectedColor; break;
    case SelectionState::Disabled: tint = colors.disabledColor; break;
    }
    target->CrossFadeColor(tint * colors.colorMultiplier, instant ? 0.0f : colors.fadeDuration, true, true);
}

void Selectable::CopySelectableFields(Selectable& to, CloneContext& ctx) const {
    (void)ctx;
    // Written directly rather than through SetInteractable, so no deselection or tint runs on the
    // copy. Pointer and selection flags are not carried over.
    to.bInteractable = bInteractable;
    to.transition = transition;
    to.colors = colors;
    to.targetGraphic = targetGraphic;
}

void Selectable::RemapSelectableReferences(const CloneContext& ctx) {
    targetGraphic = Handle<Graphic>(ctx.MapAs(targetGraphic.Get()));
}

} // namespace engine
