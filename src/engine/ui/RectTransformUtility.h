#pragma once
// Conversions between screen pixels and UI rects. A camera of null stands for an overlay canvas: one
// world unit of such a canvas is one screen pixel, so a screen point is the world point (x, y) and the
// ray through it runs straight along +z. Otherwise the ray starts at the camera and passes through the
// pixel. Screen points are pixels, origin bottom-left. Main thread only.
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/core/RectTransform.h"
#include "engine/physics/Bounds.h"

namespace engine {

class Camera;

class RectTransformUtility {
public:
    // The ray a pointer at screenPoint casts: the camera's, or from (x, y, -100) along +z without one.
    static Ray ScreenPointToRay(const Camera* camera, Vector2 screenPoint);
    // Where that ray meets the plane of the rect, in world space. False when the ray runs parallel
    // to the plane or meets it only behind its start (the out value is then left alone).
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                                   Vector3& worldPoint);
    // The same point in the rect's local space (its x and y; the plane is the rect's z = 0).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                                   Vector2& localPoint);
    // Whether the pointer's ray meets the rect inside its bounds (lower edges in, upper edges out).
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* camera);
    // The pixel a world point shows at: through the camera, or its (x, y) without one.
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 worldPoint);

    // The box, in `root`'s local space, around the rects of `child` and everything below it
    // (inactive objects too). A zero box at the origin when there is no rect under child.
    static Bounds CalculateRelativeRectTransformBounds(const Transform* root, const Transform* child);
    static Bounds CalculateRelativeRectTransformBounds(const Transform* trans) {
        return CalculateRelativeRectTransformBounds(trans, trans);
    }

    // Mirrors the rect on an axis (0 = x, 1 = y). With keepPositioning it mirrors about its pivot,
    // which stays where it is (only the pivot flips); otherwise it mirrors within the parent's rect
    // (anchors and anchored position flip too). `recursive` mirrors the rect children within theirs.
    static void FlipLayoutOnAxis(RectTransform* rect, int axis, bool keepPositioning, bool recursive);
    // Swaps x and y of pivot and size, and without keepPositioning of anchors and anchored position.
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
};

} // namespace engine
