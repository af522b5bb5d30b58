/*
 * Maps a pointer position along a track to a value between two ends, and shows the value through
 * the anchors of a fill and a handle. A press or drag becomes a fraction of the track in
 * UpdateDrag, then a value in SetNormalizedValue, and reaches Set, which limits it, stores it,
 * updates the anchors and notifies. OnPointerDown must run before OnDrag, because it sets the
 * mOffset that the drag subtracts.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/SelectableFields.h"

namespace engine {

void Slider::DeclareFields(FieldList<Slider>& f) {
    DeclareSelectableFields(f);
    f.Field("fillRect", &Slider::mFillRect);
    f.Field("handleRect", &Slider::mHandleRect);
    f.Enum("direction", &Slider::mDirection,
           {{"LeftToRight", Direction::LeftToRight},
            {"RightToLeft", Direction::RightToLeft},
            {"BottomToTop", Direction::BottomToTop},
            {"TopToBottom", Direction::TopToBottom}});
    // Range and value are bound as plain members, so their loading order does not matter: a value
    // of 50 read before a maxValue of 100 is not cut to the default range. OnEnable clamps once
    // all are in.
    f.Field("minValue", &Slider::mMinValue);
    f.Field("maxValue", &Slider::mMaxValue);
    f.Field("wholeNumbers", &Slider::bWholeNumbers);
    f.Field("value", &Slider::mValue);
}

std::unique_ptr<Component> Slider::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Slider>();
    CopySelectableFields(*copy, ctx);
    copy->mFillRect = mFillRect;
    copy->mHandleRect = mHandleRect;
    copy->mDirection = mDirection;
    copy->mMinValue = mMinValue;
    copy->mMaxValue = mMaxValue;
    copy->bWholeNumbers = bWholeNumbers;
    copy->mValue = mValue;
    return copy;
}

void Slider::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    mFillRect = Handle<RectTransform>(ctx.MapAs(mFillRect.Get()));
    mHandleRect = Handle<RectTransform>(ctx.MapAs(mHandleRect.Get()));
}

void Slider::SetFillRect(Handle<RectTransform> rect) {
    mFillRect = rect;
    UpdateVisuals();
}

void Slider::SetHandleRect(Handle<RectTransform> rect) {
    mHandleRect = rect;
    UpdateVisuals();
}

void Slider::SetDirection(Direction value) {
    mDirection = value;
    UpdateVisuals();
}

void Slider::SetMinValue(float value) {
    mMinValue = value;
    Set(mValue, true);
    // Needed even though Set updates the visuals, because Set returns early when the value stays
    // the same. Value 5 in 0..10 sits at 0.5; raising the maximum to 20 keeps the 5 but moves it
    // to 0.25.
    UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
    mMaxValue = value;
    Set(mValue, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool value) {
    bWholeNumbers = value;
    // Stores the rounded number, so 2.6 becomes 3 and stays 3 when whole numbers are switched off
    // again.
    Set(mValue, true);
    UpdateVisuals();
}

float Slider::ClampValue(float value) const {
    // A range given backwards still holds the value between its ends.
    float v = std::clamp(value, std::min(mMinValue, mMaxValue), std::max(mMinValue, mMaxValue));
    if (bWholeNumbers) v = std::round(v);
    return v;
}

float Slider::value() const { return bWholeNumbers ? std::round(mValue) : mValue; }
void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

float Slider::normalizedValue() const {
    const float range = mMaxValue - mMinValue;
    // An empty range would divide by zero below.
    if (std::fabs(range) < 1e-6f) return 0;
    // Works for a backward range too: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    return std::clamp((value() - mMinValue) / range, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float value) {
    SetValue(mMinValue + (mMaxValue - mMinValue) * std::clamp(value, 0.0f, 1.0f));
}

void Slider::Set(float input, bool sendCallback) {
    const float v = ClampValue(input);
    // Compared after clamping, so pushing past an end that is already reached notifies nobody.
    if (v == mValue) return;
    mValue = v;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(v);
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float n = normalizedValue();
    if (RectTransform* fill = mFillRect.Get()) {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        // At n = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed, so it always grows
        // from the slider's start.
        if (reverseValue())
            anchorMin[a] = 1 - n;
        else
            anchorMax[a] = n;
        fill->SetAnchorMin(anchorMin);
        fill->SetAnchorMax(anchorMax);
    }
    if (RectTransform* handle = mHandleRect.Get()) {
        Vector2 anchorMin{0, 0};
        Vector2 anchorMax{1, 1};
        anchorMin[a] = anchorMax[a] = reverseValue() ? 1 - n : n;
        handle->SetAnchorMin(anchorMin);
        handle->SetAnchorMax(anchorMax);
    }
}

RectTransform* Slider::DragRect() const {
    // The handle moves across its parent; without a handle, the fill's parent is the track.
    for (RectTransform* part : {mHandleRect.Get(), mFillRect.Get()}) {
        if (part && part->parent())
            if (auto* container = dynamic_cast<RectTransform*>(part->parent())) return container;
    }
    // Neither part has a RectTransform parent, so drags change nothing.
    return nullptr;
}

void Slider::UpdateDrag(const PointerEventData& eventData, Camera* camera) {
    RectTransform* track = DragRect();
    if (!track) return;
    const Rect r = track->rect();
    const int a = axis();
    if (r.size()[a] <= 0) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(track, eventData.position, camera, local)) return;
    local = local - r.position();
    // On a track 200 wide, a pointer 50 from its corner with no offset gives 0.25, or 0.75 when
    // reversed; in a range of 0..10 that is 2.5 or 7.5.
    const float t = std::clamp((local - mOffset)[a] / r.size()[a], 0.0f, 1.0f);
    SetNormalizedValue(reverseValue() ? 1 - t : t);
}

// Checked on every drag event as well as on the press, so a slider that is disabled midway stops
// following the pointer.
bool Slider::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == PointerEventData::InputButton::Left;
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    // Drops the offset of the previous press; a press beside the handle then jumps the value
    // straight to the pointer.
    mOffset = {};
    RectTransform* handle = mHandleRect.Get();
    Camera* camera = eventData.pressEventCamera();
    Vector2 inHandle;
    if (handle && RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position, camera) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position, camera, inHandle)) {
        // Taken by the handle: it keeps its place under the pointer instead of jumping.
        mOffset = inHandle;
    } else {
        UpdateDrag(eventData, camera);
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData, eventData.pressEventCamera());
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    // A slider follows the pointer from its first movement.
    eventData.useDragThreshold = false;
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Assigned without Set, so correcting a loaded value does not call the listeners.
    mValue = ClampValue(mValue);
    UpdateVisuals();
}

} // namespace engine
