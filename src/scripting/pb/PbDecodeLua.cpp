// pb.decode: the bytes of a message into Lua tables; bytes that do not parse are explained.
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/stubs/logging.h>

#include "binding/LuaTypes.h"
#include "scripting/pb/PbGlueLua.h"
#include "scripting/pb/PbWireCheck.h"

namespace Vaskor::pbglue {

namespace {

// Writes a message into Lua tables.
class Decoder {
public:
    // The state is borrowed and used only for the length of the call.
    explicit Decoder(lua_State* L) : L(L) {}

    // Sets the message's fields into the table at `table`.
    void Message(const pb::Message& message, int table);

private:
    // Pushes the field's value, or its element `element` when it is repeated.
    void Value(const pb::Message& message, const pb::FieldDescriptor* field, int element);

    lua_State* L;
};

// Each branch leaves a name and a value on top of the stack for the shared lua_rawset at the end,
// which pops both. The table index must be absolute, because a relative one would shift with every
// push.
void Decoder::Message(const pb::Message& message, int table) {
    // The parser caps nesting, so this is only ever asked for a few slots at a time.
    luaL_checkstack(L, 8, "pb.decode: message nested too deep");
    const pb::Descriptor* type = message.GetDescriptor();
    const pb::Reflection* r = message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        // Must be tested before is_repeated, since a map field also counts as repeated.
        if (field->is_map()) {
            int count = r->FieldSize(message, field);
            // An empty map or list sets nothing, so the script finds nil and not an empty table.
            if (count == 0) continue;
            const pb::FieldDescriptor* keyField = field->message_type()->map_key();
            const pb::FieldDescriptor* valueField = field->message_type()->map_value();
            Push(L, field->name());
            lua_createtable(L, 0, count);
            for (int j = 0; j < count; ++j) {
                const pb::Message& entry = r->GetRepeatedMessage(message, field, j);
                // lua_rawset wants the key below the value, so the key goes first. An entry whose
                // key or value was left out of the bytes reads as the default.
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
                // Lua lists start at 1, so element 0 goes to index 1.
                lua_rawseti(L, -2, j + 1);
            }
        } else if (r->HasField(message, field) || !field->has_presence()) {
            // Without presence (proto3 scalars) an absent field reads as its default, as the peer sees it.
            Push(L, field->name());
            Value(message, field, -1);
        } else {
            // An unset field with presence, such as a sub-message, leaves its name out. In a table
            // given by the caller, an older entry under that name stays.
            continue;
        }
        lua_rawset(L, table);
    }
}

// Pushes exactly one value. A negative element selects the singular getters; the choice must match
// the field, since reflection treats the wrong kind of getter as a fatal usage error.
void Decoder::Value(const pb::Message& message, const pb::FieldDescriptor* field, int element) {
    const pb::Reflection* r = message.GetReflection();
    bool one = element < 0;
    switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
        lua_pushnumber(L, one ? r->GetInt32(message, field) : r->GetRepeatedInt32(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_INT64:
        // A double holds every whole number only up to 2^53, so 64-bit values do not go through
        // lua_pushnumber.
        binding::PushInt64(L, one ? r->GetInt64(message, field) : r->GetRepeatedInt64(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_UINT32:
        lua_pushnumber(L, one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_UINT64:
        binding::PushUInt64(L, one ? r->GetUInt64(message, field) : r->GetRepeatedUInt64(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L, one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_FLOAT:
        // Widened without rounding, so a float 0.1 arrives as about 0.10000000149.
        lua_pushnumber(L, one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, element));
        return;
    case pb::FieldDescriptor::CPPTYPE_ENUM: {
        // Read as a number and not as a descriptor, so that unlisted values can be passed on.
        int number = one ? r->GetEnumValue(message, field) : r->GetRepeatedEnumValue(message, field, element);
        // Numbers the enum does not list (open proto3 enums keep them) stay numbers.
        if (const pb::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number))
            Push(L, value->name());
        else
            lua_pushnumber(L, number);
        return;
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
        // The getter may return a reference to this string, so it has to live until the push.
        std::string scratch;
        const std::string& text = one ? r->GetStringReference(message, field, &scratch)
                                      : r->GetRepeatedStringReference(message, field, element, &scratch);
        Push(L, text);
        return;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        const pb::Message& sub = one ? r->GetMessage(message, field) : r->GetRepeatedMessage(message, field, element);
        lua_createtable(L, 0, sub.GetDescriptor()->field_count());
        // The new table is on top, so lua_gettop gives its absolute index, and the nested call
        // leaves it there as the pushed value.
        Message(sub, lua_gettop(L));
        return;
    }
    }
    // Keeps the promise of one pushed value for a type the switch does not cover; otherwise the
    // caller's lua_rawset would take the wrong slots.
    lua_pushnil(L);
}

// Leaves either the table or an error text on top of the stack, with the return value telling
// which.
int DecodeTo(lua_State* L, PbTypes& types, bool intoGiven) {
    std::string_view name = ToView(L, 1);
    std::string_view bytes = ToView(L, 2);
    // Holding the pool here keeps its descriptors alive until the end; the message is declared
    // later and so is destroyed before it.
    std::shared_ptr<PbPool> pool = types.Current();
    const pb::Descriptor* type = pool->FindMessage(name);
    if (!type) {
        Push(L, "pb.decode: " + MissingType(*pool, name));
        return kFailed;
    }
    std::string label = "pb.decode: cannot decode '." + type->full_name() + "': ";
    // The parser takes its size as an int, so anything above 2147483647 has to be turned away
    // before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        Push(L, label + "more than 2 GiB of bytes");
        return kFailed;
    }
    std::unique_ptr<pb::Message> message = pool->NewMessage(type);
    bool parsed = false;
    {
        // The parser logs bad UTF-8 itself; the error below tells the script instead.
        pb::LogSilencer quiet;
        // The partial form accepts a message that lacks required fields.
        parsed = message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    if (!parsed) {
        // The parser answers only true or false, so the bytes are walked a second time to find the
        // reason, and only after a failure.
        std::string why = PbWireCheck::Check(type, bytes);
        Push(L, label + (why.empty() ? std::string("malformed bytes") : why));
        return kFailed;
    }
    // Parsing is already complete, so bad bytes leave the caller's table unchanged. Pushing slot 3
    // again makes that same table the result.
    if (intoGiven)
        lua_pushvalue(L, 3);
    else
        lua_createtable(L, 0, type->field_count());
    Decoder(L).Message(*message, lua_gettop(L));
    return 1;
}

} // namespace

// The argument checks raise Lua errors directly, so they run before Guard and before DecodeTo
// creates its C++ objects. luaL_checkstring also turns a number into a string in its slot, which
// ToView then reads.
int Decode(lua_State* L) {
    PbTypes& types = CheckTypes(L);
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // An explicit nil counts as no table.
    bool intoGiven = !lua_isnoneornil(L, 3);
    if (intoGiven) luaL_checktype(L, 3, LUA_TTABLE);
    return Guard(L, "pb.decode", [&] { return DecodeTo(L, types, intoGiven); });
}

} // namespace Vaskor::pbglue
