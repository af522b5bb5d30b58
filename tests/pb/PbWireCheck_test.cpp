/*
 * Holds PbWireCheck to two standards at once: the exact text of its first complaint, and agreement
 * with the protobuf runtime on whether the bytes parse at all. The fixture builds a proto3 and a
 * proto2 message type at run time, and RuntimeParses feeds the same bytes to a dynamic message of
 * the same type. One test goes through a table of handwritten messages, the other cuts a valid
 * message at each length. Nested and NestedPath produce deeply nested bytes and the field path
 * expected in the error for them.
 */
#include "scripting/pb/PbWireCheck.h"

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "PbTestSupport.h"

namespace {

namespace pb = google::protobuf;
using Vaskor::PbWireCheck;

// w.M: proto3, so its strings must be UTF-8. w2.G: proto2, with a group.
const char* kWireProto3 = R"pb(
  name: "wire.proto" package: "w" syntax: "proto3"
  message_type {
    name: "M"
    field { name: "i" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "s" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "b" number: 3 label: LABEL_OPTIONAL type: TYPE_BYTES }
    field { name: "f" number: 4 label: LABEL_OPTIONAL type: TYPE_FIXED32 }
    field { name: "d" number: 5 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
    field { name: "sub" number: 6 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".w.M" }
    field { name: "packed" number: 7 label: LABEL_REPEATED type: TYPE_INT32 }
    field { name: "fixed" number: 8 label: LABEL_REPEATED type: TYPE_FIXED32 }
  }
)pb";

// A group has no length but a start and an end tag. For grp, field 2, these are 2 * 8 + 3 = 0x13
// and 2 * 8 + 4 = 0x14.
const char* kWireProto2 = R"pb(
  name: "wire2.proto" package: "w2" syntax: "proto2"
  message_type {
    name: "G"
    field { name: "s" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "grp" number: 2 label: LABEL_OPTIONAL type: TYPE_GROUP type_name: ".w2.G.Grp" }
    nested_type {
      name: "Grp"
      field { name: "a" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
    }
  }
)pb";

// The pool, the factory and the two descriptors are made anew for each test. The descriptors
// belong to mPool and are valid as long as it lives.
class PbWireCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* text : {kWireProto3, kWireProto2}) {
            pb::FileDescriptorProto file;
            ASSERT_TRUE(pb::TextFormat::ParseFromString(text, &file));
            // BuildFile returns null for a file it rejects. The assertion then ends SetUp, and the
            // test body isn't run with null descriptors.
            ASSERT_NE(mPool.BuildFile(file), nullptr);
        }
        // Lookups in the pool take the full name without a leading dot, unlike type_name in the
        // fixtures above.
        mM = mPool.FindMessageTypeByName("w.M");
        mG = mPool.FindMessageTypeByName("w2.G");
        ASSERT_NE(mM, nullptr);
        ASSERT_NE(mG, nullptr);
    }

    // Whether the protobuf runtime itself parses the bytes: the check must agree with it.
    bool RuntimeParses(const pb::Descriptor* type, const std::string& bytes) {
        // Keeps the runtime's own complaints about broken input, such as invalid UTF-8, out of the
        // test output while this object lives.
        pb::LogSilencer quiet;
        std::unique_ptr<pb::Message> message(mFactory.GetPrototype(type)->New());
        // The partial form skips the check for missing required fields, so the result depends on
        // the bytes alone.
        return message->ParsePartialFromString(bytes);
    }

    pb::DescriptorPool mPool;
    // Must stay declared after mPool: it is built from the pool's address, and members are
    // destroyed in reverse order, so the factory and its prototypes go before the descriptors they
    // use.
    pb::DynamicMessageFactory mFactory{&mPool};
    const pb::Descriptor* mM = nullptr;
    const pb::Descriptor* mG = nullptr;
};

// `levels` sub-messages nested in field 6, the innermost holding `inner`.
std::string Nested(int levels, const std::string& inner = "") {
    std::string bytes = inner;
    // Works from the inside out, since a level's length is known once its content is complete.
    // Starting from nothing, one level is 32 00 and two levels are 32 02 32 00. The tag 0x32 is
    // field 6 with wire type 2.
    for (int i = 0; i < levels; ++i) {
        std::string length;
        // Writes the length as a varint, seven bits at a time with the lowest first. 200 gives c8
        // 01: 200 & 0x7f is 0x48, plus the continuation bit, then 200 >> 7 is 1. The test for the
        // end comes after the append, so a length of 0 still writes one byte. Two bytes are needed
        // from 128 on, which 64 empty levels reach.
        for (std::size_t n = bytes.size();; n >>= 7) {
            length += static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80) break;
        }
        bytes = "\x32" + length + bytes;
    }
    return bytes;
}

std::string NestedPath(int levels, const std::string& last = "") {
    std::string path;
    // Two levels and "i" give "sub.sub.i". With a last name, levels must be at least 1, or the
    // path would begin with a dot.
    for (int i = 0; i < levels; ++i) path += (i ? ".sub" : "sub");
    if (!last.empty()) path += "." + last;
    return path;
}

// One message with the verdict expected for it. The reason serves twice: it is the text Check must
// return, and its being empty says that the runtime must accept the bytes.
struct WireCase {
    const char* mName;
    bool bProto3; // w.M, else w2.G
    // Built with an explicit length where the bytes hold a zero, which would end a plain literal
    // early.
    std::string mBytes;
    std::string mReason; // "" for bytes that are valid
};

TEST_F(PbWireCheckTest, NamesTheFirstProblemWhereTheRuntimeFails) {
    // A tag is the field number times 8 plus the wire type, so 0x08 is field 1 as a varint, and 96
    // 01 after it is 0x16 + 128 = 150. Offsets in the reasons count from the start of the whole
    // message, also inside sub-messages, and point to where the bad item begins: in 32 03 12 05 61
    // the inner length 05 is at byte 3. Paths use field names, or the number for an unknown field,
    // as in '9' for the group opened by 0x4b.
    const std::vector<WireCase> cases = {
        {"empty", true, "", ""},
        {"varint", true, std::string("\x08\x96\x01", 3), ""},
        {"string", true,
         std::string("\x12\x03"
                     "abc",
                     5),
         ""},
        {"unknown varint field", true, std::string("\x48\x01", 2), ""},
        {"unknown group", true, std::string("\x4b\x08\x01\x4c", 4), ""},
        {"wire type not the field's is kept as unknown", true, std::string("\x0a\x01x", 3), ""},
        {"packed varints", true, std::string("\x3a\x03\x01\x96\x01", 5), ""},
        {"packed fixed", true,
         std::string("\x42\x04"
                     "abcd",
                     6),
         ""},
        {"unpacked element of a packed field", true, std::string("\x38\x05", 2), ""},
        {"sub-message", true, std::string("\x32\x02\x08\x01", 4), ""},
        {"deepest nesting accepted", true, Nested(PbWireCheck::kMaxDepth), ""},
        {"proto2 strings need not be UTF-8", false, std::string("\x0a\x01\xff", 3), ""},
        {"group", false, std::string("\x13\x18\x05\x14", 4), ""},

        {"truncated varint", true, std::string("\x08", 1), "truncated varint at byte 1 in field 'i'"},
        {"truncated tag", true, std::string("\x80", 1), "truncated tag at byte 0"},
        {"tag too long", true, std::string("\x80\x80\x80\x80\x80\x01", 6), "tag longer than 5 bytes at byte 0"},
        {"tag past 32 bits", true, std::string("\xff\xff\xff\xff\x7f", 5), "tag out of range at byte 0"},
        {"field number 0", true, std::string("\x00\x01", 2), "field number 0 at byte 0"},
        {"wire type 6", true, std::string("\x0e", 1), "bad wire type 6 at byte 0 in field 'i'"},
        {"wire type 7 after a good field", true, std::string("\x08\x01\x17", 3),
         "bad wire type 7 at byte 2 in field 's'"},
        {"stray end-group", true, std::string("\x0c", 1), "unexpected end-group tag of field 1 at byte 0"},
        {"unterminated unknown group", true, std::string("\x4b\x08\x01", 3),
         "group without its end tag at byte 3 in field '9'"},
        {"truncated fixed32", true, std::string("\x25\x01\x02", 3), "truncated 32-bit value at byte 1 in field 'f'"},
        {"truncated fixed64", true, std::string("\x29\x01", 2), "truncated 64-bit value at byte 1 in field 'd'"},
        {"length past the end", true,
         std::string("\x12\x05"
                     "ab",
                     4),
         "length 5 past the end (2 bytes left) at byte 1 in field 's'"},
        {"length past the end of the sub-message", true,
         std::string("\x32\x03\x12\x05"
                     "a",
                     5),
         "length 5 past the end (1 bytes left) at byte 3 in field 'sub.s'"},
        {"invalid UTF-8", true, std::string("\x12\x01\xff", 3), "invalid UTF-8 in a string at byte 2 in field 's'"},
        {"broken sub-message", true, std::string("\x32\x02\x08\x80", 4), "truncated varint at byte 3 in field 'sub.i'"},
        {"truncated packed varint", true, std::string("\x3a\x02\x01\x80", 4),
         "truncated varint at byte 3 in field 'packed'"},
        {"packed fixed of a bad length", true,
         std::string("\x42\x03"
                     "abc",
                     5),
         "packed length 3 is not a multiple of 4 at byte 2 in field 'fixed'"},
        {"varint of 11 bytes", true, "\x08" + std::string(10, '\xff') + "\x01",
         "varint longer than 10 bytes at byte 1 in field 'i'"},
        {"one level too deep", true, Nested(PbWireCheck::kMaxDepth + 1),
         "nesting deeper than 100 levels at byte " + std::to_string(Nested(PbWireCheck::kMaxDepth + 1).size()) +
             " in field '" + NestedPath(PbWireCheck::kMaxDepth + 1) + "'"},
        {"broken deep inside", true, Nested(30, std::string("\x08", 1)),
         "truncated varint at byte " + std::to_string(Nested(30, std::string("\x08", 1)).size()) + " in field '" +
             NestedPath(30, "i") + "'"},
        {"unterminated group", false, std::string("\x13\x18\x05", 3),
         "group without its end tag at byte 3 in field 'grp'"},
        {"end tag of another field inside a group", false, std::string("\x13\x1c", 2),
         "unexpected end-group tag of field 3 at byte 1 in field 'grp'"},
    };
    // The two nesting cases enclose the limit: kMaxDepth levels pass and one more fails. There the
    // innermost message is empty, so it would begin right after the last byte, and the expected
    // offset is the size of the whole.
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.mName);
        const pb::Descriptor* type = c.bProto3 ? mM : mG;
        EXPECT_EQ(PbWireCheck::Check(type, c.mBytes), c.mReason) << pb_test::Hex(c.mBytes);
        // Guards the table itself: a wrong expectation that happened to match a wrong check would
        // still disagree with the runtime here.
        EXPECT_EQ(RuntimeParses(type, c.mBytes), c.mReason.empty())
            << "the runtime disagrees on " << pb_test::Hex(c.mBytes);
    }
}

// The whole message has 37 bytes. Cuts at 0, 3, 8, 13, 22, 29 and 33 fall between fields and leave
// a shorter valid message, while the others break a value, a length or the group. After two bytes,
// 08 96 still waits for the rest of its varint.
TEST_F(PbWireCheckTest, EveryCutOfAValidMessageIsExplainedWhenTheRuntimeRejectsIt) {
    // A message with every wire type; any prefix the runtime rejects must get a reason, and any
    // prefix it accepts must get none.
    std::string whole = std::string("\x08\x96\x01", 3) +
                        std::string("\x12\x03"
                                    "abc",
                                    5) +
                        std::string("\x25"
                                    "abcd",
                                    5) +
                        std::string("\x29"
                                    "12345678",
                                    9) +
                        std::string("\x32\x05\x08\x01\x12\x01z", 7) + std::string("\x3a\x02\x01\x02", 4) +
                        std::string("\x4b\x08\x01\x4c", 4);
    // The cuts mean something only if the full message is valid, so that is settled before the
    // loop, which stops one byte short of it.
    ASSERT_EQ(PbWireCheck::Check(mM, whole), "");
    ASSERT_TRUE(RuntimeParses(mM, whole));
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        std::string prefix = whole.substr(0, cut);
        SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
        // Compares just whether there is a reason, not its text, because the right answer for a
        // prefix is taken from the runtime.
        EXPECT_EQ(PbWireCheck::Check(mM, prefix).empty(), RuntimeParses(mM, prefix));
    }
}

} // namespace
