/*
 * Checks application-wide state: quitting, pausing and the target frame rate. Recorder components
 * and quitting callbacks write to one shared EventLog, and the tests compare its lines with an
 * exact list. Take empties the log, so a later Take covers just the stretch since the one before.
 */
#include "engine/core/Application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    EventLog log;
    EngineScope scope;
};

TEST_F(ApplicationTest, QuitNotifiesComponentsThenCallbacksOnceAtTheEndOfTheFrame) {
    Recorder* a = GameObject::Create("A")->AddComponent<Recorder>("a", &log);
    GameObject::Create("B")->AddComponent<Recorder>("b", &log);
    uint64_t removed = Application::AddQuitting([this] { log.Add("removed"); });
    Application::AddQuitting([this] { log.Add("quitting"); });
    // A callback that stayed registered would add a line to the exact list below, so its absence
    // there proves the removal.
    Application::RemoveQuitting(removed);
    Loop::Step(0.02f);
    log.Take();

    a->onUpdate = [](Recorder*) { Application::Quit(); };
    Loop::Step(0.02f);
    EXPECT_TRUE(Application::isQuitRequested());
    // a asks to quit in its Update, yet b.Update and both LateUpdates still come first: the
    // request waits for the end of the frame.
    EXPECT_THAT(log.Take(), ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate",
                                        "b.LateUpdate", "a.OnApplicationQuit", "b.OnApplicationQuit", "quitting"));
    Loop::Step(0.02f);
    for (const auto& line : log.Take()) EXPECT_EQ(line.find("Quit"), std::string::npos) << line;
    EXPECT_TRUE(Application::isPlaying());
}

TEST_F(ApplicationTest, PauseAndResumeReachActiveComponents) {
    GameObject::Create("A")->AddComponent<Recorder>("a", &log);
    log.Take();
    Application::SetPaused(true);
    Application::SetPaused(true);
    EXPECT_TRUE(Application::isPaused());
    Application::SetPaused(false);
    // The repeated SetPaused(true) changes nothing, so one Pause line is expected, not two.
    EXPECT_THAT(log.Take(), ElementsAre("a.Pause", "a.Resume"));
}

TEST_F(ApplicationTest, TargetFrameRate) {
    EXPECT_EQ(Application::targetFrameRate(), -1);
    Application::SetTargetFrameRate(30);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_THAT(log.Take(), IsEmpty());
}

} // namespace
