// The "pb" module's table and its functions besides encode and decode: loading, clearing and
// listing types, and the per-state holder of the types.
#include "scripting/pb/PbLua.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "binding/LuaTypes.h"
#include "scripting/pb/PbGlueLua.h"

namespace Vaskor {
namespace pbglue {

namespace {

// Builds the module table and implements the functions that load, clear and list types. The types
// sit behind a userdata kept in the registry under this key, and OpenPb gives it to each module
// function as first upvalue, where CheckTypes finds it. Functions check their arguments first,
// then work inside Guard, and those that look up a type take the current pool and hold it until
// they return. Loading reports a failure as false and a reason, while clearing or listing the
// fields of an unknown type raises an error.
const char* const kStateKey = "Vaskor.pb.types";

// Null when the upvalue is no userdata, or when FreeTypes has already emptied the slot.
PbTypes* TypesOf(lua_State* L) {
    auto* slot = static_cast<PbTypes**>(lua_touserdata(L, lua_upvalueindex(1)));
    return slot ? *slot : nullptr;
}

// Message and enum types get their full name with a leading dot, scalars their plain name such as
// int32. A map field shows the name of its generated entry type.
std::string TypeLabel(const pb::FieldDescriptor* field) {
    if (field->message_type()) return "." + field->message_type()->full_name();
    if (field->enum_type()) return "." + field->enum_type()->full_name();
    return field->type_name();
}

} // namespace

// luaL_error does not return, so the dereference is reached only with a live object. Call this
// before creating C++ objects, because the error may jump past their destructors.
PbTypes& CheckTypes(lua_State* L) {
    PbTypes* types = TypesOf(L);
    if (!types) luaL_error(L, "pb: the module's types were freed");
    return *types;
}

// FindMessage does not find enums, so a name that belongs to one gets a reason of its own instead
// of being called unknown.
std::string MissingType(const PbPool& pool, std::string_view name) {
    if (pool.FindEnum(name)) return "'." + std::string(PbBareName(name)) + "' is an enum, not a message type";
    return "unknown type '" + std::string(name) + "'";
}

namespace {

// Pushes true, or false and the reason.
int LoadBytes(lua_State* L, PbTypes& types, std::string_view bytes, const std::string& source) {
    // An empty reason means success, both here and in Clear.
    std::string why;
    {
        pb::LogSilencer quiet;
        why = types.Load(bytes);
    }
    if (why.empty()) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    // pb.load passes no source and reports the bare reason; pb.loadfile puts the path in front of
    // it.
    Push(L, source.empty() ? why : source + ": " + why);
    return 2;
}

int Load(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    // The view points into the Lua string at index 1, which stays on the stack, and so alive, for
    // the whole load.
    return Guard(L, "pb.load", [&] { return LoadBytes(L, types, ToView(L, 1), ""); });
}

int LoadFileTo(lua_State* L, PbTypes& types) {
    std::string path(ToView(L, 1));
    std::error_code error;
    // The error_code overload reports a failure through `error` instead of throwing, so the script
    // gets false and a reason rather than a raised error.
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::is_regular_file(status)) {
        // A directory exists but is no regular file, so it gives "not a file". A missing path
        // gives "no such file" whether or not `error` was set for it.
        std::string why = std::filesystem::exists(status)                          ? "not a file"
                          : error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                                   : "no such file";
        lua_pushboolean(L, 0);
        Push(L, "cannot read '" + path + "': " + why);
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A stream that failed to open yields no bytes and does not throw, so without is_open it would
    // pass for an empty file.
    if (!file.is_open() || file.bad()) {
        lua_pushboolean(L, 0);
        Push(L, "cannot read '" + path + "': " + std::strerror(errno));
        return 2;
    }
    return LoadBytes(L, types, bytes, path);
}

int LoadFile(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.loadfile", [&] { return LoadFileTo(L, types); });
}

int Clear(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    // No argument and nil mean the same: forget all types. Anything else must be a string, or a
    // number that Lua can convert to one.
    if (!lua_isnoneornil(L, 1)) luaL_checkstring(L, 1);
    return Guard(L, "pb.clear", [&] {
        if (lua_isnoneornil(L, 1)) {
            types.Clear();
            return 0;
        }
        std::string why = types.Clear(ToView(L, 1));
        if (why.empty()) return 0;
        Push(L, "pb.clear: " + why);
        return kFailed;
    });
}

// Messages are tried before enums. An unknown name gives a single nil, not an error, so scripts
// can use this to test for a type.
int Type(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.type", [&] {
        std::shared_ptr<PbPool> pool = types.Current();
        std::string_view name = ToView(L, 1);
        if (const pb::Descriptor* message = pool->FindMessage(name)) {
            Push(L, "." + message->full_name());
            Push(L, message->name());
            // The entry types generated for map fields are messages too; their map_entry option
            // sets them apart.
            lua_pushstring(L, message->options().map_entry() ? "map" : "message");
            return 3;
        }
        if (const pb::EnumDescriptor* e = pool->FindEnum(name)) {
            Push(L, "." + e->full_name());
            Push(L, e->name());
            lua_pushstring(L, "enum");
            return 3;
        }
        lua_pushnil(L);
        return 1;
    });
}

// Upvalue 1 is the listing made by Types, upvalue 2 the position last returned. It starts at 0, so
// the first call reads row 1. Past the end the position is not advanced, so further calls keep
// returning nil.
int TypesStep(lua_State* L) {
    int next = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2))) + 1;
    lua_rawgeti(L, lua_upvalueindex(1), next);
    if (lua_isnil(L, -1)) return 1;
    lua_pushnumber(L, next);
    lua_replace(L, lua_upvalueindex(2));
    // Taken as an absolute index, because each value pushed by the loop moves the top away from
    // the row.
    int row = lua_gettop(L);
    for (int i = 1; i <= 3; ++i) lua_rawgeti(L, row, i);
    return 3;
}

// The listing is taken when the loop starts, so loading or clearing inside the loop is harmless.
int Types(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    return Guard(L, "pb.types", [&] {
        std::vector<PbTypes::TypeInfo> all = types.Types();
        lua_createtable(L, static_cast<int>(all.size()), 0);
        for (std::size_t i = 0; i < all.size(); ++i) {
            lua_createtable(L, 3, 0);
            Push(L, all[i].mName);
            lua_rawseti(L, -2, 1);
            Push(L, all[i].mBaseName);
            lua_rawseti(L, -2, 2);
            lua_pushstring(L, all[i].mKind);
            lua_rawseti(L, -2, 3);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        // The listing and this counter become the closure's upvalues 1 and 2, in the order they
        // were pushed.
        lua_pushnumber(L, 0);
        lua_pushcclosure(L, TypesStep, 2);
        return 1;
    });
}

// Pushes name, number, type, default, label and oneof of a field: six values.
int PushFieldInfo(lua_State* L, const pb::FieldDescriptor* field) {
    Push(L, field->name());
    lua_pushnumber(L, field->number());
    Push(L, TypeLabel(field));
    // True only for a default written in the schema. An int32 without one gives nil here, not 0.
    if (!field->has_default_value()) {
        lua_pushnil(L);
    } else {
        switch (field->cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32: lua_pushnumber(L, field->default_value_int32()); break;
        // A double cannot hold all 64-bit integers exactly, so these two cases go through binding
        // helpers instead of lua_pushnumber.
        case pb::FieldDescriptor::CPPTYPE_INT64: binding::PushInt64(L, field->default_value_int64()); break;
        case pb::FieldDescriptor::CPPTYPE_UINT32: lua_pushnumber(L, field->default_value_uint32()); break;
        case pb::FieldDescriptor::CPPTYPE_UINT64: binding::PushUInt64(L, field->default_value_uint64()); break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: lua_pushnumber(L, field->default_value_double()); break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT: lua_pushnumber(L, field->default_value_float()); break;
        case pb::FieldDescriptor::CPPTYPE_BOOL: lua_pushboolean(L, field->default_value_bool()); break;
        case pb::FieldDescriptor::CPPTYPE_ENUM: Push(L, field->default_value_enum()->name()); break;
        case pb::FieldDescriptor::CPPTYPE_STRING: Push(L, field->default_value_string()); break;
        // Keeps the rule that each case pushes one value, which the fixed count of six depends on.
        case pb::FieldDescriptor::CPPTYPE_MESSAGE: lua_pushnil(L); break;
        }
    }
    lua_pushstring(L, field->is_required() ? "required" : field->is_repeated() ? "repeated" : "optional");
    // The synthetic oneof behind a proto3 optional field is not reported; such a field gives nil
    // here.
    if (const pb::OneofDescriptor* oneof = field->real_containing_oneof())
        Push(L, oneof->name());
    else
        lua_pushnil(L);
    return 6;
}

// The iterator finds its type again at every step, so clearing the type meanwhile just ends the loop.
int FieldsStep(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    return Guard(L, "pb.fields", [&] {
        // Counts from 0, as field indexes do: it names the field to return now, unlike the counter
        // in TypesStep, which holds the last one returned.
        int next = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
        std::shared_ptr<PbPool> pool = types.Current();
        const pb::Descriptor* type = pool->FindMessage(ToView(L, lua_upvalueindex(2)));
        // The count is compared anew each time, so a type replaced by one with fewer fields ends
        // the loop instead of being read past its end.
        if (!type || next >= type->field_count()) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushnumber(L, next + 1);
        lua_replace(L, lua_upvalueindex(3));
        return PushFieldInfo(L, type->field(next));
    });
}

int Fields(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.fields", [&] {
        std::shared_ptr<PbPool> pool = types.Current();
        std::string_view name = ToView(L, 1);
        // An unknown type raises here, when the loop starts; in FieldsStep it would look like a
        // type without fields.
        if (!pool->FindMessage(name)) {
            Push(L, "pb.fields: " + MissingType(*pool, name));
            return kFailed;
        }
        // The types holder must come first, since CheckTypes in FieldsStep looks for it at upvalue
        // 1; the type name and the counter follow as 2 and 3.
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 0);
        lua_pushcclosure(L, FieldsStep, 3);
        return 1;
    });
}

int Field(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    return Guard(L, "pb.field", [&] {
        std::shared_ptr<PbPool> pool = types.Current();
        const pb::Descriptor* type = pool->FindMessage(ToView(L, 1));
        // An unknown type and an unknown field both end in nil, so the caller cannot tell them
        // apart.
        const pb::FieldDescriptor* field = type ? type->FindFieldByName(std::string(ToView(L, 2))) : nullptr;
        if (!field) {
            lua_pushnil(L);
            return 1;
        }
        return PushFieldInfo(L, field);
    });
}

int EnumValue(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    // The actual type decides the direction: the string "1" is looked up as a name, the number 1
    // as a value.
    int kind = lua_type(L, 2);
    if (kind != LUA_TSTRING && kind != LUA_TNUMBER) luaL_typerror(L, 2, "string or number");
    return Guard(L, "pb.enum", [&] {
        std::shared_ptr<PbPool> pool = types.Current();
        const pb::EnumDescriptor* type = pool->FindEnum(ToView(L, 1));
        if (type && kind == LUA_TSTRING) {
            if (const pb::EnumValueDescriptor* value = type->FindValueByName(std::string(ToView(L, 2)))) {
                lua_pushnumber(L, value->number());
                return 1;
            }
        } else if (type) {
            lua_Number n = lua_tonumber(L, 2);
            // The range is tested before the cast, which would be undefined outside it. 1.5 and
            // NaN fail the floor comparison, infinity the limits; all of them give nil.
            if (n == std::floor(n) && n >= INT32_MIN && n <= INT32_MAX) {
                // When several names share a number, protobuf returns the one defined first.
                if (const pb::EnumValueDescriptor* value = type->FindValueByNumber(static_cast<int>(n))) {
                    Push(L, value->name());
                    return 1;
                }
            }
        }
        lua_pushnil(L);
        return 1;
    });
}

// Runs as the userdata's __gc. The slot is cleared after the delete, so a function called later
// gets the error from CheckTypes instead of a dangling pointer.
int FreeTypes(lua_State* L) {
    auto* slot = static_cast<PbTypes**>(lua_touserdata(L, 1));
    if (slot) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

// Pushes the state's types userdata, making it on first use.
void PushTypesHolder(lua_State* L) {
    // A holder already in the registry is reused, which is how a second opening in the same state
    // sees the same types.
    lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
    if (lua_isuserdata(L, -1)) return;
    lua_pop(L, 1);
    auto* slot = static_cast<PbTypes**>(lua_newuserdata(L, sizeof(PbTypes*)));
    *slot = nullptr;
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, FreeTypes);
    lua_setfield(L, -2, "__gc");
    // With __metatable set to false, a script's getmetatable returns false and setmetatable fails,
    // so scripts cannot reach __gc that way.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    // If the constructor throws, Guard raises a Lua error while the slot is still null, which
    // FreeTypes can handle. The registry is written afterwards, so a failed attempt leaves no
    // entry behind.
    Guard(L, "pb", [&] {
        *slot = new PbTypes();
        return 0;
    });
    // The copy goes to the registry and keeps the userdata from being collected; the original
    // stays on the stack for the caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
}

} // namespace

} // namespace pbglue

int OpenPb(lua_State* L) {
    using namespace pbglue;
    static const luaL_Reg kFunctions[] = {
        {"load", Load},   {"loadfile", LoadFile}, {"encode", Encode}, {"decode", Decode},
        {"clear", Clear}, {"type", Type},         {"types", Types},   {"fields", Fields},
        {"field", Field}, {"enum", EnumValue},    {nullptr, nullptr},
    };
    PushTypesHolder(L);
    // The size hint leaves out the closing null entry.
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)) - 1);
    for (const luaL_Reg* f = kFunctions; f->name; ++f) {
        // The holder lies just below the module table. lua_pushcclosure takes this copy as upvalue
        // 1, so the stack is back to those two after each round.
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -2, f->name);
    }
    // Removes the holder from under the module table, which is then the one result. The closures
    // and the registry still refer to it.
    lua_remove(L, -2);
    return 1;
}

} // namespace Vaskor
