/*
 * Turns typed fields into big-endian packet bytes and received bytes back into fields. Each write
 * builds one item in wData, and ToBytes joins the items into the stream, so the checksum slot can
 * be filled in after the later fields are known. Reads go the other way: Reader checks that the
 * buffer may be read, then Take or TakeUpTo moves the stream's single cursor. The reader flag is
 * set only while a stream exists, which is why the read code uses the stream without testing it
 * again. Text read back passes through DecodeUtf8, after Inflate when it was compressed.
 */
#include "net/ByteBuffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>

#include <zlib.h>

#include "engine/core/Log.h"
#include "net/NetConfig.h"

namespace Vaskor {
namespace {

// Appends the highest byte first: for the 16-bit value 0x1234, shift 8 gives 0x12 and shift 0
// gives 0x34. The shift is a signed int because the loop ends by going below zero.
template <class U>
void AppendBigEndian(ByteBuffer::Bytes& out, U value) {
    for (int shift = int(sizeof(U) * 8) - 8; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

template <class U>
ByteBuffer::Bytes BigEndianItem(U value) {
    ByteBuffer::Bytes item;
    item.reserve(sizeof(U));
    AppendBigEndian(item, value);
    return item;
}

// Inflates one zlib stream in 256-byte steps into output, at most maxBytes of it; returns the failure's
// message, empty when the stream ended cleanly. Whatever was inflated before a failure stays in output.
std::string Inflate(std::span<const uint8_t> input, ByteBuffer::Bytes& output, size_t maxBytes) {
    // The loop feeds input whenever zlib has used up the last piece and drains one chunk per turn.
    // Every exit from the loop reaches inflateEnd, which frees zlib's state.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return "cannot start the inflater";
    std::string failure;
    size_t fed = 0;
    uint8_t chunk[256];
    for (;;) {
        if (zs.avail_in == 0 && fed < input.size()) {
            // avail_in is an unsigned int, so input longer than UINT_MAX has to be handed over in
            // pieces.
            size_t step = std::min<size_t>(input.size() - fed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(input.data() + fed);
            zs.avail_in = static_cast<uInt>(step);
            fed += step;
        }
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof(chunk) - zs.avail_out;
        // A message of a few kilobytes can inflate to gigabytes; the bound holds for text fields too.
        if (produced > maxBytes - output.size()) {
            output.insert(output.end(), chunk, chunk + (maxBytes - output.size()));
            failure = "text inflates past net.maxInflatedBytes";
            break;
        }
        output.insert(output.end(), chunk, chunk + produced);
        // The end of the stream is tested after the chunk is stored, since the call that reports
        // it can also deliver the last bytes.
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // Z_BUF_ERROR means no progress was possible. With all input fed and used, the stream was
        // cut short; any other code is reported with zlib's own text.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == input.size()) {
            failure = "unexpected end of the compressed data";
        } else {
            failure = zs.msg ? zs.msg : zError(rc);
        }
        break;
    }
    inflateEnd(&zs);
    return failure;
}

} // namespace

// Copies well-formed sequences and puts one U+FFFD in place of each ill-formed part. For E2 82 41
// the first two bytes fit a three-byte sequence but 41 does not, so the result is one U+FFFD
// followed by "A".
std::string DecodeUtf8(std::span<const uint8_t> bytes) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(char(lead));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte (this excludes overlong
        // forms, surrogates and code points above U+10FFFF).
        size_t need = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            need = 1;
        else if (lead == 0xE0)
            need = 2, lo = 0xA0;
        else if (lead == 0xED)
            need = 2, hi = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            need = 2;
        else if (lead == 0xF0)
            need = 3, lo = 0x90;
        else if (lead == 0xF4)
            need = 3, hi = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3)
            need = 3;
        // No sequence starts with 80..C1 or F5..FF, so such a byte is replaced alone: C0 80 gives
        // two replacements.
        if (need == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= n) break;
            uint8_t b = bytes[i + k];
            // Only the second byte has the narrowed range; later ones may be anything in 80..BF.
            // ED A0 80, a surrogate, therefore fails at A0, and all three bytes are replaced one
            // by one.
            uint8_t kLo = k == 1 ? lo : 0x80, kHi = k == 1 ? hi : 0xBF;
            if (b < kLo || b > kHi) break;
        }
        if (k > need) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), need + 1);
            i += need + 1;
        } else {
            out += kReplacement; // the maximal ill-formed part: the lead and the continuation bytes that fit
            // k counts the lead and the bytes that fitted, so the byte that broke the sequence is
            // looked at again as a possible lead. k is at least 1, so the loop moves forward.
            i += k;
        }
    }
    return out;
}

// The length is checked before the cursor moves, so a read that throws leaves the position as it
// was.
std::span<const uint8_t> ByteBuffer::MemoryStream::Take(size_t n, const char* operation) {
    size_t left = Remaining();
    if (left < n)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": reading past the end of the buffer (needs " +
                              std::to_string(n) + " bytes, " + std::to_string(left) + " left)");
    return TakeUpTo(n);
}

// The span points into the stream's storage or the chunk, so it must be used before the stream is
// closed, replaced or appended to.
std::span<const uint8_t> ByteBuffer::MemoryStream::TakeUpTo(size_t n) {
    n = std::min(n, Remaining());
    std::span<const uint8_t> out(Begin() + position, n);
    position += n;
    return out;
}

// Copies the whole view, including bytes already read, so position keeps its meaning. The copy
// comes before owner.reset(), because that may release the chunk that view points into.
void ByteBuffer::MemoryStream::Own() {
    if (!owner) return;
    data.assign(view, view + viewSize);
    owner.reset();
    view = nullptr;
    viewSize = 0;
}

namespace {
// The count of live buffers, kept in shards: received buffers are made on a socket thread and freed on
// the main thread, and one shared counter had its line move between the two for every message.
struct alignas(64) LiveShard {
    std::atomic<int64_t> count{0};
};
constexpr size_t kLiveShards = 16;
LiveShard gLiveShards[kLiveShards];
std::atomic<size_t> gNextShard{0};

// Threads take shards in turn on first use and keep them. The seventeenth thread shares the first
// one's shard, which is why the counts are still atomic.
LiveShard& ThisThreadShard() {
    thread_local LiveShard& shard = gLiveShards[gNextShard.fetch_add(1, std::memory_order_relaxed) % kLiveShards];
    return shard;
}

struct LiveCounter {
    LiveCounter& operator++() {
        ThisThreadShard().count.fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    LiveCounter& operator--() {
        ThisThreadShard().count.fetch_sub(1, std::memory_order_relaxed);
        return *this;
    }
    // A buffer made on one thread and freed on another leaves +1 in one shard and -1 in the other,
    // so only the sum has meaning. Shards are read one after another while others may change, so a
    // passing negative sum is reported as 0.
    size_t Total() const {
        int64_t total = 0;
        for (const LiveShard& shard : gLiveShards) total += shard.count.load(std::memory_order_relaxed);
        return total > 0 ? size_t(total) : 0;
    }
} gLiveBuffers;
} // namespace

ByteBuffer::MemoryStream::MemoryStream() = default;

// The stream exists but reader stays false: the buffer is open for ToBytes, and reads throw.
ByteBuffer::ByteBuffer() : stream(std::in_place) { ++gLiveBuffers; }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : stream(std::move(other.stream)), reader(other.reader), msgId(other.msgId), mBaseSum(other.mBaseSum),
      wData(std::move(other.wData)), bHeadMode(other.bHeadMode) {
    // The moved-from buffer is closed, as it was when its stream moved out with its pointer.
    other.stream.reset();
    // Moving from an optional leaves it engaged, so the source is reset and its reader flag
    // cleared together. The source still counts as live until its own destructor runs, hence the
    // increment for the new object.
    other.reader = false;
    ++gLiveBuffers;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without this test a self-move would end by closing the buffer. The live count stays put, as
    // no object is created or destroyed here.
    if (this == &other) return *this;
    stream = std::move(other.stream);
    reader = other.reader;
    msgId = other.msgId;
    mBaseSum = other.mBaseSum;
    wData = std::move(other.wData);
    bHeadMode = other.bHeadMode;
    other.stream.reset();
    other.reader = false;
    return *this;
}

size_t ByteBuffer::LiveBuffers() { return gLiveBuffers.Total(); }

// A view counts the bytes it shows, not the whole chunk it keeps alive; owned vectors count their
// capacity, which may exceed their size.
size_t ByteBuffer::HeldBytes() const {
    size_t bytes = stream ? (stream->owner ? stream->viewSize : stream->data.capacity()) : 0;
    for (const Bytes& item : wData) bytes += item.capacity();
    return bytes;
}

ByteBuffer::ByteBuffer(Bytes data, size_t start) {
    if (start > data.size())
        throw ByteBufferError("ByteBuffer: start " + std::to_string(start) + " lies beyond the " +
                              std::to_string(data.size()) + " bytes of data");
    stream.emplace();
    stream->data = std::move(data);
    stream->position = start;
    reader = true;
    ++gLiveBuffers; // last: a constructor that throws has no destructor to count it down
}

ByteBuffer::ByteBuffer(ChunkRef owner, const uint8_t* data, size_t size, size_t start) {
    if (start > size)
        throw ByteBufferError("ByteBuffer: start " + std::to_string(start) + " lies beyond the " +
                              std::to_string(size) + " bytes of data");
    stream.emplace();
    // With an owner the bytes are viewed in place and the chunk is held; without one nothing would
    // keep them alive, so they are copied.
    if (owner) {
        stream->owner = std::move(owner);
        stream->view = data;
        stream->viewSize = size;
    } else {
        stream->data.assign(data, data + size);
    }
    stream->position = start;
    reader = true;
    ++gLiveBuffers;
}

std::shared_ptr<ByteBuffer> ByteBuffer::Received(ChunkRef owner, const uint8_t* data, size_t size, size_t start) {
    return std::allocate_shared<ByteBuffer>(PoolAllocator<ByteBuffer>(), std::move(owner), data, size, start);
}

ByteBuffer::~ByteBuffer() { --gLiveBuffers; }

void ByteBuffer::WriteByte(uint8_t v) { wData.push_back({v}); }
void ByteBuffer::WriteBool(bool v) { wData.push_back({uint8_t(v ? 1 : 0)}); }
void ByteBuffer::WriteShort(uint16_t v) { wData.push_back(BigEndianItem(v)); }
// Signed values go through their unsigned type, so -2 is stored as FF FF FF FE.
void ByteBuffer::WriteInt(int32_t v) { wData.push_back(BigEndianItem(uint32_t(v))); }
void ByteBuffer::WriteLong(int64_t v) { wData.push_back(BigEndianItem(uint64_t(v))); }
// The float's bits are sent unchanged as an integer: 1.0 becomes 3F 80 00 00.
void ByteBuffer::WriteFloat(float v) { wData.push_back(BigEndianItem(std::bit_cast<uint32_t>(v))); }
void ByteBuffer::WriteDouble(double v) { wData.push_back(BigEndianItem(std::bit_cast<uint64_t>(v))); }

void ByteBuffer::WriteString(std::string_view s) {
    Bytes item;
    item.reserve(2 + s.size());
    AppendBigEndian(item, uint16_t(s.size()));
    item.insert(item.end(), s.begin(), s.end());
    wData.push_back(std::move(item));
}

// Three bytes AA BB CC become 00 03 00 00 AA BB CC.
void ByteBuffer::WriteBytes(std::span<const uint8_t> b) {
    Bytes item;
    item.reserve(4 + b.size());
    AppendBigEndian(item, uint16_t(b.size()));
    item.push_back(0);
    item.push_back(0);
    item.insert(item.end(), b.begin(), b.end());
    wData.push_back(std::move(item));
}

void ByteBuffer::WriteBuffer(std::span<const uint8_t> b) { wData.emplace_back(b.begin(), b.end()); }

void ByteBuffer::WriteStringPure(std::string_view s) {
    // compressBound gives the worst-case size. compress2 takes it as the room available and
    // overwrites size with the length used, to which the item is then cut.
    uLongf size = compressBound(static_cast<uLong>(s.size()));
    Bytes item(size);
    int rc = compress2(item.data(), &size, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()),
                       Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw ByteBufferError(std::string("ByteBuffer.WriteStringPure: compression failed: ") + zError(rc));
    item.resize(size);
    wData.push_back(std::move(item));
}

void ByteBuffer::SetBytes(Bytes data, bool bBigEndian) {
    if (!bBigEndian) std::reverse(data.begin(), data.end());
    wData.push_back(std::move(data));
}

// Must come before any other write: ResetCRC finds the fields by place, with id at item 0, index
// at 1, checksum at 2 and identity at 3. The sum is done unsigned so that it wraps on overflow.
void ByteBuffer::SetPackHead(uint16_t id, int32_t index, int32_t crc, std::string_view identityId) {
    msgId = id;
    WriteShort(id);
    WriteInt(index);
    WriteInt(crc);
    WriteString(identityId);
    mBaseSum = int32_t(uint32_t(mBaseSum) + uint32_t(id) + uint32_t(index));
    bHeadMode = true;
}

// The checksum: id + index, plus every byte from the identity field to the end of the body; it goes into
// the slot that SetPackHead reserved.
void ByteBuffer::ResetCRC() {
    uint32_t sum = 0;
    for (size_t i = 3; i < wData.size(); ++i)
        for (uint8_t b : wData[i]) sum += b;
    uint32_t checksum = uint32_t(mBaseSum) + sum;
    if (wData.size() > 2) wData[2] = BigEndianItem(checksum);
}

// Neither mode clears wData. A further ToBytes(false) on the same stream therefore appends the
// items again behind the earlier output, while ToBytes(true) starts from an empty stream and
// leaves the checksum slot untouched.
ByteBuffer::Bytes ByteBuffer::ToBytes(bool bResend) {
    if (bResend) {
        // The old stream goes, and any reader over it with it.
        reader = false;
        stream.emplace();
    } else {
        if (!stream) throw ByteBufferError("ByteBuffer.ToBytes: the buffer is closed");
        if (bHeadMode) ResetCRC();
        // Appending goes to data, but a view is read through its owner, so the viewed bytes must
        // first be moved into data.
        stream->Own();
    }
    for (const Bytes& item : wData) stream->data.insert(stream->data.end(), item.begin(), item.end());
    return stream->data;
}

// Dropping the stream also lets go of the received chunk.
void ByteBuffer::Close() {
    reader = false;
    stream.reset();
}

size_t ByteBuffer::Remaining() const { return reader ? stream->Remaining() : 0; }

ByteBuffer::MemoryStream& ByteBuffer::Reader(const char* operation) {
    if (!reader) {
        throw ByteBufferError(std::string("ByteBuffer.") + operation +
                              (stream ? ": this buffer was not created over received bytes, there is nothing to read"
                                      : ": the buffer is closed"));
    }
    return *stream;
}

// Each step moves the value up one byte and adds the next: 01 02 gives 1, then 256 + 2 = 258.
template <class U>
U ByteBuffer::ReadUnsigned(const char* operation) {
    U value = 0;
    for (uint8_t b : Reader(operation).Take(sizeof(U), operation)) value = U((value << 8) | b);
    return value;
}

uint8_t ByteBuffer::ReadByte() { return ReadUnsigned<uint8_t>("ReadByte"); }
uint16_t ByteBuffer::ReadShort() { return ReadUnsigned<uint16_t>("ReadShort"); }
int32_t ByteBuffer::ReadInt() { return int32_t(ReadUnsigned<uint32_t>("ReadInt")); }
int64_t ByteBuffer::ReadLong() { return int64_t(ReadUnsigned<uint64_t>("ReadLong")); }
float ByteBuffer::ReadFloat() { return std::bit_cast<float>(ReadUnsigned<uint32_t>("ReadFloat")); }
double ByteBuffer::ReadDouble() { return std::bit_cast<double>(ReadUnsigned<uint64_t>("ReadDouble")); }

std::string ByteBuffer::ReadString() {
    uint16_t count = ReadUnsigned<uint16_t>("ReadString");
    // The count read has already passed Reader, so the stream is known to exist. A count of 10
    // with 4 bytes left yields those 4 without an error.
    return DecodeUtf8(stream->TakeUpTo(count));
}

// The incoming byte-array form: a 4-byte signed count, then the bytes last first.
ByteBuffer::Bytes ByteBuffer::ReadReversed(const char* operation) {
    int32_t count = int32_t(ReadUnsigned<uint32_t>(operation));
    if (count < 0)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": negative byte count " +
                              std::to_string(count));
    // The count is cut to what is left before the result is allocated, so a huge count costs no
    // more memory than the bytes present. 00 00 00 03 0A 0B 0C returns 0C 0B 0A.
    auto bytes = stream->TakeUpTo(size_t(count));
    return Bytes(bytes.rbegin(), bytes.rend());
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() { return ReadReversed("ReadBytes"); }
ByteBuffer::Bytes ByteBuffer::ReadBuffer() { return ReadReversed("ReadBuffer"); }

std::string ByteBuffer::ReadStringPure() {
    MemoryStream& in = Reader("ReadStringPure");
    size_t remaining = in.Remaining();
    if (remaining == 0) return "{}";
    Bytes output;
    // All remaining bytes are taken first, so the cursor ends at the end of the buffer even when
    // inflating fails or the zlib stream stops early.
    std::string failure = Inflate(in.TakeUpTo(remaining), output, NetConfig::ConfiguredLimits().maxInflatedBytes);
    if (!failure.empty()) engine::Log::Error(std::to_string(remaining) + " ========= " + failure);
    // Partial output may end inside a character; decoding turns that tail into U+FFFD.
    return DecodeUtf8(output);
}

} // namespace Vaskor
