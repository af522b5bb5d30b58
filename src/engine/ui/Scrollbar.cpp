/*
 * Turns pointer presses and drags into a value between 0 and 1, and shows it by moving the
 * handle's anchors within its parent. Every value change made by SetValue, SetValueWithoutNotify,
 * paging or dragging goes through Set, which places the handle and then tells the listeners. A
 * drag begins in OnBeginDrag, which records in mOffset where the handle was taken, and OnDrag uses
 * that offset. mValue is kept unsnapped, so read value() to get the stepped result.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/SelectableFields.h"

namespace engine {

// Fields are bound as member pointers, so loading a value or size runs no setter and no clamp;
// OnEnable clamps them instead.
void Scrollbar::DeclareFields(FieldList<Scrollbar>& f) {
    DeclareSelectableFields(f);
    f.Field("handleRect", &Scrollbar::mHandleRect);
    f.Enum("direction", &Scrollbar::mDirection,
           {{"LeftToRight", Direction::LeftToRight},
            {"RightToLeft", Direction::RightToLeft},
            {"BottomToTop", Direction::BottomToTop},
            {"TopToBottom", Direction::TopToBottom}});
    f.Field("value", &Scrollbar::mValue);
    f.Field("size", &Scrollbar::mSize);
    f.Field("numberOfSteps", &Scrollbar::mNumberOfSteps);
}

std::unique_ptr<Component> Scrollbar::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Scrollbar>();
    CopySelectableFields(*copy, ctx);
    // Still names the source's handle until RemapReferences maps it through the clone context.
    copy->mHandleRect = mHandleRect;
    copy->mDirection = mDirection;
    copy->mValue = mValue;
    copy->mSize = mSize;
    copy->mNumberOfSteps = mNumberOfSteps;
    return copy;
}

void Scrollbar::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    mHandleRect = Handle<RectTransform>(ctx.MapAs(mHandleRect.Get()));
}

void Scrollbar::SetHandleRect(Handle<RectTransform> rect) {
    mHandleRect = rect;
    UpdateVisuals();
}

void Scrollbar::SetDirection(Direction value) {
    mDirection = value;
    UpdateVisuals();
}

int Scrollbar::axis() const {
    return mDirection == Direction::LeftToRight || mDirection == Direction::RightToLeft ? 0 : 1;
}

float Scrollbar::value() const {
    float v = std::clamp(mValue, 0.0f, 1.0f);
    if (mNumberOfSteps > 1) {
        const float steps = static_cast<float>(mNumberOfSteps - 1);
        // Three steps make two intervals, so a stored 0.4 becomes round(0.4 * 2) / 2 = 0.5. More
        // than one step also keeps the divisor above zero.
        v = std::round(v * steps) / steps;
    }
    return v;
}

void Scrollbar::SetValue(float value) { Set(value, true); }
void Scrollbar::SetValueWithoutNotify(float value) { Set(value, false); }

// Compares snapped values: with three steps, going from 0.4 to 0.45 is stored but neither redraws
// nor notifies, since both read 0.5. NaN and infinity become 0, because std::clamp alone would let
// NaN through.
void Scrollbar::Set(float input, bool notify) {
    const float before = value();
    mValue = std::isfinite(input) ? std::clamp(input, 0.0f, 1.0f) : 0.0f;
    const float now = value();
    if (now == before) return;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(now);
}

void Scrollbar::SetSize(float value) {
    mSize = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int value) {
    const float before = this->value();
    // mValue is left as it was, so returning to 0 steps brings the unsnapped value back.
    mNumberOfSteps = std::max(0, value);
    UpdateVisuals();
    if (this->value() != before) onValueChanged.Invoke(this->value());
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = mHandleRect.Get();
    if (!handle) return;
    const int a = axis();
    Vector2 anchorMin{0, 0};
    Vector2 anchorMax{1, 1};
    // Value 0.5 with size 0.2 gives movement 0.4 and a span of 0.4 to 0.6. Reversed, value 0.25
    // gives movement 0.2 and a span of 0.6 to 0.8.
    const float movement = value() * (1 - mSize);
    if (reverseValue()) {
        anchorMin[a] = 1 - movement - mSize;
        anchorMax[a] = 1 - movement;
    } else {
        anchorMin[a] = movement;
        anchorMax[a] = movement + mSize;
    }
    handle->SetAnchorMin(anchorMin);
    handle->SetAnchorMax(anchorMax);
}

RectTransform* Scrollbar::containerRect() const {
    const RectTransform* handle = mHandleRect.Get();
    return handle ? dynamic_cast<RectTransform*>(handle->parent()) : nullptr;
}

bool Scrollbar::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == PointerEventData::InputButton::Left;
}

void Scrollbar::UpdateDrag(const PointerEventData& eventData) {
    RectTransform* container = containerRect();
    RectTransform* handle = mHandleRect.Get();
    if (!container || !handle) return;
    Vector2 localCursor;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(container, eventData.position,
                                                                  eventData.pressEventCamera(), localCursor))
        return;
    const Rect area = container->rect();
    const Vector2 handleCenter = localCursor - mOffset - area.position();
    // The handle's anchored span starts half of it before its centre.
    const Vector2 handleCorner = handleCenter - (handle->rect().size() - handle->sizeDelta()) * 0.5f;
    const int a = axis();
    const float remaining = area.size()[a] * (1 - mSize);
    // No travel is left when the handle fills the area, and the division below needs some. In an
    // area 100 wide with size 0.2, a corner at 40 gives 40 / 80 = 0.5.
    if (remaining <= 0) return;
    const float t = std::clamp(handleCorner[a] / remaining, 0.0f, 1.0f);
    SetValue(reverseValue() ? 1 - t : t);
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    RectTransform* handle = mHandleRect.Get();
    if (!handle) return;
    Camera* camera = eventData.pressEventCamera();
    if (RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position, camera)) return;
    // Beside the handle: a page towards the press.
    Vector2 inHandle;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position, camera, inHandle)) return;
    // Left to right at value 0.5 and size 0.2, a press past the handle gives change -0.2, which is
    // negated below to reach 0.7.
    const float change = inHandle[axis()] < 0 ? mSize : -mSize;
    SetValue(value() + (reverseValue() ? change : -change));
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
    // Cleared first, so a drag begun beside the handle brings the handle's centre to the pointer.
    mOffset = {};
    // A container implies a handle, so the handle needs no null test below.
    if (!MayDrag(eventData) || !containerRect()) return;
    RectTransform* handle = mHandleRect.Get();
    Camera* camera = eventData.pressEventCamera();
    Vector2 inHandle;
    // Taken by the handle: it keeps its place under the pointer instead of jumping.
    if (RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position, camera) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position, camera, inHandle))
        mOffset = inHandle - handle->rect().center();
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData);
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    mValue = std::clamp(mValue, 0.0f, 1.0f);
    mSize = std::clamp(mSize, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange() {
    // While disabled nothing is placed; OnEnable does it on return.
    if (isActiveAndEnabled()) UpdateVisuals();
}

VASKOR_COMPONENT(Scrollbar, "Scrollbar", Scrollbar::DeclareFields(f);)

void KeepScrollbarType() {}

} // namespace engine
