// Scripts driving engine objects through a client component: handles, frame ticks and coroutines.
#include "binding/LuaClient.h"

#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/LuaFrameDriver.h"
#include "binding/LuaState.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Transform.h"
#include "support/LuaEval.h"

namespace {

// Runs Lua chunks in the state of a client component and looks at the effects from both sides, C++
// and script. Globals set by one Run() stay visible to later Run() and Eval() calls of the same
// test.
class EngineApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = engine::GameObject::Create("host");
        client = host->AddComponent<testing_support::MemoryClient>();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // client->State() unchecked.
        ASSERT_NE(client->State(), nullptr);
    }

    // Results come back as text, which is why numbers and booleans are compared with strings such
    // as "11" and "true".
    std::string Eval(const std::string& expression) {
        return testing_support::EvalToString(client->State()->L(), expression);
    }
    void Run(const std::string& chunk) { ASSERT_TRUE(client->DoString(chunk, "=test")); }

    // Declared first and so destroyed last. The raw pointers below it do not own their objects,
    // which belong to the engine.
    engine::EngineScope scope;
    engine::GameObject* host = nullptr;
    binding::LuaClient* client = nullptr;
};

TEST_F(EngineApiTest, OneObjectIsOneHandle) {
    Run("a = GameObject.New('unit'); a.transform.localPosition = Vector3.New(1, 2, 3)");
    engine::GameObject* unit = engine::GameObject::Find("unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_FLOAT_EQ(unit->transform()->localPosition().y, 2.0f);
    EXPECT_EQ(Eval("GameObject.Find('unit') == a"), "true");
    EXPECT_EQ(Eval("rawequal(GameObject.Find('unit'), a)"), "true") << "handles are cached";
    EXPECT_EQ(Eval("a.transform.gameObject == a"), "true");
    EXPECT_EQ(Eval("a"), "unit (GameObject)");
    EXPECT_EQ(Eval("a.transform"), "unit (Transform)");
    // Table lookup ignores __eq and goes by raw identity, so a handle works as a key only because
    // Find returns the very same value.
    EXPECT_EQ(Eval("({[a] = 'key'})[GameObject.Find('unit')]"), "key");
}

TEST_F(EngineApiTest, ADestroyedObjectReadsAsNullAndCallsOnItFailClearly) {
    Run("a = GameObject.New('doomed'); t = a.transform");
    // Destroyed from C++ while the script still holds a and t, so both handles outlive their
    // objects.
    engine::Object::DestroyImmediate(engine::GameObject::Find("doomed"));
    EXPECT_EQ(Eval("IsNull(a)"), "true");
    EXPECT_EQ(Eval("IsNull(t)"), "true");
    EXPECT_EQ(Eval("a"), "null");
    // pcall returns false and then the message; select(2, ...) keeps the message.
    std::string error = Eval("select(2, pcall(function() a:SetActive(false) end))");
    EXPECT_NE(error.find("GameObject.SetActive: the object has been destroyed"), std::string::npos) << error;
    error = Eval("select(2, pcall(function() return t.position end))");
    EXPECT_NE(error.find("destroyed"), std::string::npos) << error;
    EXPECT_EQ(Eval("IsNull(nil)"), "true");
}

TEST_F(EngineApiTest, DeferredDestroyTakesEffectAtTheEndOfTheFrame) {
    Run("a = GameObject.New('later'); Object.Destroy(a)");
    EXPECT_EQ(Eval("IsNull(a)"), "false");
    engine::Loop::Step(0.02f);
    EXPECT_EQ(Eval("IsNull(a)"), "true");
}

TEST_F(EngineApiTest, TransformsParentAndMoveFromScripts) {
    Run(R"(
        parent = GameObject.New('parent'); child = GameObject.New('child')
        parent.transform.position = Vector3.New(10, 0, 0)
        child.transform:SetParent(parent.transform, false)
        child.transform.localPosition = Vector3.New(1, 0, 0)
    )");
    // The parent is at x = 10 and the child at local x = 1, so the world position is 10 + 1 = 11.
    EXPECT_EQ(Eval("child.transform.position.x"), "11");
    EXPECT_EQ(Eval("parent.transform.childCount"), "1");
    EXPECT_EQ(Eval("parent.transform:Find('child') == child.transform"), "true");
    EXPECT_EQ(Eval("parent.transform:GetChild(0).gameObject.name"), "child");
    EXPECT_NE(Eval("select(2, pcall(function() child.transform:SetParent() end))")
                  .find("invalid arguments to method: Transform.SetParent"),
              std::string::npos);
}

TEST_F(EngineApiTest, FrameTicksReachTheScriptsInOrder) {
    Run(R"(
        seen = {}
        UpdateBeat:Add(function(dt) seen[#seen + 1] = 'U' .. Time.frameCount end)
        LateUpdateBeat:Add(function() seen[#seen + 1] = 'L' .. Time.frameCount end)
        FixedUpdateBeat:Add(function() fixed = (fixed or 0) + 1 end)
    )");
    engine::Loop::Step(0.05f);
    engine::Loop::Step(0.05f);
    // The frame count is already 1 when the first Step() reaches the scripts, and in each frame
    // Update comes before LateUpdate.
    EXPECT_EQ(Eval("table.concat(seen, ' ')"), "U1 L1 U2 L2");
    EXPECT_EQ(Eval("fixed"), "5") << "0.1 s of game time in physics steps of 0.02 s";
}

TEST_F(EngineApiTest, CoroutinesWaitForSecondsAndFrames) {
    Run(R"(
        log = {}
        coroutine.start(function()
          log[#log + 1] = 'start@' .. Time.frameCount
          coroutine.wait(0.1)
          log[#log + 1] = 'waited@' .. Time.frameCount
          coroutine.step(3)
          log[#log + 1] = 'stepped@' .. Time.frameCount
        end)
        stopped = coroutine.start(function() coroutine.step(); never = true end)
        coroutine.stop(stopped)
    )");
    // The first part of the coroutine runs inside start(), hence frame 0. At 0.03 s a frame, 0.09
    // s have passed after three frames and 0.12 s after four, so wait(0.1) ends in frame 4;
    // step(3) then ends in frame 7.
    for (int i = 0; i < 10; ++i) engine::Loop::Step(0.03f);
    EXPECT_EQ(Eval("table.concat(log, ' ')"), "start@0 waited@4 stepped@7");
    EXPECT_EQ(Eval("never"), "nil");
    // Both the finished and the stopped coroutine must have left the waiting list; an entry left
    // there would keep a dead coroutine referenced.
    EXPECT_EQ(Eval("coroutine.waitingcount()"), "0");
}

TEST_F(EngineApiTest, AnErrorInACoroutineIsReportedAndOthersGoOn) {
    engine::LogCapture log;
    Run(R"(
        coroutine.start(function() coroutine.step(); error('coroutine failed on purpose') end)
        coroutine.start(function() coroutine.step(2); survived = true end)
    )");
    // The first coroutine fails in frame 1 and the second is due in frame 2, so it survives only
    // if the error does not end the scheduler's work. The third frame is slack.
    for (int i = 0; i < 3; ++i) engine::Loop::Step(0.03f);
    EXPECT_TRUE(log.Contains("coroutine failed on purpose"));
    EXPECT_TRUE(log.Contains("stack traceback:"));
    EXPECT_EQ(Eval("survived"), "true");
}

TEST_F(EngineApiTest, TimeApplicationAndLayersAreReadable) {
    engine::Loop::Step(0.25f);
    EXPECT_EQ(Eval("Time.frameCount"), "1");
    EXPECT_EQ(Eval("Time.deltaTime"), "0.25");
    EXPECT_EQ(Eval("LayerMask.NameToLayer('UI')"), "5");
    EXPECT_EQ(Eval("Application.platform"), "Android");
    Run("Time.timeScale = 0.5");
    // Time scale applies to the step passed in: 0.25 * 0.5 = 0.125. These are exact binary
    // fractions, so they print without rounding noise.
    engine::Loop::Step(0.25f);
    EXPECT_EQ(Eval("Time.deltaTime"), "0.125");
    EXPECT_NE(Eval("select(2, pcall(function() Time.frameCount = 3 end))").find("read-only"), std::string::npos);
}

TEST_F(EngineApiTest, TeardownClosesTheStateAndDetachesTheFrameDriver) {
    Run("function OnApplicationQuit() Debug.Log('bye') end");
    // Kept past the end of the state on purpose: the handle must turn null instead of pointing
    // into a closed state.
    binding::LuaCallbackPtr held = client->GetFunction("OnApplicationQuit");
    engine::LogCapture log;
    // Destroys the client too, so client and Eval() must not be used below. Tearing it down calls
    // OnApplicationQuit, which logs "bye" once.
    engine::Object::DestroyImmediate(host);
    EXPECT_EQ(log.Count("bye"), 1u);
    EXPECT_TRUE(held->IsNull()) << "handles of a closed state are null";
    EXPECT_EQ(binding::LuaClient::Current(), nullptr);
}

} // namespace
