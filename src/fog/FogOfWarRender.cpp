// Placeholder rendering of the fog component: the renderer replaces this file. Until then the fog
// texture is used unblurred and nothing is drawn.
#include "fog/FogOfWar.h"

namespace FoW {

engine::Texture* FogOfWar::Apply(engine::Texture* fogtexture, Vector2i resolution, int amount, int iterations,
                                 FogOfWarBlurType type) {
    (void)resolution;
    (void)amount;
    (void)iterations;
    (void)type;
    return fogtexture;
}

void FogOfWar::SetupRenderTarget(Vector2i resolution, engine::RenderTexture*& tex, const std::string& targetName) {
    (void)resolution;
    (void)tex;
    (void)targetName;
}

engine::Matrix4x4 FogOfWar::CalculateCameraFrustumCorners(engine::Camera* cam, engine::Transform* camtransform) {
    (void)cam;
    (void)camtransform;
    return engine::Matrix4x4::identity;
}

void FogOfWar::RenderFog(engine::Texture* source, engine::RenderTexture* destination, engine::Camera* cam,
                         engine::Transform* camtransform) {
    (void)source;
    (void)destination;
    (void)cam;
    (void)camtransform;
}

void FogOfWar::RenderFogFull(engine::Texture* source, engine::RenderTexture* destination, engine::Camera* cam,
                             engine::Transform* camtransform) {
    (void)source;
    (void)destination;
    (void)cam;
    (void)camtransform;
}

void FogOfWar::RenderClearFog(engine::Texture* source, engine::RenderTexture* destination) {
    (void)source;
    (void)destination;
}

void FogOfWar::CustomGraphicsBlit(engine::Texture* source, engine::RenderTexture* dest, engine::Material* material) {
    (void)source;
    (void)dest;
    (void)material;
}

void FogOfWar::SetupRendering() {}
void FogOfWar::CreateFogMaterial() {}
void FogOfWar::RenderOnce() {}
void FogOfWar::ReleaseRendering() {}

} // namespace FoW
