#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "binding/LuaClass.h"
#include "net/ByteBuffer.h"
#include "net/ByteBufferValue.h"

namespace Vaskor {
namespace {

// The state whose collector hears of buffer bytes: the one ByteBuffer was last registered in,
// forgotten when that state closes. Main thread only.
lua_State* gCollectorState = nullptr;
size_t gUnreportedBytes = 0;
const char* const kCollectorKey = "Vaskor.ByteBuffer.collector";

int ForgetCollectorState(lua_State* L) {
    if (gCollectorState == L) {
        gCollectorState = nullptr;
        gUnreportedBytes = 0;
    }
    return 0;
}

int StepCollector(lua_State* L) {
    const auto kb = static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)));
    lua_gc(L, LUA_GCSTEP, kb);
    return 0;
}

// The collector only counts what Lua allocated: a handle is a few dozen bytes whatever its buffer
// holds. Stepping it by the held size makes dropped buffers go at the pace their memory calls for.
void ReportHeldBytes(size_t bytes) {
    constexpr size_t kStepBytes = 64 * 1024; // small messages are reported together
    lua_State* L = gCollectorState;
    if (!L) return;
    gUnreportedBytes += bytes;
    if (gUnreportedBytes < kStepBytes) return;
    const size_t kb = std::min<size_t>(gUnreportedBytes / 1024, 1 << 20);
    gUnreportedBytes = 0;
    // Protected: finalizers run during a step and may raise.
    if (lua_cpcall(L, StepCollector, reinterpret_cast<void*>(static_cast<intptr_t>(kb))) != 0) lua_pop(L, 1);
}

void RememberCollectorState(lua_State* L) {
    gCollectorState = L;
    gUnreportedBytes = 0;
    lua_getfield(L, LUA_REGISTRYINDEX, kCollectorKey);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present) return;
    // Its finalizer runs when the state closes.
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, ForgetCollectorState);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kCollectorKey);
}

std::string Describe(double v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}

// Script numbers are doubles. Integers are truncated toward zero and keep the low bits that the wire
// width takes; a value no 64-bit integer can hold (NaN, infinities, |v| >= 2^63) is an error.
template <class T>
T ToWire(double v, const char* operation) {
    if (!(v >= -0x1p63 && v < 0x1p63))
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": " + Describe(v) +
                              " does not fit in a 64-bit integer");
    return static_cast<T>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// Rounds to the nearest binary32 as IEEE 754 does, overflowing to infinity instead of undefined behaviour.
float ToFloat(double v) {
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
        float sign = std::signbit(v) ? -1.0f : 1.0f;
        return sign * (std::fabs(v) >= double(FLT_MAX) + 0x1p103 ? INFINITY : FLT_MAX);
    }
    return static_cast<float>(v);
}

std::string_view Required(const std::optional<std::string_view>& s, const char* operation, const char* what) {
    if (!s) throw ByteBufferError(std::string("ByteBuffer.") + operation + ": " + what + " is nil");
    return *s;
}

std::span<const uint8_t> AsBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string AsString(const ByteBuffer::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::shared_ptr<ByteBuffer> NewWriting() { return std::make_shared<ByteBuffer>(); }
std::shared_ptr<ByteBuffer> NewReading(std::string_view data) {
    auto bytes = AsBytes(data);
    auto buffer = std::make_shared<ByteBuffer>(ByteBuffer::Bytes(bytes.begin(), bytes.end()));
    ReportHeldBytes(buffer->HeldBytes());
    return buffer;
}

void WriteByte(ByteBuffer* b, double v) { b->WriteByte(ToWire<uint8_t>(v, "WriteByte")); }
void WriteShort(ByteBuffer* b, double v) { b->WriteShort(ToWire<uint16_t>(v, "WriteShort")); }
void WriteInt(ByteBuffer* b, double v) { b->WriteInt(ToWire<int32_t>(v, "WriteInt")); }
void WriteLong(ByteBuffer* b, double v) { b->WriteLong(ToWire<int64_t>(v, "WriteLong")); }
// A decimal string is taken exactly, over the whole 64-bit range; other numeric text converts as a
// number does, as it always has.
void WriteLongText(ByteBuffer* b, std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && end == text.data() + text.size()) {
        if (error == std::errc::result_out_of_range)
            throw ByteBufferError("ByteBuffer.WriteLong: '" + std::string(text) +
                                  "' is out of range for a 64-bit integer");
        if (error == std::errc()) return b->WriteLong(value);
    }
    char* numberEnd = nullptr;
    std::string copy(text);
    double number = std::strtod(copy.c_str(), &numberEnd);
    while (numberEnd && *numberEnd && std::isspace(static_cast<unsigned char>(*numberEnd))) ++numberEnd;
    if (copy.empty() || !numberEnd || *numberEnd)
        throw ByteBufferError("ByteBuffer.WriteLong: '" + copy + "' is not a decimal integer");
    WriteLong(b, number);
}
binding::Int64 ReadLong(ByteBuffer* b) { return {b->ReadLong()}; }
void WriteFloat(ByteBuffer* b, double v) { b->WriteFloat(ToFloat(v)); }
// The writes of any length tell the collector what they added.
void WriteString(ByteBuffer* b, std::optional<std::string_view> s) {
    b->WriteString(Required(s, "WriteString", "the string"));
    ReportHeldBytes(s->size());
}
void WriteStringPure(ByteBuffer* b, std::optional<std::string_view> s) {
    b->WriteStringPure(Required(s, "WriteStringPure", "the string"));
    ReportHeldBytes(b->Items().back().size());
}
void WriteBytes(ByteBuffer* b, std::string_view bytes) {
    b->WriteBytes(AsBytes(bytes));
    ReportHeldBytes(bytes.size());
}
void WriteBuffer(ByteBuffer* b, std::string_view bytes) {
    b->WriteBuffer(AsBytes(bytes));
    ReportHeldBytes(bytes.size());
}
void SetBytes(ByteBuffer* b, std::string_view data, bool bBigEndian) {
    auto bytes = AsBytes(data);
    b->SetBytes(ByteBuffer::Bytes(bytes.begin(), bytes.end()), bBigEndian);
    ReportHeldBytes(data.size());
}
void SetPackHead(ByteBuffer* b, double id, double index, double crc, std::optional<std::string_view> identityId) {
    b->SetPackHead(ToWire<uint16_t>(id, "SetPackHead"), ToWire<int32_t>(index, "SetPackHead"),
                   ToWire<int32_t>(crc, "SetPackHead"), Required(identityId, "SetPackHead", "the identity"));
}
std::string ReadBytes(ByteBuffer* b) { return AsString(b->ReadBytes()); }
std::string ReadBuffer(ByteBuffer* b) { return AsString(b->ReadBuffer()); }

} // namespace

void ReportHandedBytes(size_t bytes) { ReportHeldBytes(bytes); }

binding::ScriptValue ToScriptValue(std::shared_ptr<ByteBuffer> buffer) {
    if (!buffer) return binding::Nil{};
    ReportHeldBytes(buffer->HeldBytes());
    return binding::SharedObject{std::shared_ptr<void>(std::move(buffer)), &binding::ClassOf<ByteBuffer>()};
}

// Byte arrays cross as Lua strings both ways. The writes that tell the collector what they added
// step it, which may run finalizers: they keep the lua_CFunction path. Every other operation is
// reached through the fast call path, so a script's reads compile into its trace.
void RegisterByteBuffer(binding::LuaState& state) {
    RememberCollectorState(state.L());
    binding::LuaClass<ByteBuffer>(state, "Vaskor.ByteBuffer")
        .New<&NewWriting, &NewReading>()
        .Method<&SetBytes>("SetBytes", binding::kMayCallLua)
        .Method<&WriteByte>("WriteByte")
        .Method<&WriteInt>("WriteInt")
        .Method<&WriteShort>("WriteShort")
        .Method<&WriteLongText, &WriteLong>("WriteLong")
        .Method<&WriteFloat>("WriteFloat")
        .Method<&ByteBuffer::WriteDouble>("WriteDouble")
        .Method<&WriteString>("WriteString", binding::kMayCallLua)
        .Method<&WriteStringPure>("WriteStringPure", binding::kMayCallLua)
        .Method<&WriteBytes>("WriteBytes", binding::kMayCallLua)
        .Method<&ByteBuffer::WriteBool>("WriteBool")
        .Method<&WriteBuffer>("WriteBuffer", binding::kMayCallLua)
        .Method<&SetPackHead>("SetPackHead")
        .Method<&ByteBuffer::GetMsgId>("GetMsgId")
        .Method<&ByteBuffer::ReadByte>("ReadByte")
        .Method<&ByteBuffer::ReadInt>("ReadInt")
        .Method<&ByteBuffer::ReadShort>("ReadShort")
        .Method<&ReadLong>("ReadLong")
        .Method<&ByteBuffer::ReadFloat>("ReadFloat")
        .Method<&ByteBuffer::ReadDouble>("ReadDouble")
        .Method<&ByteBuffer::ReadString>("ReadString")
        .Method<&ByteBuffer::ReadStringPure>("ReadStringPure")
        .Method<&ReadBytes>("ReadBytes")
        .Method<&ReadBuffer>("ReadBuffer")
        .Method<&ByteBuffer::Close>("Close");
}

} // namespace Vaskor
