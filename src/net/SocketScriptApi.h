#pragma once
// Script registration of the network manager (Vaskor.NetworkManager), run once at start-up before any
// script. Free of Lua headers.
namespace binding {
class LuaState;
}

namespace Vaskor {

void RegisterNetworkManager(binding::LuaState& state);

} // namespace Vaskor
