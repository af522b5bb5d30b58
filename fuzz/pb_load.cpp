// Feeds arbitrary bytes to pb.load as a descriptor set, in a fresh Lua state each time. The module
// must answer true, or false and a reason; it must never raise, crash or leave a half-loaded state:
// after a refused load no type is known.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <luajit-2.1/lua.hpp>

#include "scripting/pb/PbLua.h"

namespace {
const char* kProbe = R"lua(
local pb, bytes = ...
local ok, reason = pb.load(bytes)
if ok == false then
    if type(reason) ~= "string" and type(reason) ~= "number" then error("a refused load gives no reason") end
    for name in pb.types() do error("a refused load left the type " .. name) end
    return
end
if ok ~= true then error("pb.load answered " .. tostring(ok)) end
for name, basename, kind in pb.types() do
    if kind == "message" then for _ in pb.fields(name) do end end
end
)lua";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kProbe) != 0) __builtin_trap();
    Vaskor::OpenPb(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        __builtin_trap();
    }
    lua_close(L);
    return 0;
}
