#pragma once
// An image shows a sprite (overrideSprite wins while set) in its rect:
//   Simple  the sprite stretched over the rect (preserveAspect fits it inside, centred)
//   Sliced  nine-sliced by the sprite's border: corners keep their size (shrunk together when the
//           rect is too small for them), edges stretch along, the centre fills (unless !fillCenter)
//   Tiled   the sprite repeated from the bottom-left corner at its size in canvas units, the last
//           row and column cut; a bordered sprite tiles only its centre between sliced edges
//   Filled  part of the sprite shown by fillAmount (0..1; values outside count as the nearest end):
//           Horizontal / Vertical from fillOrigin (0 left/bottom, 1 right/top); Radial90 about a
//           corner (fillOrigin 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right), Radial180
//           about an edge's middle (0 bottom, 1 left, 2 top, 3 right), Radial360 about the centre
//           starting at an edge (0 bottom, 1 right, 2 top, 3 left), clockwise or not
// Without a sprite it is a plain rectangle of `color`. Its preferred size is the sprite's size in
// canvas units. Pointer rays hit it where the sprite's alpha is at least alphaHitTestMinimumThreshold
// (0: anywhere in the rect). Fields are plain: the mesh is rebuilt when one of them changed since the
// last build. Main thread only.
#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Image : public MaskableGraphic, public ILayoutElement {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    Image();
    ~Image() override;
    const char* TypeName() const override { return "Image"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    Handle<Sprite> sprite;
    Handle<Sprite> overrideSprite;
    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    float pixelsPerUnitMultiplier = 1;
    float alphaHitTestMinimumThreshold = 0;

    // The sprite drawn: overrideSprite, else sprite (null: none).
    Sprite* activeSprite() const;
    Texture* mainTexture() const override;
    // fillAmount held to 0..1.
    float clampedFillAmount() const;
    // Sprite pixels per canvas unit: the sprite's pixelsPerUnit over the canvas's
    // referencePixelsPerUnit (1 without a sprite or canvas).
    float pixelsPerUnit() const;
    // The same times pixelsPerUnitMultiplier (what sliced borders and tiles are sized by).
    float multipliedPixelsPerUnit() const;
    bool hasBorder() const;

    // Sizes the rect to the sprite's size in canvas units (nothing without a sprite).
    void SetNativeSize();

    // Layout: preferred sizes are the sprite's (0 without one); min 0, flexible -1.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }

    bool Raycast(Vector2 screenPoint, Camera* eventCamera) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    bool MeshInputsChanged() const override;
    void RememberMeshInputs() override;

private:
    void GenerateSimple(VertexHelper& vh, bool preserve) const;
    void GenerateSliced(VertexHelper& vh) const;
    void GenerateTiled(VertexHelper& vh) const;
    void GenerateFilled(VertexHelper& vh) const;
    // The rect the sprite covers (the rect, or the aspect-kept part of it).
    Rect DrawingRect(bool preserve) const;
    // The sprite's uv rect in its texture, and the same inside its border.
    Rect OuterUV() const;
    Rect InnerUV() const;
    // Border in canvas units, shrunk to fit `size` when the sides do not fit together.
    Vector4 AdjustedBorder(Vector2 size) const;

    struct Inputs {
        const Sprite* sprite = nullptr;
        Type type = Type::Simple;
        bool preserveAspect = false, fillCenter = true, fillClockwise = true;
        FillMethod fillMethod = FillMethod::Radial360;
        int fillOrigin = 0;
        float fillAmount = 1, pixelsPerUnitMultiplier = 1;
        bool operator==(const Inputs&) const = default;
    };
    Inputs CurrentInputs() const;
    Inputs mBuilt;
    const Sprite* mLayoutSprite = nullptr; // the sprite the layout last saw

    bool LayoutInputsChanged() const override { return activeSprite() != mLayoutSprite; }
    void RememberLayoutInputs() override { mLayoutSprite = activeSprite(); }
};

// The image control's sprite setter for the asset layer (AssetHelper.SetImage): sets `sprite` on
// `image` when it is an Image and the object is a sprite or null.
bool SetImageSprite(Component* image, Object* sprite);

} // namespace engine
