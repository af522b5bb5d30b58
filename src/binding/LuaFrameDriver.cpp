/*
 * Looks the three tick functions up once in Attach and holds them, so a tick needs no search by
 * name; a function the scripts lack leaves its handle null, and that tick then does nothing.
 */
#include "binding/LuaFrameDriver.h"

#include "binding/LuaState.h"
#include "engine/core/Time.h"

namespace binding {

void LuaFrameDriver::Attach(LuaState* state) {
    mUpdate = state->GetFunction("binding.OnUpdate");
    mLateUpdate = state->GetFunction("binding.OnLateUpdate");
    mFixedUpdate = state->GetFunction("binding.OnFixedUpdate");
}

void LuaFrameDriver::Detach() {
    ReleaseCallback(mUpdate);
    ReleaseCallback(mLateUpdate);
    ReleaseCallback(mFixedUpdate);
}

void LuaFrameDriver::Update() {
    if (mUpdate) mUpdate->Call(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void LuaFrameDriver::LateUpdate() {
    if (mLateUpdate) mLateUpdate->Call();
}

void LuaFrameDriver::FixedUpdate() {
    if (mFixedUpdate) mFixedUpdate->Call(engine::Time::fixedDeltaTime());
}

} // namespace binding
