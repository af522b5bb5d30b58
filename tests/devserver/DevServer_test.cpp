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
    EXPECT_EQ(good.body.size(), 4u + 2u + 4u);

    Bytes tampered = Message(300, -2, "who", 9);
    tampered.back() ^= 1;
    EXPECT_FALSE(ParseMessage(tampered).bChecksumOk);
    EXPECT_FALSE(ParseMessage(Bytes(11, 0)).bHasHeader) << "shorter than a header";
    Bytes longIdentity = Message(1, 1, "abc", 1);
    longIdentity[11] = 200; // identity longer than the message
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
