/*
 * Checks ByteBuffer directly in C++: the bytes each write produces, the values and errors each
 * read gives, checksums, resending, compressed text and UTF-8 repair. Write tests inspect the item
 * list and the output of ToBytes, and round trips feed that output to a second buffer that reads
 * it in the same order. A buffer is either written to or created over received bytes, and closing
 * it ends reads and first sends but keeps the written items for resends. The final tests cover
 * received buffers that share pooled chunks of memory, comparing them with buffers that own their
 * bytes.
 */
#include "net/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include <zlib.h>

#include "engine/core/Log.h"
#include "net/NetConfig.h"

namespace {
using Vaskor::ByteBuffer;
using Vaskor::ByteBufferError;
using Bytes = std::vector<uint8_t>;

// Takes ints so that hex values, characters and computed bytes can be mixed in one list; the cast
// keeps the low 8 bits.
Bytes B(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}
// A literal passed here ends at its first zero byte, so data with embedded zeros needs the list
// form above.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Everything the buffer would send, with no header.
Bytes Serialised(ByteBuffer& buffer) { return buffer.ToBytes(false); }

std::string Hex(const Bytes& bytes) {
    std::string out;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof(cell), "%02X ", b);
        out += cell;
    }
    return out;
}

// A text long enough to take many 256-byte inflate steps and hard to compress.
std::string NoisyText(size_t n) {
    // The fixed seed gives the same text on each run, so a failure can be repeated and the
    // compressed sizes do not drift.
    std::mt19937 random(7);
    std::string text;
    for (size_t i = 0; i < n; ++i) text.push_back(char('a' + random() % 26));
    return text;
}

Bytes Compress(std::string_view text, int level) {
    // compressBound gives the worst-case size. compress2 needs that much room and then overwrites
    // size with the number of bytes really used, to which the vector is cut below.
    uLongf size = compressBound(uLong(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(ByteBufferTest, EachWriteAppendsOneItemInNetworkOrder) {
    // The rows cover both ends of the integer ranges and values such as 0x01020304, whose four
    // different bytes reveal a wrong order that -1 or 0 would hide.
    struct Case {
        const char* name;
        std::function<void(ByteBuffer&)> write;
        Bytes expected;
    } cases[] = {
        {"byte 0", [](ByteBuffer& b) { b.WriteByte(0); }, B({0x00})},
        {"byte 255", [](ByteBuffer& b) { b.WriteByte(255); }, B({0xFF})},
        {"bool true", [](ByteBuffer& b) { b.WriteBool(true); }, B({0x01})},
        {"bool false", [](ByteBuffer& b) { b.WriteBool(false); }, B({0x00})},
        {"short", [](ByteBuffer& b) { b.WriteShort(0x1234); }, B({0x12, 0x34})},
        {"short max", [](ByteBuffer& b) { b.WriteShort(65535); }, B({0xFF, 0xFF})},
        {"int 5", [](ByteBuffer& b) { b.WriteInt(5); }, B({0, 0, 0, 5})},
        {"int -1", [](ByteBuffer& b) { b.WriteInt(-1); }, B({0xFF, 0xFF, 0xFF, 0xFF})},
        {"int min", [](ByteBuffer& b) { b.WriteInt(std::numeric_limits<int32_t>::min()); }, B({0x80, 0, 0, 0})},
        {"int order", [](ByteBuffer& b) { b.WriteInt(0x01020304); }, B({1, 2, 3, 4})},
        {"long 1", [](ByteBuffer& b) { b.WriteLong(1); }, B({0, 0, 0, 0, 0, 0, 0, 1})},
        {"long -2", [](ByteBuffer& b) { b.WriteLong(-2); }, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"long order", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); }, B({1, 2, 3, 4, 5, 6, 7, 8})},
        {"float 1", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, B({0x3F, 0x80, 0x00, 0x00})},
        {"float -2.5", [](ByteBuffer& b) { b.WriteFloat(-2.5f); }, B({0xC0, 0x20, 0x00, 0x00})},
        {"double 1", [](ByteBuffer& b) { b.WriteDouble(1.0); }, B({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"double -0.1", [](ByteBuffer& b) { b.WriteDouble(-0.1); },
         B({0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A})},
        {"empty string", [](ByteBuffer& b) { b.WriteString(""); }, B({0x00, 0x00})},
        {"string", [](ByteBuffer& b) { b.WriteString("ab"); }, B({0x00, 0x02, 0x61, 0x62})},
        {"utf-8 string", [](ByteBuffer& b) { b.WriteString("\xC3\xA9t\xC3\xA9"); },
         B({0x00, 0x05, 0xC3, 0xA9, 0x74, 0xC3, 0xA9})},
        {"bytes",
         [](ByteBuffer& b) {
             // The count takes the first two bytes of a four-byte prefix and the other two are
             // zero: 00 03 00 00, then the data.
             b.WriteBytes(B({1, 2, 3}));
         },
         B({0x00, 0x03, 0x00, 0x00, 1, 2, 3})},
        {"no bytes", [](ByteBuffer& b) { b.WriteBytes({}); }, B({0, 0, 0, 0})},
        {"buffer",
         [](ByteBuffer& b) {
             // The bytes go out bare, so a reader must learn their number in some other way.
             b.WriteBuffer(B({1, 2, 3}));
         },
         B({1, 2, 3})},
        {"set bytes big-endian",
         [](ByteBuffer& b) {
             b.SetBytes(B({1, 2, 3}), true);
         },
         B({1, 2, 3})},
        {"set bytes little-endian",
         [](ByteBuffer& b) {
             // With false the bytes are stored last first, so 1, 2, 3 becomes 3, 2, 1; with true
             // they keep their order.
             b.SetBytes(B({1, 2, 3}), false);
         },
         B({3, 2, 1})},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer;
        c.write(buffer);
        // A length prefix and its data must share one item, since the tests that count or index
        // items rely on one item per write.
        ASSERT_EQ(buffer.Items().size(), 1u) << c.name;
        EXPECT_EQ(Hex(buffer.Items()[0]), Hex(c.expected)) << c.name;
        // With a single item and no header, serialising adds nothing around it, so the output
        // equals the item.
        EXPECT_EQ(Hex(Serialised(buffer)), Hex(c.expected)) << c.name;
    }
}

TEST(ByteBufferTest, LengthFieldsKeepTheLow16BitsOfLongFields) {
    ByteBuffer buffer;
    // 65539 is 0x10003, so the two-byte length field holds 00 03 although the whole text follows
    // it.
    const std::string text(65536 + 3, 'x');
    buffer.WriteString(text);
    buffer.WriteBytes(Bytes(65536 + 2, 7));
    ASSERT_EQ(buffer.Items().size(), 2u);
    EXPECT_EQ(Hex(Bytes(buffer.Items()[0].begin(), buffer.Items()[0].begin() + 3)), "00 03 78 ");
    // Two length bytes and 65539 characters make 65541 bytes.
    EXPECT_EQ(buffer.Items()[0].size(), 2 + text.size()) << "every byte is still written";
    // 65538 is 0x10002: the count becomes 00 02, two zero bytes follow, and 07 is the first data
    // byte.
    EXPECT_EQ(Hex(Bytes(buffer.Items()[1].begin(), buffer.Items()[1].begin() + 5)), "00 02 00 00 07 ");
}

TEST(ByteBufferTest, ValuesRoundTripThroughTheWire) {
    ByteBuffer out;
    out.WriteByte(200);
    out.WriteShort(65000);
    out.WriteInt(-123456789);
    // Sets the top bit and the two lowest bits, so both the sign and the far end of the eight
    // bytes have to survive.
    out.WriteLong(std::numeric_limits<int64_t>::min() + 3);
    out.WriteFloat(3.5f);
    out.WriteFloat(-std::numeric_limits<float>::infinity());
    out.WriteDouble(6.02214076e23);
    out.WriteString("pa\xC3\xAFs");
    out.WriteString("");
    out.WriteBool(true);

    // The wire carries no type marks, so the reads below must follow the order and widths of the
    // writes exactly.
    ByteBuffer in(out.ToBytes(false));
    EXPECT_EQ(in.ReadByte(), 200);
    EXPECT_EQ(in.ReadShort(), 65000);
    EXPECT_EQ(in.ReadInt(), -123456789);
    EXPECT_EQ(in.ReadLong(), std::numeric_limits<int64_t>::min() + 3);
    EXPECT_EQ(in.ReadFloat(), 3.5f);
    EXPECT_EQ(in.ReadFloat(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(in.ReadDouble(), 6.02214076e23);
    EXPECT_EQ(in.ReadString(), "pa\xC3\xAFs");
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.ReadByte(), 1) << "scripts read a bool as a byte";
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ByteBufferTest, ReadsDecodeTheIncomingForms) {
    // A string or byte count larger than what is left yields the bytes that are there. In the
    // ill-formed row FF and the C3 with no continuation byte after it each become U+FFFD, while
    // "b" survives. The expected text is split before that "b" because it would otherwise be read
    // as part of the hex escape.
    struct Case {
        const char* name;
        Bytes data;
        std::function<std::string(ByteBuffer&)> read;
        std::string expected;
    } cases[] = {
        {"short is unsigned", B({0xFF, 0xFF}), [](ByteBuffer& b) { return std::to_string(b.ReadShort()); }, "65535"},
        {"int is signed", B({0xFF, 0xFF, 0xFF, 0xFE}), [](ByteBuffer& b) { return std::to_string(b.ReadInt()); }, "-2"},
        {"long 1", B({0, 0, 0, 0, 0, 0, 0, 1}), [](ByteBuffer& b) { return std::to_string(b.ReadLong()); }, "1"},
        {"long -2", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
         [](ByteBuffer& b) { return std::to_string(b.ReadLong()); }, "-2"},
        {"float", B({0x3F, 0x80, 0, 0}), [](ByteBuffer& b) { return std::to_string(b.ReadFloat()); }, "1.000000"},
        {"empty string", B({0, 0}), [](ByteBuffer& b) { return b.ReadString(); }, ""},
        {"string", B({0, 2, 'h', 'i', 'x'}), [](ByteBuffer& b) { return b.ReadString(); }, "hi"},
        {"string shorter than its count", B({0, 9, 'h', 'i'}), [](ByteBuffer& b) { return b.ReadString(); }, "hi"},
        {"ill-formed utf-8", B({0, 4, 'a', 0xFF, 0xC3, 'b'}), [](ByteBuffer& b) { return b.ReadString(); },
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"bytes last first", B({0, 0, 0, 3, 1, 2, 3}), [](ByteBuffer& b) { return Hex(b.ReadBytes()); }, "03 02 01 "},
        {"bytes, fewer left", B({0, 0, 0, 9, 1, 2}), [](ByteBuffer& b) { return Hex(b.ReadBytes()); }, "02 01 "},
        {"no bytes", B({0, 0, 0, 0, 0, 0, 0, 0}),
         [](ByteBuffer& b) { return Hex(b.ReadBytes()) + "|" + Hex(b.ReadBytes()); }, "|"},
        {"buffer last first", B({0, 0, 0, 2, 0xAA, 0xBB}), [](ByteBuffer& b) { return Hex(b.ReadBuffer()); }, "BB AA "},
        {"fields in order", B({7, 0, 1, 0, 0, 0, 2}),
         [](ByteBuffer& b) {
             // Each read has its own statement because C++ does not fix the order in which the
             // operands of + are evaluated, and these reads depend on their order.
             std::string s = std::to_string(b.ReadByte());
             s += "," + std::to_string(b.ReadShort());
             return s + "," + std::to_string(b.ReadInt());
         },
         "7,1,2"},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer(c.data);
        EXPECT_EQ(c.read(buffer), c.expected) << c.name;
    }
}

TEST(ByteBufferTest, ReadingPastTheEndOrANegativeCountIsAnErrorNamingTheRead) {
    // A count field that is itself cut short is an error, unlike a full count with too few bytes
    // behind it. Counts are signed: FF FF FF FD is -3 and is refused before any data is taken. In
    // the row with two ReadInt calls the first takes four of the seven bytes, and the second fails
    // with three left.
    struct Case {
        Bytes data;
        std::function<void(ByteBuffer&)> read;
        const char* message;
    } cases[] = {
        {{},
         [](ByteBuffer& b) { b.ReadByte(); },
         "ByteBuffer.ReadByte: reading past the end of the buffer (needs 1 bytes, 0 left)"},
        {B({1}), [](ByteBuffer& b) { b.ReadShort(); }, "ByteBuffer.ReadShort: reading past the end"},
        {B({1, 2, 3}), [](ByteBuffer& b) { b.ReadInt(); },
         "ByteBuffer.ReadInt: reading past the end of the buffer (needs 4 bytes, 3 left)"},
        {B({1, 2, 3, 4, 5, 6, 7}), [](ByteBuffer& b) { b.ReadLong(); }, "ByteBuffer.ReadLong: reading past the end"},
        {B({1, 2}), [](ByteBuffer& b) { b.ReadFloat(); }, "ByteBuffer.ReadFloat: reading past the end"},
        {B({1, 2, 3, 4}), [](ByteBuffer& b) { b.ReadDouble(); }, "ByteBuffer.ReadDouble: reading past the end"},
        {B({0}), [](ByteBuffer& b) { b.ReadString(); }, "ByteBuffer.ReadString: reading past the end"},
        {B({0, 0, 0}), [](ByteBuffer& b) { b.ReadBytes(); }, "ByteBuffer.ReadBytes: reading past the end"},
        {B({0, 0, 1, 0, 0, 0, 4}), [](ByteBuffer& b) { b.ReadInt(), b.ReadInt(); },
         "ByteBuffer.ReadInt: reading past the end"},
        {B({0xFF, 0xFF, 0xFF, 0xFD, 1, 2}), [](ByteBuffer& b) { b.ReadBytes(); },
         "ByteBuffer.ReadBytes: negative byte count -3"},
        {B({0x80, 0, 0, 0}), [](ByteBuffer& b) { b.ReadBuffer(); },
         "ByteBuffer.ReadBuffer: negative byte count -2147483648"},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer(c.data);
        try {
            c.read(buffer);
            // Reached when the read did not throw. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const ByteBufferError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A failed fixed-size read takes nothing: what is there can still be read.
    ByteBuffer buffer(B({0x12, 0x34}));
    // Two bytes cannot fill an int. If the failed read had moved the cursor, the ReadShort below
    // would not find 12 34.
    EXPECT_THROW(buffer.ReadInt(), ByteBufferError);
    EXPECT_EQ(buffer.ReadShort(), 0x1234);
}

TEST(ByteBufferTest, ReadingAWritingOrClosedBufferIsAnError) {
    struct Case {
        // Puts a default-constructed buffer into the state under test. The first row does nothing,
        // since even an untouched buffer is not readable.
        std::function<void(ByteBuffer&)> prepare;
        const char* message;
    } cases[] = {
        {[](ByteBuffer&) {}, "not created over received bytes"},
        {[](ByteBuffer& b) { b.WriteInt(3); }, "not created over received bytes"},
        {[](ByteBuffer& b) { b.Close(); }, "the buffer is closed"},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer;
        c.prepare(buffer);
        // Covers a fixed-size read, a counted read and the compressed read. The last matters
        // because at the end of received bytes it returns "{}", and that fallback must not hide a
        // wrong or closed buffer.
        for (auto read : std::vector<std::function<void()>>{[&] { buffer.ReadByte(); }, [&] { buffer.ReadString(); },
                                                            [&] { buffer.ReadStringPure(); }}) {
            try {
                read();
                ADD_FAILURE() << "read without error; expected " << c.message;
            } catch (const ByteBufferError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
    // Four bytes are waiting, enough for ReadInt, so the error below can come only from the Close.
    ByteBuffer received(B({1, 2, 3, 4}));
    received.Close();
    EXPECT_TRUE(received.IsClosed());
    EXPECT_THROW(received.ReadInt(), ByteBufferError);
}

TEST(ByteBufferTest, WorkedExampleOfAHeaderAndOneField) {
    ByteBuffer buffer;
    // Lays down ten fixed bytes, then the identity as a counted string: id in bytes 0-1, index in
    // 2-5, checksum in 6-9. The checksum is settled when the buffer is serialised, because it also
    // covers the later WriteInt.
    buffer.SetPackHead(1, 2, 0, "ab");
    buffer.WriteInt(5);
    EXPECT_EQ(buffer.GetMsgId(), 1);
    // CD = 1 + 2 + (0 + 2 + 'a' + 'b' + 0 + 0 + 0 + 5)
    EXPECT_EQ(Hex(buffer.ToBytes(false)), "00 01 00 00 00 02 00 00 00 CD 00 02 61 62 00 00 00 05 ");
}

TEST(ByteBufferTest, ChecksumCoversIdIndexIdentityAndBodyAndWraps) {
    // In the third row id 300 plus index -5 is 295 after the 32-bit wrap. The 300-byte identity
    // adds 1 and 44 for its length bytes and 300 * 254 = 76200 for its content, 76540 in all. The
    // crc passed in does not appear in the result.
    struct Case {
        uint16_t id;
        int32_t index;
        int32_t crc;
        std::string identity;
    } cases[] = {
        {7, 100, 0, ""},
        {65535, std::numeric_limits<int32_t>::max(), 0, "wrap"},
        {300, -5, 12345, std::string(300, '\xFE')},
        {1, 2, -1, "\xC3\xA9quipe"},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer;
        buffer.SetPackHead(c.id, c.index, c.crc, c.identity);
        EXPECT_EQ(buffer.GetMsgId(), c.id);
        // id + index + (n div 256) + (n mod 256) + the identity's bytes, 32-bit wrap-around.
        uint32_t expected =
            uint32_t(c.id) + uint32_t(c.index) + uint32_t(c.identity.size() / 256) + uint32_t(c.identity.size() % 256);
        // Unsigned on purpose: where char is signed, FE would otherwise count as -2 instead of
        // 254.
        for (unsigned char ch : c.identity) expected += ch;
        ByteBuffer reader(buffer.ToBytes(false));
        EXPECT_EQ(reader.ReadShort(), c.id);
        EXPECT_EQ(reader.ReadInt(), c.index);
        // ReadInt is signed, so the cast is needed to compare sums above 2147483647, as in the row
        // with the largest index.
        EXPECT_EQ(uint32_t(reader.ReadInt()), expected) << c.identity.size() << "-byte identity";
        EXPECT_EQ(reader.ReadShort(), c.identity.size());
        EXPECT_EQ(reader.Remaining(), c.identity.size()) << "the identity's bytes end the message";
    }

    // A body adds each of its bytes once; the checksum slot itself is not summed.
    ByteBuffer body;
    // The 999 must leave no trace: it sits in the checksum slot, which the sum skips and the
    // output replaces.
    body.SetPackHead(10, 20, 999, "id");
    body.WriteByte(0xFF);
    body.WriteString("z");
    body.WriteBytes(B({0x80, 0x80}));
    Bytes bytes = body.ToBytes(false);
    // 30 for id and index, 207 for the identity, 255, 123 for the string and 258 for the byte
    // array make 873, or 00 00 03 69. Length bytes are counted like data.
    uint32_t sum = 10 + 20 + (0 + 2 + 'i' + 'd') + 0xFF + (0 + 1 + 'z') + (0 + 2 + 0 + 0 + 0x80 + 0x80);
    // Bytes 6 to 9 follow the two id bytes and four index bytes.
    EXPECT_EQ(Hex(Bytes(bytes.begin() + 6, bytes.begin() + 10)),
              Hex(B({int(sum >> 24), int((sum >> 16) & 0xFF), int((sum >> 8) & 0xFF), int(sum & 0xFF)})));
}

TEST(ByteBufferTest, WithoutAHeaderTheItemsGoOutUnchanged) {
    // SetPackHead is left out on purpose. Bytes 6 to 9 of the output are then ordinary data, and
    // writing a checksum there would destroy 11 22 33 44.
    ByteBuffer buffer;
    buffer.WriteShort(1);
    buffer.WriteInt(2);
    buffer.WriteInt(0x11223344); // where a header keeps its checksum slot
    buffer.WriteString("ab");
    EXPECT_EQ(Hex(buffer.ToBytes(false)), "00 01 00 00 00 02 11 22 33 44 00 02 61 62 ");
    EXPECT_EQ(buffer.GetMsgId(), 0);
}

TEST(ByteBufferTest, ResendAfterCloseRepeatsTheFirstSendChecksumIncluded) {
    ByteBuffer buffer;
    buffer.SetPackHead(0x0102, 77, 0, "player-1");
    buffer.WriteLong(-9);
    buffer.WriteString("move");
    // This first send fixes the checksum that later resends repeat, so it has to come before the
    // Close.
    const Bytes first = buffer.ToBytes(false);
    buffer.Close();
    EXPECT_TRUE(buffer.IsClosed());
    buffer.Close(); // closing twice does nothing
    EXPECT_THROW(buffer.ToBytes(false), ByteBufferError) << "a first send needs an open buffer";

    // The flag is what differs from the refused call above: true permits serialising again from
    // the kept items after a Close.
    EXPECT_EQ(Hex(buffer.ToBytes(true)), Hex(first));
    buffer.Close();
    EXPECT_EQ(Hex(buffer.ToBytes(true)), Hex(first)) << "every resend starts a new stream";
    // The long and the string are one item each, which leaves four for the header.
    EXPECT_EQ(buffer.Items().size(), 6u) << "the items stay for later resends";
}

TEST(ByteBufferTest, ResendDoesNotRecomputeTheChecksum) {
    ByteBuffer buffer;
    buffer.SetPackHead(1, 2, 0, "ab");
    buffer.WriteInt(5);
    const Bytes first = buffer.ToBytes(false);
    buffer.Close();
    // Recomputing would add 1 and turn the checksum from CD into CE, so the comparison of the
    // first 18 bytes would fail.
    buffer.WriteByte(1); // a later item changes the sum but a resend keeps the first checksum
    Bytes resent = buffer.ToBytes(true);
    EXPECT_EQ(Hex(Bytes(resent.begin(), resent.begin() + 18)), Hex(first));
    // The late item is sent all the same: 18 bytes from before and one new.
    EXPECT_EQ(resent.size(), 19u);
}

TEST(ByteBufferTest, ReceivedBufferCanStartPastASizeField) {
    // The second argument is the read position to start from, so the first read sees 12 34 and not
    // the two zeros.
    ByteBuffer buffer(B({0x00, 0x00, 0x12, 0x34, 0x00, 0x01, 'x'}), 2);
    EXPECT_EQ(buffer.ReadShort(), 0x1234);
    EXPECT_EQ(buffer.ReadString(), "x");
    // A start beyond the data is refused at construction, while the next line shows that a start
    // equal to the size is allowed and leaves nothing to read.
    EXPECT_THROW(ByteBuffer(B({1, 2}), 3), ByteBufferError);
    EXPECT_EQ(ByteBuffer(B({1, 2}), 2).Remaining(), 0u);
}

TEST(ByteBufferTest, CompressedTextAtTheEndOrEmpty) {
    ByteBuffer atEnd(B({0, 0, 0, 1}));
    // Moves the cursor to the end. No compressed data is left there, and that reads as "{}"
    // without an error.
    atEnd.ReadInt();
    EXPECT_EQ(atEnd.ReadStringPure(), "{}");
    EXPECT_EQ(ByteBuffer(Bytes{}).ReadStringPure(), "{}");
}

TEST(ByteBufferTest, CompressedTextRoundTripsInManyChunks) {
    // 20006 bytes: the noise and two three-byte characters, so the multi-byte text at the end has
    // to come through inflating intact.
    const std::string text = NoisyText(20000) + "\xE4\xB8\xAD\xE6\x96\x87";
    ByteBuffer out;
    out.WriteInt(42);
    out.WriteStringPure(text);
    ASSERT_EQ(out.Items().size(), 2u);
    const Bytes& item = out.Items()[1];
    // A zlib stream has a two-byte header and a four-byte checksum at its end, so six bytes is the
    // least it can take. The check also guards the header bytes read below.
    ASSERT_GE(item.size(), 6u);
    EXPECT_EQ(Hex(Bytes(item.begin(), item.begin() + 2)), "78 9C ") << "a zlib stream at the default level";

    ByteBuffer in(out.ToBytes(false));
    EXPECT_EQ(in.ReadInt(), 42);
    EXPECT_EQ(in.ReadStringPure(), text);
    EXPECT_EQ(in.Remaining(), 0u) << "the compressed text takes the rest of the message";
    // Nothing is left now, so a second read takes the end-of-data fallback instead of failing.
    EXPECT_EQ(in.ReadStringPure(), "{}");

    // Any zlib stream will do, whatever its level; bytes after the stream's end are ignored.
    for (int level : {0, 1, 9}) {
        const std::string json = "{\"level\":" + std::to_string(level) + "}";
        Bytes data = Compress(json, level);
        // One stray byte after a complete stream, which must not turn a good text into a logged
        // failure.
        data.push_back(0xAB);
        EXPECT_EQ(ByteBuffer(data).ReadStringPure(), json);
    }
    ByteBuffer empty;
    // An empty text still compresses to a real stream, so it reads back as empty and not as the
    // "{}" given when no bytes remain.
    empty.WriteStringPure("");
    EXPECT_EQ(ByteBuffer(empty.ToBytes(false)).ReadStringPure(), "");
}

TEST(ByteBufferTest, MalformedCompressedTextIsLoggedAndKeepsWhatInflated) {
    const std::string text = NoisyText(8000);
    const Bytes whole = Compress(text, 6);
    Bytes badTrailer = whole;
    // Changes the checksum at the end of the stream. The whole text has been inflated by the time
    // the mismatch is found, so this row expects its full length back.
    badTrailer.back() ^= 0x55;
    struct Case {
        const char* name;
        Bytes data;
        const char* failure;
        size_t minKept; // bytes of the text that must come back
    } cases[] = {
        {"not zlib", B("plain text, not compressed"), "incorrect header check", 0},
        {"truncated", Bytes(whole.begin(), whole.begin() + whole.size() / 2), "unexpected end of the compressed data",
         1000},
        {"damaged trailer", badTrailer, "incorrect data check", text.size()},
        {"one byte", B({0x78}), "unexpected end of the compressed data", 0},
    };
    for (const auto& c : cases) {
        // Created anew for each row, so the count of one line covers this read alone.
        engine::LogCapture log;
        std::string result = ByteBuffer(c.data).ReadStringPure();
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Error) << c.name;
        // The line starts with the size of the compressed input, not of the text; the one-byte row
        // begins "1 ========= ".
        EXPECT_EQ(log.Lines()[0].text, std::to_string(c.data.size()) + " ========= " + c.failure) << c.name;
        // An empty result passes this prefix check too, which is why the minimum length is checked
        // separately.
        EXPECT_EQ(text.compare(0, result.size(), result), 0) << c.name << ": the output is a prefix of the text";
        EXPECT_GE(result.size(), c.minKept) << c.name;
    }
}

// A few kilobytes of zeros inflate to megabytes: the text stops at the configured bound, logged as a
// failure, and keeps what inflated up to it.
TEST(ByteBufferTest, CompressedTextStopsAtTheInflatedBound) {
    // The limits are shared settings, so they are saved here and put back at the end for the tests
    // that follow.
    const Vaskor::NetLimits saved = Vaskor::NetConfig::ConfiguredLimits();
    Vaskor::NetLimits limits = saved;
    // Small enough to test on both sides: 100000 bytes still fit and 100001 do not, so the bound
    // itself is allowed.
    limits.maxInflatedBytes = 100000;
    Vaskor::NetConfig::SetLimits(limits);
    struct Case {
        size_t textSize;
        bool bFits;
    } cases[] = {{99999, true}, {100000, true}, {100001, false}, {size_t{64} << 20, false}};
    for (const auto& c : cases) {
        // Level 9 on one repeated character keeps the input tiny next to its text, which is the
        // case the bound exists for.
        const Bytes data = Compress(std::string(c.textSize, '0'), 9);
        engine::LogCapture log;
        std::string result = ByteBuffer(data).ReadStringPure();
        if (c.bFits) {
            EXPECT_EQ(result.size(), c.textSize);
            EXPECT_TRUE(log.Lines().empty()) << c.textSize;
            continue;
        }
        // The result is cut exactly at the bound, with no part of the next inflate step added.
        EXPECT_EQ(result, std::string(limits.maxInflatedBytes, '0')) << c.textSize;
        ASSERT_EQ(log.Lines().size(), 1u) << c.textSize;
        EXPECT_EQ(log.Lines()[0].text,
                  std::to_string(data.size()) + " ========= text inflates past net.maxInflatedBytes");
    }
    Vaskor::NetConfig::SetLimits(saved);
}

TEST(ByteBufferTest, DecodeUtf8ReplacesEachIllFormedPart) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // A sequence that starts well but is cut off counts as one part, so E2 82 before "x" gives one
    // U+FFFD. Where the second byte is already not allowed, each byte is replaced by itself: ED A0
    // 80 gives three. The last row passes its length explicitly because the text contains a zero
    // byte.
    struct Case {
        Bytes in;
        std::string out;
    } cases[] = {
        {B("plain"), "plain"},
        {B({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {B({0x80}), r},
        {B({0xC0, 0xAF}), r + r},                     // overlong
        {B({0xE0, 0x80, 0xAF}), r + r + r},           // overlong
        {B({0xED, 0xA0, 0x80}), r + r + r},           // surrogate
        {B({0xF4, 0x90, 0x80, 0x80}), r + r + r + r}, // above U+10FFFF
        {B({0xE2, 0x82, 'x'}), r + "x"},              // a cut sequence is one part
        {B({0xF0, 0x9F, 0x98}), r},                   // cut at the end
        {B({0xFF, 'a', 0xFE}), r + "a" + r},
        {B({'a', 0x00, 'b'}), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Vaskor::DecodeUtf8(c.in), c.out) << Hex(c.in);
}

} // namespace

namespace {

// Every read form applied in turn, each result (or error message) written down.
std::string ReadAll(ByteBuffer& buffer, const std::vector<int>& ops) {
    // A transcript of the whole run, so two buffers can be compared with a single string
    // comparison.
    std::string out;
    for (int op : ops) {
        // The try sits inside the loop, so a failed step does not end the run and later steps show
        // the state it left behind.
        try {
            switch (op) {
            case 0: out += std::to_string(buffer.ReadByte()); break;
            case 1: out += std::to_string(buffer.ReadShort()); break;
            case 2: out += std::to_string(buffer.ReadInt()); break;
            case 3: out += std::to_string(buffer.ReadLong()); break;
            case 4: out += std::to_string(buffer.ReadFloat()); break;
            case 5: out += std::to_string(buffer.ReadDouble()); break;
            case 6: out += buffer.ReadString(); break;
            // Braces are needed here because the case declares a local, and the later labels may
            // not jump over its initialisation.
            case 7: {
                Bytes b = buffer.ReadBytes();
                out += std::string(b.begin(), b.end());
                break;
            }
            case 8: out += buffer.ReadStringPure(); break;
            case 9: {
                Bytes b = buffer.ToBytes(false);
                out += std::string(b.begin(), b.end());
                break;
            }
            case 10: buffer.Close(); break;
            }
        } catch (const ByteBufferError& e) {
            // The "!" keeps an error apart from a string that happens to contain the same words.
            out += std::string("!") + e.what();
        }
        // Written after failed steps as well, so a cursor that moved or bytes that were let go
        // differently show up even when the values agree.
        out += "|" + std::to_string(buffer.Remaining()) + "|" + std::to_string(buffer.HeldBytes()) + ";";
    }
    return out;
}

Bytes Deflated(const std::string& text) {
    ByteBuffer writer;
    writer.WriteStringPure(text);
    // The writer has done one write, so its first item is the complete zlib stream.
    return writer.Items()[0];
}

// A received buffer views its bytes in a pooled chunk instead of owning a copy; every read form, the
// repairs and the errors must come out exactly as over owned bytes, and the chunk stays alive while
// the buffer is open, whatever happens to the chunk's other users.
TEST(ByteBufferTest, ABufferOverPooledBytesReadsExactlyAsOneOverItsOwnBytes) {
    // C3 must be followed by a continuation byte and 28 is not one, so C3 is replaced and "("
    // stays; the final FF is replaced too.
    Bytes text = {0x00, 0x05, 'a', 0xC3, 0x28, 'b', 0xFF};          // ill-formed UTF-8 repaired
    // The first count takes 1, 2, 3. The two bytes after them cannot hold another count, so the
    // second read fails and the ReadShort that follows shows what it left.
    Bytes reversed = {0x00, 0x00, 0x00, 0x03, 1, 2, 3, 0x00, 0x09}; // reversed, then too few left
    Bytes negative = {0xFF, 0xFF, 0xFF, 0xFE, 7};
    Bytes pure = Deflated("{\"k\":1}");
    Bytes broken = pure;
    broken.resize(broken.size() / 2);
    // The numbers in ops are the case labels of ReadAll. In the "numbers" row the first six reads
    // use 1 + 2 + 4 + 8 + 4 + 8 = 27 of 28 bytes, so the second ReadDouble fails and the last
    // ReadByte takes the byte that is left.
    struct Case {
        const char* name;
        Bytes bytes;
        size_t start;
        std::vector<int> ops;
    };
    const Case cases[] = {
        {"numbers",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
         0,
         {0, 1, 2, 3, 4, 5, 5, 0}},
        {"text", text, 0, {6, 0, 6}},
        {"reversed", reversed, 0, {7, 7, 1}},
        {"negative count", negative, 0, {7, 0}},
        {"pure", pure, 0, {8, 8}},
        {"broken pure", broken, 0, {8}},
        {"start past a field", {0, 0, 0, 9, 0, 2}, 4, {1, 1}},
        {"serialised then closed", {0xAB, 0xCD}, 0, {0, 9, 10, 0, 9}},
        {"empty", {}, 0, {8, 0, 6}},
    };
    for (const Case& c : cases) {
        ByteBuffer owned(c.bytes, c.start);
        Vaskor::ChunkRef chunk(Vaskor::ReceiveChunk::Acquire());
        // An offset inside the chunk catches code that reads from the chunk's beginning instead of
        // from the pointer it was given.
        uint8_t* at = chunk->Data() + 100; // not at the chunk's start
        // The data pointer of an empty vector may be null, which memcpy does not accept even for
        // zero bytes.
        if (!c.bytes.empty()) std::memcpy(at, c.bytes.data(), c.bytes.size());
        auto viewed = ByteBuffer::Received(chunk, at, c.bytes.size(), c.start);
        // What else shared the chunk is gone and its memory reused: the view's bytes are its own.
        chunk.reset();
        Vaskor::ChunkRef other(Vaskor::ReceiveChunk::Acquire());
        // Covers the range used above, from offset 100 on. Had the view not kept its chunk, the
        // pool could have handed out the same memory again, and the reads would return 5C.
        std::memset(other->Data(), 0x5C, 512);
        // Both buffers go through the same steps, and the owning one supplies the expected
        // transcript, errors included.
        EXPECT_EQ(ReadAll(*viewed, c.ops), ReadAll(owned, c.ops)) << c.name;
    }
}

TEST(ByteBufferTest, AReceivedBufferKeepsItsChunkUntilItIsClosedOrGone) {
    // The raw pointer stays beside the counted reference so that the chunk can still be asked
    // about its holders after the test has given up its own share.
    Vaskor::ReceiveChunk* raw = Vaskor::ReceiveChunk::Acquire();
    Vaskor::ChunkRef chunk(raw);
    raw->Data()[0] = 42;
    auto first = ByteBuffer::Received(chunk, raw->Data(), 1);
    auto second = ByteBuffer::Received(chunk, raw->Data(), 1);
    // Drops the test's own share, leaving the two buffers as holders; otherwise Unique() would
    // stay false after the first Close.
    chunk.reset();
    EXPECT_FALSE(raw->Unique()) << "two buffers hold it";
    first->Close();
    EXPECT_TRUE(raw->Unique()) << "a closed buffer lets go of it";
    // The other buffer's Close must not affect this one, although both view the same byte.
    EXPECT_EQ(second->ReadByte(), 42);
    // Read just before the last holder goes, so the difference of one below belongs to this chunk
    // whatever the pool held earlier.
    const size_t pooled = Vaskor::ReceiveChunk::Pooled();
    // This buffer was never closed, so here it is the destruction that releases the chunk. The raw
    // pointer must not be used from here on.
    second.reset();
    EXPECT_EQ(Vaskor::ReceiveChunk::Pooled(), pooled + 1) << "the last holder gives it back to the pool";
    first.reset();
}

} // namespace
