// The host's library step: the Lua extension modules it opens into its state.
#include <luajit-2.1/lua.hpp>

#include "binding/LuaState.h"
#include "binding/modules/Struct.h"
#include "engine/core/Log.h"
#include "scripting/pb/PbLua.h"
#include "settings/LuaConst.h"
#include "startup/Main.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace Vaskor {
namespace {
// Opens a module and stores what it returns in package.loaded[name].
void OpenModule(lua_State* L, const char* name, lua_CFunction open) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

void Preload(lua_State* L, const char* name, lua_CFunction open) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

int OpenStructGlobal(lua_State* L) {
    binding::OpenStruct(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "struct");
    return 1;
}
} // namespace

namespace {
// Runs protected: a module that fails to open raises a Lua error, which must not cross our frames. The
// argument says whether to preload the socket modules.
int OpenAll(lua_State* L) {
    OpenModule(L, "pb", OpenPb);
    OpenModule(L, "struct", OpenStructGlobal);
    OpenModule(L, "lpeg", luaopen_lpeg);
    if (lua_toboolean(L, 1)) {
        Preload(L, "socket.core", luaopen_socket_core);
        Preload(L, "mime.core", luaopen_mime_core);
    }
    OpenModule(L, "cjson", luaopen_cjson);
    OpenModule(L, "cjson.safe", luaopen_cjson_safe);
    return 0;
}
} // namespace

void Main::OpenLibs() {
    binding::LuaState* state = State();
    lua_pushcfunction(state->L(), OpenAll);
    lua_pushboolean(state->L(), LuaConst::Get().openLuaSocket);
    if (!state->PCall(1, 0)) engine::Log::Error("the Lua extension modules could not all be opened");
}

} // namespace Vaskor
