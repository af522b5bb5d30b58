#pragma once
// One growing reveal of the map fog: every frame it clears a circle whose radius follows the time since
// it started, until the full radius is drawn. It lives in its manager's onUpdate list from Start until
// that last step, then removes only its own entry.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "fog/FogOfWarManager.h"

namespace Vaskor {

class RevealFog : public std::enable_shared_from_this<RevealFog> {
public:
    // duration in seconds of game time; its sign is ignored.
    RevealFog(FogOfWarManager* ctx, engine::Vector3 position, float radius, float duration, uint8_t falloff,
              bool reversed);

    // Adds its step to the manager's onUpdate and takes the game clock as its start.
    void Start();
    // One frame: the circle at the radius reached so far; the full one, then done, once the time is up.
    void Step();
    bool finished() const { return bFinished; }
    float revealTime() const { return _revealTime; }

private:
    engine::Handle<FogOfWarManager> _ctx;
    engine::Vector3 _position;
    float _revealTime;
    float _startTime = 0;
    float _targetRadius;
    uint8_t _falloff;
    bool _reversed;
    FogUpdateList::Id mStepId = 0;
    std::weak_ptr<FogUpdateList> mList; // the list its step went into
    bool bFinished = false;
};

} // namespace Vaskor
