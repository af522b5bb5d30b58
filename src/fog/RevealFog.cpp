#include "fog/RevealFog.h"

#include <cmath>

#include "engine/core/Time.h"

namespace Vaskor {

RevealFog::RevealFog(FogOfWarManager* ctx, engine::Vector3 position, float radius, float duration, uint8_t falloff,
                     bool reversed)
    : _ctx(ctx), _position(position), _revealTime(std::fabs(duration)), _targetRadius(radius), _falloff(falloff),
      _reversed(reversed) {}

void RevealFog::Start() {
    FogOfWarManager* ctx = _ctx.Get();
    if (!ctx || !ctx->onUpdate) {
        bFinished = true;
        return;
    }
    _startTime = engine::Time::time();
    mList = ctx->onUpdate;
    // The entry holds the reveal; removing it is what ends its life.
    mStepId = ctx->onUpdate->Add([self = shared_from_this()] { self->Step(); });
}

void RevealFog::Step() {
    if (bFinished) return;
    FogOfWarManager* ctx = _ctx.Get();
    FoW::FogOfWar* fog = ctx ? ctx->fow.Get() : nullptr;
    // A zero (or unusable) duration has no growth to show: the whole circle on the first step.
    const float t = _revealTime > 0 ? (engine::Time::time() - _startTime) / _revealTime : 2.0f;
    const bool last = !(t <= 1);
    if (fog) fog->Unfog(_position, last ? _targetRadius : t * _targetRadius, _falloff, _reversed);
    if (last || !fog) {
        bFinished = true;
        _ctx = {};
        // The list's entry may hold the only reference to this reveal.
        auto keep = shared_from_this();
        if (auto list = mList.lock()) list->Remove(mStepId);
    }
}

} // namespace Vaskor
