/*
 * Drives a button through simulated taps, a key press and frame steps, and checks its clicks,
 * tint, copying and destruction. ButtonTree builds the canvas, panel and button, and the fixture
 * inherits it, so each test starts from a new tree. Taps at (150, 150) hit the button, while (50,
 * 50) and (500, 500) land on the panel beside it. Tints fade over time, so the colour checks first
 * let frames run.
 */
#include "engine/ui/Button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui/Image.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;
using ::testing::ElementsAre;

namespace {

// A button at (100, 100)-(300, 200) in a panel of a screen canvas.
struct ButtonTree {
    ButtonTree() {
        canvas = MakeOverlayCanvas("Canvas");
        panel = MakeRect(canvas, "Panel", {0, 0, 600, 600}, false);
        go = MakeRect(panel, "Ok", {100, 100, 200, 100});
        button = go->AddComponent<Button>();
    }
    GameObject* canvas;
    GameObject* panel;
    GameObject* go;
    Button* button;
};

// Base order matters: UiTest is constructed before ButtonTree, so its constructor has run by the
// time the canvas is made.
class ButtonTest : public UiTest, public ButtonTree {};

TEST_F(ButtonTest, ClickListenersRunInOrderAndRemovingAllLeavesTheOneAddedAfter) {
    std::vector<std::string> calls;
    button->onClick.AddListener([&] { calls.push_back("first"); });
    button->onClick.AddListener([&] { calls.push_back("second"); });
    Tap(0, {150, 150});
    EXPECT_THAT(calls, ElementsAre("first", "second"));
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&] { calls.push_back("only"); });
    Tap(0, {150, 150});
    Tap(0, {50, 50}); // beside the button
    EXPECT_THAT(calls, ElementsAre("first", "second", "only"));
}

TEST_F(ButtonTest, AButtonThatCannotBeUsedTakesNoClick) {
    struct Case {
        const char* what;
        // A plain function pointer, so the case lambdas may not capture; what they change reaches
        // them as the tree.
        void (*setUp)(ButtonTree&);
        int clicks;
    };
    const Case cases[] = {
        {"usable", [](ButtonTree&) {}, 1},
        {"not interactable", [](ButtonTree& t) { t.button->SetInteractable(false); }, 0},
        {"disabled", [](ButtonTree& t) { t.button->SetEnabled(false); }, 0},
        {"group not interactable", [](ButtonTree& t) { t.panel->AddComponent<CanvasGroup>()->interactable = false; },
         0},
        {"inner group ignores the outer one",
         [](ButtonTree& t) {
             t.panel->AddComponent<CanvasGroup>()->interactable = false;
             t.go->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
         },
         1},
    };
    for (const Case& c : cases) {
        Restart();
        // Each case acts on its own tree, made after Restart, and not on the fixture's button.
        ButtonTree fresh;
        c.setUp(fresh);
        int clicks = 0;
        fresh.button->onClick.AddListener([&] { ++clicks; });
        Tap(0, {150, 150});
        EXPECT_EQ(clicks, c.clicks) << c.what;
        // Left out for the disabled case, whose zero clicks come from the component being off and
        // say nothing about IsInteractable.
        if (fresh.button->enabled()) {
            EXPECT_EQ(fresh.button->IsInteractable(), c.clicks == 1) << c.what;
        }
    }
}

TEST_F(ButtonTest, ReturnOnTheSelectedButtonClicksIt) {
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    button->Select();
    Input::InjectKeyDown(KeyCode::Return);
    Loop::Step(kFrame);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TheTargetGraphicTakesTheColourOfEachState) {
    auto* graphic = go->GetComponent<Graphic>();
    ASSERT_EQ(button->targetGraphic.Get(), graphic); // found on its own object
    button->colors.normalColor = {1, 1, 1, 1};
    button->colors.pressedColor = {0.5f, 0, 0, 1};
    button->colors.selectedColor = {0, 0.5f, 0, 1};
    button->colors.disabledColor = {0, 0, 0.5f, 0.5f};
    // The multiplier scales alpha as well, and the result is not clamped: pressed {0.5, 0, 0, 1}
    // shows as {1, 0, 0, 2}.
    button->colors.colorMultiplier = 2;
    const Color colourBefore = graphic->color;
    auto settle = [] { Loop::StepFrames(6, kFrame); }; // past the 0.1 s fade
    Down(0, {150, 150});
    settle();
    EXPECT_EQ(graphic->crossFadeColor(), (Color{1, 0, 0, 2}));
    Up(0, {150, 150});
    settle();
    EXPECT_EQ(graphic->crossFadeColor(), (Color{0, 1, 0, 2})); // pressed, so selected
    Tap(0, {500, 500});
    settle();
    EXPECT_EQ(graphic->crossFadeColor(), (Color{2, 2, 2, 2}));
    button->SetInteractable(false);
    settle();
    EXPECT_EQ(graphic->crossFadeColor(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(graphic->color, colourBefore); // the tint never touches the colour scripts set

    // Without a transition, the change back to interactable leaves the last tint, the disabled
    // one, in place.
    button->transition = Selectable::Transition::None;
    button->SetInteractable(true);
    settle();
    EXPECT_EQ(graphic->crossFadeColor(), (Color{0, 0, 1, 1}));
}

TEST_F(ButtonTest, ACopyKeepsItsSettingsAndPointsAtItsOwnGraphicButNotTheListeners) {
    auto* image = MakeRect(go, "Icon", {0, 0, 10, 10}, false)->AddComponent<Image>();
    // The icon is a child of the button, so it is copied along with it and the copy's reference
    // must move to the new icon; a plain pointer copy would still aim at the original.
    button->targetGraphic = image;
    button->SetInteractable(false);
    button->colors.pressedColor = {0.1f, 0.2f, 0.3f, 1};
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    GameObject* copy = Instantiate(go, panel->transform());
    auto* other = copy->GetComponent<Button>();
    EXPECT_FALSE(other->interactable());
    EXPECT_EQ(other->colors.pressedColor, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(other->targetGraphic.Get(), copy->transform()->Find("Icon")->GetComponent<Image>());
    EXPECT_EQ(other->image(), other->targetGraphic.Get());
    EXPECT_EQ(other->onClick.listenerCount(), 0u);
}

TEST_F(ButtonTest, AListenerMayDestroyTheButton) {
    std::vector<std::string> calls;
    // The first listener destroys the button during the click, yet the second still runs, so the
    // call in progress must not depend on the button staying alive. The second tap finds nothing,
    // which leaves the list at two.
    button->onClick.AddListener([&] {
        calls.push_back("close");
        Object::DestroyImmediate(go);
    });
    button->onClick.AddListener([&] { calls.push_back("after"); });
    Tap(0, {150, 150});
    Tap(0, {150, 150});
    EXPECT_THAT(calls, ElementsAre("close", "after"));
}

} // namespace
