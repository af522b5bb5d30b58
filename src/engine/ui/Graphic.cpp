#include "engine/ui/Graphic.h"

#include "engine/core/ComponentRegistry.h"

namespace engine {

std::unique_ptr<Component> RawImage::Clone(CloneContext& ctx) const {
    (void)ctx; // the texture and material are assets: the copy shows the same ones
    auto copy = std::make_unique<RawImage>();
    copy->color = color;
    copy->raycastTarget = raycastTarget;
    copy->material = material;
    copy->texture = texture;
    copy->uvRect = uvRect;
    return copy;
}

std::unique_ptr<Component> Canvas::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<Canvas>();
    copy->sortingOrder = sortingOrder;
    return copy;
}

VASKOR_COMPONENT(RawImage, "RawImage", f.Field("color", &RawImage::color);
                 f.Field("raycastTarget", &RawImage::raycastTarget);
                 f.Field("material", &RawImage::material, "Material");
                 f.Field("texture", &RawImage::texture, "Texture2D");)

VASKOR_COMPONENT(Canvas, "Canvas", f.Field("sortingOrder", &Canvas::sortingOrder);)

void RegisterUiComponents() {}

} // namespace engine
