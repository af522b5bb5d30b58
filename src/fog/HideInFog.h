#pragma once
// Hides its object while the fog of its team covers it: every frame the fog value at its position
// decides whether its renderer, UI graphic and canvas are on (any of them may be missing). Without a
// fog component of its team it changes nothing.
#include <cstdint>

#include "engine/core/Component.h"

namespace engine {
class Canvas;
class Graphic;
class Renderer;
} // namespace engine

namespace FoW {

class HideInFog : public engine::Component {
public:
    const char* TypeName() const override { return "FoW.HideInFog"; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    int team = 0;
    // Visible while the fog is at most this strong (0..1 of full fog).
    float minFogStrength = 0.2f;

    // The fog value at or below which the object shows: minFogStrength * 255, truncated.
    uint8_t visibleThreshold() const;

protected:
    void Start() override;
    void Update() override;

private:
    void FindParts();

    engine::Handle<engine::Renderer> _renderer;
    engine::Handle<engine::Graphic> _graphic;
    engine::Handle<engine::Canvas> _canvas;
    bool _partsFound = false;
};

} // namespace FoW
