/*
 * Casts a screen point as a ray, cuts the ray with a rect's plane and tests the hit against the
 * rect; it also measures rect trees and mirrors or transposes layouts. The pointer queries are
 * stacked: containment asks for the local point, which asks for the world point, which asks for
 * the ray, and a miss comes back up as false. No state is kept between calls. The flips write
 * straight to the rects they are given.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace engine {

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, Vector2 screenPoint) {
    if (camera) return camera->ScreenPointToRay(screenPoint.ToVector3());
    // Overlay canvases sit at z = 0 in pixel units; start well in front so any z offset is met.
    return Ray({screenPoint.x, screenPoint.y, -100.0f}, Vector3::forward);
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector3& worldPoint) {
    if (!rect) return false;
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    const Vector3 normal = rect->rotation() * Vector3::back;
    const float facing = Vector3::Dot(ray.direction, normal);
    if (std::fabs(facing) < 1e-6f) return false; // the ray runs along the plane
    // Solves dot(origin + d * direction - position, normal) = 0 for d. The normal's sign cancels
    // out, so a rect seen from behind is hit too. Overlay example: from z = -100 along +z to an
    // unrotated rect at z = 5, facing is -1 and the dot product -105, so d = 105 and the hit lies
    // at z = 5.
    const float distance = Vector3::Dot(rect->position() - ray.origin, normal) / facing;
    if (distance < 0) return false; // the plane lies behind the ray's start
    worldPoint = ray.GetPoint(distance);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector2& localPoint) {
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    localPoint = rect->InverseTransformPoint(world).xy();
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                                        const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    return rect->rect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 worldPoint) {
    if (!camera) return worldPoint.xy();
    return camera->WorldToScreenPoint(worldPoint).xy();
}

namespace {

// Walks the tree depth first, sharing one `any` flag and one min/max pair across the recursion.
// The first corner found seeds both extremes, so the origin does not get into the box unless a
// rect reaches it. A plain Transform adds no corners, but its children are still visited.
void EncapsulateRects(const Transform* t, const Matrix4x4& toRoot, bool& any, Vector3& vmin, Vector3& vmax) {
    if (const auto* rt = dynamic_cast<const RectTransform*>(t)) {
        Vector3 corners[4];
        rt->GetWorldCorners(corners);
        for (const Vector3& c : corners) {
            const Vector3 p = toRoot.MultiplyPoint3x4(c);
            vmin = any ? Vector3::Min(vmin, p) : p;
            vmax = any ? Vector3::Max(vmax, p) : p;
            any = true;
        }
    }
    for (int i = 0; i < t->childCount(); ++i) EncapsulateRects(t->GetChild(i), toRoot, any, vmin, vmax);
}

} // namespace

Bounds RectTransformUtility::CalculateRelativeRectTransformBounds(const Transform* root, const Transform* child) {
    if (!root || !child) return Bounds{};
    bool any = false;
    Vector3 vmin, vmax;
    EncapsulateRects(child, root->worldToLocalMatrix(), any, vmin, vmax);
    if (!any) return Bounds{};
    Bounds b;
    b.SetMinMax(vmin, vmax);
    return b;
}

void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int axis, bool keepPositioning, bool recursive) {
    if (!rect || axis < 0 || axis > 1) return;
    if (recursive) {
        // A child that is not a RectTransform casts to null and returns at the check above, so
        // rects below it are not flipped.
        for (int i = 0; i < rect->childCount(); ++i)
            FlipLayoutOnAxis(dynamic_cast<RectTransform*>(rect->GetChild(i)), axis, false, true);
    }
    Vector2 pivot = rect->pivot();
    pivot[axis] = 1.0f - pivot[axis];
    rect->SetPivot(pivot);
    if (keepPositioning) return;
    // Read before the anchors change and written back last, so the negated value stands whatever
    // the anchor setters do to it.
    Vector2 anchored = rect->anchoredPosition();
    anchored[axis] = -anchored[axis];
    Vector2 anchorMin = rect->anchorMin();
    Vector2 anchorMax = rect->anchorMax();
    // The old minimum is kept because the next line overwrites it. Anchors 0.1 to 0.4 become 0.6
    // to 0.9, so min stays below max.
    const float oldMin = anchorMin[axis];
    anchorMin[axis] = 1.0f - anchorMax[axis];
    anchorMax[axis] = 1.0f - oldMin;
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
    rect->SetAnchoredPosition(anchored);
}

void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive) {
    if (!rect) return;
    if (recursive) {
        for (int i = 0; i < rect->childCount(); ++i)
            FlipLayoutAxes(dynamic_cast<RectTransform*>(rect->GetChild(i)), false, true);
    }
    auto swap = [](Vector2 v) { return Vector2{v.y, v.x}; };
    rect->SetPivot(swap(rect->pivot()));
    rect->SetSizeDelta(swap(rect->sizeDelta()));
    if (keepPositioning) return;
    rect->SetAnchorMin(swap(rect->anchorMin()));
    rect->SetAnchorMax(swap(rect->anchorMax()));
    rect->SetAnchoredPosition(swap(rect->anchoredPosition()));
}

} // namespace engine
