/*
 * Drives the client's host object through start-up, frame updates, calls into Lua, touch input and
 * teardown. A test packs its own scripts into a PackedClient, boots it, steps frames and then
 * compares what was recorded. The records sit in three places: Lua globals such as `trace`, read
 * back through Eval, the static event list of a start-up service, and the client's log. Tests that
 * need extra services register them before the client is built, and the fixture removes the
 * registrations afterwards because they are static.
 */
#include "startup/Main.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "startup/StartupService.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// Records every entry point the client calls, in order, into the global `trace`.
const char kTracingMain[] = R"lua(
trace = { "Main.lua" }
local function log(s) trace[#trace + 1] = s end
function InitNecessary() log("InitNecessary") end
function Main() log("Main@" .. Time.frameCount) end
function StartLogo() log("StartLogo") end
function ShowLoginViewAfterMovie() log("ShowLoginViewAfterMovie") end
function RecoverUIAfterBlur() log("RecoverUIAfterBlur") end
function ShowClickEffect(pos) log(string.format("click(%d,%d)", pos.x, pos.y)) end
function PlayButtonClickAudio(sprite, button) log("sound") end
function OnApplicationQuit() log("OnApplicationQuit"); quitCalls = (quitCalls or 0) + 1 end
UpdateBeat:Add(function() if Time.frameCount <= 2 then log("update@" .. Time.frameCount) end end)
function Args(...)
  local parts = { tostring(select('#', ...)) }
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  log("Args:" .. table.concat(parts, ","))
end
)lua";

// Joins the entries with single spaces, so an expected string reads as the call order. It needs a
// Main.lua that sets the global `trace`.
std::string Trace(PackedClient& client) { return client.Eval("table.concat(trace, ' ')"); }

// A start-up service that records when it is initialised relative to the scripts.
class RecordingService : public engine::Component, public Vaskor::StartupService {
public:
    // Static because the host creates the component and tests read the list after Shutdown, when
    // they hold no instance to ask.
    static inline std::vector<std::string> sEvents;
    const char* TypeName() const override { return "RecordingService"; }
    // The digit tells whether the host already had its script state: "OnInit after 1" means
    // State() was not null. The host is dereferenced, so Instance() must be set before services
    // are initialised.
    void OnInit() override {
        Vaskor::Main* host = Vaskor::Main::Instance();
        sEvents.push_back("OnInit after " + std::to_string(host->State() ? 1 : 0));
    }
    void Unload() override { sEvents.push_back("Unload"); }
};

class MainTest : public ::testing::Test {
protected:
    // The list outlives a single test, and the exact vector comparisons would fail on entries left
    // by an earlier one.
    void SetUp() override { RecordingService::sEvents.clear(); }
    // Runs after the test body's local client is destroyed. A factory left registered would add
    // its service to the next test's host too.
    void TearDown() override { Vaskor::Main::ClearStartupServices(); }
};

TEST_F(MainTest, StartUpRunsItsStepsInOrder) {
    // The factory logs before it adds the component, so creation and OnInit appear as two separate
    // entries in the list.
    Vaskor::Main::AddStartupService([](engine::GameObject& host) {
        RecordingService::sEvents.push_back("added before Main.lua");
        return host.AddComponent<RecordingService>();
    });
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->inited);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    // "Main" waits for the game manager's first frame.
    EXPECT_EQ(Trace(client), "Main.lua InitNecessary");
    // Creation comes first, then OnInit with the script state present. The whole vector is
    // compared, so a repeated call would fail as well.
    EXPECT_EQ(RecordingService::sEvents, (std::vector<std::string>{"added before Main.lua", "OnInit after 1"}));
    // The script defines ShowClickEffect, so its lookup has succeeded by the end of Boot. Without
    // the definition the pointer stays null until a later touch.
    EXPECT_NE(host->mTouchEffectFunc, nullptr);
    EXPECT_NE(host->mButtonClickFunc, nullptr);

    // Three frames give only two update entries because the script's handler logs while frameCount
    // is at most 2. Main comes before the first update of the same frame.
    client.Step(3);
    EXPECT_EQ(Trace(client), "Main.lua InitNecessary Main@1 update@1 update@2");
}

// The first scene's host object carries the game manager before the start-up scripts run, and the
// game manager still calls "Main" only on the first frame, after every creation step.
TEST_F(MainTest, TheGameManagerIsThereForTheStartUpScripts) {
    // The script asks for the game manager twice, while Main.lua itself runs and again in
    // InitNecessary. A component added too late would turn one of the entries into ":false".
    PackedClient client({{"Main.lua", R"lua(
trace = {}
local function log(s) trace[#trace + 1] = s end
local function manager() return tostring(GameObject.Find("Main"):GetComponent("Vaskor.GameManager") ~= nil) end
log("Main.lua:" .. manager())
function InitNecessary() log("InitNecessary:" .. manager()) end
function Main() log("Main@" .. Time.frameCount) end
Network = { Start = function() log("Network.Start") end }
)lua"}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(Trace(client), "Main.lua:true InitNecessary:true Network.Start");
    // Two frames, yet the trace gains a single Main@1, so the second frame does not call Main
    // again.
    client.Step(2);
    EXPECT_EQ(Trace(client), "Main.lua:true InitNecessary:true Network.Start Main@1");
}

TEST_F(MainTest, TheHostObjectOutlivesSceneLoads) {
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    // A handle can be tested after the load. A raw pointer would stay non-null whether or not the
    // object still existed.
    engine::Handle<Vaskor::Main> host(Vaskor::Main::Instance());
    engine::SceneManager::LoadScene("Next", engine::LoadSceneMode::Single);
    client.Step(2);
    ASSERT_TRUE(host);
    // Entries 1 and 2 are "Main.lua" and "InitNecessary", so the third shows that the first frame
    // still reached the scripts after the scene load was requested.
    EXPECT_EQ(client.Eval("trace[3]"), "Main@1");
}

TEST_F(MainTest, QuitTearsDownOnceAndTheSecondTeardownFindsNoState) {
    Vaskor::Main::AddStartupService([](engine::GameObject& host) { return host.AddComponent<RecordingService>(); });
    // The appended function replaces the OnApplicationQuit of the tracing script, since the later
    // assignment to a Lua global wins. It writes to the client's log because `trace` is gone once
    // the state is closed.
    PackedClient client(
        {{"Main.lua", std::string(kTracingMain) + "function OnApplicationQuit() Debug.Log('quit-marker') end"}});
    ASSERT_TRUE(client.Boot());
    client.Step(1);
    Vaskor::Main* host = Vaskor::Main::Instance();
    // Teardown by hand, before the program shuts down. The script state is still open here, so
    // this is the call that can reach OnApplicationQuit.
    host->Destroy();
    EXPECT_FALSE(host->HasState());
    // The cached functions must go together with the state, because a reference into a closed Lua
    // state cannot be used.
    EXPECT_EQ(host->mTouchEffectFunc, nullptr);
    EXPECT_EQ(host->mButtonClickFunc, nullptr);
    host->Destroy();                // quitting runs it again when the object is destroyed
    host->CallFunction("Args", {}); // no state: nothing happens
    host->LuaGC();
    client.Shutdown();
    // Two Destroy calls and a Shutdown leave one marker, and likewise one "Unload" in the
    // service's list.
    EXPECT_EQ(client.Log().Count("quit-marker"), 1u);
    EXPECT_EQ(RecordingService::sEvents, (std::vector<std::string>{"OnInit after 1", "Unload"}));
}

// A script may destroy a start-up service; the host then neither starts nor unloads it, and its
// teardown does not touch the freed component.
TEST_F(MainTest, AServiceDestroyedByTheScriptsIsSkipped) {
    // Network.Start and Network.Unload leave log lines, so counting them shows whether the host
    // started and unloaded the network component. NetManager looks the component up anew on each
    // call and gives nil once it is gone.
    const std::string recorder = R"lua(
Network = { Start = function() Debug.Log('net-start') end, Unload = function() Debug.Log('net-unload') end }
NetworkSocial = {}
function NetManager() return GameObject.Find("Main"):GetComponent("Vaskor.NetworkManager") end
)lua";
    struct Case {
        const char* name;
        const char* script;
        // Expected log counts. A service destroyed in Main is already started, giving 1 and 0. One
        // destroyed while Main.lua runs has not been started yet, giving 0 and 0.
        size_t starts, unloads;
    } cases[] = {
        {"kept", "", 1, 1},
        {"destroyed on the first frame", "function Main() Object.Destroy(NetManager()) end", 1, 0},
        {"destroyed by Main.lua", "Object.DestroyImmediate(NetManager())", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's script goes after the recorder, because the last case calls NetManager while
        // the file is still running and the function must be defined by then.
        PackedClient client({{"Main.lua", recorder + c.script}});
        ASSERT_TRUE(client.Boot());
        client.Step(3); // the destroyed component is freed at the end of its frame
        // The unload count doubles as the survival flag: only the kept component is still there to
        // be unloaded.
        EXPECT_EQ(client.Eval("NetManager() ~= nil"), c.unloads ? "true" : "false");
        // The counts are read after Shutdown because unloading happens during teardown.
        client.Shutdown();
        EXPECT_EQ(client.Log().Count("net-start"), c.starts);
        EXPECT_EQ(client.Log().Count("net-unload"), c.unloads);
        // TearDown runs once, after all the cases, so registrations are cleared here before the
        // next client is built.
        Vaskor::Main::ClearStartupServices();
    }
}

// The host can only tell that a service is gone when it is an engine object.
TEST_F(MainTest, AServiceThatIsNotAComponentIsRefused) {
    // Implements the service interface without deriving from engine::Component, which is what gets
    // it refused.
    struct Loose : Vaskor::StartupService {
        void OnInit() override { RecordingService::sEvents.push_back("loose OnInit"); }
        void Unload() override { RecordingService::sEvents.push_back("loose Unload"); }
    };
    // Static storage keeps the returned pointer valid for the whole run, and no owner has to
    // delete it.
    static Loose loose;
    Vaskor::Main::AddStartupService([](engine::GameObject&) { return &loose; });
    // Registered after the refused one to show that a refusal does not keep later services from
    // starting.
    Vaskor::Main::AddStartupService([](engine::GameObject& host) { return host.AddComponent<RecordingService>(); });
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    EXPECT_TRUE(client.Log().Contains("start-up service refused: a service must be a component"));
    client.Shutdown();
    // No "loose" entry may appear: the refused service is neither initialised nor unloaded.
    EXPECT_EQ(RecordingService::sEvents, (std::vector<std::string>{"OnInit after 1", "Unload"}));
}

TEST_F(MainTest, ShutdownOfTheProgramCallsOnApplicationQuitOnce) {
    PackedClient client(
        {{"Main.lua", std::string(kTracingMain) + "function OnApplicationQuit() Debug.Log('quit-marker') end"}});
    ASSERT_TRUE(client.Boot());
    client.Step(2);
    // Here Shutdown alone has to trigger the quit call, with no earlier Destroy by hand.
    client.Shutdown();
    EXPECT_EQ(client.Log().Count("quit-marker"), 1u);
}

TEST_F(MainTest, CallFunctionPassesEveryElementOfTheArray) {
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    // An empty array must arrive as zero arguments, not as one nil. The script reports select('#',
    // ...), so the entry is "Args:0".
    host->CallFunction("Args", {});
    std::vector<binding::ScriptValue> nine;
    for (int i = 1; i <= 9; ++i) nine.push_back(int64_t(i));
    // A string after nine integers makes ten arguments of mixed type, so both the count and the
    // order of the values are checked.
    nine.push_back(std::string("ten"));
    host->CallFunction("Args", nine);
    EXPECT_EQ(client.Eval("trace[#trace - 1]"), "Args:0");
    EXPECT_EQ(client.Eval("trace[#trace]"), "Args:10,1,2,3,4,5,6,7,8,9,ten");
}

TEST_F(MainTest, EntryPointsCalledByTheClientByName) {
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    host->StartLogo();
    host->ShowLoginViewAfterMovie();
    host->RecoverUIAfterBlur();
    // No frame has been stepped, so Main is absent and the three direct calls follow
    // InitNecessary.
    EXPECT_EQ(Trace(client), "Main.lua InitNecessary StartLogo ShowLoginViewAfterMovie RecoverUIAfterBlur");
    // Missing functions are logged and nothing is called.
    client.Log().Clear();
    // The name is dotted and its first part does not exist either, so the lookup has to fail
    // without indexing nil.
    host->CallFunction("Nowhere.ToBeFound", {});
    EXPECT_TRUE(client.Log().Contains("Lua function Nowhere.ToBeFound does not exist"));
}

TEST_F(MainTest, OnlyTheEndOfTouchZeroShowsTheClickEffect) {
    PackedClient client({{"Main.lua", kTracingMain}});
    ASSERT_TRUE(client.Boot());
    client.Step(1);
    // The ids 1 and 2 are not the touch indices. The finger that went down first is touch 0, the
    // other touch 1.
    engine::Input::InjectTouchDown(1, {10, 20});
    engine::Input::InjectTouchDown(2, {30, 40});
    client.Step(1);
    engine::Input::InjectTouchUp(2, {31, 41}); // the second finger: touch 1
    client.Step(1);
    // The script logs updates only up to frame 2 and this is frame 3, so an unchanged last entry
    // means that no click was reported.
    EXPECT_EQ(client.Eval("trace[#trace]"), "update@2") << "nothing for touch 1";
    engine::Input::InjectTouchUp(1, {11, 21}); // now the only touch, touch 0
    client.Step(1);
    // The position is where the finger was lifted, (11,21), not where it went down, (10,20).
    EXPECT_EQ(client.Eval("trace[#trace]"), "click(11,21)");
}

TEST_F(MainTest, AClickEffectDefinedLaterIsLookedUpAtTheFirstEndedTouch) {
    PackedClient client({{"Main.lua", "function InitNecessary() end"}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    EXPECT_EQ(host->mTouchEffectFunc, nullptr);
    // Eval takes an expression, so the statements are wrapped in a function that is called on the
    // spot.
    client.Eval("(function() clicks = 0; function ShowClickEffect() clicks = clicks + 1 end end)()");
    host->ShowTouchClickEffect({1, 1}); // looks it up and keeps it
    EXPECT_NE(host->mTouchEffectFunc, nullptr);
    host->ShowTouchClickEffect({1, 1});
    // Two touches but one click: the first call only finds and stores the function, and the second
    // one runs it.
    EXPECT_EQ(client.Eval("clicks"), "1");
}

TEST_F(MainTest, AMissingMainScriptStopsStartUp) {
    PackedClient client({{"Other.lua", "function InitNecessary() initCalled = true end"}});
    EXPECT_FALSE(client.Boot());
    // The host object exists even though Boot failed. Only `inited` tells that start-up did not
    // complete.
    Vaskor::Main* host = Vaskor::Main::Instance();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->inited);
    EXPECT_TRUE(client.Log().Contains("cannot open Main.lua"));
    EXPECT_TRUE(client.Log().Contains("start-up stopped: Main.lua could not be run"));
    // Other.lua defines an InitNecessary that would set this flag, so nil shows it was not run in
    // place of the missing script.
    EXPECT_EQ(client.Eval("initCalled"), "nil");
}

TEST_F(MainTest, ScriptErrorsAreReportedWithTracebackAndFramesGoOn) {
    // The handler raises an error on its second tick only. The ticks after it show whether it
    // stays registered.
    PackedClient client({{"Main.lua", R"(
        ticks = 0
        local function broken() local t = nil; return t.field end
        function Main() UpdateBeat:Add(function() ticks = ticks + 1; if ticks == 2 then broken() end end) end
    )"}});
    ASSERT_TRUE(client.Boot());
    client.Step(4);
    // Main adds the handler on frame 1 and it already runs in that frame, so four frames give four
    // ticks, the failing one included.
    EXPECT_EQ(client.Eval("ticks"), "4");
    ASSERT_TRUE(client.Log().Contains("@Main.lua") || client.Log().Contains("Main.lua:3:"));
    EXPECT_TRUE(client.Log().Contains("stack traceback:"));
    EXPECT_TRUE(client.Log().Contains("attempt to index local 't'"));
}

TEST_F(MainTest, LuaGCCollectsTheScriptHeap) {
    // The inner table is referenced only through a weak value, so a full collection removes it.
    // The script has no InitNecessary, and Boot succeeds without one.
    PackedClient client({{"Main.lua", "weak = setmetatable({}, {__mode = 'v'}) weak[1] = {}"}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main::Instance()->LuaGC();
    EXPECT_EQ(client.Eval("weak[1]"), "nil");
}

} // namespace
