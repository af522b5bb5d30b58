// The components that pass a UI element's pointer events on: the pointer forwarder, the trigger
// forwarder and the drag taker, driven by real touches through the event system.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventTrigger.h"
#include "map/EventTriggerHandler.h"
#include "map/HandleDrag.h"
#include "map/HandleTouch.h"
#include "map/InputHandler.h"
#include "map/TouchRecorder.h"
#include "map/UiTree.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using namespace map_test;

class PointerForwardersTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the engine scope has to be open
    // before the initializer of `canvas` creates its objects, and it closes last.
    engine::EngineScope scope;
    TouchRecorder rec;
    GameObject* canvas = MakeOverlayCanvas("Canvas");
};

TEST_F(PointerForwardersTest, PointerEventsReachTheCallbackWithTheirTypeWorldPointAndDelta) {
    GameObject* area = MakeElement(canvas, "Area", {100, 100, 200, 200});
    auto* handler = area->AddComponent<InputHandler>();
    handler->onPointerEvent = rec.Make("ev");
    engine::Loop::Step(kFrame);

    // An overlay canvas's plane is the screen: the world point is the pixel at z = 0.
    Tap(0, {150, 150});
    // Down, up and click, with kinds 0, 2 and 3. The finger never moves, so each delta is zero.
    EXPECT_EQ(rec.Take(), "ev(0,(150,150,0),(0,0));ev(2,(150,150,0),(0,0));ev(3,(150,150,0),(0,0))");

    Down(0, {150, 150});
    Move(0, {180, 150}); // past the drag threshold: a drag, and no click at the end
    Up(0, {180, 150});
    // The drag event carries the step made in its frame, 180 - 150 = 30 pixels in x. The finger
    // rests at (180,150) when it lifts, so the delta of the up event is zero again.
    EXPECT_EQ(rec.Take(), "ev(0,(150,150,0),(0,0));ev(1,(180,150,0),(30,0));ev(2,(180,150,0),(0,0))");
}

// The world point lies on the root canvas's plane, seen through the canvas's camera when it has one
// that it draws with.
TEST_F(PointerForwardersTest, TheWorldPointIsOnTheRootCanvasPlane) {
    engine::GameObject* camObject = GameObject::Create("Cam");
    camObject->transform()->SetPosition({0, 0, -10});
    auto* camera = camObject->AddComponent<engine::Camera>();
    camera->orthographic = true;
    auto* root = canvas->GetComponent<engine::Canvas>();
    GameObject* nested = MakeElement(canvas, "Nested", {0, 0, 600, 600}, false);
    nested->AddComponent<engine::Canvas>(); // the root's plane counts, not the nearest canvas's
    // The area sits under the nested canvas, which gets its own raycaster so that the tap at the
    // end of each case can reach it.
    nested->AddComponent<engine::GraphicRaycaster>();
    auto* handler = MakeElement(nested, "Area", {100, 100, 200, 200})->AddComponent<InputHandler>();
    handler->onPointerEvent = rec.Make("ev");

    struct Case {
        const char* name;
        engine::RenderMode mode;
        bool withCamera;
    };
    // The middle case has a camera that the canvas does not draw with: the result must stay the
    // plain pixel at z = 0, so the render mode has to be looked at and not just whether a camera
    // is set.
    const Case cases[] = {
        {"overlay", engine::RenderMode::ScreenSpaceOverlay, false},
        {"overlay with a camera set", engine::RenderMode::ScreenSpaceOverlay, true},
        {"camera canvas", engine::RenderMode::ScreenSpaceCamera, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->renderMode = c.mode;
        root->worldCamera = c.withCamera ? camera : nullptr;
        root->planeDistance = 50;
        engine::Loop::Step(kFrame); // the canvas takes its place
        const Vector2 at{150, 150};
        engine::Vector3 expected{at.x, at.y, 0};
        // The plane lies 50 in front of the camera, which stands at z = -10, so the expected point
        // has z = 40.
        if (c.mode == engine::RenderMode::ScreenSpaceCamera) expected = camera->ScreenToWorldPoint({at.x, at.y, 50});
        engine::Vector3 point;
        // Stops the test when no point was found, since `point` would then hold nothing worth
        // comparing.
        ASSERT_TRUE(handler->PointerWorldPoint(at, point));
        EXPECT_NEAR(point.x, expected.x, 1e-3f);
        EXPECT_NEAR(point.y, expected.y, 1e-3f);
        EXPECT_NEAR(point.z, expected.z, 1e-3f);
        Tap(0, at);
        // Only the start of the first call is compared, the down event with kind 0; the
        // coordinates differ between the modes and were checked above.
        EXPECT_EQ(rec.Take().substr(0, 5), "ev(0,") << "the pointer reaches it";
    }
}

TEST_F(PointerForwardersTest, WithoutACanvasAboveOrACallbackNothingIsCalled) {
    auto* loose = GameObject::Create("Loose", true)->AddComponent<InputHandler>();
    loose->onPointerEvent = rec.Make("loose");
    engine::PointerEventData eventData;
    eventData.position = {10, 10};
    // Called by hand, with a callback set: with no canvas above there is no plane to place the
    // point on, and the event is dropped.
    loose->OnPointerDown(eventData);
    EXPECT_EQ(rec.Take(), "");

    auto* silent = MakeElement(canvas, "Silent", {0, 0, 50, 50})->AddComponent<InputHandler>();
    silent->OnPointerClick(eventData); // no callback set: harmless
    EXPECT_EQ(rec.Take(), "");
}

TEST_F(PointerForwardersTest, TheTriggerForwarderHooksTheObjectsTriggerAddingOneWhenMissing) {
    struct Case {
        const char* name;
        bool hasTrigger;
    };
    for (const Case& c : {Case{"trigger added", false}, Case{"trigger there already", true}}) {
        SCOPED_TRACE(c.name);
        GameObject* button = MakeElement(canvas, c.name, {400, 100, 100, 100});
        size_t before = 0;
        if (c.hasTrigger) {
            auto* existing = button->AddComponent<engine::EventTrigger>();
            // An entry that does nothing, there to be kept. It makes `before` 1, so the
            // forwarder's entries must follow at indexes 1 and 2; without an existing trigger they
            // are at 0 and 1.
            existing->AddEntry(engine::EventTriggerType::PointerUp, [](engine::BaseEventData&) {});
            before = existing->triggers.size();
        }
        auto* handler = button->AddComponent<EventTriggerHandler>();
        handler->SetLuaTouchFunc(rec.Make("began"), rec.Make("click"));
        engine::Loop::Step(kFrame); // Start hooks the trigger
        auto triggers = button->GetComponents<engine::EventTrigger>();
        // A trigger that was already there must be reused, not joined by a second one.
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_EQ(handler->mEt.Get(), triggers[0]);
        ASSERT_EQ(triggers[0]->triggers.size(), before + 2);
        EXPECT_EQ(triggers[0]->triggers[before].eventID, engine::EventTriggerType::PointerDown);
        EXPECT_EQ(triggers[0]->triggers[before + 1].eventID, engine::EventTriggerType::PointerClick);

        Tap(0, {450, 150});
        EXPECT_EQ(rec.Take(), "began();click()");
        // Both cases put their button in the same place, so this one has to go at once or it would
        // still be there for the next tap. Its callbacks are released with it, which the count
        // after the loop relies on.
        engine::Object::DestroyImmediate(button);
    }
    EXPECT_EQ(rec.Live(), 0); // destroyed with their objects, the callbacks went too
}

TEST_F(PointerForwardersTest, TheTriggerForwarderSkipsAnUnsetCallback) {
    GameObject* button = MakeElement(canvas, "Button", {400, 100, 100, 100});
    // With no function for the press, the down event of the tap passes silently and the click must
    // still arrive.
    button->AddComponent<EventTriggerHandler>()->SetLuaTouchFunc(nullptr, rec.Make("click"));
    engine::Loop::Step(kFrame);
    Tap(0, {450, 150});
    EXPECT_EQ(rec.Take(), "click()");
}

// A component that notes whether a drag reached it.
class DragWatcher : public engine::Component, public engine::IBeginDragHandler, public engine::IDragHandler {
public:
    bool ReceivesFrameEvents() const override { return false; }
    // Counts drags at their beginning, so one drag adds one however many moves it has.
    void OnBeginDrag(engine::PointerEventData&) override { ++nDrags; }
    void OnDrag(engine::PointerEventData&) override {}
    int nDrags = 0;
};

TEST_F(PointerForwardersTest, ADragStartingOnTheDragTakerEndsThereAndNotInTheViewAbove) {
    GameObject* view = MakeElement(canvas, "View", {0, 0, 600, 600});
    auto* watcher = view->AddComponent<DragWatcher>();
    struct Case {
        const char* name;
        bool takesDrags;
        int viewDrags;
    };
    const Case cases[] = {{"plain touch area", false, 1}, {"with the drag taker", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watcher on the view is shared by both cases, so its count starts over.
        watcher->nDrags = 0;
        GameObject* area = MakeElement(view, c.name, {100, 100, 100, 100});
        auto* touch = area->AddComponent<Vaskor::Utility::HandleTouch>();
        touch->AddTouchScreenEnded(rec.Make("ended"));
        // With this component on the area, the drag finds its taker there and does not go up to
        // the view; without it, the view's watcher gets the drag.
        if (c.takesDrags) area->AddComponent<Vaskor::Utility::HandleDrag>();
        engine::Loop::Step(kFrame);
        Down(0, {150, 150});
        // 40 pixels, enough to count as a drag for the event system and as more than a click for
        // the touch area.
        Move(0, {190, 150});
        Up(0, {190, 150});
        EXPECT_EQ(watcher->nDrags, c.viewDrags);
        // Only the end callback is set, so the press and the move leave no entry.
        EXPECT_EQ(rec.Take(), "ended((190,150,0),true)"); // the touch area follows it either way
        engine::Object::DestroyImmediate(area);
    }
}

TEST_F(PointerForwardersTest, TheDragTakerStartsItsTouchAreaOnlyWhenItIsNotFollowingYet) {
    GameObject* area = MakeElement(canvas, "Area", {100, 100, 100, 100});
    auto* touch = area->AddComponent<Vaskor::Utility::HandleTouch>();
    touch->AddTouchScreenBegan(rec.Make("began"));
    auto* drag = area->AddComponent<Vaskor::Utility::HandleDrag>();
    // The drag taker has found the touch area on its own object as soon as it is added, before any
    // frame has run. The touch area is therefore added first.
    EXPECT_EQ(drag->proxy.Get(), touch);
    engine::PointerEventData eventData;
    eventData.position = {120, 130};
    drag->OnInitializePotentialDrag(eventData);
    // The first call started the touch area, which is now following a touch, so this second one
    // must not send another "began".
    drag->OnInitializePotentialDrag(eventData);
    EXPECT_EQ(rec.Take(), "began((120,130,0))");
    EXPECT_TRUE(touch->OnTouch());
}

} // namespace
