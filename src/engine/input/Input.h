#pragma once
// Input as the phone delivers it: touches, a pointer, keys (the back key reads as Escape),
// gyroscope and accelerometer. Everything is injected (tests, the program's scripted input): an
// injected event takes effect at the next frame's input step, so a frame reads one consistent state.
//
// Touch phases over frames: a new touch reads Began in its first frame, then Moved in frames where it
// moved and Stationary otherwise; Ended (or Canceled) for exactly one frame, after which it is gone.
// A touch that begins and ends between two frames still reads Began for one frame and Ended in the
// next. Touches are ordered by when they began: touch 0 is the oldest. Main thread only.
//
// The first use of any of it joins the frame loop (NewFrame at each frame's start) and
// Engine::Reset (Reset).
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;      // screen pixels, origin bottom-left
    Vector2 rawPosition;   // where the touch began
    Vector2 deltaPosition; // moved since the last frame
    float deltaTime = 0;   // seconds since the touch last changed
    int tapCount = 0;      // taps in quick succession at about the same place
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
    None,
    Backspace,
    Tab,
    Return,
    Escape, // also the phone's back key
    Space,
    Delete,
    UpArrow,
    DownArrow,
    RightArrow,
    LeftArrow,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    Menu,
    Count
};

// Key names as scripts write them: "escape", "return", "space", "a", "1", "f1", "left shift", ...
// KeyCode::None when unknown.
KeyCode KeyCodeFromName(std::string_view name);
const char* KeyCodeName(KeyCode key);

// The gyroscope reads identity/zero while disabled, like a sensor that is off.
class Gyroscope {
public:
    bool enabled() const { return bEnabled; }
    void SetEnabled(bool value) { bEnabled = value; }
    Quaternion attitude() const { return bEnabled ? mAttitude : Quaternion::identity; }
    Vector3 rotationRate() const { return bEnabled ? mRotationRate : Vector3::zero; }
    Vector3 gravity() const { return bEnabled ? mGravity : Vector3::zero; }
    Vector3 userAcceleration() const { return bEnabled ? mUserAcceleration : Vector3::zero; }
    float updateInterval() const { return mUpdateInterval; }
    void SetUpdateInterval(float value) { mUpdateInterval = value; }

private:
    friend class Input;
    bool bEnabled = false;
    Quaternion mAttitude;
    Vector3 mRotationRate;
    Vector3 mGravity{0, -1, 0};
    Vector3 mUserAcceleration;
    float mUpdateInterval = 1.0f / 60.0f;
};

class Input {
public:
    // Touches
    static int touchCount();
    // A copy of touch `index` (0 = oldest); out of range is logged and reads a default touch.
    static Touch GetTouch(int index);
    static bool touchSupported() { return true; }
    // When off, only the first finger down is tracked until it lifts.
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool value);
    // When on (the default), touch 0 also drives mouse button 0 and the mouse position.
    static bool simulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool value);

    // Pointer
    static Vector3 mousePosition();
    static bool mousePresent() { return true; }
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mouseScrollDelta();

    // Keys
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // By name; an unknown name is logged and reads false.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool anyKey();
    static bool anyKeyDown();

    // Sensors
    static Gyroscope& gyro();
    static Vector3 acceleration();

    // Injection; each event is applied at the next frame's input step, in order.
    static void InjectTouchDown(int fingerId, Vector2 position);
    static void InjectTouchMove(int fingerId, Vector2 position);
    static void InjectTouchUp(int fingerId, Vector2 position);
    static void InjectTouchCancel(int fingerId);
    static void InjectMouseMove(Vector2 position);
    static void InjectMouseButton(int button, bool down);
    static void InjectMouseScroll(Vector2 delta);
    static void InjectKeyDown(KeyCode key);
    static void InjectKeyUp(KeyCode key);
    static void InjectGyro(Quaternion attitude, Vector3 rotationRate);
    static void InjectGravity(Vector3 gravity, Vector3 userAcceleration);
    static void InjectAcceleration(Vector3 acceleration);

    // Taps closer than this in time (unscaled seconds) and distance (pixels) count up tapCount.
    static constexpr float kMultiTapTime = 0.5f;
    static constexpr float kMultiTapDistance = 50.0f;

    // The frame loop only: applies the queued events for the new frame.
    static void NewFrame();
    static void Reset();
};

} // namespace engine
