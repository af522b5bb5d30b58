/*
 * Polls the fog value at the object's position and turns a change of side into listener calls.
 * Update keeps the last side in _isInFog, so the listeners run only when it flips.
 */
#include "fog/FogOfWarEvents.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWar.h"

namespace FoW {

std::unique_ptr<engine::Component> FogOfWarEvents::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    // _isInFog is not copied: a clone starts as outside, so one standing in fog calls onFogEnter
    // on its first check.
    auto copy = std::make_unique<FogOfWarEvents>();
    copy->team = team;
    copy->minFogStrength = minFogStrength;
    copy->onFogEnter = onFogEnter;
    copy->onFogExit = onFogExit;
    copy->SetEnabled(enabled());
    return copy;
}

uint8_t FogOfWarEvents::fogThreshold() const {
    // The default 0.2 gives 51: a fog value of 51 still counts as outside, 52 as in fog.
    return static_cast<uint8_t>(std::clamp(minFogStrength * 255.0f, 0.0f, 255.0f));
}

void FogOfWarEvents::Invoke(const Event& event) {
    // A listener may add or remove listeners: call the ones present when the change happened.
    Event listeners = event;
    for (const auto& listener : listeners)
        if (listener) listener();
}

void FogOfWarEvents::Update() {
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    if (!fow) return;
    const bool inFog = fow->GetFogValue(transform()->position()) > fogThreshold();
    if (inFog == _isInFog) return;
    // Stored before the calls, so a listener that reads isInFog() gets the new side.
    _isInFog = inFog;
    Invoke(inFog ? onFogEnter : onFogExit);
}

} // namespace FoW
