/*
 * Tests taking a message apart, refusing and resuming connections, reporting a port in use, and
 * sending raw bytes in order. The parsing test needs no network. The others start a GameServer on
 * the loopback address and, where a peer is needed, connect to the port the server reports.
 */
#include "devserver/DevServer.h"

#include <gtest/gtest.h>

#include "DevServerTestSupport.h"

namespace {

using namespace devserver_test;
using devserver::GameServer;
using devserver::ParseMessage;

TEST(DevServerTest, TheHeaderAndChecksumOfAMessageAreRead) {
    auto good = ParseMessage(Message(300, -2, "who", 9));
    ASSERT_TRUE(good.bHasHeader);
    EXPECT_EQ(good.msgId, 300);
    EXPECT_EQ(good.index, -2);
    EXPECT_EQ(good.identity, "who");
    EXPECT_TRUE(good.bChecksumOk);
    // The body is what follows the header: a 4-byte int, a 2-byte string length and the 4
    // characters of the text.
    EXPECT_EQ(good.body.size(), 4u + 2u + 4u);

    Bytes tampered = Message(300, -2, "who", 9);
    tampered.back() ^= 1;
    EXPECT_FALSE(ParseMessage(tampered).bChecksumOk);
    EXPECT_FALSE(ParseMessage(Bytes(11, 0)).bHasHeader) << "shorter than a header";
    Bytes longIdentity = Message(1, 1, "abc", 1);
    longIdentity[11] = 200; // identity longer than the message
    // A length that points past the end makes the whole header count as absent; the identity is
    // not just cut short.
    EXPECT_FALSE(ParseMessage(longIdentity).bHasHeader);
}

TEST(DevServerTest, ARefusingServerListensAgainOnTheSamePort) {
    GameServer server(GameOptions());
    server.Start();
    const uint16_t port = server.Port();
    server.SetRefusing(true);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    EXPECT_EQ(ec, asio::error::connection_refused);
    server.SetRefusing(false);
    EXPECT_EQ(server.Port(), port);
    RawClient client(port);
    // Exactly one accept is expected, so the refused attempt above must not have been counted.
    ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() == 1; }));
}

TEST(DevServerTest, APortInUseIsAClearError) {
    GameServer first(GameOptions());
    first.Start();
    GameServer::Options options = GameOptions();
    options.port = first.Port();
    GameServer second(options);
    try {
        second.Start();
        FAIL() << "two servers on one port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("game server cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
                  std::string::npos)
            << e.what();
    }
}

} // namespace

namespace {

struct RawCase {
    const char* name;
    size_t bytes;               // size of each shared send
    std::vector<size_t> splits; // the server's pacing
};

class DevServerRawTest : public ::testing::TestWithParam<RawCase> {};

// Shared sends are written without a copy when the connection is idle, and queue behind other output
// otherwise: either way the peer reads every send whole and in the order asked.
TEST_P(DevServerRawTest, SharedAndCopiedRawSendsArriveInOrder) {
    const RawCase& c = GetParam();
    GameServer server(GameOptions());
    devserver::Behaviour behaviour;
    behaviour.tSplits = c.splits;
    server.SetBehaviour(behaviour);
    server.Start();
    RawClient client(server.Port());
    // A client's connect can succeed before the server has accepted it, and a raw send at that
    // moment could find no connection to go to.
    ASSERT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 1; }));
    auto make = [](size_t n, uint8_t seed) {
        auto bytes = std::make_shared<Bytes>(n);
        // Steps of 7 pass through all 256 byte values before repeating. Seed 1 gives 1, 8, 15 and
        // seed 3 gives 3, 10, 17, so swapped sends would show.
        for (size_t i = 0; i < n; ++i) (*bytes)[i] = uint8_t(seed + i * 7);
        return bytes;
    };
    auto first = make(c.bytes, 1), third = make(c.bytes, 3);
    const Bytes second = *make(100, 2);
    server.SendRaw(std::shared_ptr<const Bytes>(first));
    server.SendRaw(second);
    server.SendRaw(std::shared_ptr<const Bytes>(third));
    // Output may still be queued at this point, and the peer must get all of it before the close.
    // ReadToEnd below needs that close to return.
    server.DropAll();
    Bytes expected = *first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third->begin(), third->end());
    const Bytes got = client.ReadToEnd();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Raw, DevServerRawTest,
                         ::testing::Values(RawCase{"large_whole", 4 << 20, {}}, RawCase{"small_whole", 10, {}},
                                           RawCase{"paced", 24, {7, 11}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
