/*
 * Inflates one message at a time into the caller's vector: each pass fills the fixed chunk buffer,
 * checks the running total against the limit, then copies the chunk out. Calls share the zlib
 * stream and that buffer, so they must not overlap on one object.
 */
#include "net/RawInflater.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace Vaskor {

RawInflater::RawInflater() : mStream(new z_stream{}) {
    // Negative window bits: a raw deflate stream.
    if (inflateInit2(mStream, -MAX_WBITS) != Z_OK) {
        // The destructor does not run when the constructor throws, so the stream is freed here.
        delete mStream;
        throw std::bad_alloc();
    }
}

RawInflater::~RawInflater() {
    inflateEnd(mStream);
    delete mStream;
}

void RawInflater::Inflate(std::span<const uint8_t> in, size_t unpackedSize, std::vector<uint8_t>& out,
                          size_t maxBytes) {
    if (unpackedSize > maxBytes) throw std::runtime_error("payload inflates past net.maxInflatedBytes");
    out.assign(unpackedSize, 0);
    // Drops whatever state the previous message left, even one that threw midway, without
    // reallocating.
    inflateReset(mStream);
    mStream->next_in = const_cast<Bytef*>(in.data());
    mStream->avail_in = static_cast<uInt>(in.size());
    size_t written = 0;
    for (;;) {
        mStream->next_out = tDeByte;
        mStream->avail_out = sizeof(tDeByte);
        int ret = inflate(mStream, Z_NO_FLUSH);
        size_t produced = sizeof(tDeByte) - mStream->avail_out;
        // written never exceeds maxBytes, so this subtraction cannot wrap.
        if (produced > maxBytes - written) {
            // What was inflated so far is dropped with the message.
            out.clear();
            out.shrink_to_fit();
            throw std::runtime_error("payload inflates past net.maxInflatedBytes");
        }
        if (produced) {
            // With unpackedSize 300, a second full chunk starts at 256: 44 bytes overwrite zeros,
            // 212 are appended.
            size_t over = written < out.size() ? std::min(produced, out.size() - written) : 0;
            if (over) std::memcpy(out.data() + written, tDeByte, over);
            if (over < produced) out.insert(out.end(), tDeByte + over, tDeByte + produced);
            written += produced;
        }
        if (ret == Z_STREAM_END) return;
        // zlib can get no further without more input, so what was written stands.
        if (ret == Z_BUF_ERROR || (ret == Z_OK && produced == 0 && mStream->avail_in == 0)) return;
        if (ret != Z_OK)
            throw std::runtime_error(std::string("payload does not inflate: ") +
                                     (mStream->msg ? mStream->msg : "zlib error " + std::to_string(ret)));
    }
}

} // namespace Vaskor
