#pragma once
// A UI rect: a transform whose position follows anchors in the parent's rect.
//
//   rect.size     = parentRect.size * (anchorMax - anchorMin) + sizeDelta
//   rect.position = -pivot * rect.size                       (local space, pivot at the origin)
//   localPosition.xy = parentRect.min + parentRect.size * lerp(anchorMin, anchorMax, pivot)
//                      + anchoredPosition
//
// parentRect is the parent RectTransform's rect; a parent without one counts as a zero rect at the
// origin. anchoredPosition is the stored value: when the parent's rect changes, the local position
// follows. Setting localPosition (or the world position) updates anchoredPosition. Main thread only.
#include "engine/core/Transform.h"

namespace engine {

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    RectTransform() = default;

    const char* TypeName() const override { return "RectTransform"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void CopyLocalFrom(const Transform& other) override;

    Vector2 anchorMin() const { return mAnchorMin; }
    void SetAnchorMin(Vector2 value);
    Vector2 anchorMax() const { return mAnchorMax; }
    void SetAnchorMax(Vector2 value);
    Vector2 pivot() const { return mPivot; }
    // anchoredPosition is kept, so the rect shifts around its new pivot.
    void SetPivot(Vector2 value);
    Vector2 anchoredPosition() const { return mAnchoredPosition; }
    void SetAnchoredPosition(Vector2 value);
    Vector3 anchoredPosition3D() const { return {mAnchoredPosition.x, mAnchoredPosition.y, localPosition().z}; }
    void SetAnchoredPosition3D(Vector3 value);
    Vector2 sizeDelta() const { return mSizeDelta; }
    void SetSizeDelta(Vector2 value);

    // The rect in local space.
    Rect rect() const;
    // Lower-left and upper-right corners relative to the anchors.
    Vector2 offsetMin() const { return mAnchoredPosition - Vector2::Scale(mSizeDelta, mPivot); }
    void SetOffsetMin(Vector2 value);
    Vector2 offsetMax() const { return mAnchoredPosition + Vector2::Scale(mSizeDelta, Vector2::one - mPivot); }
    void SetOffsetMax(Vector2 value);

    // Makes rect() this size on the axis with the current anchors (the pivot stays put).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the rect to one edge of the parent, `inset` from it and `size` long on that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // Corners in local / world space: bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;

    // The parent's rect, or a zero rect when the parent is not a RectTransform (or there is none).
    Rect ParentRect() const;

protected:
    void OnLocalPositionSet() override;
    void OnParentChanged(bool worldPositionStays) override;

private:
    // Where anchors and pivot put the origin in the parent's space, before anchoredPosition.
    Vector2 AnchorReference() const;
    // Re-derives the local position from anchoredPosition and passes the change down.
    void UpdateLocalPosition();
    // The rect may have changed: tell this object's components and re-place rect children.
    void RectChanged();

    Vector2 mAnchorMin{0.5f, 0.5f};
    Vector2 mAnchorMax{0.5f, 0.5f};
    Vector2 mPivot{0.5f, 0.5f};
    Vector2 mAnchoredPosition{0, 0};
    Vector2 mSizeDelta{100, 100};
    Rect mLastRect{};
    bool bHasLastRect = false;
};

} // namespace engine
