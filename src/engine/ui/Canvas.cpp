/*
 * Keeps a list of the canvases in existence and drives the UI from three render hooks. Before the
 * cameras, root canvases are scaled and fitted to their screen or camera view, then the UI is
 * rebuilt once; camera and world canvases are drawn from within a camera's rendering, and overlays
 * come last. Mode and camera are taken from the root canvas, so a nested canvas follows the one
 * above it. Canvas group queries answer by walking from an object up through its parents.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/CanvasDraw.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"

namespace engine {
namespace {

struct CanvasState {
    std::vector<Canvas*> canvases; // made order
    uint64_t nextSerial = 1;
    bool joined = false;
};

// The state is allocated once and never deleted, so a canvas destroyed during program exit can
// still take itself off the list.
CanvasState& State() {
    JoinUiReset();
    static auto* state = new CanvasState;
    return *state;
}

bool IsLive(const Component* c) {
    return c->enabled() && !c->IsBeingDestroyed() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Enabled canvases count as canvases; a disabled one leaves its graphics to the canvas above.
Canvas* EnabledCanvasOn(const Transform* t) {
    if (!t || !t->gameObject()) return nullptr;
    Canvas* c = t->gameObject()->GetComponent<Canvas>();
    return c && c->enabled() && !c->IsBeingDestroyed() ? c : nullptr;
}

// Equal orders fall back to the serial, so the canvas made first is drawn first and later ones
// cover it.
bool ByRenderOrder(const Canvas* a, const Canvas* b) {
    if (a->renderOrder() != b->renderOrder()) return a->renderOrder() < b->renderOrder();
    return a->serial() < b->serial();
}

// Places a root overlay or camera canvas over the screen (or the camera's view).
void FitRootRect(Canvas& canvas) {
    auto* rt = dynamic_cast<RectTransform*>(canvas.transform());
    if (!rt) return;
    const RenderMode mode = canvas.effectiveRenderMode();
    // A world space canvas keeps the rect its scene gave it.
    if (mode == RenderMode::WorldSpace) return;
    const float s = canvas.scaleFactor > 0 ? canvas.scaleFactor : 1;
    Camera* camera = mode == RenderMode::ScreenSpaceCamera ? canvas.worldCamera.Get() : nullptr;
    Vector2 pixels{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (camera) pixels = {static_cast<float>(camera->pixelWidth()), static_cast<float>(camera->pixelHeight())};
    // Size is in canvas units: 1920x1080 pixels at scaleFactor 1.5 give 1280x720, and the local
    // scale of 1.5 below brings that back to full pixels.
    const Vector2 size{pixels.x / s, pixels.y / s};

    // Setters run only on a difference, so a canvas that already fits is not written to again each
    // frame. Both anchors sit at one point so that sizeDelta is the whole size rather than an
    // addition to a stretched parent.
    if (rt->anchorMin() != Vector2{0, 0}) rt->SetAnchorMin({0, 0});
    if (rt->anchorMax() != Vector2{0, 0}) rt->SetAnchorMax({0, 0});
    if (rt->pivot() != Vector2{0.5f, 0.5f}) rt->SetPivot({0.5f, 0.5f});
    if (rt->sizeDelta() != size) rt->SetSizeDelta(size);

    if (!camera) {
        const Vector3 scale{s, s, s};
        if (rt->localScale() != scale) rt->SetLocalScale(scale);
        // The pivot is central, so the position is the middle of the screen: (960, 540) for
        // 1920x1080.
        const Vector3 centre{pixels.x * 0.5f, pixels.y * 0.5f, 0};
        if (rt->position() != centre) rt->SetPosition(centre);
        if (rt->rotation() != Quaternion::identity) rt->SetRotation(Quaternion::identity);
        return;
    }
    // planeDistance in front of the camera, facing it, one canvas unit = scaleFactor pixels there.
    const Transform* ct = camera->transform();
    const float d = canvas.planeDistance;
    // World height visible at distance d. With a 60 degree field of view and d = 100 it is about
    // 115.5, so a canvas 720 units high gets a scale of about 0.16.
    const float viewHeight = camera->orthographic ? 2 * camera->orthographicSize
                                                  : 2 * d * std::tan(camera->fieldOfView * Mathf::Deg2Rad * 0.5f);
    // A view with no height would make size.y zero, hence the fallback to 1.
    const float unit = pixels.y > 0 ? viewHeight / size.y : 1;
    const Vector3 scale{unit, unit, unit};
    if (rt->localScale() != scale) rt->SetLocalScale(scale);
    const Vector3 position = ct->position() + ct->forward() * d;
    if (rt->position() != position || rt->rotation() != ct->rotation())
        rt->SetPositionAndRotation(position, ct->rotation());
}

} // namespace

// The objects are gone by now: what is left is the loop membership.
void ResetCanvasState() { State().joined = false; }

Canvas::Canvas() {
    CanvasState& s = State();
    s.canvases.push_back(this);
    mSerial = s.nextSerial++;
    JoinLoop();
    Graphic::InvalidateCanvasCaches();
}

Canvas::~Canvas() {
    std::erase(State().canvases, this);
    Graphic::InvalidateCanvasCaches();
}

// The clone gets its own serial from the constructor, and it shares the source's camera until
// RemapReferences runs.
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

// Switching a canvas on or off, or moving it in the hierarchy, can change which canvas a graphic
// belongs to, so cached answers are dropped.
void Canvas::OnEnable() { Graphic::InvalidateCanvasCaches(); }
void Canvas::OnDisable() { Graphic::InvalidateCanvasCaches(); }
void Canvas::OnTransformParentChanged() { Graphic::InvalidateCanvasCaches(); }

// Walks to the very top instead of stopping at the first canvas found, so the highest enabled one
// wins. With none above, the canvas is its own root.
Canvas* Canvas::rootCanvas() const {
    const Canvas* top = this;
    for (const Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (Canvas* c = EnabledCanvasOn(t)) top = c;
    return const_cast<Canvas*>(top);
}

// Under a root of order 5, a nested canvas with sortingOrder 9 yields 5, or 9 once overrideSorting
// is set.
int Canvas::renderOrder() const {
    const Canvas* root = rootCanvas();
    return overrideSorting || root == this ? sortingOrder : root->sortingOrder;
}

// A camera canvas whose camera is unset or gone falls back to overlay, so callers that see
// ScreenSpaceCamera can count on the root having a camera.
RenderMode Canvas::effectiveRenderMode() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceCamera && !root->worldCamera.Get())
        return RenderMode::ScreenSpaceOverlay;
    return root->renderMode;
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    switch (effectiveRenderMode()) {
    case RenderMode::ScreenSpaceOverlay: return nullptr;
    case RenderMode::ScreenSpaceCamera: return root->worldCamera.Get();
    case RenderMode::WorldSpace: return root->worldCamera.Get() ? root->worldCamera.Get() : Camera::main();
    }
    return nullptr;
}

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : State().canvases)
        if (IsLive(c) && c->isRootCanvas()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), ByRenderOrder);
    return out;
}

// Nested canvases without overrideSorting are left out, so the draw hooks make no separate
// DrawCanvas call for them.
std::vector<Canvas*> Canvas::SortedCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : State().canvases)
        if (IsLive(c) && (c->overrideSorting || c->isRootCanvas())) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), ByRenderOrder);
    return out;
}

// The flag keeps the hooks from being added twice; after ResetCanvasState clears it, the next
// canvas constructed adds them again.
void Canvas::JoinLoop() {
    CanvasState& s = State();
    if (s.joined) return;
    s.joined = true;
    // Before the cameras (order 0): layouts and meshes are ready when anything draws. After them:
    // the overlays, over everything the cameras put on the screen.
    Loop::AddHook(LoopPhase::Render, &Canvas::UpdateCanvases, -100);
    Loop::AddHook(LoopPhase::Render, &Canvas::DrawOverlays, 100);
    Camera::SetAfterSpritesHook(&Canvas::DrawForCamera);
}

void Canvas::UpdateCanvases() {
    for (Canvas* root : RootCanvases()) {
        // The scaler goes first because FitRootRect divides by scaleFactor. The rebuild waits
        // until the roots have their final rects.
        if (auto* scaler = root->gameObject()->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
            scaler->Handle();
        FitRootRect(*root);
    }
    RebuildUi();
}

// Applied right to left: world to camera, projection, then pixels. Overlay canvases need no
// conversion, since FitRootRect already places them in pixel units.
Matrix4x4 Canvas::WorldToPixels(const Canvas& canvas, const Camera* camera) {
    if (!camera || canvas.effectiveRenderMode() == RenderMode::ScreenSpaceOverlay) return Matrix4x4::identity;
    return NdcToPixels(camera->pixelRect()) * camera->projectionMatrix() * camera->worldToCameraMatrix();
}

void Canvas::DrawOverlays() {
    if (!Camera::ScreenWanted()) return;
    RenderTexture* screen = RenderTexture::screen();
    const Rect whole{0, 0, static_cast<float>(screen->width()), static_cast<float>(screen->height())};
    for (Canvas* c : SortedCanvases())
        if (c->effectiveRenderMode() == RenderMode::ScreenSpaceOverlay) DrawCanvas(*c, screen, whole, nullptr);
}

void Canvas::DrawForCamera(Camera& camera, RenderTexture* target, Rect viewport) {
    for (Canvas* c : SortedCanvases()) {
        const RenderMode mode = c->effectiveRenderMode();
        // A camera canvas is matched by its root's camera and ignores the culling mask; a world
        // canvas is drawn by any camera whose mask has its layer's bit, e.g. bit value 32 for
        // layer 5.
        if (mode == RenderMode::ScreenSpaceCamera && c->rootCanvas()->worldCamera.Get() == &camera)
            DrawCanvas(*c, target, viewport, &camera);
        else if (mode == RenderMode::WorldSpace && (camera.cullingMask & (1 << c->gameObject()->layer())))
            DrawCanvas(*c, target, viewport, &camera);
    }
}

// Alphas multiply on the way up: 0.5 inside 0.8 gives 0.4. A group with ignoreParentGroups still
// applies its own alpha before the walk stops. Without groups, or for a null object, the result is
// 1.
float CanvasGroup::AlphaOf(const GameObject* go) {
    float alpha = 1;
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        const auto* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        alpha *= g->alpha;
        if (g->ignoreParentGroups) break;
    }
    return alpha;
}

// The nearest false ends the walk, and a group's own flag is tested before ignoreParentGroups cuts
// off the parents. Disabled groups are passed over, including their ignoreParentGroups.
bool CanvasGroup::BlocksRaycasts(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        const auto* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        if (!g->blocksRaycasts) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

// Same walk as BlocksRaycasts on the other flag: one enabled group that is not interactable
// switches off what lies beneath it, unless a group in between ignores its parents.
bool CanvasGroup::Interactable(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        const auto* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

std::unique_ptr<Component> CanvasGroup::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<CanvasGroup>();
    copy->alpha = alpha;
    copy->interactable = interactable;
    copy->blocksRaycasts = blocksRaycasts;
    copy->ignoreParentGroups = ignoreParentGroups;
    return copy;
}

} // namespace engine
