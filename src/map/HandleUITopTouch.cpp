/*
 * Polls the first touch once per frame and puts it through the press, hold and release tests in
 * that order, so one frame can report more than one of them. holdLast and bOnTouch carry the press
 * from frame to frame; a release clears both before the script hears of it.
 */
#include "map/HandleUITopTouch.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace Vaskor::Utility {

using engine::Input;
using engine::TouchPhase;

namespace {

void Replace(binding::LuaCallbackPtr& slot, binding::LuaCallbackPtr luafunc) {
    if (slot == luafunc) return;
    binding::ReleaseCallback(slot);
    slot = std::move(luafunc);
}

// Calls through a copy of the holder: the script may replace the callback while it runs.
template <class... Args>
void CallIfSet(const binding::LuaCallbackPtr& func, Args... args) {
    if (!func || func->IsNull()) return;
    const binding::LuaCallbackPtr keep = func;
    keep->Call(args...);
}

} // namespace

HandleUITopTouch::~HandleUITopTouch() = default;

std::unique_ptr<engine::Component> HandleUITopTouch::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<HandleUITopTouch>();
    // The settings are copied; the callbacks and the state of a running press are not.
    copy->holdTime = holdTime;
    copy->bIgnore = bIgnore;
    return copy;
}

void HandleUITopTouch::AddTouchBeganFunc(binding::LuaCallbackPtr luafunc) {
    Replace(touchBeganFunc, std::move(luafunc));
}
void HandleUITopTouch::AddTouchHoldFunc(binding::LuaCallbackPtr luafunc) { Replace(touchHoldFunc, std::move(luafunc)); }
void HandleUITopTouch::AddTouchEndedFunc(binding::LuaCallbackPtr luafunc) {
    Replace(touchEndedFunc, std::move(luafunc));
}

void HandleUITopTouch::Update() {
    if (bIgnore) return;
    // Counted before the phase is read, so the frame of the release still adds its time.
    if (bOnTouch) holdLast += engine::Time::deltaTime();
    if (Input::touchCount() == 0) return;
    const engine::Touch touch = Input::GetTouch(0);
    const float x = touch.position.x, y = touch.position.y;
    if (touch.phase == TouchPhase::Began) {
        // A press holds from zero, even when the last release went unseen (lifted while ignoring).
        holdLast = 0;
        CallIfSet(touchBeganFunc, x, y);
        bOnTouch = true;
    }
    // With holdTime 2 and frames of 0.5 s, the fourth frame after the press reaches 2.0 and
    // reports nothing, as the test is strict; the fifth, at 2.5, reports the first hold.
    if (holdTime > 0 && holdLast > holdTime) CallIfSet(touchHoldFunc, x, y);
    if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
        holdLast = 0;
        bOnTouch = false;
        CallIfSet(touchEndedFunc, x, y);
    }
}

void HandleUITopTouch::OnDestroy() {
    binding::ReleaseCallback(touchBeganFunc);
    binding::ReleaseCallback(touchHoldFunc);
    binding::ReleaseCallback(touchEndedFunc);
}

} // namespace Vaskor::Utility
