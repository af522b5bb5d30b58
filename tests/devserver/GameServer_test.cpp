/*
 * Drives a GameServer over a plain blocking socket and compares the bytes it sends with frames
 * from the server's own EncodeReply. That checks which messages go out, and in what order, but not
 * the encoding itself. Only the login reply is also read field by field.
 */
#include "devserver/GameServer.h"

#include <gtest/gtest.h>

#include "DevServerTestSupport.h"

namespace {

using namespace devserver_test;
using devserver::Behaviour;
using devserver::GameServer;

TEST(GameServerTest, EchoesAMessageAndAnswersTheLoginMessage) {
    GameServer server(GameOptions());
    Behaviour behaviour;
    behaviour.loginId = 1001;
    server.SetBehaviour(behaviour);
    server.Start();
    RawClient client(server.Port());
    Bytes echoed = Message(5, 1, "me", 3);
    client.Send(GameClientFrame(echoed));
    EXPECT_EQ(client.Read(GameServer::EncodeReply(echoed, false, kScramble).size()),
              GameServer::EncodeReply(echoed, false, kScramble));

    client.Send(GameClientFrame(Message(1001, 8, "commander", 0)));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 2; }));
    Bytes login = devserver::DevServer::LoginReplyPayload(server.Received()[1]);
    // An uncompressed reply frame is 4 bytes longer than its payload, and Read needs the exact
    // total or it would block waiting for more.
    EXPECT_EQ(client.Read(login.size() + 4), GameServer::EncodeReply(login, false, kScramble));
    Vaskor::ByteBuffer reply(login);
    EXPECT_EQ(reply.ReadShort(), 1001);
    EXPECT_EQ(reply.ReadInt(), 8);
    EXPECT_EQ(reply.ReadInt(), 0);
    EXPECT_EQ(reply.ReadString(), "welcome commander");
}

TEST(GameServerTest, PushesInOddPiecesGiveTheSameBytesAndDropAfterTheGivenFrames) {
    for (const std::vector<size_t>& splits : {std::vector<size_t>{}, {1}, {5, 2, 9}}) {
        GameServer server(GameOptions());
        Behaviour behaviour;
        behaviour.nPushOnConnect = 5;
        behaviour.nPushSize = 20;
        behaviour.nDropAfterFrames = 3;
        behaviour.tSplits = splits;
        server.SetBehaviour(behaviour);
        server.SetCompress(true);
        server.Start();
        RawClient client(server.Port());
        Bytes expected;
        // Five pushes are asked for but the server drops the connection after three frames, so
        // only those three are expected. How the output is split must not change the bytes.
        for (int i = 1; i <= 3; ++i) {
            Bytes frame = GameServer::EncodeReply(devserver::DevServer::PushPayload(i, 5, 20), true, kScramble);
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        EXPECT_EQ(client.ReadToEnd(), expected) << splits.size() << " split sizes";
    }
}

TEST(GameServerTest, FramesTooLargeForTheLengthFieldAreRefused) {
    // These limits fit a 16-bit length that counts two bytes besides the payload: 65533 + 2 =
    // 65535, the largest value it can hold.
    EXPECT_THROW(GameServer::EncodeFrame(0, Bytes(65534), kScramble), std::length_error);
    EXPECT_NO_THROW(GameServer::EncodeFrame(0, Bytes(65533), kScramble));
}

} // namespace
