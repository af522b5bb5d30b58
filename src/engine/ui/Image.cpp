/*
 * Turns an image's sprite, rect and drawing type into quads and triangle fans, answers its natural
 * size, and tests pointer hits against the sprite's alpha. A rebuild is asked for when the current
 * inputs differ from those remembered at the last build; OnPopulateMesh then picks one generator
 * by type. The generators share the helpers for the drawing rect, the scaled borders and the
 * texture rectangles. Raycast uses the same helpers to go the other way, from a point to a texel,
 * so a change to the layout of the mesh has to be matched there. The end of the code lists the
 * fields of the UI components by name for scenes and templates.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/UiTypes.h"

namespace engine {
namespace {

// More tiles than this make the tiles bigger instead (each is a quad of four vertices).
constexpr int kMaxTiles = 16000;

// The point at fraction t of the rect, not clamped. For a rect at (10, 20) of size 100 by 50, t
// (0.5, 1) gives (60, 70). It serves positions and texture coordinates alike.
Vector2 Lerp2(const Rect& r, Vector2 t) { return {r.x + r.width * t.x, r.y + r.height * t.y}; }

// Corners go bottom-left, top-left, top-right, bottom-right when p0 is the lower corner. Indices
// count from the vertices already present, so many quads can go into one mesh.
void AddQuad(VertexHelper& vh, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color color) {
    const int start = vh.currentVertCount();
    vh.AddVert({p0.x, p0.y, 0}, color, {uv0.x, uv0.y});
    vh.AddVert({p0.x, p1.y, 0}, color, {uv0.x, uv1.y});
    vh.AddVert({p1.x, p1.y, 0}, color, {uv1.x, uv1.y});
    vh.AddVert({p1.x, p0.y, 0}, color, {uv1.x, uv0.y});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

// A fan of points given in the rect's 0..1 space: positions and uvs follow the same fractions.
void AddFan(VertexHelper& vh, const std::vector<Vector2>& points, const Rect& rect, const Rect& uv, Color color) {
    // An empty quarter from AddQuarter ends here and adds nothing.
    if (points.size() < 3) return;
    const int start = vh.currentVertCount();
    for (Vector2 p : points) {
        const Vector2 pos = Lerp2(rect, p), tex = Lerp2(uv, p);
        vh.AddVert({pos.x, pos.y, 0}, color, tex);
    }
    // Every triangle shares point 0, so the outline must be convex or at least fully visible from
    // that point. Four points give the triangles (0, 1, 2) and (0, 2, 3).
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) vh.AddTriangle(start, start + i, start + i + 1);
}

// The order is counter-clockwise in quarter turns: index d + 1 is the next edge of the quarter
// that starts at d. AddQuarter and the tables in GenerateFilled depend on it.
const Vector2 kDirections[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}; // +x, +y, -x, -y

// Radial fills are made of quarters: from a pivot, the region between two edge directions of the
// fill's square, swept from one towards the other by `amount` of the right angle. Angles are measured
// in the quarter's own 0..1 space, so half a quarter reaches its far corner whatever its shape.
void AddQuarter(std::vector<Vector2>& out, Vector2 pivot, int direction, float amount, bool clockwise) {
    out.clear();
    if (amount <= 0) return;
    // The vector from the pivot to the side of the unit square in direction d. Masking with 3
    // wraps the index, so 4 means +x again. From pivot (0.5, 0), direction 0 gives (0.5, 0) and
    // direction 1 gives (0, 1).
    const auto extent = [&](int d) {
        const Vector2 dir = kDirections[d & 3];
        const float len = dir.x > 0 ? 1 - pivot.x : dir.x < 0 ? pivot.x : dir.y > 0 ? 1 - pivot.y : pivot.y;
        return Vector2{dir.x * len, dir.y * len};
    };
    const Vector2 e1 = extent(direction), e2 = extent(direction + 1);
    // Counter-clockwise sweeps from e1 towards e2; clockwise from e2 towards e1.
    const Vector2 a = clockwise ? e2 : e1, b = clockwise ? e1 : e2;
    // Quarter coordinates: s runs along the edge the sweep starts from, t along the edge it ends
    // at, and (1, 1) is the far corner.
    const auto at = [&](float s, float t) { return Vector2{pivot.x + a.x * s + b.x * t, pivot.y + a.y * s + b.y * t}; };
    out.push_back(at(0, 0));
    out.push_back(at(1, 0));
    if (amount >= 1) {
        out.push_back(at(1, 1));
        out.push_back(at(0, 1));
        return;
    }
    // Up to half, the sweep line leaves through the side at s = 1: amount 0.25 is 22.5 degrees, so
    // the last point is (1, 0.414). Past half it leaves through t = 1, and the far corner has to
    // be added before it: amount 0.75 gives (1, 1), then (0.414, 1). A full quarter is handled
    // above, without the tangent.
    const float angle = amount * Mathf::PI * 0.5f;
    if (amount <= 0.5f) {
        out.push_back(at(1, std::tan(angle)));
    } else {
        out.push_back(at(1, 1));
        out.push_back(at(std::tan(Mathf::PI * 0.5f - angle), 1));
    }
}

} // namespace

Image::Image() = default;
Image::~Image() = default;

// A field added to the image must be added here too, or copies fall back to its default. The
// remembered build inputs are not copied: a new graphic starts with dirty vertices and builds its
// own mesh.
std::unique_ptr<Component> Image::Clone(CloneContext& ctx) const {
    (void)ctx; // sprites and materials are assets: the copy shows the same ones
    auto copy = std::make_unique<Image>();
    CopyMaskableFields(*copy);
    copy->sprite = sprite;
    copy->overrideSprite = overrideSprite;
    copy->type = type;
    copy->preserveAspect = preserveAspect;
    copy->fillCenter = fillCenter;
    copy->fillMethod = fillMethod;
    copy->fillOrigin = fillOrigin;
    copy->fillAmount = fillAmount;
    copy->fillClockwise = fillClockwise;
    copy->pixelsPerUnitMultiplier = pixelsPerUnitMultiplier;
    copy->alphaHitTestMinimumThreshold = alphaHitTestMinimumThreshold;
    return copy;
}

// The override wins while its handle yields a sprite; otherwise the plain sprite shows. Size, mesh
// and hit test all go through here, so they agree on which sprite is meant.
Sprite* Image::activeSprite() const {
    Sprite* s = overrideSprite.Get();
    return s ? s : sprite.Get();
}

Texture* Image::mainTexture() const {
    const Sprite* s = activeSprite();
    return s ? s->texture() : nullptr;
}

// NaN needs its own test because std::clamp would pass it through, and a NaN never equals itself
// when the inputs are compared.
float Image::clampedFillAmount() const { return std::isnan(fillAmount) ? 0 : std::clamp(fillAmount, 0.0f, 1.0f); }

// Sprite pixels per canvas unit, the divisor from sprite pixels to local units. A sprite at 200
// under a canvas reference of 100 gives 2, so 64 pixels become 32 units. Without a canvas, or with
// a reference of 0 or less, 100 stands in.
float Image::pixelsPerUnit() const {
    const Sprite* s = activeSprite();
    if (!s) return 1;
    const Canvas* c = canvas();
    const float reference = c && c->referencePixelsPerUnit > 0 ? c->referencePixelsPerUnit : 100;
    return s->pixelsPerUnit() / reference;
}

float Image::multipliedPixelsPerUnit() const {
    // The lower limit keeps the border and tile sizes, which are divided by this, from dividing by
    // zero or changing sign through the multiplier. NaN fails the comparison and gets 0.01 as
    // well.
    const float m = pixelsPerUnitMultiplier > 0.01f ? pixelsPerUnitMultiplier : 0.01f;
    return pixelsPerUnit() * m;
}

bool Image::hasBorder() const {
    const Sprite* s = activeSprite();
    return s && s->border().sqrMagnitude() > 0;
}

// The natural size uses the plain pixelsPerUnit; the multiplier affects only borders and tiles.
// Without a sprite it is 0.
float Image::preferredWidth() const {
    const Sprite* s = activeSprite();
    return s ? s->rect().width / pixelsPerUnit() : 0;
}

float Image::preferredHeight() const {
    const Sprite* s = activeSprite();
    return s ? s->rect().height / pixelsPerUnit() : 0;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!activeSprite() || !rt) return;
    // The anchors are brought together first, so that the size delta is the whole size and not an
    // addition to a stretched span.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({preferredWidth(), preferredHeight()});
    SetAllDirty();
}

// What MeshInputsChanged compares, so a new field that shapes the mesh belongs here. The effective
// values are taken: a fillAmount going from 1.2 to 1.5 is no change, nor is a new sprite hidden
// behind the override. The colour is left out because Graphic watches it itself, and the alpha
// threshold because it matters only to Raycast.
Image::Inputs Image::CurrentInputs() const {
    return {activeSprite(),         type,       preserveAspect, fillCenter,
            fillClockwise,          fillMethod, fillOrigin,     clampedFillAmount(),
            pixelsPerUnitMultiplier};
}

bool Image::MeshInputsChanged() const { return !(CurrentInputs() == mBuilt); }
void Image::RememberMeshInputs() { mBuilt = CurrentInputs(); }

// The sprite's whole area in 0..1 texture space. A 32 by 32 area at (64, 0) in a 128 by 64 texture
// gives (0.5, 0, 0.25, 0.5). Without a usable texture the full range is returned, which also
// avoids dividing by a zero size.
Rect Image::OuterUV() const {
    const Sprite* s = activeSprite();
    const Texture* t = s ? s->texture() : nullptr;
    if (!t || t->width() <= 0 || t->height() <= 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const Rect& r = s->textureRect();
    return {r.x / w, r.y / h, r.width / w, r.height / h};
}

Rect Image::InnerUV() const {
    const Sprite* s = activeSprite();
    const Texture* t = s ? s->texture() : nullptr;
    if (!t || t->width() <= 0 || t->height() <= 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const Rect& r = s->textureRect();
    const Vector4 b = s->border();
    // Borders are left, bottom, right, top in x, y, z, w. An area 32 wide at 0 with borders of 8,
    // in a texture 128 wide, spans 0.0625 to 0.1875.
    return Rect::MinMaxRect((r.x + b.x) / w, (r.y + b.y) / h, (r.xMax() - b.z) / w, (r.yMax() - b.w) / h);
}

Vector4 Image::AdjustedBorder(Vector2 size) const {
    const Sprite* s = activeSprite();
    if (!s) return {};
    const float ppu = multipliedPixelsPerUnit();
    Vector4 b = s->border();
    b = {b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu};
    // Sides that do not fit together share what there is in their proportion.
    const float horizontal = b.x + b.z, vertical = b.y + b.w;
    // Left 30 and right 10 in a width of 20 give k = 0.5, so 15 and 5. A negative size counts as 0
    // and shrinks the borders to nothing, and the second test keeps a sprite without borders from
    // dividing by zero.
    if (horizontal > size.x && horizontal > 0) {
        const float k = std::max(size.x, 0.0f) / horizontal;
        b.x *= k;
        b.z *= k;
    }
    if (vertical > size.y && vertical > 0) {
        const float k = std::max(size.y, 0.0f) / vertical;
        b.y *= k;
        b.w *= k;
    }
    return b;
}

Rect Image::DrawingRect(bool preserve) const {
    const RectTransform* rt = rectTransform();
    if (!rt) return {};
    Rect r = rt->rect();
    const Sprite* s = activeSprite();
    // The heights are divisors below, so a flat sprite or rect gets the full rect instead.
    if (!preserve || !s || s->rect().height <= 0 || r.height <= 0) return r;
    const float spriteAspect = s->rect().width / s->rect().height;
    const float rectAspect = r.width / r.height;
    const Vector2 pivot = rt->pivot();
    // The sprite is relatively wider, so the width stays and the height shrinks. A 200 by 100
    // sprite in a 100 by 100 rect gets height 50; with pivot.y 0.5 the bottom moves up by 25.
    // Sharing the spare room by the pivot keeps the pivot point in place; the other branch does
    // the same across.
    if (spriteAspect > rectAspect) {
        const float h = r.width / spriteAspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    } else {
        const float w = r.height * spriteAspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    }
    return r;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    if (!rectTransform()) return;
    // Without a sprite the type does not matter: even a filled image is the base's full quad.
    if (!activeSprite()) {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    switch (type) {
    case Type::Simple: GenerateSimple(vh, preserveAspect); break;
    case Type::Sliced:
        // Without borders there is nothing to slice, and the quad covers the whole rect:
        // preserveAspect is ignored for this type either way.
        if (hasBorder())
            GenerateSliced(vh);
        else
            GenerateSimple(vh, false);
        break;
    case Type::Tiled: GenerateTiled(vh); break;
    case Type::Filled: GenerateFilled(vh); break;
    }
}

void Image::GenerateSimple(VertexHelper& vh, bool preserve) const {
    const Rect r = DrawingRect(preserve), uv = OuterUV();
    AddQuad(vh, r.min(), r.max(), uv.min(), uv.max(), color);
}

void Image::GenerateSliced(VertexHelper& vh) const {
    const Rect r = DrawingRect(false), outer = OuterUV(), inner = InnerUV();
    const Vector4 b = AdjustedBorder(r.size());
    // Four grid lines per axis make the nine cells, and the same index in us and vs is the
    // matching line in the texture. A rect from 0 to 100 with borders 10 and 20 gives 0, 10, 80,
    // 100. Corners keep their size, the sides stretch along one axis and the centre along both.
    const float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
    const float us[4] = {outer.xMin(), inner.xMin(), inner.xMax(), outer.xMax()};
    const float vs[4] = {outer.yMin(), inner.yMin(), inner.yMax(), outer.yMax()};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter && x == 1 && y == 1) continue;
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
        }
}

void Image::GenerateTiled(VertexHelper& vh) const {
    // Not null here: OnPopulateMesh has already turned away an image without a sprite.
    const Sprite* s = activeSprite();
    const Rect r = DrawingRect(false);
    const Rect outer = OuterUV(), inner = InnerUV();
    const float ppu = multipliedPixelsPerUnit();
    const Vector4 b = hasBorder() ? AdjustedBorder(r.size()) : Vector4{};
    // The centre part of the sprite repeats inside the borders.
    const Rect uv = hasBorder() ? inner : outer;
    // The border in sprite pixels, unlike b, which is in local units and may have been shrunk to
    // fit. A sprite 64 wide with borders of 8 at 2 pixels per unit gives tiles 24 wide.
    const Vector4 pb = s->border();
    float tileW = (s->rect().width - pb.x - pb.z) / ppu, tileH = (s->rect().height - pb.y - pb.w) / ppu;
    const Rect area = Rect::MinMaxRect(r.xMin() + b.x, r.yMin() + b.y, r.xMax() - b.z, r.yMax() - b.w);
    // Borders that use up the whole sprite leave no tile size; one tile then spans the area, and
    // the loops below still advance.
    if (tileW <= 0) tileW = area.width;
    if (tileH <= 0) tileH = area.height;
    if (area.width > 0 && area.height > 0 && tileW > 0 && tileH > 0) {
        // Captures the tile size by reference, so each call counts with the current size. Cut
        // tiles count as whole ones.
        const auto tiles = [&] { return std::ceil(area.width / tileW) * std::ceil(area.height / tileH); };
        if (tiles() > kMaxTiles) {
            // The count falls with the square of the scale: 64000 tiles are 4 times too many, so
            // both sides double.
            const float k = std::sqrt(tiles() / kMaxTiles);
            tileW *= k;
            tileH *= k;
            // The cut last row and column may still tip it over.
            while (tiles() > kMaxTiles) {
                tileW *= 1.01f;
                tileH *= 1.01f;
            }
        }
        // The small margin in the loop conditions keeps rounding from adding a sliver of a tile at
        // the far end.
        if (fillCenter)
            for (float y0 = area.yMin(); y0 < area.yMax() - 1e-4f; y0 += tileH) {
                const float y1 = std::min(y0 + tileH, area.yMax());
                const float v1 = uv.yMin() + uv.height * (y1 - y0) / tileH;
                for (float x0 = area.xMin(); x0 < area.xMax() - 1e-4f; x0 += tileW) {
                    // The last tile is cut, not squeezed, and its texture range is cut in the same
                    // share. Tiles of 40 over 100 units run 0 to 40, 40 to 80 and 80 to 100, the
                    // last showing half of the sprite's centre.
                    const float x1 = std::min(x0 + tileW, area.xMax());
                    const float u1 = uv.xMin() + uv.width * (x1 - x0) / tileW;
                    AddQuad(vh, {x0, y0}, {x1, y1}, uv.min(), {u1, v1}, color);
                }
            }
    }
    if (!hasBorder()) return;
    // The border around it as for a sliced image (edges stretched along).
    const float xs[4] = {r.xMin(), area.xMin(), area.xMax(), r.xMax()};
    const float ys[4] = {r.yMin(), area.yMin(), area.yMax(), r.yMax()};
    const float us[4] = {outer.xMin(), inner.xMin(), inner.xMax(), outer.xMax()};
    const float vs[4] = {outer.yMin(), inner.yMin(), inner.yMax(), outer.yMax()};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // The centre belongs to the tile loop above, or stays open when fillCenter is off.
            if (x == 1 && y == 1) continue;
            // A side without a border has two equal grid lines; its empty cells are left out.
            if (xs[x + 1] <= xs[x] || ys[y + 1] <= ys[y]) continue;
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
        }
}

void Image::GenerateFilled(VertexHelper& vh) const {
    const float amount = clampedFillAmount();
    if (amount <= 0) return;
    const Rect r = DrawingRect(preserveAspect), uv = OuterUV();
    const int origin = fillOrigin;
    switch (fillMethod) {
    case FillMethod::Horizontal:
    case FillMethod::Vertical: {
        // Position and texture are cut at the same fractions, so the picture is uncovered rather
        // than squeezed. Amount 0.25 from origin 1 covers 0.75 to 1. Any origin other than 1
        // counts as 0.
        const bool horizontal = fillMethod == FillMethod::Horizontal;
        // Origin 0 fills from the left (bottom), 1 from the right (top).
        const float from = origin == 1 ? 1 - amount : 0, to = origin == 1 ? 1 : amount;
        const Vector2 t0 = horizontal ? Vector2{from, 0} : Vector2{0, from};
        const Vector2 t1 = horizontal ? Vector2{to, 1} : Vector2{1, to};
        AddQuad(vh, Lerp2(r, t0), Lerp2(r, t1), Lerp2(uv, t0), Lerp2(uv, t1), color);
        return;
    }
    case FillMethod::Radial90:
    case FillMethod::Radial180:
    case FillMethod::Radial360: break;
    }
    // The pivot, the first quarter's direction (counter-clockwise order) and how many quarters.
    Vector2 pivot;
    int first = 0, quarters = 1;
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // origin -1 becomes 3, a valid index for the tables below.
    const int o = ((origin % 4) + 4) % 4;
    if (fillMethod == FillMethod::Radial90) {
        static const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}}; // bottom-left, top-left, ...
        // The direction from which a counter-clockwise quarter turn stays inside the square. The
        // top-left corner has 3, so its quarter runs from -y to +x.
        static const int lows[4] = {0, 3, 2, 1};
        pivot = corners[o];
        first = lows[o];
    } else if (fillMethod == FillMethod::Radial180) {
        static const Vector2 middles[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}}; // bottom, left, top, right
        // As for the corners, but the half turn from here covers two quarters: from the bottom it
        // goes +x, +y, -x.
        static const int lows[4] = {0, 3, 2, 1};
        pivot = middles[o];
        first = lows[o];
        quarters = 2;
    } else {
        // The direction the fill starts from. The turn is a full circle, so both senses begin at
        // the same edge.
        static const int starts[4] = {3, 0, 1, 2}; // bottom, right, top, left
        pivot = {0.5f, 0.5f};
        first = starts[o];
        quarters = 4;
    }
    std::vector<Vector2> fan;
    for (int k = 0; k < quarters; ++k) {
        // The share of quarter k, with quarters filled one after another. Amount 0.6 of four
        // quarters is 2.4, giving 1, 1, 0.4 and then 0, which ends the loop.
        const float part = std::clamp(amount * static_cast<float>(quarters) - static_cast<float>(k), 0.0f, 1.0f);
        if (part <= 0) break;
        // Clockwise fills walk the quarters backwards, each from its far edge.
        const int direction = fillClockwise ? first + quarters - 1 - k : first + k;
        // The direction may pass 3 and is wrapped inside. A clockwise full circle from the bottom
        // starts with 3 + 4 - 1 - 0 = 6, which is 2: the quarter between -x and -y, swept from -y.
        // Each quarter is a fan of its own, because a fill of more than half a turn is not convex.
        AddQuarter(fan, pivot, direction, part, fillClockwise);
        AddFan(vh, fan, r, uv, color);
    }
}

bool Image::Raycast(Vector2 screenPoint, Camera* eventCamera) const {
    if (!Graphic::Raycast(screenPoint, eventCamera)) return false;
    // At 0 or less the alpha does not matter and the base's answer stands; above 1 the image is
    // never hit.
    if (alphaHitTestMinimumThreshold <= 0) return true;
    if (alphaHitTestMinimumThreshold > 1) return false;
    const Sprite* s = activeSprite();
    const Texture* texture = s ? s->texture() : nullptr;
    const RectTransform* rt = rectTransform();
    const Canvas* c = canvas();
    // With no texels to ask, the image counts as solid.
    if (!texture || !rt || !c) return true;

    // The point in the image's local space: straight through the canvas for overlays, else where
    // the camera's ray meets the image's plane.
    Vector3 local;
    if (!eventCamera || c->effectiveRenderMode() == RenderMode::ScreenSpaceOverlay) {
        local = rt->InverseTransformPoint({screenPoint.x, screenPoint.y, 0});
    } else {
        const Ray ray = eventCamera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
        const Vector3 normal = rt->forward(), origin = rt->position();
        const float denom = Vector3::Dot(normal, ray.direction);
        // The ray runs along the image's plane, so there is no single crossing point to divide
        // for.
        if (std::fabs(denom) < 1e-8f) return false;
        const float t = Vector3::Dot(origin - ray.origin, normal) / denom;
        local = rt->InverseTransformPoint(ray.GetPoint(t));
    }
    // Must make the same choice as the mesh: only simple and filled images keep the sprite's
    // aspect.
    const Rect r = DrawingRect((type == Type::Simple || type == Type::Filled) && preserveAspect);
    if (r.width <= 0 || r.height <= 0) return false;
    const Rect outer = OuterUV(), inner = InnerUV();
    Vector2 uv;
    if (type == Type::Tiled && !hasBorder()) {
        // The tile under the point, from the rect's bottom-left corner.
        const float ppu = multipliedPixelsPerUnit();
        const float tw = s->rect().width / ppu, th = s->rect().height / ppu;
        // The fraction within one tile: 90 with tiles of 40 is 2.25, so 0.25. Using floor keeps
        // points below the corner in range too: -10 gives 0.75.
        const auto frac = [](float v, float size) { return size > 0 ? v / size - std::floor(v / size) : 0.0f; };
        uv = Lerp2(outer, {frac(local.x - r.x, tw), frac(local.y - r.y, th)});
    } else if ((type == Type::Sliced || type == Type::Tiled) && hasBorder()) {
        // Through the nine parts: borders keep their texels, the middle stretches.
        const Vector4 b = AdjustedBorder(r.size());
        const auto axis = [](float p, float lo, float hi, float bl, float br, float o0, float i0, float i1, float o1) {
            if (p < lo + bl) return bl > 0 ? o0 + (i0 - o0) * (p - lo) / bl : i0;
            if (p > hi - br) return br > 0 ? i1 + (o1 - i1) * (p - (hi - br)) / br : i1;
            const float mid = hi - br - (lo + bl);
            return mid > 0 ? i0 + (i1 - i0) * (p - lo - bl) / mid : i0;
        };
        uv = {axis(local.x, r.xMin(), r.xMax(), b.x, b.z, outer.xMin(), inner.xMin(), inner.xMax(), outer.xMax()),
              axis(local.y, r.yMin(), r.yMax(), b.y, b.w, outer.yMin(), inner.yMin(), inner.yMax(), outer.yMax())};
    } else {
        uv = Lerp2(outer, {(local.x - r.x) / r.width, (local.y - r.y) / r.height});
    }
    // An alpha equal to the threshold is a hit. Only the texture's alpha counts, not the image's
    // colour.
    return texture->Sample(uv.x, uv.y).a >= alphaHitTestMinimumThreshold;
}

bool SetImageSprite(Component* image, Object* sprite) {
    auto* target = dynamic_cast<Image*>(image);
    if (!target) return false;
    auto* s = dynamic_cast<Sprite*>(sprite);
    // A null sprite is allowed and clears the image; an object of another type is refused and
    // leaves it unchanged. Only the plain sprite is set, so an override keeps showing.
    if (sprite && !s) return false;
    target->sprite = Handle<Sprite>(s);
    return true;
}

namespace {
Vector4 RectToVector(const Rect& r) { return {r.x, r.y, r.width, r.height}; }
} // namespace

Vector4 RawImage::GetUvRectAsVector() const { return RectToVector(uvRect); }
// z and w are the width and height, not the far corner: (0.5, 0, 0.5, 1) is the right half.
void RawImage::SetUvRectFromVector(Vector4 v) { uvRect = {v.x, v.y, v.z, v.w}; }

// The graphic types' fields for scenes and templates.
#define VASKOR_GRAPHIC_FIELDS(T)                                                                                       \
    f.Field("color", &T::color);                                                                                       \
    f.Field("raycastTarget", &T::raycastTarget);                                                                       \
    f.Field("material", &T::material, "Material");                                                                     \
    f.Field("maskable", &T::maskable);

// The quoted names are the keys scenes and templates use, so renaming one breaks data that holds
// it. The shared list of graphic fields names maskable, so it fits only types that have that
// field.
VASKOR_COMPONENT(Image, "Image", VASKOR_GRAPHIC_FIELDS(Image) f.Field("sprite", &Image::sprite, "Sprite");
                 f.Field("overrideSprite", &Image::overrideSprite, "Sprite"); f.Enum("type", &Image::type,
                                                                                     {{"Simple", Image::Type::Simple},
                                                                                      {"Sliced", Image::Type::Sliced},
                                                                                      {"Tiled", Image::Type::Tiled},
                                                                                      {"Filled", Image::Type::Filled}});
                 f.Field("preserveAspect", &Image::preserveAspect); f.Field("fillCenter", &Image::fillCenter);
                 f.Enum("fillMethod", &Image::fillMethod,
                        {{"Horizontal", Image::FillMethod::Horizontal},
                         {"Vertical", Image::FillMethod::Vertical},
                         {"Radial90", Image::FillMethod::Radial90},
                         {"Radial180", Image::FillMethod::Radial180},
                         {"Radial360", Image::FillMethod::Radial360}});
                 f.Field("fillOrigin", &Image::fillOrigin); f.Field("fillAmount", &Image::fillAmount);
                 f.Field("fillClockwise", &Image::fillClockwise);
                 f.Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
                 f.Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);)

VASKOR_COMPONENT(RawImage, "RawImage",
                 VASKOR_GRAPHIC_FIELDS(RawImage) f.Field("texture", &RawImage::texture, "Texture2D");
                 f.Property("uvRect", &RawImage::GetUvRectAsVector, &RawImage::SetUvRectFromVector);)

VASKOR_COMPONENT(Canvas, "Canvas",
                 f.Enum("renderMode", &Canvas::renderMode,
                        {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                         {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                         {"WorldSpace", RenderMode::WorldSpace}});
                 f.Field("worldCamera", &Canvas::worldCamera); f.Field("planeDistance", &Canvas::planeDistance);
                 f.Field("sortingOrder", &Canvas::sortingOrder); f.Field("overrideSorting", &Canvas::overrideSorting);
                 f.Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit);)

VASKOR_COMPONENT(CanvasGroup, "CanvasGroup", f.Field("alpha", &CanvasGroup::alpha);
                 f.Field("interactable", &CanvasGroup::interactable);
                 f.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
                 f.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);)

VASKOR_COMPONENT(CanvasScaler, "CanvasScaler",
                 f.Enum("uiScaleMode", &CanvasScaler::uiScaleMode,
                        {{"ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize},
                         {"ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize},
                         {"ConstantPhysicalSize", CanvasScaler::ScaleMode::ConstantPhysicalSize}});
                 f.Field("scaleFactor", &CanvasScaler::scaleFactor);
                 f.Field("referenceResolution", &CanvasScaler::referenceResolution);
                 f.Enum("screenMatchMode", &CanvasScaler::screenMatchMode,
                        {{"MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight},
                         {"Expand", CanvasScaler::ScreenMatchMode::Expand},
                         {"Shrink", CanvasScaler::ScreenMatchMode::Shrink}});
                 f.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
                 f.Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);)

VASKOR_COMPONENT(RectMask2D, "RectMask2D", f.Field("padding", &RectMask2D::padding);)

VASKOR_COMPONENT(Mask, "Mask", f.Field("showMaskGraphic", &Mask::showMaskGraphic);)

void KeepGraphicTypes() {}

} // namespace engine
