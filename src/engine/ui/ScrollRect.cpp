/*
 * Scrolls a content rect inside a view rect and keeps two scrollbars and the listeners in step
 * with it. Drag and wheel handlers move the content at once through SetContentAnchoredPosition;
 * LateUpdate then adds spring return, inertia and clamping, and compares the result with the
 * previous snapshot to decide whether to refresh the bars and raise onValueChanged. Both bounds
 * are cached in the view's space, and CalculateOffset trusts that cache, so UpdateBounds has to
 * run before it. OnDrag works from the start positions that OnBeginDrag stored. Scrollbars feed
 * back through listeners held by token while the view is enabled.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Scrollbar.h"

namespace engine {
namespace {

// A critically damped spring towards `target` that arrives in about `smoothTime`; `velocity` carries
// its speed from frame to frame. The polynomial stands in for exp(-2 dt / smoothTime).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    // Keeps omega finite when the elasticity is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    change = Mathf::Clamp(change, -maxChange, maxChange);
    // Rebased on the clamped distance, so a limited step aims at a nearer point. LateUpdate passes
    // an infinite maxSpeed, which leaves the target as it was.
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    // From 0 towards 10 at rest, with smoothTime 0.1 and a step of 0.02: omega is 20, x 0.4, decay
    // about 0.67, temp -4, so the output is 10 - 14 * 0.67, about 0.6, and the velocity about 54.
    float output = target + (change + temp) * decay;
    // Never overshoot the target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        // Reached when the output has passed the target in the direction of travel. As the output
        // is set to the target first, the velocity becomes 0 and the spring comes to rest.
        output = originalTarget;
        velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : 0;
    }
    return output;
}

// Each corner is transformed before min and max are taken, so a content rotated against the view
// gets the upright box around it.
Bounds BoundsOfCorners(const Vector3 corners[4], const Matrix4x4& toView) {
    Vector3 min = toView.MultiplyPoint3x4(corners[0]);
    Vector3 max = min;
    for (int i = 1; i < 4; ++i) {
        const Vector3 p = toView.MultiplyPoint3x4(corners[i]);
        min = Vector3::Min(min, p);
        max = Vector3::Max(max, p);
    }
    Bounds b;
    b.SetMinMax(min, max);
    return b;
}

// A content smaller than the view scrolls as if it were the view's size, placed by its pivot.
void AdjustBounds(const Bounds& view, Vector2 contentPivot, Vector3& contentSize, Vector3& contentPos) {
    const Vector3 excess = view.size() - contentSize;
    if (excess.x > 0) {
        // Moves the centre so that the pivot's side stays put while the size grows. A content from
        // -30 to 30 in a view 100 wide has an excess of 40; with pivot 0 its centre moves by +20
        // and it counts as -30 to 70. With pivot 0.5 it grows equally to both sides.
        contentPos.x -= excess.x * (contentPivot.x - 0.5f);
        contentSize.x = view.size().x;
    }
    if (excess.y > 0) {
        contentPos.y -= excess.y * (contentPivot.y - 0.5f);
        contentSize.y = view.size().y;
    }
}

} // namespace

ScrollRect::ScrollRect() = default;
ScrollRect::~ScrollRect() {
    Unlisten(mHorizontalScrollbar.Get(), mHorizontalToken);
    Unlisten(mVerticalScrollbar.Get(), mVerticalToken);
}

std::unique_ptr<Component> ScrollRect::Clone(CloneContext& ctx) const {
    (void)ctx;
    // Only settings and references are copied; velocity, drag state and onValueChanged start
    // fresh. The bars are assigned directly instead of through their setters, so the copy does not
    // listen to the source's bars before RemapReferences has run.
    auto copy = std::make_unique<ScrollRect>();
    copy->content = content;
    copy->viewport = viewport;
    copy->horizontal = horizontal;
    copy->vertical = vertical;
    copy->movementType = movementType;
    copy->elasticity = elasticity;
    copy->inertia = inertia;
    copy->decelerationRate = decelerationRate;
    copy->scrollSensitivity = scrollSensitivity;
    copy->mHorizontalScrollbar = mHorizontalScrollbar;
    copy->mVerticalScrollbar = mVerticalScrollbar;
    return copy;
}

void ScrollRect::RemapReferences(const CloneContext& ctx) {
    content = Handle<RectTransform>(ctx.MapAs(content.Get()));
    viewport = Handle<RectTransform>(ctx.MapAs(viewport.Get()));
    SetHorizontalScrollbar(Handle<Scrollbar>(ctx.MapAs(mHorizontalScrollbar.Get())));
    SetVerticalScrollbar(Handle<Scrollbar>(ctx.MapAs(mVerticalScrollbar.Get())));
}

Scrollbar* ScrollRect::horizontalScrollbar() const { return mHorizontalScrollbar.Get(); }
Scrollbar* ScrollRect::verticalScrollbar() const { return mVerticalScrollbar.Get(); }

void ScrollRect::SetHorizontalScrollbar(Handle<Scrollbar> bar) {
    // Read before Unlisten, which zeroes the token. The old bar must be released while the handle
    // still points to it, since the token belongs to that bar's event.
    const bool listening = mHorizontalToken != 0;
    Unlisten(mHorizontalScrollbar.Get(), mHorizontalToken);
    mHorizontalScrollbar = bar;
    if (listening || isActiveAndEnabled()) Listen(mHorizontalScrollbar.Get(), 0);
}

void ScrollRect::SetVerticalScrollbar(Handle<Scrollbar> bar) {
    const bool listening = mVerticalToken != 0;
    Unlisten(mVerticalScrollbar.Get(), mVerticalToken);
    mVerticalScrollbar = bar;
    if (listening || isActiveAndEnabled()) Listen(mVerticalScrollbar.Get(), 1);
}

void ScrollRect::Listen(Scrollbar* bar, int axis) {
    if (!bar) return;
    uint64_t& token = axis == 0 ? mHorizontalToken : mVerticalToken;
    // OnEnable and the setters can both get here for the same bar. A second registration would
    // overwrite the first token, and that listener could then no longer be removed.
    if (token != 0) return;
    // The handle keeps the bar from calling a scroll view that is gone.
    token = bar->onValueChanged.AddListener([self = Handle<ScrollRect>(this), axis](float value) {
        if (ScrollRect* s = self.Get()) s->SetNormalizedPosition(value, axis);
    });
}

void ScrollRect::Unlisten(Scrollbar* bar, uint64_t& token) {
    if (bar && token != 0) bar->onValueChanged.RemoveListener(token);
    // Cleared even when the bar is already gone; otherwise Listen would take the axis for
    // connected and skip the next bar.
    token = 0;
}

RectTransform* ScrollRect::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.Get()) return v;
    return rectTransform();
}

bool ScrollRect::IsActive() const { return isActiveAndEnabled() && content.Get() != nullptr; }

void ScrollRect::StopMovement() { mVelocity = {}; }

float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (viewSize == 0) return 0;
    // Grows with the overshoot but stays below the view's size, and keeps the sign. In a view of
    // 200, an overshoot of 100 gives 1 - 1 / 1.275, about 0.216, times 200: about 43 units.
    return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * Mathf::Sign(overStretching);
}

// ---- Bounds ------------------------------------------------------------------------------------

Bounds ScrollRect::GetBounds() const {
    const RectTransform* c = content.Get();
    const RectTransform* view = viewRect();
    if (!c || !view) return {};
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    return BoundsOfCorners(corners, view->worldToLocalMatrix());
}

void ScrollRect::ComputeBounds(Bounds& view, Bounds& contentBounds) const {
    const RectTransform* v = viewRect();
    const Rect r = v ? v->rect() : Rect{};
    // The view's bounds come from its own local rect, which need not be centred on 0 because the
    // pivot shifts it.
    view = Bounds(Vector3{r.center().x, r.center().y, 0}, Vector3{r.width, r.height, 0});
    contentBounds = GetBounds();
    const RectTransform* c = content.Get();
    if (!c) return;
    Vector3 size = contentBounds.size();
    Vector3 pos = contentBounds.center;
    AdjustBounds(view, c->pivot(), size, pos);
    contentBounds.SetSize(size);
    contentBounds.center = pos;
}

void ScrollRect::UpdateBounds() { ComputeBounds(mViewBounds, mContentBounds); }

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    // ComputeBounds has made the content at least as large as the view, so on one axis only one
    // edge can be inside the view at a time. With the view at 0 to 100 and the content at -20 to
    // 180, a delta of 30 puts the left edge at 10, and the offset is -10.
    Vector2 min = mContentBounds.min().xy();
    Vector2 max = mContentBounds.max().xy();
    const Vector2 viewMin = mViewBounds.min().xy();
    const Vector2 viewMax = mViewBounds.max().xy();
    if (horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (vertical) {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content.Get();
    if (!c) return;
    const Vector2 now = c->anchoredPosition();
    if (!horizontal) position.x = now.x;
    if (!vertical) position.y = now.y;
    if (position.x != now.x || position.y != now.y) {
        c->SetAnchoredPosition(position);
        // The cached bounds must follow the content, or the next CalculateOffset would measure
        // from the old place.
        UpdateBounds();
    }
}

void ScrollRect::EnsureLayoutHasRebuilt() {
    // A call made from within a rebuild must not start another; the bounds then reflect the layout
    // as far as it has got.
    if (!LayoutRebuilder::IsRebuilding()) LayoutRebuilder::RebuildMarked();
}

void ScrollRect::UpdatePrevData() {
    const RectTransform* c = content.Get();
    mPrevPosition = c ? c->anchoredPosition() : Vector2{};
    mPrevViewBounds = mViewBounds;
    mPrevContentBounds = mContentBounds;
    // Without a content there is nothing to compare with, so the next LateUpdate that finds one
    // records it without raising the event.
    bHasPrevData = c != nullptr;
}

void ScrollRect::UpdateScrollbars(Vector2 offset) {
    // The bars show the view without moving it back: a drag past the edge keeps its overshoot.
    Scrollbar* bars[2] = {mHorizontalScrollbar.Get(), mVerticalScrollbar.Get()};
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = bars[axis];
        if (!bar) continue;
        const float contentSize = mContentBounds.size()[axis];
        // Overshoot shrinks the handle: a view of 100 over a content of 400 gives 0.25, and 20
        // units past the edge give 80 / 400 = 0.2.
        bar->SetSize(contentSize > 0
                         ? Mathf::Clamp01((mViewBounds.size()[axis] - std::fabs(offset[axis])) / contentSize)
                         : 1.0f);
        bar->SetValueWithoutNotify(NormalizedPositionOnAxis(axis));
    }
}

// ---- Normalized position -----------------------------------------------------------------------

float ScrollRect::NormalizedPositionOnAxis(int axis) const {
    // Computed afresh rather than read from the cache, so the getters are right even after other
    // code has moved the content.
    Bounds view, contentBounds;
    ComputeBounds(view, contentBounds);
    const float contentSize = contentBounds.size()[axis];
    const float viewSize = view.size()[axis];
    const float contentMin = contentBounds.min()[axis];
    const float viewMin = view.min()[axis];
    // Small contents have been widened to the view's size and land here too, which keeps the
    // division below from having a zero divisor.
    if (contentSize <= viewSize || Mathf::Approximately(contentSize, viewSize))
        return viewMin > contentMin ? 1.0f : 0.0f;
    // With the view at 0 to 100 and the content at -75 to 225, this is 75 / 200 = 0.375. It is not
    // clamped: overshoot gives values below 0 or above 1.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

float ScrollRect::horizontalNormalizedPosition() const { return NormalizedPositionOnAxis(0); }
float ScrollRect::verticalNormalizedPosition() const { return NormalizedPositionOnAxis(1); }
Vector2 ScrollRect::normalizedPosition() const { return {NormalizedPositionOnAxis(0), NormalizedPositionOnAxis(1)}; }

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content.Get();
    if (!c) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float hiddenLength = mContentBounds.size()[axis] - mViewBounds.size()[axis];
    // The inverse of NormalizedPositionOnAxis: 0.375 with 200 units hidden puts the content's
    // lower edge at -75. A content no larger than the view has nothing hidden, so each finite
    // value aligns it with the view's start.
    const float contentMinPosition = mViewBounds.min()[axis] - value * hiddenLength;
    // The bounds are in the view's space; the content moves in its parent's, normally the view.
    const float shift = contentMinPosition - mContentBounds.min()[axis];
    const RectTransform* view = viewRect();
    Vector3 shiftInView{};
    shiftInView[axis] = shift;
    const Transform* parent = c->parent();
    Vector3 shiftInParent = shiftInView;
    if (view && parent && parent != view)
        shiftInParent = parent->InverseTransformVector(view->TransformVector(shiftInView));
    Vector2 position = c->anchoredPosition();
    const float target = position[axis] + shiftInParent[axis];
    // Smaller differences neither move the content nor stop its velocity. A real move bypasses
    // SetContentAnchoredPosition, so overrides of it are not called and the horizontal and
    // vertical flags do not hold it back. The event follows in LateUpdate, once the change is
    // noticed there.
    if (std::fabs(position[axis] - target) > 0.01f) {
        position[axis] = target;
        c->SetAnchoredPosition(position);
        mVelocity[axis] = 0;
        UpdateBounds();
    }
}

// ---- Pointer -----------------------------------------------------------------------------------

bool ScrollRect::PointerInView(const PointerEventData& eventData, Vector2& localPoint) const {
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData.position,
                                                                    eventData.pressEventCamera(), localPoint);
}

// ---- Handlers ----------------------------------------------------------------------------------

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    mVelocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left || !IsActive()) return;
    UpdateBounds();
    // Reset first, because PointerInView leaves the value alone when the ray misses the plane.
    mPointerStartLocalCursor = {};
    PointerInView(eventData, mPointerStartLocalCursor);
    mContentStartPosition = content->anchoredPosition();
    bDragging = true;
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    // IsActive is not asked, so a drag also ends when the content has gone meanwhile. The velocity
    // stays, and LateUpdate coasts on it.
    bDragging = false;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!bDragging || eventData.button != PointerEventData::InputButton::Left || !IsActive()) return;
    Vector2 localCursor;
    if (!PointerInView(eventData, localCursor)) return;
    UpdateBounds();
    // Measured from the start of the drag rather than from the last event, so rounding does not
    // add up and the content returns to its place when the pointer does.
    const Vector2 pointerDelta = localCursor - mPointerStartLocalCursor;
    Vector2 position = mContentStartPosition + pointerDelta;
    // Past the bounds the content follows the pointer less and less.
    const Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        // The offset has already brought the content back to the edge; this gives part of the
        // overshoot back. Pulled 100 units too far right in a view of 200, offset.x is -100,
        // RubberDelta about -43, and the content rests 43 units past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, mViewBounds.size().x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, mViewBounds.size().y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!IsActive()) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = eventData.scrollDelta;
    // Wheel up shows what is above: the content moves down.
    delta.y *= -1;
    // A view that scrolls on one axis takes the wheel's larger component on it.
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    if (eventData.IsScrolling()) bScrolling = true;
    Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
    // Elastic views may be scrolled past the edge here; LateUpdate springs them back.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
    // SetContentAnchoredPosition refreshes the bounds only when the position changed, and it can
    // be overridden; this leaves them current either way.
    UpdateBounds();
}

// ---- Frames ------------------------------------------------------------------------------------

void ScrollRect::OnEnable() {
    Listen(mHorizontalScrollbar.Get(), 0);
    Listen(mVerticalScrollbar.Get(), 1);
    // Taking the snapshot now means the first LateUpdate reports only what changes after enabling.
    if (content.Get()) {
        UpdateBounds();
        UpdatePrevData();
    }
}

void ScrollRect::OnDisable() {
    Unlisten(mHorizontalScrollbar.Get(), mHorizontalToken);
    Unlisten(mVerticalScrollbar.Get(), mVerticalToken);
    // Dropping the drag here makes OnDrag ignore the rest of that gesture, even if the view is
    // enabled again before the pointer is released.
    bDragging = false;
    bScrolling = false;
    mVelocity = {};
    bHasPrevData = false;
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float deltaTime = Time::unscaledDeltaTime();
    // Taken before this frame's movement and reused for the bars below, so they show the overshoot
    // the frame began with.
    const Vector2 offset = CalculateOffset({});
    if (deltaTime > 0 && !bDragging && (offset.sqrMagnitude() > 0 || mVelocity.sqrMagnitude() > 0)) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // The axes are handled separately: one can spring back while the other still coasts.
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                // Spring back to the bound; a wheel scroll returns three times slower.
                float speed = mVelocity[axis];
                const float smoothTime = bScrolling ? elasticity * 3.0f : elasticity;
                position[axis] = SmoothDamp(c->anchoredPosition()[axis], c->anchoredPosition()[axis] + offset[axis],
                                            speed, smoothTime, std::numeric_limits<float>::infinity(), deltaTime);
                if (std::fabs(speed) < 1) speed = 0;
                mVelocity[axis] = speed;
            } else if (inertia) {
                // The power makes the decay independent of the frame rate: at 0.135, a speed of
                // 100 falls to 13.5 after one second however the second is divided into frames,
                // until the cut-off below ends it.
                mVelocity[axis] *= std::pow(decelerationRate, deltaTime);
                if (std::fabs(mVelocity[axis]) < 1) mVelocity[axis] = 0;
                position[axis] += mVelocity[axis] * deltaTime;
            } else {
                mVelocity[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            const Vector2 clampOffset = CalculateOffset(position - c->anchoredPosition());
            position += clampOffset;
        }
        SetContentAnchoredPosition(position);
    }

    if (bDragging && inertia && deltaTime > 0 && bHasPrevData) {
        // Needs the snapshot from before this frame's UpdatePrevData. Blending over several frames
        // evens out jerky input, and holding the pointer still lets the speed fade before release.
        const Vector2 newVelocity = (c->anchoredPosition() - mPrevPosition) / deltaTime;
        mVelocity = Vector2::Lerp(mVelocity, newVelocity, deltaTime * 10);
    }

    if (!bHasPrevData) {
        // The first look after the view was set up: nothing moved yet, but the bars show it.
        UpdateScrollbars(offset);
        UpdatePrevData();
    } else if (mViewBounds != mPrevViewBounds || mContentBounds != mPrevContentBounds ||
               c->anchoredPosition() != mPrevPosition) {
        UpdateScrollbars(offset);
        // The snapshot is taken after the event, so content moved by a listener becomes the state
        // the next frame compares with.
        onValueChanged.Invoke(normalizedPosition());
        UpdatePrevData();
    }
    // Cleared last, so the slower return applies only to a frame in which the wheel was turned.
    bScrolling = false;
}

// The bars are registered as properties, so setting one goes through its setter, which moves the
// listener from the old bar to the new one. The other entries are plain members without side
// effects.
VASKOR_COMPONENT(
    ScrollRect, "ScrollRect", f.Field("content", &ScrollRect::content); f.Field("viewport", &ScrollRect::viewport);
    f.Field("horizontal", &ScrollRect::horizontal); f.Field("vertical", &ScrollRect::vertical);
    f.Enum("movementType", &ScrollRect::movementType,
           {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
            {"Elastic", ScrollRect::MovementType::Elastic},
            {"Clamped", ScrollRect::MovementType::Clamped}});
    f.Field("elasticity", &ScrollRect::elasticity); f.Field("inertia", &ScrollRect::inertia);
    f.Field("decelerationRate", &ScrollRect::decelerationRate);
    f.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    f.Property("horizontalScrollbar", &ScrollRect::horizontalScrollbarHandle, &ScrollRect::SetHorizontalScrollbar);
    f.Property("verticalScrollbar", &ScrollRect::verticalScrollbarHandle, &ScrollRect::SetVerticalScrollbar);)

void KeepScrollbarType(); // Scrollbar.cpp

// A reference to this function makes a linker take this object file, and through the call
// Scrollbar.cpp's, from a static library; unreferenced ones may be left out.
void KeepScrollTypes() { KeepScrollbarType(); }

} // namespace engine
