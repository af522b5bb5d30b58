/*
 * Reads protobuf wire data field by field, without building a message, and describes the first
 * thing that is wrong. Check starts Fields on the whole input; Fields reads a tag, steps over the
 * value and calls itself for groups, while Contents follows known length-delimited fields into
 * sub-messages, strings and packed arrays. Positions are absolute offsets into one view of the
 * input, which has to stay alive during the walk. The walking methods return false once Fail has
 * set the error, and their callers pass that straight up.
 */
#include "scripting/pb/PbWireCheck.h"

#include <cstdint>
#include <vector>

#include <google/protobuf/stubs/common.h>

namespace Vaskor {

namespace pb = google::protobuf;

namespace {

enum WireType { kVarint = 0, kFixed64 = 1, kLength = 2, kGroupStart = 3, kGroupEnd = 4, kFixed32 = 5 };

class Walker {
public:
    explicit Walker(std::string_view bytes) : mBytes(bytes) {}

    // Walks the fields in [pos, end) as fields of `type` (null: of no known type). Inside a group it
    // stops after the end tag of `group` (0: not in a group), with `pos` just past that tag.
    bool Fields(const pb::Descriptor* type, std::size_t& pos, std::size_t end, uint32_t group, int depth);

    const std::string& Error() const { return mError; }

private:
    bool Contents(const pb::FieldDescriptor* field, std::size_t begin, std::size_t end, int depth);
    bool Packed(const pb::FieldDescriptor* field, std::size_t begin, std::size_t end);
    bool Varint(std::size_t& pos, std::size_t end, uint64_t& value, int maxBytes, const char* what);
    bool Fail(const std::string& what, std::size_t at);

    std::string_view mBytes;
    // Fields pushes a name before it reads the value and pops it afterwards. On an error nothing
    // is popped, but by then Fail has already put the path into the text.
    std::vector<std::string> tPath; // field names from the top message down to where the walk is
    std::string mError;
};

bool Walker::Fail(const std::string& what, std::size_t at) {
    mError = what + " at byte " + std::to_string(at);
    if (!tPath.empty()) {
        std::string path;
        for (const std::string& part : tPath) path += (path.empty() ? "" : ".") + part;
        mError += " in field '" + path + "'";
    }
    return false;
}

// Each byte carries seven bits, lowest group first, and a set high bit means that more follow: AC
// 02 gives 0x2C + (2 << 7) = 300. Errors point to the first byte of the number, not to where
// reading stopped.
bool Walker::Varint(std::size_t& pos, std::size_t end, uint64_t& value, int maxBytes, const char* what) {
    std::size_t start = pos;
    value = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (pos >= end) return Fail(std::string("truncated ") + what, start);
        uint8_t byte = static_cast<uint8_t>(mBytes[pos++]);
        value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) return true;
    }
    return Fail(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes", start);
}

bool Walker::Fields(const pb::Descriptor* type, std::size_t& pos, std::size_t end, uint32_t group, int depth) {
    while (pos < end) {
        std::size_t tagAt = pos;
        uint64_t tag = 0;
        if (!Varint(pos, end, tag, 5, "tag")) return false;
        // Five bytes hold up to 35 bits, so a tag can keep to the length limit and still exceed 32
        // bits.
        if (tag > UINT32_MAX) return Fail("tag out of range", tagAt);
        // The low three bits are the wire type and the rest is the field number: tag 0x12 is 18,
        // so 18 >> 3 = 2 and 18 & 7 = 2, field 2 with a length.
        uint32_t number = static_cast<uint32_t>(tag >> 3);
        int wire = static_cast<int>(tag & 7);
        if (wire == kGroupEnd) {
            // Returning before the push below keeps tPath balanced. `pos` is a reference, so the
            // caller goes on right after the end tag.
            if (group != 0 && number == group) return true;
            return Fail("unexpected end-group tag of field " + std::to_string(number), tagAt);
        }
        if (number == 0) return Fail("field number 0", tagAt);
        const pb::FieldDescriptor* field = type ? type->FindFieldByNumber(static_cast<int>(number)) : nullptr;
        tPath.push_back(field ? field->name() : std::to_string(number));
        uint64_t value = 0;
        switch (wire) {
        case kVarint:
            if (!Varint(pos, end, value, 10, "varint")) return false;
            break;
        case kFixed64:
        case kFixed32: {
            std::size_t size = wire == kFixed64 ? 8 : 4;
            if (end - pos < size) return Fail("truncated " + std::to_string(size * 8) + "-bit value", pos);
            pos += size;
            break;
        }
        case kLength: {
            std::size_t lengthAt = pos;
            if (!Varint(pos, end, value, 10, "length")) return false;
            // Compared with the bytes left instead of being added to `pos`, so a huge length
            // cannot wrap around.
            if (value > end - pos)
                return Fail("length " + std::to_string(value) + " past the end (" + std::to_string(end - pos) +
                                " bytes left)",
                            lengthAt);
            std::size_t begin = pos;
            pos += static_cast<std::size_t>(value);
            if (field && !Contents(field, begin, pos, depth)) return false;
            break;
        }
        case kGroupStart: {
            if (depth >= PbWireCheck::kMaxDepth)
                return Fail("nesting deeper than " + std::to_string(PbWireCheck::kMaxDepth) + " levels", tagAt);
            const pb::Descriptor* inner =
                field && field->type() == pb::FieldDescriptor::TYPE_GROUP ? field->message_type() : nullptr;
            // A group has no length, so it gets the rest of the enclosing range, and its number
            // tells which end tag closes it.
            if (!Fields(inner, pos, end, number, depth + 1)) return false;
            break;
        }
        default: return Fail("bad wire type " + std::to_string(wire), tagAt);
        }
        tPath.pop_back();
    }
    if (group != 0) return Fail("group without its end tag", end);
    return true;
}

// A length-delimited field of a known field: a sub-message, a string that must be UTF-8, or a packed
// array. Anything else is bytes, or a wire type that does not fit the field and is kept as unknown.
bool Walker::Contents(const pb::FieldDescriptor* field, std::size_t begin, std::size_t end, int depth) {
    if (field->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
        if (depth >= PbWireCheck::kMaxDepth)
            return Fail("nesting deeper than " + std::to_string(PbWireCheck::kMaxDepth) + " levels", begin);
        std::size_t pos = begin;
        return Fields(field->message_type(), pos, end, 0, depth + 1);
    }
    if (field->type() == pb::FieldDescriptor::TYPE_STRING &&
        field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3) {
        if (!pb::internal::IsStructurallyValidUTF8(mBytes.data() + begin, static_cast<int>(end - begin)))
            return Fail("invalid UTF-8 in a string", begin);
        return true;
    }
    // is_packable looks at the type and at whether the field is repeated, not at its packed
    // option, so a packed array is checked whichever form the field declares.
    if (field->is_packable()) return Packed(field, begin, end);
    return true;
}

bool Walker::Packed(const pb::FieldDescriptor* field, std::size_t begin, std::size_t end) {
    std::size_t size = 0;
    switch (field->type()) {
    case pb::FieldDescriptor::TYPE_FIXED32:
    case pb::FieldDescriptor::TYPE_SFIXED32:
    case pb::FieldDescriptor::TYPE_FLOAT: size = 4; break;
    case pb::FieldDescriptor::TYPE_FIXED64:
    case pb::FieldDescriptor::TYPE_SFIXED64:
    case pb::FieldDescriptor::TYPE_DOUBLE: size = 8; break;
    default: break;
    }
    // Fixed-size elements need only a length check: 12 bytes of float are three elements, while 10
    // bytes leave a remainder of 2 and fail.
    if (size != 0) {
        if ((end - begin) % size != 0)
            return Fail("packed length " + std::to_string(end - begin) + " is not a multiple of " +
                            std::to_string(size),
                        begin);
        return true;
    }
    std::size_t pos = begin;
    uint64_t value = 0;
    while (pos < end) {
        if (!Varint(pos, end, value, 10, "varint")) return false;
    }
    return true;
}

} // namespace

std::string PbWireCheck::Check(const pb::Descriptor* type, std::string_view bytes) {
    Walker walker(bytes);
    std::size_t pos = 0;
    // The result is not needed, as the error text stays empty exactly when the walk succeeds.
    walker.Fields(type, pos, bytes.size(), 0, 0);
    return walker.Error();
}

} // namespace Vaskor
