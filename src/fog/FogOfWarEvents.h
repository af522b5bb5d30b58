#pragma once
// Calls its listeners when its object goes into the fog of its team (onFogEnter) or comes out of it
// (onFogExit), once per change, checked every frame. Without a fog component of its team nothing
// changes and nothing is called.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"

namespace FoW {

class FogOfWarEvents : public engine::Component {
public:
    using Event = std::vector<std::function<void()>>;

    const char* TypeName() const override { return "FoW.FogOfWarEvents"; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    int team = 0;
    // In fog while the fog is stronger than this (0..1 of full fog).
    float minFogStrength = 0.2f;
    Event onFogEnter;
    Event onFogExit;

    bool isInFog() const { return _isInFog; }
    // The fog value above which the object is in fog: minFogStrength * 255, truncated.
    uint8_t fogThreshold() const;

protected:
    void Update() override;

private:
    static void Invoke(const Event& event);

    bool _isInFog = false;
};

} // namespace FoW
