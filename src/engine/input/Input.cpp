/*
 * Turns injected input events into one steady state per frame. The Inject functions only append to
 * a queue; NewFrame clears the one-frame flags, replays the queue in order through ApplyTouch and
 * ApplyButton, and then lets the oldest touch drive the left mouse button. An event that would
 * overwrite a phase or flag before a frame has read it stays queued for the next frame. The
 * getters read the single InputState behind State(), so touches, buttons and keys change only in
 * NewFrame and Reset.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
constexpr int kMouseButtons = 3;
constexpr size_t kKeyCount = static_cast<size_t>(KeyCode::Count);

enum class EventKind {
    TouchDown,
    TouchMove,
    TouchUp,
    TouchCancel,
    MouseMove,
    MouseButton,
    MouseScroll,
    Key,
    Gyro,
    Gravity,
    Acceleration
};

// One flat record for all kinds, so a single queue keeps the order across sources. Which fields
// count depends on kind: position also carries the scroll delta, and vector holds the rotation
// rate, gravity or acceleration.
struct InputEvent {
    EventKind kind = EventKind::TouchDown;
    int id = 0; // finger, mouse button or key
    Vector2 position;
    bool down = false;
    Quaternion attitude;
    Vector3 vector;
    Vector3 vector2;
};

// The public touch plus the baselines for its deltas. The baselines stay put during a frame, so
// several moves in one frame add up to one delta.
struct TouchState {
    Touch touch;
    Vector2 frameStart;      // position at the start of this frame
    double lastChange = 0;   // when the touch last changed
    double changeBefore = 0; // lastChange as it was at the start of this frame
};

struct ButtonState {
    bool held = false;
    bool down = false; // pressed this frame
    bool up = false;   // released this frame
};

struct InputState {
    std::vector<InputEvent> tQueue;
    std::vector<TouchState> tTouches;
    std::set<int> tIgnoredFingers; // fingers beyond the first while multi-touch is off
    bool bMultiTouch = true;
    bool bSimulateMouse = true;
    // The last ended touch, for tap counting.
    bool bHasLastTap = false;
    Vector2 lastTapPosition;
    double lastTapTime = 0;
    int lastTapCount = 0;

    Vector3 mousePosition;
    Vector2 scrollDelta;
    std::array<ButtonState, kMouseButtons> tMouse{};
    std::array<ButtonState, kKeyCount> tKeys{};
    Gyroscope gyro;
    Vector3 acceleration{0, 0, -1};
};

InputState& State() {
    static InputState& state = *new InputState; // never destroyed, like the part table that resets it
    // Joined on first use: until then there is nothing to advance or reset.
    static const bool joined = (Subsystems::Register({"Input", &Input::Reset, &Input::NewFrame, nullptr}), true);
    (void)joined;
    return state;
}

// Also finds a touch that ended this frame, as those stay listed until the next NewFrame; callers
// test IsOver. The pointer holds only until tTouches grows or shrinks.
TouchState* FindTouch(int fingerId) {
    for (auto& t : State().tTouches)
        if (t.touch.fingerId == fingerId) return &t;
    return nullptr;
}

bool IsOver(const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }

// Applies one touch event; false when it has to wait for the next frame (so every phase is seen).
bool ApplyTouch(const InputEvent& e, double now) {
    InputState& s = State();
    TouchState* t = FindTouch(e.id);
    switch (e.kind) {
    case EventKind::TouchDown: {
        if (t) {
            if (IsOver(t->touch)) return false; // lifted this frame; the new touch starts next frame
            Log::Warning("Input: touch down for finger " + std::to_string(e.id) + ", which is already down");
            return true;
        }
        if (!s.bMultiTouch) {
            // A touch that ended this frame does not count, so another finger can be taken in the
            // same frame.
            bool anyActive = std::any_of(s.tTouches.begin(), s.tTouches.end(),
                                         [](const TouchState& ts) { return !IsOver(ts.touch); });
            if (anyActive) {
                // Remembered until it lifts, even if the tracked finger lifts first, so its moves
                // and its up are dropped quietly instead of being logged.
                s.tIgnoredFingers.insert(e.id);
                return true;
            }
        }
        TouchState ts;
        ts.touch.fingerId = e.id;
        ts.touch.position = e.position;
        ts.touch.rawPosition = e.position;
        ts.touch.phase = TouchPhase::Began;
        ts.frameStart = e.position;
        ts.lastChange = now;
        // Time runs from the last lift to this press. After a lift at 2.0 s at (100, 100) with
        // tapCount 1, a press at 2.3 s at (120, 110) is about 22 pixels away and gets 2; at 2.6 s
        // it would start again at 1.
        bool quick = s.bHasLastTap && now - s.lastTapTime <= Input::kMultiTapTime &&
                     Vector2::Distance(s.lastTapPosition, e.position) <= Input::kMultiTapDistance;
        ts.touch.tapCount = quick ? s.lastTapCount + 1 : 1;
        s.tTouches.push_back(ts);
        return true;
    }
    case EventKind::TouchMove: {
        if (!t) {
            if (!s.tIgnoredFingers.count(e.id))
                Log::Warning("Input: touch move for finger " + std::to_string(e.id) + ", which is not down");
            return true;
        }
        if (IsOver(t->touch)) return false;
        // A touch in its first frame keeps reading Began with no delta however far it moves; only
        // its position follows.
        if (t->touch.phase != TouchPhase::Began) {
            // Measured from the start of the frame, not from the previous event: from x = 100,
            // moves to 110 and then 125 in one frame end with a delta of 25.
            t->touch.deltaPosition = e.position - t->frameStart;
            if (t->touch.deltaPosition != Vector2::zero) {
                t->touch.phase = TouchPhase::Moved;
                // lastChange may already equal now after an earlier move in this frame, which
                // would give 0, so the value saved at the start of the frame is used.
                t->touch.deltaTime = static_cast<float>(now - t->changeBefore);
                t->lastChange = now;
            }
        }
        t->touch.position = e.position;
        if (t->touch.phase == TouchPhase::Began) t->frameStart = e.position;
        return true;
    }
    case EventKind::TouchUp:
    case EventKind::TouchCancel: {
        if (!t) {
            // The erase ends the ignoring and, by its count, tells an ignored finger from an
            // unknown one.
            if (!s.tIgnoredFingers.erase(e.id))
                Log::Warning("Input: touch up for finger " + std::to_string(e.id) + ", which is not down");
            return true;
        }
        // A touch that began this frame, or already ended, reads that phase for a whole frame first.
        if (t->touch.phase == TouchPhase::Began || IsOver(t->touch)) return false;
        bool cancel = e.kind == EventKind::TouchCancel;
        // A cancel brings no position of its own, so the last known one is kept.
        if (!cancel) {
            t->touch.position = e.position;
            t->touch.deltaPosition = e.position - t->frameStart;
        }
        t->touch.phase = cancel ? TouchPhase::Canceled : TouchPhase::Ended;
        t->touch.deltaTime = static_cast<float>(now - t->changeBefore);
        t->lastChange = now;
        // Any lift is recorded, however long the finger was down. A cancel leaves the previous tap
        // in place, so it can still be counted on.
        if (!cancel) {
            s.bHasLastTap = true;
            s.lastTapPosition = t->touch.position;
            s.lastTapTime = now;
            s.lastTapCount = t->touch.tapCount;
        }
        return true;
    }
    default: return true;
    }
}

// Press or release of a button; a release in the frame of its press waits a frame.
bool ApplyButton(ButtonState& b, bool down) {
    if (down) {
        // A repeated press while held is used up without effect, so down is not raised a second
        // time.
        if (b.held) return true;
        if (b.up) return false; // released this frame: press again next frame
        b.held = true;
        b.down = true;
        return true;
    }
    if (!b.held) return true;
    // Press, release, press queued together thus take three frames: down in the first, up in the
    // second, down again in the third.
    if (b.down) return false;
    b.held = false;
    b.up = true;
    return true;
}

// Maps a key to its slot in tKeys. A negative value turns into a huge size_t and fails the same
// range test as one that is too large; index is written even when the result is false.
bool KeyIndex(KeyCode key, size_t& index) {
    index = static_cast<size_t>(key);
    return key != KeyCode::None && index < kKeyCount;
}

struct KeyName {
    KeyCode key;
    const char* name;
};

// Built once on first use and searched in both directions, by name and by key. Names must be lower
// case here, because KeyCodeFromName lowers its input before comparing.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> n = {
            {KeyCode::Backspace, "backspace"},
            {KeyCode::Tab, "tab"},
            {KeyCode::Return, "return"},
            {KeyCode::Escape, "escape"},
            {KeyCode::Space, "space"},
            {KeyCode::Delete, "delete"},
            {KeyCode::UpArrow, "up"},
            {KeyCode::DownArrow, "down"},
            {KeyCode::RightArrow, "right"},
            {KeyCode::LeftArrow, "left"},
            {KeyCode::LeftShift, "left shift"},
            {KeyCode::RightShift, "right shift"},
            {KeyCode::LeftControl, "left ctrl"},
            {KeyCode::RightControl, "right ctrl"},
            {KeyCode::LeftAlt, "left alt"},
            {KeyCode::RightAlt, "right alt"},
            {KeyCode::Menu, "menu"},
        };
        static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        // Relies on Alpha0 to Alpha9 being consecutive in KeyCode, in digit order: Alpha0 + 3 is
        // Alpha3, named "3". The letters and F keys below need the same, so inserting a value
        // inside one of those runs would shift the names.
        for (int i = 0; i < 10; ++i)
            n.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i), digits[i]});
        static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        for (int i = 0; i < 26; ++i) n.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i), letters[i]});
        static const char* fkeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        for (int i = 0; i < 12; ++i) n.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i), fkeys[i]});
        return n;
    }();
    return names;
}

// An unknown name comes back as None, which KeyIndex rejects, so the by-name getters read false
// after the log entry.
KeyCode NamedKey(std::string_view name) {
    KeyCode key = KeyCodeFromName(name);
    if (key == KeyCode::None) Log::Error("Input: unknown key name \"" + std::string(name) + "\"");
    return key;
}

void Queue(InputEvent e) { State().tQueue.push_back(e); }

// Leaves down at false, which InjectKeyUp relies on to mean a release.
InputEvent Event(EventKind kind, int id = 0, Vector2 position = {}) {
    InputEvent e;
    e.kind = kind;
    e.id = id;
    e.position = position;
    return e;
}
} // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    std::string lower(name);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& k : KeyNames())
        if (lower == k.name) return k.key;
    return KeyCode::None;
}

// Returns a string literal, so the pointer stays valid; None and values outside the table give
// "none".
const char* KeyCodeName(KeyCode key) {
    for (const auto& k : KeyNames())
        if (k.key == key) return k.name;
    return "none";
}

// Includes touches that ended this frame, so their final phase can be read through GetTouch.
int Input::touchCount() { return static_cast<int>(State().tTouches.size()); }

Touch Input::GetTouch(int index) {
    const auto& touches = State().tTouches;
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        Log::Error("Input.GetTouch: index " + std::to_string(index) + " is out of range (" +
                   std::to_string(touches.size()) + " touches)");
        return {};
    }
    return touches[static_cast<size_t>(index)].touch;
}

bool Input::multiTouchEnabled() { return State().bMultiTouch; }
// Takes effect at once rather than through the queue, but is looked at only when a finger goes
// down: touches already tracked go on.
void Input::SetMultiTouchEnabled(bool value) { State().bMultiTouch = value; }
bool Input::simulateMouseWithTouches() { return State().bSimulateMouse; }
void Input::SetSimulateMouseWithTouches(bool value) { State().bSimulateMouse = value; }

Vector3 Input::mousePosition() { return State().mousePosition; }

// An unknown button quietly reads false here and in the two getters below, whereas
// InjectMouseButton logs it.
bool Input::GetMouseButton(int button) {
    return button >= 0 && button < kMouseButtons && State().tMouse[static_cast<size_t>(button)].held;
}
bool Input::GetMouseButtonDown(int button) {
    return button >= 0 && button < kMouseButtons && State().tMouse[static_cast<size_t>(button)].down;
}
bool Input::GetMouseButtonUp(int button) {
    return button >= 0 && button < kMouseButtons && State().tMouse[static_cast<size_t>(button)].up;
}
Vector2 Input::mouseScrollDelta() { return State().scrollDelta; }

bool Input::GetKey(KeyCode key) {
    size_t i;
    return KeyIndex(key, i) && State().tKeys[i].held;
}
bool Input::GetKeyDown(KeyCode key) {
    size_t i;
    return KeyIndex(key, i) && State().tKeys[i].down;
}
bool Input::GetKeyUp(KeyCode key) {
    size_t i;
    return KeyIndex(key, i) && State().tKeys[i].up;
}
bool Input::GetKey(std::string_view name) { return GetKey(NamedKey(name)); }
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(NamedKey(name)); }
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(NamedKey(name)); }

// Mouse buttons count as keys, and so does a touch while it holds the simulated left button.
bool Input::anyKey() {
    const auto& s = State();
    return std::any_of(s.tKeys.begin(), s.tKeys.end(), [](const ButtonState& b) { return b.held; }) ||
           std::any_of(s.tMouse.begin(), s.tMouse.end(), [](const ButtonState& b) { return b.held; });
}

bool Input::anyKeyDown() {
    const auto& s = State();
    return std::any_of(s.tKeys.begin(), s.tKeys.end(), [](const ButtonState& b) { return b.down; }) ||
           std::any_of(s.tMouse.begin(), s.tMouse.end(), [](const ButtonState& b) { return b.down; });
}

Gyroscope& Input::gyro() { return State().gyro; }
Vector3 Input::acceleration() { return State().acceleration; }

void Input::InjectTouchDown(int fingerId, Vector2 position) { Queue(Event(EventKind::TouchDown, fingerId, position)); }
void Input::InjectTouchMove(int fingerId, Vector2 position) { Queue(Event(EventKind::TouchMove, fingerId, position)); }
void Input::InjectTouchUp(int fingerId, Vector2 position) { Queue(Event(EventKind::TouchUp, fingerId, position)); }
void Input::InjectTouchCancel(int fingerId) { Queue(Event(EventKind::TouchCancel, fingerId, {})); }
void Input::InjectMouseMove(Vector2 position) { Queue(Event(EventKind::MouseMove, 0, position)); }

void Input::InjectMouseButton(int button, bool down) {
    // Refused before queueing because NewFrame indexes tMouse with this id unchecked.
    if (button < 0 || button >= kMouseButtons) {
        Log::Error("Input: mouse button " + std::to_string(button) + " does not exist (0..2)");
        return;
    }
    InputEvent e = Event(EventKind::MouseButton, button);
    e.down = down;
    Queue(e);
}

void Input::InjectMouseScroll(Vector2 delta) { Queue(Event(EventKind::MouseScroll, 0, delta)); }

// Any value is queued; NewFrame drops those KeyIndex rejects.
void Input::InjectKeyDown(KeyCode key) {
    InputEvent e = Event(EventKind::Key, static_cast<int>(key));
    e.down = true;
    Queue(e);
}

void Input::InjectKeyUp(KeyCode key) { Queue(Event(EventKind::Key, static_cast<int>(key), {})); }

void Input::InjectGyro(Quaternion attitude, Vector3 rotationRate) {
    InputEvent e = Event(EventKind::Gyro);
    e.attitude = attitude;
    e.vector = rotationRate;
    Queue(e);
}

void Input::InjectGravity(Vector3 gravity, Vector3 userAcceleration) {
    InputEvent e = Event(EventKind::Gravity);
    e.vector = gravity;
    e.vector2 = userAcceleration;
    Queue(e);
}

void Input::InjectAcceleration(Vector3 acceleration) {
    InputEvent e = Event(EventKind::Acceleration);
    e.vector = acceleration;
    Queue(e);
}

void Input::NewFrame() {
    InputState& s = State();
    // One timestamp serves the whole step, so touch times and tap gaps are measured between
    // frames, not between injections.
    const double now = Time::realtimeSinceStartupAsDouble();

    // Last frame's ended touches are gone; the rest start as stationary.
    s.tTouches.erase(
        std::remove_if(s.tTouches.begin(), s.tTouches.end(), [](const TouchState& t) { return IsOver(t.touch); }),
        s.tTouches.end());
    // New baselines have to be taken before the queue runs, since ApplyTouch measures against
    // them.
    for (auto& t : s.tTouches) {
        t.touch.phase = TouchPhase::Stationary;
        t.touch.deltaPosition = Vector2::zero;
        t.frameStart = t.touch.position;
        t.changeBefore = t.lastChange;
    }
    // Cleared before the queue is applied, so down and up last exactly one frame while held
    // carries over.
    for (auto& b : s.tMouse) b.down = b.up = false;
    for (auto& b : s.tKeys) b.down = b.up = false;
    s.scrollDelta = Vector2::zero;

    const TouchState* oldest = s.tTouches.empty() ? nullptr : &s.tTouches.front();
    // The id is copied out because a new touch can reallocate tTouches and leave oldest dangling.
    int mouseFinger = oldest ? oldest->touch.fingerId : -1;

    // Apply the queue in order. Once an event of a finger, button or key has to wait, the later ones
    // of the same source wait with it, so their order holds.
    std::vector<InputEvent> later;
    // The source is part of the key so that finger 0, mouse button 0 and a key with the same
    // number do not hold each other up.
    std::set<std::pair<int, int>> waiting; // (source kind, id)
    for (const InputEvent& e : s.tQueue) {
        int source = 0;
        switch (e.kind) {
        case EventKind::TouchDown:
        case EventKind::TouchMove:
        case EventKind::TouchUp:
        case EventKind::TouchCancel: source = 1; break;
        case EventKind::MouseButton: source = 2; break;
        case EventKind::Key: source = 3; break;
        default: source = 0; break;
        }
        std::pair<int, int> key{source, e.id};
        // With down, up, down queued for one finger, the up has to wait. Without this test the
        // second down would then meet a touch still in Began, be logged as already down and be
        // lost. Source 0 events, such as mouse moves and sensor readings, never wait.
        if (source != 0 && waiting.count(key)) {
            later.push_back(e);
            continue;
        }
        bool applied = true;
        switch (e.kind) {
        case EventKind::TouchDown:
        case EventKind::TouchMove:
        case EventKind::TouchUp:
        case EventKind::TouchCancel: applied = ApplyTouch(e, now); break;
        case EventKind::MouseMove: s.mousePosition = e.position.ToVector3(); break;
        case EventKind::MouseButton: applied = ApplyButton(s.tMouse[static_cast<size_t>(e.id)], e.down); break;
        // Several scroll events in one frame add up, while for mouse moves and sensors the last
        // one wins.
        case EventKind::MouseScroll: s.scrollDelta += e.position; break;
        case EventKind::Key: {
            size_t i;
            if (KeyIndex(static_cast<KeyCode>(e.id), i)) applied = ApplyButton(s.tKeys[i], e.down);
            break;
        }
        case EventKind::Gyro:
            // Stored even while the gyroscope is disabled; its getters hide the values until it is
            // enabled.
            s.gyro.mAttitude = e.attitude;
            s.gyro.mRotationRate = e.vector;
            break;
        case EventKind::Gravity:
            s.gyro.mGravity = e.vector;
            s.gyro.mUserAcceleration = e.vector2;
            break;
        case EventKind::Acceleration: s.acceleration = e.vector; break;
        }
        if (!applied) {
            waiting.insert(key);
            later.push_back(e);
        }
    }
    // Replaced only after the loop, which is still reading tQueue; the kept events run first next
    // frame, ahead of newly injected ones.
    s.tQueue = std::move(later);

    // Touch 0 doubles as the left mouse button.
    if (s.bSimulateMouse && !s.tTouches.empty()) {
        const Touch& t = s.tTouches.front().touch;
        ButtonState& left = s.tMouse[0];
        // Only a touch that began in this step presses. When finger 1 lifts and finger 2 moves up
        // to the front in the next frame, it was already first before the queue ran, so it moves
        // the pointer but does not click.
        if (t.fingerId != mouseFinger || t.phase == TouchPhase::Began) {
            if (!left.held) {
                left.held = true;
                left.down = true;
            }
        }
        // Runs after the queue, so a touch overrides mouse moves injected for the same frame.
        s.mousePosition = t.position.ToVector3();
        if (IsOver(t) && left.held) {
            left.held = false;
            left.up = true;
        }
    }
}

// Assigns into the same object, so a reference from gyro() stays valid but reads defaults again.
// Pending events, touches and held buttons vanish without an up or Ended frame, and both settings
// return to on.
void Input::Reset() { State() = InputState{}; }

} // namespace engine
