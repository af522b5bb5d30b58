#include "map/EventTriggerHandler.h"

#include "engine/core/GameObject.h"
#include "engine/ui/EventTrigger.h"

namespace {

void Replace(binding::LuaCallbackPtr& slot, binding::LuaCallbackPtr luafunc) {
    if (slot == luafunc) return;
    binding::ReleaseCallback(slot);
    slot = std::move(luafunc);
}

void CallIfSet(const binding::LuaCallbackPtr& func) {
    if (!func || func->IsNull()) return;
    const binding::LuaCallbackPtr keep = func; // the script may replace it while it runs
    keep->Call();
}

} // namespace

EventTriggerHandler::~EventTriggerHandler() = default;

std::unique_ptr<engine::Component> EventTriggerHandler::Clone(engine::CloneContext& ctx) const {
    (void)ctx; // callbacks belong to the script that set them; the copy hooks its own trigger at Start
    return std::make_unique<EventTriggerHandler>();
}

void EventTriggerHandler::SetLuaTouchFunc(binding::LuaCallbackPtr beganFunc, binding::LuaCallbackPtr clickFunc) {
    Replace(mBeganFunc, std::move(beganFunc));
    Replace(mClickFunc, std::move(clickFunc));
}

void EventTriggerHandler::Start() {
    engine::EventTrigger* trigger = GetComponent<engine::EventTrigger>();
    if (!trigger) trigger = gameObject()->AddComponent<engine::EventTrigger>();
    mEt = trigger;
    if (!trigger) return;
    // Through a handle: the trigger may outlive this component, and must then call nothing.
    engine::Handle<EventTriggerHandler> self(this);
    trigger->AddEntry(engine::EventTriggerType::PointerDown, [self](engine::BaseEventData&) {
        if (EventTriggerHandler* h = self.Get()) h->OnPointerDown();
    });
    trigger->AddEntry(engine::EventTriggerType::PointerClick, [self](engine::BaseEventData&) {
        if (EventTriggerHandler* h = self.Get()) h->OnClick();
    });
}

void EventTriggerHandler::OnPointerDown() { CallIfSet(mBeganFunc); }
void EventTriggerHandler::OnClick() { CallIfSet(mClickFunc); }

void EventTriggerHandler::OnDestroy() {
    // Released like the other touch components' callbacks, so a closed view holds no script function.
    binding::ReleaseCallback(mBeganFunc);
    binding::ReleaseCallback(mClickFunc);
}
