#pragma once
// Shows the fog of its team on another camera: as that camera's image effect it draws the team's fog
// over the camera's image, seen from this camera. Without a fog component of its team the image
// passes through unchanged.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

namespace FoW {

class FogOfWarSecondary : public engine::Component, public engine::ImageEffect {
public:
    const char* TypeName() const override { return "FoW.FogOfWarSecondary"; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    int team = 0;

    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;

protected:
    void Start() override;

private:
    void TakeCamera();

    engine::Transform* _transform = nullptr;
    engine::Handle<engine::Camera> _camera;
};

} // namespace FoW
