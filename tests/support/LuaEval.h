#pragma once
// Evaluates a Lua expression and returns tostring() of its value, or "<error> message" when it
// raised; the stack is left as it was.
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

} // namespace testing_support
