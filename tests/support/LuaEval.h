#pragma once
// The one way tests evaluate Lua: an expression, or a chunk of statements with its own return; each gives
// tostring() of the (first) value, and a failure its message. The stack is left as it was.
#include <string>

#include <luajit-2.1/lua.hpp>

namespace testing_support {

inline std::string EvalToString(lua_State* L, const std::string& expression) {
    std::string chunk = "return tostring(" + expression + ")";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("<error> ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

// Runs a chunk with its own return: tostring() of its first result ("nil" when it returns nothing), or
// "error: message" when it does not compile or raises.
inline std::string RunToString(lua_State* L, const std::string& chunk) {
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("error: ") + lua_tostring(L, -1);
        lua_settop(L, top);
        return error;
    }
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    std::string result = lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "<no tostring>";
    lua_settop(L, top);
    return result;
}

} // namespace testing_support
