// pb.encode: a Lua table, read raw and checked field by field, into the bytes of a message.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>

#include "scripting/pb/PbGlueLua.h"
#include "scripting/pb/PbWireCheck.h"

namespace Vaskor::pbglue {

namespace {

// Fills a protobuf message from a Lua table and serializes it, led by the message's descriptor
// rather than by the table's keys. Encode checks the name argument and runs EncodeTo inside Guard,
// which finds the type, lets Encoder fill a message and writes it out. Within Encoder, Message
// picks Map, List or Value for a field; Value converts through Integer, Unsigned and Enum, and
// calls Message again for a nested table. A failed step returns false up the whole chain, leaving
// mError and tPath as they stood, so that Error can name the place.
std::string FormatNumber(lua_Number n) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", n);
    return text;
}

// Reads a Lua table into a message.
class Encoder {
public:
    // Borrows the state and the pool, so both must outlive the encoder. Use one encoder per
    // outermost table: a failure leaves tPath filled.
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
    // `out` has a meaning only when the result is true; a failed decimal parse such as "12x" may
    // already have written to it.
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
    // A part is pushed before its value is read and popped once that value succeeded, so after a
    // failure the parts spell the way down to the bad value.
    std::vector<std::string> tPath; // "name" for a field, "[...]" for an element or a map key
    std::string mError;
};

// The parts "path", "[2]" and "x" join as path[2].x: a dot goes before a name, but not before a
// bracket or at the start. With no parts, as when the stack check fails on the outermost message,
// the bare reason comes back.
std::string Encoder::Error() const {
    std::string path;
    for (const std::string& part : tPath) {
        if (!path.empty() && part.front() != '[') path += '.';
        path += part;
    }
    return path.empty() ? mError : "field '" + path + "': " + mError;
}

// Returns false so that a caller can report and leave in one statement. A second call replaces the
// first reason, which Map uses to put "key: " in front of it.
bool Encoder::Fail(std::string what) {
    mError = std::move(what);
    return false;
}

bool Encoder::Expected(const char* what, int index) {
    return Fail(std::string(what) + " expected, got " + luaL_typename(L, index));
}

// Looks at the type before reading. lua_tolstring on a number key would turn it into a string in
// place and break the lua_next walk in Map. Key 3 gives [3], key "a" gives ["a"].
std::string Encoder::KeyLabel(int index) const {
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: return "[" + FormatNumber(lua_tonumber(L, index)) + "]";
    case LUA_TSTRING: {
        std::string_view key = ToView(L, index);
        if (key.size() > 40) return "[\"" + std::string(key.substr(0, 40)) + "...\"]";
        return "[\"" + std::string(key) + "\"]";
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "[true]" : "[false]";
    // A key such as a table is shown by its type here; Value then refuses it as a map key.
    default: return std::string("[") + luaL_typename(L, index) + "]";
    }
}

bool Encoder::Message(int index, pb::Message& message, int depth) {
    // A depth equal to the limit still passes. Without the bound, a table that holds itself would
    // recurse until a stack ran out.
    if (depth > PbWireCheck::kMaxDepth)
        return Fail("nesting deeper than " + std::to_string(PbWireCheck::kMaxDepth) +
                    " levels (does the table contain itself?)");
    // The field value, and a list element or map pair, stay on the Lua stack while a nested
    // message is read, so every level asks for room again.
    if (!lua_checkstack(L, 8)) return Fail("Lua stack exhausted");
    const pb::Descriptor* type = message.GetDescriptor();
    // One slot per oneof, holding the first member found set. The count includes the synthetic
    // oneofs of proto3 optional fields; their slots stay null, because real_containing_oneof skips
    // them.
    std::vector<const pb::FieldDescriptor*> oneofs(static_cast<std::size_t>(type->oneof_decl_count()), nullptr);
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        // Raw reads: no metamethod, and so no script, runs in the middle of an encode.
        Push(L, field->name());
        // `index` must be absolute: the pushed name has moved the top, so a relative index would
        // now point at something else.
        lua_rawget(L, index);
        // Only nil means unset. false, 0 and "" count as given: they are type-checked and can
        // clash within a oneof.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        int value = lua_gettop(L);
        // Pushed ahead of the oneof check, so that a clash is reported under the second member's
        // name.
        tPath.push_back(field->name());
        if (const pb::OneofDescriptor* oneof = field->real_containing_oneof()) {
            const pb::FieldDescriptor*& first = oneofs[static_cast<std::size_t>(oneof->index())];
            if (first)
                return Fail("'" + first->name() + "' and '" + field->name() + "' of oneof '" + oneof->name() +
                            "' are both set");
            first = field;
        }
        // is_map is asked first because a map field is repeated too, and List would take it for an
        // array of entries.
        bool ok = field->is_map()        ? Map(value, message, field, depth)
                  : field->is_repeated() ? List(value, message, field, depth)
                                         : Value(value, message, field, depth);
        // The path and the Lua stack are left as they are: Error still needs the path, and
        // EncodeTo pushes its message on top of whatever remains.
        if (!ok) return false;
        tPath.pop_back();
        lua_pop(L, 1);
    }
    return true;
}

bool Encoder::List(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    if (!lua_istable(L, index)) return Expected("table (an array)", index);
    // For a table with holes, Lua may give any length that is followed by a nil. With 1 and 3
    // filled that can be 1 or 3: the walk below catches the hole behind a short length, the nil
    // test in the second loop the one inside a long length.
    std::size_t count = lua_objlen(L, index);
    // The length stops at a nil; elements after it would be dropped without a word, so say so.
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TNUMBER) continue;
        lua_Number key = lua_tonumber(L, -1);
        // With t[1] and t[3] set and a length of 1, key 3 fails here and the path names [2], the
        // first empty place. Names, fractions and keys below 1 are passed over.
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
        // The field is repeated, so Value appends and the elements keep the array's order. The
        // depth stays the same, since a list is not a message level of its own.
        if (!Value(lua_gettop(L), message, field, depth)) return false;
        lua_pop(L, 1);
        tPath.pop_back();
    }
    return true;
}

bool Encoder::Map(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    if (!lua_istable(L, index)) return Expected("table", index);
    // Reflection shows a map as a repeated field of entry messages, each with a key and a value
    // field. Neither of the two is repeated, so Value sets them on the new entry instead of
    // adding.
    const pb::Descriptor* entryType = field->message_type();
    const pb::FieldDescriptor* keyField = entryType->map_key();
    const pb::FieldDescriptor* valueField = entryType->map_value();
    const pb::Reflection* reflection = message.GetReflection();
    // Number 1 and string "1" are different Lua keys but the same 64-bit key.
    bool wide = keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64 ||
                keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_UINT64;
    // Signed keys are stored by bit pattern: -1 becomes 2^64 - 1, and no two keys share a pattern.
    // Other key types accept a single Lua type, so the table itself already keeps them unique.
    std::set<uint64_t> wideKeys;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // lua_next leaves the key below its value, so the value sits at key + 1.
        int key = lua_gettop(L) - 1;
        tPath.push_back(KeyLabel(key));
        pb::Message* entry = reflection->AddMessage(&message, field, mPool.Factory());
        // The prefix tells a bad key from a bad value, as both are reported under the same label.
        if (!Value(key, *entry, keyField, depth)) return Fail("key: " + mError);
        if (wide) {
            const pb::Reflection* entryReflection = entry->GetReflection();
            uint64_t bits = keyField->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64
                                ? static_cast<uint64_t>(entryReflection->GetInt64(*entry, keyField))
                                : entryReflection->GetUInt64(*entry, keyField);
            if (!wideKeys.insert(bits).second) return Fail("the same key is given twice (as a number and as a string)");
        }
        if (!Value(key + 1, *entry, valueField, depth)) return false;
        // Drops the value but keeps the key, which the next lua_next call continues from.
        lua_pop(L, 1);
        tPath.pop_back();
    }
    return true;
}

// from_chars takes digits, with a leading minus for signed types, and no spaces or plus sign. "12"
// gives 12; "12x" stops early and fails the end test.
template <class T>
bool Encoder::Decimal(int index, const pb::FieldDescriptor* field, T& out) {
    std::string_view text = ToView(L, index);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Tested before the general failure because the text is well formed: "9223372036854775808" for
    // an int64 is out of range, not a malformed number.
    if (error == std::errc::result_out_of_range)
        return Fail("'" + std::string(text) + "' is out of range for " + field->type_name());
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return Fail("'" + std::string(text) + "' is not a decimal integer");
    return true;
}

// Strings are accepted for 64-bit fields alone, as a double holds all whole numbers exactly only
// up to 2^53. Enum comes here with numbers only.
bool Encoder::Integer(int index, const pb::FieldDescriptor* field, int64_t min, int64_t max, int64_t& out) {
    int type = lua_type(L, index);
    if (type == LUA_TSTRING && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
        return Decimal(index, field, out);
    if (type != LUA_TNUMBER) {
        bool wide = field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64;
        return Expected(wide ? "number or decimal string" : "number", index);
    }
    lua_Number n = lua_tonumber(L, index);
    // NaN must be caught here, since it compares false with both limits. Infinity goes on and
    // fails the range test.
    if (std::isnan(n) || (std::isfinite(n) && n != std::floor(n)))
        return Fail("integer expected, got " + FormatNumber(n));
    // -2^63 is exact in a double, 2^63 - 1 is not: compare against the power of two above max.
    if (n < static_cast<lua_Number>(min) || n >= std::ldexp(static_cast<lua_Number>(max / 2 + 1), 1))
        return Fail(FormatNumber(n) + " is out of range for " + field->type_name());
    // For int32, max / 2 + 1 is 2^30, doubled to 2^31: 2147483647 passes and 2147483648 does not.
    // The cast has to follow that test, because converting an out-of-range double is undefined.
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
    // For uint64, max / 2 + 1 is 2^63, doubled to 2^64, the first value refused. A plain max + 1
    // would wrap to 0.
    if (n < 0 || n >= std::ldexp(static_cast<lua_Number>(max / 2 + 1), 1))
        return Fail(FormatNumber(n) + " is out of range for " + field->type_name());
    out = static_cast<uint64_t>(n);
    return true;
}

bool Encoder::Enum(int index, const pb::FieldDescriptor* field, int& out) {
    const pb::EnumDescriptor* type = field->enum_type();
    // A string is taken as a name, so "1" is looked up among the names and not read as the number
    // 1.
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
    // In a proto3 file, a number the enum does not list gets this far and is kept, provided it
    // fits in 32 bits.
    out = static_cast<int>(number);
    return true;
}

bool Encoder::Value(int index, pb::Message& message, const pb::FieldDescriptor* field, int depth) {
    const pb::Reflection* r = message.GetReflection();
    pb::Message* m = &message;
    bool add = field->is_repeated();
    // Lua's own coercions are not used: 5 is no string, and "5" is no number except for the 64-bit
    // integer types.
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
        // 1e39 turns into infinity as a float and is refused, while an infinity from the script
        // passes. Lost precision is no error: 0.1 becomes the nearest float.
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
        // The size is compared first because the validator takes its length as an int. Bytes
        // fields and proto2 strings skip this check.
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
        // Created before its table is read, so an empty table still makes the sub-message present.
        pb::Message* sub =
            add ? r->AddMessage(m, field, mPool.Factory()) : r->MutableMessage(m, field, mPool.Factory());
        return Message(index, *sub, depth + 1);
    }
    }
    return Fail("unsupported field type");
}

int EncodeTo(lua_State* L, PbTypes& types) {
    std::string_view name = ToView(L, 1);
    // Holding the pool keeps the descriptors alive through the encode. It is declared before the
    // message, so it is released after it.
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
        // The coded stream takes buffer space ahead of need and gives back the rest when
        // destroyed, so `bytes` has its final length only after this block.
        pb::io::StringOutputStream stream(&bytes);
        pb::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        // Partial serialization leaves out the check for required fields, so a missing one does
        // not fail here.
        written = message->SerializePartialToCodedStream(&coded) && !coded.HadError();
    }
    if (!written) {
        Push(L, label + "the message is too large to encode");
        return kFailed;
    }
    Push(L, bytes);
    return 1;
}

} // namespace

int Encode(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    // Raises for a missing name while no C++ object needs destroying, and turns a number into a
    // string in place, so EncodeTo can view it.
    luaL_checkstring(L, 1);
    return Guard(L, "pb.encode", [&] { return EncodeTo(L, types); });
}

} // namespace Vaskor::pbglue
