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
#include <memory>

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

    // Rebuilds the mesh now if it is dirty (the canvases call it once per frame before drawing).
    void Rebuild();
    // The mesh of the last rebuild, in the graphic's local space.
    const VertexHelper& mesh() const { return mMesh; }

    // Whether a pointer at screenPoint seen through eventCamera (null: overlay canvas) hits this
    // graphic, beyond being inside its rect (images may test their sprite's alpha). True by default.
    virtual bool Raycast(Vector2 screenPoint, Camera* eventCamera) const;

    // Multiplies the alpha of what it draws; a canvas group's alpha is applied on top.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // Every live graphic under `canvas`, in drawing order (what the raycaster and the renderer walk).
    static std::vector<Graphic*> GraphicsOf(const Canvas* canvas);

protected:
    // Builds the mesh over the rect; the base fills the rect with one quad of `color`.
    virtual void OnPopulateMesh(VertexHelper& vh);
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnRectTransformDimensionsChange() override;

    void CopyGraphicFields(Graphic& to) const;

private:
    friend class CanvasRenderList;
    VertexHelper mMesh;
    Color mBuiltColor{-1, -1, -1, -1};
    bool bVerticesDirty = true;
    bool bMaterialDirty = true;
    int mDepth = -1;
    mutable Handle<Canvas> mCanvas;
    mutable bool bCanvasKnown = false;
};

// A graphic that masks and clips: RectMask2D parents clip it to their rects, and `maskable` says
// whether it takes part.
class MaskableGraphic : public Graphic {
public:
    const char* TypeName() const override { return "MaskableGraphic"; }
    bool maskable = true;
};

class RawImage : public MaskableGraphic {
public:
    const char* TypeName() const override { return "RawImage"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    Texture* mainTexture() const override { return texture.Get(); }

    Handle<Texture> texture;
    Rect uvRect{0, 0, 1, 1};

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

// Keeps the by-name registration of the UI types in programs that meet them only in templates.
void RegisterUiComponents();

} // namespace engine
