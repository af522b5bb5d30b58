#pragma once
// Shows a sprite on its object: which sprite, tinted by which colour, in which order against other
// renderers, mirrored or not, and with which material (none: the default sprite material). Set in
// scenes and templates under the type name "SpriteRenderer". Holds its sprite and material weakly;
// as declared asset fields they count as in use while the renderer lives. Cameras draw it as a
// textured quad in world space (engine/render/Camera.h).
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer();
    ~SpriteRenderer() override;
    const char* TypeName() const override { return "SpriteRenderer"; }
    bool AllowMultiple() const override { return false; }

    Handle<Sprite> sprite;
    Color color{1, 1, 1, 1}; // opaque white: the sprite as it is
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;
    Handle<Material> material;

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // Every sprite renderer that exists (enabled or not, on any object), oldest first.
    static const std::vector<SpriteRenderer*>& All();
};

// Keeps the by-name registration in programs that only ever meet the type in scenes and templates;
// RegisterRenderAssets calls it. Again is harmless.
void RegisterRenderComponents();

} // namespace engine
