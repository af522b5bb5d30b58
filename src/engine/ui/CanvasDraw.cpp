/*
 * Turns canvases into draw calls. RebuildUi brings layouts and meshes up to date for the frame,
 * and DrawCanvas gathers one canvas's graphics in hierarchy order and submits them one by one with
 * their tint, group alpha, texture and clip rectangle. The vertex list and the override material
 * behind those draws are shared by all DrawCanvas calls and refilled for each graphic. JoinUiReset
 * registers the reset that drops the material, and the next draw makes a new one.
 */
#include "engine/ui/CanvasDraw.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectMask2D.h"

namespace engine {

void ResetGraphicState();
void ResetCanvasState();

namespace {

bool IsLive(const Component* c) {
    return c->enabled() && !c->IsBeingDestroyed() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

// Graphics drawn with a canvas: its own and those of nested canvases that sort with it, in
// hierarchy order.
void CollectDrawn(const Transform* t, const Canvas* canvas, std::vector<Graphic*>& out) {
    const GameObject* go = t->gameObject();
    if (!go || !go->activeInHierarchy()) return;
    // The canvas being drawn is exempt, or a nested one with overrideSorting would stop at its own
    // root. A disabled canvas does not end the walk, so its graphics go with the canvas above.
    if (const auto* own = go->GetComponent<Canvas>();
        own && own != canvas && own->enabled() && !own->IsBeingDestroyed() && own->overrideSorting)
        return; // drawn as a layer of its own
    for (size_t i = 0; i < go->componentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(go->GetComponentAt(i)); g && IsLive(g)) out.push_back(g);
    // A parent's graphics go in before its children's, so children and later siblings draw over
    // them.
    for (int i = 0; i < t->childCount(); ++i) CollectDrawn(t->GetChild(i), canvas, out);
}

// A mask whose graphic stays hidden still clips its children.
bool HiddenByMask(const Graphic& g) {
    const auto* mask = g.gameObject()->GetComponent<Mask>();
    return mask && mask->MaskEnabled() && !mask->showMaskGraphic && mask->graphic() == &g;
}

struct DrawBuffers {
    std::vector<VertexInput> vertices;
    std::unique_ptr<Material> overrides;
};

DrawBuffers& Buffers() {
    static auto* buffers = new DrawBuffers;
    // Checked on each call rather than once, because ResetUi drops the material while the buffers
    // themselves live on.
    if (!buffers->overrides) buffers->overrides = std::make_unique<Material>(std::string(), "UIProperties");
    return *buffers;
}

} // namespace

// Scales first, then moves to the centre: with x = 100 and width = 800, -1 becomes 500 - 400 = 100
// and 1 becomes 900.
Matrix4x4 NdcToPixels(Rect viewport) {
    return Matrix4x4::Translate({viewport.x + viewport.width * 0.5f, viewport.y + viewport.height * 0.5f, 0}) *
           Matrix4x4::Scale({viewport.width * 0.5f, viewport.height * 0.5f, 1});
}

void RebuildUi() {
    // This must come before RebuildMarked, so that layouts whose inputs changed are marked in time
    // for this frame. Meshes come last because they depend on the sizes the layouts set.
    for (Graphic* g : Graphic::AllGraphics()) g->CheckLayoutInputs();
    LayoutRebuilder::RebuildMarked();
    // Handles: a rebuild may make or destroy graphics (a text making its images).
    std::vector<Handle<Graphic>> graphics(Graphic::AllGraphics().begin(), Graphic::AllGraphics().end());
    for (const Handle<Graphic>& h : graphics) {
        Graphic* g = h.Get();
        if (!g || !IsLive(g)) continue;
        g->StepCrossFade();
        g->Rebuild();
    }
}

void DrawCanvas(Canvas& canvas, RenderTexture* target, Rect viewport, Camera* camera) {
    std::vector<Graphic*> drawn;
    CollectDrawn(canvas.transform(), &canvas, drawn);
    if (drawn.empty()) return;

    MeshDraw draw;
    draw.target = target;
    draw.viewport = viewport;
    Matrix4x4 worldToPixels;
    if (camera) {
        draw.view = camera->worldToCameraMatrix();
        draw.projection = camera->projectionMatrix();
        // Applied right to left: view, projection, then pixels. It serves only the clip
        // rectangles, which are in pixels.
        worldToPixels = NdcToPixels(viewport) * draw.projection * draw.view;
    } else {
        // Overlay canvases are placed in pixels: their world space is the target's pixels.
        draw.projection = Matrix4x4::Ortho(viewport.x, viewport.xMax(), viewport.y, viewport.yMax(), -100000, 100000);
    }

    static const int mainTex = Shader::PropertyToID("_MainTex");
    DrawBuffers& buffers = Buffers();
    for (Graphic* g : drawn) {
        g->Rebuild(); // drawn outside the frame loop (a camera rendered at once): meshes still fit
        const VertexHelper& mesh = g->mesh();
        if (mesh.currentIndexCount() == 0 || HiddenByMask(*g)) continue;
        const Color tint = g->crossFadeColor();
        // Group alpha and cross-fade alpha multiply: groups of 0.5 and 0.5 with a fade of 0.8 give
        // 0.2, which then scales each vertex's own alpha.
        const float alpha = CanvasGroup::AlphaOf(g->gameObject()) * tint.a;
        if (alpha <= 0) continue; // nothing would show

        buffers.vertices.resize(mesh.vertices().size());
        for (size_t i = 0; i < mesh.vertices().size(); ++i) {
            const UIVertex& v = mesh.vertices()[i];
            VertexInput& in = buffers.vertices[i];
            in.position = v.position;
            in.uv = v.uv0;
            in.uv1 = v.uv1;
            in.color = {v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * alpha};
        }
        draw.model = g->transform()->localToWorldMatrix();
        draw.material = g->materialForRendering();
        buffers.overrides->SetTexture(mainTex, g->mainTexture());
        draw.overrides = buffers.overrides.get();
        // The same draw struct serves every graphic, so a scissor left from the previous one would
        // clip this one too.
        draw.hasScissor = false;
        if (const auto* m = dynamic_cast<const MaskableGraphic*>(g); m && m->maskable) {
            if (std::optional<Rect> clip = UiClipping::ClipRectOf(*g, worldToPixels)) {
                draw.hasScissor = true;
                draw.scissor = *clip;
            }
        }
        // The next graphic overwrites the vertices and the override texture, so DrawMesh must be
        // done with both when it returns.
        Graphics::DrawMesh(draw, buffers.vertices, mesh.indices());
    }
}

namespace {
void ResetUi() {
    ResetCanvasState();
    ResetGraphicState();
    Buffers().overrides.reset();
}
} // namespace

void JoinUiReset() {
    static bool joined = false;
    if (joined) return;
    // The flag is never cleared, so the registration is made once and outlasts resets.
    joined = true;
    Subsystems::Register({"ui", &ResetUi});
}

} // namespace engine
