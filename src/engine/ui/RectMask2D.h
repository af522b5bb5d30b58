#pragma once
// Clipping. A RectMask2D clips the maskable graphics below it to its rect (several nest: the common
// part). A Mask clips them to the rect of the graphic on its own object, which is drawn only when
// showMaskGraphic is on. Clipped-away parts neither draw nor take pointer rays. Main thread only.
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Graphic;
class RectTransform;

class RectMask2D : public Component {
public:
    const char* TypeName() const override { return "RectMask2D"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // Widens (negative) or narrows the clip rect: left, bottom, right, top in canvas units.
    Vector4 padding;

    // The rect clipped to, in this object's local space.
    Rect canvasRect() const;
};

class Mask : public Component {
public:
    const char* TypeName() const override { return "Mask"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    bool showMaskGraphic = true;
    // The graphic on this object that gives the mask's shape; null: it masks nothing.
    Graphic* graphic() const;
    // Whether it clips now (enabled, active, with a graphic).
    bool MaskEnabled() const;
};

// Where clips apply, in pixels of the image drawn into.
class UiClipping {
public:
    // The pixel rect a maskable graphic is clipped to: the common part of the rects of the enabled
    // RectMask2D and Mask components above it (its own object's Mask excluded, its own RectMask2D
    // included) up to its canvas's root, seen through `toPixels` (canvas world space to pixels of
    // the target). Empty optional: not clipped.
    static std::optional<Rect> ClipRectOf(const Graphic& graphic, const Matrix4x4& worldToPixels);
    // Whether a pointer at screenPoint (pixels) seen through eventCamera (null: overlay) lies inside
    // every clip above the graphic; true when there is none.
    static bool IsVisibleAt(const Graphic& graphic, Vector2 screenPoint, Camera* eventCamera);
    // The pixel rect (bounding box) of a rect transform's rect seen through worldToPixels.
    static Rect PixelRectOf(const RectTransform& rect, const Rect& local, const Matrix4x4& worldToPixels);
};

} // namespace engine
