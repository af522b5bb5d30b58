#include "engine/render/SpriteRenderer.h"

#include "engine/core/ComponentRegistry.h"

namespace engine {
namespace {

std::vector<SpriteRenderer*>& Renderers() {
    static auto* all = new std::vector<SpriteRenderer*>;
    return *all;
}

} // namespace

SpriteRenderer::SpriteRenderer() { Renderers().push_back(this); }

SpriteRenderer::~SpriteRenderer() { std::erase(Renderers(), this); }

const std::vector<SpriteRenderer*>& SpriteRenderer::All() { return Renderers(); }

std::unique_ptr<Component> SpriteRenderer::Clone(CloneContext& ctx) const {
    (void)ctx; // the sprite and material are assets: the copy shows the same ones
    auto copy = std::make_unique<SpriteRenderer>();
    copy->sprite = sprite;
    copy->color = color;
    copy->sortingOrder = sortingOrder;
    copy->flipX = flipX;
    copy->flipY = flipY;
    copy->material = material;
    return copy;
}

VASKOR_COMPONENT(SpriteRenderer, "SpriteRenderer", f.Field("sprite", &SpriteRenderer::sprite, "Sprite");
                 f.Field("color", &SpriteRenderer::color); f.Field("sortingOrder", &SpriteRenderer::sortingOrder);
                 f.Field("flipX", &SpriteRenderer::flipX); f.Field("flipY", &SpriteRenderer::flipY);
                 f.Field("material", &SpriteRenderer::material, "Material");)

// The declaration above runs when this file's static objects are made; naming this function from
// start-up (through RegisterRenderComponents) is what keeps the file in a program linked from the
// static library.
void KeepSpriteRendererType() {}

} // namespace engine
