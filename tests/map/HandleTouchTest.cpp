#include "map/HandleTouch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "map/TouchRecorder.h"

namespace {

using engine::Input;
using engine::Vector2;
using engine::Vector3;
using Vaskor::Utility::HandleTouch;

class HandleTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::GameObject* go = engine::GameObject::Create("area", true);
        touch = go->AddComponent<HandleTouch>();
        touch->AddTouchScreenBegan(rec.Make("began"));
        touch->AddTouchScreenMoved(rec.Make("moved"));
        touch->AddTouchScreenEnded(rec.Make("ended"));
        touch->AddClickFunc(rec.Make("click"));
        Step(); // the component's first frame
    }

    static void Step() { engine::Loop::Step(1.0f / 30); }

    // A finger goes down on the element: the event system's pointer-down, then the frame.
    void PressOnElement(int finger, Vector2 at) {
        Input::InjectTouchDown(finger, at);
        engine::PointerEventData eventData;
        eventData.pointerId = finger;
        eventData.position = at;
        touch->OnPointerDown(eventData);
        Step();
    }
    static void Down(int finger, Vector2 at) {
        Input::InjectTouchDown(finger, at);
        Step();
    }
    static void Move(int finger, Vector2 to) {
        Input::InjectTouchMove(finger, to);
        Step();
    }
    static void Up(int finger, Vector2 at) {
        Input::InjectTouchUp(finger, at);
        Step();
    }

    engine::EngineScope scope;
    map_test::TouchRecorder rec;
    HandleTouch* touch = nullptr;
};

struct SingleFingerCase {
    const char* name;
    std::vector<Vector2> moves;
    Vector2 up;
    const char* expected; // the calls after the press
};

TEST_F(HandleTouchTest, ASingleFingerEndsAsAClickOrADragMeasuredFromThePress) {
    const SingleFingerCase cases[] = {
        {"lifted where it went down", {}, {100, 100}, "click((100,100,0),true)"},
        {"two pixels off in both axes", {{102, 98}}, {102, 98}, "moved(102,98);click((102,98,0),true)"},
        {"two and a half pixels in x", {{102.5f, 100}}, {102.5f, 100}, "moved(102.5,100);ended((102.5,100,0),true)"},
        {"two and a half pixels in y", {{100, 97.5f}}, {100, 97.5f}, "moved(100,97.5);ended((100,97.5,0),true)"},
        {"far away and back to the start",
         {{150, 100}, {100, 100}},
         {100, 100},
         "moved(150,100);moved(100,100);ended((100,100,0),true)"},
        // Only frames in the moved phase decide; a lift far away with no move between is still a click.
        {"lifted far away without a moved frame", {}, {160, 160}, "click((160,160,0),true)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressOnElement(0, {100, 100});
        EXPECT_EQ(rec.Take(), "began((100,100,0))");
        EXPECT_TRUE(touch->OnTouch());
        for (Vector2 m : c.moves) Move(0, m);
        Up(0, c.up);
        EXPECT_EQ(rec.Take(), c.expected);
        EXPECT_FALSE(touch->OnTouch());
        Step(); // the finger is gone
        EXPECT_EQ(rec.Take(), "");
    }
}

TEST_F(HandleTouchTest, ACancelledTouchEndsLikeALift) {
    PressOnElement(0, {10, 10});
    Input::InjectTouchCancel(0);
    Step();
    EXPECT_EQ(rec.Take(), "began((10,10,0));click((10,10,0),true)");
}

TEST_F(HandleTouchTest, TwoFingersReportTheirDistanceAndEndByHowTheyLift) {
    // Lifted in the same frame: the end callback without arguments.
    PressOnElement(0, {100, 100});
    Down(1, {200, 100});
    Move(1, {300, 100});
    Move(0, {100, 50}); // finger 0 moves: still the distance between the two
    Input::InjectTouchUp(0, {100, 50});
    Input::InjectTouchUp(1, {300, 100});
    Step();
    EXPECT_EQ(rec.Take(), "began((100,100,0));moved(200);moved(206.155);ended()");
    EXPECT_FALSE(touch->OnTouch());
    Step();

    // One after the other: the last finger's lift is a drag end with its position (a pinch is never
    // a click).
    PressOnElement(0, {100, 100});
    Down(1, {200, 100});
    Up(1, {200, 100});
    EXPECT_EQ(rec.Take(), "began((100,100,0))");
    EXPECT_TRUE(touch->OnTouch());
    Up(0, {100, 100});
    EXPECT_EQ(rec.Take(), "ended((100,100,0),true)");
    EXPECT_FALSE(touch->OnTouch());
}

TEST_F(HandleTouchTest, WhileIgnoringItKeepsTheTouchAndSendsNothing) {
    PressOnElement(0, {100, 100});
    rec.Take();
    touch->SetIgnoreTouchEvent(true);
    Move(0, {150, 100});
    EXPECT_EQ(rec.Take(), "");
    EXPECT_TRUE(touch->OnTouch());
    // Taken up again: the move made while ignoring did not count, this one does.
    touch->SetIgnoreTouchEvent(false);
    Move(0, {101, 100});
    Up(0, {101, 100});
    EXPECT_EQ(rec.Take(), "moved(101,100);click((101,100,0),true)");
}

TEST_F(HandleTouchTest, OnlyThePrimaryButtonStartsATouch) {
    engine::PointerEventData eventData;
    eventData.button = engine::PointerEventData::InputButton::Right;
    eventData.position = {5, 5};
    touch->OnPointerDown(eventData);
    EXPECT_FALSE(touch->OnTouch());
    EXPECT_EQ(rec.Take(), "");
}

TEST_F(HandleTouchTest, AFingerThatIsNotFollowedIsIgnored) {
    Down(0, {100, 100}); // on the screen, not on the element
    Move(0, {150, 100});
    Up(0, {150, 100});
    EXPECT_EQ(rec.Take(), "");
}

// The end point through the tagged object's camera onto a 3D collider.
TEST_F(HandleTouchTest, TheEndPointIsTheRayHitInTheTargetsSpaceOrZeroWhenNothingIsHit) {
    engine::GameObject* camObject = engine::GameObject::Create("cam");
    camObject->SetTag("MainCamera");
    camObject->transform()->SetPosition({0, 0, -10});
    auto* camera = camObject->AddComponent<engine::Camera>();
    camera->orthographic = true;
    engine::GameObject* box = engine::GameObject::Create("box");
    box->transform()->SetPosition({2, 1, 0});
    box->AddComponent<engine::BoxCollider>();
    engine::GameObject* target = engine::GameObject::Create("target");
    target->transform()->SetPosition({2, 0, 0});
    target->transform()->SetLocalScale({2, 2, 2});
    touch->SetCameraTagAndTarget("MainCamera", target->transform());

    struct Case {
        const char* name;
        Vector3 worldUnderFinger;
        const char* expected;
    };
    // The box's front face is at z = -0.5; in the target's space (moved by (2,0,0), twice the size)
    // the hit at (2,1,-0.5) is (0,0.5,-0.25).
    const Case cases[] = {
        {"on the box", {2, 1, 0}, "click((0,0.5,-0.25),true)"},
        {"beside it", {-3, -2, 0}, "click((0,0,0),false)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 screen = camera->WorldToScreenPoint(c.worldUnderFinger);
        const Vector2 at{screen.x, screen.y};
        PressOnElement(0, at);
        rec.Take();
        Up(0, at);
        EXPECT_EQ(rec.Take(), c.expected);
        EXPECT_EQ(touch->bRayHit, std::string(c.expected).find("true") != std::string::npos);
        Step();
    }
}

TEST_F(HandleTouchTest, ACameraTagWithNoObjectGivesZeroAndNoHit) {
    touch->SetCameraTagAndTarget("MainCamera", nullptr);
    EXPECT_EQ(touch->ConvertEndPoint({5, 5, 0}), Vector3{});
    EXPECT_FALSE(touch->bRayHit);
}

TEST_F(HandleTouchTest, ReplacedAndDestroyedCallbacksAreReleased) {
    EXPECT_EQ(rec.Live(), 4);
    touch->AddClickFunc(rec.Make("click2")); // the first click callback goes
    EXPECT_EQ(rec.Live(), 4);
    engine::Object::DestroyImmediate(touch);
    EXPECT_EQ(rec.Live(), 0);
}

TEST_F(HandleTouchTest, ACopyKeepsItsSettingsButNoCallbacks) {
    engine::GameObject* target = engine::GameObject::Create("target");
    target->transform()->SetParent(touch->transform());
    touch->SetCameraTagAndTarget("MainCamera", target->transform());
    touch->SetIgnoreTouchEvent(true);
    engine::GameObject* copy = engine::Instantiate(touch->gameObject());
    auto* copied = copy->GetComponent<HandleTouch>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->sCamTag, "MainCamera");
    EXPECT_TRUE(copied->bIgnore);
    EXPECT_EQ(copied->mTargetTrans.Get(), copy->transform()->GetChild(0)); // re-pointed into the copy
    EXPECT_EQ(copied->clickFunc, nullptr);
}

} // namespace
