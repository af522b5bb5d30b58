/*
 * Runs the game client against a GameServer on loopback, from connecting and sending to taking
 * apart the stream that comes back. Received bytes gather in the client's accumulator until a
 * frame is whole, and each frame is unscrambled, inflated if need be and posted as a Message
 * event. Failures have codes of their own: Exception for a connect that fails, Disconnect for a
 * connection that ends, SendError with the message id for a message that is not sent.
 * Parameterized suites vary the address, the reply, the way the stream is cut and the damage done
 * to it. As events come from another thread, tests wait for a given count, and destroy the client
 * before they claim that nothing follows.
 */
#include "net/SocketClient.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"
#include "devserver/GameServer.h"
#include "net/Protocal.h"

namespace {

using namespace socket_test;
using devserver::GameServer;
using Vaskor::ByteBuffer;
using Vaskor::Protocal;

// Each test starts with a running server and a client that is registered but not connected, so
// that a test can change the server's behaviour or the client's limits before it calls Connect.
class GameClientTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        server.Start();
        client = std::make_unique<SocketClient>();
        client->OnRegister();
    }
    void TearDown() override {
        // Destroyed before the server stops, so the shutdown does not reach a live client as the
        // end of its connection.
        client.reset();
        server.Stop();
        NetFixture::TearDown();
    }

    // Connects and waits for the connect event.
    // Connects and waits for the connect event and for the server to have the connection, so what
    // the test asks of the server next reaches it.
    void Connect(const std::string& host = "127.0.0.1") {
        // Taken before connecting, since the server may accept before the connect event is seen
        // here.
        const uint64_t accepted = server.Accepted();
        client->ConnectServer(host, server.Port());
        // Waits for one event more than were collected so far and looks at the newest.
        ASSERT_EQ(events.WaitFor(events.size() + 1).back().first, Protocal::Connect) << log.Dump();
        ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() > accepted; }));
    }
    // Destroying the client waits for its last completions: afterwards every event it will ever post
    // has been posted.
    std::vector<int> FinalCodes() {
        client.reset();
        return events.Codes();
    }
    // Waits until the client's accumulator holds n bytes.
    bool WaitBuffered(size_t n) {
        // A partial frame posts no event, so polling the accumulator is how a test learns that
        // such bytes have arrived.
        return testing_support::WaitUntil([&] { return client->BufferedBytes() == n; }, kLimit);
    }

    SafeLog log;
    GameServer server{ServerOptions()};
    std::unique_ptr<SocketClient> client;
    Events events;
};

TEST_F(GameClientTest, SendsAScrambledMessageWithItsChecksumAndReadsTheEchoFieldByField) {
    Connect();
    auto request = Request(7, 41, "abc", -5, "hello");
    client->SendMessage(*request);
    EXPECT_TRUE(request->IsClosed()) << "a sent buffer is closed";
    EXPECT_EQ(client->LastMsgId(), 7);

    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    auto received = server.Received().at(0);
    ASSERT_TRUE(received.bHasHeader);
    EXPECT_EQ(received.msgId, 7);
    EXPECT_EQ(received.index, 41);
    EXPECT_TRUE(received.bChecksumOk);
    EXPECT_EQ(received.identity, "abc");

    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    ASSERT_EQ(events[1].first, Protocal::Message);
    // The reply holds a short, two ints, a string, an int and a string. Reading it in that order
    // and finding nothing left proves that no field was added, lost or moved.
    ByteBuffer& reply = *events[1].second;
    EXPECT_EQ(reply.ReadShort(), 7);
    EXPECT_EQ(reply.ReadInt(), 41);
    EXPECT_EQ(reply.ReadInt(), received.checksum);
    EXPECT_EQ(reply.ReadString(), "abc");
    EXPECT_EQ(reply.ReadInt(), -5);
    EXPECT_EQ(reply.ReadString(), "hello");
    EXPECT_EQ(reply.Remaining(), 0u);
}

TEST_F(GameClientTest, TheConnectEventCarriesAnEmptyBufferAndAReadOfItFails) {
    Connect();
    ByteBuffer& buffer = *events[0].second;
    EXPECT_EQ(buffer.Remaining(), 0u);
    // Reading past the end throws instead of giving a zero that could pass for data. The exception
    // stays with the reader, and the connection is not touched by it.
    EXPECT_THROW(buffer.ReadByte(), Vaskor::ByteBufferError);
    EXPECT_TRUE(client->IsConnected());
}

// clientHost is what the client is asked to connect to, serverHost the address the server listens
// on; they differ where a name has to be resolved. Rows marked bIpv6 are skipped on a machine
// without an IPv6 loopback.
struct AddressCase {
    const char* name;
    const char* clientHost;
    const char* serverHost;
    bool bSystemResolver;
    bool bIpv6;
};

// Built on NetFixture and not on GameClientTest, because the server's address changes from row to
// row and the server has to be created inside the test.
class GameClientAddressTest : public NetFixture, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(GameClientAddressTest, ConnectsToLiteralsAndNamesOfBothFamilies) {
    const AddressCase& c = GetParam();
    if (c.bIpv6 && !HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    // Has to come before the connect, which is when the name is looked up.
    if (c.bSystemResolver) Vaskor::SocketTransport::SetHostResolver(nullptr);
    SafeLog log;
    GameServer server(ServerOptions(c.serverHost));
    server.Start();
    Events events;
    {
        // Lives in an inner scope, so it is gone before the server stops.
        SocketClient client;
        client.OnRegister();
        client.ConnectServer(c.clientHost, server.Port());
        ASSERT_EQ(events.WaitFor(1).size(), 1u) << log.Dump();
        ASSERT_EQ(events[0].first, Protocal::Connect) << log.Dump();
        ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() == 1; }));
        client.SendMessage(*Request(3, 1, "x", 1, "y"));
        ASSERT_EQ(events.WaitFor(2).size(), 2u);
        EXPECT_EQ(events[1].first, Protocal::Message);
        EXPECT_EQ(events[1].second->ReadShort(), 3);
    }
    server.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, GameClientAddressTest,
    ::testing::Values(AddressCase{"ipv4_literal", "127.0.0.1", "127.0.0.1", false, false},
                      AddressCase{"ipv6_literal", "::1", "::1", false, true},
                      AddressCase{"name_ipv4", "game.test", "127.0.0.1", false, false},
                      // The first address's family is tried first: IPv6 here.
                      AddressCase{"name_ipv6_first", "game6.test", "::1", false, true},
                      // A server on only one family is reached whichever comes first.
                      AddressCase{"name_ipv6_first_server_on_ipv4", "game6.test", "127.0.0.1", false, true},
                      AddressCase{"name_ipv4_first_server_on_ipv6", "game46.test", "::1", false, true},
                      // Whether the hosts file lists localhost for ::1 too, and first or not.
                      AddressCase{"localhost_by_the_system", "localhost", "127.0.0.1", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a server on each family at one port, the first resolved address's family is the one reached.
TEST_F(NetFixture, TheFirstAddressFamilyIsTriedFirst) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    GameServer v4(ServerOptions("127.0.0.1"));
    v4.Start();
    auto v6Options = ServerOptions("::1");
    // Both servers need the same port number, since the client is given one port for all the
    // addresses of a name. IPv4 and IPv6 loopback can each have their own listener on it.
    v6Options.port = v4.Port();
    GameServer v6(v6Options);
    try {
        v6.Start();
    } catch (const std::exception& e) {
        // Another process may hold this port on ::1, which says nothing about the client, so the
        // test is skipped and not failed.
        GTEST_SKIP() << "the port is taken on ::1: " << e.what();
    }
    struct Case {
        const char* host;
        GameServer* reached;
        GameServer* other;
    };
    for (const Case& c : {Case{"game6.test", &v6, &v4}, Case{"game46.test", &v4, &v6}}) {
        Events events;
        // The servers live through both rows and their counts go on, so each row compares with the
        // counts at its start.
        const uint64_t before = c.reached->Accepted(), otherBefore = c.other->Accepted();
        {
            SocketClient client;
            client.OnRegister();
            client.ConnectServer(c.host, v4.Port());
            ASSERT_EQ(events.WaitFor(1).size(), 1u) << c.host;
            ASSERT_EQ(events[0].first, Protocal::Connect) << c.host;
            ASSERT_TRUE(c.reached->WaitUntil([&] { return c.reached->Accepted() == before + 1; })) << c.host;
        }
        // Checked once the client is gone, so an additional connection to the other family could
        // not be started after the check.
        EXPECT_EQ(c.other->Accepted(), otherBefore) << c.host;
        Vaskor::NetworkManager::ClearEvents();
    }
}

// A server that accepts and never reads: what waits to be written stays under the bound, a send past
// it is a send error of that message while the connection stays, and closing drops the queue with
// one log line.
TEST_F(NetFixture, AServerThatNeverReadsGetsSendErrorsNotUnboundedMemory) {
    SafeLog log;
    SilentPeer peer;
    Events events;
    constexpr size_t kLimit = 256 * 1024;
    auto client = std::make_unique<SocketClient>();
    client->OnRegister();
    client->SetLimits({.maxQueuedBytes = kLimit, .maxInflatedBytes = size_t{1} << 20});
    client->ConnectServer("127.0.0.1", peer.Port());
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    ASSERT_EQ(events[0].first, Protocal::Connect);

    // At most 60 MB are offered; the kernel takes a few of them before the queue fills.
    int refusedId = -1;
    size_t mostQueued = 0;
    for (int i = 0; i < 1000 && refusedId < 0; ++i) {
        const uint16_t id = static_cast<uint16_t>(1 + i % 60000);
        // The refusal has to be posted before this call returns. Seen one round later, it would be
        // put down to the next id, and the comparison with the id inside the event would fail.
        client->SessionSend(Sequence(60000, static_cast<uint8_t>(i)), id);
        mostQueued = std::max(mostQueued, client->QueuedBytes());
        for (const auto& [code, buffer] : events.Take())
            if (code == Protocal::SendError && refusedId < 0) refusedId = id;
    }
    ASSERT_GE(refusedId, 0) << "no send error although nothing is read";
    EXPECT_LE(mostQueued, kLimit);
    // Kept from before the close, so that the comparison after it shows exactly what closing adds:
    // one Disconnect.
    std::vector<int> codes = events.Codes();
    EXPECT_EQ(codes.back(), Protocal::SendError);
    EXPECT_EQ(events[events.size() - 1].second->ReadShort(), refusedId);
    EXPECT_TRUE(client->IsConnected()) << "a full queue does not end the connection";
    EXPECT_EQ(log.Count("the send queue is full"), 1u) << log.Dump();

    client.reset();
    // The outstanding read reports the close; the dropped messages add nothing.
    codes.push_back(Protocal::Disconnect);
    EXPECT_EQ(events.Codes(), codes);
    // One line for what was dropped, never one per message. Whether anything is still queued at the close
    // depends on how far the socket thread got meanwhile: the kernel may yet take what the bound refused.
    EXPECT_LE(log.Count("still queued"), 1u) << log.Dump();
    EXPECT_EQ(log.Count(" message send error ! "), 1u);
}

// Every address refused: one connect failure, not one per address.
TEST_F(NetFixture, WhenNoAddressAnswersTheConnectFailsOnce) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    SafeLog log;
    GameServer server(ServerOptions("127.0.0.1"));
    server.Start();
    server.SetRefusing(true);
    Events events;
    {
        SocketClient client;
        client.OnRegister();
        client.ConnectServer("game6.test", server.Port());
        ASSERT_EQ(events.WaitFor(1).size(), 1u);
    }
    // Read after the client's scope has ended, so a second failure for the other address would be
    // in the list.
    EXPECT_EQ(events.Codes(), std::vector<int>{Protocal::Exception});
    EXPECT_EQ(log.Count("Connection was not created! connect exception!"), 1u) << log.Dump();
}

struct ReplyCase {
    const char* name;
    bool bCompress;
    size_t size;
};

class GameClientReplyTest : public GameClientTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(GameClientReplyTest, PlainAndDeflatedRepliesArriveWithThePayloadOnly) {
    const ReplyCase& c = GetParam();
    Connect();
    // The mode applies to replies sent from now on, so it is set before SendReply.
    server.SetCompress(c.bCompress);
    Bytes payload = Sequence(c.size, 3);
    server.SendReply(payload);
    ASSERT_EQ(events.WaitFor(2).size(), 2u) << log.Dump();
    ASSERT_EQ(events[1].first, Protocal::Message);
    ByteBuffer& buffer = *events[1].second;
    // The first read is the payload's first field, never the size field in front of it.
    EXPECT_EQ(Rest(buffer), payload);
}

// The sizes go from nothing at all to 65535, the largest number sixteen bits can hold, so both
// ends of the size range are covered.
INSTANTIATE_TEST_SUITE_P(Replies, GameClientReplyTest,
                         ::testing::Values(ReplyCase{"plain_empty", false, 0}, ReplyCase{"plain_small", false, 5},
                                           ReplyCase{"plain_large", false, 40000}, ReplyCase{"deflated_small", true, 5},
                                           ReplyCase{"deflated_many_chunks", true, 3000},
                                           ReplyCase{"deflated_largest", true, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameClientTest, FirstShortOfAnUncompressedReplyIsTheFirstField) {
    Connect();
    ByteBuffer fields;
    // The two bytes differ, so a read in the wrong byte order would give 0x3412, and a read that
    // began at the size field would not give 0x1234 either.
    fields.WriteShort(0x1234);
    fields.WriteInt(99);
    server.SendReply(fields.ToBytes(false));
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(events[1].second->ReadShort(), 0x1234);
    EXPECT_EQ(events[1].second->ReadInt(), 99);
}

struct SplitCase {
    const char* name;
    std::vector<size_t> splits;
    bool bCompress;
};

class GameClientSplitTest : public GameClientTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(GameClientSplitTest, FramesSplitOverReadsAreDeliveredOnceInOrder) {
    const SplitCase& c = GetParam();
    devserver::Behaviour behaviour;
    // Decides how the server cuts what it writes. The client must deliver the same messages
    // wherever the cuts fall, even inside a length field.
    behaviour.tSplits = c.splits;
    server.SetBehaviour(behaviour);
    server.SetCompress(c.bCompress);
    Connect();
    server.Push(6, 23);
    // One connect event and six pushes.
    ASSERT_EQ(events.WaitFor(7).size(), 7u) << log.Dump();
    for (int i = 1; i <= 6; ++i) {
        ASSERT_EQ(events[size_t(i)].first, Protocal::Message);
        // The connect is event 0, so push number i is event i. A push that was lost, doubled or
        // out of order would shift the rest and fail here.
        EXPECT_EQ(Rest(*events[size_t(i)].second), GameServer::PushPayload(i, 6, 23)) << "message " << i;
    }
    // Every byte has been used: a remainder would be put in front of the next frame.
    EXPECT_EQ(client->BufferedBytes(), 0u);
    // Nothing more arrives; the client's teardown ends its outstanding read.
    auto codes = FinalCodes();
    EXPECT_EQ(codes.size(), 8u);
    EXPECT_EQ(codes.back(), Protocal::Disconnect);
}

INSTANTIATE_TEST_SUITE_P(Splits, GameClientSplitTest,
                         ::testing::Values(SplitCase{"one_byte_at_a_time", {1}, false},
                                           SplitCase{"length_field_split", {1, 2, 5}, false},
                                           SplitCase{"odd_pieces_deflated", {3, 1, 7, 2}, true},
                                           SplitCase{"two_frames_and_a_bit", {60}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes the dev server sends for four pushes, a deflated reply and a plain one, read by a plain
// socket until the server closes.
Bytes RecordedStream(uint16_t port) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    // Throws if the connect fails, unlike the reads below, which report through ec.
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    Bytes stream;
    std::error_code ec;
    for (;;) {
        uint8_t chunk[512];
        size_t n = socket.read_some(asio::buffer(chunk), ec);
        // Any error ends the loop, the end of the stream included, so the function returns only
        // once the server has closed.
        if (ec) break;
        stream.insert(stream.end(), chunk, chunk + n);
    }
    return stream;
}

TEST_F(GameClientTest, EverySplitOfARecordedStreamGivesTheSameMessages) {
    devserver::Behaviour behaviour;
    behaviour.nPushOnConnect = 4;
    behaviour.nPushSize = 12;
    // The server closes after its fourth frame, here the last of the four pushes. Without the
    // close, RecordedStream would go on reading.
    behaviour.nDropAfterFrames = 4;
    server.SetBehaviour(behaviour);
    server.SetCompress(true);
    Bytes stream = RecordedStream(server.Port());
    ASSERT_GT(stream.size(), 40u);
    std::vector<Bytes> expected;
    for (int i = 1; i <= 4; ++i) expected.push_back(GameServer::PushPayload(i, 4, 12));

    // Feeds the stream to a fresh client, cut at the given ascending offsets, and returns the
    // messages. Two equal cuts make a read of zero bytes, so empty reads are covered too. For
    // example, {3, 3} on 50 bytes gives pieces of 3, 0 and 47.
    auto run = [&](const std::vector<size_t>& cuts) {
        SocketClient cutter;
        cutter.OnRegister();
        size_t from = 0;
        for (size_t cut : cuts) {
            cutter.OnReceive(stream.data() + from, cut - from);
            from = cut;
        }
        cutter.OnReceive(stream.data() + from, stream.size() - from);
        std::vector<Bytes> got;
        // Takes the events out of the queue, so that each run sees only its own.
        for (auto& [code, buffer] : Vaskor::NetworkManager::TakeEvents()) {
            EXPECT_EQ(code, Protocal::Message);
            got.push_back(Rest(*buffer));
        }
        EXPECT_EQ(cutter.BufferedBytes(), 0u);
        return got;
    };
    std::vector<size_t> oneByte;
    for (size_t i = 1; i < stream.size(); ++i) oneByte.push_back(i);
    EXPECT_EQ(run(oneByte), expected) << "one byte at a time";
    // A stream of n bytes has (n + 1)(n + 2) / 2 such pairs, 5151 for 100 bytes, which is why the
    // pushes are few and small. The assertion stops at the first pair that fails.
    for (size_t i = 0; i <= stream.size(); ++i)
        for (size_t j = i; j <= stream.size(); ++j) ASSERT_EQ(run({i, j}), expected) << "cuts at " << i << ", " << j;
}

TEST_F(GameClientTest, TwoFramesInOneReadAreBothDelivered) {
    Connect();
    Bytes both = GameServer::EncodeReply(Bytes{1, 2, 3}, false, kScramble);
    // Deflated after a plain one, so the choice between the two has to be made for each frame
    // anew.
    Bytes second = GameServer::EncodeReply(Sequence(100), true, kScramble);
    both.insert(both.end(), second.begin(), second.end());
    server.SendRaw(both);
    ASSERT_EQ(events.WaitFor(3).size(), 3u);
    EXPECT_EQ(Rest(*events[1].second), (Bytes{1, 2, 3}));
    EXPECT_EQ(Rest(*events[2].second), Sequence(100));
}

TEST_F(GameClientTest, ALoneLengthFieldWaitsAndAnEmptyFrameEndsTheConnection) {
    Connect();
    server.SendRaw(Bytes{0x00, 0x00});
    // Nothing is taken until a third byte arrives.
    ASSERT_TRUE(WaitBuffered(2));
    EXPECT_EQ(events.Codes(), std::vector<int>{Protocal::Connect});
    // The third byte lets the client take the frame, whose length is 0. This client needs a size
    // field in each frame, so an empty one ends the connection instead of being delivered.
    server.SendRaw(Bytes{0x00});
    auto& all = events.WaitFor(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].first, Protocal::Disconnect);
    ASSERT_TRUE(log.WaitFor("Connection was not created! a frame of 0 bytes has no unpacked-size field")) << log.Dump();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(FinalCodes(), (std::vector<int>{Protocal::Connect, Protocal::Disconnect}));
}

struct BadInputCase {
    const char* name;
    // A function and not the bytes themselves, so a row's frames are built only when its test
    // runs.
    std::function<Bytes()> stream; // what the server sends (then it keeps the connection open)
    bool bThenDrop;                // the server closes after it
    std::string warning;           // the disconnect's warning (after "Connection was not created! ")
    int nMessagesFirst;            // messages delivered before the failure
};

class GameClientBadInputTest : public GameClientTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(GameClientBadInputTest, MalformedStreamsEndTheConnectionWithTheirReason) {
    const BadInputCase& c = GetParam();
    Connect();
    server.SendRaw(c.stream());
    if (c.bThenDrop) server.DropAll();
    // The connect, the messages that got through and the disconnect: 2 for a stream that fails at
    // once, 3 for the row with a good message in front.
    const size_t total = 1 + size_t(c.nMessagesFirst) + 1;
    ASSERT_EQ(events.WaitFor(total).size(), total) << log.Dump();
    for (int i = 1; i <= c.nMessagesFirst; ++i) EXPECT_EQ(events[size_t(i)].first, Protocal::Message);
    EXPECT_EQ(events[total - 1].first, Protocal::Disconnect);
    EXPECT_TRUE(events[total - 1].second->Remaining() == 0);
    ASSERT_TRUE(log.WaitFor("Connection was not created! " + c.warning)) << log.Dump();
    // One failure gives one warning, although both the bad frame and the close that follows it end
    // the connection.
    EXPECT_EQ(log.Count("Connection was not created! ", engine::LogLevel::Warning), 1u);
    EXPECT_EQ(FinalCodes().size(), total) << "the connection is closed: nothing follows";
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, GameClientBadInputTest,
    ::testing::Values(
        BadInputCase{"payload_does_not_inflate",
                     [] {
                         // The three low bits of 0xFF are set, which in deflate means a last block
                         // of type 3. That type is reserved, so inflating stops at the first byte
                         // with this reason.
                         return GameServer::EncodeFrame(40, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kScramble);
                     },
                     false, "payload does not inflate: invalid block type", 0},
        BadInputCase{"frame_of_one_byte",
                     [] {
                         // The length field says 1 and one byte follows. The frame is complete,
                         // but too short to hold the unpacked size.
                         return Bytes{0x00, 0x01, 0x07};
                     },
                     false, "a frame of 1 bytes has no unpacked-size field", 0},
        BadInputCase{"good_message_then_garbage_deflate",
                     [] {
                         Bytes s = GameServer::EncodeReply(Bytes{4, 5}, false, kScramble);
                         Bytes bad = GameServer::EncodeFrame(9, Bytes{0xFE, 0xED, 0xFA, 0xCE}, kScramble);
                         // Both frames go out together, so the good message has to be delivered
                         // although the bytes behind it are already known to the client or soon
                         // will be.
                         s.insert(s.end(), bad.begin(), bad.end());
                         return s;
                     },
                     false, "payload does not inflate", 1},
        BadInputCase{"server_closes_mid_frame",
                     [] {
                         Bytes s = GameServer::EncodeReply(Sequence(50), false, kScramble);
                         // Ends inside the 50-byte payload: the length field has arrived and
                         // promises more than will come.
                         s.resize(20);
                         return s;
                     },
                     true, "bytesRead < 1", 0},
        BadInputCase{"server_closes_mid_length_field", [] { return Bytes{0x00}; }, true, "bytesRead < 1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameClientTest, InflatedSizesOtherThanTheAnnouncedOneAreDeliveredPaddedOrWhole) {
    Connect();
    Bytes payload = Sequence(30);
    Bytes deflated = GameServer::Deflate(payload);
    server.SendRaw(GameServer::EncodeFrame(50, deflated, kScramble)); // announces more
    server.SendRaw(GameServer::EncodeFrame(10, deflated, kScramble)); // announces less
    ASSERT_EQ(events.WaitFor(3).size(), 3u) << log.Dump();
    Bytes padded = payload;
    // The frame announced 50 bytes and inflates to 30, so the message ends with 20 zeros. The
    // other frame announced 10, and its 30 bytes are delivered uncut.
    padded.resize(50, 0);
    EXPECT_EQ(Rest(*events[1].second), padded);
    EXPECT_EQ(Rest(*events[2].second), payload);
    EXPECT_TRUE(client->IsConnected());
}

// A deflate bomb: the message is refused at the bound and the connection ends (193), after the
// messages that came before it.
TEST_F(GameClientTest, AMessageThatInflatesPastTheBoundEndsTheConnection) {
    // Set before the connect, so the bound is in force for the first frame.
    client->SetLimits({.maxQueuedBytes = size_t{4} << 20, .maxInflatedBytes = 256 * 1024});
    Connect();
    Bytes stream = GameServer::EncodeReply(Sequence(20), true, kScramble);
    // 16 MiB of zeros, 64 times the bound, which deflate to little enough for one frame. The frame
    // announces only 100 bytes, so the announced size gives no hint and the bound has to be
    // applied to what inflating really yields.
    Bytes bomb = GameServer::EncodeFrame(100, GameServer::Deflate(Bytes(16u << 20, 0)), kScramble);
    stream.insert(stream.end(), bomb.begin(), bomb.end());
    // A valid message behind the bomb. It must not be delivered, so the codes below hold a single
    // Message.
    Bytes after = GameServer::EncodeReply(Sequence(20), false, kScramble);
    stream.insert(stream.end(), after.begin(), after.end());
    server.SendRaw(stream);
    ASSERT_TRUE(log.WaitFor("Connection was not created!")) << log.Dump();
    EXPECT_EQ(FinalCodes(), (std::vector<int>{Protocal::Connect, Protocal::Message, Protocal::Disconnect}))
        << log.Dump();
    EXPECT_EQ(Rest(*events[1].second), Sequence(20));
    EXPECT_EQ(log.Count("Connection was not created! payload inflates past net.maxInflatedBytes"), 1u) << log.Dump();
}

TEST_F(GameClientTest, AServerThatClosesEndsTheConnectionWithBytesReadBelowOne) {
    Connect();
    server.DropAll();
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(events[1].first, Protocal::Disconnect);
    EXPECT_TRUE(log.WaitFor("Connection was not created! bytesRead < 1"));
    EXPECT_EQ(log.CountStamped("Connection was not created! bytesRead < 1", engine::LogLevel::Warning), 1u)
        << "a warning with the utility log's time stamp: " << log.Dump();
}

TEST_F(GameClientTest, SendingWhileDisconnectedPostsTheSendErrorWithTheIdAndSendsNothing) {
    client->SendMessage(*Request(0x0102, 1, "id", 1, "lost"));
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    EXPECT_EQ(events[0].first, Protocal::SendError);
    EXPECT_EQ(events[0].second->ReadShort(), 0x0102);
    EXPECT_EQ(events[0].second->Remaining(), 0u);
    EXPECT_EQ(log.CountStamped("mClient.connected----->>false", engine::LogLevel::Error), 1u) << log.Dump();
    // The id is logged in decimal: 0x0102 is 1 * 256 + 2 = 258.
    EXPECT_EQ(log.CountStamped(" message send error ! 258", engine::LogLevel::Warning), 1u) << log.Dump();

    // The lost message never reaches the server: the next one is the first it sees.
    Connect();
    client->SendMessage(*Request(9, 2, "id", 2, "kept"));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() >= 1; }));
    // The send error, the connect and the echo of message 9.
    ASSERT_EQ(events.WaitFor(3).size(), 3u);
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].msgId, 9);
}

TEST_F(GameClientTest, ResendCarriesTheChecksumOfTheFirstSendAndSessionSendTheBytesAsGiven) {
    Connect();
    auto request = Request(12, 5, "me", 77, "again");
    client->SendMessage(*request);
    // Works from the same buffer, which the first send has closed. The server must get the same
    // bytes twice, checksum included.
    client->ResendMessage(*request);
    // These bytes have no message header. The id given with them is remembered as the last one and
    // used in error reports, but the server receives just these four bytes.
    Bytes raw = {0xCA, 0xFE, 0x00, 0x01};
    client->SessionSend(raw, 0x4444);
    EXPECT_EQ(client->LastMsgId(), 0x4444);
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 3; }));
    auto received = server.Received();
    EXPECT_EQ(received[0].bytes, received[1].bytes);
    EXPECT_TRUE(received[1].bChecksumOk);
    EXPECT_EQ(received[2].bytes, raw);
}

TEST_F(GameClientTest, CloseDuringAnOutstandingReadPostsOneDisconnectAndASecondCloseNothing) {
    Connect();
    client->Close();
    // The disconnect of the first close is awaited before the second, so an additional event could
    // only come from the second.
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(events[1].first, Protocal::Disconnect);
    client->Close();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(FinalCodes(), (std::vector<int>{Protocal::Connect, Protocal::Disconnect}));
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; })) << "the socket was shut down";
}

TEST_F(GameClientTest, CloseDiscardsAPartialFrame) {
    Connect();
    Bytes frame = GameServer::EncodeReply(Sequence(40), false, kScramble);
    server.SendRaw(Bytes(frame.begin(), frame.begin() + 10));
    ASSERT_TRUE(WaitBuffered(10));
    client->Close();
    // Leftover bytes would be glued to the front of the next connection's first frame and put that
    // stream out of step.
    EXPECT_EQ(client->BufferedBytes(), 0u);
}

TEST_F(GameClientTest, ReconnectingReplacesTheConnectionAndTheOldOnesEndIsReportedWithoutClosingTheNewOne) {
    Connect();
    client->ConnectServer("127.0.0.1", server.Port());
    // The first connection's outstanding read ends with a failure: one 193, and the new one lives on.
    ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() == 2 && server.OpenConnections() == 1; }));
    ASSERT_EQ(events.WaitFor(3).size(), 3u);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return client->IsConnected(); }, kLimit));
    client->SendMessage(*Request(5, 1, "n", 1, "new"));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    EXPECT_EQ(server.Received()[0].connection, 2u);
    auto& all = events.WaitFor(4);
    std::vector<int> codes;
    for (auto& e : all) codes.push_back(e.first);
    // The old connection's end and the new one's connect may be reported in either order, so the
    // codes are counted and not compared as a list.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Protocal::Connect), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Protocal::Disconnect), 1);
    EXPECT_EQ(codes.back(), Protocal::Message);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(GameClientTest, AHostThatResolvesToNothingPostsNoEvent) {
    // "" goes to the system resolver, which finds nothing without asking a name server.
    for (const char* host : {"nothing.test", ""}) {
        // A log for each host, so the count of one line does not include the line of the host
        // before.
        SafeLog local;
        SocketClient other;
        other.OnRegister();
        other.ConnectServer(host, server.Port());
        ASSERT_TRUE(local.WaitFor("host invalid")) << host;
        EXPECT_EQ(local.CountStamped("host invalid", engine::LogLevel::Error), 1u) << local.Dump();
        EXPECT_FALSE(other.IsConnected());
    }
    // Both clients are gone, so all they would ever post is in the queue.
    EXPECT_TRUE(events.Codes().empty());
    EXPECT_EQ(server.Accepted(), 0u);
}

TEST_F(GameClientTest, ARefusedConnectPostsTheConnectFailure) {
    server.SetRefusing(true);
    client->ConnectServer("127.0.0.1", server.Port());
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    EXPECT_EQ(events[0].first, Protocal::Exception);
    EXPECT_TRUE(log.WaitFor("Connection was not created! connect exception!"));
    // A connection that never came about ends with Exception alone, with no Disconnect after it.
    EXPECT_EQ(FinalCodes().size(), 1u);
}

TEST_F(GameClientTest, AConnectThatCannotBeSetUpPostsTheConnectFailureAndLogsWhy) {
    // Cut to sixteen bits, 70000 would become 4464 and look like a usable port, so the number has
    // to be checked before it is narrowed.
    client->ConnectServer("127.0.0.1", 70000);
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    EXPECT_EQ(events[0].first, Protocal::Exception);
    ASSERT_TRUE(log.WaitFor("port 70000 is outside 0..65535"));
    EXPECT_EQ(log.CountStamped("Connection was not created! connection cannot be created!", engine::LogLevel::Warning),
              1u)
        << log.Dump();
    EXPECT_EQ(log.CountStamped("port 70000 is outside 0..65535", engine::LogLevel::Error), 1u) << log.Dump();
    EXPECT_EQ(FinalCodes().size(), 1u);
}

TEST_F(GameClientTest, AResolverFailureIsASetUpFailure) {
    client->ConnectServer("unknown.test", server.Port());
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    EXPECT_EQ(events[0].first, Protocal::Exception);
    EXPECT_TRUE(log.WaitFor("no such test host: unknown.test"));
}

TEST_F(GameClientTest, CloseWhileConnectingReportsTheAbandonedConnect) {
    server.SetRefusing(true);
    // Nothing can complete before Close runs on this thread, so the attempt is abandoned.
    client->ConnectServer("game.test", server.Port());
    client->Close();
    // The abandoned attempt counts as a connect that failed, so it gives one Exception and no
    // Disconnect.
    EXPECT_EQ(FinalCodes(), (std::vector<int>{Protocal::Exception}));
}

TEST_F(GameClientTest, AFailingWriteReportsTheSendErrorOfTheMostRecentSend) {
    devserver::Behaviour behaviour;
    behaviour.bRead = false; // the server reads nothing, so the client's writes back up
    server.SetBehaviour(behaviour);
    Connect();
    Bytes big(60000, 0x11);
    // 400 messages of 60000 bytes are 24 MB, far more than the unread connection takes up. They
    // share one id, so the expected report is the same whichever write fails.
    for (int i = 0; i < 400; ++i) client->SessionSend(big, 0x0A0B);
    // Closing aborts the writes still waiting.
    client->Close();
    EXPECT_TRUE(log.WaitFor("OnWrite--->>>")) << log.Dump();
    auto codes = FinalCodes();
    // At least the connect, one send error and the disconnect; how many writes fail depends on how
    // much had gone out before the close.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], Protocal::Connect);
    size_t sendErrors = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].first != Protocal::SendError) continue;
        ++sendErrors;
        EXPECT_EQ(events[i].second->ReadShort(), 0x0A0B);
    }
    EXPECT_GE(sendErrors, 1u);
    // 0x0A0B is 10 * 256 + 11 = 2571, and each send error event has its own warning.
    EXPECT_EQ(log.Count(" message send error ! 2571", engine::LogLevel::Warning), sendErrors);
}

TEST_F(GameClientTest, AnOversizedMessageIsASendErrorNotACorruptFrame) {
    Connect();
    // The length field has two bytes and ends at 65535. Cut to fit, 70000 would be sent as 4464,
    // and the server would read the rest of the message as new frames.
    client->SessionSend(Bytes(70000, 1), 33);
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(events[1].first, Protocal::SendError);
    EXPECT_EQ(events[1].second->ReadShort(), 33);
    // The stream stays in step: the next message arrives whole.
    client->SendMessage(*Request(2, 2, "z", 2, "ok"));
    // The server's count is 1 with message 2, so no part of the refused message was sent ahead of
    // it.
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    EXPECT_EQ(server.Received()[0].msgId, 2);
}

TEST_F(GameClientTest, ReceivingBeforeRegistrationOrAfterRemovalFails) {
    SocketClient unregistered;
    Bytes frame = GameServer::EncodeReply(Bytes{1}, false, kScramble);
    EXPECT_THROW(unregistered.OnReceive(frame.data(), frame.size()), std::runtime_error);
    client->OnRemove();
    EXPECT_THROW(client->OnReceive(frame.data(), frame.size()), std::runtime_error);
    client->OnRegister();
    client->OnReceive(frame.data(), frame.size());
    // Exactly one message: the two calls that threw posted nothing, and the frame given to the
    // removed client was not kept for delivery after it registered again.
    EXPECT_EQ(events.Codes(), std::vector<int>{Protocal::Message});
}

} // namespace
