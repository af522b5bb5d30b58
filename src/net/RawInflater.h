#pragma once
// Inflates the game server's compressed payloads: raw deflate streams (no zlib header or trailer), in
// chunks of 256 bytes, with one zlib stream and one chunk buffer reused for every message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct z_stream_s;

namespace Vaskor {

class RawInflater {
public:
    RawInflater();
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    // out becomes unpackedSize zero bytes, then the inflated bytes are written over it from the start:
    // a stream that inflates to fewer bytes leaves zeros at the end, one that inflates to more extends
    // it. Input that ends early counts as the end of the stream; bytes after the stream's end are
    // ignored. Throws std::runtime_error ("payload does not inflate: ...") on corrupt data, and
    // ("payload inflates past net.maxInflatedBytes") as soon as the output would exceed maxBytes: a frame of a few
    // kilobytes can inflate to gigabytes, so the whole of it is never kept.
    void Inflate(std::span<const uint8_t> in, size_t unpackedSize, std::vector<uint8_t>& out,
                 size_t maxBytes = SIZE_MAX);

private:
    z_stream_s* mStream;
    uint8_t tDeByte[256] = {};
};

} // namespace Vaskor
