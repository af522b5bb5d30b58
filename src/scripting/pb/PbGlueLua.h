#pragma once
// What the "pb" module's glue files share: the error guard every glue function runs its work in, the
// Lua value helpers and the type look-ups. Only the pb glue files include this.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <luajit-2.1/lua.hpp>

#include "scripting/pb/PbTypes.h"

namespace Vaskor::pbglue {

namespace pb = google::protobuf;

// Every glue function does its C++ work inside Guard: the work pushes its results and returns their
// count, or pushes an error message and returns kFailed. The error is raised only after the work's
// C++ objects are gone, and a C++ exception becomes a Lua error there too. Only std::exception is
// caught: a Lua error raised inside the work (out of memory) must pass on untouched.
constexpr int kFailed = -1;

template <class Work>
int Guard(lua_State* L, const char* function, Work&& work) {
    int results = kFailed;
    try {
        results = work();
    } catch (const std::exception& e) {
        lua_pushfstring(L, "%s: %s", function, e.what());
        results = kFailed;
    }
    if (results == kFailed) return lua_error(L);
    return results;
}

// The types of the module a glue function belongs to (its first upvalue); raises when they are gone.
PbTypes& CheckTypes(lua_State* L);

inline void Push(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

inline std::string_view ToView(lua_State* L, int index) {
    std::size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return {data, size};
}

// Why `name` names no message type of the pool.
std::string MissingType(const PbPool& pool, std::string_view name);

// pb.encode and pb.decode; the module's other functions live beside OpenPb.
int Encode(lua_State* L);
int Decode(lua_State* L);

} // namespace Vaskor::pbglue
