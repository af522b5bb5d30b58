#pragma once
// The client's script API: the one registration entry point the host runs before any script, and the
// registration function of every subsystem, each defined in the glue file beside its class (a
// subsystem sits below this folder and does not include this header; a definition that drifts from
// its declaration here fails to link).
namespace binding {
class LuaState;
}

namespace Vaskor {

// Registers every subsystem's classes into the global tables, in the order below, and checks that each
// leaves the Lua stack as it found it.
void RegisterScriptApi(binding::LuaState& state);

void RegisterAppConst(binding::LuaState& state);            // settings/AppConstLua.cpp
void RegisterUtil(binding::LuaState& state);                // scripting/UtilLua.cpp
void RegisterPosHelper(binding::LuaState& state);           // scripting/PosHelperLua.cpp
void RegisterTextHelper(binding::LuaState& state);          // scripting/TextHelperLua.cpp
void RegisterAssetInterface(binding::LuaState& state);      // assets/AssetInterfaceLua.cpp
void RegisterAssetManager(binding::LuaState& state);        // assets/AssetManagerLua.cpp
void RegisterGameManager(binding::LuaState& state);         // startup/GameManagerLua.cpp
void RegisterByteBuffer(binding::LuaState& state);          // net/ByteBufferLua.cpp
void RegisterNetworkManager(binding::LuaState& state);      // net/NetworkManagerLua.cpp
void RegisterFogOfWarManager(binding::LuaState& state);     // fog/FogOfWarManagerLua.cpp
void RegisterInputHandler(binding::LuaState& state);        // map/InputHandlerLua.cpp
void RegisterEventTriggerHandler(binding::LuaState& state); // map/EventTriggerHandlerLua.cpp
void RegisterLuaBehaviour(binding::LuaState& state);        // views/LuaBehaviourLua.cpp

} // namespace Vaskor
