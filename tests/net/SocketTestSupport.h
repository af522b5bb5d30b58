#pragma once
// Shared pieces of the socket tests: the protocol settings both ends use, a fixed table of host
// names (so no test depends on a name service), a log capture that socket threads may write to, and
// waiting for the events the clients post. Every wait has an upper bound and fails the test, never
// hangs it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/RC4.h"
#include "devserver/ChatServer.h"
#include "devserver/GameServer.h"
#include "engine/core/Log.h"
#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"
#include "net/Scrambler.h"
#include "net/SocketClient.h"
#include "net/SocketTransport.h"
#include "support/WaitUntil.h"

namespace socket_test {

using Event = Vaskor::NetworkManager::Event;
using Bytes = std::vector<uint8_t>;

// Deliberately not the shipped defaults: a test passes only if both ends really use what they were given.
inline const Vaskor::ScrambleConstants kScramble{0x5A, 7, 3};
inline const std::string kChatKey = "Tk8wQz3mNp0rSx6vYb2cLd9fHg4jKe1a";

inline constexpr auto kLimit = std::chrono::seconds(15);

// The dev servers on these test settings.
inline devserver::GameServer::Options ServerOptions(const std::string& host = "127.0.0.1") {
    devserver::GameServer::Options options;
    options.host = host;
    options.scramble = kScramble;
    return options;
}
inline devserver::ChatServer::Options ChatOptions() {
    devserver::ChatServer::Options options;
    options.key = kChatKey;
    return options;
}

// Log lines from any thread.
class SafeLog {
public:
    SafeLog() {
        mPrevious = engine::Log::SetSink([this](engine::LogLevel level, std::string_view text) {
            std::lock_guard lock(mLock);
            mLines.push_back({level, std::string(text)});
        });
    }
    ~SafeLog() { engine::Log::SetSink(std::move(mPrevious)); }
    SafeLog(const SafeLog&) = delete;
    SafeLog& operator=(const SafeLog&) = delete;

    size_t Count(std::string_view fragment, std::optional<engine::LogLevel> level = std::nullopt) const {
        std::lock_guard lock(mLock);
        size_t n = 0;
        for (const auto& line : mLines)
            if ((!level || line.level == *level) && line.text.find(fragment) != std::string::npos) ++n;
        return n;
    }
    // Lines that end with text after the time stamp and tab of the utility log.
    size_t CountStamped(std::string_view text, engine::LogLevel level) const {
        std::lock_guard lock(mLock);
        size_t n = 0;
        for (const auto& line : mLines) {
            auto tab = line.text.find('\t');
            if (line.level == level && tab == 8 && std::string_view(line.text).substr(tab + 1) == text) ++n;
        }
        return n;
    }
    bool WaitFor(std::string_view fragment) const {
        return testing_support::WaitUntil([&] { return Count(fragment) > 0; }, kLimit);
    }
    std::string Dump() const {
        std::lock_guard lock(mLock);
        std::string all;
        for (const auto& line : mLines) all += line.text + "\n";
        return all;
    }

private:
    struct Line {
        engine::LogLevel level;
        std::string text;
    };
    mutable std::mutex mLock;
    std::vector<Line> mLines;
    engine::Log::Sink mPrevious;
};

// Collects the events the clients post to the network manager's queue.
class Events {
public:
    // Waits until at least n events have arrived in all; returns all of them so far.
    const std::vector<Event>& WaitFor(size_t n) {
        testing_support::WaitUntil(
            [&] {
                Take();
                return mEvents.size() >= n;
            },
            kLimit);
        return mEvents;
    }
    const std::vector<Event>& Take() {
        for (auto& event : Vaskor::NetworkManager::TakeEvents()) mEvents.push_back(std::move(event));
        return mEvents;
    }
    std::vector<int> Codes() {
        Take();
        std::vector<int> codes;
        for (const auto& [code, buffer] : mEvents) codes.push_back(code);
        return codes;
    }
    const Event& operator[](size_t i) const { return mEvents.at(i); }
    size_t size() const { return mEvents.size(); }
    void Clear() { mEvents.clear(); }

private:
    std::vector<Event> mEvents;
};

// Everything left to read in a buffer.
inline Bytes Rest(Vaskor::ByteBuffer& buffer) {
    Bytes bytes;
    while (buffer.Remaining() > 0) bytes.push_back(buffer.ReadByte());
    return bytes;
}

inline Bytes Sequence(size_t n, uint8_t seed = 1) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// A message as the scripts build one.
inline std::shared_ptr<Vaskor::ByteBuffer> Request(uint16_t id, int32_t index, const std::string& identity,
                                                   int32_t value, const std::string& text) {
    auto buffer = std::make_shared<Vaskor::ByteBuffer>();
    buffer->SetPackHead(id, index, 0, identity);
    buffer->WriteInt(value);
    buffer->WriteString(text);
    return buffer;
}

// Protocol settings, the host table and an empty queue for each test; the queue is emptied again after.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SocketClient::SetScrambleConstants(kScramble);
        Vaskor::RC4::SetDefaultKey(kChatKey);
        Vaskor::SocketTransport::SetHostResolver([](const std::string& host) -> std::vector<asio::ip::address> {
            if (host == "game.test") return {asio::ip::make_address("127.0.0.1")};
            if (host == "game6.test") return {asio::ip::make_address("::1"), asio::ip::make_address("127.0.0.1")};
            if (host == "game46.test") return {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("::1")};
            if (host == "nothing.test") return {};
            throw std::runtime_error("no such test host: " + host);
        });
        Vaskor::NetworkManager::ClearEvents();
    }
    void TearDown() override {
        Vaskor::SocketTransport::SetHostResolver(nullptr);
        Vaskor::NetworkManager::ClearEvents();
    }
};

// A peer that accepts connections on 127.0.0.1 and never reads from them, with a small receive buffer
// so the kernel soon stops taking more.
class SilentPeer {
public:
    SilentPeer() : mAcceptor(mIo) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        mAcceptor.open(endpoint.protocol());
        mAcceptor.set_option(asio::socket_base::receive_buffer_size(4096));
        mAcceptor.bind(endpoint);
        mAcceptor.listen();
        mPort = mAcceptor.local_endpoint().port();
        Accept();
        mThread = std::thread([this] { mIo.run(); });
    }
    ~SilentPeer() {
        asio::post(mIo, [this] {
            std::error_code ignored;
            mAcceptor.close(ignored);
            for (auto& socket : mSockets) socket->close(ignored);
        });
        mThread.join();
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    uint16_t Port() const { return mPort; }

private:
    void Accept() {
        auto socket = std::make_shared<asio::ip::tcp::socket>(mIo);
        mAcceptor.async_accept(*socket, [this, socket](const std::error_code& ec) {
            if (ec) return;
            mSockets.push_back(socket);
            Accept();
        });
    }
    asio::io_context mIo;
    asio::ip::tcp::acceptor mAcceptor;
    std::vector<std::shared_ptr<asio::ip::tcp::socket>> mSockets; // I/O thread only
    uint16_t mPort = 0;
    std::thread mThread;
};

// Whether this machine can listen on the IPv6 loopback.
inline bool HasIpv6Loopback() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    std::error_code ec;
    acceptor.open(asio::ip::tcp::v6(), ec);
    if (!ec) acceptor.bind({asio::ip::make_address("::1"), 0}, ec);
    return !ec;
}

} // namespace socket_test
