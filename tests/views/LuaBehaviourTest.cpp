// The view binding as scripts use it: packed view scripts add the component to a view and bind its
// controls; real touches go through the input, the event system and the controls.
#include "views/LuaBehaviour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "map/HandleTouch.h"
#include "map/HandleUITopTouch.h"
#include "map/UiTree.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/PackedClient.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using map_test::MakeElement;
using map_test::Tap;
using testing_support::PackedClient;

// What every test's scripts share: a recorder and the view functions the tests call.
constexpr const char* kMainLua = R"lua(
calls = {}
live = setmetatable({}, { __mode = "k" })
function note(s) calls[#calls + 1] = s end
function Take() local s = table.concat(calls, ";"); calls = {}; return s end
-- A function the weak table can see, so tests can tell whether the client still holds it.
function Tracked(f) live[f] = true; return f end
function Live()
  collectgarbage(); collectgarbage()
  local n = 0
  for _ in pairs(live) do n = n + 1 end
  return n
end
function PlayButtonClickAudio(sprite, name) note("sound(" .. sprite .. "," .. name .. ")") end
require("view/TestView")
)lua";

// The functions share two globals: `view`, the object found by OpenView, and `lb`, its binding
// component. Recorder wraps its function in Tracked, so Live() counts the callbacks made here that
// are still held. A recorder notes its name and arguments, with vectors as (x,y) and objects by
// name, so a toggle callback reads "sound(Sound,false)". It walks the arguments with select("#"),
// which keeps nil and false ones in their place.
constexpr const char* kViewLua = R"lua(
-- The view under test: one binding component on the view's root.
function OpenView(path)
  view = GameObject.Find(path)
  lb = view:AddComponent("Vaskor.LuaBehaviour")
  return lb
end

function Recorder(name)
  return Tracked(function(...)
    local parts = {}
    for i = 1, select("#", ...) do
      local v = select(i, ...)
      if type(v) == "table" and v.x then v = string.format("(%g,%g)", v.x, v.y) end
      if type(v) == "userdata" or (type(v) == "table" and v.name) then v = v.name end
      parts[i] = tostring(v)
    end
    note(name .. "(" .. table.concat(parts, ",") .. ")")
  end)
end

function BindClick(path, name) lb:AddClick(GameObject.Find(path), Recorder(name)) end
function BindToggle(path, name) lb:AddToggleClick(GameObject.Find(path), Recorder(name)) end

-- A click handler that unbinds its own button and goes on.
function BindSelfRemoving(path)
  lb:AddClick(GameObject.Find(path), Tracked(function(go)
    lb:RemoveClick(go)
    note("unbound")
    note("still running")
  end))
end

-- A click handler that renames its button: the sound still hears the old names.
function BindRenaming(path)
  lb:AddClick(GameObject.Find(path), Tracked(function(go) go.name = "Renamed"; note("renamed") end))
end

function Control(path, type) return GameObject.Find(path):GetComponent(type) end
function BindSlider(path, name) lb:AddSliderOnValueChanged(Control(path, Slider), Recorder(name)) end
function BindText(path, name) lb:AddInputFieldOnValueChanged(Control(path, InputField), Recorder(name)) end
function BindEndEdit(path, name) lb:AddInputFieldOnEndEdit(Control(path, InputField), Recorder(name)) end
function BindScroll(path) lb:AddScrollValueChangedEvent(Control(path, ScrollRect), Recorder("scroll")) end

-- The usual close button: the view goes while its handler runs.
function BindClose(path, immediate)
  lb:AddClick(GameObject.Find(path), Tracked(function(go)
    if immediate then Object.DestroyImmediate(view) else Object.Destroy(view) end
    note("closing")
  end))
end

function BindTouch(path)
  lb:AddHandleUIInputEvent(GameObject.Find(path), Recorder("began"), Recorder("moved"), Recorder("ended"),
                           Recorder("click"))
end

function BindTopTouch(path)
  lb:AddHandleUITopTouchEvent(GameObject.Find(path), Recorder("down"), Recorder("up"), Recorder("hold"))
end
)lua";

// Gives the tests a booted client with one open view at the canvas origin. The controls are placed
// under that view, so the numbers of their rectangles are also the touch positions: a button at
// {100, 100, 100, 50} is tapped at its centre, (150, 125).
class LuaBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Boot comes first because it runs Main.lua, which requires the view script that defines
        // OpenView. The view must exist before OpenView looks it up by path.
        ASSERT_TRUE(client.Boot());
        canvas = map_test::MakeOverlayCanvas("Canvas");
        // The last argument tells whether the element gets a graphic. The view has none, so a
        // touch beside the controls hits nothing of the view itself.
        root = MakeElement(canvas, "View", {0, 0, 1000, 700}, false);
        ASSERT_EQ(client.Eval("OpenView('Canvas/View')"), "View (Vaskor.LuaBehaviour)");
        lb = root->GetComponent<Vaskor::LuaBehaviour>();
        ASSERT_NE(lb, nullptr);
    }

    // A button over r under the view, with a raw image to be hit (its target graphic unless told not).
    engine::Button* MakeButton(const std::string& name, engine::Rect r, bool target = true) {
        GameObject* go = MakeElement(root, name, r);
        auto* button = go->AddComponent<engine::Button>();
        button->targetGraphic = target ? go->GetComponent<engine::Graphic>() : nullptr;
        return button;
    }
    engine::Toggle* MakeToggle(const std::string& name, engine::Rect r) {
        auto* toggle = MakeElement(root, name, r)->AddComponent<engine::Toggle>();
        // The toggle is on before a script binds it, so the first tap turns it off and the
        // callback hears false.
        toggle->SetIsOn(true);
        return toggle;
    }
    // Runs script statements; "nil" when they ran (and returned nothing), else the error.
    std::string Run(const std::string& chunk) {
        // Takes statements where client.Eval takes an expression, but runs them in the same Lua
        // state, so the globals set by one are seen by the other. The client must have booted.
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    }

    // Empties the recorder as it reads it, so a check sees just the calls made since the previous
    // Take().
    std::string Take() { return client.Eval("Take()"); }
    std::string ErrorOf(const std::string& statement) {
        // pcall returns false and the message, and select(2, ...) keeps the message. A statement
        // that raises nothing leaves select with no value, which tostring() rejects, so the result
        // still cannot equal an expected message.
        return client.Eval("select(2, pcall(function() " + statement + " end))");
    }
    static void Step() { engine::Loop::Step(map_test::kFrame); }

    // Declared before the pointers below, which own nothing: they point at objects living in this
    // client's scene.
    PackedClient client{{"Main.lua", kMainLua}, {"view/TestView.lua", kViewLua}};
    GameObject* canvas = nullptr;
    GameObject* root = nullptr;
    // Set once in SetUp. It is not renewed when a test opens a second view, and must not be used
    // once the component is destroyed.
    Vaskor::LuaBehaviour* lb = nullptr;
};

// A button keeps a single listener however often it is bound; binding again only swaps the
// callback that the listener calls.
TEST_F(LuaBehaviourTest, BindingAButtonTwiceLeavesOneListenerCallingTheSecond) {
    engine::Button* button = MakeButton("Ok", {100, 100, 100, 50});
    EXPECT_EQ(Run("BindClick('Canvas/View/Ok', 'first')"), "nil");
    EXPECT_EQ(Run("BindClick('Canvas/View/Ok', 'second')"), "nil");
    EXPECT_EQ(button->onClick.listenerCount(), 1u);
    // Live() runs the collector before counting and its table is weak, so 1 means that the client
    // holds the second recorder and has let go of the first.
    EXPECT_EQ(client.Eval("Live()"), "1") << "the first callback was released";
    Tap(0, {150, 125});
    // The handler gets the button's object, and the sound follows it. The button shows no sprite,
    // so the first sound name is that of its target graphic, which sits on the same object: Ok
    // twice.
    EXPECT_EQ(Take(), "second(Ok);sound(Ok,Ok)");
}

TEST_F(LuaBehaviourTest, TheButtonSoundHearsTheSpriteOrTargetGraphicNameAndTheButtonsName) {
    engine::Texture2D texture(4, 4);
    // The image below is given a plain pointer, so this owner has to stay alive through the taps.
    std::unique_ptr<engine::Sprite> sprite =
        engine::Sprite::Create(&texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 100, {}, "btn_ok");
    ASSERT_NE(sprite, nullptr);

    // With an image showing a sprite: the sprite's name.
    GameObject* withSprite = MakeElement(root, "WithSprite", {0, 0, 100, 100}, false);
    // The element was made without a graphic, which leaves this image as the only one on the
    // object.
    auto* image = withSprite->AddComponent<engine::Image>();
    image->sprite = sprite.get();
    withSprite->AddComponent<engine::Button>()->targetGraphic = image;
    // With an image without a sprite: the target graphic's (object's) name.
    GameObject* plainImage = MakeElement(root, "PlainImage", {100, 0, 100, 100}, false);
    auto* blank = plainImage->AddComponent<engine::Image>();
    plainImage->AddComponent<engine::Button>()->targetGraphic = blank;
    // A target graphic on another object.
    GameObject* faced = MakeElement(root, "Faced", {200, 0, 100, 100});
    GameObject* face = MakeElement(faced, "Face", {0, 0, 10, 10});
    // The tap at (250, 50) misses the small Face, which covers only x 200 to 210, and lands on the
    // graphic of Faced itself. The sound must still name Face, since the name comes from the
    // target graphic and not from what was hit.
    faced->AddComponent<engine::Button>()->targetGraphic = face->GetComponent<engine::Graphic>();
    // No target graphic at all.
    MakeButton("Bare", {300, 0, 100, 100}, /*target=*/false);

    struct Case {
        const char* name;
        Vector2 at;
        const char* expected;
    };
    // The buttons stand side by side, 100 wide, and are tapped at their centres. Without a target
    // graphic the first sound name is empty, hence "sound(,Bare)", but the sound is still played.
    const Case cases[] = {
        {"WithSprite", {50, 50}, "WithSprite(WithSprite);sound(btn_ok,WithSprite)"},
        {"PlainImage", {150, 50}, "PlainImage(PlainImage);sound(PlainImage,PlainImage)"},
        {"Faced", {250, 50}, "Faced(Faced);sound(Face,Faced)"},
        {"Bare", {350, 50}, "Bare(Bare);sound(,Bare)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("BindClick('Canvas/View/") + c.name + "', '" + c.name + "')"), "nil");
        Tap(0, c.at);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
}

// The target graphic is on the button that the handler renames, so names read after the handler
// would give "sound(Renamed,Renamed)".
TEST_F(LuaBehaviourTest, TheSoundNamesAreTakenBeforeTheHandlerRuns) {
    MakeButton("Ok", {100, 100, 100, 50});
    EXPECT_EQ(Run("BindRenaming('Canvas/View/Ok')"), "nil");
    Tap(0, {150, 125});
    EXPECT_EQ(Take(), "renamed;sound(Ok,Ok)");
    // Shows that the rename did happen, so the old names in the sound are not just those of an
    // unchanged object.
    EXPECT_EQ(client.Eval("GameObject.Find('Canvas/View/Renamed') ~= nil"), "true");
}

// RemoveClick is called here from inside the callback it removes. The function must stay
// referenced while it runs, so it is put aside until the component goes instead of being released
// at once.
TEST_F(LuaBehaviourTest, AHandlerThatUnbindsItsOwnButtonRunsOnAndIsReleasedWithTheView) {
    MakeButton("Ok", {100, 100, 100, 50});
    EXPECT_EQ(Run("BindSelfRemoving('Canvas/View/Ok')"), "nil");
    Tap(0, {150, 125});
    EXPECT_EQ(Take(), "unbound;still running;sound(Ok,Ok)");
    EXPECT_EQ(client.Eval("Live()"), "1") << "kept until the view goes";
    Tap(0, {150, 125});
    EXPECT_EQ(Take(), "") << "unbound: the listener left on the button calls nothing";
    // Only the component is destroyed; the view and its button stay. Its end alone has to release
    // the callback that was put aside.
    engine::Object::DestroyImmediate(lb);
    EXPECT_EQ(client.Eval("Live()"), "0");
}

// Runs the same close button twice, first with the deferred Destroy and then with
// DestroyImmediate, where the view and its binding component are gone before the handler has
// returned.
TEST_F(LuaBehaviourTest, AHandlerThatClosesItsViewFinishesAndLeavesNothingHeld) {
    for (const char* immediate : {"false", "true"}) {
        SCOPED_TRACE(immediate);
        // The first round uses the view made by SetUp. The second has to build another under the
        // same name, because the first one was closed.
        if (!root) {
            root = MakeElement(canvas, "View", {0, 0, 1000, 700}, false);
            ASSERT_EQ(client.Eval("OpenView('Canvas/View')"), "View (Vaskor.LuaBehaviour)");
        }
        MakeButton("Close", {100, 100, 100, 50});
        EXPECT_EQ(Run(std::string("BindClose('Canvas/View/Close', ") + immediate + ")"), "nil");
        Tap(0, {150, 125});
        // A deferred Destroy needs a frame to take effect, so the view is checked only after this
        // step.
        Step();
        // The sound comes after the handler, when an immediately closed view no longer exists, so
        // it can only use names taken earlier.
        EXPECT_EQ(Take(), "closing;sound(Close,Close)");
        EXPECT_EQ(client.Eval("IsNull(view)"), "true");
        EXPECT_EQ(client.Eval("Live()"), "0");
        // The pointer now refers to a destroyed object; null tells the next round to make a new
        // view.
        root = nullptr;
    }
}

// The counterpart of a handler that unbinds itself: with no call in progress, nothing has to be
// kept until the view goes.
TEST_F(LuaBehaviourTest, RemoveClickReleasesAtOnceWhenTheCallbackIsNotRunning) {
    MakeButton("Ok", {100, 100, 100, 50});
    EXPECT_EQ(Run("BindClick('Canvas/View/Ok', 'ok')"), "nil");
    EXPECT_EQ(Run("lb:RemoveClick(GameObject.Find('Canvas/View/Ok'))"), "nil");
    EXPECT_EQ(client.Eval("Live()"), "0");
    EXPECT_EQ(Run("lb:RemoveClick(GameObject.Find('Canvas/View/Ok'))"), "nil"); // nothing bound: harmless
    EXPECT_EQ(Run("lb:RemoveClick(nil)"), "nil");
    Tap(0, {150, 125});
    EXPECT_EQ(Take(), "");
}

// The binding filters on the number of fingers, not the control: the toggle switches as usual and
// only the script callback is left out.
TEST_F(LuaBehaviourTest, AToggleTouchedWithTwoFingersChangesButCallsNothing) {
    engine::Toggle* toggle = MakeToggle("Sound", {100, 300, 100, 50});
    EXPECT_EQ(Run("BindToggle('Canvas/View/Sound', 'sound')"), "nil");
    Tap(0, {150, 325});
    // This "sound" is the recorder's own name for the toggle callback. It is not the button click
    // sound, which would have two names as its arguments.
    EXPECT_EQ(Take(), "sound(Sound,false)");
    EXPECT_FALSE(toggle->isOn());

    // The point is clear of the toggle, which covers x 100 to 200 and y 300 to 350, so this finger
    // touches no control. It stays down during the tap that follows.
    map_test::Down(1, {800, 600}); // a second finger elsewhere on the screen
    Tap(0, {150, 325});
    EXPECT_TRUE(toggle->isOn()) << "the toggle still changes";
    EXPECT_EQ(Take(), "");
    map_test::Up(1, {800, 600});
}

// ClearClick drops the click, toggle and scroll callbacks together, while the controls themselves
// go on working.
TEST_F(LuaBehaviourTest, AfterClearClickNothingBoundIsCalledOrHeld) {
    MakeButton("Ok", {100, 100, 100, 50});
    engine::Toggle* toggle = MakeToggle("Sound", {100, 300, 100, 50});
    EXPECT_EQ(Run("BindClick('Canvas/View/Ok', 'ok')"), "nil");
    EXPECT_EQ(Run("BindToggle('Canvas/View/Sound', 'sound')"), "nil");
    EXPECT_EQ(Run("lb:SetScrollVauleChangedFunc(Recorder('scroll'))"), "nil");
    // One recorder each for the button, the toggle and the scroll callback.
    EXPECT_EQ(client.Eval("Live()"), "3");
    EXPECT_EQ(Run("lb:ClearClick()"), "nil");
    EXPECT_EQ(client.Eval("Live()"), "0");
    Tap(0, {150, 125});
    Tap(0, {150, 325});
    // Calls the component's scroll handler directly, so the test needs no scroll view to show that
    // its callback is gone.
    EXPECT_EQ(Run("lb:OnScrollViewValueChanged(Vector2.New(0, 1))"), "nil");
    EXPECT_EQ(Take(), "");
    // The tap did reach the toggle, which was on, so the silence above comes from the cleared
    // binding and not from a missed touch.
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(LuaBehaviourTest, DestroyingTheViewReleasesEverythingItWasGiven) {
    MakeButton("Ok", {100, 100, 100, 50});
    MakeElement(root, "Area", {400, 100, 100, 100}, false);
    EXPECT_EQ(Run("BindClick('Canvas/View/Ok', 'ok')"), "nil");
    EXPECT_EQ(Run("BindTouch('Canvas/View/Area')"), "nil");
    EXPECT_EQ(Run("BindTopTouch('Canvas/View')"), "nil");
    EXPECT_EQ(Run("lb:SetScrollVauleChangedFunc(Recorder('scroll'))"), "nil");
    // One click, four touch callbacks (began, moved, ended, click), three top touch callbacks
    // (down, up, hold) and one scroll callback: 1 + 4 + 3 + 1 = 9.
    EXPECT_EQ(client.Eval("Live()"), "9");
    // The whole view goes here, so the callbacks given to the touch components must be let go
    // along with those in the binding component.
    engine::Object::DestroyImmediate(root);
    EXPECT_EQ(client.Eval("Live()"), "0");
}

// Callbacks are stored under the control's instance ID, one for each control. An input field has
// two events but a single key, so binding one event unbinds the other.
TEST_F(LuaBehaviourTest, SliderAndInputFieldCallbacksShareTheirControlsKey) {
    auto* slider = MakeElement(root, "Volume", {100, 400, 200, 20})->AddComponent<engine::Slider>();
    auto* field = MakeElement(root, "Name", {100, 500, 200, 40})->AddComponent<engine::InputField>();

    EXPECT_EQ(Run("BindSlider('Canvas/View/Volume', 'slider')"), "nil");
    slider->SetValue(0.25f);
    EXPECT_EQ(Take(), "slider(0.25)");
    EXPECT_EQ(lb->dicLuaFunc.count(slider->GetInstanceID()), 1u) << "keyed by the slider itself";

    // A second binding: the first listener stays on the slider but calls nothing.
    EXPECT_EQ(Run("BindSlider('Canvas/View/Volume', 'slider2')"), "nil");
    slider->SetValue(0.5f);
    EXPECT_EQ(Take(), "slider2(0.5)");

    // Anchor and caret both start at 1 in a text of three characters. Binding moves the caret
    // alone to 3, which leaves characters 1 to 3 selected.
    field->SetTextWithoutNotify("abc");
    field->SetSelectionAnchorPosition(1);
    field->SetSelectionFocusPosition(1);
    EXPECT_EQ(Run("BindText('Canvas/View/Name', 'text')"), "nil");
    EXPECT_EQ(field->selectionFocusPosition(), 3) << "the caret went to the end of the text";
    EXPECT_EQ(field->selectionAnchorPosition(), 1) << "extending the selection from where it was";
    field->SetText("abcd");
    EXPECT_EQ(Take(), "text(abcd)");

    // The end-of-edit binding takes the same key: the text-changed callback is unbound.
    EXPECT_EQ(Run("BindEndEdit('Canvas/View/Name', 'endEdit')"), "nil");
    EXPECT_EQ(lb->dicLuaFunc.count(field->GetInstanceID()), 1u);
    field->SetText("abcde");
    // Raises the event directly, with no need to focus the field and finish an edit. The text
    // change just before it must add nothing to the record.
    field->onEndEdit.Invoke("abcde");
    EXPECT_EQ(Take(), "endEdit(abcde)");
    EXPECT_EQ(client.Eval("Live()"), "2") << "the slider's and the field's current callbacks";
    // And back: binding the text again unbinds the end-of-edit callback.
    EXPECT_EQ(Run("BindText('Canvas/View/Name', 'text2')"), "nil");
    field->onEndEdit.Invoke("x");
    field->SetText("y");
    // Both events were raised, and only the one bound last was heard.
    EXPECT_EQ(Take(), "text2(y)");

    // Null controls or callbacks bind nothing.
    EXPECT_EQ(Run("lb:AddSliderOnValueChanged(nil, Recorder('none'))"), "nil");
    EXPECT_EQ(Run("lb:AddInputFieldOnEndEdit(Control('Canvas/View/Name', InputField), nil)"), "nil");
    // The two entries are the slider's and the field's. The null calls added none, and the one
    // naming the field did not remove its existing binding either.
    EXPECT_EQ(lb->dicLuaFunc.size(), 2u);
}

// Follows the position from the scroll view to the script in three ways: set from code, dragged by
// a finger, and passed straight to the component's handler.
TEST_F(LuaBehaviourTest, TheScrollCallbackReceivesTheNormalizedPosition) {
    GameObject* viewport = MakeElement(root, "Scroll", {100, 100, 300, 300});
    auto* scroll = viewport->AddComponent<engine::ScrollRect>();
    // The content is 900 high in a view of 300, which leaves 600 to scroll. Without such a surplus
    // there would be no vertical position to report.
    GameObject* content = MakeElement(viewport, "Content", {0, 0, 300, 900});
    scroll->content = static_cast<engine::RectTransform*>(content->transform());
    scroll->horizontal = false;
    EXPECT_EQ(Run("BindScroll('Canvas/View/Scroll')"), "nil");
    // The first frame may already report a position, so its calls are thrown away before the test
    // sets one of its own.
    Step();
    Take();
    scroll->SetNormalizedPosition({0, 0.5f});
    Step(); // the view reports its movement once per frame
    EXPECT_EQ(Take(), "scroll((0,0.5))");

    // Dragged by a finger: each report is where the view is at that moment.
    map_test::Down(0, {250, 250});
    map_test::Move(0, {250, 300});
    map_test::Move(0, {250, 340});
    // Read before the finger lifts, since the view may go on moving after the release.
    const Vector2 at = scroll->normalizedPosition();
    map_test::Up(0, {250, 340});
    scroll->StopMovement();
    const std::string reports = Take();
    char last[64];
    // Written with the same %g format that the recorder uses, so the two can be compared as text.
    std::snprintf(last, sizeof last, "scroll((%g,%g))", at.x, at.y);
    // The number of reports during a drag is not fixed, so the test looks for this one among them.
    EXPECT_NE(reports.find(last), std::string::npos) << reports << " lacks " << last;
    EXPECT_LT(at.y, 0.5f) << "dragged up, the view moved down the content";

    EXPECT_EQ(Run("lb:OnScrollViewValueChanged(Vector2.New(0.25, 1))"), "nil");
    EXPECT_EQ(Take(), "scroll((0.25,1))");
    // Replacing the scroll callback: the old one is held until the view goes, the new one called.
    EXPECT_EQ(Run("lb:SetScrollVauleChangedFunc(Recorder('scroll2'))"), "nil");
    EXPECT_EQ(Run("lb:OnScrollViewValueChanged(Vector2.New(0, 0))"), "nil");
    EXPECT_EQ(Take(), "scroll2((0,0))");
}

// A touch area needs a graphic to be hit. The binding supplies a fully transparent one if the
// object has none and otherwise leaves the object's own graphic as it is.
TEST_F(LuaBehaviourTest, TheTouchBindingAddsAnInvisibleImageOnlyWhereNothingIsDrawn) {
    struct Case {
        const char* name;
        bool hasGraphic;
    };
    for (const Case& c : {Case{"Bare", false}, Case{"Drawn", true}}) {
        SCOPED_TRACE(c.name);
        GameObject* area = MakeElement(root, c.name, {400, 100, 100, 100}, c.hasGraphic);
        EXPECT_EQ(Run(std::string("BindTouch('Canvas/View/") + c.name + "')"), "nil");
        ASSERT_NE(area->GetComponent<Vaskor::Utility::HandleTouch>(), nullptr);
        EXPECT_EQ(lb->touchHandle.Get(), area->GetComponent<Vaskor::Utility::HandleTouch>());
        auto graphics = area->GetComponents<engine::Graphic>();
        // One graphic in both cases: either the added image or the one the element was made with,
        // never both.
        ASSERT_EQ(graphics.size(), 1u);
        auto* image = dynamic_cast<engine::Image*>(graphics[0]);
        EXPECT_EQ(image != nullptr, !c.hasGraphic);
        if (image) {
            EXPECT_EQ(image->color, (engine::Color{0, 0, 0, 0}));
        }
        Step();
        // The invisible image takes the pointer like any other graphic.
        Tap(0, {450, 150});
        // A plain tap gives began and then click; neither moved nor ended is reported.
        EXPECT_EQ(Take(), "began((450,150));click((450,150),true)");
        // The next area covers the same rectangle, so this one has to go before the next tap.
        engine::Object::DestroyImmediate(area);
    }
}

// The component remembers the touch and top touch handlers it bound last, and these switches are
// passed on to them. Before a binding there is nothing to pass them to.
TEST_F(LuaBehaviourTest, CameraTagAndScreenTouchSwitchesReachTheLastBoundComponents) {
    // Nothing bound yet: both are harmless.
    EXPECT_EQ(Run("lb:SetCameraTagAndTarget('MainCamera', nil)"), "nil");
    EXPECT_EQ(Run("lb:SetIgnoreUITopTouch(true)"), "nil");

    MakeElement(root, "Area", {400, 100, 100, 100});
    EXPECT_EQ(Run("BindTouch('Canvas/View/Area')"), "nil");
    EXPECT_EQ(Run("BindTopTouch('Canvas/View')"), "nil");
    EXPECT_EQ(Run("lb:SetCameraTagAndTarget('MainCamera', view.transform)"), "nil");
    EXPECT_EQ(lb->touchHandle->sCamTag, "MainCamera");
    EXPECT_EQ(lb->touchHandle->mTargetTrans.Get(), root->transform());

    EXPECT_EQ(Run("lb:SetIgnoreUITopTouch(true)"), "nil");
    EXPECT_TRUE(lb->mUITopTouchHandle->bIgnore);
    // The point (10, 10) lies outside Area and the view has no graphic, yet the same touch is
    // reported below once ignoring is off. The top touch binding therefore does not depend on a
    // graphic being hit.
    map_test::Down(0, {10, 10});
    map_test::Up(0, {10, 10});
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(Run("lb:SetIgnoreUITopTouch(false)"), "nil");
    map_test::Down(0, {10, 10});
    map_test::Up(0, {10, 10});
    // The touch ends within the same frame, so hold is not reported.
    EXPECT_EQ(Take(), "down(10,10);up(10,10)");
}

// A1 lies below A, which shows that the change goes down the whole tree and not just to the direct
// children.
TEST_F(LuaBehaviourTest, SetLayerMaskSetsTheObjectAndWithIterEveryDescendant) {
    GameObject* a = MakeElement(root, "A", {0, 0, 10, 10}, false);
    GameObject* a1 = MakeElement(a, "A1", {0, 0, 10, 10}, false);
    GameObject* b = MakeElement(root, "B", {0, 0, 10, 10}, false);
    struct Case {
        const char* call;
        int rootLayer;
        int childLayer; // A, A1 and B
    };
    const int ui = engine::LayerMask::NameToLayer("UI");
    const int water = engine::LayerMask::NameToLayer("Water");
    // The order matters, as a row starts from the layers the previous one left. In the second,
    // false moves only the root to Water and the children keep UI. The first and last rows show
    // that a missing or nil flag includes the descendants, just as true does.
    const Case cases[] = {
        {"lb:SetLayerMask('UI')", ui, ui},
        {"lb:SetLayerMask('Water', false)", water, ui},
        {"lb:SetLayerMask('Water', true)", water, water},
        {"lb:SetLayerMask('Default', nil)", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.call), "nil") << c.call;
        EXPECT_EQ(root->layer(), c.rootLayer) << c.call;
        for (GameObject* child : {a, a1, b}) EXPECT_EQ(child->layer(), c.childLayer) << c.call << child->GetName();
    }
    // An unknown layer is reported and changes nothing.
    EXPECT_EQ(Run("lb:SetLayerMask('NoSuchLayer')"), "nil");
    // The root still has layer 0 from the last row, so the failed lookup did not put it on another
    // layer.
    EXPECT_EQ(root->layer(), 0);
    EXPECT_TRUE(client.Log().Contains("no layer is named 'NoSuchLayer'"));
}

// Covers two kinds of error: arguments that match no form of a method, and a call on a component
// that has been destroyed.
TEST_F(LuaBehaviourTest, WrongFormsAndDestroyedViewsAreClearScriptErrors) {
    struct Case {
        const char* statement;
        const char* expected;
    };
    const Case cases[] = {
        {"lb:SetLayerMask()", "invalid arguments to method: Vaskor.LuaBehaviour.SetLayerMask"},
        {"lb:SetLayerMask(5)", "invalid arguments to method: Vaskor.LuaBehaviour.SetLayerMask"},
        {"lb:SetLayerMask('UI', 'yes')", "invalid arguments to method: Vaskor.LuaBehaviour.SetLayerMask"},
        {"lb:AddClick(view, 5)", "invalid arguments to method: Vaskor.LuaBehaviour.AddClick"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.statement), c.expected) << c.statement;

    EXPECT_EQ(client.Eval("lb == view:GetComponent('Vaskor.LuaBehaviour')"), "true");
    // The view itself stays, so it is still a valid argument below and the error can only concern
    // the component.
    engine::Object::DestroyImmediate(lb);
    EXPECT_EQ(client.Eval("IsNull(lb)"), "true");
    const std::string error = ErrorOf("lb:AddClick(view, function() end)");
    // Only the method's name and the word "destroyed" are checked, which leaves the rest of the
    // wording free to change.
    EXPECT_NE(error.find("AddClick"), std::string::npos) << error;
    EXPECT_NE(error.find("destroyed"), std::string::npos) << error;
}

// Tries null objects, a null callback, objects that lack the wanted control and a destroyed
// object. None of them may raise an error or leave an entry behind.
TEST_F(LuaBehaviourTest, NullControlsAndCallbacksBindNothing) {
    MakeButton("Ok", {100, 100, 100, 50});
    EXPECT_EQ(Run("lb:AddClick(nil, Recorder('x'))"), "nil");
    EXPECT_EQ(Run("lb:AddClick(GameObject.Find('Canvas/View/Ok'), nil)"), "nil");
    EXPECT_EQ(Run("lb:AddClick(view, Recorder('no button'))"), "nil");
    EXPECT_EQ(Run("lb:AddToggleClick(GameObject.Find('Canvas/View/Ok'), Recorder('no toggle'))"), "nil");
    // A destroyed object reads as null, as in any other call that takes one.
    EXPECT_EQ(Run("local gone = GameObject.Find('Canvas/View/Ok'); Object.DestroyImmediate(gone); "
                  "lb:AddClick(gone, Recorder('gone')); lb:RemoveClick(gone)"),
              "nil");
    EXPECT_TRUE(lb->dicLuaFunc.empty());
    // The button was destroyed in the last script, so this taps the place where it stood.
    Tap(0, {150, 125});
    EXPECT_EQ(Take(), "");
}

} // namespace
