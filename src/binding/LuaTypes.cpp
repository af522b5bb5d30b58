/*
 * Pushes 64-bit integers so that scripts lose no digit: 2^53 still goes out as a number, 2^53 + 1
 * as the text "9007199254740993".
 */
#include "binding/LuaTypes.h"

#include <charconv>

namespace binding {
namespace {
constexpr int64_t kExactInteger = int64_t{1} << 53;

template <class T>
void PushDecimal(lua_State* L, T v) {
    // Both types need at most 20 characters, sign included. to_chars writes no terminator, hence
    // the explicit length.
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, v).ptr;
    lua_pushlstring(L, text, static_cast<size_t>(end - text));
}
} // namespace

void PushInt64(lua_State* L, int64_t v) {
    if (v >= -kExactInteger && v <= kExactInteger) return lua_pushnumber(L, static_cast<lua_Number>(v));
    PushDecimal(L, v);
}

void PushUInt64(lua_State* L, uint64_t v) {
    if (v <= static_cast<uint64_t>(kExactInteger)) return lua_pushnumber(L, static_cast<lua_Number>(v));
    PushDecimal(L, v);
}

} // namespace binding
