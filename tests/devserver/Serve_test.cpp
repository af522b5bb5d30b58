/*
 * Tests Serve, which runs the game and chat servers until a stop function returns true or its time
 * is up, and the step that turns a ClientConfig into its options. The main test runs Serve on its
 * own thread, learns the ports from the printed text, and connects the real client sockets. Those
 * report through NetworkManager's static event queue, which the test collects into one growing
 * list and checks by position. Scramble constants and chat key are static on the client side and
 * must match the options before anything connects.
 */
#include "devserver/Serve.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "assets/RC4.h"
#include "devserver/GameServer.h"
#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"
#include "net/Protocal.h"
#include "net/SocketClient.h"
#include "net/SocketClientSocial.h"
#include "settings/ClientConfig.h"
#include "support/WaitUntil.h"

namespace {

using devserver::ServeOptionsFromConfig;
using Vaskor::ClientConfig;
using Vaskor::NetworkManager;
using Vaskor::Protocal;

// Output that the serving thread writes while the test reads it.
class LockedText : public std::streambuf {
public:
    // Returns a copy made under the lock, so the caller can search it while the serving thread
    // goes on writing. The mutex is mutable because this method is const.
    std::string Text() const {
        std::lock_guard lock(mLock);
        return mText;
    }

protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        std::lock_guard lock(mLock);
        mText.push_back(static_cast<char>(c));
        return c;
    }
    // Strings come through here and single characters through overflow. Both take the lock, and
    // with no put area set there is no other way in.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mLock);
        mText.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    mutable std::mutex mLock;
    std::string mText;
};

// Both ports are 0, so each run gets free ones. The scramble constants and the key are the test's
// own, which lets the first test below tell that they came from the configuration and not from
// defaults in the code.
ClientConfig TestConfig() {
    ClientConfig config = ClientConfig::Defaults();
    config.Set("devserver.gamePort=0");
    config.Set("servers.socialSocketPort=0");
    config.Set("net.scramble.m=17");
    config.Set("net.scramble.d=5");
    config.Set("net.scramble.a=2");
    config.Set("net.rc4Key=\"Serve000Serve111Serve222Serve333\"");
    return config;
}

uint16_t PortAfter(const std::string& text, const std::string& label) {
    auto at = text.find(label + " server listening on 127.0.0.1:");
    if (at == std::string::npos) return 0;
    at = text.find(':', at) + 1;
    return static_cast<uint16_t>(std::stoi(text.substr(at)));
}

// n is the total since the list was started, not the number of new events. Taken events are added
// to the caller's list, and more than n may arrive. When time runs out the list is simply shorter,
// so callers check its size or use at(), which throws.
std::vector<NetworkManager::Event> WaitForEvents(size_t n, std::vector<NetworkManager::Event>& events) {
    testing_support::WaitUntil([&] {
        for (auto& e : NetworkManager::TakeEvents()) events.push_back(std::move(e));
        return events.size() >= n;
    });
    return events;
}

TEST(Serve, ReadsItsPortsAndProtocolSettingsFromTheConfiguration) {
    auto options = ServeOptionsFromConfig(TestConfig());
    EXPECT_EQ(options.gamePort, 0);
    EXPECT_EQ(options.scramble, (Vaskor::ScrambleConstants{17, 5, 2}));
    EXPECT_EQ(options.chatKey, "Serve000Serve111Serve222Serve333");
    EXPECT_EQ(options.host, "127.0.0.1");

    struct Bad {
        const char* set;
        const char* key;
    };
    for (const Bad& bad : {Bad{"net.scramble.d=0", "net.scramble.d"}, Bad{"net.scramble.m=256", "net.scramble.m"},
                           Bad{"net.rc4Key=\"SecretKeyOfTwelve\"", "net.rc4Key"},
                           Bad{"devserver.gamePort=\"x\"", "devserver.gamePort"}}) {
        // Each case starts from a good configuration, so the one setting changed is the only thing
        // the error can be about.
        ClientConfig config = TestConfig();
        config.Set(bad.set);
        try {
            ServeOptionsFromConfig(config);
            ADD_FAILURE() << bad.set << " was accepted";
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(bad.key), std::string::npos) << message;
            EXPECT_EQ(message.find("SecretKeyOfTwelve"), std::string::npos) << "a key never shows: " << message;
        }
    }
}

TEST(Serve, ServesAGameLoginAndAChatWithAReconnectUntilStopped) {
    ClientConfig config = TestConfig();
    auto options = ServeOptionsFromConfig(config);
    // Client and server must agree on these values, or neither could read what the other sends.
    SocketClient::SetScrambleConstants(options.scramble);
    Vaskor::RC4::SetDefaultKey(options.chatKey);
    // The queue is static, so events left by an earlier test would shift every position checked
    // below.
    NetworkManager::ClearEvents();

    LockedText text;
    std::ostream out(&text);
    std::ostringstream err;
    std::atomic<bool> stop{false};
    int result = -1;
    std::thread serving([&] { result = devserver::Serve(options, out, err, [&] { return stop.load(); }); });

    testing_support::WaitUntil([&] { return PortAfter(text.Text(), "chat") != 0; });
    // Only the chat line is waited for, so the game line must have been printed by then. If it was
    // not, the port is 0 and the assert stops the test.
    const uint16_t gamePort = PortAfter(text.Text(), "game");
    const uint16_t chatPort = PortAfter(text.Text(), "chat");
    ASSERT_NE(gamePort, 0) << text.Text();
    ASSERT_NE(chatPort, 0) << text.Text();

    // Shared by both blocks. The game client fills positions 0 to 2: connect, login reply, and the
    // event that follows Close. The chat client goes on from 3.
    std::vector<NetworkManager::Event> events;
    {
        SocketClient game;
        game.OnRegister();
        game.ConnectServer("127.0.0.1", gamePort);
        ASSERT_EQ(WaitForEvents(1, events).at(0).first, Protocal::Connect);
        Vaskor::ByteBuffer login;
        login.SetPackHead(1001, 3, 0, "commander");
        game.SendMessage(login);
        ASSERT_EQ(WaitForEvents(2, events).size(), 2u);
        ASSERT_EQ(events[1].first, Protocal::Message);
        auto& reply = *events[1].second;
        EXPECT_EQ(reply.ReadShort(), 1001);
        EXPECT_EQ(reply.ReadInt(), 3);
        EXPECT_EQ(reply.ReadInt(), 0);
        EXPECT_EQ(reply.ReadString(), "welcome commander");
        game.Close();
        // Waits for the event caused by Close, so that it cannot arrive later among the chat
        // events and move their positions.
        ASSERT_EQ(WaitForEvents(3, events).size(), 3u);
    }
    {
        // The drop message closes the chat connection; the client retries at once with this timer.
        class Immediate : public ReconnectTimer {
        public:
            // Returning true without waiting lets the client reconnect immediately, whatever delay
            // it asked for.
            bool Wait(std::chrono::seconds, std::stop_token) override { return true; }
        };
        SocketClientSocial chat;
        chat.OnRegister();
        // The timer has to be in place before the connection that will be dropped is made.
        chat.SetReconnectTimer(std::make_shared<Immediate>());
        chat.ConnectServer("127.0.0.1", chatPort);
        ASSERT_EQ(WaitForEvents(4, events).at(3).first, Protocal::SConnect);
        Vaskor::ByteBuffer line;
        line.SetPackHead(2001, 1, 0, "commander");
        line.WriteString("hello");
        chat.SendMessage(line);
        ASSERT_EQ(WaitForEvents(5, events).at(4).first, Protocal::SMessage);
        Vaskor::ByteBuffer kick;
        kick.SetPackHead(2999, 2, 0, "commander");
        chat.SendMessage(kick);
        // The drop brings two events, a disconnect and the new connect, so the five so far become
        // seven. An echo of this message would take position 5 and fail the check.
        WaitForEvents(7, events);
        ASSERT_EQ(events.size(), 7u);
        EXPECT_EQ(events[5].first, Protocal::SDisconnect);
        EXPECT_EQ(events[6].first, Protocal::SConnect);
        // An echo on the new connection: the client can hear of its connect before the server has
        // counted the accept, so the count below is only certain once the server has answered.
        Vaskor::ByteBuffer again;
        again.SetPackHead(2001, 3, 0, "commander");
        again.WriteString("again");
        chat.SendMessage(again);
        ASSERT_EQ(WaitForEvents(8, events).at(7).first, Protocal::SMessage);
        chat.Close();
    }
    // The flag has to be set before the join, as Serve returns only once its stop function says
    // so. result and the final line are then ready to read.
    stop = true;
    serving.join();
    EXPECT_EQ(result, 0) << err.str();
    // The chat count is 2 because the reconnect is a second connection of the same client.
    EXPECT_NE(text.Text().find("servers stopped: 1 game and 2 chat connections served"), std::string::npos)
        << text.Text();
    // Leaves the static queue empty for whichever test runs next; closing the chat may have added
    // to it.
    NetworkManager::ClearEvents();
}

TEST(Serve, APortInUseEndsWithAnErrorAndExitCodeOne) {
    devserver::GameServer::Options busyOptions;
    // The constants need not match those of the configuration, since no client ever connects to
    // this server. It is only there to hold the port.
    busyOptions.scramble = {1, 2, 3};
    devserver::GameServer busy(busyOptions);
    busy.Start();
    auto options = ServeOptionsFromConfig(TestConfig());
    options.gamePort = busy.Port();
    std::ostringstream out, err;
    // The stop function says yes at once, so the test would end with a wrong exit code instead of
    // hanging if Serve did get the port.
    EXPECT_EQ(devserver::Serve(options, out, err, [] { return true; }), 1);
    EXPECT_NE(err.str().find("vaskor serve: game server cannot listen on 127.0.0.1:" + std::to_string(busy.Port())),
              std::string::npos)
        << err.str();
}

TEST(Serve, RunsForTheGivenTimeWhenNobodyStopsIt) {
    auto options = ServeOptionsFromConfig(TestConfig());
    options.seconds = 0;
    std::ostringstream out, err;
    // Without a stop function the time limit is the only thing that ends Serve. Zero seconds still
    // goes through a full start and an orderly stop with exit code 0.
    EXPECT_EQ(devserver::Serve(options, out, err, nullptr), 0);
    EXPECT_NE(out.str().find("servers stopped: 0 game and 0 chat connections served"), std::string::npos) << out.str();
}

} // namespace
