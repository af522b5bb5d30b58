#pragma once
// An on/off control: a click (or submit) flips isOn, shows or hides its check graphic and runs
// onValueChanged with the new state. In a toggle group, turning one on turns the others off, and the
// group may refuse to turn the last one off (allowSwitchOff false). Set in scenes and templates as
// "Toggle" (the selectable's fields, isOn, graphic, group, toggleTransition) and "ToggleGroup"
// (allowSwitchOff). Main thread only.
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    // Its fields as templates set them (inside the class, so they reach the stored values).
    static void DeclareFields(FieldList<Toggle>& f);

    enum class ToggleTransition { None = 0, Fade = 1 };

    ~Toggle() override;
    const char* TypeName() const override { return "Toggle"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    ToggleTransition toggleTransition = ToggleTransition::Fade;
    // Shown (alpha 1) while on, hidden (alpha 0) while off.
    Handle<Graphic> graphic;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return bIsOn; }
    // Sets the state; a change runs onValueChanged (and informs the group).
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);

    ToggleGroup* group() const { return mGroup.Get(); }
    // Leaves the old group and joins the new one (null: none).
    void SetGroup(ToggleGroup* group);

    // The group as templates set it.
    Handle<ToggleGroup> groupHandle() const { return mGroup; }
    void SetGroupHandle(Handle<ToggleGroup> group) { SetGroup(group.Get()); }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool sendCallback);
    void InternalToggle();
    // Shows the check graphic for the current state.
    void PlayEffect(bool instant);
    bool bIsOn = true;
    Handle<ToggleGroup> mGroup;       // the group it belongs to (joined while enabled)
    Handle<ToggleGroup> mJoinedGroup; // the group this toggle is registered with now
};

class ToggleGroup : public Component {
public:
    ~ToggleGroup() override;
    const char* TypeName() const override { return "ToggleGroup"; }
    bool ReceivesFrameEvents() const override { return true; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // Whether every toggle of the group may be off at once.
    bool allowSwitchOff = false;

    // A toggle that turned on: every other toggle of the group turns off (with sendCallback, each
    // change runs its onValueChanged).
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // Turns one toggle on when none is and switching off is not allowed.
    void EnsureValidState();
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    // Turns them all off (even when allowSwitchOff is false).
    void SetAllTogglesOff(bool sendCallback = true);
    const std::vector<Toggle*>& toggles() const { return tToggles; }

protected:
    void Start() override;
    void OnEnable() override;

private:
    std::vector<Toggle*> tToggles;
};

} // namespace engine
