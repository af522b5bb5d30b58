#include "engine/ui/ScrollRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/ui/Scrollbar.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;

namespace {

// A 200 x 200 view at (100, 100) on the screen over a content of 200 x 1000 whose top-left corner
// sits on the view's top-left corner at anchored position (0, 0). The content's anchored y p can go
// from 0 (top shown) to 800 (bottom shown): its normalized vertical position is (800 - p) / 800.
struct ScrollScene {
    GameObject* canvas = nullptr;
    GameObject* view = nullptr;
    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;

    explicit ScrollScene(ScrollRect::MovementType type = ScrollRect::MovementType::Elastic,
                         Vector2 size = {200, 1000}) {
        canvas = MakeOverlayCanvas("Canvas");
        view = MakeRect(canvas, "View", {100, 100, 200, 200});
        content = RectOf(MakeRect(view, "Content", {0, 0, 10, 10}, false));
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta(size);
        content->SetAnchoredPosition({0, 0});
        scroll = view->AddComponent<ScrollRect>();
        scroll->content = content;
        scroll->horizontal = false;
        scroll->movementType = type;
    }
    float p() const { return content->anchoredPosition().y; }
    void SetP(float y) { content->SetAnchoredPosition({0, y}); }
};

class ScrollRectTest : public UiTest {};

// A pager of the kind the client builds on the scroll view: it takes the drags from the event
// system, reads the drag state the view keeps for subclasses, snaps to steps of 100 on release, and
// replaces the after-update work (no inertia, no elastic return).
class SnapView : public ScrollRect {
public:
    Vector2 startSeen{-1, -1};
    int lateUpdates = 0;
    void OnBeginDrag(PointerEventData& e) override {
        ScrollRect::OnBeginDrag(e);
        startSeen = mContentStartPosition;
    }
    void OnEndDrag(PointerEventData& e) override {
        ScrollRect::OnEndDrag(e);
        UpdateBounds();
        const float y = content->anchoredPosition().y;
        SetContentAnchoredPosition({0, std::round(y / 100) * 100});
    }

protected:
    void LateUpdate() override { ++lateUpdates; }
};

TEST_F(ScrollRectTest, InertiaDecaysByTheDecelerationRatePerSecond) {
    ScrollScene s;
    s.SetP(100);
    s.scroll->SetVelocity({0, 500});
    // Each frame the speed is multiplied by r = 0.135^dt and then moves the content; after n frames
    // the content has gone 500 dt (r + r^2 + ... + r^n).
    const double r = std::pow(0.135, double(kFrame));
    int frame = 0;
    for (int n : {1, 5, 30}) {
        while (frame < n) {
            Loop::Step(kFrame);
            ++frame;
        }
        const double travelled = 500.0 * kFrame * r * (1 - std::pow(r, n)) / (1 - r);
        EXPECT_NEAR(s.p(), 100 + travelled, 0.01) << "frame " << n;
        EXPECT_NEAR(s.scroll->velocity().y, 500 * std::pow(r, n), 0.01) << "frame " << n;
    }
    // One second on, the speed is the rate itself times the start: 500 * 0.135.
    EXPECT_NEAR(s.scroll->velocity().y, 67.5, 0.01);
    // Below 1 unit per second it stops (500 * 0.135^t < 1 after about 3.1 s) and the content rests.
    for (int i = 0; i < 120; ++i) Loop::Step(kFrame);
    EXPECT_EQ(s.scroll->velocity().y, 0);
    const float rest = s.p();
    Loop::Step(kFrame);
    EXPECT_EQ(s.p(), rest);
    // A game paused by time scale still coasts: the view runs on unscaled time.
    s.scroll->SetVelocity({0, 300});
    Time::SetTimeScale(0);
    Loop::Step(kFrame);
    EXPECT_GT(s.p(), rest);
}

TEST_F(ScrollRectTest, ElasticReturnFollowsACriticallyDampedSpringOntoTheBound) {
    ScrollScene s;
    s.SetP(-50); // pulled 50 past the top
    // The spring with smooth time 0.1 (elasticity), frame by frame in closed form.
    const double omega = 2 / 0.1;
    const double decay = std::exp(-omega * kFrame);
    double x = -50, v = 0;
    float last = s.p();
    for (int n = 1; n <= 10; ++n) {
        Loop::Step(kFrame);
        const double pull = (v + omega * x) * kFrame;
        x = (x + pull) * decay;
        v = (v - omega * pull) * decay;
        EXPECT_NEAR(s.p(), x, 1.0) << "frame " << n;
        EXPECT_GT(s.p(), last) << "frame " << n; // always towards the bound
        EXPECT_LE(s.p(), 0) << "frame " << n;    // never past it
        last = s.p();
    }
    for (int n = 0; n < 20; ++n) Loop::Step(kFrame);
    EXPECT_NEAR(s.p(), 0, 0.05);
    EXPECT_LE(s.p(), 0);
}

TEST_F(ScrollRectTest, ClampedNeverLeavesTheBoundsAndUnrestrictedDoes) {
    {
        ScrollScene s(ScrollRect::MovementType::Clamped);
        s.SetP(700);
        s.scroll->SetVelocity({0, 3000});
        for (int n = 0; n < 60; ++n) {
            Loop::Step(kFrame);
            ASSERT_LE(s.p(), 800) << "frame " << n;
            ASSERT_GE(s.p(), 0) << "frame " << n;
        }
        EXPECT_FLOAT_EQ(s.p(), 800);
        // Dragged past the top it stays at the top.
        Down(0, {200, 200});
        Move(0, {200, 170});
        Move(0, {200, 200});
        EXPECT_FLOAT_EQ(s.p(), 800); // 30 further down is past the bottom
        Move(0, {200, 100});
        EXPECT_FLOAT_EQ(s.p(), 730);
        Move(0, {200, -800});
        EXPECT_FLOAT_EQ(s.p(), 0);
        Up(0, {200, -800});
    }
    Engine::Reset();
    {
        ScrollScene s(ScrollRect::MovementType::Unrestricted);
        s.SetP(700);
        s.scroll->SetVelocity({0, 3000});
        for (int n = 0; n < 60; ++n) Loop::Step(kFrame);
        const float coasted = s.p();
        EXPECT_GT(coasted, 1500); // 3000 / ln(1 / 0.135) is about 1500 of travel
        for (int n = 0; n < 60; ++n) Loop::Step(kFrame);
        EXPECT_GE(s.p(), coasted); // nothing pulls it back
    }
}

TEST_F(ScrollRectTest, ClampedDragsStopAtBothEndsOfEitherAxis) {
    // A content of 600 x 1000: x goes from -400 (right end shown) to 0, y from 0 to 800.
    struct Case {
        const char* what;
        bool horizontal;
        Vector2 dragBy;
        Vector2 expected;
    };
    const Case cases[] = {
        {"left past the right end", true, {-2000, 0}, {-400, 0}}, {"right past the left end", true, {2000, 0}, {0, 0}},
        {"up past the bottom", false, {0, 2000}, {0, 800}},       {"down past the top", false, {0, -2000}, {0, 0}},
        {"within the range", true, {-150, 0}, {-150, 0}},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        ScrollScene s(ScrollRect::MovementType::Clamped, {600, 1000});
        s.scroll->horizontal = c.horizontal;
        s.scroll->vertical = !c.horizontal;
        const Vector2 start{200, 200};
        const Vector2 step = c.dragBy.normalized() * 20; // past the threshold: the drag begins there
        Down(0, start);
        Move(0, start + step);
        Move(0, start + step + c.dragBy);
        EXPECT_NEAR(s.content->anchoredPosition().x, c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(s.content->anchoredPosition().y, c.expected.y, 1e-3) << c.what;
        Up(0, start + step + c.dragBy);
    }
}

TEST_F(ScrollRectTest, DragThroughTheEventSystemMovesTheContentByThePointerDelta) {
    ScrollScene s;
    s.SetP(100);
    Down(0, {200, 150});
    Move(0, {200, 170}); // past the 10-pixel threshold: the drag begins here
    EXPECT_FLOAT_EQ(s.p(), 100);
    Move(0, {200, 230});
    EXPECT_FLOAT_EQ(s.p(), 160);
    Move(0, {260, 200}); // the view scrolls only vertically
    EXPECT_FLOAT_EQ(s.p(), 130);
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().x, 0);
    // Moving down on release: the content coasts on.
    Move(0, {200, 100});
    Up(0, {200, 100});
    EXPECT_LT(s.scroll->velocity().y, 0);
    const float released = s.p();
    Loop::Step(kFrame);
    EXPECT_LT(s.p(), released);
}

TEST_F(ScrollRectTest, DragPastTheEdgeFollowsLessAndLess) {
    ScrollScene s;
    Down(0, {200, 250});
    Move(0, {200, 230});
    // 100 down past the top in a 200-high view: 200 * (1 - 1 / (100 * 0.55 / 200 + 1)).
    Move(0, {200, 130});
    EXPECT_NEAR(s.p(), -200 * (1 - 1 / (100 * 0.55 / 200 + 1)), 1e-3);
    EXPECT_NEAR(ScrollRect::RubberDelta(100, 200), 43.137f, 1e-3);
    EXPECT_NEAR(ScrollRect::RubberDelta(-100, 200), -43.137f, 1e-3);
    // Let go: it springs back to the top.
    Up(0, {200, 130});
    for (int n = 0; n < 30; ++n) Loop::Step(kFrame);
    EXPECT_NEAR(s.p(), 0, 0.05);
}

TEST_F(ScrollRectTest, NormalizedPositionRoundTripsOnBothAxes) {
    ScrollScene s(ScrollRect::MovementType::Elastic, {600, 1000});
    s.scroll->horizontal = true;
    struct Case {
        float value;
        float expectedY; // (1 - value) * 800
        float expectedX; // -value * 400
    };
    for (const Case& c : {Case{0, 800, 0}, Case{0.25f, 600, -100}, Case{0.5f, 400, -200}, Case{1, 0, -400}}) {
        s.scroll->SetNormalizedPosition({c.value, c.value});
        EXPECT_NEAR(s.p(), c.expectedY, 1e-3) << c.value;
        EXPECT_NEAR(s.content->anchoredPosition().x, c.expectedX, 1e-3) << c.value;
        EXPECT_NEAR(s.scroll->verticalNormalizedPosition(), c.value, 1e-5) << c.value;
        EXPECT_NEAR(s.scroll->horizontalNormalizedPosition(), c.value, 1e-5) << c.value;
    }
    // Setting an axis stops its coasting.
    s.scroll->SetVelocity({40, 40});
    s.scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_EQ(s.scroll->velocity(), (Vector2{40, 0}));
    // A content no larger than the view reads 0, or 1 when it lies beyond the view's start.
    s.content->SetSizeDelta({100, 100});
    EXPECT_EQ(s.scroll->normalizedPosition(), (Vector2{1, 0}));
    s.content->SetAnchoredPosition({0, 0});
    EXPECT_EQ(s.scroll->normalizedPosition(), (Vector2{0, 0}));
}

TEST_F(ScrollRectTest, ValueChangedReportsTheNormalizedPositionOnlyWhenSomethingMoved) {
    ScrollScene s;
    std::vector<Vector2> reports;
    s.scroll->onValueChanged.AddListener([&](Vector2 v) { reports.push_back(v); });
    Loop::Step(kFrame);
    Loop::Step(kFrame);
    EXPECT_TRUE(reports.empty());
    s.scroll->SetVerticalNormalizedPosition(0.25f);
    Loop::Step(kFrame);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].y, 0.25f, 1e-5);
    Loop::Step(kFrame);
    EXPECT_EQ(reports.size(), 1u);
    // Coasting reports every frame it moves.
    s.scroll->SetVelocity({0, 300});
    Loop::Step(kFrame);
    Loop::Step(kFrame);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_LT(reports[2].y, reports[1].y);
    EXPECT_NEAR(reports[2].y, s.scroll->verticalNormalizedPosition(), 1e-6);
}

TEST_F(ScrollRectTest, APressOnTheViewStopsTheCoasting) {
    ScrollScene s;
    s.SetP(100);
    s.scroll->SetVelocity({0, 500});
    Loop::Step(kFrame);
    Down(0, {200, 200});
    EXPECT_EQ(s.scroll->velocity(), (Vector2{0, 0}));
    const float held = s.p();
    Loop::Step(kFrame);
    EXPECT_EQ(s.p(), held);
    Up(0, {200, 200});
}

TEST_F(ScrollRectTest, StopMovementZeroesTheVelocity) {
    ScrollScene s;
    s.SetP(100);
    s.scroll->SetVelocity({0, 500});
    Loop::Step(kFrame);
    s.scroll->StopMovement();
    EXPECT_EQ(s.scroll->velocity(), (Vector2{0, 0}));
    const float stopped = s.p();
    Loop::Step(kFrame);
    EXPECT_EQ(s.p(), stopped);
}

TEST_F(ScrollRectTest, WheelScrollsBySensitivityOnTheAxisThatScrolls) {
    ScrollScene s;
    s.SetP(100);
    s.scroll->scrollSensitivity = 10;
    PointerEventData wheel;
    wheel.scrollDelta = {0, -3}; // wheel towards the user: further down the list
    s.scroll->OnScroll(wheel);
    EXPECT_FLOAT_EQ(s.p(), 130);
    wheel.scrollDelta = {5, 1}; // a sideways wheel, the larger part, drives the only axis there is
    s.scroll->OnScroll(wheel);
    EXPECT_FLOAT_EQ(s.p(), 180);
}

TEST_F(ScrollRectTest, ScrollbarsDriveTheViewAndShowItWithoutUndoingAnOvershoot) {
    ScrollScene s;
    GameObject* barGo = MakeRect(s.canvas, "Bar", {320, 100, 20, 200});
    GameObject* handle = MakeRect(barGo, "Handle", {0, 0, 0, 0});
    auto* bar = barGo->AddComponent<Scrollbar>();
    bar->SetHandleRect(RectOf(handle));
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    s.scroll->SetVerticalScrollbar(bar);

    bar->SetValue(0.25f);
    EXPECT_FLOAT_EQ(s.p(), 600);
    s.SetP(80);
    Loop::Step(kFrame);
    EXPECT_NEAR(bar->value(), 0.9f, 1e-5);
    EXPECT_NEAR(bar->size(), 0.2f, 1e-5); // 200 of view over 1000 of content
    // The handle covers 0.2 of the bar at 0.9 of the free 0.8.
    EXPECT_NEAR(RectOf(handle)->anchorMin().y, 0.72f, 1e-5);
    EXPECT_NEAR(RectOf(handle)->anchorMax().y, 0.92f, 1e-5);

    // Past the top the bar reads 1 but must not pull the content to the top at once.
    s.SetP(-40);
    Loop::Step(kFrame);
    EXPECT_LT(s.p(), -1);
    EXPECT_FLOAT_EQ(bar->value(), 1);
    EXPECT_LT(bar->size(), 0.2f); // overshooting shrinks the handle

    // A destroyed scroll view is no longer called by its bar.
    Object::DestroyImmediate(s.scroll);
    bar->SetValue(0.5f);
    EXPECT_FLOAT_EQ(bar->value(), 0.5f);
}

TEST_F(ScrollRectTest, SubclassesTakeTheDragsAndReplaceTheAfterUpdateWork) {
    GameObject* canvas = MakeOverlayCanvas("Canvas");
    GameObject* view = MakeRect(canvas, "View", {100, 100, 200, 200});
    RectTransform* content = RectOf(MakeRect(view, "Content", {0, 0, 200, 1000}, false));
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetPivot({0, 1});
    auto* pager = view->AddComponent<SnapView>();
    pager->content = content;
    pager->horizontal = false;
    content->SetAnchoredPosition({0, 100});
    Down(0, {200, 150});
    Move(0, {200, 170});
    Move(0, {200, 215});
    EXPECT_EQ(pager->startSeen, (Vector2{0, 100}));
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 145);
    Up(0, {200, 215});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 100);
    const int before = pager->lateUpdates;
    Loop::Step(kFrame);
    Loop::Step(kFrame);
    EXPECT_EQ(pager->lateUpdates - before, 2);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 100); // no coasting from the drag
}

TEST_F(ScrollRectTest, TemplatesSetTheFieldsAndCopiesPointIntoTheirOwnTree) {
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "List", "rect": {"sizeDelta": [200, 200]},
        "components": [{"type": "ScrollRect", "fields": {"content": {"$component": "Viewport/Content",
            "type": "RectTransform"}, "viewport": {"$component": "Viewport", "type": "RectTransform"},
            "horizontal": false, "movementType": "Clamped", "elasticity": 0.2, "inertia": false,
            "decelerationRate": 0.5, "scrollSensitivity": 3,
            "verticalScrollbar": {"$component": "Bar", "type": "Scrollbar"}}}],
        "children": [{"name": "Viewport", "rect": {"sizeDelta": [200, 200]},
                      "children": [{"name": "Content", "rect": {"sizeDelta": [200, 600]}}]},
                     {"name": "Bar", "rect": {}, "components": [{"type": "Scrollbar", "fields": {
                         "direction": "TopToBottom", "size": 0.5, "numberOfSteps": 3,
                         "handleRect": {"$component": "Bar/Handle", "type": "RectTransform"}}}],
                      "children": [{"name": "Handle", "rect": {}}]}]}})",
                                   "List.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* first = t->Instantiate();
    GameObject* copy = Instantiate(first);
    for (GameObject* go : {first, copy}) {
        auto* scroll = go->GetComponent<ScrollRect>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->content.Get(), go->transform()->Find("Viewport/Content"));
        EXPECT_EQ(scroll->viewport.Get(), go->transform()->Find("Viewport"));
        EXPECT_FALSE(scroll->horizontal);
        EXPECT_TRUE(scroll->vertical);
        EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
        EXPECT_FLOAT_EQ(scroll->elasticity, 0.2f);
        EXPECT_FALSE(scroll->inertia);
        EXPECT_FLOAT_EQ(scroll->decelerationRate, 0.5f);
        EXPECT_FLOAT_EQ(scroll->scrollSensitivity, 3);
        auto* bar = go->transform()->Find("Bar")->gameObject()->GetComponent<Scrollbar>();
        EXPECT_EQ(scroll->verticalScrollbar(), bar);
        EXPECT_EQ(bar->handleRect(), go->transform()->Find("Bar/Handle"));
        EXPECT_EQ(bar->direction(), Scrollbar::Direction::TopToBottom);
        EXPECT_EQ(bar->numberOfSteps(), 3);
        EXPECT_FLOAT_EQ(bar->size(), 0.5f);
        // The copy's bar drives the copy's view: its value is the normalized position.
        EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.5f);
        bar->SetValue(1);
        EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
    }
}

} // namespace
