/*
 * Turns the UI's typed handler calls into lookups in one list of callbacks. Each On method passes
 * its own event kind to Run, which walks triggers in order and invokes the entries of that kind
 * with the same event object, so what one callback changes in it the next one sees. The list is
 * read afresh for every event, so edits to it take effect at once.
 */
#pragma once
// Receives every kind of UI event on its object and runs the callbacks listed for that kind. Entries
// of one kind run in list order. Code adds entries with AddEntry; a copied object gets an empty list
// (callbacks are code, not settings). Set in scenes and templates as "EventTrigger" (no fields).
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// Run only compares these for equality. A further kind needs a value here, its handler interface
// among the bases of EventTrigger and an On method that passes the value on.
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

// By type this is a handler of all these kinds whatever its list holds, so where an event goes to
// the nearest handler, it counts as one even with no entry for that kind.
class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
public:
    struct Entry {
        // An entry put into triggers without setting its kind answers clicks.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<BaseEventData&> callback;
    };

    const char* TypeName() const override { return "EventTrigger"; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // A reference returned by AddEntry is good only until the list next grows or shrinks, since
    // the vector may move its entries.
    std::vector<Entry> triggers;

    // Appends an entry of that kind with one listener; returns the entry.
    Entry& AddEntry(EventTriggerType eventID, std::function<void(BaseEventData&)> callback);

    void OnPointerEnter(PointerEventData& eventData) override { Run(EventTriggerType::PointerEnter, eventData); }
    void OnPointerExit(PointerEventData& eventData) override { Run(EventTriggerType::PointerExit, eventData); }
    void OnPointerDown(PointerEventData& eventData) override { Run(EventTriggerType::PointerDown, eventData); }
    void OnPointerUp(PointerEventData& eventData) override { Run(EventTriggerType::PointerUp, eventData); }
    void OnPointerClick(PointerEventData& eventData) override { Run(EventTriggerType::PointerClick, eventData); }
    void OnInitializePotentialDrag(PointerEventData& eventData) override {
        Run(EventTriggerType::InitializePotentialDrag, eventData);
    }
    void OnBeginDrag(PointerEventData& eventData) override { Run(EventTriggerType::BeginDrag, eventData); }
    void OnDrag(PointerEventData& eventData) override { Run(EventTriggerType::Drag, eventData); }
    void OnEndDrag(PointerEventData& eventData) override { Run(EventTriggerType::EndDrag, eventData); }
    void OnDrop(PointerEventData& eventData) override { Run(EventTriggerType::Drop, eventData); }
    void OnScroll(PointerEventData& eventData) override { Run(EventTriggerType::Scroll, eventData); }
    void OnUpdateSelected(BaseEventData& eventData) override { Run(EventTriggerType::UpdateSelected, eventData); }
    void OnSelect(BaseEventData& eventData) override { Run(EventTriggerType::Select, eventData); }
    void OnDeselect(BaseEventData& eventData) override { Run(EventTriggerType::Deselect, eventData); }
    // Callbacks receive the base type for all kinds, so one that needs the axis data here, or the
    // pointer data of the pointer kinds, has to cast to the type this kind carries.
    void OnMove(AxisEventData& eventData) override { Run(EventTriggerType::Move, eventData); }
    void OnSubmit(BaseEventData& eventData) override { Run(EventTriggerType::Submit, eventData); }
    void OnCancel(BaseEventData& eventData) override { Run(EventTriggerType::Cancel, eventData); }

private:
    // Invokes a copy of each matching callback, so that the running one survives changes to the
    // list. The size is read again on every step: an entry of the same kind appended by a callback
    // still runs for this event.
    void Run(EventTriggerType id, BaseEventData& eventData);
};

} // namespace engine
