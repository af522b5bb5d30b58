#pragma once
// The packet buffer of both server connections. To send, a script writes the header (SetPackHead) and
// the body fields into an empty buffer, one item per write, and the socket client serialises it with
// ToBytes; received payloads are wrapped in a reading buffer and read back field by field. Every number
// on the wire is big-endian.
//
// A buffer is either for writing (created empty) or for reading (created over bytes). It has no shared
// state: a reading buffer may be built on a socket thread and then handed to the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/ReceivePool.h"

namespace Vaskor {

// A read past the end, a read from a buffer that cannot be read, or a serialisation of a closed buffer.
class ByteBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteBuffer {
public:
    using Bytes = std::vector<uint8_t>;

    // A writing buffer.
    ByteBuffer();
    // A reading buffer over data, its cursor at start (the socket client skips a size field this way).
    explicit ByteBuffer(Bytes data, size_t start = 0);
    // A reading buffer over size bytes at data in a received chunk, which it keeps while it is open.
    ByteBuffer(ChunkRef owner, const uint8_t* data, size_t size, size_t start = 0);
    // The same, in pooled memory (the socket clients make one per message).
    static std::shared_ptr<ByteBuffer> Received(ChunkRef owner, const uint8_t* data, size_t size, size_t start = 0);
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    // Bytes this buffer holds in memory: the stream and the outgoing items. The script collector is
    // told about them (a buffer's handle is small, what it holds need not be).
    size_t HeldBytes() const;
    // Buffers alive in the process.
    static size_t LiveBuffers();

    // Writes: each appends one item to wData.
    void WriteByte(uint8_t v);
    void WriteBool(bool v);
    void WriteShort(uint16_t v);
    void WriteInt(int32_t v);
    void WriteLong(int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // 2-byte count (the low 16 bits of the byte length), then the bytes.
    void WriteString(std::string_view s);
    // 2-byte count (low 16 bits), two zero bytes, then the bytes as given.
    void WriteBytes(std::span<const uint8_t> b);
    // The bytes as given, no prefix.
    void WriteBuffer(std::span<const uint8_t> b);
    // One zlib stream of s at the default level, no prefix: it is the last field of a message.
    void WriteStringPure(std::string_view s);
    // data as one item, reversed first when bBigEndian is false.
    void SetBytes(Bytes data, bool bBigEndian);

    // Appends id, index, the checksum slot (crc only reserves it) and the identity; the checksum is
    // computed by the first ToBytes.
    void SetPackHead(uint16_t id, int32_t index, int32_t crc, std::string_view identityId);
    uint16_t GetMsgId() const { return msgId; }

    // ToBytes(false): fills in the checksum (when a header was written), appends every item to the output
    // stream and returns the stream's whole content; it needs an open buffer. ToBytes(true): a new output
    // stream with every item, checksum as last computed; works after Close, which is what a resend needs
    // (a reading buffer stops being readable, its stream is gone).
    Bytes ToBytes(bool bResend);
    // Drops the stream and the reader; the items stay. Closing twice does nothing.
    void Close();
    bool IsClosed() const { return !stream; }

    // Reads advance one cursor from the start. A fixed-size read with too few bytes left throws.
    uint8_t ReadByte();
    uint16_t ReadShort();
    int32_t ReadInt();
    int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    // 2-byte unsigned count, then that many bytes (fewer when fewer are left), decoded as UTF-8:
    // ill-formed sequences become U+FFFD.
    std::string ReadString();
    // 4-byte signed count (negative throws), then that many bytes (or what is left), last byte first.
    Bytes ReadBytes();
    Bytes ReadBuffer();
    // Everything left, inflated as one zlib stream and decoded as UTF-8; "{}" when nothing is left. A
    // stream that fails to inflate is logged and what was inflated before the failure is returned.
    std::string ReadStringPure();

    // The outgoing items, in write order.
    const std::vector<Bytes>& Items() const { return wData; }
    // Bytes left after the cursor; 0 for a buffer that cannot be read.
    size_t Remaining() const;

private:
    // A growable byte stream with a position; a received one may instead view bytes in a chunk.
    struct MemoryStream {
        // Declared here and defaulted in the .cpp: some compilers do not take a nested class with member
        // initialisers as default-constructible until the enclosing class is complete.
        MemoryStream();
        Bytes data;
        ChunkRef owner; // set for a view: then the bytes are [view, view + viewSize)
        const uint8_t* view = nullptr;
        size_t viewSize = 0;
        size_t position = 0;

        const uint8_t* Begin() const { return owner ? view : data.data(); }
        size_t Size() const { return owner ? viewSize : data.size(); }
        size_t Remaining() const { return Size() - position; }
        // Exactly n bytes; throws naming the operation when fewer are left.
        std::span<const uint8_t> Take(size_t n, const char* operation);
        // Up to n bytes.
        std::span<const uint8_t> TakeUpTo(size_t n);
        // A view becomes owned bytes (before anything is appended).
        void Own();
    };

    MemoryStream& Reader(const char* operation);
    template <class U>
    U ReadUnsigned(const char* operation);
    Bytes ReadReversed(const char* operation);
    void ResetCRC();

    // Both inline: a received message costs no allocation beyond its pooled object.
    std::optional<MemoryStream> stream;
    bool reader = false; // the stream is read (a buffer created over bytes)
    uint16_t msgId = 0;
    int32_t mBaseSum = 0;
    std::vector<Bytes> wData;
    bool bHeadMode = false;
};

// UTF-8 as a decoder reads it: well-formed sequences are kept, each maximal ill-formed part becomes
// U+FFFD. Received text goes through this before it reaches the scripts.
std::string DecodeUtf8(std::span<const uint8_t> bytes);

} // namespace Vaskor
