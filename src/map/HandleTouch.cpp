/*
 * Follows one press as a small state machine: OnPointerDown records the start and sets bOnTouch,
 * and Update polls the input until a lift, the end of a pinch or a vanished touch clears it.
 * bDoMoved, reset at each press, decides whether a lift is reported as a click or as the end of a
 * drag. A lift goes through ReportEnd, which converts the point; the other endings go through
 * EndWithoutPosition, which passes none. bOnTouch is cleared before the ending callback runs.
 */
#include "map/HandleTouch.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace Vaskor::Utility {

using engine::Input;
using engine::TouchPhase;
using engine::Vector3;

namespace {

bool IsEnded(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

void Replace(binding::LuaCallbackPtr& slot, binding::LuaCallbackPtr luafunc) {
    // The early return matters: releasing a callback that is being set again would leave the slot
    // holding a released one.
    if (slot == luafunc) return;
    binding::ReleaseCallback(slot);
    slot = std::move(luafunc);
}

bool IsSet(const binding::LuaCallbackPtr& func) { return func && !func->IsNull(); }

} // namespace

HandleTouch::~HandleTouch() = default;

std::unique_ptr<engine::Component> HandleTouch::Clone(engine::CloneContext& ctx) const {
    // Callbacks belong to the script view that bound them; a copy starts without any.
    auto copy = std::make_unique<HandleTouch>();
    CopySelectableFields(*copy, ctx);
    copy->bIgnore = bIgnore;
    copy->sCamTag = sCamTag;
    copy->mTargetTrans = mTargetTrans;
    return copy;
}

void HandleTouch::RemapReferences(const engine::CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    // After Clone the handle still names the original's target; this maps it through the clone
    // context.
    mTargetTrans = ctx.MapAs(mTargetTrans.Get());
}

void HandleTouch::AddTouchScreenBegan(binding::LuaCallbackPtr luafunc) { Replace(touchBeganFunc, std::move(luafunc)); }
void HandleTouch::AddTouchScreenMoved(binding::LuaCallbackPtr luafunc) { Replace(touchMovedFunc, std::move(luafunc)); }
void HandleTouch::AddTouchScreenEnded(binding::LuaCallbackPtr luafunc) { Replace(touchEndedFunc, std::move(luafunc)); }
void HandleTouch::AddClickFunc(binding::LuaCallbackPtr luafunc) { Replace(clickFunc, std::move(luafunc)); }

void HandleTouch::SetCameraTagAndTarget(std::string camTag, engine::Transform* trans) {
    sCamTag = std::move(camTag);
    mTargetTrans = trans;
}

void HandleTouch::OnPointerDown(engine::PointerEventData& eventData) {
    // The selectable's pressed state is left alone on purpose: a touch area shows no press.
    if (eventData.button != engine::PointerEventData::InputButton::Left) return;
    beginPos = movedPos = Vector3{eventData.position.x, eventData.position.y, 0};
    if (IsSet(touchBeganFunc)) touchBeganFunc->Call(beginPos);
    bDoMoved = false;
    bOnTouch = true;
}

void HandleTouch::Update() {
    // Ignoring only pauses the following: bOnTouch stays set, so the press carries on once bIgnore
    // is cleared.
    if (!bOnTouch || bIgnore) return;
    const int count = Input::touchCount();
    if (count > 1) {
        // A pinch never ends as a click.
        bDoMoved = true;
        const engine::Touch t0 = Input::GetTouch(0);
        const engine::Touch t1 = Input::GetTouch(1);
        if ((t0.phase == TouchPhase::Moved || t1.phase == TouchPhase::Moved) && IsSet(touchMovedFunc))
            touchMovedFunc->Call(engine::Vector2::Distance(t0.position, t1.position));
        // When one finger lifts before the other, the remaining one is followed by the branch
        // below, and bDoMoved turns its lift into the end of a drag.
        if (t0.phase == TouchPhase::Ended && t1.phase == TouchPhase::Ended) EndWithoutPosition();
        return;
    }
    if (count == 1) {
        const engine::Touch touch = Input::GetTouch(0);
        const Vector3 pos{touch.position.x, touch.position.y, 0};
        // Down at x 100, a move to 102 still counts as a click since the test is strict; 103 makes
        // it a drag, even if the finger returns to 100.
        if (touch.phase == TouchPhase::Moved) {
            // Measured from where it went down, not from the last frame; once a drag, always a drag.
            if (std::fabs(pos.x - beginPos.x) > kClickSlop || std::fabs(pos.y - beginPos.y) > kClickSlop)
                bDoMoved = true;
            if (IsSet(touchMovedFunc)) touchMovedFunc->Call(pos.x, pos.y);
            movedPos = pos;
        } else if (IsEnded(touch.phase)) {
            endedPos = pos;
            // The callback may destroy this component or rebind it: decide and finish first.
            bOnTouch = false;
            ReportEnd(bDoMoved ? touchEndedFunc : clickFunc);
        }
        return;
    }
    // No touch is left although no end phase was seen: this is reported as an end without
    // arguments, never as a click.
    EndWithoutPosition();
}

void HandleTouch::ReportEnd(const binding::LuaCallbackPtr& func) {
    if (!IsSet(func)) return;
    const binding::LuaCallbackPtr keep = func; // a rebinding inside the call must not free it mid-call
    // Converted before the call because this also sets bRayHit, the second argument.
    const Vector3 point = ConvertEndPoint(endedPos);
    keep->Call(point, bRayHit);
}

void HandleTouch::EndWithoutPosition() {
    bOnTouch = false;
    if (IsSet(touchEndedFunc)) {
        const binding::LuaCallbackPtr keep = touchEndedFunc;
        keep->Call();
    }
}

Vector3 HandleTouch::ConvertEndPoint(Vector3 screenPos) {
    if (sCamTag.empty()) {
        bRayHit = true;
        return screenPos;
    }
    // Cleared first so that each early return reports a miss; the flag is needed because a true
    // hit can also lie at zero.
    bRayHit = false;
    engine::GameObject* tagged = engine::GameObject::FindWithTag(sCamTag);
    engine::Camera* camera = tagged ? tagged->GetComponent<engine::Camera>() : nullptr;
    if (!camera) return Vector3{};
    const engine::RaycastHit hit = engine::Physics::Raycast(camera->ScreenPointToRay(screenPos));
    if (!hit) return Vector3{};
    bRayHit = true;
    // Without a target the world point is the best answer there is.
    engine::Transform* target = mTargetTrans.Get();
    // With an unrotated, unscaled target at (10, 0, 0), a hit at (12, 0, 5) becomes (2, 0, 5).
    return target ? target->InverseTransformPoint(hit.point) : hit.point;
}

void HandleTouch::OnDestroy() {
    binding::ReleaseCallback(touchBeganFunc);
    binding::ReleaseCallback(touchMovedFunc);
    binding::ReleaseCallback(touchEndedFunc);
    binding::ReleaseCallback(clickFunc);
}

} // namespace Vaskor::Utility
