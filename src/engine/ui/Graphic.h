#pragma once
// The UI's drawable elements. A graphic sits on an object with a rect transform below a canvas; it has
// a colour, a material (none: the default UI material "UI/Default") and says whether pointer rays stop
// at it (raycastTarget). It builds its mesh in OnPopulateMesh over its rect; the mesh is rebuilt only
// when something marked it dirty (SetVerticesDirty), once per frame before the canvases draw, and
// the layout is redone only after SetLayoutDirty. Graphics draw in hierarchy order under their canvas
// (a later sibling over an earlier one); `depth` is that order, which also decides which of two
// overlapping graphics a pointer hits.
//
// A raw image shows any texture (an image file, or a render target such as a camera's) through a
// rectangle of it in 0..1 texture space.
//
// They are set in scenes and templates under their type names. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Camera;
class Canvas;
void RebuildUi();

class Graphic : public Component {
public:
    Graphic();
    ~Graphic() override;
    const char* TypeName() const override { return "Graphic"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }

    // The colour every vertex is tinted with. A plain field: the mesh is rebuilt when it differs
    // from the colour of the last build, so setting it needs no dirty marking.
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    Handle<Material> material; // null: the default UI material

    // The material drawn with: `material`, else the default UI material.
    Material* materialForRendering() const;
    // The one default UI material ("UI/Default"), made on first use and dropped by Engine::Reset.
    static Material* defaultMaterial();
    // The texture bound as "_MainTex" (null: white).
    virtual Texture* mainTexture() const { return nullptr; }

    RectTransform* rectTransform() const;
    // The nearest enabled canvas on this object or its parents (cached; re-found when the hierarchy
    // changes). Null when there is none: such a graphic is neither drawn nor hit.
    Canvas* canvas() const;
    // Order among the graphics of its canvas in drawing order (0 first); -1 when not drawn.
    int depth() const { return mDepth; }

    // Marks what needs rebuilding before the next draw.
    virtual void SetAllDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual void SetLayoutDirty();
    bool verticesDirty() const { return bVerticesDirty; }

    // Rebuilds the mesh now if it is dirty, or its colour or other mesh inputs changed since the last
    // build (the canvases call it once per frame before drawing).
    void Rebuild();
    // Meshes built so far (how often Rebuild did work).
    int rebuildCount() const { return mRebuildCount; }
    // Marks the layout dirty when inputs the layout reads changed since the last look (the canvases
    // call it before the layout rebuild).
    void CheckLayoutInputs();
    // The mesh of the last rebuild, in the graphic's local space.
    const VertexHelper& mesh() const { return mMesh; }

    // Whether a pointer at screenPoint seen through eventCamera (null: overlay canvas) hits this
    // graphic, beyond being inside its rect: false where a RectMask2D or Mask above clips it away;
    // images also test their sprite's alpha.
    virtual bool Raycast(Vector2 screenPoint, Camera* eventCamera) const;

    // Tints what it draws towards `target` over `duration` seconds (game time, or real time with
    // ignoreTimeScale), one step per frame; useAlpha: the alpha fades too, else it stays. A duration
    // of 0 or less sets it at once. The tint multiplies the vertex colours at draw time, as a canvas
    // group's alpha does; `color` is left alone.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // The tint of the cross-fades (white when none ran).
    Color crossFadeColor() const { return mFadeColor; }

    // Every live graphic of `canvas` (not those under a nested canvas), in drawing order: the
    // hierarchy depth-first, children in order. Sets their depth(). What the raycaster walks.
    static std::vector<Graphic*> GraphicsOf(const Canvas* canvas);
    // Every graphic made and not yet destroyed (for the canvases' rebuild pass).
    static const std::vector<Graphic*>& AllGraphics();
    // Forgets cached canvases of every graphic (a canvas came, went, or was enabled or disabled).
    static void InvalidateCanvasCaches();

protected:
    // Builds the mesh over the rect; the base fills the rect with one quad of `color`.
    virtual void OnPopulateMesh(VertexHelper& vh);
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnRectTransformDimensionsChange() override;

    void CopyGraphicFields(Graphic& to) const;
    // For subclasses whose fields are plain: whether a field the mesh depends on changed since the
    // last build, and remembering them at a build.
    virtual bool MeshInputsChanged() const { return false; }
    virtual void RememberMeshInputs() {}
    // Same, for what the layout reads (sizes).
    virtual bool LayoutInputsChanged() const { return false; }
    virtual void RememberLayoutInputs() {}

private:
    friend void RebuildUi();
    void StepCrossFade();
    struct Fade {
        Color from, to;
        float duration = 0, elapsed = 0;
        bool ignoreTimeScale = false, active = false;
        int lastFrame = -1;
    };
    Fade mFade;
    Color mFadeColor{1, 1, 1, 1};
    int mRebuildCount = 0;
    VertexHelper mMesh;
    Color mBuiltColor{-1, -1, -1, -1};
    bool bVerticesDirty = true;
    bool bMaterialDirty = true;
    int mDepth = -1;
    mutable Handle<Canvas> mCanvas;
    mutable bool bCanvasKnown = false;
    mutable uint64_t mCanvasKnownEpoch = 0;
};

// A graphic that masks and clips: RectMask2D parents clip it to their rects, and `maskable` says
// whether it takes part.
class MaskableGraphic : public Graphic {
public:
    const char* TypeName() const override { return "MaskableGraphic"; }
    bool maskable = true;

protected:
    void CopyMaskableFields(MaskableGraphic& to) const {
        CopyGraphicFields(to);
        to.maskable = maskable;
    }
};

class RawImage : public MaskableGraphic {
public:
    const char* TypeName() const override { return "RawImage"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    Texture* mainTexture() const override { return texture.Get(); }

    Handle<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    // uvRect as (x, y, width, height): how scenes and templates give it.
    Vector4 GetUvRectAsVector() const;
    void SetUvRectFromVector(Vector4 v);

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    bool MeshInputsChanged() const override;
    void RememberMeshInputs() override;

private:
    Rect mBuiltUvRect{0, 0, 1, 1};
};

// Keeps the by-name registration of the UI types in programs that meet them only in templates.
void RegisterUiComponents();

} // namespace engine
