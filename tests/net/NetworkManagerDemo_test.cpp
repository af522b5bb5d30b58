// The demo's network tour (demo/lua/net/NetDemo.lua) against the dev servers, as `make demo` runs it.
#include "net/NetworkManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "SocketTestSupport.h"
#include "client/ClientApp.h"
#include "devserver/ChatServer.h"
#include "devserver/GameServer.h"
#include "engine/core/GameObject.h"
#include "net/SocketClientSocial.h"
#include "startup/Main.h"
#include "support/PackedClient.h"
#include "support/WaitUntil.h"

namespace {

using namespace socket_test;
using testing_support::PackedClient;
using Vaskor::Main;
using Vaskor::NetworkManager;

// Stands in for the real waiting between reconnects: it notes the delay it was asked for and
// returns at once, so the test can check the delay without spending it.
class ImmediateRetry : public ReconnectTimer {
public:
    bool Wait(std::chrono::seconds delay, std::stop_token) override {
        // The lock guards tDelays, since Wait() may run on a connection's thread while the test
        // reads through Delays().
        std::lock_guard lock(mLock);
        tDelays.push_back(int(delay.count()));
        return true;
    }
    std::vector<int> Delays() {
        std::lock_guard lock(mLock);
        return tDelays;
    }

private:
    std::mutex mLock;
    std::vector<int> tDelays;
};

TEST(NetworkManagerDemo, TheTourLogsInChatsAndReconnects) {
    SocketClient::SetScrambleConstants(kScramble);
    Vaskor::RC4::SetDefaultKey(kChatKey);
    // The event queue is static and outlives a manager, so events left by an earlier test would
    // otherwise reach this one's scripts.
    NetworkManager::ClearEvents();

    devserver::GameServer::Options gameOptions;
    gameOptions.scramble = kScramble;
    devserver::GameServer game(gameOptions);
    devserver::Behaviour login;
    login.loginId = 1001;
    game.SetBehaviour(login);
    game.Start();
    devserver::ChatServer::Options chatOptions;
    chatOptions.key = kChatKey;
    devserver::ChatServer chat(chatOptions);
    devserver::Behaviour kick;
    // Message id 2999 makes the chat server drop the connection, which sets off the reconnect half
    // of the tour.
    kick.dropOnId = 2999;
    chat.SetBehaviour(kick);
    chat.Start();

    // The retry waits no real time here; the manager's social client gets the timer before connecting.
    auto timer = std::make_shared<ImmediateRetry>();
    // A static can be used by the startup lambda below without a capture.
    static std::shared_ptr<ImmediateRetry> sTimer;
    sTimer = timer;
    // The timer service is added after Assemble() because it uses the NetworkManager component
    // without a null check, so the manager has to be on the host by the time it runs.
    Vaskor::ClientApp::Assemble();
    Main::AddStartupService([](engine::GameObject& host) {
        host.GetComponent<NetworkManager>()->SocketSocial()->SetReconnectTimer(sTimer);
        return nullptr;
    });

    // The ports are put in front of this text as globals when the client is built, because the
    // servers' port numbers are known only once they have started.
    const std::string main = R"lua(
local NetDemo = require "net.NetDemo"
NetDemo.gamePort = GAME_PORT
NetDemo.chatPort = CHAT_PORT
function Lines() return table.concat(NetDemo.lines, "\n") end
)lua";
    PackedClient client(
        {{"Main.lua",
          "GAME_PORT = " + std::to_string(game.Port()) + "\nCHAT_PORT = " + std::to_string(chat.Port()) + "\n" + main},
         {"net/NetDemo.lua", testing_support::ReadFile(testing_support::SourceDir() / "demo/lua/net/NetDemo.lua")}},
        {{"net.scramble.m", std::to_string(kScramble.m)},
         {"net.scramble.d", std::to_string(kScramble.d)},
         {"net.scramble.a", std::to_string(kScramble.a)},
         {"net.rc4Key", "\"" + kChatKey + "\""}},
        0);
    ASSERT_TRUE(client.Boot());
    const std::vector<std::string> expected = {
        "connecting to the game server 127.0.0.1:" + std::to_string(game.Port()) +
            " and the chat server 127.0.0.1:" + std::to_string(chat.Port()),
        "game: connected, logging in",
        "game: login 1 answered with result 0: welcome commander",
        "chat: connected",
        "chat: echo: hello, alliance",
        "chat: asking the server to drop us",
        "chat: connection lost, retrying",
        "chat: reconnected",
        "chat: echo: back again",
    };
    // gsub's second result is the number of newlines replaced. Nine lines joined by newlines hold
    // eight, hence size() - 1.
    testing_support::WaitUntil([&] {
        client.Step(1);
        return client.Eval("select(2, Lines():gsub('\\n', ''))") == std::to_string(expected.size() - 1);
    });
    std::string lines = client.Eval("Lines()");
    // The two connections interleave freely; each one's lines keep their order.
    std::vector<std::string> got;
    // Splits at newlines; the text after the last one becomes the final entry, and the break ends
    // the loop there.
    for (size_t at = 0; at <= lines.size();) {
        size_t end = lines.find('\n', at);
        got.push_back(lines.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // A line that was not found gives got.size(), which is what the first loop below tests
    // against.
    auto position = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) - got.begin(); };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LT(size_t(position(expected[i])), got.size()) << "missing: " << expected[i] << "\n" << lines;
    }
    // Entries 3 to 8 are the chat lines, compared pair by pair. The game lines are checked
    // separately, as they may fall anywhere between these.
    for (size_t i = 3; i + 1 < expected.size(); ++i)
        EXPECT_LT(position(expected[i]), position(expected[i + 1])) << expected[i] << " before " << expected[i + 1];
    EXPECT_LT(position(expected[1]), position(expected[2]));
    EXPECT_EQ(position(expected[0]), 0);
    // One drop leads to a single wait, asked for as 2 seconds.
    EXPECT_EQ(timer->Delays(), std::vector<int>{2});
    client.Shutdown();
    Main::ClearStartupServices();
    // The static would otherwise keep the timer alive past the end of the test.
    sTimer.reset();
    NetworkManager::ClearEvents();
}

} // namespace
