/*
 * Runs a ChatServer and talks to it through a plain blocking socket. The frames are built with the
 * server's own EncodeFrame and key, so the same bytes serve as the request and as the expected
 * echo.
 */
#include "devserver/ChatServer.h"

#include <gtest/gtest.h>

#include "DevServerTestSupport.h"

namespace {

using namespace devserver_test;
using devserver::Behaviour;
using devserver::ChatServer;

TEST(ChatServerTest, DeciphersEchoesAndDropsOnItsMessage) {
    ChatServer::Options options;
    options.key = kChatKey;
    ChatServer server(options);
    Behaviour behaviour;
    behaviour.dropOnId = 2999;
    server.SetBehaviour(behaviour);
    server.Start();
    RawClient client(server.Port());
    Bytes message = Message(77, 1, "talker", 5);
    client.Send(ChatServer::EncodeFrame(message, kChatKey));
    Bytes frame = ChatServer::EncodeFrame(message, kChatKey);
    EXPECT_EQ(client.Read(frame.size()), frame);
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    EXPECT_TRUE(server.Received()[0].bChecksumOk);
    EXPECT_EQ(server.Received()[0].identity, "talker");

    client.Send(ChatServer::EncodeFrame(Message(2999, 2, "talker", 0), kChatKey));
    // ReadToEnd returns once the connection has ended, so an empty result means that no echo came
    // before the close.
    EXPECT_TRUE(client.ReadToEnd().empty()) << "closed without a reply";
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
}

TEST(ChatServerTest, AKeyOffTheEightCharacterGridIsRefused) {
    ChatServer::Options options;
    options.key = "short";
    // A key of five characters is already refused by the constructor; Start is not needed to find
    // out.
    EXPECT_THROW(ChatServer server(options), std::invalid_argument);
}

} // namespace
