#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "binding/LuaClass.h"
#include "net/ByteBuffer.h"
#include "net/NetScriptApi.h"

namespace Vaskor {
namespace {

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
    return std::make_shared<ByteBuffer>(ByteBuffer::Bytes(bytes.begin(), bytes.end()));
}

void WriteByte(ByteBuffer* b, double v) { b->WriteByte(ToWire<uint8_t>(v, "WriteByte")); }
void WriteShort(ByteBuffer* b, double v) { b->WriteShort(ToWire<uint16_t>(v, "WriteShort")); }
void WriteInt(ByteBuffer* b, double v) { b->WriteInt(ToWire<int32_t>(v, "WriteInt")); }
void WriteLong(ByteBuffer* b, double v) { b->WriteLong(ToWire<int64_t>(v, "WriteLong")); }
void WriteFloat(ByteBuffer* b, double v) { b->WriteFloat(ToFloat(v)); }
void WriteString(ByteBuffer* b, std::optional<std::string_view> s) {
    b->WriteString(Required(s, "WriteString", "the string"));
}
void WriteStringPure(ByteBuffer* b, std::optional<std::string_view> s) {
    b->WriteStringPure(Required(s, "WriteStringPure", "the string"));
}
void WriteBytes(ByteBuffer* b, std::string_view bytes) { b->WriteBytes(AsBytes(bytes)); }
void WriteBuffer(ByteBuffer* b, std::string_view bytes) { b->WriteBuffer(AsBytes(bytes)); }
void SetBytes(ByteBuffer* b, std::string_view data, bool bBigEndian) {
    auto bytes = AsBytes(data);
    b->SetBytes(ByteBuffer::Bytes(bytes.begin(), bytes.end()), bBigEndian);
}
void SetPackHead(ByteBuffer* b, double id, double index, double crc, std::optional<std::string_view> identityId) {
    b->SetPackHead(ToWire<uint16_t>(id, "SetPackHead"), ToWire<int32_t>(index, "SetPackHead"),
                   ToWire<int32_t>(crc, "SetPackHead"), Required(identityId, "SetPackHead", "the identity"));
}
std::string ReadBytes(ByteBuffer* b) { return AsString(b->ReadBytes()); }
std::string ReadBuffer(ByteBuffer* b) { return AsString(b->ReadBuffer()); }

} // namespace

// Byte arrays cross as Lua strings both ways.
void RegisterByteBuffer(binding::LuaState& state) {
    binding::LuaClass<ByteBuffer>(state, "Vaskor.ByteBuffer")
        .New<&NewWriting, &NewReading>()
        .Method<&SetBytes>("SetBytes")
        .Method<&WriteByte>("WriteByte")
        .Method<&WriteInt>("WriteInt")
        .Method<&WriteShort>("WriteShort")
        .Method<&WriteLong>("WriteLong")
        .Method<&WriteFloat>("WriteFloat")
        .Method<&ByteBuffer::WriteDouble>("WriteDouble")
        .Method<&WriteString>("WriteString")
        .Method<&WriteStringPure>("WriteStringPure")
        .Method<&WriteBytes>("WriteBytes")
        .Method<&ByteBuffer::WriteBool>("WriteBool")
        .Method<&WriteBuffer>("WriteBuffer")
        .Method<&SetPackHead>("SetPackHead")
        .Method<&ByteBuffer::GetMsgId>("GetMsgId")
        .Method<&ByteBuffer::ReadByte>("ReadByte")
        .Method<&ByteBuffer::ReadInt>("ReadInt")
        .Method<&ByteBuffer::ReadShort>("ReadShort")
        .Method<&ByteBuffer::ReadLong>("ReadLong")
        .Method<&ByteBuffer::ReadFloat>("ReadFloat")
        .Method<&ByteBuffer::ReadDouble>("ReadDouble")
        .Method<&ByteBuffer::ReadString>("ReadString")
        .Method<&ByteBuffer::ReadStringPure>("ReadStringPure")
        .Method<&ReadBytes>("ReadBytes")
        .Method<&ReadBuffer>("ReadBuffer")
        .Method<&ByteBuffer::Close>("Close");
}

} // namespace Vaskor
