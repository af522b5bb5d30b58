#pragma once
// The base of the controls a pointer works (buttons, toggles, sliders, input fields, dropdowns, and
// the client's touch areas): it follows the pointer's enter, exit, down and up, tracks its state
// (normal, highlighted, pressed, selected, disabled) and tints its target graphic with the colour of
// that state (transition ColorTint; None leaves it alone). A control that is not interactable, or
// sits under a canvas group that is not, stays disabled and ignores presses. The handlers are
// virtual: a subclass replaces the reaction it needs (a touch area's pointer-down).
// Main thread only.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Math.h"
#include "engine/ui/EventData.h"

namespace engine {

class Graphic;
class Image;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None = 0, ColorTint = 1 };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    Selectable();
    ~Selectable() override;
    const char* TypeName() const override { return "Selectable"; }

    bool interactable() const { return bInteractable; }
    void SetInteractable(bool value);
    // interactable, and no canvas group above says otherwise.
    bool IsInteractable() const;

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Handle<Graphic> targetGraphic;

    // The colours one by one, as templates set them.
    Color normalColor() const { return colors.normalColor; }
    void SetNormalColor(Color c) { colors.normalColor = c; }
    Color highlightedColor() const { return colors.highlightedColor; }
    void SetHighlightedColor(Color c) { colors.highlightedColor = c; }
    Color pressedColor() const { return colors.pressedColor; }
    void SetPressedColor(Color c) { colors.pressedColor = c; }
    Color selectedColor() const { return colors.selectedColor; }
    void SetSelectedColor(Color c) { colors.selectedColor = c; }
    Color disabledColor() const { return colors.disabledColor; }
    void SetDisabledColor(Color c) { colors.disabledColor = c; }
    float colorMultiplier() const { return colors.colorMultiplier; }
    void SetColorMultiplier(float v) { colors.colorMultiplier = v; }
    float fadeDuration() const { return colors.fadeDuration; }
    void SetFadeDuration(float v) { colors.fadeDuration = v; }
    // The target graphic when it is an image (null otherwise).
    Image* image() const;

    SelectionState currentSelectionState() const;
    bool isPointerInside() const { return bPointerInside; }
    bool isPointerDown() const { return bPointerDown; }

    // Makes it the event system's selected object.
    virtual void Select();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    // The fields every control shares, as templates set them (SelectableFields.h).
    template <class C>
    static void DeclareSelectableFields(FieldList<C>& f);

    // Every live selectable, in the order they were enabled.
    static const std::vector<Selectable*>& allSelectables();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Applies the colour of the current state to the target graphic.
    virtual void DoStateTransition(SelectionState state, bool instant);
    void CopySelectableFields(Selectable& to, CloneContext& ctx) const;
    void RemapSelectableReferences(const CloneContext& ctx);

    bool bInteractable = true;
    bool bPointerInside = false;
    bool bPointerDown = false;
    bool bHasSelection = false;
};

} // namespace engine
