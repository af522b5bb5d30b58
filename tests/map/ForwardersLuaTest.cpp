// The pointer and trigger forwarders as scripts reach them: added by name, callbacks set from packed
// scripts, called by real touches.
#include <gtest/gtest.h>

#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "map/EventTriggerHandler.h"
#include "map/InputHandler.h"
#include "map/UiTree.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// Everything here is global on purpose, so that later chunks run by the tests can reach `handler`,
// `trigger` and `onEvent`. Take joins the noted calls with ";" and empties the list, so each check
// sees only what happened since the previous one. Hook adds one component by its name as a string
// and the other by its class; the order of adding is the order in which they report.
constexpr const char* kMainLua = R"lua(
calls = {}
function note(s) calls[#calls + 1] = s end
function Take() local s = table.concat(calls, ";"); calls = {}; return s end
function Hook(path)
  local go = GameObject.Find(path)
  onEvent = function(kind, p, d) note(string.format("ev(%d,(%g,%g,%g),(%g,%g))", kind, p.x, p.y, p.z, d.x, d.y)) end
  handler = go:AddComponent("InputHandler")
  handler.onPointerEvent = onEvent
  trigger = go:AddComponent(EventTriggerHandler)
  trigger:SetLuaTouchFunc(function() note("began") end, function() note("click") end)
end
)lua";

class ForwardersLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.Boot());
        map_test::MakeElement(map_test::MakeOverlayCanvas("Canvas"), "Area", {100, 100, 100, 100});
        // A chunk that returns nothing reads as "nil", so this comparison is how the tests tell
        // that a script ran through.
        ASSERT_EQ(Run("Hook('Canvas/Area')"), "nil");
        map_test::Down(5, {1000, 600}); // the components' first frame (a finger elsewhere)
        map_test::Up(5, {1000, 600});
    }
    std::string Run(const std::string& chunk) {
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    }

    PackedClient client{{"Main.lua", kMainLua}};
};

TEST_F(ForwardersLuaTest, ATapReachesBothScriptsInComponentOrder) {
    map_test::Tap(0, {150, 120});
    // Kinds are 0 for down, 2 for up and 3 for click. The trigger has callbacks for down and click
    // only, so the up event has no entry of its own after it.
    EXPECT_EQ(client.Eval("Take()"),
              "ev(0,(150,120,0),(0,0));began;ev(2,(150,120,0),(0,0));ev(3,(150,120,0),(0,0));click");
}

TEST_F(ForwardersLuaTest, TheCallbackPropertyReadsBackAndNilSilencesIt) {
    EXPECT_EQ(client.Eval("handler.onPointerEvent == onEvent"), "true");
    // This clears the callback of `handler` alone; `trigger` keeps its two functions, which is why
    // the tap below still gives "began;click".
    EXPECT_EQ(Run("handler.onPointerEvent = nil"), "nil");
    EXPECT_EQ(client.Eval("handler.onPointerEvent"), "nil");
    map_test::Tap(0, {150, 120});
    EXPECT_EQ(client.Eval("Take()"), "began;click");
}

TEST_F(ForwardersLuaTest, ScriptsHandTheForwarderPointerEventsOfTheirOwn) {
    // The four operations by hand, with an event the script made: each reports its kind, the point
    // on the canvas plane under the event's position and the event's delta.
    EXPECT_EQ(Run("e = PointerEventData.New(EventSystem.current)\n"
                  "e.position = Vector2.New(160, 130)\n"
                  "e.delta = Vector2.New(3, -2)\n"
                  "handler:OnPointerDown(e) handler:OnDrag(e) handler:OnPointerUp(e) handler:OnPointerClick(e)"),
              "nil");
    // The methods are called directly, so no touch is involved: kinds 0 to 3 follow the order of
    // the calls in the script, and `trigger` on the same object notes nothing.
    EXPECT_EQ(client.Eval("Take()"),
              "ev(0,(160,130,0),(3,-2));ev(1,(160,130,0),(3,-2));ev(2,(160,130,0),(3,-2));ev(3,(160,130,0),(3,-2))");
    EXPECT_EQ(client.Eval("PointerEventData.New().button"), "0");
    // pcall returns a status and then the message; select(2, ...) keeps the message.
    EXPECT_EQ(client.Eval("select(2, pcall(function() PointerEventData.New().button = 7 end))"),
              "PointerEventData.button: 0 (left), 1 (right) or 2 (middle)");
}

TEST_F(ForwardersLuaTest, WrongArgumentsAreScriptErrors) {
    struct Case {
        const char* statement;
        const char* expected;
    };
    // One wrong argument of each sort: nil for an event, a number for an event, and numbers where
    // functions belong.
    const Case cases[] = {
        {"handler:OnPointerDown(nil)", "invalid arguments to method: InputHandler.OnPointerDown"},
        {"handler:OnDrag(5)", "invalid arguments to method: InputHandler.OnDrag"},
        {"trigger:SetLuaTouchFunc(1, 2)", "invalid arguments to method: EventTriggerHandler.SetLuaTouchFunc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.Eval(std::string("select(2, pcall(function() ") + c.statement + " end))"), c.expected)
            << c.statement;
}

} // namespace
