/*
 * Keeps the list of enabled raycasters and finds the graphics of one canvas that lie under a
 * pointer. Raycasters enter the list when enabled and leave it when disabled or destroyed. A
 * raycast first rules out a canvas that cannot be seen at that position, then puts each graphic
 * through a chain of tests. The survivors are sorted by depth and appended to the caller's list,
 * which is not cleared here.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

// Allocated once and never freed, so a raycaster destroyed during program exit can still erase
// itself from it.
std::vector<BaseRaycaster*>& Enabled() {
    static auto* all = new std::vector<BaseRaycaster*>;
    return *all;
}

} // namespace

BaseRaycaster::BaseRaycaster() = default;
// Covers a raycaster destroyed while still listed; erasing one that is absent does nothing.
BaseRaycaster::~BaseRaycaster() { std::erase(Enabled(), this); }

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Enabled(); }

void BaseRaycaster::OnEnable() {
    EventSystem::JoinLoop();
    Enabled().push_back(this);
}

void BaseRaycaster::OnDisable() { std::erase(Enabled(), this); }

std::unique_ptr<Component> GraphicRaycaster::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<GraphicRaycaster>();
    copy->ignoreReversedGraphics = ignoreReversedGraphics;
    copy->blockingObjects = blockingObjects;
    return copy;
}

Canvas* GraphicRaycaster::canvas() const { return gameObject() ? GetComponent<Canvas>() : nullptr; }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

namespace {

bool IsOverlay(const Canvas* c) { return c && c->effectiveRenderMode() == RenderMode::ScreenSpaceOverlay; }

} // namespace

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return IsOverlay(c) ? c->renderOrder() : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const {
    // Where the root canvas comes in the drawing of root canvases: of one sorting order, the
    // later made draws on top.
    Canvas* c = canvas();
    if (!IsOverlay(c)) return INT_MIN;
    const std::vector<Canvas*> roots = Canvas::RootCanvases();
    // A later root gives a higher number, so the root at 2 goes before the one at 1. A root not
    // found would give the list's size.
    const auto it = std::find(roots.begin(), roots.end(), c->rootCanvas());
    return static_cast<int>(it - roots.begin());
}

void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled()) return;
    Camera* cam = eventCamera();
    // A canvas in the scene is seen only through a camera: with none there is nothing to hit.
    if (!cam && c->effectiveRenderMode() == RenderMode::WorldSpace) return;
    const Vector2 pos = eventData.position;
    if (cam && !cam->pixelRect().Contains(pos)) return; // outside what the camera shows

    const std::vector<Graphic*> graphics = Graphic::GraphicsOf(c);

    const Ray ray = RectTransformUtility::ScreenPointToRay(cam, pos);
    struct Hit {
        Graphic* graphic;
        int depth;
        float distance;
        Vector3 world;
    };
    std::vector<Hit> hits;
    for (Graphic* g : graphics) {
        if (!g->isActiveAndEnabled() || !g->raycastTarget) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        Vector3 world;
        if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, pos, cam, world)) continue;
        if (!rt->rect().Contains(rt->InverseTransformPoint(world).xy())) continue;
        if (!CanvasGroup::BlocksRaycasts(g->gameObject())) continue;
        if (!g->Raycast(pos, cam)) continue;
        const Vector3 forward = rt->forward();
        // Edge-on graphics, whose dot product is 0, are skipped along with those turned away.
        if (ignoreReversedGraphics && Vector3::Dot(ray.direction, forward) <= 0) continue;
        // Measured along the ray from its origin; without a camera every hit gets 0.
        const float distance = cam ? Vector3::Dot(world - ray.origin, ray.direction) : 0.0f;
        hits.push_back({g, g->depth(), distance, world});
    }
    // GraphicsOf has just set the depths read here; 2, 5, 3 come out as 5, 3, 2.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });

    const int order = c->renderOrder();
    for (const Hit& h : hits) {
        RaycastResult r;
        r.gameObject = Handle<GameObject>(h.graphic->gameObject());
        r.module = this;
        r.distance = h.distance;
        // Place among this raycaster's own hits, 0 for the topmost, whatever results already held.
        r.index = static_cast<int>(&h - hits.data());
        r.depth = h.depth;
        r.sortingLayer = 0;
        r.sortingOrder = order;
        r.worldPosition = h.world;
        r.worldNormal = -h.graphic->transform()->forward();
        r.screenPosition = pos;
        results.push_back(r);
    }
}

} // namespace engine
