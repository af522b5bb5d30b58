#pragma once
// The engine types scripts drive the client with: scene objects, transforms, components, time, the
// application, the screen, touches, layers and the log.
namespace binding {

class LuaState;

void RegisterEngineApi(LuaState& state);

} // namespace binding
