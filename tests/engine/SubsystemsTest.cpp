/*
 * Checks how parts registered with Subsystems get their reset, frame-start and flush hooks from
 * the engine, and that the input and io parts join by themselves when first used. The hooks are
 * free functions without captured state, so they reach the running test through gLog and gActive.
 * SubsystemsTest cases share one process whose list of parts keeps growing, and expect exact logs
 * in registration order. FirstUseTest cases depend on nothing being registered yet, so each runs
 * its scenario in a child process and reports through the exit code.
 */
#include "engine/core/Subsystems.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Recorder.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/io/Reachability.h"
#include "engine/io/SettingsStore.h"
#include "support/TempDir.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Parts stay registered for the rest of the test program, so their hooks write only while a test
// points gLog at its log and names them active.
EventLog* gLog = nullptr;
// Silencing by name keeps the exact log checks valid: Test.Thrower, for example, still runs its
// hook in later tests, but its name is no longer in the set.
std::set<std::string> gActive;

void Note(const char* part, const char* what) {
    if (gLog && gActive.count(part)) gLog->Add(std::string(part) + "." + what);
}

void AReset() { Note("a", "reset"); }
void AFrame() { Note("a", "frameStart"); }
void AFlush() { Note("a", "flush"); }
void BReset() { Note("b", "reset"); }
void BFlush() { Note("b", "flush"); }

class SubsystemsTest : public ::testing::Test {
protected:
    // The body runs after log and scope are built, so hooks run by the scope's own start-up find
    // gLog null and write nothing. It repeats for each test; from the second one on, both names
    // are taken and the calls change nothing.
    SubsystemsTest() {
        // Whichever test runs first fixes the order for all: A before B.
        Subsystems::Register({"Test.A", &AReset, &AFrame, &AFlush});
        // A null hook means the part sits out that phase, which is why the frame logs below hold
        // "a.frameStart" but no line for b.
        Subsystems::Register({"Test.B", &BReset, nullptr, &BFlush});
        gLog = &log;
        gActive = {"a", "b"};
    }
    // This body runs before scope and log are destroyed, so resets or flushes during teardown no
    // longer write.
    ~SubsystemsTest() override {
        gLog = nullptr;
        gActive.clear();
    }

    // Components and callbacks keep the log's address, so it must outlive scope; members are
    // destroyed in reverse order of declaration.
    EventLog log;
    EngineScope scope;
};

TEST_F(SubsystemsTest, EngineResetRunsEveryPartsResetInRegistrationOrderAndKeepsTheParts) {
    Engine::Reset();
    EXPECT_THAT(log.Take(), ElementsAre("a.reset", "b.reset"));
    Engine::Reset();
    EXPECT_THAT(log.Take(), ElementsAre("a.reset", "b.reset"));
}

TEST_F(SubsystemsTest, ASecondRegistrationUnderATakenNameIsIgnored) {
    // Passes BReset on purpose. Replacing the first entry would log "b.reset" twice, and adding a
    // second one would log three lines.
    Subsystems::Register({"Test.A", &BReset, &AFrame, &AFlush});
    Engine::Reset();
    EXPECT_THAT(log.Take(), ElementsAre("a.reset", "b.reset"));
}

// Writes the frame count as seen from inside the hook: "1" in the first frame shows that Time had
// already advanced when the hooks ran.
void TimeFrame() {
    if (gLog && gActive.count("time")) gLog->Add("time.frameStart " + std::to_string(Time::frameCount()));
}

TEST_F(SubsystemsTest, FrameStartRunsOnceAFrameAfterTimeAdvancesBeforeTheInputHooksAndStart) {
    Subsystems::Register({"Test.Time", nullptr, &TimeFrame, nullptr});
    gActive.insert("time");
    GameObject::Create("R")->AddComponent<Recorder>("r", &log);
    Loop::AddHook(LoopPhase::Input, [this] { log.Add("input"); });
    log.Take();

    Loop::Step(0.02f);
    EXPECT_THAT(log.Take(), ElementsAre("a.frameStart", "time.frameStart 1", "input", "r.Start", "r.FixedUpdate",
                                        "r.Update", "r.LateUpdate"));
    Loop::Step(0.02f);
    EXPECT_THAT(log.Take(),
                ElementsAre("a.frameStart", "time.frameStart 2", "input", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
}

TEST_F(SubsystemsTest, QuitFlushesOnceAfterTheComponentsAndTheQuittingCallbacks) {
    GameObject::Create("R")->AddComponent<Recorder>("r", &log);
    Application::AddQuitting([this] { log.Add("quitting"); });
    // Gets Start out of the way, so the next Take holds the quitting frame alone.
    Loop::Step(0.02f);
    log.Take();

    Application::Quit();
    // Quit only makes a request. The frame runs through LateUpdate first, then come the
    // components, the quitting callbacks and the flush, so values written by either of them are
    // still flushed.
    Loop::Step(0.02f);
    EXPECT_THAT(log.Take(), ElementsAre("a.frameStart", "r.FixedUpdate", "r.Update", "r.LateUpdate",
                                        "r.OnApplicationQuit", "quitting", "a.flush", "b.flush"));
    // Neither another frame nor a direct call may raise the same quit again.
    Loop::Step(0.02f);
    Application::RaiseQuitIfRequested();
    for (const auto& line : log.Take()) EXPECT_EQ(line.find("flush"), std::string::npos) << line;
}

TEST_F(SubsystemsTest, GoingToTheBackgroundFlushesAfterThePauseNotificationComingBackDoesNot) {
    GameObject::Create("R")->AddComponent<Recorder>("r", &log);
    log.Take();

    // Takes effect inside the call without a Loop step. The flush follows the pause notification
    // so that what a component writes there is kept too.
    Application::SetPaused(true);
    EXPECT_THAT(log.Take(), ElementsAre("r.Pause", "a.flush", "b.flush"));
    Application::SetPaused(true); // already in the background
    EXPECT_THAT(log.Take(), IsEmpty());
    Application::SetPaused(false);
    EXPECT_THAT(log.Take(), ElementsAre("r.Resume"));
}

// The hook cannot be unregistered, so this flag confines the exception to one frame.
bool gThrow = false;
void ThrowingFrame() {
    // Logged before the throw, so the log shows that the hook was reached.
    Note("thrower", "frameStart");
    if (gThrow) throw std::runtime_error("sensor gone");
}
void AfterThrowerFrame() { Note("after", "frameStart"); }

TEST_F(SubsystemsTest, AThrowingHookIsLoggedAndTheOtherPartsAndTheFrameGoOn) {
    Subsystems::Register({"Test.Thrower", nullptr, &ThrowingFrame, nullptr});
    // Registered behind the thrower, so its line proves that the run went on past the exception.
    Subsystems::Register({"Test.AfterThrower", nullptr, &AfterThrowerFrame, nullptr});
    gActive.insert({"thrower", "after"});
    gThrow = true;
    GameObject::Create("R")->AddComponent<Recorder>("r", &log);
    log.Take();
    LogCapture capture;

    Loop::Step(0.02f);
    // Cleared right after the step, because later frames in this process call the hook again.
    gThrow = false;
    EXPECT_THAT(log.Take(), ElementsAre("a.frameStart", "thrower.frameStart", "after.frameStart", "r.Start",
                                        "r.FixedUpdate", "r.Update", "r.LateUpdate"));
    EXPECT_EQ(capture.Count("Exception in the frame-start hook of Test.Thrower: sensor gone"), 1u);
    // The exception must not leave the loop believing it is still in a frame.
    EXPECT_FALSE(Loop::InFrame());
    Loop::Step(0.02f);
    EXPECT_THAT(log.Take(), ElementsAre("a.frameStart", "thrower.frameStart", "after.frameStart", "r.FixedUpdate",
                                        "r.Update", "r.LateUpdate"));
}

void LateReset() { Note("late", "reset"); }
// Remembers for the whole process that Test.Late has joined, since an engine reset keeps
// registered parts.
bool gLateJoined = false;
// Adds a part while the reset hooks are being run. Later resets repeat the call, which is then
// ignored as a taken name.
void RegistersLateReset() {
    Note("early", "reset");
    gLateJoined = true;
    Subsystems::Register({"Test.Late", &LateReset, nullptr, nullptr});
}

TEST_F(SubsystemsTest, APartRegisteredWhileHooksRunWaitsForTheNextRun) {
    Subsystems::Register({"Test.Early", &RegistersLateReset, nullptr, nullptr});
    // Assigned rather than inserted, so a and b fall silent and the log holds the two parts under
    // test.
    gActive = {"early", "late"};
    const bool joinsNow = !gLateJoined; // false only when the test program repeats its tests

    Engine::Reset();
    // Taken between the two resets to keep the runs apart: the first must lack "late.reset", the
    // second must have it.
    std::vector<std::string> first = log.Take();
    Engine::Reset();
    if (joinsNow) {
        EXPECT_THAT(first, ElementsAre("early.reset"));
    }
    EXPECT_THAT(log.Take(), ElementsAre("early.reset", "late.reset"));
}

constexpr int kThreadedParts = 32;
std::atomic<int> gThreadedResets{0};
// All the threaded parts share this hook, so the total after one reset equals the number of
// registrations that were kept.
void CountReset() { gThreadedResets.fetch_add(1, std::memory_order_relaxed); }

TEST_F(SubsystemsTest, PartsRegisteredFromSeveralThreadsAtOnceAreEachKeptOnce) {
    // Static, so the character pointers handed to Register stay valid after the test ends.
    static const std::array<std::string, kThreadedParts> names = [] {
        std::array<std::string, kThreadedParts> n;
        for (int i = 0; i < kThreadedParts; ++i) n[static_cast<size_t>(i)] = "Test.Threaded" + std::to_string(i);
        return n;
    }();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kThreadedParts; ++i) {
                // Each thread goes through all 32 names from a different start: thread 3 begins at
                // 24, runs to 31 and wraps to 0 through 23. Every name is thus offered four times,
                // in orders that collide.
                const std::string& name = names[static_cast<size_t>((i + t * 8) % kThreadedParts)];
                Subsystems::Register({name.c_str(), &CountReset, nullptr, nullptr});
            }
        });
    for (int i = 0; i < 4; ++i) Engine::Reset(); // the main thread runs hooks meanwhile
    for (auto& thread : threads) thread.join();

    // The resets that overlapped the threads counted an unpredictable number of parts, so the
    // count restarts once all have joined. One more reset must give 32, not 128.
    gThreadedResets = 0;
    Engine::Reset();
    EXPECT_EQ(gThreadedResets.load(), kThreadedParts);
}

// The input and io parts join on their first use. Each case runs in a freshly started copy of this
// program, where nothing has used them yet, and returns what went wrong (empty when all is well).
struct FirstUseCase {
    // Also becomes the suffix of the test's name, so it must consist of letters, digits and
    // underscores.
    const char* name;
    std::string (*scenario)();
};

// Touches the settings for the first time inside the pause notification, so the store has to join
// in time for the flush that follows.
class OnceSet : public Component {
public:
    const char* TypeName() const override { return "Test.OnceSet"; }

protected:
    void OnApplicationPause(bool paused) override {
        if (paused) SettingsStore::SetInt("paused", 3);
    }
};

std::string ExpectSaved(const testing_support::TempDir& data, const char* key, int value) {
    // Checked before reading, so that a missing file is told apart from a wrong value. The default
    // of -1 differs from the values the cases write, 7 and 3.
    if (!std::filesystem::exists(data / SettingsStore::kFileName)) return "nothing was saved";
    SettingsStore::Reset(); // read back what a restart would read
    if (SettingsStore::GetInt(key, -1) != value)
        return std::string(key) + " reads " + std::to_string(SettingsStore::GetInt(key, -1));
    return "";
}

const FirstUseCase kFirstUseCases[] = {
    {"InputTakesItsFirstEventsAtTheNextFrame",
     [] {
         // The injection is the first use of the input part and comes before any frame, so the
         // part must join here for the next frame to take the event.
         Input::InjectTouchDown(3, {10, 20});
         Loop::Step(0.02f);
         if (Input::touchCount() != 1) return std::string("no touch after the first frame");
         Input::InjectTouchUp(3, {10, 20});
         Loop::Step(0.02f);
         // A lifted finger stays listed for one frame with the phase Ended and is gone in the
         // frame after.
         if (Input::GetTouch(0).phase != TouchPhase::Ended) return std::string("the touch did not end");
         Loop::Step(0.02f);
         return Input::touchCount() == 0 ? std::string() : std::string("an ended touch stayed");
     }},
    {"InputFirstUsedInsideAFrameJoinsFromTheNextOne",
     [] {
         EventLog log;
         Recorder* r = GameObject::Create("R")->AddComponent<Recorder>("r", &log);
         r->onUpdate = [](Recorder* self) {
             // By the first Update this frame's start hooks have already run, so the press waits
             // in the queue and shows as GetKeyDown in the second step.
             if (self->updates == 1) Input::InjectKeyDown(KeyCode::Escape);
         };
         Loop::Step(0.02f);
         Loop::Step(0.02f);
         const bool taken = Input::GetKeyDown(KeyCode::Escape);
         Engine::Reset(); // before the log goes
         return taken ? std::string() : std::string("the key press was not taken");
     }},
    {"EngineResetDropsInputQueuedBeforeAnyFrame",
     [] {
         Input::InjectKeyDown(KeyCode::Escape);
         Engine::Reset();
         Loop::Step(0.02f);
         return Input::GetKey(KeyCode::Escape) ? std::string("the queued key survived the reset") : std::string();
     }},
    {"ASettingFirstWrittenAtQuitIsSaved",
     [] {
         testing_support::TempDir data;
         Platform::Current().persistentDataPath = data.Str();
         // The store joins while the quitting callbacks run, just ahead of the flush that must
         // write the value to disk.
         Application::AddQuitting([] { SettingsStore::SetInt("quit", 7); });
         Application::Quit();
         Loop::Step(0.02f);
         return ExpectSaved(data, "quit", 7);
     }},
    {"ASettingFirstWrittenWhenPausedIsSaved",
     [] {
         testing_support::TempDir data;
         Platform::Current().persistentDataPath = data.Str();
         GameObject::Create("P")->AddComponent<OnceSet>();
         Application::SetPaused(true);
         return ExpectSaved(data, "paused", 3);
     }},
    {"EngineResetForgetsUnsavedSettings",
     [] {
         testing_support::TempDir data;
         Platform::Current().persistentDataPath = data.Str();
         SettingsStore::SetInt("unsaved", 1);
         // A reset does not flush, so a value that lives only in memory is lost with it.
         Engine::Reset();
         return SettingsStore::HasKey("unsaved") ? std::string("the unsaved key survived the reset") : std::string();
     }},
    // A host held in a static (as a benchmark keeps its client) is torn down by the exit's static
    // destructors, after the parts it used were made: the parts must still be there.
    {"TheEngineResetsFromAStaticDestructorAtExit",
     [] {
         // The core is in use before the host is made, as in a program; the parts join after it.
         testing_support::TempDir data;
         Platform::Current().persistentDataPath = data.Str();
         Loop::Step(0.02f);
         Engine::Reset();
         struct HeldUntilExit {
             ~HeldUntilExit() { Engine::Reset(); }
         };
         // Built here, ahead of the parts first used below. Static destructors run in reverse
         // order, so parts held in ordinary statics would already be gone when this one resets the
         // engine.
         static HeldUntilExit held;
         Input::InjectKeyDown(KeyCode::Space);
         SettingsStore::SetInt("early", 1);
         Loop::Step(0.02f);
         // The critical step comes after the return, during std::exit; a crash there shows as a
         // bad exit status.
         return std::string();
     }},
    {"AReachabilityReportFromAWorkerThreadIsUndoneByEngineReset",
     [] {
         // The join makes the report complete before it is read, while the part's first use still
         // happens off the main thread.
         std::thread([] { Reachability::Report(Reachability::NotReachable); }).join();
         if (Reachability::Current() != Reachability::NotReachable) return std::string("the report was lost");
         Engine::Reset();
         return Reachability::Current() == Reachability::ViaLocalAreaNetwork ? std::string()
                                                                             : std::string("the report survived");
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const FirstUseCase& c, std::ostream* os) { *os << c.name; }

class FirstUseTest : public ::testing::TestWithParam<FirstUseCase> {};

TEST_P(FirstUseTest, WorksWithoutASetUpCallInAFreshProgram) {
    // "threadsafe" starts this program again from its beginning, so no part has registered yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process. A failure text goes to its stderr and turns the exit
    // code to 1; the empty pattern accepts any stderr output, so the code alone decides.
    EXPECT_EXIT(
        {
            std::string failure = GetParam().scenario();
            Engine::Reset();
            if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Parts, FirstUseTest, ::testing::ValuesIn(kFirstUseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
