/*
 * Checks that an EventTrigger passes each UI event to the callbacks listed for its kind, in the
 * order they were added. The tests fill the trigger with callbacks that write to a local list,
 * then produce input through the same fixture as the event system tests and compare that list.
 * They also cover callbacks that change or destroy the trigger while it is running them, and
 * copying an object that has one.
 */
#include "engine/ui/EventTrigger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;
using ::testing::ElementsAre;

namespace {

using EventTriggerTest = UiTest;

TEST_F(EventTriggerTest, EachEntryRunsForItsKindInListOrder) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* go = MakeRect(canvas, "Item", {0, 0, 200, 200});
    auto* trigger = go->AddComponent<EventTrigger>();
    std::vector<std::string> calls;
    const std::pair<EventTriggerType, const char*> kinds[] = {
        {EventTriggerType::PointerEnter, "enter"}, {EventTriggerType::PointerExit, "exit"},
        {EventTriggerType::PointerDown, "down"},   {EventTriggerType::PointerUp, "up"},
        {EventTriggerType::PointerClick, "click"}, {EventTriggerType::InitializePotentialDrag, "init"},
        {EventTriggerType::BeginDrag, "begin"},    {EventTriggerType::Drag, "drag"},
        {EventTriggerType::EndDrag, "end"},        {EventTriggerType::Drop, "drop"},
        {EventTriggerType::Select, "select"},      {EventTriggerType::Deselect, "deselect"},
        {EventTriggerType::Submit, "submit"},
    };
    for (const auto& [kind, name] : kinds) {
        const std::string label = name;
        // The label lives for one pass of the loop, so the callback takes a copy; the shared list
        // outlives the callbacks' use and is taken by reference.
        trigger->AddEntry(kind, [&calls, label](BaseEventData&) { calls.push_back(label); });
    }
    // A second entry for a kind already in the list: "click" must come before "click at", as
    // added.
    trigger->AddEntry(EventTriggerType::PointerClick, [&](BaseEventData& e) {
        // Pointer kinds hand over the pointer's own event.
        auto* pointer = dynamic_cast<PointerEventData*>(&e);
        calls.push_back(pointer ? "click at " + pointer->position.ToString() : "click without pointer");
    });

    Tap(0, {50, 50});
    EXPECT_THAT(calls,
                ElementsAre("enter", "down", "init", "up", "click", "click at " + Vector2{50, 50}.ToString(), "exit"));
    calls.clear();
    Down(0, {50, 50});
    // Moves 100 pixels, past the default threshold of 10, and stays on the item. The item is
    // therefore also the object under the release and receives its own drop.
    Move(0, {150, 50});
    Up(0, {150, 50});
    // A drag, not a click; the pressed object is the dragged one, so it is let go only at the release.
    EXPECT_THAT(calls, ElementsAre("enter", "down", "init", "begin", "drag", "up", "drop", "end", "exit"));
    calls.clear();
    // Selected from code, because the pointer sequences above do not select the item: no "select"
    // appears in their lists.
    EventSystem::current()->SetSelectedGameObject(go);
    Input::InjectKeyDown(KeyCode::Return);
    Loop::Step(kFrame);
    EventSystem::current()->SetSelectedGameObject(nullptr);
    EXPECT_THAT(calls, ElementsAre("select", "submit", "deselect"));
}

// Changes the trigger from inside its own callbacks. The running event must survive the list
// growing and must stop once the trigger is gone, so "never" is not reached.
TEST_F(EventTriggerTest, ACallbackMayAddEntriesOrDestroyTheTrigger) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* go = MakeRect(canvas, "Item", {0, 0, 200, 200});
    auto* trigger = go->AddComponent<EventTrigger>();
    std::vector<std::string> calls;
    trigger->AddEntry(EventTriggerType::PointerDown, [&](BaseEventData&) {
        calls.push_back("first");
        // Twenty additions are meant to make the list reallocate while it is being walked. The
        // null callbacks are for Scroll, a kind this test does not raise.
        for (int i = 0; i < 20; ++i) trigger->AddEntry(EventTriggerType::Scroll, nullptr); // the list moves
    });
    trigger->AddEntry(EventTriggerType::PointerDown, [&](BaseEventData&) {
        // Recorded before the destroy, so that the callback does nothing more once the trigger
        // that holds it is gone.
        calls.push_back("second");
        Object::DestroyImmediate(trigger);
    });
    trigger->AddEntry(EventTriggerType::PointerDown, [&](BaseEventData&) { calls.push_back("never"); });
    Tap(0, {50, 50});
    EXPECT_THAT(calls, ElementsAre("first", "second"));
}

// The original gets an entry first, so that an empty list in the copy shows the entries were left
// behind. The component itself is still copied.
TEST_F(EventTriggerTest, ACopyStartsWithoutEntries) {
    GameObject* go = GameObject::Create("Item", true);
    go->AddComponent<EventTrigger>()->AddEntry(EventTriggerType::PointerClick, [](BaseEventData&) {});
    GameObject* copy = Instantiate(go);
    ASSERT_NE(copy->GetComponent<EventTrigger>(), nullptr);
    EXPECT_TRUE(copy->GetComponent<EventTrigger>()->triggers.empty());
}

} // namespace
