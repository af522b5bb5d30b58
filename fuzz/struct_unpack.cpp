// Feeds arbitrary formats and data to the "struct" module. Input: format, a newline, then the data.
// Every call runs under pcall: bad input must end in a Lua error, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <luajit-2.1/lua.hpp>

#include "binding/modules/Struct.h"

namespace {

// Unpacks, then packs the values back with the same format and asks for its size.
const char* kProbe = R"lua(
local struct, fmt, data = ...
local results = {pcall(struct.unpack, fmt, data)}
if results[1] then
    results[#results] = nil -- the next position
    pcall(struct.pack, fmt, unpack(results, 2))
end
pcall(struct.unpack, fmt, data, #data % 7 + 1)
pcall(struct.size, fmt)
)lua";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        binding::OpenStruct(s);
        lua_setglobal(s, "struct");
        return s;
    }();
    return L;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = State();
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* newline = std::memchr(bytes, '\n', size);
    size_t fmtLen = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) : size;
    size_t dataStart = newline ? fmtLen + 1 : size;

    if (luaL_loadstring(L, kProbe) != 0) __builtin_trap();
    lua_getglobal(L, "struct");
    lua_pushlstring(L, bytes, fmtLen);
    lua_pushlstring(L, bytes + dataStart, size - dataStart);
    // The probe catches every error itself, so a failure here means the module broke the state.
    if (lua_pcall(L, 3, 0, 0) != 0) __builtin_trap();
    if (lua_gettop(L) != 0) __builtin_trap();
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
