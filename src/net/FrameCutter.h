#pragma once
// The receive accumulator of both socket clients (and of the dev servers): bytes go in as they are
// read, whole frames of a 2-byte big-endian length and a body come out, and a partial frame waits for
// the reads that complete it. After every feed the unread rest is moved to the front, so it holds at
// most one partial frame.
//
// A frame is taken while at least 3 bytes remain, so a lone length field waits, and so does a frame of
// length 0 until one more byte has arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace Vaskor {

class FrameCutter {
public:
    // Appends bytes and calls onFrame(std::span<uint8_t> body) for every whole frame, in order. The
    // body may be changed in place (it may lie in `bytes`, which is why they are not const); it is
    // valid during the call only. After an exception from onFrame the accumulator's content is
    // unspecified: the caller drops the connection and clears it.
    template <class OnFrame>
    void Feed(std::span<uint8_t> bytes, OnFrame&& onFrame) {
        if (mSize == 0) {
            // Nothing pending: cut the frames straight out of the new bytes and keep only the tail.
            size_t used = Cut(bytes, onFrame);
            Keep(bytes.data() + used, bytes.size() - used);
            return;
        }
        Append(bytes);
        size_t used = Cut(std::span<uint8_t>(mData.data(), mSize), onFrame);
        Compact(used);
    }

    // Drops buffered bytes (length 0, position 0).
    void Clear() { mSize = 0; }
    // Frees the memory as well.
    void Release() {
        mSize = 0;
        std::vector<uint8_t>().swap(mData);
    }
    size_t Buffered() const { return mSize; }
    std::span<const uint8_t> Pending() const { return {mData.data(), mSize}; }

private:
    template <class OnFrame>
    static size_t Cut(std::span<uint8_t> data, OnFrame& onFrame) {
        size_t pos = 0;
        while (data.size() - pos >= 3) {
            const size_t n = (size_t(data[pos]) << 8) | data[pos + 1];
            if (data.size() - pos - 2 < n) break;
            std::span<uint8_t> body = data.subspan(pos + 2, n);
            pos += 2 + n;
            onFrame(body);
        }
        return pos;
    }

    void Append(std::span<const uint8_t> bytes) {
        if (mData.size() < mSize + bytes.size()) mData.resize(mSize + bytes.size());
        if (!bytes.empty()) std::memcpy(mData.data() + mSize, bytes.data(), bytes.size());
        mSize += bytes.size();
    }
    void Keep(const uint8_t* rest, size_t n) {
        if (mData.size() < n) mData.resize(n);
        if (n) std::memmove(mData.data(), rest, n);
        mSize = n;
    }
    void Compact(size_t used) { Keep(mData.data() + used, mSize - used); }

    std::vector<uint8_t> mData; // [0, mSize) are the unread bytes
    size_t mSize = 0;
};

} // namespace Vaskor
