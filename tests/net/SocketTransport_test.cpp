/*
 * Runs a SocketTransport against a live GameServer on the loopback address and checks what its
 * handler is told. Recorder turns callbacks into log lines and keeps one read outstanding while
 * the connection lasts; the test thread polls that log, or the connection's flag, before it takes
 * the next step. The order of the log lines is part of what is tested, so a new line in Recorder
 * changes the expected logs.
 */
#include "net/SocketTransport.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"
#include "devserver/GameServer.h"

namespace {

using namespace socket_test;
using Vaskor::SocketTransport;

// Records completions; reads once connected and keeps reading.
class Recorder : public SocketTransport::Handler {
public:
    void OnConnectFailed(const SocketTransport::ConnectionPtr&, SocketTransport::ConnectFailure why,
                         const std::string& message) override {
        // The kind comes before the message, so a test can match the kind as a prefix and leave
        // the wording open.
        Add("failed:" + std::to_string(int(why)) + ":" + message);
    }
    void OnConnected(const SocketTransport::ConnectionPtr& conn) override {
        // Logged before the first read starts, so "read ended" cannot come ahead of it.
        Add("connected");
        mTransport->StartRead(conn, mBuffer);
    }
    void OnReadDone(const SocketTransport::ConnectionPtr& conn, const std::error_code& ec, size_t n) override {
        if (ec) {
            Add("read ended");
            // No new read starts after an error, so a connection logs "read ended" once.
            return;
        }
        {
            // The lock covers the copy alone and is released before the transport is called again.
            std::lock_guard lock(mLock);
            mReceived.insert(mReceived.end(), mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // The next read reuses mBuffer, so the bytes must have been copied out by now.
        mTransport->StartRead(conn, mBuffer);
    }
    void OnWriteFailed(const SocketTransport::ConnectionPtr&, const std::error_code&) override { Add("write failed"); }
    void OnWritesDropped(const SocketTransport::ConnectionPtr&, size_t frames, size_t bytes) override {
        Add("dropped " + std::to_string(frames) + " frames, " + std::to_string(bytes) + " bytes");
    }

    void Add(std::string s) {
        std::lock_guard lock(mLock);
        mLog.push_back(std::move(s));
    }
    void Clear() {
        std::lock_guard lock(mLock);
        mLog.clear();
    }
    // Returns a copy, so the caller can look at it while callbacks go on adding lines.
    std::vector<std::string> Log() {
        std::lock_guard lock(mLock);
        return mLog;
    }
    size_t ReceivedSize() {
        std::lock_guard lock(mLock);
        return mReceived.size();
    }
    // The predicate runs without mLock held, because Log() and ReceivedSize() take it themselves
    // and the mutex is not recursive.
    bool WaitFor(const std::function<bool()>& pred) { return testing_support::WaitUntil(pred, kLimit); }

    SocketTransport* mTransport = nullptr;
    std::vector<uint8_t> mBuffer = std::vector<uint8_t>(64);
    // Guards mLog and mReceived. mBuffer needs no lock, as one read at a time uses it.
    std::mutex mLock;
    std::vector<std::string> mLog;
    std::vector<uint8_t> mReceived;
};

class SocketTransportTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        devserver::GameServer::Options options;
        options.scramble = kScramble;
        server = std::make_unique<devserver::GameServer>(options);
        server->Start();
        transport = std::make_unique<SocketTransport>(recorder);
        // The transport takes the handler in its constructor, so the pointer back can be set only
        // afterwards, and must be set before the first Connect.
        recorder.mTransport = transport.get();
    }
    void TearDown() override {
        // The transport goes before the server and before the base class takes the host table
        // away.
        transport.reset();
        server.reset();
        NetFixture::TearDown();
    }
    // Declared before the transport, so it is destroyed after it and outlives the callbacks.
    Recorder recorder;
    std::unique_ptr<devserver::GameServer> server;
    std::unique_ptr<SocketTransport> transport;
};

TEST_F(SocketTransportTest, WritesGoOutWholeAndInOrder) {
    auto conn = transport->NewConnection();
    transport->Connect(conn, "127.0.0.1", server->Port());
    ASSERT_TRUE(recorder.WaitFor([&] { return conn->bConnected.load(); }));
    // Frames of a message each, sent from two threads at once: each arrives whole, and each thread's
    // frames keep their order.
    auto frame = [](uint16_t id, int32_t index) {
        Bytes message = Request(id, index, "t", index, "p")->ToBytes(false);
        // The message is scrambled before the length is put in front, so the two length bytes,
        // high byte first, stay plain.
        Vaskor::Scrambler::Apply(message, kScramble);
        Bytes f = {uint8_t(message.size() >> 8), uint8_t(message.size() & 0xFF)};
        f.insert(f.end(), message.begin(), message.end());
        return f;
    };
    std::thread other([&] {
        for (int i = 0; i < 300; ++i) transport->Write(conn, frame(2, i));
    });
    for (int i = 0; i < 300; ++i) transport->Write(conn, frame(1, i));
    other.join();
    ASSERT_TRUE(server->WaitUntil([&] { return server->ReceivedCount() == 600; }));
    // Indexed by message id, 1 for this thread and 2 for the other; slot 0 is unused. A lost,
    // repeated or swapped frame makes an index differ from the count so far.
    int next[3] = {0, 0, 0};
    for (const auto& message : server->Received()) {
        ASSERT_TRUE(message.bChecksumOk);
        EXPECT_EQ(message.index, next[message.msgId]++) << "thread " << message.msgId;
    }
    transport->Close(conn, true);
}

TEST_F(SocketTransportTest, ClosingAbortsTheOutstandingReadAndLaterWritesFail) {
    auto conn = transport->NewConnection();
    transport->Connect(conn, "127.0.0.1", server->Port());
    ASSERT_TRUE(recorder.WaitFor([&] { return conn->bConnected.load(); }));
    transport->Close(conn, true);
    // Waiting for "read ended" before writing settles the order of the three lines compared below.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.Log().size() == 2; }));
    transport->Write(conn, Bytes{0, 1, 2});
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.Log().size() == 3; }));
    EXPECT_EQ(recorder.Log(), (std::vector<std::string>{"connected", "read ended", "write failed"}));
}

TEST_F(SocketTransportTest, ConnectFailuresSayWhatKindTheyAre) {
    struct Case {
        std::string host;
        int port;
        SocketTransport::ConnectFailure why;
    };
    // For the last case, whose address and port are valid. The others fail earlier: an empty
    // address list, a resolver that throws, and port -1.
    server->SetRefusing(true);
    const Case cases[] = {
        {"nothing.test", server->Port(), SocketTransport::ConnectFailure::NoAddress},
        {"unknown.test", server->Port(), SocketTransport::ConnectFailure::SetUp},
        {"127.0.0.1", -1, SocketTransport::ConnectFailure::SetUpWithSocket},
        {"127.0.0.1", server->Port(), SocketTransport::ConnectFailure::Incomplete},
    };
    for (const Case& c : cases) {
        auto conn = transport->NewConnection();
        transport->Connect(conn, c.host, c.port);
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.Log().size() == 1; })) << c.host;
        // rfind with position 0 looks at the start of the string alone, so 0 means the line begins
        // with this prefix.
        EXPECT_EQ(recorder.Log()[0].rfind("failed:" + std::to_string(int(c.why)) + ":", 0), 0u) << recorder.Log()[0];
        transport->Close(conn, false);
        // Each case waits for exactly one line, so the log must start empty.
        recorder.Clear();
    }
}

TEST_F(SocketTransportTest, StopFinishesEverythingAndRefusesNewConnects) {
    auto conn = transport->NewConnection();
    transport->Connect(conn, "127.0.0.1", server->Port());
    ASSERT_TRUE(recorder.WaitFor([&] { return conn->bConnected.load(); }));
    transport->Stop();
    // There is no wait here: the aborted read must already have been reported when Stop returns.
    EXPECT_EQ(recorder.Log(), (std::vector<std::string>{"connected", "read ended"}));
    auto late = transport->NewConnection();
    transport->Connect(late, "127.0.0.1", server->Port());
    transport->Stop();
    // Still the two lines from before, so the late Connect reported neither success nor failure.
    EXPECT_EQ(recorder.Log().size(), 2u) << "nothing runs after the stop";
}

} // namespace
