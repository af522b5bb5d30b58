/*
 * Finds the fog component of its team for each image and has it draw the fog from this object's
 * camera, copying the image unchanged when either is missing.
 */
#include "fog/FogOfWarSecondary.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Graphics.h"
#include "fog/FogOfWar.h"

namespace FoW {

std::unique_ptr<engine::Component> FogOfWarSecondary::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    // The cached transform and camera are not copied, since they belong to this object; the clone
    // finds its own through TakeCamera.
    auto copy = std::make_unique<FogOfWarSecondary>();
    copy->team = team;
    copy->SetEnabled(enabled());
    return copy;
}

void FogOfWarSecondary::TakeCamera() {
    _transform = transform();
    engine::Camera* cam = GetComponent<engine::Camera>();
    _camera = cam;
    // The fog composite reads this camera's depth texture.
    if (cam) cam->depthTextureMode |= engine::DepthTextureMode::Depth;
}

void FogOfWarSecondary::Start() { TakeCamera(); }

void FogOfWarSecondary::OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    // A camera rendered before this component's first frame still gets the fog.
    if (!_transform) TakeCamera();
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    engine::Camera* cam = _camera.Get();
    if (!fow || !cam) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    fow->RenderFog(source, destination, cam, _transform);
}

} // namespace FoW
