#pragma once
// Explains why bytes are not a valid encoding of a message type. The protobuf parser only says that
// parsing failed; this walks the bytes the way the parser reads them and names the first problem,
// its byte offset and the field it sits in, so a script sees what went wrong.
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>

namespace Vaskor {

class PbWireCheck {
public:
    // Sub-message (and group) nesting the parser accepts below the top message.
    static constexpr int kMaxDepth = 100;

    // "" when the walk finds nothing wrong, else e.g.
    // "truncated varint at byte 7 in field 'pos.x'" or "bad wire type 6 at byte 0".
    static std::string Check(const google::protobuf::Descriptor* type, std::string_view bytes);
};

} // namespace Vaskor
