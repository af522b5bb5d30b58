// The receive path of the game connection: a byte stream cut into frames, each unscrambled and, when
// its size field says so, inflated into a message. Input: one byte whose value seeds the sizes of the
// reads (1 to 300 bytes each, varying), then the received stream.
//
// Checked: the frames and the bytes left over do not depend on how the stream was split into reads;
// the client's processing of the same reads ends in messages or in an error, never in a crash, and
// its accumulator never holds more than one partial frame, and no message is larger than the bound on
// inflated sizes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/core/Log.h"
#include "net/ByteBuffer.h"
#include "net/FrameCutter.h"
#include "net/NetConfig.h"
#include "net/NetworkManager.h"
#include "net/SocketClient.h"

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

using Frames = std::vector<std::vector<uint8_t>>;

Frames CutWhole(std::vector<uint8_t> stream, size_t& left) {
    Vaskor::FrameCutter cutter;
    Frames frames;
    cutter.Feed(stream, [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); });
    left = cutter.Buffered();
    return frames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        // Fuzzing constants only; a deployment's come from its configuration.
        SocketClient::SetScrambleConstants({0x3C, 5, 2});
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    std::vector<uint8_t> stream(data + 1, data + size);
    std::vector<size_t> reads;
    for (size_t pos = 0; pos < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 300;
        if (n > stream.size() - pos) n = stream.size() - pos;
        reads.push_back(n);
        pos += n;
    }

    size_t wholeLeft = 0;
    const Frames expected = CutWhole(stream, wholeLeft);
    Vaskor::FrameCutter cutter;
    Frames frames;
    size_t pos = 0;
    for (size_t n : reads) {
        std::vector<uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                                   stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
        cutter.Feed(piece, [&](std::span<uint8_t> body) { frames.emplace_back(body.begin(), body.end()); });
        pos += n;
        // At most one partial frame: less than a whole frame of the largest size.
        Check(cutter.Buffered() < 2 + 65535 + 1);
    }
    Check(frames == expected);
    Check(cutter.Buffered() == wholeLeft);

    SocketClient client;
    client.OnRegister();
    pos = 0;
    try {
        for (size_t n : reads) {
            client.OnReceive(stream.data() + pos, n);
            pos += n;
            Check(client.BufferedBytes() < 2 + 65535 + 1);
        }
    } catch (const std::exception&) {
        // A frame the client cannot process ends the connection; that is the expected outcome.
    }
    client.Close();
    Check(client.BufferedBytes() == 0);
    const size_t bound = Vaskor::NetConfig::ConfiguredLimits().maxInflatedBytes;
    for (auto& [code, buffer] : Vaskor::NetworkManager::TakeEvents())
        Check(code == 194 && buffer != nullptr && buffer->Remaining() <= bound);
    return 0;
}
