/*
 * Does the work that UI graphics share: finding their canvas, rebuilding their mesh and fading
 * their tint. SetVerticesDirty only raises a flag; Rebuild later checks it, compares fields with
 * the values of the last build and calls OnPopulateMesh when something differs. GraphicsOf walks a
 * canvas's tree and numbers what it finds, which gives each graphic its depth. RawImage, at the
 * end, overrides the mesh hooks to show a chosen part of a texture.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/CanvasDraw.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/UiTypes.h"

namespace engine {
namespace {

struct GraphicState {
    std::vector<Graphic*> graphics; // made order
    uint64_t canvasEpoch = 1;       // bumped when cached canvases may be stale
    std::unique_ptr<Material> defaultMaterial;
};

GraphicState& State() {
    JoinUiReset();
    static auto* state = new GraphicState;
    return *state;
}

bool IsLive(const Component* c) {
    return c->enabled() && !c->IsBeingDestroyed() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// The graphics of `canvas` in drawing order: depth-first from its object, children in order, not
// entering objects with a canvas of their own.
void Collect(const Transform* t, const Canvas* canvas, std::vector<Graphic*>& out) {
    const GameObject* go = t->gameObject();
    if (!go || !go->activeInHierarchy()) return;
    // A nested canvas takes its own subtree. One that is disabled or dying does not stop the walk,
    // matching canvas(), so its graphics fall to the canvas further up.
    if (const auto* own = go->GetComponent<Canvas>();
        own && own != canvas && own->enabled() && !own->IsBeingDestroyed())
        return;
    for (size_t i = 0; i < go->componentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(go->GetComponentAt(i)); g && IsLive(g)) out.push_back(g);
    for (int i = 0; i < t->childCount(); ++i) Collect(t->GetChild(i), canvas, out);
}

} // namespace

Graphic::Graphic() { State().graphics.push_back(this); }
Graphic::~Graphic() { std::erase(State().graphics, this); }

const std::vector<Graphic*>& Graphic::AllGraphics() { return State().graphics; }

void Graphic::InvalidateCanvasCaches() { ++State().canvasEpoch; }

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// Finds the nearest enabled canvas, from the graphic's own object upwards. The answer is cached,
// null included, until the parent changes or InvalidateCanvasCaches moves the epoch on, so
// enabling or disabling a canvas must be followed by that call to be noticed.
Canvas* Graphic::canvas() const {
    const uint64_t epoch = State().canvasEpoch;
    if (!bCanvasKnown || mCanvasKnownEpoch != epoch) {
        Canvas* found = nullptr;
        for (const Transform* t = transform(); t && !found; t = t->parent()) {
            Canvas* c = t->gameObject() ? t->gameObject()->GetComponent<Canvas>() : nullptr;
            if (c && c->enabled() && !c->IsBeingDestroyed()) found = c;
        }
        mCanvas = Handle<Canvas>(found);
        bCanvasKnown = true;
        mCanvasKnownEpoch = epoch;
    }
    return mCanvas.Get();
}

Material* Graphic::defaultMaterial() {
    GraphicState& s = State();
    if (!s.defaultMaterial)
        s.defaultMaterial = std::make_unique<Material>(std::string("UI/Default"), "Default UI Material");
    return s.defaultMaterial.get();
}

Material* Graphic::materialForRendering() const {
    Material* m = material.Get();
    return m ? m : defaultMaterial();
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}
void Graphic::SetVerticesDirty() { bVerticesDirty = true; }
void Graphic::SetMaterialDirty() { bMaterialDirty = true; }
void Graphic::SetLayoutDirty() {
    if (RectTransform* rt = rectTransform(); rt && gameObject() && !IsBeingDestroyed())
        LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void Graphic::CheckLayoutInputs() {
    if (!LayoutInputsChanged()) return;
    RememberLayoutInputs();
    SetLayoutDirty();
}

void Graphic::Rebuild() {
    // color is a plain field, so a write to it is found by comparing; subclasses report their own
    // fields through MeshInputsChanged. When nothing differs the old mesh stays.
    if (!bVerticesDirty && color == mBuiltColor && !MeshInputsChanged()) return;
    mMesh.Clear();
    OnPopulateMesh(mMesh);
    mBuiltColor = color;
    RememberMeshInputs();
    bVerticesDirty = false;
    bMaterialDirty = false;
    ++mRebuildCount;
}

bool Graphic::Raycast(Vector2 screenPoint, Camera* eventCamera) const {
    // What a mask above cuts away takes no pointer either.
    return UiClipping::IsVisibleAt(*this, screenPoint, eventCamera);
}

// Starts from the tint of this moment, so replacing a running fade causes no jump. Without
// useAlpha the alpha stays at its present value. A duration of zero or less applies the target at
// once, which also keeps StepCrossFade from dividing by zero.
void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (!useAlpha) target.a = mFadeColor.a;
    if (duration <= 0) {
        mFadeColor = target;
        mFade.active = false;
        return;
    }
    mFade = Fade{mFadeColor, target, duration, 0, ignoreTimeScale, true, Time::frameCount()};
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    Color target = mFadeColor;
    target.a = alpha;
    CrossFadeColor(target, duration, ignoreTimeScale, true);
}

// Moves only mFadeColor, which Rebuild does not compare, so a fade by itself causes no new mesh.
// Alpha going from 1 to 0 over 0.5 seconds, with 0.1 elapsed, has t 0.2 and alpha 0.8.
void Graphic::StepCrossFade() {
    // One step per frame, the first on the frame after the fade began.
    if (!mFade.active || mFade.lastFrame == Time::frameCount()) return;
    mFade.lastFrame = Time::frameCount();
    mFade.elapsed += mFade.ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float t = Mathf::Clamp01(mFade.elapsed / mFade.duration);
    const Color& a = mFade.from;
    const Color& b = mFade.to;
    mFadeColor = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    if (t >= 1) mFade.active = false;
}

// Numbers the graphics from 0 on each call, so a higher mDepth is drawn later: a panel with two
// child images gets 0, the children 1 and 2. A null canvas gives an empty list.
std::vector<Graphic*> Graphic::GraphicsOf(const Canvas* canvas) {
    std::vector<Graphic*> out;
    if (!canvas || !canvas->transform()) return out;
    Collect(canvas->transform(), canvas, out);
    for (size_t i = 0; i < out.size(); ++i) out[i]->mDepth = static_cast<int>(i);
    return out;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    UIVertex quad[4];
    // Clockwise from the bottom left; uvs has to keep the same order, or the picture would come
    // out turned or mirrored.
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
void Graphic::OnDisable() { mDepth = -1; }
void Graphic::OnTransformParentChanged() {
    bCanvasKnown = false;
    SetAllDirty();
}
void Graphic::OnRectTransformDimensionsChange() { SetVerticesDirty(); }

// Settings only: the mesh, fade, depth and cached canvas are left out, so a copy works out its
// own.
void Graphic::CopyGraphicFields(Graphic& to) const {
    to.color = color;
    to.raycastTarget = raycastTarget;
    to.material = material;
}

std::unique_ptr<Component> RawImage::Clone(CloneContext& ctx) const {
    (void)ctx; // the texture and material are assets: the copy shows the same ones
    auto copy = std::make_unique<RawImage>();
    CopyMaskableFields(*copy);
    copy->texture = texture;
    copy->uvRect = uvRect;
    return copy;
}

// The texture is not part of the mesh, so changing it alone needs no rebuild.
bool RawImage::MeshInputsChanged() const { return uvRect != mBuiltUvRect; }
void RawImage::RememberMeshInputs() { mBuiltUvRect = uvRect; }

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    const Rect uv = uvRect;
    UIVertex quad[4];
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    // With uvRect at x 0, y 0, width 0.5 and height 1, the left half of the texture is stretched
    // over the whole rect.
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.y}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = {corners[i].x, corners[i].y, 0};
        quad[i].color = color;
        quad[i].uv0 = uvs[i];
    }
    vh.AddUIVertexQuad(quad);
}

// The list of graphics and the epoch stay; defaultMaterial() makes a new material when next asked.
void ResetGraphicState() { State().defaultMaterial.reset(); }

void RegisterUiComponents() {
    KeepGraphicTypes();
    KeepEventTypes();
    KeepTextTypes();
    KeepLayoutTypes();
}

} // namespace engine
