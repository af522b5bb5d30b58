/*
 * Looks up the object's renderer, graphic and canvas once, then compares the fog value at its
 * position with a byte threshold every frame and switches whichever of them exist.
 */
#include "fog/HideInFog.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "fog/FogOfWar.h"

namespace FoW {

std::unique_ptr<engine::Component> HideInFog::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<HideInFog>();
    copy->team = team;
    copy->minFogStrength = minFogStrength;
    copy->SetEnabled(enabled());
    return copy;
}

uint8_t HideInFog::visibleThreshold() const {
    // A strength of 0.5 gives 127.5 and so 127. The clamp comes first because casting a float
    // outside the byte's range is undefined.
    return static_cast<uint8_t>(std::clamp(minFogStrength * 255.0f, 0.0f, 255.0f));
}

void HideInFog::FindParts() {
    _renderer = GetComponent<engine::Renderer>();
    _graphic = GetComponent<engine::Graphic>();
    _canvas = GetComponent<engine::Canvas>();
    // Set even when nothing was found, so Update does not search again every frame.
    _partsFound = true;
}

void HideInFog::Start() { FindParts(); }

void HideInFog::Update() {
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    if (!fow) return;
    if (!_partsFound) FindParts();
    const bool visible = fow->GetFogValue(transform()->position()) <= visibleThreshold();
    if (engine::Renderer* r = _renderer.Get()) r->SetEnabled(visible);
    if (engine::Graphic* g = _graphic.Get()) g->SetEnabled(visible);
    if (engine::Canvas* c = _canvas.Get()) c->SetEnabled(visible);
}

} // namespace FoW
