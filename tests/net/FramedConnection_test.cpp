#include "net/FramedConnection.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "SocketTestSupport.h"
#include "devserver/GameServer.h"
#include "net/ByteBuffer.h"

namespace {

using namespace socket_test;
using devserver::GameServer;
using Vaskor::ByteBuffer;
using Vaskor::FramedConnection;
using ConnectionPtr = Vaskor::SocketTransport::ConnectionPtr;

constexpr int kMessageEvent = 7001;
// A body that starts with this byte is refused by the payload step.
constexpr uint8_t kRefused = 0xEE;

// The plainest protocol on a framed connection: the payload step inverts every byte in place (so a
// body that skipped it, or went through it twice, shows) and refuses bodies that start with kRefused.
// Every end is recorded with whether it was taken for the current connection.
class PlainConnection final : public FramedConnection {
public:
    struct End {
        uint64_t id;
        bool bCurrent;
        std::string why;
    };

    using FramedConnection::WriteResult;

    PlainConnection() : FramedConnection(kMessageEvent) {}
    ~PlainConnection() {
        Close();
        StopTransport();
    }

    void Connect(const std::string& host, int port) {
        std::lock_guard lock(mLock);
        DropConnectionLocked(/*shutdownFirst=*/true);
        StartConnectLocked(host, port);
    }
    void Close() override {
        std::lock_guard lock(mLock);
        DropConnectionLocked(/*shutdownFirst=*/true);
    }
    WriteResult Send(const Bytes& message) {
        std::lock_guard lock(mLock);
        return WriteFrameLocked(Frame(message));
    }

    // Completions as the transport delivers them when they come late, for a connection already replaced.
    void LateConnect(const ConnectionPtr& conn) { AsTransportHandler().OnConnected(conn); }
    void LateRead(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) {
        AsTransportHandler().OnReadDone(conn, ec, bytesRead);
    }

    std::vector<ConnectionPtr> Established() const {
        std::lock_guard lock(mLock);
        return tEstablished;
    }
    std::vector<End> Ends() const {
        std::lock_guard lock(mLock);
        return tEnds;
    }
    std::vector<uint64_t> LateConnects() const {
        std::lock_guard lock(mLock);
        return tLateConnects;
    }
    size_t PayloadCalls() const {
        std::lock_guard lock(mLock);
        return nPayloadCalls;
    }
    bool WaitFor(const std::function<bool()>& pred) const { return testing_support::WaitUntil(pred, kLimit); }

private:
    Handler& AsTransportHandler() { return *this; }

    std::shared_ptr<ByteBuffer> OnPayload(std::span<uint8_t> body) override {
        ++nPayloadCalls;
        if (!body.empty() && body[0] == kRefused) throw std::runtime_error("refused");
        for (uint8_t& b : body) b = static_cast<uint8_t>(~b);
        return std::make_shared<ByteBuffer>(ByteBuffer::Bytes(body.begin(), body.end()));
    }
    void OnEstablished(const ConnectionPtr& conn) override { tEstablished.push_back(conn); }
    void OnConnectReplaced(const ConnectionPtr& conn) override {
        tLateConnects.push_back(conn->id);
        CloseConnectionLocked(conn);
    }
    void OnEnded(const ConnectionPtr& conn, const std::string& why) override {
        const bool current = IsCurrent(conn);
        tEnds.push_back({conn->id, current, why});
        if (current)
            DropConnectionLocked(/*shutdownFirst=*/false);
        else
            CloseConnectionLocked(conn);
    }
    void OnConnectFailed(const ConnectionPtr& conn, Vaskor::SocketTransport::ConnectFailure,
                         const std::string& message) override {
        std::lock_guard lock(mLock);
        tEnds.push_back({conn->id, IsCurrent(conn), "connect failed: " + message});
    }
    void OnWriteFailed(const ConnectionPtr&, const std::error_code&) override {}
    void OnWritesDropped(const ConnectionPtr&, size_t, size_t) override {}

    std::vector<ConnectionPtr> tEstablished;
    std::vector<End> tEnds;
    std::vector<uint64_t> tLateConnects;
    size_t nPayloadCalls = 0;
};

Bytes Framed(const Bytes& body) { return FramedConnection::Frame(body); }

Bytes Inverted(Bytes bytes) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
    return bytes;
}

// Bodies of the sizes given, one after the other as frames; the messages the payload step makes of them.
struct Stream {
    Bytes bytes;
    std::vector<Bytes> messages;
};

Stream MakeStream(const std::vector<size_t>& sizes) {
    Stream stream;
    uint8_t seed = 1;
    for (size_t size : sizes) {
        Bytes body = Sequence(size, seed);
        if (!body.empty() && body[0] == kRefused) body[0] = 0;
        Bytes frame = Framed(body);
        stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
        stream.messages.push_back(Inverted(body));
        seed = static_cast<uint8_t>(seed + 17);
    }
    return stream;
}

std::vector<Bytes> Messages(const std::vector<Event>& events, size_t from = 0) {
    std::vector<Bytes> messages;
    for (size_t i = from; i < events.size(); ++i) {
        EXPECT_EQ(events[i].first, kMessageEvent);
        messages.push_back(Rest(*events[i].second));
    }
    return messages;
}

class FramedConnectionTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        server.Start();
        conn = std::make_unique<PlainConnection>();
        conn->OnRegister();
    }
    void TearDown() override {
        conn.reset();
        server.Stop();
        NetFixture::TearDown();
    }
    // Connects and waits until the connection is established and the server has it.
    ConnectionPtr Connect() {
        const size_t before = conn->Established().size();
        const uint64_t accepted = server.Accepted();
        conn->Connect("127.0.0.1", server.Port());
        EXPECT_TRUE(conn->WaitFor([&] { return conn->Established().size() == before + 1; })) << log.Dump();
        EXPECT_TRUE(server.WaitUntil([&] { return server.Accepted() > accepted; }));
        auto established = conn->Established();
        return established.empty() ? nullptr : established.back();
    }
    bool WaitBuffered(size_t n) {
        return conn->WaitFor([&] { return conn->BufferedBytes() == n; });
    }

    SafeLog log;
    GameServer server{ServerOptions()};
    std::unique_ptr<PlainConnection> conn;
    Events events;
};

struct SplitCase {
    const char* name;
    std::vector<size_t> pieces; // the server writes the stream in pieces of these sizes, in turn
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class FramedConnectionSplitTest : public FramedConnectionTest, public ::testing::WithParamInterface<SplitCase> {};

// An empty body, tiny ones, and one larger than a read, so it is completed only by later reads.
TEST_P(FramedConnectionSplitTest, FramesSplitOverReadsArriveOnceWholeAndInOrder) {
    const Stream stream = MakeStream({0, 1, 2, 300, 9000, 3});
    ASSERT_GT(stream.bytes.size(), size_t(FramedConnection::MAX_READ));
    devserver::Behaviour behaviour;
    behaviour.bEcho = false;
    behaviour.tSplits = GetParam().pieces;
    server.SetBehaviour(behaviour);
    ConnectionPtr current = Connect();
    ASSERT_NE(current, nullptr);
    server.SendRaw(stream.bytes);

    ASSERT_EQ(events.WaitFor(stream.messages.size()).size(), stream.messages.size()) << log.Dump();
    EXPECT_EQ(Messages(events.Take()), stream.messages);
    EXPECT_EQ(conn->PayloadCalls(), stream.messages.size()) << "each body goes through the payload step once";
    EXPECT_EQ(conn->BufferedBytes(), 0u);
    EXPECT_TRUE(conn->IsConnected());
    EXPECT_TRUE(conn->Ends().empty());

    // Closing ends the outstanding read, reported as the end of a connection that is no longer current.
    conn->Close();
    ASSERT_TRUE(conn->WaitFor([&] { return conn->Ends().size() == 1; }));
    EXPECT_EQ(conn->Ends()[0].id, current->id);
    EXPECT_FALSE(conn->Ends()[0].bCurrent);
    conn.reset();
    EXPECT_EQ(events.Take().size(), stream.messages.size()) << "nothing more is posted";
}

INSTANTIATE_TEST_SUITE_P(Splits, FramedConnectionSplitTest,
                         ::testing::Values(SplitCase{"whole", {}}, SplitCase{"length_fields_cut", {1, 2, 5, 4000}},
                                           SplitCase{"odd_pieces", {3, 1, 7, 2, 1500}},
                                           SplitCase{"a_read_at_a_time", {FramedConnection::MAX_READ}},
                                           SplitCase{"one_byte_past_a_read", {FramedConnection::MAX_READ + 1, 1}},
                                           SplitCase{"head_byte_by_byte", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9300}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a socket: every way of cutting a stream into three reads gives the same messages, and a
// partial frame at the end stays in the accumulator, whole and alone.
TEST_F(NetFixture, EveryTwoCutsOfAStreamGiveTheSameMessagesAndKeepThePartialFrame) {
    Stream stream = MakeStream({0, 1, 2, 40, 3});
    const Bytes partial = {0x00, 0x0A, 1, 2, 3, 4};
    stream.bytes.insert(stream.bytes.end(), partial.begin(), partial.end());
    const Bytes original = stream.bytes;
    for (size_t i = 0; i <= stream.bytes.size(); ++i) {
        for (size_t j = i; j <= stream.bytes.size(); ++j) {
            PlainConnection cutter;
            cutter.OnRegister();
            cutter.OnReceive(stream.bytes.data(), i);
            cutter.OnReceive(stream.bytes.data() + i, j - i);
            cutter.OnReceive(stream.bytes.data() + j, stream.bytes.size() - j);
            ASSERT_EQ(Messages(Vaskor::NetworkManager::TakeEvents()), stream.messages) << "cuts at " << i << ", " << j;
            ASSERT_EQ(cutter.BufferedBytes(), partial.size()) << "cuts at " << i << ", " << j;
        }
    }
    EXPECT_EQ(stream.bytes, original) << "the caller's bytes are not changed";
}

TEST_F(NetFixture, ReceivingBeforeRegistrationOrAfterRemovalFailsAndPostsNothing) {
    const Bytes frame = Framed(Bytes{1, 2});
    PlainConnection cutter;
    EXPECT_THROW(cutter.OnReceive(frame.data(), frame.size()), std::runtime_error);
    cutter.OnRegister();
    cutter.OnRemove();
    EXPECT_THROW(cutter.OnReceive(frame.data(), frame.size()), std::runtime_error);
    EXPECT_EQ(Vaskor::NetworkManager::PendingEvents(), 0u);
}

// The messages before a body the payload step refuses are posted; the refusal ends the current
// connection and nothing after it is taken.
TEST_F(FramedConnectionTest, ABodyThePayloadStepRefusesEndsTheConnectionAfterTheMessagesBeforeIt) {
    ConnectionPtr current = Connect();
    ASSERT_NE(current, nullptr);
    Bytes stream = Framed(Bytes{1, 2, 3});
    for (const Bytes& body : {Bytes{kRefused, 9}, Bytes{4, 5}}) {
        Bytes frame = Framed(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    server.SendRaw(stream);
    ASSERT_TRUE(conn->WaitFor([&] { return !conn->Ends().empty(); })) << log.Dump();
    auto ends = conn->Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].id, current->id);
    EXPECT_TRUE(ends[0].bCurrent);
    EXPECT_EQ(ends[0].why, "refused");
    EXPECT_FALSE(conn->IsConnected());
    EXPECT_EQ(conn->BufferedBytes(), 0u);
    conn.reset();
    EXPECT_EQ(Messages(events.Take()), std::vector<Bytes>{Inverted({1, 2, 3})});
}

struct LateCase {
    const char* name;
    std::function<void(PlainConnection&, const ConnectionPtr&)> deliver;
    bool bConnect;   // a late connect rather than a late read
    std::string why; // the end reported for the replaced connection's read
    friend void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }
};

class FramedConnectionLateTest : public FramedConnectionTest, public ::testing::WithParamInterface<LateCase> {};

// A completion of a connection a newer connect has replaced is reported as that connection's, and
// leaves the current one, its accumulator and its read as they were: the frame it is in the middle
// of still arrives whole.
TEST_P(FramedConnectionLateTest, AReportFromAReplacedConnectionIsNotTakenForTheCurrentOne) {
    const LateCase& c = GetParam();
    ConnectionPtr first = Connect();
    ConnectionPtr second = Connect();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->id, second->id);
    // The first one's outstanding read ended when it was replaced.
    ASSERT_TRUE(conn->WaitFor([&] { return conn->Ends().size() == 1; }));
    EXPECT_EQ(conn->Ends()[0].id, first->id);
    EXPECT_FALSE(conn->Ends()[0].bCurrent);
    ASSERT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 1; }));

    const Bytes body = Sequence(40, 5);
    const Bytes frame = Framed(body);
    server.SendRaw(Bytes(frame.begin(), frame.begin() + 10));
    ASSERT_TRUE(WaitBuffered(10));

    c.deliver(*conn, first);
    if (!c.bConnect) {
        auto ends = conn->Ends();
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_EQ(ends[1].id, first->id);
        EXPECT_FALSE(ends[1].bCurrent);
        EXPECT_EQ(ends[1].why, c.why);
    } else {
        EXPECT_EQ(conn->LateConnects(), std::vector<uint64_t>{first->id});
        EXPECT_EQ(conn->Ends().size(), 1u);
    }
    EXPECT_EQ(conn->Established().size(), 2u) << "the late connection never becomes the current one";
    EXPECT_EQ(conn->BufferedBytes(), 10u) << "the current connection's partial frame is untouched";
    EXPECT_TRUE(conn->IsConnected());

    server.SendRaw(Bytes(frame.begin() + 10, frame.end()));
    ASSERT_EQ(events.WaitFor(1).size(), 1u) << log.Dump();
    EXPECT_EQ(Messages(events.Take()), std::vector<Bytes>{Inverted(body)});
    EXPECT_EQ(conn->BufferedBytes(), 0u);
    EXPECT_TRUE(conn->IsConnected());
    EXPECT_EQ(conn->Ends().size(), c.bConnect ? 1u : 2u);
}

std::error_code Error(asio::error::basic_errors e) { return asio::error::make_error_code(e); }

INSTANTIATE_TEST_SUITE_P(
    Late, FramedConnectionLateTest,
    ::testing::Values(
        LateCase{"read_with_bytes", [](PlainConnection& p, const ConnectionPtr& c) { p.LateRead(c, {}, 5); }, false,
                 "the connection was closed"},
        LateCase{
            "read_failure",
            [](PlainConnection& p, const ConnectionPtr& c) { p.LateRead(c, Error(asio::error::connection_reset), 0); },
            false, Error(asio::error::connection_reset).message()},
        LateCase{"end_of_stream",
                 [](PlainConnection& p, const ConnectionPtr& c) {
                     p.LateRead(c, asio::error::make_error_code(asio::error::eof), 0);
                 },
                 false, asio::error::make_error_code(asio::error::eof).message()},
        LateCase{"connect", [](PlainConnection& p, const ConnectionPtr& c) { p.LateConnect(c); }, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
    size_t size;
    uint8_t high, low;
};

TEST(FramedConnectionFrame, TheLengthGoesFirstBigEndianAndOnlyWhatItCanDescribeIsFramed) {
    for (const FrameCase& c : {FrameCase{0, 0, 0}, FrameCase{1, 0, 1}, FrameCase{255, 0, 0xFF}, FrameCase{256, 1, 0},
                               FrameCase{0x1234, 0x12, 0x34}, FrameCase{65535, 0xFF, 0xFF}}) {
        const Bytes message = Sequence(c.size, 9);
        const Bytes frame = Framed(message);
        ASSERT_EQ(frame.size(), c.size + 2) << c.size;
        EXPECT_EQ(frame[0], c.high) << c.size;
        EXPECT_EQ(frame[1], c.low) << c.size;
        EXPECT_TRUE(std::equal(message.begin(), message.end(), frame.begin() + 2)) << c.size;
    }
    EXPECT_THROW(Framed(Bytes(65536, 0)), std::length_error);
}

// Frames go out only once connected, and to the connection that replaced the one before.
TEST_F(FramedConnectionTest, WritesWaitForTheConnectAndGoToTheCurrentConnection) {
    // The dev server unscrambles what it reads; scrambling twice restores a message.
    auto scrambled = [](Bytes message) {
        Vaskor::Scrambler::Apply(message, kScramble);
        return message;
    };
    const Bytes message = {0x00, 0x07, 1, 2, 3};
    EXPECT_EQ(conn->Send(scrambled(message)), PlainConnection::WriteResult::NotConnected);
    Connect();
    Connect();
    EXPECT_EQ(conn->Send(scrambled(message)), PlainConnection::WriteResult::Queued);
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    EXPECT_EQ(server.Received()[0].connection, 2u);
    EXPECT_EQ(server.Received()[0].bytes, message);
    conn->Close();
    EXPECT_EQ(conn->Send(scrambled(message)), PlainConnection::WriteResult::NotConnected);
}

} // namespace
