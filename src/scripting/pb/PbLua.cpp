#include "scripting/pb/PbLua.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
#include <luajit-2.1/lua.hpp>

#include "scripting/pb/PbTypes.h"
#include "scripting/pb/PbWireCheck.h"

namespace Vaskor {

namespace pb = google::protobuf;

namespace {

const char* const kStateKey = "Vaskor.pb.types";

// Integers up to this size in magnitude are exact in a double; beyond it they travel as text.
constexpr int64_t kExactInteger = int64_t{1} << 53;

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

PbTypes* TypesOf(lua_State* L) {
    auto* slot = static_cast<PbTypes**>(lua_touserdata(L, lua_upvalueindex(1)));
    return slot ? *slot : nullptr;
}

PbTypes& CheckTypes(lua_State* L) {
    PbTypes* types = TypesOf(L);
    if (!types) luaL_error(L, "pb: the module's types were freed");
    return *types;
}

void Push(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

std::string_view ToView(lua_State* L, int index) {
    std::size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return {data, size};
}

std::string FormatNumber(lua_Number n) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", n);
    return text;
}

void Push64(lua_State* L, int64_t v) {
    if (v >= -kExactInteger && v <= kExactInteger) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
    }
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    lua_pushlstring(L, text, static_cast<std::size_t>(end - text));
}

void PushU64(lua_State* L, uint64_t v) {
    if (v <= static_cast<uint64_t>(kExactInteger)) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
    }
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    lua_pushlstring(L, text, static_cast<std::size_t>(end - text));
}

std::string TypeLabel(const pb::FieldDescriptor* field) {
    if (field->message_type()) return "." + field->message_type()->full_name();
    if (field->enum_type()) return "." + field->enum_type()->full_name();
    return field->type_name();
}

std::string MissingType(const PbPool& pool, std::string_view name) {
    if (pool.FindEnum(name)) return "'." + std::string(PbBareName(name)) + "' is an enum, not a message type";
    return "unknown type '" + std::string(name) + "'";
}

// Reads a Lua table into a message.
class Encoder {
public:
    Encoder(lua_State* L, PbPool& pool) : L(L), mPool(pool) {}

    // The table at `index` into `message`; `depth` counts the messages above this one.
    bool Message(int index, pb::Message& message, int depth);
    // The field and where in the table it failed, e.g. "field 'path[2].x': number expected, got string".
    std::string Error() const;

private:
    bool List(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth);
    bool Map(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth);
    // Sets the field, or adds to it when it is repeated, from the Lua value at `index`.
    bool Value(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth);
    bool Integer(int index, const pb::FieldDescriptor* field, int64_t min, int64_t max, int64_t& out);
    bool Unsigned(int index, const pb::FieldDescriptor* field, uint64_t max, uint64_t& out);
    // A 64-bit value given as a decimal string.
    template <class T>
    bool Decimal(int index, const pb::FieldDescriptor* field, T& out);
    bool Enum(int index, const pb::FieldDescriptor* field, int& out);
    bool Expected(const char* what, int index);
    bool Fail(std::string what);
    std::string KeyLabel(int index) const;

    lua_State* L;
    PbPool& mPool;
    std::vector<std::string> tPath; // "name" for a field, "[...]" for an element or a map key
    std::string mError;
};

std::string Encoder::Error() const {
    std::string path;
    for (const std::string& part : tPath) {
        if (!path.empty() && part.front() != '[') path += '.';
        path += part;
    }
    return path.empty() ? mError : "field '" + path + "': " + mError;
}

bool Encoder::Fail(std::string what) {
    mError = std::move(what);
    return false;
}

bool Encoder::Expected(const char* what, int index) {
    return Fail(std::string(what) + " expected, got " + luaL_typename(L, index));
}

std::string Encoder::KeyLabel(int index) const {
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: return "[" + FormatNumber(lua_tonumber(L, index)) + "]";
    case LUA_TSTRING: {
        std::string_view key = ToView(L, index);
        if (key.size() > 40) return "[\"" + std::string(key.substr(0, 40)) + "...\"]";
        return "[\"" + std::string(key) + "\"]";
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "[true]" : "[false]";
    default: return std::string("[") + luaL_typename(L, index) + "]";
    }
}

bool Encoder::Message(int index, pb::Message& message, int depth) {
    if (depth > PbWireCheck::kMaxDepth)
        return Fail("nesting deeper than " + std::to_string(PbWireCheck::kMaxDepth) +
                    " levels (does the table contain itself?)");
    if (!lua_checkstack(L, 8)) return Fail("Lua stack exhausted");
    const pb::Descriptor* type = message.GetDescriptor();
    std::vector<const pb::FieldDescriptor*> oneofs(static_cast<std::size_t>(type->oneof_decl_count()), nullptr);
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        // Raw reads: no metamethod, and so no script, runs in the middle of an encode.
        Push(L, field->name());
        lua_rawget(L, index);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        int value = lua_gettop(L);
        tPath.push_back(field->name());
        if (const pb::OneofDescriptor* oneof = field->real_containing_oneof()) {
            const pb::FieldDescriptor*& first = oneofs[static_cast<std::size_t>(oneof->index())];
            if (first)
                return Fail("'" + first->name() + "' and '" + field->name() + "' of oneof '" + oneof->name() +
                            "' are both set");
            first = field;
        }
        bool ok = field->is_map()        ? Map(value, message, field, depth)
                  : field->is_repeated() ? List(value, message, field, depth)
                                         : Value(value, message, field, depth);
        if (!ok) return false;
        tPath.pop_back();
        lua_pop(L, 1);
    }
    return true;
}

bool Encoder::List(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    if (!lua_istable(L, index)) return Expected("table (an array)", index);
    std::size_t count = lua_objlen(L, index);
    // The length stops at a nil; elements after it would be dropped without a word, so say so.
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TNUMBER) continue;
        lua_Number key = lua_tonumber(L, -1);
        if (key > static_cast<lua_Number>(count) && key == std::floor(key)) {
            lua_pop(L, 1);
            tPath.push_back("[" + std::to_string(count + 1) + "]");
            return Fail("nil inside the array (arrays cannot have holes)");
        }
    }
    for (std::size_t i = 1; i <= count; ++i) {
        tPath.push_back("[" + std::to_string(i) + "]");
        lua_rawgeti(L, index, static_cast<int>(i));
        if (lua_isnil(L, -1)) return Fail("nil inside the array (arrays cannot have holes)");
        if (!Value(lua_gettop(L), message, field, depth)) return false;
        lua_pop(L, 1);
        tPath.pop_back();
    }
    return true;
}

bool Encoder::Map(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    if (!lua_istable(L, index)) return Expected("table", index);
    const pb::Descriptor* entryType = field->message_type();
    const pb::FieldDescriptor* keyField = entryType->map_key();
    const pb::FieldDescriptor* valueField = entryType->map_value();
    const pb::Reflection* reflection = message.GetReflection();
    // Number 1 and string "1" are different Lua keys but the same 64-bit key.
    bool wide = keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64 ||
                keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_UINT64;
    std::set<uint64_t> wideKeys;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        int key = lua_gettop(L) - 1;
        tPath.push_back(KeyLabel(key));
        pb::Message* entry = reflection->AddMessage(&message, field, mPool.Factory());
        if (!Value(key, *entry, keyField, depth)) return Fail("key: " + mError);
        if (wide) {
            const pb::Reflection* entryReflection = entry->GetReflection();
            uint64_t bits = keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64
                                ? static_cast<uint64_t>(entryReflection->GetInt64(*entry, keyField))
                                : entryReflection->GetUInt64(*entry, keyField);
            if (!wideKeys.insert(bits).second) return Fail("the same key is given twice (as a number and as a string)");
        }
        if (!Value(key + 1, *entry, valueField, depth)) return false;
        lua_pop(L, 1);
        tPath.pop_back();
    }
    return true;
}

template <class T>
bool Encoder::Decimal(int index, const pb::FieldDescriptor* field, T& out) {
    std::string_view text = ToView(L, index);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error == std::errc::result_out_of_range)
        return Fail("'" + std::string(text) + "' is out of range for " + field->type_name());
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return Fail("'" + std::string(text) + "' is not a decimal integer");
    return true;
}

bool Encoder::Integer(int index, const pb::FieldDescriptor* field, int64_t min, int64_t max, int64_t& out) {
    int type = lua_type(L, index);
    if (type == LUA_TSTRING && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
        return Decimal(index, field, out);
    if (type != LUA_TNUMBER) {
        bool wide = field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64;
        return Expected(wide ? "number or decimal string" : "number", index);
    }
    lua_Number n = lua_tonumber(L, index);
    if (std::isnan(n) || (std::isfinite(n) && n != std::floor(n)))
        return Fail("integer expected, got " + FormatNumber(n));
    // -2^63 is exact in a double, 2^63 - 1 is not: compare against the power of two above max.
    if (n < static_cast<lua_Number>(min) || n >= std::ldexp(static_cast<lua_Number>(max / 2 + 1), 1))
        return Fail(FormatNumber(n) + " is out of range for " + field->type_name());
    out = static_cast<int64_t>(n);
    return true;
}

bool Encoder::Unsigned(int index, const pb::FieldDescriptor* field, uint64_t max, uint64_t& out) {
    int type = lua_type(L, index);
    if (type == LUA_TSTRING && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_UINT64)
        return Decimal(index, field, out);
    if (type != LUA_TNUMBER) {
        bool wide = field->cpp_type() == pb::FieldDescriptor::CPPTYPE_UINT64;
        return Expected(wide ? "number or decimal string" : "number", index);
    }
    lua_Number n = lua_tonumber(L, index);
    if (std::isnan(n) || (std::isfinite(n) && n != std::floor(n)))
        return Fail("integer expected, got " + FormatNumber(n));
    if (n < 0 || n >= std::ldexp(static_cast<lua_Number>(max / 2 + 1), 1))
        return Fail(FormatNumber(n) + " is out of range for " + field->type_name());
    out = static_cast<uint64_t>(n);
    return true;
}

bool Encoder::Enum(int index, const pb::FieldDescriptor* field, int& out) {
    const pb::EnumDescriptor* type = field->enum_type();
    if (lua_type(L, index) == LUA_TSTRING) {
        std::string name(ToView(L, index));
        const pb::EnumValueDescriptor* value = type->FindValueByName(name);
        if (!value) return Fail("'" + name + "' is not a value of enum '." + type->full_name() + "'");
        out = value->number();
        return true;
    }
    if (lua_type(L, index) != LUA_TNUMBER) return Expected("enum name or number", index);
    int64_t number = 0;
    if (!Integer(index, field, INT32_MIN, INT32_MAX, number)) return false;
    // A proto2 enum is closed: a number it does not list would not survive the peer's parse.
    if (field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO2 &&
        !type->FindValueByNumber(static_cast<int>(number)))
        return Fail(std::to_string(number) + " is not a value of enum '." + type->full_name() + "'");
    out = static_cast<int>(number);
    return true;
}

bool Encoder::Value(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    const pb::Reflection* r = message.GetReflection();
    pb::Message* m = &message;
    bool add = field->is_repeated();
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32: {
        int64_t v = 0;
        if (!Integer(index, field, INT32_MIN, INT32_MAX, v)) return false;
        add ? r->AddInt32(m, field, static_cast<int32_t>(v)) : r->SetInt32(m, field, static_cast<int32_t>(v));
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_INT64: {
        int64_t v = 0;
        if (!Integer(index, field, INT64_MIN, INT64_MAX, v)) return false;
        add ? r->AddInt64(m, field, v) : r->SetInt64(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT32: {
        uint64_t v = 0;
        if (!Unsigned(index, field, UINT32_MAX, v)) return false;
        add ? r->AddUInt32(m, field, static_cast<uint32_t>(v)) : r->SetUInt32(m, field, static_cast<uint32_t>(v));
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT64: {
        uint64_t v = 0;
        if (!Unsigned(index, field, UINT64_MAX, v)) return false;
        add ? r->AddUInt64(m, field, v) : r->SetUInt64(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_DOUBLE: {
        if (lua_type(L, index) != LUA_TNUMBER) return Expected("number", index);
        double v = lua_tonumber(L, index);
        add ? r->AddDouble(m, field, v) : r->SetDouble(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_FLOAT: {
        if (lua_type(L, index) != LUA_TNUMBER) return Expected("number", index);
        double n = lua_tonumber(L, index);
        float v = static_cast<float>(n);
        if (std::isinf(v) && !std::isinf(n)) return Fail(FormatNumber(n) + " is out of range for float");
        add ? r->AddFloat(m, field, v) : r->SetFloat(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_BOOL: {
        if (lua_type(L, index) != LUA_TBOOLEAN) return Expected("boolean", index);
        bool v = lua_toboolean(L, index) != 0;
        add ? r->AddBool(m, field, v) : r->SetBool(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_ENUM: {
        int v = 0;
        if (!Enum(index, field, v)) return false;
        add ? r->AddEnumValue(m, field, v) : r->SetEnumValue(m, field, v);
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        if (lua_type(L, index) != LUA_TSTRING) return Expected("string", index);
        std::string v(ToView(L, index));
        if (field->type() == pb::FieldDescriptor::TYPE_STRING &&
            field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3 &&
            (v.size() > static_cast<std::size_t>(INT_MAX) ||
             !pb::internal::IsStructurallyValidUTF8(v.data(), static_cast<int>(v.size()))))
            return Fail("string is not valid UTF-8 (use a bytes field for raw bytes)");
        add ? r->AddString(m, field, std::move(v)) : r->SetString(m, field, std::move(v));
        return true;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        if (!lua_istable(L, index)) return Expected("table", index);
        pb::Message* sub =
            add ? r->AddMessage(m, field, mPool.Factory()) : r->MutableMessage(m, field, mPool.Factory());
        return Message(index, *sub, depth + 1);
    }
    }
    return Fail("unsupported field type");
}

// Writes a message into Lua tables.
class Decoder {
public:
    explicit Decoder(lua_State* L) : L(L) {}

    // Sets the message's fields into the table at `table`.
    void Message(const pb::Message& message, int table);

private:
    // Pushes the field's value, or its element `element` when it is repeated.
    void Value(const pb::Message& message, const pb::FieldDescriptor* field, int element);

    lua_State* L;
};

void Decoder::Message(const pb::Message& message, int table) {
    // The parser caps nesting, so this is only ever asked for a few slots at a time.
    luaL_checkstack(L, 8, "pb.decode: message nested too deep");
    const pb::Descriptor* type = message.GetDescriptor();
    const pb::Reflection* r = message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        if (field->is_map()) {
            int count = r->FieldSize(message, field);
            if (count == 0) continue;
            const pb::FieldDescriptor* keyField = field->message_type()->map_key();
            const pb::FieldDescriptor* valueField = field->message_type()->map_value();
            Push(L, field->name());
            lua_createtable(L, 0, count);
            for (int j = 0; j < count; ++j) {
                const pb::Message& entry = r->GetRepeatedMessage(message, field, j);
                Value(entry, keyField, -1);
                Value(entry, valueField, -1);
                lua_rawset(L, -3);
            }
        } else if (field->is_repeated()) {
            int count = r->FieldSize(message, field);
            if (count == 0) continue;
            Push(L, field->name());
            lua_createtable(L, count, 0);
            for (int j = 0; j < count; ++j) {
                Value(message, field, j);
                lua_rawseti(L, -2, j + 1);
            }
        } else if (r->HasField(message, field) || !field->has_presence()) {
            // Without presence (proto3 scalars) an absent field reads as its default, as the peer sees it.
            Push(L, field->name());
            Value(message, field, -1);
        } else {
            continue;
        }
        lua_rawset(L, table);
    }
}

void Decoder::Value(const pb::Message& message, const pb::FieldDescriptor* field, int element) {
    const pb::Reflection* r = message.GetReflection();
    bool one = element < 0;
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
        lua_pushnumber(L, one ? r->GetInt32(message, field) : r->GetRepeatedInt32(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_INT64:
        Push64(L, one ? r->GetInt64(message, field) : r->GetRepeatedInt64(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_UINT32:
        lua_pushnumber(L, one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_UINT64:
        PushU64(L, one ? r->GetUInt64(message, field) : r->GetRepeatedUInt64(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L, one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_FLOAT:
        lua_pushnumber(L, one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_ENUM: {
        int number = one ? r->GetEnumValue(message, field) : r->GetRepeatedEnumValue(message, field, element);
        // Numbers the enum does not list (open proto3 enums keep them) stay numbers.
        if (const pb::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number))
            Push(L, value->name());
        else
            lua_pushnumber(L, number);
        return;
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& text = one ? r->GetStringReference(message, field, &scratch)
                                      : r->GetRepeatedStringReference(message, field, element, &scratch);
        Push(L, text);
        return;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        const pb::Message& sub = one ? r->GetMessage(message, field) : r->GetRepeatedMessage(message, field, element);
        lua_createtable(L, 0, sub.GetDescriptor()->field_count());
        Message(sub, lua_gettop(L));
        return;
    }
    }
    lua_pushnil(L);
}

int EncodeTo(lua_State* L, PbTypes& types) {
    std::string_view name = ToView(L, 1);
    std::shared_ptr<PbPool> pool = types.Current();
    const pb::Descriptor* type = pool->FindMessage(name);
    if (!type) {
        Push(L, "pb.encode: " + MissingType(*pool, name));
        return kFailed;
    }
    std::string label = "pb.encode: '." + type->full_name() + "': ";
    if (!lua_istable(L, 2)) {
        Push(L, label + "table expected, got " + luaL_typename(L, 2));
        return kFailed;
    }
    std::unique_ptr<pb::Message> message = pool->NewMessage(type);
    Encoder encoder(L, *pool);
    if (!encoder.Message(2, *message, 0)) {
        Push(L, label + encoder.Error());
        return kFailed;
    }
    // Deterministic output writes map entries in key order, so one table always gives one string.
    pb::LogSilencer quiet;
    std::string bytes;
    bool written = false;
    {
        pb::io::StringOutputStream stream(&bytes);
        pb::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        written = message->SerializePartialToCodedStream(&coded) && !coded.HadError();
    }
    if (!written) {
        Push(L, label + "the message is too large to encode");
        return kFailed;
    }
    Push(L, bytes);
    return 1;
}

int DecodeTo(lua_State* L, PbTypes& types, bool intoGiven) {
    std::string_view name = ToView(L, 1);
    std::string_view bytes = ToView(L, 2);
    std::shared_ptr<PbPool> pool = types.Current();
    const pb::Descriptor* type = pool->FindMessage(name);
    if (!type) {
        Push(L, "pb.decode: " + MissingType(*pool, name));
        return kFailed;
    }
    std::string label = "pb.decode: cannot decode '." + type->full_name() + "': ";
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        Push(L, label + "more than 2 GiB of bytes");
        return kFailed;
    }
    std::unique_ptr<pb::Message> message = pool->NewMessage(type);
    bool parsed = false;
    {
        // The parser logs bad UTF-8 itself; the error below tells the script instead.
        pb::LogSilencer quiet;
        parsed = message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    if (!parsed) {
        std::string why = PbWireCheck::Check(type, bytes);
        Push(L, label + (why.empty() ? std::string("malformed bytes") : why));
        return kFailed;
    }
    if (intoGiven)
        lua_pushvalue(L, 3);
    else
        lua_createtable(L, 0, type->field_count());
    Decoder(L).Message(*message, lua_gettop(L));
    return 1;
}

int Encode(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.encode", [&] { return EncodeTo(L, types); });
}

int Decode(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    bool intoGiven = !lua_isnoneornil(L, 3);
    if (intoGiven) luaL_checktype(L, 3, LUA_TTABLE);
    return Guard(L, "pb.decode", [&] { return DecodeTo(L, types, intoGiven); });
}

// Pushes true, or false and the reason.
int LoadBytes(lua_State* L, PbTypes& types, std::string_view bytes, const std::string& source) {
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
    Push(L, source.empty() ? why : source + ": " + why);
    return 2;
}

int Load(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.load", [&] { return LoadBytes(L, types, ToView(L, 1), ""); });
}

int LoadFileTo(lua_State* L, PbTypes& types) {
    std::string path(ToView(L, 1));
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::is_regular_file(status)) {
        std::string why = std::filesystem::exists(status)                          ? "not a file"
                          : error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                                   : "no such file";
        lua_pushboolean(L, 0);
        Push(L, "cannot read '" + path + "': " + why);
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

int Type(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    return Guard(L, "pb.type", [&] {
        std::shared_ptr<PbPool> pool = types.Current();
        std::string_view name = ToView(L, 1);
        if (const pb::Descriptor* message = pool->FindMessage(name)) {
            Push(L, "." + message->full_name());
            Push(L, message->name());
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

int TypesStep(lua_State* L) {
    int next = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2))) + 1;
    lua_rawgeti(L, lua_upvalueindex(1), next);
    if (lua_isnil(L, -1)) return 1;
    lua_pushnumber(L, next);
    lua_replace(L, lua_upvalueindex(2));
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
    if (!field->has_default_value()) {
        lua_pushnil(L);
    } else {
        switch (field->cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32: lua_pushnumber(L, field->default_value_int32()); break;
        case pb::FieldDescriptor::CPPTYPE_INT64: Push64(L, field->default_value_int64()); break;
        case pb::FieldDescriptor::CPPTYPE_UINT32: lua_pushnumber(L, field->default_value_uint32()); break;
        case pb::FieldDescriptor::CPPTYPE_UINT64: PushU64(L, field->default_value_uint64()); break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: lua_pushnumber(L, field->default_value_double()); break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT: lua_pushnumber(L, field->default_value_float()); break;
        case pb::FieldDescriptor::CPPTYPE_BOOL: lua_pushboolean(L, field->default_value_bool()); break;
        case pb::FieldDescriptor::CPPTYPE_ENUM: Push(L, field->default_value_enum()->name()); break;
        case pb::FieldDescriptor::CPPTYPE_STRING: Push(L, field->default_value_string()); break;
        case pb::FieldDescriptor::CPPTYPE_MESSAGE: lua_pushnil(L); break;
        }
    }
    lua_pushstring(L, field->is_required() ? "required" : field->is_repeated() ? "repeated" : "optional");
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
        int next = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
        std::shared_ptr<PbPool> pool = types.Current();
        const pb::Descriptor* type = pool->FindMessage(ToView(L, lua_upvalueindex(2)));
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
        if (!pool->FindMessage(name)) {
            Push(L, "pb.fields: " + MissingType(*pool, name));
            return kFailed;
        }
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
            if (n == std::floor(n) && n >= INT32_MIN && n <= INT32_MAX) {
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
    lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
    if (lua_isuserdata(L, -1)) return;
    lua_pop(L, 1);
    auto* slot = static_cast<PbTypes**>(lua_newuserdata(L, sizeof(PbTypes*)));
    *slot = nullptr;
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, FreeTypes);
    lua_setfield(L, -2, "__gc");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    Guard(L, "pb", [&] {
        *slot = new PbTypes();
        return 0;
    });
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
}

} // namespace

int OpenPb(lua_State* L) {
    static const luaL_Reg kFunctions[] = {
        {"load", Load},   {"loadfile", LoadFile}, {"encode", Encode}, {"decode", Decode},
        {"clear", Clear}, {"type", Type},         {"types", Types},   {"fields", Fields},
        {"field", Field}, {"enum", EnumValue},    {nullptr, nullptr},
    };
    PushTypesHolder(L);
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)) - 1);
    for (const luaL_Reg* f = kFunctions; f->name; ++f) {
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -2, f->name);
    }
    lua_remove(L, -2);
    return 1;
}

} // namespace Vaskor
