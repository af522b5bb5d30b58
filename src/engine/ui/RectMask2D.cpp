/*
 * Works out which pixels a UI graphic may cover and whether a pointer falls inside them.
 * ClipRectOf climbs from the graphic towards the root canvas, turns each live mask's local rect
 * into pixels with PixelRectOf and narrows one running rect. IsVisibleAt builds the pixel matrix
 * for a camera and tests a point against that result. Nothing is cached, so moved or switched-off
 * masks count at the next call.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {
namespace {

bool IsLive(const Component* c) {
    return c && c->enabled() && !c->IsBeingDestroyed() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Rects that don't meet give zero size, not negative: x ranges 0..10 and 20..30 start at 20, and
// the end 10 is raised to 20. Further intersections keep it empty.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

} // namespace

std::unique_ptr<Component> RectMask2D::Clone(CloneContext& ctx) const {
    (void)ctx;
    // A setting added to the class must be copied here too, or clones get its default.
    auto copy = std::make_unique<RectMask2D>();
    copy->padding = padding;
    return copy;
}

Rect RectMask2D::canvasRect() const {
    const auto* rt = dynamic_cast<const RectTransform*>(transform());
    if (!rt) return {};
    const Rect r = rt->rect();
    // Padding moves each edge inwards: x from 0 to 100 with padding.x 10 and padding.z 20 gives 10
    // to 80.
    return Rect::MinMaxRect(r.xMin() + padding.x, r.yMin() + padding.y, r.xMax() - padding.z, r.yMax() - padding.w);
}

std::unique_ptr<Component> Mask::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<Mask>();
    copy->showMaskGraphic = showMaskGraphic;
    return copy;
}

Graphic* Mask::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }

bool Mask::MaskEnabled() const { return IsLive(this) && IsLive(graphic()); }

Rect UiClipping::PixelRectOf(const RectTransform& rect, const Rect& local, const Matrix4x4& worldToPixels) {
    const Matrix4x4 m = worldToPixels * rect.localToWorldMatrix();
    const Vector3 corners[4] = {{local.xMin(), local.yMin(), 0},
                                {local.xMin(), local.yMax(), 0},
                                {local.xMax(), local.yMax(), 0},
                                {local.xMax(), local.yMin(), 0}};
    // Starting from inverted infinities lets the first corner set all four bounds. All corners are
    // needed because rotation can make any of them the extreme.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vector3& c : corners) {
        const Vector3 p = m.MultiplyPoint(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

std::optional<Rect> UiClipping::ClipRectOf(const Graphic& graphic, const Matrix4x4& worldToPixels) {
    const Canvas* canvas = graphic.canvas();
    const Transform* stop = canvas ? canvas->rootCanvas()->transform() : nullptr;
    std::optional<Rect> clip;
    // The first rect is taken whole, which keeps "no clip" distinct from an empty clip that hides
    // everything.
    const auto add = [&](const Rect& r) { clip = clip ? Intersect(*clip, r) : r; };
    for (const Transform* t = graphic.transform(); t; t = t->parent()) {
        const GameObject* go = t->gameObject();
        const auto* rt = dynamic_cast<const RectTransform*>(t);
        if (go && rt) {
            if (const auto* r2 = go->GetComponent<RectMask2D>(); IsLive(r2))
                add(PixelRectOf(*rt, r2->canvasRect(), worldToPixels));
            if (const auto* mask = go->GetComponent<Mask>(); go != graphic.gameObject() && mask && mask->MaskEnabled())
                add(PixelRectOf(*rt, rt->rect(), worldToPixels));
        }
        // Tested after the masks, so those on the root canvas's own object still count.
        if (t == stop) break;
    }
    return clip;
}

bool UiClipping::IsVisibleAt(const Graphic& graphic, Vector2 screenPoint, Camera* eventCamera) {
    const Canvas* canvas = graphic.canvas();
    const Matrix4x4 toPixels = canvas ? Canvas::WorldToPixels(*canvas, eventCamera) : Matrix4x4::identity;
    const std::optional<Rect> clip = ClipRectOf(graphic, toPixels);
    if (!clip) return true;
    // Half-open on both axes, so an empty clip contains no point.
    return screenPoint.x >= clip->xMin() && screenPoint.x < clip->xMax() && screenPoint.y >= clip->yMin() &&
           screenPoint.y < clip->yMax();
}

} // namespace engine
