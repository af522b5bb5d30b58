#pragma once
// The "pb" module for scripts: protocol buffer messages to and from Lua tables, over types loaded
// at run time from serialized descriptor sets (protoc --include_imports --descriptor_set_out).
//
//   pb.load(bytes) / pb.loadfile(path)   -> true, or false and the reason
//   pb.encode(type, table)               -> bytes
//   pb.decode(type, bytes [, table])     -> table (the given one, filled, when passed)
//   pb.clear([type])                     forget every type, or one
//   pb.type(name)                        -> full name, base name, "message" | "enum" | "map"; or nil
//   pb.types()                           iterator of full name, base name, kind
//   pb.fields(type)                      iterator of name, number, type, default, label, oneof
//   pb.field(type, name)                 -> the same values for one field, or nil
//   pb.enum(type, name | number)         -> number | name, or nil
//
// Type names are full names, with or without the leading ".". Loading a file that is already loaded
// replaces it (an identical one is skipped). Values: messages are tables keyed by field name,
// repeated fields arrays, maps tables, enums names (numbers are accepted on encode), strings and
// bytes Lua strings, bools booleans, floats numbers. A 64-bit integer decodes to a number when
// |v| <= 2^53 and to its decimal string beyond, where a double would round it; encode takes numbers
// or decimal strings. Decoding fills absent scalar fields with their defaults for proto3 types
// (outside oneofs and optional fields) and leaves them absent for proto2 types. Keys of the table
// that name no field are ignored on encode, as are its metatables; wrong value types, values out of
// range and malformed bytes raise errors naming the type and the field.
//
// The types live per Lua state, freed when the state closes; opening the module twice in one state
// shares them.

struct lua_State;

namespace Vaskor {

// Pushes the module table and returns 1, as a luaopen function does.
int OpenPb(lua_State* L);

} // namespace Vaskor
