#include "engine/ui/Graphic.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiTypes.h"

namespace engine {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const {
    if (!bCanvasKnown || (mCanvas.Get() == nullptr)) {
        mCanvas = Handle<Canvas>(GetComponentInParent<Canvas>());
        bCanvasKnown = true;
    }
    return mCanvas.Get();
}

Material* Graphic::materialForRendering() const { return material.Get(); }

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}
void Graphic::SetVerticesDirty() { bVerticesDirty = true; }
void Graphic::SetMaterialDirty() { bMaterialDirty = true; }
void Graphic::SetLayoutDirty() {}

void Graphic::Rebuild() {
    if (!bVerticesDirty && color == mBuiltColor) return;
    mMesh.Clear();
    OnPopulateMesh(mMesh);
    mBuiltColor = color;
    bVerticesDirty = false;
}

bool Graphic::Raycast(Vector2 screenPoint, Camera* eventCamera) const {
    (void)screenPoint;
    (void)eventCamera;
    return true;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    UIVertex quad[4];
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    const Vector2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = {corners[i].x, corners[i].y, 0};
        quad[i].color = color;
        quad[i].uv0 = uvs[i];
    }
    vh.AddUIVertexQuad(quad);
}

void Graphic::OnEnable() { SetAllDirty(); }
void Graphic::OnDisable() {}
void Graphic::OnTransformParentChanged() {
    bCanvasKnown = false;
    SetAllDirty();
}
void Graphic::OnRectTransformDimensionsChange() { SetVerticesDirty(); }

void Graphic::CopyGraphicFields(Graphic& to) const {
    to.color = color;
    to.raycastTarget = raycastTarget;
    to.material = material;
}

std::unique_ptr<Component> RawImage::Clone(CloneContext& ctx) const {
    (void)ctx; // the texture and material are assets: the copy shows the same ones
    auto copy = std::make_unique<RawImage>();
    CopyGraphicFields(*copy);
    copy->maskable = maskable;
    copy->texture = texture;
    copy->uvRect = uvRect;
    return copy;
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    const Rect uv = uvRect;
    UIVertex quad[4];
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.y}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = {corners[i].x, corners[i].y, 0};
        quad[i].color = color;
        quad[i].uv0 = uvs[i];
    }
    vh.AddUIVertexQuad(quad);
}

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

std::unique_ptr<Component> Canvas::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<Canvas>();
    copy->renderMode = renderMode;
    copy->worldCamera = worldCamera;
    copy->planeDistance = planeDistance;
    copy->sortingOrder = sortingOrder;
    copy->overrideSorting = overrideSorting;
    copy->scaleFactor = scaleFactor;
    copy->referencePixelsPerUnit = referencePixelsPerUnit;
    return copy;
}

void Canvas::RemapReferences(const CloneContext& ctx) { worldCamera = Handle<Camera>(ctx.MapAs(worldCamera.Get())); }

void Canvas::OnEnable() {}
void Canvas::OnDisable() {}

std::unique_ptr<Component> CanvasGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<CanvasGroup>();
    copy->alpha = alpha;
    copy->interactable = interactable;
    copy->blocksRaycasts = blocksRaycasts;
    copy->ignoreParentGroups = ignoreParentGroups;
    return copy;
}

VASKOR_COMPONENT(RawImage, "RawImage", f.Field("color", &RawImage::color);
                 f.Field("raycastTarget", &RawImage::raycastTarget);
                 f.Field("material", &RawImage::material, "Material");
                 f.Field("texture", &RawImage::texture, "Texture2D");)

VASKOR_COMPONENT(Canvas, "Canvas", f.Field("sortingOrder", &Canvas::sortingOrder);)

void RegisterUiComponents() {
    KeepGraphicTypes();
    KeepEventTypes();
    KeepTextTypes();
    KeepLayoutTypes();
}

} // namespace engine
