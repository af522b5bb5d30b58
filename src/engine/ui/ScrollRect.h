#pragma once
// A scroll view: `content` (a rect child of `viewport`, or of this object when there is no viewport)
// moves inside the view rect by drags, the scroll wheel, scrollbars and code.
//   - A drag moves the content by the pointer's movement in the view's local space. Past the edges
//     an Elastic view follows less and less (RubberDelta); a Clamped one stops at them.
//   - After every frame's updates (LateUpdate) a released Elastic view springs back to its bounds
//     (SmoothDamp with `elasticity` as the smooth time), inertia carries the content on with its
//     velocity, which decays by `decelerationRate` per second and stops below 1 unit per second, and
//     Clamped keeps the content inside. Frame time is unscaled: a paused game still scrolls.
//   - While dragging, the velocity follows the content's movement per second.
//   - onValueChanged reports the normalized position whenever the content or the bounds moved.
// The content's bounds are those of its rect in the view's space (children outside it do not count);
// a content smaller than the view counts as the view's size, placed by its pivot.
//
// The handlers and LateUpdate are virtual and the drag state, bounds and helpers protected, so
// recycling lists and pagers can extend it. Main thread only.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/RectTransform.h"
#include "engine/physics/Bounds.h"
#include "engine/ui/EventData.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Scrollbar;

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    ScrollRect();
    ~ScrollRect() override;
    const char* TypeName() const override { return "ScrollRect"; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    Handle<RectTransform> content;
    Handle<RectTransform> viewport; // null: this object's own rect
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;

    // Moving a scrollbar scrolls the view and scrolling moves the bars.
    Scrollbar* horizontalScrollbar() const;
    void SetHorizontalScrollbar(Handle<Scrollbar> bar);
    Scrollbar* verticalScrollbar() const;
    void SetVerticalScrollbar(Handle<Scrollbar> bar);
    Handle<Scrollbar> horizontalScrollbarHandle() const { return mHorizontalScrollbar; }
    Handle<Scrollbar> verticalScrollbarHandle() const { return mVerticalScrollbar; }

    // Units per second the content moves with after a release.
    Vector2 velocity() const { return mVelocity; }
    void SetVelocity(Vector2 value) { mVelocity = value; }
    // Ends the coasting (and an elastic return's speed).
    void StopMovement();

    // Where the view is over the content on each axis: 0 at the left / bottom, 1 at the right / top
    // (a content no larger than the view: 0, or 1 when it sits beyond the view's start). Setting one
    // moves the content there at once and stops that axis's velocity.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 value);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float value);
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float value);

    // The normalized position after every movement.
    UIEvent<Vector2> onValueChanged;

    RectTransform* viewRect() const;
    RectTransform* rectTransform() const;
    // Enabled on an active object and with a content.
    bool IsActive() const;

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

    // How far a drag of `overStretching` past an edge moves content in a view of `viewSize`.
    static float RubberDelta(float overStretching, float viewSize);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Recomputes the view's and the content's bounds, in the view's space.
    void UpdateBounds();
    // The content's bounds in the view's space, before the small-content adjustment.
    Bounds GetBounds() const;
    // The view's and the content's bounds as UpdateBounds finds them, without storing them.
    void ComputeBounds(Bounds& view, Bounds& content) const;
    // How far the content must move to be inside the bounds after moving by `delta` (zero when
    // Unrestricted, or on an axis that does not scroll).
    Vector2 CalculateOffset(Vector2 delta) const;
    // Moves the content on the axes that scroll; the others keep their value.
    virtual void SetContentAnchoredPosition(Vector2 position);
    // Runs the pending layout rebuilds, so the bounds are those of the laid-out content.
    void EnsureLayoutHasRebuilt();
    void UpdatePrevData();
    void UpdateScrollbars(Vector2 offset);
    void SetNormalizedPosition(float value, int axis);
    float NormalizedPositionOnAxis(int axis) const;
    // The pointer position in the view's local space; false when the pointer's ray misses its plane.
    bool PointerInView(const PointerEventData& eventData, Vector2& localPoint) const;

    Vector2 mContentStartPosition;    // the content's anchored position when the drag began
    Vector2 mPointerStartLocalCursor; // the pointer in the view's space when the drag began
    Bounds mViewBounds;
    Bounds mContentBounds;
    Vector2 mVelocity;
    bool bDragging = false;
    bool bScrolling = false; // a wheel scroll this frame: the elastic return is slower
    Vector2 mPrevPosition;
    Bounds mPrevViewBounds;
    Bounds mPrevContentBounds;
    bool bHasPrevData = false;

private:
    void Listen(Scrollbar* bar, int axis);
    void Unlisten(Scrollbar* bar, uint64_t& token);
    Handle<Scrollbar> mHorizontalScrollbar;
    Handle<Scrollbar> mVerticalScrollbar;
    uint64_t mHorizontalToken = 0;
    uint64_t mVerticalToken = 0;
};

} // namespace engine
