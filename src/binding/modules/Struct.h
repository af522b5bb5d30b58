#pragma once
// The "struct" module for scripts: packs Lua values into binary strings and reads them back.
//
//   struct.pack(fmt, ...)        -> string
//   struct.unpack(fmt, s [, i])  -> values..., position after the last byte read
//   struct.size(fmt)             -> byte count of a fixed-size format
//
// Format: ">" big endian, "<" little endian, "!n" align to n ("!" alone: native alignment), "x" a zero
// byte, "b"/"B" char, "h"/"H" short, "l"/"L" long (8 bytes), "T" size_t, "i"/"I" int with an optional
// size in bytes ("i2", 1 to 8), "f" float, "d" double, "s" zero-terminated string, "cn" n characters
// ("c0": the whole string when packing, the length read just before when unpacking). Spaces are ignored.
// Upper case letters are unsigned. Integers travel as Lua numbers.

struct lua_State;

namespace binding {

// Pushes the module table (functions pack, unpack, size) and returns 1, as a luaopen function does.
int OpenStruct(lua_State* L);

} // namespace binding
