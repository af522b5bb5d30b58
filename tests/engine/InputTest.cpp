/*
 * Feeds touches, mouse, keys and motion sensors through the Inject calls and checks what Input
 * reports afterwards. Device events are queued and take effect when Loop::Step runs the next
 * frame, so the tests inject, step and then query. Several events for one finger or button may be
 * spread over later frames, which keeps a quick press and release visible as two separate states.
 * The touch phase sequences are written as small scripts, with injected lines and expected touches
 * for each frame.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"

using namespace engine;

namespace {

// Fixed frames of 20 ms make the timing repeatable: 50 of them are one second.
constexpr float kFrame = 0.02f;

// "finger:phase" for every touch of the current frame, oldest first.
std::string Touches() {
    // Indexed by the numeric value of the phase, so the order here must match the order of
    // TouchPhase.
    static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    std::string out;
    for (int i = 0; i < Input::touchCount(); ++i) {
        // The index is a position in the current touch list, not a finger id; finger 5 can sit at
        // index 0.
        Touch t = Input::GetTouch(i);
        if (!out.empty()) out += " ";
        out += std::to_string(t.fingerId) + ":" + names[static_cast<int>(t.phase)];
    }
    return out;
}

class InputTest : public ::testing::Test {
protected:
    EngineScope scope;
};

TEST_F(InputTest, InjectedEventsTakeEffectAtTheNextFrame) {
    Input::InjectTouchDown(0, {10, 20});
    // The event is still queued here; nothing is visible before the step.
    EXPECT_EQ(Input::touchCount(), 0);
    Loop::Step(kFrame);
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, (Vector2{10, 20}));
    EXPECT_EQ(t.deltaPosition, Vector2::zero);
    EXPECT_EQ(t.tapCount, 1);
}

// One frame of a script: all lines are injected before a single step, and expected is compared
// after it. An empty list is a frame without new input.
struct PhaseStep {
    std::vector<std::string> inject; // "down 0 x y", "move 0 x y", "up 0 x y", "cancel 0"
    std::string expected;
};

// "cancel 1" has just two fields, so sscanf stops early and x and y keep their zeros. A first word
// that matches none of the four kinds injects nothing.
void Inject(const std::string& line) {
    char kind[16];
    int finger = 0;
    float x = 0, y = 0;
    std::sscanf(line.c_str(), "%15s %d %f %f", kind, &finger, &x, &y);
    std::string k = kind;
    if (k == "down") Input::InjectTouchDown(finger, {x, y});
    if (k == "move") Input::InjectTouchMove(finger, {x, y});
    if (k == "up") Input::InjectTouchUp(finger, {x, y});
    if (k == "cancel") Input::InjectTouchCancel(finger);
}

struct PhaseScript {
    // Used as the test name suffix, so googletest needs it to be unique and free of spaces and
    // punctuation.
    const char* name;
    std::vector<PhaseStep> frames;
};

class TouchPhaseTest : public ::testing::TestWithParam<PhaseScript> {
protected:
    EngineScope scope;
};

TEST_P(TouchPhaseTest, PhasesOverFrames) {
    int frame = 0;
    for (const PhaseStep& step : GetParam().frames) {
        for (const std::string& line : step.inject) Inject(line);
        Loop::Step(kFrame);
        EXPECT_EQ(Touches(), step.expected) << "frame " << ++frame;
    }
}

// A lift queued along with its down waits one frame, giving Began and then Ended. A move between
// the two is absorbed without a Moved frame. A finger that lifts and lands again at once shows
// Ended first, and its new down comes a frame later. Touches are listed by age and not by id, so
// finger 5 stays ahead of finger 2. Moving to 4 and back to 0 within one frame still counts as
// Moved although the position ends where it began.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TouchPhaseTest,
    ::testing::Values(
        PhaseScript{"TapHoldMoveLift",
                    {{{"down 0 0 0"}, "0:Began"},
                     {{}, "0:Stationary"},
                     {{"move 0 5 0"}, "0:Moved"},
                     {{}, "0:Stationary"},
                     {{"up 0 5 0"}, "0:Ended"},
                     {{}, ""}}},
        PhaseScript{"DownAndUpBetweenTwoFrames", {{{"down 0 0 0", "up 0 0 0"}, "0:Began"}, {{}, "0:Ended"}, {{}, ""}}},
        PhaseScript{"DownMoveUpAtOnceKeepsOrder",
                    {{{"down 0 0 0", "move 0 3 3", "up 0 3 3"}, "0:Began"}, {{}, "0:Ended"}, {{}, ""}}},
        PhaseScript{"Cancel", {{{"down 1 0 0"}, "1:Began"}, {{"cancel 1"}, "1:Canceled"}, {{}, ""}}},
        PhaseScript{"OldestFirst",
                    {{{"down 5 0 0"}, "5:Began"},
                     {{"down 2 9 9"}, "5:Stationary 2:Began"},
                     {{"up 5 0 0"}, "5:Ended 2:Stationary"},
                     {{}, "2:Stationary"}}},
        PhaseScript{"SameFingerAgainRightAfterLifting",
                    {{{"down 0 0 0"}, "0:Began"},
                     {{"up 0 0 0", "down 0 1 1"}, "0:Ended"},
                     {{}, "0:Began"},
                     {{}, "0:Stationary"}}},
        PhaseScript{"MoveBackToTheStartIsStillAMove",
                    {{{"down 0 0 0"}, "0:Began"}, {{"move 0 4 0", "move 0 0 0"}, "0:Moved"}, {{}, "0:Stationary"}}}),
    [](const ::testing::TestParamInfo<PhaseScript>& info) { return std::string(info.param.name); });

TEST_F(InputTest, MovesReportTheirDeltaSinceTheLastFrame) {
    Input::InjectTouchDown(3, {100, 100});
    Loop::Step(kFrame);
    Input::InjectTouchMove(3, {110, 100});
    // Both moves fall into the same frame, so the delta spans them: (120, 90) minus (100, 100) is
    // (20, -10).
    Input::InjectTouchMove(3, {120, 90});
    Loop::Step(kFrame);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.position, (Vector2{120, 90}));
    EXPECT_EQ(t.deltaPosition, (Vector2{20, -10}));
    // rawPosition stays at the point where the finger came down.
    EXPECT_EQ(t.rawPosition, (Vector2{100, 100}));
    EXPECT_NEAR(t.deltaTime, kFrame, 1e-5);
    // A frame without a move clears the delta; otherwise the old movement would be counted again.
    Loop::Step(kFrame);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2::zero);
}

TEST_F(InputTest, QuickTapsAtOnePlaceCountUp) {
    for (int i = 0; i < 2; ++i) {
        Input::InjectTouchDown(0, {50, 50});
        Loop::Step(kFrame);
        Input::InjectTouchUp(0, {50, 50});
        Loop::Step(kFrame);
    }
    // The lifted touch is still listed in its Ended frame, so index 0 is valid here.
    EXPECT_EQ(Input::GetTouch(0).tapCount, 2);
    Loop::StepFrames(50, kFrame); // a second later
    Input::InjectTouchDown(0, {50, 50});
    Loop::Step(kFrame);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
    Input::InjectTouchUp(0, {50, 50});
    Loop::Step(kFrame);
    // The touch lands 350 units from the last tap, which starts a new count even though the time
    // gap is short.
    Input::InjectTouchDown(0, {400, 50}); // quick but far away
    Loop::Step(kFrame);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
}

TEST_F(InputTest, WithoutMultiTouchOnlyTheFirstFingerCounts) {
    Input::SetMultiTouchEnabled(false);
    Input::InjectTouchDown(0, {0, 0});
    // With multi-touch off this second finger does not become a touch, yet it is remembered well
    // enough that its later events raise no message, unlike those of a finger that was not pressed
    // at all.
    Input::InjectTouchDown(1, {5, 5});
    Loop::Step(kFrame);
    EXPECT_EQ(Touches(), "0:Began");
    LogCapture capture;
    Input::InjectTouchMove(1, {6, 6});
    Input::InjectTouchUp(1, {6, 6});
    Loop::Step(kFrame);
    EXPECT_EQ(Touches(), "0:Stationary");
    EXPECT_TRUE(capture.Lines().empty()); // the ignored finger's events are dropped quietly
}

TEST_F(InputTest, EventsForUnknownFingersAreLoggedAndDropped) {
    LogCapture capture;
    Input::InjectTouchMove(7, {1, 1});
    Input::InjectTouchUp(8, {1, 1});
    Loop::Step(kFrame);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_TRUE(capture.Contains("finger 7, which is not down"));
    EXPECT_TRUE(capture.Contains("finger 8, which is not down"));
    // A bad index returns a touch with finger id 0, which is also a valid id, so callers should
    // check touchCount first.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_TRUE(capture.Contains("Input.GetTouch: index 0 is out of range"));
}

TEST_F(InputTest, TouchZeroDrivesTheMouseButton) {
    Input::InjectTouchDown(0, {30, 40});
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), (Vector3{30, 40, 0}));
    Input::InjectTouchMove(0, {35, 40});
    Loop::Step(kFrame);
    // The Down state lasts one frame, while GetMouseButton stays true as long as the finger is
    // held.
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), (Vector3{35, 40, 0}));
    Input::InjectTouchUp(0, {35, 40});
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // In the frame that reports Up, the button already reads as released.
    EXPECT_FALSE(Input::GetMouseButton(0));

    Input::SetSimulateMouseWithTouches(false);
    // Lets the frame with the earlier lift pass, so the next touch starts from a clean state.
    Loop::Step(kFrame);
    Input::InjectTouchDown(0, {1, 1});
    Loop::Step(kFrame);
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, MouseButtonsAndScroll) {
    // Turned off so that the mouse state comes from the injected mouse events alone.
    Input::SetSimulateMouseWithTouches(false);
    Input::InjectMouseMove({7, 8});
    Input::InjectMouseButton(1, true);
    Input::InjectMouseButton(1, false); // seen down for a frame first
    Input::InjectMouseScroll({0, 2});
    Loop::Step(kFrame);
    EXPECT_EQ(Input::mousePosition(), (Vector3{7, 8, 0}));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 2}));
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FALSE(Input::GetMouseButton(1));
    // Scroll is an amount per frame and drops back to zero without new input.
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2::zero);
    EXPECT_FALSE(Input::GetMouseButton(5));
}

TEST_F(InputTest, BackKeyReadsAsEscapeByCodeAndName) {
    Input::InjectKeyDown(KeyCode::Escape);
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    // Key names match regardless of case: "escape" and "Escape" find the same key.
    EXPECT_TRUE(Input::GetKey("Escape"));
    EXPECT_TRUE(Input::anyKeyDown());
    // No new event, so the key is still held but no longer newly pressed.
    Loop::Step(kFrame);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Input::InjectKeyUp(KeyCode::Escape);
    Loop::Step(kFrame);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::anyKey());

    EXPECT_EQ(KeyCodeFromName("a"), KeyCode::A);
    EXPECT_EQ(KeyCodeFromName("left shift"), KeyCode::LeftShift);
    EXPECT_EQ(KeyCodeFromName("7"), KeyCode::Alpha7);
    EXPECT_STREQ(KeyCodeName(KeyCode::Return), "return");
    LogCapture capture;
    EXPECT_FALSE(Input::GetKey("hyperspace"));
    EXPECT_TRUE(capture.Contains("unknown key name \"hyperspace\""));
}

TEST_F(InputTest, GyroscopeReadsInjectedValuesOnlyWhileEnabled) {
    Quaternion attitude = Quaternion::Euler(10, 20, 30);
    Input::InjectGyro(attitude, {1, 2, 3});
    Input::InjectAcceleration({0, -1, 0});
    Loop::Step(kFrame);
    // The values were injected and a frame has run, yet the disabled gyroscope reports its neutral
    // state.
    EXPECT_EQ(Input::gyro().attitude(), Quaternion::identity);
    EXPECT_EQ(Input::gyro().rotationRate(), Vector3::zero);
    // Enabling takes effect at once: the values injected earlier show up without another step.
    Input::gyro().SetEnabled(true);
    EXPECT_EQ(Input::gyro().attitude(), attitude);
    EXPECT_EQ(Input::gyro().rotationRate(), (Vector3{1, 2, 3}));
    EXPECT_EQ(Input::acceleration(), (Vector3{0, -1, 0}));
}

TEST_F(InputTest, ResetDropsTouchesAndQueuedEvents) {
    Input::InjectTouchDown(0, {0, 0});
    Loop::Step(kFrame);
    // Left in the queue on purpose, without a step, so that Reset meets one live touch and one
    // pending event.
    Input::InjectTouchDown(1, {0, 0});
    Input::gyro().SetEnabled(true);
    Engine::Reset();
    EXPECT_EQ(Input::touchCount(), 0);
    // If Reset cleared just the current touches, the queued down of finger 1 would appear in this
    // frame.
    Loop::Step(kFrame);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::gyro().enabled());
}

} // namespace
