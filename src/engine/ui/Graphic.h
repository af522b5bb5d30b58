#pragma once
// The UI's drawable elements as data: a graphic has a colour, a material (none: the default UI
// material) and says whether pointer rays stop at it; a raw image shows any texture (an image file,
// or a render target such as a camera's) through a rectangle of it in 0..1 texture space. A canvas
// marks the root of a UI tree; switching it off hides everything below it. They sit on objects with
// a rect transform, set in scenes and templates under their type names.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

class Graphic : public Component {
public:
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }

    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    Handle<Material> material;
};

class RawImage : public Graphic {
public:
    const char* TypeName() const override { return "RawImage"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    Handle<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
};

class Canvas : public Component {
public:
    const char* TypeName() const override { return "Canvas"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    int sortingOrder = 0;
};

// Keeps the by-name registration of these types in programs that meet them only in templates.
void RegisterUiComponents();

} // namespace engine
