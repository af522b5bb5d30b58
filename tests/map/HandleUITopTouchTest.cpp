/*
 * Drives HandleUITopTouch with injected touches and checks which began, hold and ended callbacks
 * it sends, and when. The fixture puts the component on an object and gives it three callbacks
 * that all write to one recorder. A test injects a touch change, runs a frame with Step so that
 * the component sees it, and then takes the recorded calls as text. Changes that must be seen
 * separately therefore each need a frame of their own.
 */
#include "map/HandleUITopTouch.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/input/Input.h"
#include "map/TouchRecorder.h"

namespace {

using engine::Input;
using Vaskor::Utility::HandleUITopTouch;

class HandleUITopTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = engine::GameObject::Create("screen")->AddComponent<HandleUITopTouch>();
        top->AddTouchBeganFunc(rec.Make("began"));
        top->AddTouchHoldFunc(rec.Make("hold"));
        top->AddTouchEndedFunc(rec.Make("ended"));
        Step();
    }
    // Half-second frames keep the hold arithmetic exact.
    static void Step() { engine::Loop::Step(0.5f); }

    engine::EngineScope scope;
    map_test::TouchRecorder rec;
    HandleUITopTouch* top = nullptr;
};

TEST_F(HandleUITopTouchTest, ALongPressIsReportedEveryFrameOnceHeldLongerThanTheHoldTime) {
    struct Case {
        float holdTime;
        const char* expected; // one entry per frame: down, then six held frames, then the lift
    };
    // A hold time of 0 turns hold reports off, however long the finger stays. With 2, the frame of
    // the lift still reports a hold before the end, since the press has by then lasted longer than
    // 2 seconds.
    const Case cases[] = {
        {0, "began(10,20)|||||||ended(10,20)"},
        // Held 0.5, 1, 1.5, 2 (not yet longer), 2.5, 3 seconds.
        {2, "began(10,20)|||||hold(10,20)|hold(10,20)|hold(10,20);ended(10,20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holdTime);
        top->holdTime = c.holdTime;
        std::string frames;
        Input::InjectTouchDown(0, {10, 20});
        Step();
        frames += rec.Take();
        for (int i = 0; i < 6; ++i) {
            Step();
            frames += "|" + rec.Take();
        }
        Input::InjectTouchUp(0, {10, 20});
        Step();
        frames += "|" + rec.Take();
        EXPECT_EQ(frames, c.expected);
        EXPECT_FALSE(top->bOnTouch);
        // The count has to be back at zero here, because the next case presses again on the same
        // component.
        EXPECT_EQ(top->holdLast, 0);
        Step();
    }
}

TEST_F(HandleUITopTouchTest, ItFollowsTheFirstFingerWhereverItIs) {
    Input::InjectTouchDown(0, {1, 2});
    Step();
    Input::InjectTouchDown(1, {50, 60}); // a second finger is not reported
    Input::InjectTouchMove(0, {3, 4});
    Step();
    // A cancel carries no position, so the end is reported at the last one seen, (3,4).
    Input::InjectTouchCancel(0);
    Step();
    EXPECT_EQ(rec.Take(), "began(1,2);ended(3,4)");
}

TEST_F(HandleUITopTouchTest, IgnoringStopsReportsAndTheHoldCount) {
    top->SetIgnoreTouch(true);
    Input::InjectTouchDown(0, {1, 2});
    Step();
    Input::InjectTouchUp(0, {1, 2});
    Step();
    EXPECT_EQ(rec.Take(), "");
    EXPECT_FALSE(top->bOnTouch);
}

// A release missed while ignoring must not make the next press a long press straight away.
TEST_F(HandleUITopTouchTest, ANewPressStartsItsHoldFromZero) {
    top->holdTime = 1;
    Input::InjectTouchDown(0, {1, 2});
    Step();
    // Three frames bring the hold to 1.5 seconds, past the limit of 1.
    for (int i = 0; i < 3; ++i) Step();
    top->SetIgnoreTouch(true);
    Input::InjectTouchUp(0, {1, 2});
    Step();
    Step();
    top->SetIgnoreTouch(false);
    rec.Take();
    Input::InjectTouchDown(0, {5, 6});
    Step();
    // The new press has now been held for 0.5 seconds, which is below 1. Had the earlier 1.5 been
    // kept, this frame would report a hold as well.
    Step();
    EXPECT_EQ(rec.Take(), "began(5,6)");
}

TEST_F(HandleUITopTouchTest, DestroyingReleasesItsCallbacks) {
    EXPECT_EQ(rec.Live(), 3);
    engine::Object::DestroyImmediate(top);
    EXPECT_EQ(rec.Live(), 0);
}

} // namespace
