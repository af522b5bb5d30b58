/*
 * Walks a fixed table of registration functions over one Lua state once the namespace tables are
 * in place; a function that shifts the stack height is logged by name and the loop carries on.
 */
#include "client/ScriptApi.h"

#include <luajit-2.1/lua.hpp>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "engine/core/Log.h"

namespace Vaskor {

void RegisterScriptApi(binding::LuaState& state) {
    using Registrar = void (*)(binding::LuaState&);
    struct Entry {
        const char* name;
        Registrar registrar;
    };
    static const Entry kSubsystems[] = {
        {"AppConst", RegisterAppConst},
        {"Util", RegisterUtil},
        {"PosHelper", RegisterPosHelper},
        {"TextHelper", RegisterTextHelper},
        {"AssetInterface", RegisterAssetInterface},
        {"AssetManager", RegisterAssetManager},
        {"GameManager", RegisterGameManager},
        {"ByteBuffer", RegisterByteBuffer},
        {"NetworkManager", RegisterNetworkManager},
        {"FogOfWarManager", RegisterFogOfWarManager},
        {"InputHandler", RegisterInputHandler},
        {"EventTriggerHandler", RegisterEventTriggerHandler},
        {"LuaBehaviour", RegisterLuaBehaviour},
    };
    lua_State* L = state.L();
    // The tables scripts find the client's classes in exist before any class is registered.
    for (const char* table : {"Vaskor", "Vaskor.Utility.CycleScrollRect", "UAsset"}) {
        // Called for its effect of having the table exist; the pushed value is dropped at once so
        // the stack stays level.
        binding::PushNamespaceTable(L, table);
        lua_pop(L, 1);
    }
    for (const Entry& entry : kSubsystems) {
        int top = lua_gettop(L);
        entry.registrar(state);
        if (lua_gettop(L) != top) {
            engine::Log::Error(std::string("registration of ") + entry.name + " left the Lua stack unbalanced");
            // Levels the stack for the next entry: with top 0 and two values left behind, both are
            // dropped; had the registrar popped too many, the gap fills with nil.
            lua_settop(L, top);
        }
    }
}

} // namespace Vaskor
