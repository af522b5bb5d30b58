/*
 * Drives the UI event system from the outside and checks which object gets which event, in what
 * order and with what data. A typical test builds canvases and rects, adds probe components that
 * write "Object.Event" strings to the shared Events() list, then injects touches, mouse or key
 * input and steps the loop so that it is processed. Tests about hit order read HitNames() instead,
 * which lists the graphics under a screen point, front one first. Events() keeps growing until it
 * is cleared, so an expectation covers what came since the last clear().
 */
#include "engine/ui/EventSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Selectable.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using EventSystemTest = UiTest;

// Overlapping rects are laid out once and probed at points that tell the ordering rules apart.
// Rects are x, y, width, height inside the parent: Back spans 100 to 500 on both axes, Front 300
// to 700 in x, and BackChild, offset by 50 within Back, 150 to 250 on the screen.
TEST_F(EventSystemTest, LaterSiblingsChildrenAndHigherCanvasesAreHitFirst) {
    GameObject* low = MakeOverlayCanvas("Low", 0);
    GameObject* back = MakeRect(low, "Back", {100, 100, 400, 400});
    MakeRect(back, "BackChild", {50, 50, 100, 100});
    MakeRect(low, "Front", {300, 100, 400, 400});
    GameObject* high = MakeOverlayCanvas("High", 5);
    MakeRect(high, "Popup", {0, 0, 200, 200});
    // Shares sorting order 0 with Low, so only its later creation can put it in front. NewerPanel
    // spans 120 to 160, which keeps it out of the rows at (110, 110) and (175, 175).
    GameObject* sameAsLowButNewer = MakeOverlayCanvas("Newer", 0);
    MakeRect(sameAsLowButNewer, "NewerPanel", {120, 120, 40, 40});

    struct Case {
        Vector2 point;
        std::vector<std::string> hits;
    };
    // Back ends at 100 + 400 = 500, so x = 499.5 still hits it and x = 500 does not. Two rects
    // placed edge to edge therefore do not both claim the shared border.
    const Case cases[] = {
        {{110, 110}, {"Popup", "Back"}},               // higher sorting order on top
        {{130, 130}, {"Popup", "NewerPanel", "Back"}}, // same order: the newer canvas
        {{175, 175}, {"Popup", "BackChild", "Back"}},  // child drawn over its parent
        {{350, 300}, {"Front", "Back"}},               // later sibling over earlier
        {{600, 300}, {"Front"}},                       // only the front reaches there
        {{1000, 600}, {}},                             // nothing there
        {{499.5f, 300}, {"Front", "Back"}},            // inside the back's last pixel
        {{500, 300}, {"Front"}},                       // the upper edge is outside
    };
    // Whole lists are compared, so an extra hit or a swapped order fails as well as a missing one.
    for (const Case& c : cases) EXPECT_EQ(HitNames(c.point), c.hits) << c.point.ToString();
}

// A nested canvas without its own sorting takes its place among its siblings: Inside comes over
// Before and under After, just as a plain child would. With overrideSorting its order of 3
// competes with the root's, which lifts Inside above After.
TEST_F(EventSystemTest, NestedCanvasesAreHitInHierarchyOrderUnlessTheyOverrideSorting) {
    GameObject* root = MakeOverlayCanvas("Root");
    MakeRect(root, "Before", {0, 0, 200, 200});
    // Built with false, so it carries no graphic: its rect covers the probed point, yet "Nested"
    // is in neither hit list.
    GameObject* nested = MakeRect(root, "Nested", {0, 0, 200, 200}, false);
    auto* nestedCanvas = nested->AddComponent<Canvas>();
    nested->AddComponent<GraphicRaycaster>();
    MakeRect(nested, "Inside", {0, 0, 200, 200});
    MakeRect(root, "After", {0, 0, 200, 200});
    EXPECT_THAT(HitNames({100, 100}), ElementsAre("After", "Inside", "Before"));
    // The order is given together with the override, since the nested canvas is sorted by its own
    // order only when it overrides.
    nestedCanvas->overrideSorting = true;
    nestedCanvas->sortingOrder = 3;
    EXPECT_THAT(HitNames({100, 100}), ElementsAre("Inside", "After", "Before"));
}

// With a scale factor of 2 the 100x50 unit rect covers 200x100 pixels. (190, 90) is unit (95, 45)
// and inside, (210, 90) is unit 105 across and outside, and (190, 110) is unit 55 up and outside.
TEST_F(EventSystemTest, AScaledOverlayIsHitWhereItsUnitsLandOnTheScreen) {
    GameObject* canvas = GameObject::Create("Scaled", true);
    canvas->AddComponent<Canvas>()->scaleFactor = 2;
    canvas->AddComponent<GraphicRaycaster>();
    MakeRect(canvas, "Corner", {0, 0, 100, 50})->AddComponent<ClickProbe>();
    Loop::Step(kFrame); // the canvas is placed over the screen before the first draw
    EXPECT_THAT(HitNames({190, 90}), ElementsAre("Corner"));
    EXPECT_THAT(HitNames({210, 90}), IsEmpty());
    EXPECT_THAT(HitNames({190, 110}), IsEmpty());
    // Pixel (150, 60) is unit (75, 30). Read as unscaled units it would miss the rect, so the
    // click shows that presses use the scale too, not just the hit query.
    Tap(0, {150, 60});
    EXPECT_THAT(Events(), ElementsAre("Corner.Click"));
}

// Top lies over Bottom inside two nested groups, and each row switches one thing that can let the
// pointer through. A group that does not block takes Top out of the hits whether it sits on Top
// itself or on its parent, unless the inner group ignores its parents.
TEST_F(EventSystemTest, RaycastTargetOffAndGroupsThatLetRaysThroughPassThePointerOn) {
    struct Case {
        const char* what;
        bool raycastTarget;
        bool groupBlocks;
        bool outerGroupBlocks;
        bool innerIgnoresParents;
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"all blocking", true, true, true, false, {"Top", "Bottom"}},
        {"raycastTarget off", false, true, true, false, {"Bottom"}},
        {"group lets rays through", true, false, true, false, {"Bottom"}},
        {"outer group lets rays through", true, true, false, false, {"Bottom"}},
        {"inner group ignores the outer one", true, true, false, true, {"Top", "Bottom"}},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh scene, or the graphics of the earlier rows would still be under
        // the point and add to the hits.
        Restart();
        GameObject* canvas = MakeOverlayCanvas("Canvas");
        MakeRect(canvas, "Bottom", {0, 0, 300, 300});
        // Has a group but no graphic of its own, so it affects Top's hits without appearing in the
        // list.
        GameObject* outer = MakeRect(canvas, "Outer", {0, 0, 300, 300}, false);
        auto* outerGroup = outer->AddComponent<CanvasGroup>();
        outerGroup->blocksRaycasts = c.outerGroupBlocks;
        GameObject* top = MakeRect(outer, "Top", {0, 0, 300, 300});
        auto* group = top->AddComponent<CanvasGroup>();
        group->blocksRaycasts = c.groupBlocks;
        group->ignoreParentGroups = c.innerIgnoresParents;
        top->GetComponent<Graphic>()->raycastTarget = c.raycastTarget;
        EXPECT_EQ(HitNames({150, 150}), c.hits) << c.what;
    }
}

// The live rect and the excluded ones share the same area, so a graphic that was wrongly counted
// would show up next to "Live". Bare's sorting order of 9 would even put Unseen first.
TEST_F(EventSystemTest, InactiveDisabledAndRaycasterlessGraphicsAreNotHit) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    MakeRect(canvas, "Live", {0, 0, 100, 100});
    MakeRect(canvas, "Inactive", {0, 0, 100, 100})->SetActive(false);
    MakeRect(canvas, "Disabled", {0, 0, 100, 100})->GetComponent<Graphic>()->SetEnabled(false);
    GameObject* bare = GameObject::Create("Bare", true);
    bare->AddComponent<Canvas>()->sortingOrder = 9; // no raycaster: the pointer ignores it
    MakeRect(bare, "Unseen", {0, 0, 100, 100});
    EXPECT_THAT(HitNames({50, 50}), ElementsAre("Live"));
    // Switching the raycaster off removes the whole canvas from the pointer's view, though Live
    // itself is still active and enabled.
    canvas->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_THAT(HitNames({50, 50}), IsEmpty());
}

// A press that moves by `distance` pixels and lifts: a click below the threshold, a drag from it on.
TEST_F(EventSystemTest, ClickOrDragDependsOnTheThresholdFromThePressPosition) {
    // The distance that counts is the straight line from the press to the current position, not
    // the path travelled: steps to 104 and 108 leave the pointer 8 pixels away, under 10, while
    // (106, 108) is sqrt(36 + 64) = 10 away and drags. Once a drag has begun, coming back does not
    // undo it.
    struct Case {
        int threshold;
        std::vector<Vector2> path; // after the press at (100, 100), then the release where it ends
        bool click;
    };
    const Case cases[] = {
        {10, {}, true},
        {10, {{105, 100}}, true},
        {10, {{109, 100}}, true},
        {10, {{106, 108}}, false},             // 10 pixels away, diagonally
        {10, {{110, 100}}, false},             // exactly the threshold starts a drag
        {10, {{130, 100}, {100, 100}}, false}, // went far and came back: still a drag
        {10, {{104, 100}, {108, 100}}, true},  // small steps adding up to less than the threshold
        {3, {{104, 100}}, false},              // a scene's event system sets a smaller threshold
        {0, {{101, 100}}, false},
    };
    for (const Case& c : cases) {
        Restart();
        // The counts below expect exactly one event of a kind, so a click left over from the
        // previous row would spoil them.
        Events().clear();
        // Rows with 10 run without an event system in the scene, which also checks that the
        // default threshold is 10. Other values need an EventSystem component to carry them.
        if (c.threshold != 10) {
            GameObject* es = GameObject::Create("EventSystem");
            es->AddComponent<EventSystem>()->pixelDragThreshold = c.threshold;
        }
        GameObject* canvas = MakeOverlayCanvas("Canvas");
        GameObject* item = MakeRect(canvas, "Item", {0, 0, 400, 400});
        item->AddComponent<ClickProbe>();
        item->AddComponent<DragProbe>();
        Down(0, {100, 100});
        for (Vector2 p : c.path) Move(0, p);
        // An empty path releases at the press position; calling back() on an empty vector would be
        // undefined.
        Up(0, c.path.empty() ? Vector2{100, 100} : c.path.back());
        // Both outcomes are tested in each row: a press ends as one click or as one complete drag,
        // never as both or neither.
        const bool clicked = std::count(Events().begin(), Events().end(), "Item.Click") == 1;
        const bool dragged = std::count(Events().begin(), Events().end(), "Item.BeginDrag") == 1 &&
                             std::count(Events().begin(), Events().end(), "Item.EndDrag") == 1;
        EXPECT_EQ(clicked, c.click) << c.threshold << " " << c.path.size();
        EXPECT_EQ(dragged, !c.click) << c.threshold << " " << c.path.size();
    }
}

// The cell takes the press but has no drag handler, so the search goes up its parents and stops at
// List. Outer could drag too but gets nothing, because only the nearest handler is chosen.
TEST_F(EventSystemTest, ADragGoesToTheNearestDragHandlerAboveThePressedElement) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* outer = MakeRect(canvas, "Outer", {0, 0, 600, 600});
    outer->AddComponent<DragProbe>();
    // Has no graphic, so the pointer cannot hit it directly; it receives the drag only as the
    // parent of the cell.
    GameObject* list = MakeRect(outer, "List", {0, 0, 600, 600}, false);
    list->AddComponent<DragProbe>();
    GameObject* cell = MakeRect(list, "Cell", {100, 100, 100, 100});
    cell->AddComponent<DownUpProbe>();
    cell->AddComponent<ClickProbe>();

    Down(0, {150, 150});
    // The drag handler is told at the press, before the pointer has moved, and after the pointer-down
    // (so a handler that passes it on to a down handler finds the press already taken).
    EXPECT_THAT(Events(), ElementsAre("Cell.Down", "List.InitDrag"));
    // 50 pixels from the press, past the threshold of 10, so this move both begins the drag and
    // delivers the first Drag.
    Move(0, {150, 200});
    Move(0, {150, 260});
    Up(0, {150, 260});
    // The press lets go once the drag begins, so the cell neither stays pressed nor gets a click.
    EXPECT_THAT(Events(), ElementsAre("Cell.Down", "List.InitDrag", "List.BeginDrag", "Cell.Up", "List.Drag",
                                      "List.Drag", "List.EndDrag"));
    // The probe keeps the data of the last event of each kind, here the second move. Its delta is
    // counted from the previous move, 260 - 200 = 60, while pressPosition stays where the finger
    // went down.
    const PointerEventData& drag = list->GetComponent<DragProbe>()->last["Drag"];
    EXPECT_EQ(drag.position, (Vector2{150, 260}));
    EXPECT_EQ(drag.delta, (Vector2{0, 60}));
    EXPECT_EQ(drag.pressPosition, (Vector2{150, 150}));
    EXPECT_TRUE(drag.dragging);
}

// The probe clears the threshold while handling InitDrag, which comes at the press. One pixel of
// movement, far below the default of 10, is then enough for BeginDrag and Drag in the same move.
TEST_F(EventSystemTest, ClearingTheThresholdAtThePressDragsOnTheFirstMove) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* knob = MakeRect(canvas, "Knob", {0, 0, 200, 200});
    knob->AddComponent<DragProbe>()->bClearThreshold = true;
    Down(0, {50, 50});
    Move(0, {51, 50});
    EXPECT_THAT(Events(), ElementsAre("Knob.InitDrag", "Knob.BeginDrag", "Knob.Drag"));
}

// A click is decided at the release by comparing the click handler found there with the one found
// at the press. Handlers are looked up through the parents, so pressing the label inside A counts
// as pressing A.
TEST_F(EventSystemTest, AClickNeedsTheReleaseOverTheSameClickHandler) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* a = MakeRect(canvas, "A", {0, 0, 100, 100});
    a->AddComponent<ClickProbe>();
    MakeRect(a, "Label", {10, 10, 50, 50}); // no handler: its click goes to A
    GameObject* b = MakeRect(canvas, "B", {200, 0, 100, 100});
    b->AddComponent<ClickProbe>();

    // (30, 30) lies inside Label, which covers 10 to 60, so the label is the object hit and A gets
    // the click as its parent.
    Tap(0, {30, 30});
    EXPECT_THAT(Events(), ElementsAre("A.Click"));
    Events().clear();
    Down(0, {30, 30});
    Up(0, {230, 30}); // lifted over another button: a pointer-up elsewhere is no click
    EXPECT_THAT(Events(), IsEmpty());
    // A click handler under a pointer-down handler: the down handler takes the press, so no click.
    a->AddComponent<DownUpProbe>();
    Events().clear();
    Tap(0, {30, 30});
    EXPECT_THAT(Events(), ElementsAre("A.Down", "A.Up", "A.Click"));
}

// The count goes up while presses of the same object follow each other quickly. It starts again at
// 1 after a pause or after another object was pressed, even if the return to the first is quick.
TEST_F(EventSystemTest, QuickPressesOfOneObjectCountUpTheClickCount) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    auto* a = MakeRect(canvas, "A", {0, 0, 100, 100})->AddComponent<ClickProbe>();
    MakeRect(canvas, "B", {200, 0, 100, 100})->AddComponent<ClickProbe>();
    std::vector<int> counts;
    auto tap = [&](Vector2 p) {
        Tap(0, p);
        // Looks only at the newest event: a click on A gives its clickCount, and a click on B is
        // stored as -1 to hold its place in the sequence.
        counts.push_back(Events().back() == "A.Click" ? a->last["Click"].clickCount : -1);
    };
    tap({50, 50});
    tap({50, 50}); // a frame apart: a double click
    tap({50, 50});
    Loop::StepFrames(10, kFrame); // a third of a second later
    tap({50, 50});
    tap({250, 50}); // another object in between starts again
    tap({50, 50});
    EXPECT_THAT(counts, ElementsAre(1, 2, 3, 1, -1, 1));
}

// Checks the data handed to handlers when the canvas is seen through a camera, where screen pixels
// and canvas units meet only through the projection. The second half does the same with an overlay
// canvas, which has no camera.
TEST_F(EventSystemTest, PointerEventsCarryPositionsDeltaAndThePressCamera) {
    GameObject* camGo = GameObject::Create("Camera");
    auto* camera = camGo->AddComponent<Camera>();
    camera->fieldOfView = 60;
    camGo->transform()->SetPosition({0, 0, -10});
    // A camera canvas 100 units in front of the camera, scaled so its 1280x720 rect fills the view.
    GameObject* root = GameObject::Create("CameraCanvas", true);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    root->AddComponent<GraphicRaycaster>();
    auto* rt = RectOf(root);
    rt->SetSizeDelta({1280, 720});
    // A 60 degree view is 2 * 100 * tan(30°), about 115.5 units high at distance 100. Divided by
    // 720 that gives about 0.16 world units per canvas unit, so one canvas unit covers one pixel.
    const float scale = 2.0f * 100.0f * std::tan(30.0f * 3.14159265f / 180.0f) / 720.0f;
    rt->SetLocalScale({scale, scale, scale});
    // The camera stands at z = -10, so z = 90 puts the canvas 100 units in front of it; the
    // raycast distance below relies on this.
    rt->SetPosition({0, 0, 90});
    GameObject* item = MakeRect(root, "Item", {540, 260, 200, 200}); // the screen's middle 200x200
    auto* probe = item->AddComponent<DownUpProbe>();
    auto* drag = item->AddComponent<DragProbe>();

    // Item covers pixels 540 to 740 across, so 641 hits and 530 misses. Both would change if the
    // scale or the distance above were off.
    EXPECT_THAT(HitNames({641, 361}), ElementsAre("Item"));
    EXPECT_THAT(HitNames({530, 361}), IsEmpty());

    // Uses pointer 3 rather than 0, so that an id that was dropped or reset to zero on the way
    // would be noticed.
    Down(3, {600, 300});
    Move(3, {650, 330});
    Move(3, {700, 350});
    Up(3, {700, 350});
    const PointerEventData& down = probe->last["Down"];
    EXPECT_EQ(down.pointerId, 3);
    EXPECT_EQ(down.position, (Vector2{600, 300}));
    EXPECT_EQ(down.pressPosition, (Vector2{600, 300}));
    EXPECT_EQ(down.pressEventCamera(), camera);
    EXPECT_EQ(down.pointerPressRaycast.gameObject.Get(), item);
    EXPECT_NEAR(down.pointerPressRaycast.distance, 100.0f, 0.5f);
    const PointerEventData& moved = drag->last["Drag"];
    EXPECT_EQ(moved.position, (Vector2{700, 350}));
    // Measured from the previous move: 700 - 650 = 50 and 350 - 330 = 20. From the press it would
    // be (100, 50).
    EXPECT_EQ(moved.delta, (Vector2{50, 20}));
    EXPECT_EQ(moved.pressPosition, (Vector2{600, 300}));
    EXPECT_EQ(moved.pressEventCamera(), camera);
    // An overlay canvas has no camera.
    GameObject* overlay = MakeOverlayCanvas("Overlay");
    MakeRect(overlay, "Flat", {0, 0, 100, 100})->AddComponent<DownUpProbe>();
    Down(0, {50, 50});
    const PointerEventData& flat = overlay->transform()->GetChild(0)->GetComponent<DownUpProbe>()->last["Down"];
    EXPECT_EQ(flat.pressEventCamera(), nullptr);
    // A null camera alone could also mean that nothing was hit; the valid raycast rules that out.
    EXPECT_TRUE(flat.pointerPressRaycast.isValid());
}

// A world canvas without a camera of its own depends on the one tagged MainCamera. The first probe
// runs before that camera exists and must find nothing; the same point hits the sign afterwards.
TEST_F(EventSystemTest, AWorldCanvasIsSeenThroughTheMainCameraOrNotAtAll) {
    GameObject* root = GameObject::Create("World", true);
    root->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    root->AddComponent<GraphicRaycaster>();
    RectOf(root)->SetSizeDelta({4, 4});
    RectOf(root)->SetPosition({0, 0, 10});
    GameObject* sign = MakeRect(root, "Sign", {0, 0, 4, 4});
    EXPECT_THAT(HitNames({640, 360}), IsEmpty());
    GameObject* camGo = GameObject::Create("Main");
    camGo->SetTag("MainCamera");
    camGo->AddComponent<Camera>();
    EXPECT_THAT(HitNames({640, 360}), ElementsAre("Sign"));
    EXPECT_THAT(HitNames({10, 10}), IsEmpty());
    // Turned away from the camera: skipped unless reversed graphics are wanted.
    sign->transform()->SetEulerAngles({0, 180, 0});
    // Placed anew so that the turned sign still lies under the middle of the screen. The empty
    // result is then due to its facing alone, which the last expectation confirms from the same
    // position.
    RectOf(sign)->SetPosition({2, -2, 10});
    EXPECT_THAT(HitNames({640, 360}), IsEmpty());
    root->GetComponent<GraphicRaycaster>()->ignoreReversedGraphics = false;
    EXPECT_THAT(HitNames({640, 360}), ElementsAre("Sign"));
}

// Both touches go down before one step, so a single frame has to handle two presses. Each pointer
// keeps its own press, hover and click: lifting finger 1 clicks Right while finger 0 still holds
// Left.
TEST_F(EventSystemTest, TwoFingersAreTwoPointers) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* left = MakeRect(canvas, "Left", {0, 0, 200, 200});
    left->AddComponent<ClickProbe>();
    left->AddComponent<DownUpProbe>();
    GameObject* right = MakeRect(canvas, "Right", {400, 0, 200, 200});
    right->AddComponent<ClickProbe>();
    right->AddComponent<DownUpProbe>();

    Input::InjectTouchDown(0, {100, 100});
    Input::InjectTouchDown(1, {500, 100});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("Left.Down", "Right.Down"));
    EXPECT_TRUE(EventSystem::current()->IsPointerOverGameObject(0));
    EXPECT_TRUE(EventSystem::current()->IsPointerOverGameObject(1));
    Up(1, {500, 100});
    // A lifted finger is over nothing any more, even though it was released on top of Right.
    EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject(1));
    Up(0, {100, 100});
    EXPECT_THAT(Events(), ElementsAre("Left.Down", "Right.Down", "Right.Up", "Right.Click", "Left.Up", "Left.Click"));
    EXPECT_EQ(right->GetComponent<ClickProbe>()->last["Click"].pointerId, 1);
    EXPECT_EQ(left->GetComponent<ClickProbe>()->last["Click"].pointerId, 0);
}

// A touch also drives the simulated mouse, so the same tap could reach the item twice. The mouse
// has pointer id -1 and touches have their finger number, which lets the test tell the two sources
// apart.
TEST_F(EventSystemTest, ATouchIsNotProcessedAgainAsTheMouseItDrives) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* item = MakeRect(canvas, "Item", {0, 0, 200, 200});
    item->AddComponent<ClickProbe>();
    item->AddComponent<HoverProbe>();
    // Without the simulation the test would pass without proving anything, so it stops here if it
    // is off.
    ASSERT_TRUE(Input::simulateMouseWithTouches());
    Tap(0, {100, 100});
    // Gives a late mouse event some frames to show up before the list is checked.
    Loop::StepFrames(3, kFrame);
    // One click, and the mouse left behind by the touch does not hover.
    EXPECT_THAT(Events(), ElementsAre("Item.Enter", "Item.Click", "Item.Exit"));
    EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject(-1));

    // A real mouse: moving in hovers, a press and release clicks, moving out exits.
    Events().clear();
    Input::InjectMouseMove({150, 150});
    // Each mouse change gets its own step, so that hover, press, release and leaving are seen as
    // separate frames.
    Loop::Step(kFrame);
    Input::InjectMouseButton(0, true);
    Loop::Step(kFrame);
    Input::InjectMouseButton(0, false);
    Loop::Step(kFrame);
    Input::InjectMouseMove({500, 500});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("Item.Enter", "Item.Click", "Item.Exit"));
    EXPECT_EQ(item->GetComponent<ClickProbe>()->last["Click"].pointerId, -1);
}

// Enter and exit go from the inner object outwards and stop at the parent that the old and new
// targets share. Moving from A to B stays within Panel, so Panel hears nothing until the pointer
// leaves both.
TEST_F(EventSystemTest, EnterAndExitFollowThePointerUpToTheSharedParent) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* panel = MakeRect(canvas, "Panel", {0, 0, 400, 200});
    panel->AddComponent<HoverProbe>();
    MakeRect(panel, "A", {0, 0, 100, 100})->AddComponent<HoverProbe>();
    MakeRect(panel, "B", {200, 0, 100, 100})->AddComponent<HoverProbe>();

    Input::InjectMouseMove({50, 50});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("A.Enter", "Panel.Enter"));
    Events().clear();
    Input::InjectMouseMove({250, 50});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("A.Exit", "B.Enter")); // still inside the panel
    Events().clear();
    Input::InjectMouseMove({1000, 50});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("B.Exit", "Panel.Exit"));
}

// Item lies under the wheel but handles only drags, so the scroll goes up to View. For the drop it
// is the object under the release that counts, not the one being dragged.
TEST_F(EventSystemTest, TheWheelScrollsTheNearestScrollHandlerAndDropsLandUnderTheRelease) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* view = MakeRect(canvas, "View", {0, 0, 400, 400});
    view->AddComponent<MiscProbe>();
    GameObject* item = MakeRect(view, "Item", {0, 0, 100, 100});
    item->AddComponent<DragProbe>();
    Input::InjectMouseMove({50, 50});
    Input::InjectMouseScroll({0, -2});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("View.Scroll"));
    EXPECT_EQ(view->GetComponent<MiscProbe>()->last["Scroll"].scrollDelta, (Vector2{0, -2}));

    Events().clear();
    Down(0, {50, 50});
    Move(0, {300, 300});
    // (300, 300) is outside the 100x100 item and inside View, so View gets the drop, and it gets
    // it before the item's EndDrag.
    Up(0, {300, 300});
    EXPECT_THAT(Events(), ElementsAre("Item.InitDrag", "Item.BeginDrag", "Item.Drag", "View.Drop", "Item.EndDrag"));
}

// Selection happens at the press, without waiting for the release. An object that is selected gets
// UpdateSelected before the pointers of that frame are handled, which the event lists below show
// at both ends of the selection.
TEST_F(EventSystemTest, PressingSelectsAndTheSelectedObjectIsUpdatedEveryFrame) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* field = MakeRect(canvas, "Field", {0, 0, 200, 100});
    field->AddComponent<Selectable>();
    field->AddComponent<MiscProbe>();
    MakeRect(canvas, "Elsewhere", {500, 0, 100, 100});

    Down(0, {50, 50});
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), field);
    Up(0, {50, 50});
    Loop::Step(kFrame);
    // The press frame brings only Select, because nothing was selected when its update ran. The
    // release and the idle step bring one UpdateSelected each.
    EXPECT_THAT(Events(), ElementsAre("Field.Select", "Field.UpdateSelected", "Field.UpdateSelected"));
    Input::InjectKeyDown(KeyCode::Return);
    Loop::Step(kFrame);
    // Only the last event is checked, since the selected field is also updated in the same frame.
    EXPECT_EQ(Events().back(), "Field.Submit");
    Events().clear();
    Tap(0, {550, 50}); // pressing something that cannot be selected deselects
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
    // The press elsewhere first updates the field, still selected at that point, and then
    // deselects it. The release finds nothing selected and adds no further update.
    EXPECT_THAT(Events(), ElementsAre("Field.UpdateSelected", "Field.Deselect"));
}

// The item is destroyed while the finger is still on it. The release then has no press target
// left: neither Up nor Click is sent, and the data of pointer 0 is still removed.
TEST_F(EventSystemTest, ADestroyedHandlerMidEventIsSkippedAndAGonePressEndsQuietly) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* item = MakeRect(canvas, "Item", {0, 0, 200, 200});
    item->AddComponent<DownUpProbe>();
    item->AddComponent<ClickProbe>();
    Down(0, {10, 10});
    Object::DestroyImmediate(item);
    Up(0, {10, 10});
    Loop::Step(kFrame);
    EXPECT_THAT(Events(), ElementsAre("Item.Down"));
    EXPECT_EQ(EventSystem::current()->GetPointerEventData(0), nullptr);
}

// Throws from the handlers a test names.
class ThrowingProbe : public Component, public ISelectHandler, public IPointerDownHandler {
public:
    // Appears in the logged message next to the object's name, so the expected text in the test
    // below depends on it.
    const char* TypeName() const override { return "ThrowingProbe"; }
    bool ReceivesFrameEvents() const override { return false; }
    void OnSelect(BaseEventData&) override { throw std::runtime_error("select broke"); }
    void OnPointerDown(PointerEventData&) override { throw std::runtime_error("down broke"); }
};

// The failing probe is added before the others, so its exception comes first and would keep Down
// from reaching the next component if it were not caught for each handler. The press still counts
// as taken by Bad, which is why Up and Click follow.
TEST_F(EventSystemTest, AThrowingHandlerIsLoggedAndTheNextHandlersAndSelectionsStillWork) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* bad = MakeRect(canvas, "Bad", {0, 0, 100, 100});
    bad->AddComponent<ThrowingProbe>();
    bad->AddComponent<DownUpProbe>();
    bad->AddComponent<ClickProbe>();
    GameObject* good = MakeRect(canvas, "Good", {200, 0, 100, 100});
    good->AddComponent<MiscProbe>();

    LogCapture log;
    Tap(0, {50, 50});
    EventSystem::current()->SetSelectedGameObject(bad);
    // Checks the full message once: it names the object and the component type, so a failing
    // handler can be found from the log.
    EXPECT_EQ(log.Count("Exception in Bad (ThrowingProbe) handling a UI event: down broke"), 1u);
    EXPECT_EQ(log.Count("select broke"), 1u);
    // The handlers after the failing one ran, and a select that threw does not block the next.
    EXPECT_THAT(Events(), ElementsAre("Bad.Down", "Bad.Up", "Bad.Click"));
    EventSystem::current()->SetSelectedGameObject(good);
    // A selection change that ended in an exception must not leave the system believing that it is
    // still in the middle of one.
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), good);
    EXPECT_EQ(Events().back(), "Good.Select");
}

// Restarts in the middle of a press, with a pointer held and a field selected, so that there is
// state to forget.
TEST_F(EventSystemTest, ResetForgetsPointersAndSelectionAndTheNextTreeWorks) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* field = MakeRect(canvas, "Field", {0, 0, 200, 100});
    field->AddComponent<Selectable>();
    Down(0, {50, 50});
    // Makes sure there is pointer data before the restart; otherwise finding none afterwards would
    // mean nothing.
    ASSERT_NE(EventSystem::current()->GetPointerEventData(0), nullptr);
    Restart();
    EXPECT_EQ(EventSystem::current()->GetPointerEventData(0), nullptr);
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(EventSystem::current()->pixelDragThreshold, 10);

    Events().clear();
    GameObject* again = MakeOverlayCanvas("Again");
    MakeRect(again, "Button", {0, 0, 100, 100})->AddComponent<ClickProbe>();
    // Reuses finger 0, the one that was down at the restart. A press left over from the old scene
    // would get in the way of this click.
    Tap(0, {50, 50});
    EXPECT_THAT(Events(), ElementsAre("Button.Click"));
}

// Takes the path from a parsed template to a working button, with the event system's settings
// coming from the same template.
TEST_F(EventSystemTest, ATemplateBuiltViewTakesClicksAndSetsTheThreshold) {
    std::string error;
    // The canvas is 1280x720 and centred on (640, 360), so its lower left corner is the screen's.
    // Ok is anchored and pivoted at that corner, which places it at 100 to 300 across and 100 to
    // 180 up, around the tap at (150, 120).
    auto tpl = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "View", "children": [
        {"name": "Systems", "components": [{"type": "EventSystem", "fields": {"pixelDragThreshold": 25}}]},
        {"name": "Canvas", "rect": {"sizeDelta": [1280, 720], "anchoredPosition": [640, 360]},
         "components": [{"type": "Canvas", "fields": {"sortingOrder": 2}}, {"type": "GraphicRaycaster"}],
         "children": [
            {"name": "Ok", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                    "anchoredPosition": [100, 100], "sizeDelta": [200, 80]},
             "components": [{"type": "RawImage"},
                            {"type": "Button", "fields": {"interactable": true,
                                                          "targetGraphic": {"$component": "Canvas/Ok", "type": "RawImage"}}}]}]}]}})",
                                     "view.prefab", &error);
    // Stops the test on a parse failure, since tpl is dereferenced next, and prints the parser's
    // own message.
    ASSERT_TRUE(tpl) << error;
    GameObject* view = tpl->Instantiate();
    EXPECT_EQ(EventSystem::current()->pixelDragThreshold, 25);
    auto* button = view->transform()->Find("Canvas/Ok")->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // The template names its target by path, "Canvas/Ok"; the button created from it must point to
    // the graphic on its own object.
    EXPECT_EQ(button->targetGraphic.Get(), button->GetComponent<Graphic>());
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Tap(0, {150, 120});
    Down(0, {150, 120});
    Move(0, {170, 120}); // 20 pixels: under this view's threshold
    Up(0, {170, 120});
    // One click from the tap and one from the press that moved. The 20 pixels exceed the default
    // threshold of 10 but not the template's 25, and the release at (170, 120) is still on the
    // button.
    EXPECT_EQ(clicks, 2);
}

} // namespace
