#pragma once
// Forwards the engine's frame ticks (update, after-update, physics step) to the base scripts, which
// fire UpdateBeat, LateUpdateBeat and FixedUpdateBeat and resume waiting coroutines.
#include "binding/LuaCallback.h"
#include "engine/core/Component.h"

namespace binding {

class LuaState;

class LuaFrameDriver : public engine::Component {
public:
    const char* TypeName() const override { return "LuaFrameDriver"; }
    void Attach(LuaState* state);
    void Detach();

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override { Detach(); }

private:
    LuaCallbackPtr mUpdate, mLateUpdate, mFixedUpdate;
};

} // namespace binding
