// Reads the fields of a received payload in an order the input chooses. Input: a byte n, then n % 64 op
// bytes (one read each, see ByteBufferReads.h), then the payload; the cursor starts at (n >> 6) bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteBufferReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::SilenceLog();
    if (size == 0) return 0;
    size_t nOps = std::min<size_t>(data[0] % 64, size - 1);
    std::span<const uint8_t> ops(data + 1, nOps);
    Vaskor::ByteBuffer::Bytes payload(data + 1 + nOps, data + size);
    size_t start = std::min<size_t>(data[0] >> 6, payload.size());
    // Received messages view pooled bytes instead of owning them; both forms get the same reads.
    Vaskor::ChunkRef chunk(Vaskor::ReceiveChunk::Acquire(std::max<size_t>(payload.size(), 1)));
    const uint8_t* at = chunk->Data();
    if (!payload.empty()) std::memcpy(chunk->Data(), payload.data(), payload.size());
    auto viewed = Vaskor::ByteBuffer::Received(std::move(chunk), at, payload.size(), start);
    fuzzing::RunReads(*viewed, ops);
    Vaskor::ByteBuffer buffer(std::move(payload), start);
    fuzzing::RunReads(buffer, ops);
    return 0;
}
