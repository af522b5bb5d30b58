#pragma once
// The one registration entry point of the client's script API, run by the host before any script,
// and the registration function of each subsystem that it calls.
namespace binding {
class LuaState;
}

namespace Vaskor {

void RegisterScriptApi(binding::LuaState& state);

void RegisterAppConst(binding::LuaState& state);
void RegisterUtil(binding::LuaState& state);
void RegisterAssetInterface(binding::LuaState& state);
void RegisterGameManager(binding::LuaState& state);

} // namespace Vaskor
