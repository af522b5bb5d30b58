/*
 * Keeps a UI rect's local position consistent with its anchors, pivot, size and anchored position.
 * Setters store their values and then rewrite the local position, after which RectChanged notifies
 * components and repositions child rects, so one change travels down the tree depth first. The
 * descent stops at a child that is not a RectTransform. In the other direction, OnLocalPositionSet
 * derives the anchored position from a position that was set directly.
 */
#include "engine/core/RectTransform.h"

#include "engine/core/GameObject.h"

namespace engine {

std::unique_ptr<Component> RectTransform::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<RectTransform>();
    copy->CopyLocalFrom(*this);
    return copy;
}

void RectTransform::CopyLocalFrom(const Transform& other) {
    Transform::CopyLocalFrom(other); // anchoredPosition follows the copied local position
    // A plain Transform as source leaves the anchors, pivot and size as they were.
    if (auto* r = dynamic_cast<const RectTransform*>(&other)) {
        mAnchorMin = r->mAnchorMin;
        mAnchorMax = r->mAnchorMax;
        mPivot = r->mPivot;
        mSizeDelta = r->mSizeDelta;
        mAnchoredPosition = r->mAnchoredPosition;
        // The anchor reference depends on this object's own parent, which may differ in size from
        // the source's parent, so the position is computed again here.
        UpdateLocalPosition();
    }
}

Rect RectTransform::ParentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

// Nothing is cached: each call climbs through the parent rects. Example for x: parent width 200,
// anchors 0.25 to 0.75 and sizeDelta 20 give 200 * 0.5 + 20 = 120, and pivot 0.5 puts the left
// edge at -60.
Rect RectTransform::rect() const {
    Vector2 parentSize = ParentRect().size();
    Vector2 size = Vector2::Scale(parentSize, mAnchorMax - mAnchorMin) + mSizeDelta;
    return {-mPivot.x * size.x, -mPivot.y * size.y, size.x, size.y};
}

// Example for x: a parent rect from -100 to 100 with anchors 0 to 1 and pivot 0.25 gives anchor
// 0.25, so the reference is -100 + 200 * 0.25 = -50.
Vector2 RectTransform::AnchorReference() const {
    Rect pr = ParentRect();
    Vector2 anchor = mAnchorMin + Vector2::Scale(mAnchorMax - mAnchorMin, mPivot);
    return pr.min() + Vector2::Scale(pr.size(), anchor);
}

void RectTransform::UpdateLocalPosition() {
    Vector2 p = AnchorReference() + mAnchoredPosition;
    WriteLocalPosition({p.x, p.y, localPosition().z});
    RectChanged();
}

void RectTransform::RectChanged() {
    Rect now = rect();
    if (!bHasLastRect || now != mLastRect) {
        // The new rect is stored before the notifications, so a handler that leads back here with
        // the same rect does not trigger them again. The first call notifies whatever the rect is.
        bHasLastRect = true;
        mLastRect = now;
        if (GameObject* go = gameObject(); go && !go->IsBeingDestroyed())
            for (size_t i = 0; i < go->componentCount(); ++i)
                ComponentEvents::OnRectTransformDimensionsChange(go->GetComponentAt(i));
    }
    // Children are placed against this rect, whose min corner moves with pivot and size.
    for (int i = 0; i < childCount(); ++i)
        if (auto* child = dynamic_cast<RectTransform*>(GetChild(i))) child->UpdateLocalPosition();
}

// The inverse of UpdateLocalPosition: with a reference of -50 and a local x of -20, the anchored x
// becomes 30.
void RectTransform::OnLocalPositionSet() { mAnchoredPosition = localPosition().xy() - AnchorReference(); }

void RectTransform::OnParentChanged(bool worldPositionStays) {
    if (worldPositionStays)
        RectChanged(); // anchoredPosition was re-derived from the kept position; the size may differ
    else
        UpdateLocalPosition();
}

void RectTransform::SetAnchorMin(Vector2 value) {
    mAnchorMin = value;
    UpdateLocalPosition();
}

void RectTransform::SetAnchorMax(Vector2 value) {
    mAnchorMax = value;
    UpdateLocalPosition();
}

void RectTransform::SetPivot(Vector2 value) {
    mPivot = value;
    UpdateLocalPosition();
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
    mAnchoredPosition = value;
    UpdateLocalPosition();
}

void RectTransform::SetAnchoredPosition3D(Vector3 value) {
    mAnchoredPosition = value.xy();
    Vector2 p = AnchorReference() + mAnchoredPosition;
    // Written here instead of through UpdateLocalPosition, which would keep the old z.
    WriteLocalPosition({p.x, p.y, value.z});
    RectChanged();
}

void RectTransform::SetSizeDelta(Vector2 value) {
    mSizeDelta = value;
    UpdateLocalPosition();
}

// With offsetMin = aP - sD * pivot and offsetMax = aP + sD * (1 - pivot):
// sD = offsetMax - offsetMin and aP = offsetMin + sD * pivot.
void RectTransform::SetOffsetMin(Vector2 value) {
    // Read before mSizeDelta changes, because offsetMax is computed from it. Example: pivot 0.5,
    // size 100, position 0 and a new min of -30 give size 80 and position 10, so the max stays at
    // 50.
    Vector2 max = offsetMax();
    mSizeDelta = max - value;
    mAnchoredPosition = value + Vector2::Scale(mSizeDelta, mPivot);
    UpdateLocalPosition();
}

void RectTransform::SetOffsetMax(Vector2 value) {
    Vector2 min = offsetMin();
    mSizeDelta = value - min;
    mAnchoredPosition = min + Vector2::Scale(mSizeDelta, mPivot);
    UpdateLocalPosition();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Vector2 parentSize = ParentRect().size();
    // Subtracts the part of the size the anchors already supply: for size 150 in a parent of 400
    // with anchors 0 to 0.5, sizeDelta is 150 - 200 = -50.
    mSizeDelta[i] = size - parentSize[i] * (mAnchorMax[i] - mAnchorMin[i]);
    UpdateLocalPosition();
}

// Both anchors land on the same edge, so the parent's size adds nothing and sizeDelta equals the
// size. Example: Top, inset 10, size 40 and pivot 0.5 give an anchored y of -10 - 20 = -30. The
// other axis is untouched.
void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool fromMax = edge == Edge::Top || edge == Edge::Right;
    float anchor = fromMax ? 1.0f : 0.0f;
    mAnchorMin[axis] = anchor;
    mAnchorMax[axis] = anchor;
    mSizeDelta[axis] = size;
    // The pivot sits `inset` plus its share of the size away from that edge.
    mAnchoredPosition[axis] = fromMax ? -inset - size * (1.0f - mPivot[axis]) : inset + size * mPivot[axis];
    UpdateLocalPosition();
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    GetLocalCorners(corners);
    const Matrix4x4& m = localToWorldMatrix();
    for (int i = 0; i < 4; ++i) corners[i] = m.MultiplyPoint3x4(corners[i]);
}

} // namespace engine
