/*
 * Checks that Engine::Reset brings the whole engine back to its starting state. The tests first
 * disturb the state through objects, tasks, hooks, input, layers, screen and scenes, then reset
 * and read everything back. Objects must leave with their usual notifications, and their memory
 * must be freed as well. A reset asked for inside a frame is refused, and objects born during the
 * teardown are removed too.
 */
#include "engine/core/Engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Application.h"
#include "engine/core/FrameTask.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Loop.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

using namespace engine;
using namespace enginetest;
using ::testing::UnorderedElementsAre;

namespace {

// Never finishes by itself. The parameter and the local both hold the token in the coroutine
// frame, so the token's use count falls back to 1 only when that frame is destroyed.
Task Forever(std::shared_ptr<int> token) {
    std::shared_ptr<int> local = token;
    for (;;) co_await NextFrame();
}

class EngineTest : public ::testing::Test {
protected:
    // Declared before the scope and so destroyed after it, as recorders may still write here
    // during teardown.
    EventLog log;
    EngineScope scope;
};

TEST_F(EngineTest, ResetDestroysEveryObjectWithNotificationsAndFreesThem) {
    // The count is compared with this baseline, so the check does not depend on the registry being
    // empty at the start.
    size_t liveBefore = ObjectRegistry::LiveCount();
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    b->transform()->SetParent(a->transform());
    a->AddComponent<Recorder>("a", &log);
    b->AddComponent<Recorder>("b", &log);
    GameObject* kept = GameObject::Create("Kept");
    kept->AddComponent<Recorder>("kept", &log);
    Object::DontDestroyOnLoad(kept);
    Handle<GameObject> ha(a), hb(b), hk(kept);
    log.Take();

    Engine::Reset();
    // The order between objects is left open; what matters is that each line appears exactly once.
    // The object kept across scene loads is not spared.
    EXPECT_THAT(log.Take(), UnorderedElementsAre("a.OnDisable", "b.OnDisable", "a.OnDestroy", "b.OnDestroy",
                                                 "kept.OnDisable", "kept.OnDestroy"));
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hb);
    EXPECT_FALSE(hk);
    EXPECT_EQ(World::ObjectCount(), 0u);
    // Destroyed objects can wait as buried until they are freed, so both counts must be zero.
    EXPECT_EQ(World::BuriedCount(), 0u);
    EXPECT_EQ(ObjectRegistry::LiveCount(), liveBefore);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Untitled");
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    EXPECT_EQ(SceneManager::DontDestroyOnLoadScene().rootCount(), 0);
}

TEST_F(EngineTest, ResetRestoresEveryFacade) {
    auto token = std::make_shared<int>(0);
    StartTask(nullptr, Forever(token));
    int hookCalls = 0;
    Loop::AddHook(LoopPhase::Render, [&] { ++hookCalls; });
    int sceneCallbacks = 0;
    SceneManager::AddSceneLoaded([&](Scene&, LoadSceneMode) { ++sceneCallbacks; });
    Time::SetTimeScale(2);
    Loop::StepFrames(3, 0.1f);
    Input::InjectTouchDown(0, {1, 1});
    // The injected touch is taken through a frame before the reset, so that the input state has
    // something to forget.
    Loop::Step(0.1f);
    LayerMask::SetLayerName(9, "Units");
    Tags::AddTag("Boss");
    Screen::SetResolution(640, 480);
    Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
    Application::SetTargetFrameRate(60);
    Application::Quit();
    SceneManager::CreateScene("Extra");

    Engine::Reset();
    // Only the test's own pointer remains, which proves that the endless task was destroyed and
    // not merely left unscheduled.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Units"), -1);
    EXPECT_FALSE(Tags::Exists("Boss"));
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    EXPECT_FALSE(Application::isQuitRequested());
    EXPECT_EQ(SceneManager::sceneCount(), 1);

    // The frames before the reset already raised this counter; from zero, any further call would
    // show that the hook survived.
    hookCalls = 0;
    Loop::Step(0.02f);
    EXPECT_EQ(hookCalls, 0);
    SceneManager::LoadScene("Next");
    EXPECT_EQ(sceneCallbacks, 0);
}

TEST_F(EngineTest, ResetInsideAFrameIsRefused) {
    GameObject* go = GameObject::Create("A");
    Handle<GameObject> handle(go);
    // The hook calls Reset from the middle of a frame, while the loop is still working with the
    // objects.
    Loop::AddHook(LoopPhase::AfterUpdate, [] { Engine::Reset(); });
    Loop::Step(0.02f);
    EXPECT_TRUE(handle);
}

TEST_F(EngineTest, ObjectsCreatedDuringTeardownGoToo) {
    Recorder* r = GameObject::Create("A")->AddComponent<Recorder>("a", &log);
    // A new object appears while the others are being destroyed, so a single pass over the objects
    // known at the start would leave it behind.
    r->onDestroy = [](Recorder*) { GameObject::Create("Phoenix"); };
    Engine::Reset();
    EXPECT_EQ(World::ObjectCount(), 0u);
    EXPECT_EQ(GameObject::Find("Phoenix"), nullptr);
}

} // namespace
