#include "engine/ui/Scrollbar.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;

namespace {

// A bar of 200 x 20 at (100, 100) with a handle child whose anchors follow value and size.
struct BarScene {
    GameObject* canvas = nullptr;
    Scrollbar* bar = nullptr;
    RectTransform* handle = nullptr;
    std::vector<float> reports;

    explicit BarScene(Scrollbar::Direction direction, float size = 0.25f) {
        canvas = MakeOverlayCanvas("Canvas");
        const bool across =
            direction == Scrollbar::Direction::LeftToRight || direction == Scrollbar::Direction::RightToLeft;
        GameObject* go = MakeRect(canvas, "Bar", across ? Rect{100, 100, 200, 20} : Rect{100, 100, 20, 200});
        handle = RectOf(MakeRect(go, "Handle", {0, 0, 0, 0}));
        bar = go->AddComponent<Scrollbar>();
        bar->SetHandleRect(handle);
        bar->SetDirection(direction);
        bar->SetSize(size);
        bar->onValueChanged.AddListener([this](float v) { reports.push_back(v); });
    }
};

class ScrollbarTest : public UiTest {};

TEST_F(ScrollbarTest, TheHandleCoversSizeAtValueAlongItsDirection) {
    struct Case {
        Scrollbar::Direction direction;
        int axis;
        float value;
        float expectedMin, expectedMax;
    };
    using D = Scrollbar::Direction;
    // size 0.25 leaves 0.75 to move in: value 0.4 starts the handle at 0.3.
    const Case cases[] = {
        {D::LeftToRight, 0, 0.4f, 0.3f, 0.55f}, {D::RightToLeft, 0, 0.4f, 0.45f, 0.7f},
        {D::BottomToTop, 1, 0.4f, 0.3f, 0.55f}, {D::TopToBottom, 1, 0.4f, 0.45f, 0.7f},
        {D::LeftToRight, 0, 1, 0.75f, 1},       {D::TopToBottom, 1, 0, 0.75f, 1},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        BarScene s(c.direction);
        s.bar->SetValue(c.value);
        EXPECT_NEAR(s.handle->anchorMin()[c.axis], c.expectedMin, 1e-5) << static_cast<int>(c.direction);
        EXPECT_NEAR(s.handle->anchorMax()[c.axis], c.expectedMax, 1e-5) << static_cast<int>(c.direction);
        // Across its axis the handle spans the whole bar.
        EXPECT_EQ(s.handle->anchorMin()[1 - c.axis], 0);
        EXPECT_EQ(s.handle->anchorMax()[1 - c.axis], 1);
    }
}

TEST_F(ScrollbarTest, ValuesAreClampedSnappedToStepsAndReportedOnlyWhenTheyChange) {
    BarScene s(Scrollbar::Direction::LeftToRight);
    s.bar->SetValue(1.7f);
    s.bar->SetValue(1.0f); // still 1: nothing to report
    s.bar->SetValue(-3);
    s.bar->SetValueWithoutNotify(0.5f);
    EXPECT_EQ(s.reports, (std::vector<float>{1, 0}));
    EXPECT_FLOAT_EQ(s.bar->value(), 0.5f);

    // Five steps: 0, 0.25, 0.5, 0.75, 1.
    s.bar->SetNumberOfSteps(5);
    s.reports.clear();
    s.bar->SetValue(0.6f); // snaps back to 0.5: no change
    s.bar->SetValue(0.2f);
    s.bar->SetValue(0.3f); // the same step
    s.bar->SetValue(0.9f);
    EXPECT_EQ(s.reports, (std::vector<float>{0.25f, 1}));
    s.bar->SetSize(4);
    EXPECT_FLOAT_EQ(s.bar->size(), 1);
}

TEST_F(ScrollbarTest, DraggingTheHandleKeepsItUnderThePointer) {
    BarScene s(Scrollbar::Direction::LeftToRight);
    // The handle is 50 wide and starts at 100 + 0 * 150 on the screen; take it at its middle.
    Down(0, {125, 110});
    EXPECT_TRUE(s.reports.empty()); // pressing the handle moves nothing
    Move(0, {200, 110});            // the handle's start is now 75 into the 150 it can move
    EXPECT_NEAR(s.bar->value(), 0.5f, 1e-5);
    Move(0, {500, 110}); // past the end
    EXPECT_FLOAT_EQ(s.bar->value(), 1);
    Up(0, {500, 110});
}

TEST_F(ScrollbarTest, PressingBesideTheHandleMovesOnePageTowardsThePress) {
    BarScene s(Scrollbar::Direction::BottomToTop);
    s.bar->SetValue(0.5f);
    s.reports.clear();
    // The handle covers 0.375 .. 0.625 of the 200 high bar: 175 .. 225 on the screen.
    Tap(0, {110, 290});
    EXPECT_NEAR(s.bar->value(), 0.75f, 1e-5);
    Tap(0, {110, 110});
    Tap(0, {110, 110});
    EXPECT_NEAR(s.bar->value(), 0.25f, 1e-5);
    s.bar->SetInteractable(false);
    Tap(0, {110, 110});
    EXPECT_NEAR(s.bar->value(), 0.25f, 1e-5);
    EXPECT_EQ(s.reports.size(), 3u);
}

} // namespace
