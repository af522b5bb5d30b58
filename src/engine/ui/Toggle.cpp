/*
 * Keeps a toggle's on/off state, its check graphic and its group's one-on rule in step. Left
 * clicks, submits and the public setters all end in Set, which consults the joined group before it
 * updates the graphic and invokes onValueChanged. The group in turn calls back into Set on its
 * other members, so the two classes recurse into each other and rely on bIsOn being written first.
 * mGroup is the assigned group and survives a disable; mJoinedGroup is filled only while the
 * toggle is registered, and Set applies group rules only through it.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SelectableFields.h"

namespace engine {

void Toggle::DeclareFields(FieldList<Toggle>& f) {
    DeclareSelectableFields(f);
    f.Enum("toggleTransition", &Toggle::toggleTransition,
           {{"None", ToggleTransition::None}, {"Fade", ToggleTransition::Fade}});
    f.Field("graphic", &Toggle::graphic);
    f.Field("isOn", &Toggle::bIsOn);
    f.Field("group", &Toggle::mGroup);
}

Toggle::~Toggle() {
    if (ToggleGroup* joined = mJoinedGroup.Get()) joined->UnregisterToggle(this);
}

std::unique_ptr<Component> Toggle::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Toggle>();
    CopySelectableFields(*copy, ctx);
    copy->toggleTransition = toggleTransition;
    copy->graphic = graphic;
    copy->bIsOn = bIsOn;
    // Still the source's group here; RemapReferences swaps it for the mapped one. mJoinedGroup
    // stays empty, so the copy registers when it is enabled.
    copy->mGroup = mGroup;
    return copy;
}

void Toggle::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    graphic = Handle<Graphic>(ctx.MapAs(graphic.Get()));
    mGroup = Handle<ToggleGroup>(ctx.MapAs(mGroup.Get()));
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool sendCallback) {
    // An equal value ends here, which also ends the recursion when the group turns off members
    // that are already off.
    if (bIsOn == value) return;
    bIsOn = value;
    if (ToggleGroup* g = mJoinedGroup.Get(); g && g->isActiveAndEnabled()) {
        // The group keeps one on unless it allows none: turning off its last one is refused.
        if (bIsOn || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            const bool wasOn = !value; // refused: the state is back to what it was
            // Must be on before notifying: the members turned off next then find this one in
            // AnyTogglesOn and are not refused. With A on, turning on B runs A's
            // onValueChanged(false) before B's onValueChanged(true).
            bIsOn = true;
            g->NotifyToggleOn(this, sendCallback);
            // A refused switch-off plays no effect and sends no callback, since its state ends as
            // it began.
            if (wasOn) return;
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (sendCallback) onValueChanged.Invoke(bIsOn);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* joined = mJoinedGroup.Get()) joined->UnregisterToggle(this);
    mJoinedGroup = {};
    mGroup = group;
    if (group && isActiveAndEnabled()) {
        // Registered before notifying, so a toggle that joins while on counts as the one left on
        // and the earlier members go off.
        group->RegisterToggle(this);
        mJoinedGroup = group;
        if (bIsOn) group->NotifyToggleOn(this);
    }
}

void Toggle::InternalToggle() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!bIsOn);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData& eventData) {
    (void)eventData;
    InternalToggle();
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    SetGroup(mGroup.Get());
    PlayEffect(true);
}

void Toggle::OnDisable() {
    if (ToggleGroup* joined = mJoinedGroup.Get()) joined->UnregisterToggle(this);
    mJoinedGroup = {};
    Selectable::OnDisable();
}

void Toggle::Start() { PlayEffect(true); }

void Toggle::PlayEffect(bool instant) {
    Graphic* check = graphic.Get();
    if (!check) return;
    check->CrossFadeAlpha(bIsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

ToggleGroup::~ToggleGroup() = default;

std::unique_ptr<Component> ToggleGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<ToggleGroup>();
    copy->allowSwitchOff = allowSwitchOff;
    return copy;
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (toggle && std::find(tToggles.begin(), tToggles.end(), toggle) == tToggles.end()) tToggles.push_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) { std::erase(tToggles, toggle); }

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // A copy: a listener may move toggles between groups.
    const std::vector<Toggle*> members = tToggles;
    for (Toggle* t : members) {
        // A member that left during the loop may be destroyed, so its pointer is looked up in the
        // current list before it is used.
        if (t == toggle || std::find(tToggles.begin(), tToggles.end(), t) == tToggles.end()) continue;
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(tToggles.begin(), tToggles.end(), [](const Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : tToggles)
        if (t->isOn()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (Toggle* t : tToggles)
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool oldAllow = allowSwitchOff;
    // Without this the last member still on would be refused: with A and B on, A goes off and B is
    // put back on.
    allowSwitchOff = true;
    const std::vector<Toggle*> members = tToggles;
    for (Toggle* t : members) {
        if (sendCallback)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = oldAllow;
}

void ToggleGroup::EnsureValidState() {
    if (!allowSwitchOff && !AnyTogglesOn() && !tToggles.empty()) {
        tToggles.front()->SetIsOn(true);
        NotifyToggleOn(tToggles.front());
    }
    // More than one on (set up that way): the first keeps its state.
    const std::vector<Toggle*> on = ActiveToggles();
    // The first is still on, so AnyTogglesOn holds and these switch-offs are not refused.
    for (size_t i = 1; i < on.size(); ++i) on[i]->SetIsOn(false);
}

void ToggleGroup::Start() { EnsureValidState(); }
void ToggleGroup::OnEnable() { EnsureValidState(); }

} // namespace engine
