#include "engine/ui/EventTrigger.h"

namespace engine {

std::unique_ptr<Component> EventTrigger::Clone(CloneContext& ctx) const {
    (void)ctx; // the entries are code's listeners: the copy's owner adds its own
    return std::make_unique<EventTrigger>();
}

EventTrigger::Entry& EventTrigger::AddEntry(EventTriggerType eventID, std::function<void(BaseEventData&)> callback) {
    Entry& entry = triggers.emplace_back();
    entry.eventID = eventID;
    if (callback) entry.callback.AddListener(std::move(callback));
    return entry;
}

void EventTrigger::Run(EventTriggerType id, BaseEventData& eventData) {
    // By index: a callback may add entries (the list may move) or destroy this component.
    const Handle<EventTrigger> self(this);
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i].eventID != id) continue;
        const UIEvent<BaseEventData&> callback = triggers[i].callback;
        callback.Invoke(eventData);
        if (!self.Get()) return;
    }
}

} // namespace engine
