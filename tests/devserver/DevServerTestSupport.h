#pragma once
// What the dev server tests share: a plain blocking peer and messages as the client builds them.
#include "devserver/GameServer.h"
#include "net/SocketTestSupport.h"

namespace devserver_test {

using namespace socket_test;

// A plain blocking client: what any peer of the dev servers sees on the wire.
class RawClient {
public:
    explicit RawClient(uint16_t port) : mSocket(mIo) { mSocket.connect({asio::ip::make_address("127.0.0.1"), port}); }
    void Send(const Bytes& bytes) { asio::write(mSocket, asio::buffer(bytes)); }
    // Reads until n bytes arrived or the server closed.
    Bytes Read(size_t n) {
        Bytes bytes(n);
        std::error_code ec;
        size_t got = asio::read(mSocket, asio::buffer(bytes), ec);
        bytes.resize(got);
        return bytes;
    }
    Bytes ReadToEnd() {
        Bytes all;
        std::error_code ec;
        for (;;) {
            uint8_t chunk[1024];
            size_t n = mSocket.read_some(asio::buffer(chunk), ec);
            if (ec) return all;
            all.insert(all.end(), chunk, chunk + n);
        }
    }

private:
    asio::io_context mIo;
    asio::ip::tcp::socket mSocket;
};

inline Bytes Message(uint16_t id, int32_t index, const std::string& identity, int32_t value) {
    return Request(id, index, identity, value, "body")->ToBytes(false);
}

// A client frame: length, then the scrambled message.
inline Bytes GameClientFrame(Bytes message) {
    Vaskor::Scrambler::Apply(message, kScramble);
    Bytes frame = {static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size() & 0xFF)};
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

inline devserver::GameServer::Options GameOptions() {
    devserver::GameServer::Options options;
    options.scramble = kScramble;
    return options;
}

} // namespace devserver_test
