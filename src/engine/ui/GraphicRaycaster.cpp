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

std::vector<BaseRaycaster*>& Enabled() {
    static auto* all = new std::vector<BaseRaycaster*>;
    return *all;
}

Canvas* EnabledCanvasOn(const GameObject* go) {
    for (Canvas* c : go->GetComponents<Canvas>())
        if (c->enabled()) return c;
    return nullptr;
}

// The topmost enabled canvas above `canvas` (or itself).
Canvas* RootOf(Canvas* canvas) {
    Canvas* root = canvas;
    for (Transform* t = canvas->transform()->parent(); t; t = t->parent())
        if (Canvas* c = EnabledCanvasOn(t->gameObject())) root = c;
    return root;
}

bool IsOverlay(Canvas* canvas) {
    const Canvas* root = RootOf(canvas);
    return root->renderMode == RenderMode::ScreenSpaceOverlay ||
           (root->renderMode == RenderMode::ScreenSpaceCamera && !root->worldCamera.Get());
}

int RenderOrderOf(Canvas* canvas) {
    Canvas* root = RootOf(canvas);
    return (canvas == root || canvas->overrideSorting) ? canvas->sortingOrder : root->sortingOrder;
}

// Whether the canvas groups on `go` and above let a ray stop at it.
bool GroupsBlockRaycasts(const GameObject* go) {
    for (const Transform* t = go->transform(); t; t = t->parent()) {
        for (CanvasGroup* group : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!group->blocksRaycasts) return false;
            if (group->ignoreParentGroups) return true;
        }
    }
    return true;
}

// The graphics `canvas` draws, in drawing order (parents before children, siblings in order);
// graphics under a nested canvas belong to that canvas.
void CollectGraphics(const Transform* t, const Canvas* canvas, std::vector<Graphic*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeSelf()) return;
    if (Canvas* own = EnabledCanvasOn(go); own && own != canvas) return;
    for (Graphic* g : go->GetComponents<Graphic>()) out.push_back(g);
    for (int i = 0; i < t->childCount(); ++i) CollectGraphics(t->GetChild(i), canvas, out);
}

} // namespace

BaseRaycaster::BaseRaycaster() = default;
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
    if (!c || IsOverlay(c)) return nullptr;
    Canvas* root = RootOf(c);
    if (Camera* cam = root->worldCamera.Get()) return cam;
    return Camera::main(); // a world canvas without its own camera is seen by the main one
}

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return (c && IsOverlay(c)) ? RenderOrderOf(c) : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const {
    // Overlay canvases of one sorting order draw by age: the later one is on top.
    Canvas* c = canvas();
    return (c && IsOverlay(c)) ? RootOf(c)->GetInstanceID() : INT_MIN;
}

void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled()) return;
    Camera* cam = eventCamera();
    const Vector2 pos = eventData.position;
    if (cam && !cam->pixelRect().Contains(pos)) return; // outside what the camera shows

    std::vector<Graphic*> graphics;
    CollectGraphics(c->transform(), c, graphics);

    const Ray ray = RectTransformUtility::ScreenPointToRay(cam, pos);
    struct Hit {
        Graphic* graphic;
        int depth;
        float distance;
        Vector3 world;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < graphics.size(); ++i) {
        Graphic* g = graphics[i];
        if (!g->isActiveAndEnabled() || !g->raycastTarget) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        Vector3 world;
        if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, pos, cam, world)) continue;
        if (!rt->rect().Contains(rt->InverseTransformPoint(world).xy())) continue;
        if (!GroupsBlockRaycasts(g->gameObject())) continue;
        if (!g->Raycast(pos, cam)) continue;
        const Vector3 forward = rt->forward();
        if (ignoreReversedGraphics && Vector3::Dot(ray.direction, forward) <= 0) continue;
        const float distance = cam ? Vector3::Dot(world - ray.origin, ray.direction) : 0.0f;
        hits.push_back({g, static_cast<int>(i), distance, world});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });

    const int order = RenderOrderOf(c);
    for (const Hit& h : hits) {
        RaycastResult r;
        r.gameObject = Handle<GameObject>(h.graphic->gameObject());
        r.module = this;
        r.distance = h.distance;
        r.index = static_cast<int>(results.size());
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
