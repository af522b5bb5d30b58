/*
 * Builds the game protocol's outgoing frames and restores incoming ones. A reply passes from the
 * protected EncodeReply to the static one, which deflates it if asked, then to EncodeFrame, which
 * adds the header and scrambles. The static methods touch no server state, so they work without a
 * running server.
 */
#include "devserver/GameServer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace devserver {

GameServer::GameServer(Options options) : DevServer(options), mScramble(options.scramble) {
    Vaskor::Scrambler::Validate(mScramble);
}

// Stopping here, not only in the base, ends the server's thread while this class's overrides and
// mScramble still exist.
GameServer::~GameServer() { Stop(); }

std::vector<uint8_t> GameServer::EncodeFrame(uint16_t unpackedSize, std::span<const uint8_t> payload,
                                             const Vaskor::ScrambleConstants& scramble) {
    // Counts the size field and the payload but not the length prefix itself: 3 payload bytes give
    // n = 5 and a 7-byte frame. The largest payload is therefore 65533 bytes.
    const size_t n = 2 + payload.size();
    if (n > 0xFFFF)
        throw std::length_error("a reply of " + std::to_string(payload.size()) + " bytes does not fit a frame");
    std::vector<uint8_t> frame(2 + n);
    frame[0] = static_cast<uint8_t>(n >> 8);
    frame[1] = static_cast<uint8_t>(n & 0xFF);
    frame[2] = static_cast<uint8_t>(unpackedSize >> 8);
    frame[3] = static_cast<uint8_t>(unpackedSize & 0xFF);
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    // Both header fields stay unscrambled; the scrambling starts at the first payload byte.
    Vaskor::Scrambler::Apply(std::span<uint8_t>(frame).subspan(4), scramble);
    return frame;
}

std::vector<uint8_t> GameServer::Deflate(std::span<const uint8_t> payload) {
    z_stream stream{};
    // Negative window bits select raw deflate, without the zlib header and checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate cannot start");
    // The bound must be asked after the init, since it depends on the stream's settings. With that
    // much room, one Z_FINISH call can complete the stream.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(payload.size())));
    stream.next_in = const_cast<Bytef*>(payload.data());
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Released before the result is checked, so the throw below leaks no zlib state.
    deflateEnd(&stream);
    if (ret != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

std::vector<uint8_t> GameServer::EncodeReply(std::span<const uint8_t> payload, bool compress,
                                             const Vaskor::ScrambleConstants& scramble) {
    // An empty payload goes out plain even with compression on, because its size of 0 would mark
    // the frame as not deflated.
    if (!compress || payload.empty()) return EncodeFrame(0, payload, scramble);
    // The limit is on the size before deflating: 70000 bytes are refused even if they would shrink
    // to a few hundred.
    if (payload.size() > 0xFFFF)
        throw std::length_error("a reply of " + std::to_string(payload.size()) + " bytes cannot announce its size");
    return EncodeFrame(static_cast<uint16_t>(payload.size()), Deflate(payload), scramble);
}

std::vector<uint8_t> GameServer::EncodeReply(std::span<const uint8_t> payload) {
    return EncodeReply(payload, bCompress, mScramble);
}

std::vector<uint8_t> GameServer::DecodeFrame(std::span<uint8_t> body) {
    Vaskor::Scrambler::Apply(body, mScramble);
    return {body.begin(), body.end()};
}

} // namespace devserver
