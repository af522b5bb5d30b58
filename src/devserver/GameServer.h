#pragma once
// The local game server: reads the client's frames (2-byte length, scrambled message) and answers with
// reply frames (2-byte length, 2-byte unpacked size, scrambled payload that is raw deflate when the
// unpacked size is not 0).
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "devserver/DevServer.h"
#include "net/Scrambler.h"

namespace devserver {

class GameServer : public DevServer {
public:
    struct Options : DevServer::Options {
        Vaskor::ScrambleConstants scramble; // must be the client's
    };

    explicit GameServer(Options options);
    ~GameServer() override;

    // Replies and pushes go out deflated (unpacked size set) from now on.
    void SetCompress(bool compress) { bCompress = compress; }

    // A reply frame with the given unpacked-size field around payload, which goes out as it is
    // (scrambled): with unpackedSize 0 the payload is plain, otherwise it should be raw deflate. Tests
    // build frames that lie about their size or do not inflate with it. Throws std::length_error when
    // the frame would exceed 65535 bytes.
    static std::vector<uint8_t> EncodeFrame(uint16_t unpackedSize, std::span<const uint8_t> payload,
                                            const Vaskor::ScrambleConstants& scramble);
    // payload as a raw deflate stream (default level).
    static std::vector<uint8_t> Deflate(std::span<const uint8_t> payload);
    // What the server sends for a reply payload, compressed or not.
    static std::vector<uint8_t> EncodeReply(std::span<const uint8_t> payload, bool compress,
                                            const Vaskor::ScrambleConstants& scramble);

protected:
    std::vector<uint8_t> EncodeReply(std::span<const uint8_t> payload) override;
    std::vector<uint8_t> DecodeFrame(std::span<uint8_t> body) override;
    const char* Name() const override { return "game"; }

private:
    const Vaskor::ScrambleConstants mScramble;
    std::atomic<bool> bCompress{false};
};

} // namespace devserver
