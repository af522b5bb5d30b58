#include <memory>
#include <stdexcept>

#include <luajit-2.1/lua.hpp>

#include "content/Bytecode.h"

namespace content {
namespace {
struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

int DumpFn(lua_State* L) {
    // string.dump(f, strip), the one form of LuaJIT's dump that can leave out debug information.
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    lua_pushvalue(L, 1);
    lua_pushboolean(L, lua_toboolean(L, 2));
    lua_call(L, 2, 1);
    return 1;
}
} // namespace

std::string CompileToBytecode(std::string_view source, const std::string& chunkName, bool strip) {
    // A fresh state per script: nothing of one script's compilation can reach the next.
    std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
    if (!state) throw std::runtime_error("cannot compile " + chunkName + ": out of memory");
    lua_State* L = state.get();
    lua_pushcfunction(L, luaopen_string);
    lua_call(L, 0, 0);
    // Text only: a file that already holds bytecode is not compiled from anything we can check.
    if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != 0)
        throw std::runtime_error(std::string("cannot compile: ") + lua_tostring(L, -1));
    lua_pushcfunction(L, DumpFn);
    lua_insert(L, -2);
    lua_pushboolean(L, strip);
    if (lua_pcall(L, 2, 1, 0) != 0) throw std::runtime_error("cannot dump " + chunkName + ": " + lua_tostring(L, -1));
    size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    return std::string(bytes, n);
}

} // namespace content
