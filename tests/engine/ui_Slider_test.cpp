/*
 * Drives a Slider with simulated pointer events and with its setters, then checks three results:
 * the value, the reports sent to onValueChanged, and the anchors of the fill and handle. Tests
 * build a SliderTree, whose listener appends reports to values, so a test can check both what was
 * reported and that nothing else was. Tests that need only the reports of a later step clear that
 * list first. The last two tests cover copying a slider with Instantiate and reading one from a
 * template.
 */
#include "engine/ui/Slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/ObjectTemplate.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;
using ::testing::ElementsAre;

namespace {

using SliderTest = UiTest;

// A slider whose track covers (100, 100)-(500, 500) with a handle area filling the track, a
// 20x20 handle and a fill.
struct SliderTree {
    explicit SliderTree(Slider::Direction direction = Slider::Direction::LeftToRight) {
        GameObject* canvas = MakeOverlayCanvas("Canvas");
        root = MakeRect(canvas, "Slider", {100, 100, 400, 400});
        GameObject* fillArea = MakeRect(root, "Fill Area", {0, 0, 400, 400}, false);
        fill = RectOf(MakeRect(fillArea, "Fill", {0, 0, 0, 0}));
        GameObject* handleArea = MakeRect(root, "Handle Slide Area", {0, 0, 400, 400}, false);
        handle = RectOf(MakeRect(handleArea, "Handle", {0, 0, 20, 20}));
        // With a centred pivot and a zero anchored position, the handle's centre sits on its
        // anchors. At value 0.5 of a left-to-right slider that is x = 100 + 0.5 * 400 = 300.
        handle->SetPivot({0.5f, 0.5f});
        handle->SetAnchoredPosition({0, 0});
        slider = root->AddComponent<Slider>();
        slider->SetDirection(direction);
        slider->SetFillRect(fill);
        slider->SetHandleRect(handle);
        // Added last, so nothing reported during the setup above lands in values. The lambda holds
        // this, so the tree must stay at its address while the slider can still report.
        slider->onValueChanged.AddListener([this](float v) { values.push_back(v); });
    }
    GameObject* root;
    RectTransform* fill;
    RectTransform* handle;
    Slider* slider;
    std::vector<float> values;
};

TEST_F(SliderTest, PressingTheTrackSetsTheValueAlongTheDirection) {
    struct Case {
        Slider::Direction direction;
        Vector2 press;
        float value;
    };
    // The track runs from 100 to 500 on both axes and y grows upwards. A press at x = 200 is (200
    // - 100) / 400 = 0.25 of the way, and 1 - 0.25 = 0.75 when the direction is reversed. The
    // presses lie away from the handle's place at value 0, because a press on the handle does not
    // move it.
    const Case cases[] = {
        {Slider::Direction::LeftToRight, {200, 300}, 0.25f},   {Slider::Direction::RightToLeft, {200, 300}, 0.75f},
        {Slider::Direction::BottomToTop, {300, 400}, 0.75f},   {Slider::Direction::TopToBottom, {300, 400}, 0.25f},
        {Slider::Direction::LeftToRight, {499, 300}, 0.9975f},
    };
    for (const Case& c : cases) {
        // Every case lays its slider over the same 400 x 400 area, so the scene is restarted
        // before the next one is built.
        Restart();
        SliderTree t(c.direction);
        Down(0, c.press);
        EXPECT_FLOAT_EQ(t.slider->value(), c.value) << static_cast<int>(c.direction);
        EXPECT_THAT(t.values, ElementsAre(c.value));
        Up(0, c.press);
    }
}

TEST_F(SliderTest, DraggingFollowsThePointerFromItsFirstMoveAndStopsAtTheEnds) {
    SliderTree t;
    Down(0, {150, 300});
    Move(0, {152, 300}); // under the drag threshold, yet a slider moves at once
    Move(0, {400, 250}); // off the line: only x counts
    Move(0, {800, 300}); // past the end
    Up(0, {800, 300});
    // The steps are 50 / 400, 52 / 400 and 300 / 400, then 700 / 400 held to 1. The release at the
    // last position must add no fifth report.
    EXPECT_THAT(t.values, ElementsAre(0.125f, 0.13f, 0.75f, 1.0f));
}

TEST_F(SliderTest, WholeNumbersAndTheRangeShapeTheValue) {
    SliderTree t;
    t.slider->SetMaxValue(10);
    t.slider->SetMinValue(2);
    t.slider->SetWholeNumbers(true);
    // The new range no longer contains the initial 0, so any report made while settling into 2..10
    // is dropped here.
    t.values.clear();
    Down(0, {240, 300}); // 0.35 of 2..10 = 4.8
    // Rounded to the nearest whole number, not cut down to 4.
    EXPECT_EQ(t.slider->value(), 5.0f);
    t.slider->SetValue(42);
    EXPECT_EQ(t.slider->value(), 10.0f);
    EXPECT_FLOAT_EQ(t.slider->normalizedValue(), 1.0f);
    t.slider->SetValueWithoutNotify(2);
    EXPECT_THAT(t.values, ElementsAre(5.0f, 10.0f));
    t.slider->SetMinValue(10); // an empty range
    // With both ends at 10 the range has no width to divide by; the answer must be 0, not NaN.
    EXPECT_EQ(t.slider->normalizedValue(), 0.0f);
}

TEST_F(SliderTest, TheFillAndHandleAnchorsShowTheValue) {
    struct Case {
        Slider::Direction direction;
        Vector2 fillMin, fillMax, handleMin, handleMax;
    };
    // The fill stretches from the end where the direction starts, so 0.3 from the right covers 0.7
    // to 1. The handle's two anchors meet at the value along the axis and span 0 to 1 across it.
    const Case cases[] = {
        {Slider::Direction::LeftToRight, {0, 0}, {0.3f, 1}, {0.3f, 0}, {0.3f, 1}},
        {Slider::Direction::RightToLeft, {0.7f, 0}, {1, 1}, {0.7f, 0}, {0.7f, 1}},
        {Slider::Direction::BottomToTop, {0, 0}, {1, 0.3f}, {0, 0.3f}, {1, 0.3f}},
        {Slider::Direction::TopToBottom, {0, 0.7f}, {1, 1}, {0, 0.7f}, {1, 0.7f}},
    };
    for (const Case& c : cases) {
        Restart();
        SliderTree t(c.direction);
        t.slider->SetValue(0.3f);
        const int d = static_cast<int>(c.direction);
        EXPECT_EQ(t.fill->anchorMin(), c.fillMin) << d;
        EXPECT_EQ(t.fill->anchorMax(), c.fillMax) << d;
        EXPECT_EQ(t.handle->anchorMin(), c.handleMin) << d;
        EXPECT_EQ(t.handle->anchorMax(), c.handleMax) << d;
    }
}

TEST_F(SliderTest, TakingTheHandleKeepsItUnderThePointer) {
    SliderTree t;
    t.slider->SetValue(0.5f);
    // Lets a frame pass, so the press meets the handle where value 0.5 puts it.
    Loop::Step(kFrame);
    t.values.clear();
    Down(0, {308, 300});                  // 8 pixels right of the handle's centre (300)
    EXPECT_THAT(t.values, ElementsAre()); // no jump
    Move(0, {348, 300});
    // The pointer moved 40 pixels, 40 / 400 = 0.1 more than 0.5. If the 8 pixel offset of the grip
    // were lost, this would read (348 - 100) / 400 = 0.62.
    EXPECT_THAT(t.values, ElementsAre(0.6f));
}

TEST_F(SliderTest, ASliderThatCannotBeUsedIgnoresThePointer) {
    SliderTree t;
    t.slider->SetInteractable(false);
    Down(0, {200, 300});
    Move(0, {300, 300});
    Up(0, {300, 300});
    EXPECT_EQ(t.slider->value(), 0.0f);
    EXPECT_THAT(t.values, ElementsAre());
}

TEST_F(SliderTest, ACopyPointsAtItsOwnFillAndHandle) {
    SliderTree t;
    // The maximum goes first: in the default range a value of 3 would be held at 1.
    t.slider->SetMaxValue(4);
    t.slider->SetValue(3);
    t.slider->SetDirection(Slider::Direction::TopToBottom);
    GameObject* copy = Instantiate(t.root, t.root->transform()->parent());
    auto* s = copy->GetComponent<Slider>();
    EXPECT_EQ(s->value(), 3.0f);
    EXPECT_EQ(s->maxValue(), 4.0f);
    EXPECT_EQ(s->direction(), Slider::Direction::TopToBottom);
    // The path is looked up under the copy, so a reference still pointing into the original tree
    // fails here.
    EXPECT_EQ(s->fillRect().Get(), copy->transform()->Find("Fill Area/Fill"));
    EXPECT_EQ(s->handleRect().Get(), copy->transform()->Find("Handle Slide Area/Handle"));
}

TEST_F(SliderTest, ATemplateSetsEveryFieldWhateverTheirOrder) {
    std::string error;
    // The value comes before its range: it is held as given and settled when the slider starts.
    auto tpl = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Volume", "rect": {},
        "components": [{"type": "Slider", "fields": {
            "value": 7, "wholeNumbers": true, "minValue": 0, "maxValue": 10, "direction": "BottomToTop",
            "interactable": false, "transition": "None", "pressedColor": [1, 0, 0, 1],
            "handleRect": {"$component": "Area/Handle", "type": "RectTransform"}}}],
        "children": [{"name": "Area", "rect": {}, "children": [{"name": "Handle", "rect": {}}]}]}})",
                                     "volume.prefab", &error);
    ASSERT_TRUE(tpl) << error;
    GameObject* go = tpl->Instantiate();
    auto* s = go->GetComponent<Slider>();
    EXPECT_EQ(s->value(), 7.0f);
    EXPECT_EQ(s->maxValue(), 10.0f);
    EXPECT_TRUE(s->wholeNumbers());
    EXPECT_EQ(s->direction(), Slider::Direction::BottomToTop);
    EXPECT_FALSE(s->interactable());
    EXPECT_EQ(s->transition, Selectable::Transition::None);
    EXPECT_EQ(s->colors.pressedColor, (Color{1, 0, 0, 1}));
    RectTransform* handle = s->handleRect().Get();
    ASSERT_EQ(handle, go->transform()->Find("Area/Handle"));
    // 7 of 0..10 is 0.7, on the y axis because of BottomToTop. No frame is stepped between
    // Instantiate and this check.
    EXPECT_EQ(handle->anchorMin(), (Vector2{0, 0.7f}));
}

} // namespace
