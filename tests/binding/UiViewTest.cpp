// Scripts building a small view with the engine's UI: a canvas, an image button clicked by real
// touches, toggles, sliders, input fields, dropdowns and scroll views with script listeners, and
// the lifetime of those listeners.
#include "binding/UiApiLua.h"

#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/LuaState.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "support/LuaEval.h"

namespace {

// One fixed step length for the whole file; the tests count frames, not elapsed time.
constexpr float kFrame = 1.0f / 30;

// A screen canvas with one button covering (100, 100)-(300, 200), built by the script.
const char kView[] = R"lua(
canvasGo = GameObject.New('Canvas')
canvas = canvasGo:AddComponent(Canvas)
canvasGo:AddComponent('GraphicRaycaster')
okGo = GameObject.New('Ok')
local rt = okGo:AddComponent(RectTransform)
rt:SetParent(canvasGo.transform, false)
rt.anchorMin = Vector2.New(0, 0); rt.anchorMax = Vector2.New(0, 0); rt.pivot = Vector2.New(0, 0)
rt.anchoredPosition = Vector2.New(100, 100); rt.sizeDelta = Vector2.New(200, 100)
image = okGo:AddComponent(Image)
button = okGo:AddComponent('Button')
button.targetGraphic = image
calls = {}
button.onClick:AddListener(function() calls[#calls + 1] = 'click ' .. Time.frameCount end)
)lua";

// Adds the UI component types and a simulated tap to the script fixture, whose Run and Eval the
// tests use to build a view and read it back.
class UiViewTest : public testing_support::MemoryClientTest {
protected:
    // The UI types are registered before the base creates the client, so they are in place when
    // the Lua state comes up. The base call cannot be left out: it sets the client, the state and
    // the stack height that TearDown compares.
    void SetUp() override {
        engine::RegisterUiComponents();
        MemoryClientTest::SetUp();
    }
    // Presses and releases at one point, with a loop step after each so that the press is handled
    // in a frame before the release. A tap therefore moves Time.frameCount on by 2, which matters
    // to listeners that log the frame.
    void Tap(engine::Vector2 p) {
        engine::Input::InjectTouchDown(0, p);
        engine::Loop::Step(kFrame);
        engine::Input::InjectTouchUp(0, p);
        engine::Loop::Step(kFrame);
    }
};

TEST_F(UiViewTest, AScriptListenerRunsWhenTheButtonIsTapped) {
    Run(kView);
    engine::Loop::Step(kFrame); // the canvas takes the screen
    engine::GameObject* ok = engine::GameObject::Find("Canvas/Ok");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(ok->GetComponent<engine::Button>(), nullptr);
    EXPECT_EQ(ok->GetComponent<engine::Button>()->targetGraphic.Get(), ok->GetComponent<engine::Image>());

    Tap({150, 150});
    EXPECT_EQ(Eval("#calls"), "1");
    // Frames count from 0: the step after building the view is frame 1, the press frame 2 and the
    // release frame 3.
    EXPECT_EQ(Eval("calls[1]"), "click 3") << "on the frame of the release";
    Tap({50, 50}); // beside it
    EXPECT_EQ(Eval("#calls"), "1");

    Run("button.interactable = false");
    Tap({150, 150});
    EXPECT_EQ(Eval("#calls"), "1") << "a button that is not interactable takes no click";
    // The button is made interactable again first, so the silence of the next tap can come from
    // nothing but the removed listener.
    Run("button.interactable = true; button.onClick:RemoveAllListeners()");
    Tap({150, 150});
    EXPECT_EQ(Eval("#calls"), "1");

    // The list still holds one entry, so the new listener writes calls[2]. No loop step follows,
    // which shows that Invoke does not wait for a frame.
    Run("button.onClick:AddListener(function() calls[#calls + 1] = 'again' end); button.onClick:Invoke()");
    EXPECT_EQ(Eval("calls[2]"), "again") << "Invoke runs the listeners at once";
}

// Listeners are matched by the function value itself, so a and b are globals that later calls can
// name again. Invoke(1) runs them in the order they were added, giving a1 b1 a1; removing a takes
// out both of its entries, and Invoke(2) leaves just b2.
TEST_F(UiViewTest, RemoveListenerTakesOutEveryListenerOfThatFunction) {
    Run(R"(
        local go = GameObject.New('S'); go:AddComponent(RectTransform)
        slider = go:AddComponent(Slider)
        seen = {}
        function a(v) seen[#seen + 1] = 'a' .. v end
        function b(v) seen[#seen + 1] = 'b' .. v end
        slider.onValueChanged:AddListener(a)
        slider.onValueChanged:AddListener(b)
        slider.onValueChanged:AddListener(a)
        slider.onValueChanged:Invoke(1)
        slider.onValueChanged:RemoveListener(a)
        slider.onValueChanged:RemoveListener(function() end) -- never added: nothing changes
        slider.onValueChanged:Invoke(2)
    )");
    EXPECT_EQ(Eval("table.concat(seen, ' ')"), "a1 b1 a1 b2");
    // The error names the kind of event, UIEvent.Float, and not the slider it belongs to.
    EXPECT_EQ(ErrorOf("slider.onValueChanged:RemoveListener(1)"),
              "invalid arguments to method: UIEvent.Float.RemoveListener");
    // Removed while the event runs: skipped in that round already.
    Run(R"(
        seen = {}
        slider.onValueChanged:RemoveAllListeners()
        slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = 'first'; slider.onValueChanged:RemoveListener(b) end)
        slider.onValueChanged:AddListener(b)
        slider.onValueChanged:Invoke(3)
        slider.onValueChanged:Invoke(4)
    )");
    // Had the removal waited for the end of the round, b would have logged once after the first
    // entry. In the second round the listener removes b again, which is not an error.
    EXPECT_EQ(Eval("table.concat(seen, ' ')"), "first first");
}

// A lookup by a base class must give a handle equal to the one AddComponent returned, whichever
// class was asked for. Text gives nil even though the object has another Graphic. The event is
// compared by the start of its text because the rest is not fixed here.
TEST_F(UiViewTest, ControlsAndGraphicsAreFoundByTheirClassesAndBases) {
    Run(kView);
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"okGo:GetComponent(Button) == button", "true"},
        {"okGo:GetComponent('Button') == button", "true"},
        {"okGo:GetComponent(Selectable) == button", "true"},
        {"okGo:GetComponent(Graphic) == image", "true"},
        {"okGo:GetComponent(MaskableGraphic) == image", "true"},
        {"okGo:GetComponent(Text)", "nil"},
        {"canvasGo:GetComponentInChildren(Button) == button", "true"},
        {"image:GetComponentInParent(Canvas) == canvas", "true"},
        {"button.image == image", "true"},
        {"image.rectTransform == okGo.transform", "true"},
        {"image.canvas == canvas", "true"},
        {"button", "Ok (Button)"},
        {"okGo.transform", "Ok (RectTransform)"},
        {"tostring(button.onClick):match('^UIEvent.Void') ~= nil", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

// An image kind of C++'s own, never registered for scripts.
class BadgeImage : public engine::Image {
public:
    // The string lookup for 'BadgeImage' below finds the component by this name, although scripts
    // have no class table for it.
    const char* TypeName() const override { return "BadgeImage"; }
};

// With no script class of its own, the component takes the class of the lookup that fetched it.
// Asking for Graphic first and Image second moves the handle to the nearer class, and a later
// lookup by Graphic does not move it back.
TEST_F(UiViewTest, ComponentsOfUnregisteredClassesComeAsTheClassAskedFor) {
    engine::GameObject* badge = engine::GameObject::Create("Badge", true);
    badge->AddComponent<BadgeImage>()->fillAmount = 0.5f;
    Run("go = GameObject.Find('Badge'); g = go:GetComponent(Graphic)");
    EXPECT_EQ(Eval("g.raycastTarget"), "true");
    EXPECT_EQ(Eval("g.fillAmount"), "nil") << "a graphic handle has no image properties";
    Run("i = go:GetComponent(Image)");
    // rawequal skips any __eq metamethod, so it proves that both variables hold the same Lua
    // object and not two handles that compare equal. That is why g gains the image properties too.
    EXPECT_EQ(Eval("rawequal(i, g)"), "true") << "still the one handle of the object";
    EXPECT_EQ(Eval("i.fillAmount"), "0.5") << "now with the image's properties";
    EXPECT_EQ(Eval("go:GetComponent(Graphic).fillAmount"), "0.5") << "it stays the nearer class";
    EXPECT_EQ(Eval("go:GetComponent('BadgeImage') == i"), "true");
    EXPECT_EQ(Eval("#go:GetComponentsInChildren(MaskableGraphic)"), "1");
    EXPECT_EQ(Eval("go:GetComponent(Button)"), "nil");
}

// Values are written by the script and checked on the C++ image, then read back through the
// binding, so a fault in one direction cannot hide behind the other.
TEST_F(UiViewTest, ImagePropertiesAndEnumsReachTheEngineImage) {
    Run(kView);
    Run(R"(
        image.type = Image.Type.Filled; image.fillMethod = Image.FillMethod.Horizontal
        image.fillAmount = 0.25; image.fillClockwise = false; image.fillOrigin = Image.OriginHorizontal.Right
        image.color = Color.New(1, 0, 0, 0.5); image.raycastTarget = false
    )");
    auto* image = engine::GameObject::Find("Canvas/Ok")->GetComponent<engine::Image>();
    EXPECT_EQ(image->type, engine::Image::Type::Filled);
    EXPECT_EQ(image->fillMethod, engine::Image::FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(image->fillAmount, 0.25f);
    EXPECT_FALSE(image->fillClockwise);
    // The C++ field is compared as a plain number; Right of the horizontal origins is 1.
    EXPECT_EQ(image->fillOrigin, 1);
    EXPECT_EQ(image->color, engine::Color(1, 0, 0, 0.5f));
    EXPECT_FALSE(image->raycastTarget);
    // Enums come back to scripts as numbers: Filled is 3 and Horizontal is 0. The fraction 0.25 is
    // exact in binary, so it prints without a rounding tail.
    EXPECT_EQ(Eval("image.type .. ' ' .. image.fillMethod .. ' ' .. image.fillAmount"), "3 0 0.25");
    EXPECT_EQ(Eval("image.sprite"), "nil");

    // An enum value outside its list does not fit the property, and changes nothing.
    EXPECT_NE(ErrorOf("image.type = 9").find("invalid value for property Image.type"), std::string::npos);
    // A string is refused as well: enum properties do not look up a member by its name.
    EXPECT_NE(ErrorOf("image.fillMethod = 'Vertical'").find("invalid value for property Image.fillMethod"),
              std::string::npos);
    EXPECT_EQ(image->type, engine::Image::Type::Filled);
    // An object handle is not enough for an object property; it must be of the right class, and an
    // Image is not a sprite.
    EXPECT_NE(ErrorOf("image.sprite = image").find("invalid value for property Image.sprite"), std::string::npos);
}

// The listeners are in place before the range is set, so the log also shows that setting the range
// told them nothing.
TEST_F(UiViewTest, TogglesAndSlidersTellTheirListenersTheNewValue) {
    Run(R"(
        local go = GameObject.New('Controls'); go:AddComponent(RectTransform)
        toggle = go:AddComponent(Toggle)
        local s = GameObject.New('Slider'); s:AddComponent(RectTransform); s.transform:SetParent(go.transform)
        slider = s:AddComponent(Slider)
        seen = {}
        toggle.onValueChanged:AddListener(function(on) seen[#seen + 1] = 'toggle ' .. tostring(on) end)
        slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = 'slider ' .. v end)
        slider.minValue = 0; slider.maxValue = 10; slider.wholeNumbers = true
        slider.value = 3.6
        toggle.isOn = false
        toggle.isOn = false
        slider.normalizedValue = 0.5
        slider:SetValueWithoutNotify(9)
    )");
    // With whole numbers on, 3.6 becomes 4. The second isOn = false changes nothing and stays
    // silent. Half of the range 0 to 10 is 5, and the 9 set without notifying is missing from the
    // log.
    EXPECT_EQ(Eval("table.concat(seen, ', ')"), "slider 4, toggle false, slider 5");
    struct Case {
        const char* expression;
        const char* expected;
    };
    // The slider reads 9 although no listener heard of it. Its normalized value, 9 / 10, is
    // formatted to three decimals so that float rounding does not show.
    const Case cases[] = {
        {"slider.value", "9"},           {"string.format('%.3f', slider.normalizedValue)", "0.900"},
        {"slider.wholeNumbers", "true"}, {"toggle.isOn", "false"},
        {"toggle.group", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

    // A group lets one toggle of it be on.
    Run(R"(
        group = GameObject.New('Group'):AddComponent(ToggleGroup)
        local other = GameObject.New('Other'); other:AddComponent(RectTransform)
        second = other:AddComponent(Toggle)
        toggle.group = group; second.group = group
        toggle.isOn = true; second.isOn = true
    )");
    // Both toggles were switched on in turn, and the later one wins: turning on the second put out
    // the first.
    EXPECT_EQ(Eval("toggle.isOn"), "false");
    EXPECT_EQ(Eval("second.isOn"), "true");
    EXPECT_EQ(Eval("toggle.group == group"), "true");
    EXPECT_EQ(Eval("group:GetFirstActiveToggle() == second"), "true");
}

// The text, the limit and the options are set before their listeners are added, so they leave no
// entries in the log. Invoke only hands its argument to the listeners, so the field still reads
// 'abc' after 'typed'.
TEST_F(UiViewTest, TextInputAndDropdownFromScripts) {
    // The form's controls as a template would make them; the script finds and drives them.
    engine::GameObject* form = engine::GameObject::Create("Form", true);
    form->AddComponent<engine::InputField>();
    engine::GameObject::Create("Choice", true)->AddComponent<engine::Dropdown>();
    Run(R"(
        seen = {}
        field = GameObject.Find('Form'):GetComponent(InputField)
        field.text = 'abc'
        field.characterLimit = 5
        field.onValueChanged:AddListener(function(t) seen[#seen + 1] = 'text ' .. t end)
        field.onEndEdit:AddListener(function(t) seen[#seen + 1] = 'end ' .. t end)
        field.onValueChanged:Invoke('typed')
        field.onEndEdit:Invoke('done')
        dropdown = GameObject.Find('Choice'):GetComponent('Dropdown')
        dropdown:AddOptions({'red', 'green', 'blue'})
        dropdown.onValueChanged:AddListener(function(i) seen[#seen + 1] = 'choice ' .. i end)
        dropdown.value = 2
        label = GameObject.New('Label'); label:AddComponent(RectTransform)
        text = label:AddComponent(Text)
        text.text = 'hello'; text.fontSize = 20; text.alignment = TextAnchor.MiddleCenter
        text.horizontalOverflow = HorizontalWrapMode.Overflow
    )");
    // Assigning dropdown.value does notify, unlike the two field entries, which come from Invoke.
    // The index counts from 0, so 2 is 'blue'.
    EXPECT_EQ(Eval("table.concat(seen, ', ')"), "text typed, end done, choice 2");
    struct Case {
        const char* expression;
        const char* expected;
    };
    // The alignment and overflow settings read back as numbers, MiddleCenter as 4 and Overflow as
    // 1.
    const Case cases[] = {
        {"field.text", "abc"},
        {"field.characterLimit", "5"},
        {"field.isFocused", "false"},
        {"table.concat(dropdown.options, ' ')", "red green blue"},
        {"dropdown.value", "2"},
        {"text.text .. ' ' .. text.fontSize .. ' ' .. text.alignment .. ' ' .. text.horizontalOverflow",
         "hello 20 4 1"},
        {"text.supportRichText", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    Run("dropdown:ClearOptions()");
    EXPECT_EQ(Eval("#dropdown.options"), "0");
    EXPECT_NE(ErrorOf("text.alignment = 12").find("invalid value for property Text.alignment"), std::string::npos);
}

// The table has weak keys, so a function stays in it just as long as something else refers to it,
// and here that is the event. HeldCount collects garbage before counting, which turns the count
// into the number of listeners still held by controls.
TEST_F(UiViewTest, ListenersAreReleasedWithTheirControl) {
    Run(kView);
    Run(R"(
        held = setmetatable({}, {__mode = 'k'})
        local function listen(event) local f = function() end; held[f] = true; event:AddListener(f) end
        listen(button.onClick)
        listen(button.onClick)
        local t = GameObject.New('T'); t:AddComponent(RectTransform); toggle = t:AddComponent(Toggle)
        listen(toggle.onValueChanged)
        function HeldCount() collectgarbage(); collectgarbage(); local n = 0; for _ in pairs(held) do n = n + 1 end return n end
    )");
    // Two on the button and one on the toggle. The click listener that the view script adds itself
    // is not put in the table and does not count.
    EXPECT_EQ(Eval("HeldCount()"), "3");
    Run("toggle.onValueChanged:RemoveAllListeners()");
    EXPECT_EQ(Eval("HeldCount()"), "2") << "RemoveAllListeners lets go of the functions";
    // The event is kept in a variable of its own, so the test can use it after its button is gone.
    // Object.Destroy gets a loop step to take effect before the count.
    Run("event = button.onClick; Object.Destroy(okGo)");
    engine::Loop::Step(kFrame);
    EXPECT_EQ(Eval("HeldCount()"), "0") << "a destroyed control lets go of its listeners";
    // The kept event reports the button and property it came from, with the same text as a call
    // that goes through the destroyed button.
    EXPECT_EQ(ErrorOf("event:AddListener(function() end)"), "Button.onClick: the object has been destroyed");
    EXPECT_EQ(ErrorOf("button.onClick:Invoke()"), "Button.onClick: the object has been destroyed");
    EXPECT_NE(ErrorOf("return button.onClick").find("destroyed"), std::string::npos);
    // The toggle is still alive, so these errors concern the argument alone.
    EXPECT_EQ(ErrorOf("toggle.onValueChanged:AddListener(42)"),
              "invalid arguments to method: UIEvent.Bool.AddListener");
    // nil is told apart from a value of the wrong type: it gets past the argument check and is
    // then refused with a message naming the control's property.
    EXPECT_EQ(ErrorOf("toggle.onValueChanged:AddListener(nil)"),
              "Toggle.onValueChanged.AddListener: a function is needed");
}

// Unlike a listener taken out during the round, which is skipped, the listeners after a destroyed
// control still run. The view's own listener comes first and logs frame 0, as the loop has not
// stepped yet.
TEST_F(UiViewTest, AListenerThatDestroysItsControlFinishesTheRound) {
    Run(kView);
    Run(R"(
        button.onClick:AddListener(function() calls[#calls + 1] = 'destroying'; Object.DestroyImmediate(okGo) end)
        button.onClick:AddListener(function() calls[#calls + 1] = 'after' end)
        button.onClick:Invoke()
    )");
    EXPECT_EQ(Eval("table.concat(calls, ', ')"), "click 0, destroying, after");
    // The Lua variable still holds its handle and is not nil, so IsNull is what tells that the
    // engine object is gone.
    EXPECT_EQ(Eval("IsNull(button)"), "true");
    // One more frame runs with the button gone from the canvas, to show that the loop copes with a
    // control destroyed inside its own event.
    engine::Loop::Step(kFrame);
}

} // namespace

namespace {

// The padding is read, changed and assigned back as a whole. The list starts 300 high, so the
// height checked later must come from the fitter and not from the script.
TEST_F(UiViewTest, LayoutGroupsPlaceChildrenByTheScriptsSettings) {
    Run(R"(
        canvasGo = GameObject.New('Canvas'); canvasGo:AddComponent(Canvas)
        listGo = GameObject.New('List'); local rt = listGo:AddComponent(RectTransform)
        rt:SetParent(canvasGo.transform, false); rt.sizeDelta = Vector2.New(200, 300)
        group = listGo:AddComponent(VerticalLayoutGroup)
        local p = group.padding; p.left = 10; p.top = 20; group.padding = p
        group.spacing = 5
        group.childForceExpandHeight = false
        group.childAlignment = TextAnchor.UpperLeft
        for i = 1, 2 do
            local item = GameObject.New('Item' .. i); item:AddComponent(RectTransform)
            item.transform:SetParent(listGo.transform, false)
            local e = item:AddComponent(LayoutElement); e.preferredHeight = 40
        end
        fitter = listGo:AddComponent(ContentSizeFitter)
        fitter.verticalFit = ContentSizeFitter.FitMode.PreferredSize
    )");
    // The sizes are read after a step, which gives the layout a frame to run.
    engine::Loop::Step(kFrame);
    struct Case {
        const char* expression;
        const char* expected;
    };
    // GetChild counts from 0, so child 1 is Item2. Its width is the list's 200 less the left
    // padding of 10 and a right padding of 0. Its height stays at the preferred 40 because forced
    // expansion is off.
    const Case cases[] = {
        {"group.padding.left .. ' ' .. group.padding.top .. ' ' .. group.padding.right", "10 20 0"},
        {"group.spacing", "5"},
        {"listGo.transform:GetChild(1):GetComponent(LayoutElement).preferredHeight", "40"},
        // 20 + 40 + 5 + 40: the fitter sizes the list to what the group needs.
        {"listGo.transform.rect.height", "105"},
        {"listGo.transform:GetChild(1).rect.height", "40"},
        {"listGo.transform:GetChild(1).rect.width", "190"},
        {"fitter.verticalFit", "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // The message names LayoutGroup, although the script holds a VerticalLayoutGroup.
    EXPECT_NE(ErrorOf("group.padding = 3").find("invalid value for property LayoutGroup.padding"), std::string::npos);
}

// The vector passed to Invoke reaches the listener with its fields readable, and p.y is logged
// without any scrolling. The velocity is set to 30 before StopMovement, so the 0 read later shows
// that the call cleared it. groupGo holds the CanvasGroup component, not a game object.
TEST_F(UiViewTest, ScrollViewsCanvasGroupsAndTheEventSystem) {
    Run(R"(
        local view = GameObject.New('View'); local vrt = view:AddComponent(RectTransform)
        vrt.sizeDelta = Vector2.New(100, 100)
        local content = GameObject.New('Content'); local crt = content:AddComponent(RectTransform)
        crt:SetParent(vrt, false); crt.sizeDelta = Vector2.New(100, 400)
        scroll = view:AddComponent(ScrollRect)
        scroll.content = crt; scroll.horizontal = false
        scroll.movementType = ScrollRect.MovementType.Clamped
        moved = {}
        scroll.onValueChanged:AddListener(function(p) moved[#moved + 1] = p.y end)
        scroll.onValueChanged:Invoke(Vector2.New(0, 0.25))
        scroll.velocity = Vector2.New(0, 30)
        scroll:StopMovement()
        groupGo = view:AddComponent(CanvasGroup)
        groupGo.alpha = 0.5; groupGo.blocksRaycasts = false
        EventSystem.current.pixelDragThreshold = 25
    )");
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"moved[1]", "0.25"},
        {"scroll.content == GameObject.Find('View/Content').transform", "true"},
        {"tostring(scroll.horizontal) .. ' ' .. scroll.movementType", "false 2"},
        {"scroll.velocity.y", "0"},
        {"groupGo.alpha .. ' ' .. tostring(groupGo.blocksRaycasts)", "0.5 false"},
        {"EventSystem.current.pixelDragThreshold", "25"},
        {"EventSystem.current == EventSystem.current", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    // The script's write is read from C++, which shows that both sides reach the same event
    // system.
    EXPECT_EQ(engine::EventSystem::current()->pixelDragThreshold, 25);
    Run("scroll.verticalNormalizedPosition = 1");
    EXPECT_EQ(Eval("string.format('%.2f', scroll.verticalNormalizedPosition)"), "1.00");

    // The bar gets its value before it is tied to the scroll view, so the first logged step comes
    // from this assignment and not from the view moving the bar.
    Run(R"(
        local b = GameObject.New('Bar'); b:AddComponent(RectTransform)
        bar = b:AddComponent(Scrollbar)
        bar.direction = Scrollbar.Direction.BottomToTop
        bar.numberOfSteps = 3
        steps = {}
        bar.onValueChanged:AddListener(function(v) steps[#steps + 1] = v end)
        bar.value = 0.4
        scroll.verticalScrollbar = bar
    )");
    // Three steps over 0 to 1 are 0, 0.5 and 1, and 0.4 lies nearest to 0.5. The listener gets the
    // snapped value, not the one assigned.
    EXPECT_EQ(Eval("steps[1]"), "0.5") << "snapped to one of three steps";
    EXPECT_EQ(Eval("bar.direction .. ' ' .. bar.numberOfSteps"), "2 3");
    EXPECT_EQ(Eval("scroll.verticalScrollbar == bar"), "true");
    // A reference that was never set reads as nil, not as a handle to nothing.
    EXPECT_EQ(Eval("scroll.horizontalScrollbar"), "nil");
}

} // namespace
