/*
 * Runs the chat client against a server or a mute peer on loopback and judges it by the events it
 * posts, the messages the server received and the lines it logs. Most tests share a fixture that
 * starts a ChatServer and gives the client a timer that records each reconnect delay instead of
 * sleeping, so waits of 2 to 5 seconds cost no time. A test connects, provokes a loss, a close or
 * a send, and compares the event codes in order. Events arrive from other threads, so a check that
 * nothing more comes first destroys the client and only then reads the codes.
 */
#include "net/SocketClientSocial.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "SocketTestSupport.h"
#include "devserver/ChatServer.h"
#include "net/Protocal.h"

namespace {

using namespace socket_test;
using devserver::ChatServer;
using Vaskor::ByteBuffer;
using Vaskor::Protocal;

// Records every reconnect delay. Unheld, each wait ends at once; held, it lasts until the test
// releases it or the client interrupts it.
class ScriptedTimer : public ReconnectTimer {
public:
    explicit ScriptedTimer(bool hold = false) : bHold(hold) {}

    // Returns true when the delay counts as served and false when the stop token ended it. The
    // stop-token wait returns the value of its predicate, so a release already counted wins over
    // an interrupt that comes at the same time.
    bool Wait(std::chrono::seconds delay, std::stop_token interrupt) override {
        std::unique_lock lock(mLock);
        tDelays.push_back(static_cast<int>(delay.count()));
        // Announced before the block, so a test can see that the client has reached the wait.
        // Unheld, the count goes up and down under one hold of the lock, and WaitForWaiting(1)
        // would not see it.
        ++nWaiting;
        mChanged.notify_all();
        bool released = true;
        if (bHold) {
            released = mChanged.wait(lock, interrupt, [&] { return nReleases > 0; });
            // Each release pays for one wait: two releases let two held waits through, and a third
            // blocks again.
            if (released) --nReleases;
        }
        --nWaiting;
        mChanged.notify_all();
        return released;
    }
    void Release() {
        std::lock_guard lock(mLock);
        // A count and not a flag, so a release given before the wait begins is not lost.
        ++nReleases;
        mChanged.notify_all();
    }
    // Hands out a copy, because a wait on another thread may append while the test compares.
    std::vector<int> Delays() const {
        std::lock_guard lock(mLock);
        return tDelays;
    }
    // Gives up after the limit and returns false. Waiting for 0 succeeds at once if no wait has
    // begun yet, so a test that wants to see a wait end must first have seen it start with 1.
    bool WaitForWaiting(int n) {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, kLimit, [&] { return nWaiting == n; });
    }

private:
    const bool bHold;
    mutable std::mutex mLock;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any mChanged;
    std::vector<int> tDelays;
    int nWaiting = 0;
    int nReleases = 0;
};

class SocialClientTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        server.Start();
        MakeClient(false);
    }
    void TearDown() override {
        // The client goes before the server stops; otherwise it would take the shutdown for a lost
        // connection and start retrying.
        client.reset();
        server.Stop();
        NetFixture::TearDown();
    }
    // Replaces the client and its timer while the server runs on. The timer is shared with the
    // client, so its delays can still be read once the client is gone. It is set before any
    // connect, so no retry can run on another timer.
    void MakeClient(bool holdTimer) {
        client.reset();
        timer = std::make_shared<ScriptedTimer>(holdTimer);
        client = std::make_unique<SocketClientSocial>();
        client->OnRegister();
        client->SetReconnectTimer(timer);
    }
    // Connects and waits for the connect event and for the server to have the connection.
    void Connect() {
        // Events already collected stay in the list, so the connect event is the one right after
        // them: with none before it is events[0], with three before it is events[3].
        size_t before = events.Take().size();
        // Read before the connect starts; read afterwards, it could already include the new
        // connection and the wait below would never end in success.
        const uint64_t accepted = server.Accepted();
        client->ConnectServer("127.0.0.1", server.Port());
        ASSERT_EQ(events.WaitFor(before + 1).size(), before + 1) << log.Dump();
        ASSERT_EQ(events[before].first, Protocal::SConnect);
        ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() > accepted; }));
    }
    // All the client will ever post, once it is gone.
    std::vector<int> FinalCodes() {
        client.reset();
        return events.Codes();
    }

    // Declared first, so it exists before the server and the client start to log and is destroyed
    // after both.
    SafeLog log;
    ChatServer server{ChatOptions()};
    std::shared_ptr<ScriptedTimer> timer;
    std::unique_ptr<SocketClientSocial> client;
    Events events;
};

// The chat connection tries every resolved address too, the first address's family first.
TEST_F(NetFixture, TheChatClientReachesAServerOnEitherFamily) {
    struct Case {
        const char* clientHost;
        const char* serverHost;
        bool bSystemResolver;
        bool bIpv6;
    };
    // In the first two rows the server listens on the family that is not tried first, so the
    // connect succeeds only by going on to the next address.
    const Case cases[] = {
        {"game6.test", "127.0.0.1", false, true},
        {"game46.test", "::1", false, true},
        {"localhost", "127.0.0.1", true, false},
    };
    for (const Case& c : cases) {
        if (c.bIpv6 && !HasIpv6Loopback()) continue;
        // Nothing in the loop puts the test resolver back, so the row that uses the system's has
        // to stay last.
        if (c.bSystemResolver) Vaskor::SocketTransport::SetHostResolver(nullptr);
        SafeLog log;
        auto options = ChatOptions();
        options.host = c.serverHost;
        ChatServer server(options);
        server.Start();
        Events events;
        {
            SocketClientSocial client;
            client.OnRegister();
            // A failed first attempt would park in this held timer, so a later retry cannot hide
            // it behind a successful connect.
            client.SetReconnectTimer(std::make_shared<ScriptedTimer>(/*hold=*/true));
            client.ConnectServer(c.clientHost, server.Port());
            ASSERT_EQ(events.WaitFor(1).size(), 1u) << c.clientHost;
            EXPECT_EQ(events[0].first, Protocal::SConnect) << c.clientHost << "\n" << log.Dump();
            EXPECT_TRUE(server.WaitUntil([&] { return server.Accepted() == 1; })) << c.clientHost;
        }
        server.Stop();
        // Drops what the destroyed client may have posted after its connect event; left in the
        // queue, it would be taken for the first event of the next row.
        Vaskor::NetworkManager::ClearEvents();
    }
}

// A chat server that never reads: past the bound the send fails like a failed write (a disconnect
// report and a retry), and the queue of the abandoned connection is dropped with one log line.
TEST_F(NetFixture, AChatServerThatNeverReadsIsADisconnectNotUnboundedMemory) {
    SafeLog log;
    SilentPeer peer;
    Events events;
    // A size in bytes here, hiding the wait limit of the same name. 262144 bytes have room for
    // four waiting messages of 60000 (240000) but not for a fifth (300000).
    constexpr size_t kLimit = 256 * 1024;
    // Held, so the retry is still pending when it is checked below and no reconnect adds a second
    // connect event.
    auto timer = std::make_shared<ScriptedTimer>(/*hold=*/true);
    auto client = std::make_unique<SocketClientSocial>();
    client->OnRegister();
    client->SetLimits({.maxQueuedBytes = kLimit, .maxInflatedBytes = size_t{1} << 20});
    client->SetReconnectTimer(timer);
    client->ConnectServer("127.0.0.1", peer.Port());
    ASSERT_EQ(events.WaitFor(1).size(), 1u);
    ASSERT_EQ(events[0].first, Protocal::SConnect);

    size_t mostQueued = 0;
    bool bLost = false;
    // The kernel's buffers swallow the first messages, so the number of sends it takes is not
    // fixed. The loop ends at the first disconnect report and offers 60 MB at most.
    for (int i = 0; i < 1000 && !bLost; ++i) {
        client->SessionSend(Sequence(60000, static_cast<uint8_t>(i)));
        mostQueued = std::max(mostQueued, client->QueuedBytes());
        for (const auto& [code, buffer] : events.Take()) bLost = bLost || code == Protocal::SDisconnect;
    }
    ASSERT_TRUE(bLost) << "no disconnect report although nothing is read";
    EXPECT_LE(mostQueued, kLimit);
    EXPECT_TRUE(client->RetryPending());
    EXPECT_EQ(log.Count(" Social OnWrite--->>>the send queue is full"), 1u) << log.Dump();

    // Destroying the client also has to end the retry held in the timer, which is never released
    // here; the codes below show that it ends without another event.
    client.reset();
    EXPECT_EQ(events.Codes(), (std::vector<int>{Protocal::SConnect, Protocal::SDisconnect}));
    // One line for what was dropped, never one per message. Whether anything is still queued at the close
    // depends on how far the socket thread got meanwhile: the kernel may yet take what the bound refused.
    EXPECT_LE(log.Count("still queued"), 1u) << log.Dump();
}

TEST_F(SocialClientTest, SendsAnEncipheredMessageAndReadsTheDecipheredEcho) {
    Connect();
    auto request = Request(21, 3, "chat", 1234, "hi there");
    client->SendMessage(*request);
    EXPECT_TRUE(request->IsClosed());
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    auto received = server.Received()[0];
    ASSERT_TRUE(received.bHasHeader) << "the server deciphers what the client enciphered";
    EXPECT_EQ(received.msgId, 21);
    EXPECT_TRUE(received.bChecksumOk);

    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    ASSERT_EQ(events[1].first, Protocal::SMessage);
    ByteBuffer& echo = *events[1].second;
    // The echo repeats the fields in the order they were sent, with the checksum in third place.
    // Each read starts where the last one ended, so the reads cannot be reordered.
    EXPECT_EQ(echo.ReadShort(), 21);
    EXPECT_EQ(echo.ReadInt(), 3);
    EXPECT_EQ(echo.ReadInt(), received.checksum);
    EXPECT_EQ(echo.ReadString(), "chat");
    EXPECT_EQ(echo.ReadInt(), 1234);
    EXPECT_EQ(echo.ReadString(), "hi there");
}

TEST_F(SocialClientTest, TwoMessagesInOneReadAreDecipheredEachFromAFreshCipher) {
    Bytes first = {'s', 'a', 'm', 'e'};
    Bytes stream = ChatServer::EncodeFrame(first, kChatKey);
    Bytes second = ChatServer::EncodeFrame(first, kChatKey);
    EXPECT_EQ(stream, second) << "every message starts the cipher afresh";
    // 300 bytes do not fit in one byte of the length field, so both of its bytes count here.
    Bytes third = ChatServer::EncodeFrame(Sequence(300), kChatKey);
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    // No socket is involved: OnReceive posts its events on the calling thread, so Take finds all
    // three without waiting. The second message decodes to the same bytes as the first only if the
    // client restarts its cipher too.
    client->OnReceive(stream.data(), stream.size());
    auto& all = events.Take();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Rest(*all[0].second), first);
    EXPECT_EQ(Rest(*all[1].second), first);
    EXPECT_EQ(Rest(*all[2].second), Sequence(300));

    // And the same over a socket, in one write.
    events.Clear();
    Connect();
    server.SendRaw(stream);
    ASSERT_EQ(events.WaitFor(4).size(), 4u);
    EXPECT_EQ(Rest(*events[3].second), Sequence(300));
}

TEST_F(SocialClientTest, AnEmptyMessageIsDeliveredAsAnEmptyBuffer) {
    Bytes stream = {0x00, 0x00};
    client->OnReceive(stream.data(), stream.size());
    EXPECT_TRUE(events.Take().empty()) << "a lone length field waits";
    Bytes more = ChatServer::EncodeFrame(Bytes{1}, kChatKey);
    // The first byte after the two-byte length field sets the empty message free, so this one call
    // delivers two messages: the empty one and {1}.
    client->OnReceive(more.data(), more.size());
    auto& all = events.Take();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second->Remaining(), 0u);
    EXPECT_EQ(Rest(*all[1].second), Bytes{1});
}

TEST_F(SocialClientTest, ALostConnectionIsRetriedAfterTwoThenThreeSecondsAndGivenUpAtTheThirdFailure) {
    Connect();
    // Refusing comes before the drop, because the unheld timer lets the first retry run at once
    // and it could otherwise get in.
    server.SetRefusing(true);
    server.DropAll();
    ASSERT_EQ(events.WaitFor(4).size(), 4u) << log.Dump();
    // The drop is the first failure and waits 2 s, the refused retry is the second and waits 3 s,
    // and the next refused retry is the third: it posts SNeedNetMac in place of SDisconnect and
    // starts no wait.
    EXPECT_EQ(events.Codes(), (std::vector<int>{Protocal::SConnect, Protocal::SDisconnect, Protocal::SDisconnect,
                                                Protocal::SNeedNetMac}));
    EXPECT_EQ(timer->Delays(), (std::vector<int>{2, 3}));
    EXPECT_FALSE(client->RetryPending());
    EXPECT_EQ(client->ReconnectTimes(), 3);

    // Only a successful connect resets the count: the scripts' next connect that fails is retried
    // after 4 s, then 5 s, and given up at the sixth failure.
    client->ConnectServer("127.0.0.1", server.Port());
    ASSERT_EQ(events.WaitFor(7).size(), 7u) << log.Dump();
    EXPECT_EQ(timer->Delays(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(client->ReconnectTimes(), 6);
    auto codes = FinalCodes();
    EXPECT_EQ(std::vector<int>(codes.begin() + 4, codes.end()),
              (std::vector<int>{Protocal::SDisconnect, Protocal::SDisconnect, Protocal::SNeedNetMac}));
    EXPECT_EQ(server.Accepted(), 1u);
}

TEST_F(SocialClientTest, ASuccessfulReconnectResetsTheCountAndTheDelay) {
    Connect();
    server.DropAll();
    // The retry after 2 s finds the server accepting again.
    ASSERT_EQ(events.WaitFor(3).size(), 3u) << log.Dump();
    EXPECT_EQ(events.Codes(), (std::vector<int>{Protocal::SConnect, Protocal::SDisconnect, Protocal::SConnect}));
    EXPECT_EQ(client->ReconnectTimes(), 0);
    // The delay is back at 1, so the next loss waits 2 s again; without the reset the delays below
    // would be 2 and 3.
    EXPECT_EQ(client->ReconnectDelay(), 1);
    // The server must hold the new connection before the second drop, or there would be nothing to
    // drop.
    ASSERT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 1; }));
    server.DropAll();
    ASSERT_EQ(events.WaitFor(5).size(), 5u) << log.Dump();
    EXPECT_EQ(timer->Delays(), (std::vector<int>{2, 2}));
    client->Close();
    auto codes = FinalCodes();
    EXPECT_EQ(codes, (std::vector<int>{Protocal::SConnect, Protocal::SDisconnect, Protocal::SConnect,
                                       Protocal::SDisconnect, Protocal::SConnect}));
    // The client can hear of its connect before the server's accept handler has counted it.
    EXPECT_TRUE(server.WaitUntil([&] { return server.Accepted() == 3u; })) << server.Accepted();
}

TEST_F(SocialClientTest, CloseWhileConnectedSwallowsTheReportOfTheClosedConnection) {
    Connect();
    client->Close();
    client->Close();
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
    // The client is destroyed here, before the timer is looked at, so no late wait can be added
    // after the check.
    EXPECT_EQ(FinalCodes(), std::vector<int>{Protocal::SConnect});
    EXPECT_TRUE(timer->Delays().empty()) << "no retry";
    EXPECT_EQ(server.Accepted(), 1u);
}

TEST_F(SocialClientTest, CloseCancelsARetryThatIsWaiting) {
    MakeClient(/*holdTimer=*/true);
    Connect();
    server.DropAll();
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    // The disconnect event can arrive before the retry has reached the timer, and only a wait that
    // has begun tests the cancelling.
    ASSERT_TRUE(timer->WaitForWaiting(1));
    EXPECT_TRUE(client->RetryPending());
    client->Close();
    EXPECT_FALSE(client->RetryPending());
    // The interrupted wait ends without a reconnect.
    ASSERT_TRUE(timer->WaitForWaiting(0));
    // If the wait had survived the close, this release would let it reconnect, and a second
    // connect would show in the codes or in the accept count.
    timer->Release();
    EXPECT_EQ(FinalCodes(), (std::vector<int>{Protocal::SConnect, Protocal::SDisconnect}));
    EXPECT_EQ(server.Accepted(), 1u);
}

TEST_F(SocialClientTest, SendingWhileDisconnectedStartsAConnectAndDropsTheMessage) {
    Connect();
    client->Close();
    ASSERT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
    client->SendMessage(*Request(8, 1, "lost", 0, "gone"));
    EXPECT_EQ(log.CountStamped(" Social mClient.connected----->>false", engine::LogLevel::Error), 1u) << log.Dump();
    // The connect goes to the endpoint of the last connect.
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    EXPECT_EQ(events[1].first, Protocal::SConnect);
    client->SendMessage(*Request(9, 2, "kept", 0, "here"));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    // The third event is the echo of message 9. Message 8 was dropped and not queued for the new
    // connection, so the server has one message in all.
    ASSERT_EQ(events.WaitFor(3).size(), 3u);
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].msgId, 9);
    EXPECT_EQ(server.Accepted(), 2u);
}

TEST_F(SocialClientTest, ReconnectingWhileConnectedNeverStartsARetry) {
    Connect();
    client->ConnectServer("127.0.0.1", server.Port());
    ASSERT_EQ(events.WaitFor(2).size(), 2u);
    // Two accepted and one open means that the old connection is already gone, so the message that
    // follows cannot travel on it.
    ASSERT_TRUE(server.WaitUntil([&] { return server.Accepted() == 2 && server.OpenConnections() == 1; }));
    client->SendMessage(*Request(4, 4, "n", 0, "new"));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedCount() == 1; }));
    EXPECT_EQ(server.Received()[0].connection, 2u) << "the new connection is the one in use";
    client->Close();
    auto codes = FinalCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Protocal::SDisconnect), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Protocal::SConnect), 2);
    EXPECT_TRUE(timer->Delays().empty());
}

TEST_F(SocialClientTest, AHostThatResolvesToNothingPostsNothingAndIsNotRetried) {
    client->ConnectServer("nothing.test", server.Port());
    ASSERT_TRUE(log.WaitFor("host invalid"));
    EXPECT_EQ(log.CountStamped("host invalid", engine::LogLevel::Error), 1u);
    EXPECT_TRUE(FinalCodes().empty());
    EXPECT_TRUE(timer->Delays().empty());
}

TEST_F(SocialClientTest, ASetUpFailureBeforeTheSocketIsRetriedAndOneAfterItIsSwallowed) {
    // The resolver fails: no connection was created, so the failure counts.
    client->ConnectServer("unknown.test", server.Port());
    ASSERT_EQ(events.WaitFor(3).size(), 3u) << log.Dump();
    EXPECT_EQ(events.Codes(), (std::vector<int>{Protocal::SDisconnect, Protocal::SDisconnect, Protocal::SNeedNetMac}));
    EXPECT_EQ(timer->Delays(), (std::vector<int>{2, 3}));
    // One line for each attempt: the first connect and the two retries, which ask the resolver
    // again.
    EXPECT_EQ(log.CountStamped("no such test host: unknown.test", engine::LogLevel::Error), 3u) << log.Dump();

    // A bad port is found once the socket exists: closing it swallows the report.
    events.Clear();
    client->ConnectServer("127.0.0.1", 70000);
    ASSERT_TRUE(log.WaitFor("port 70000 is outside 0..65535"));
    EXPECT_TRUE(FinalCodes().empty());
    // Still the two waits from the resolver failure, so the bad port started no retry.
    EXPECT_EQ(timer->Delays().size(), 2u);
}

TEST_F(SocialClientTest, ConnectsCloseAndReportsFromThreeThreadsAtOnceStayConsistent) {
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        for (int i = 0; i < 40 && !stop; ++i) {
            server.DropAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread sender([&] {
        for (int i = 0; i < 40 && !stop; ++i) {
            client->SendMessage(*Request(uint16_t(i), i, "s", i, "x"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Of the 40 rounds 13 close (i = 2, 5, ... 38) and 27 connect, while drops and sends
        // arrive from the other threads.
        if (i % 3 == 2)
            client->Close();
        else
            client->ConnectServer("127.0.0.1", server.Port());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both threads are joined before the last close, because a send on a closed client starts a
    // new connect and would undo it.
    stop = true;
    dropper.join();
    sender.join();
    client->Close();
    EXPECT_FALSE(client->RetryPending());
    EXPECT_FALSE(client->IsConnected());
    client.reset();
    // Nothing reconnects once the client is closed and gone. A connect made before the close may still
    // wait in the server's accept queue and be accepted late; it is already closed from the client's
    // side, so whatever the server accepts from now on closes again, and nothing stays open.
    ASSERT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
    // The order and number of events depend on how the threads interleave, so only the kind of
    // each event and the presence of its buffer are checked.
    for (const auto& [code, buffer] : events.Take()) {
        EXPECT_TRUE(code == Protocal::SConnect || code == Protocal::SDisconnect || code == Protocal::SMessage ||
                    code == Protocal::SNeedNetMac)
            << code;
        EXPECT_NE(buffer, nullptr);
    }
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }));
}

} // namespace
