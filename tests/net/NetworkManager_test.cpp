/*
 * Runs the network manager inside a booted client, from events posted in C++ to full conversations
 * with local game and chat servers. Events wait in two static queues, and each frame hands them to
 * the Lua functions Network.OnSocket and NetworkSocial.OnSocket. The tests give the client a
 * Main.lua that records what arrives, step frames by hand and read the record back through Eval().
 * Much of the file pins down how draining goes: its order, what an error in a handler does to the
 * events behind it, and who owns a received buffer. Tests of live connections poll with a bound
 * instead of counting frames.
 */
#include "net/NetworkManager.h"

#include <gtest/gtest.h>

#include <luajit-2.1/lua.hpp>

#include <thread>

#include "SocketTestSupport.h"
#include "binding/LuaState.h"
#include "client/ClientApp.h"
#include "client/ScriptApi.h"
#include "devserver/ChatServer.h"
#include "devserver/GameServer.h"
#include "engine/core/GameObject.h"
#include "net/Protocal.h"
#include "startup/Main.h"
#include "support/PackedClient.h"
#include "support/WaitUntil.h"

namespace {

using namespace socket_test;
using testing_support::PackedClient;
using Vaskor::ByteBuffer;
using Vaskor::Main;
using Vaskor::NetworkManager;
using Vaskor::Protocal;

// Scripts reach the manager as the global netMgr (the helper library hands it out in the game).
void ExposeManager(engine::GameObject& host) {
    binding::LuaState* state = Main::Instance()->State();
    lua_State* L = state->L();
    state->PushPath("Vaskor.NetworkManager");
    // The binding may be there already, since this function is added as a startup service twice; a
    // second registration is skipped.
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) Vaskor::RegisterNetworkManager(*state);
    // When the host has no manager yet, netMgr stays unset and a later call can set it.
    if (auto* manager = host.GetComponent<NetworkManager>()) {
        state->PushObject(manager, &binding::ClassOf<NetworkManager>());
        lua_setglobal(L, "netMgr");
    }
}

// The protocol settings of the tests, as the client's configuration would carry them.
PackedClient::Files NetSettings() {
    // Values are written as source text: numbers go in bare, while the key needs its own quotes to
    // be read as a string.
    return {{"net.scramble.m", std::to_string(kScramble.m)},
            {"net.scramble.d", std::to_string(kScramble.d)},
            {"net.scramble.a", std::to_string(kScramble.a)},
            {"net.rc4Key", "\"" + kChatKey + "\""}};
}

class NetworkManagerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // ExposeManager is added both before and after Assemble(). The calls may repeat without
        // harm, because it checks for the binding and for the manager each time.
        Main::AddStartupService([](engine::GameObject& host) {
            ExposeManager(host);
            return nullptr;
        });
        Vaskor::ClientApp::Assemble();
        Main::AddStartupService([](engine::GameObject& host) {
            ExposeManager(host);
            return nullptr;
        });
    }
    void TearDown() override {
        // Startup services are static, so those added by SetUp() would pile up from test to test
        // if they stayed.
        Main::ClearStartupServices();
        NetFixture::TearDown();
    }

    // Needs a booted client, as Main::Instance() is used without a check.
    static NetworkManager* Manager() { return Main::Instance()->gameObject()->GetComponent<NetworkManager>(); }

    // Steps frames until the Lua condition holds (bounded).
    static bool StepUntil(PackedClient& client, const std::string& condition) {
        // Eval() gives its result as text, so a Lua boolean is compared with the word "true".
        return testing_support::WaitUntil([&] {
            client.Step(1);
            return client.Eval(condition) == "true";
        });
    }
};

// Records every call into `calls`, as "Table.Function" or "OnSocket:code:value@frame".
const char kRecordingMain[] = R"lua(
calls = {}
local function log(s) calls[#calls + 1] = s end
function InitNecessary() log("InitNecessary") end
local function recorder(name)
  return {
    Start = function() log(name .. ".Start") end,
    Unload = function() Debug.Log(name .. ".Unload") end,
    OnSocket = function(code, buffer)
      local value = buffer:ReadInt()
      log(name .. ".OnSocket:" .. code .. ":" .. value .. "@" .. Time.frameCount)
      if value == failOn then error("OnSocket failed on " .. value) end
    end,
  }
end
Network = recorder("Network")
NetworkSocial = recorder("NetworkSocial")
function Calls() return table.concat(calls, " ") end
)lua";

// Writes the value into one buffer and builds a second from its bytes, so that the handler's
// ReadInt() starts at the beginning, as with a received message.
std::shared_ptr<ByteBuffer> IntBuffer(int32_t value) {
    ByteBuffer writer;
    writer.WriteInt(value);
    return std::make_shared<ByteBuffer>(writer.ToBytes(false));
}

TEST_F(NetworkManagerTest, StartRunsAfterInitNecessaryAndUnloadAtTeardownForBothTables) {
    PackedClient client({{"Main.lua", kRecordingMain}}, NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    // InitNecessary comes first because scripts set the server addresses there, and Start may
    // already connect, as the road script further down does.
    EXPECT_EQ(client.Eval("Calls()"), "InitNecessary Network.Start NetworkSocial.Start");
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(Main::Instance()->gameObject()->GetComponents<NetworkManager>().size(), 1u);
    client.Shutdown();
    // Unload is looked for in the log because the Lua state that holds `calls` can no longer be
    // asked after Shutdown(); the recorder uses Debug.Log there for that reason.
    EXPECT_EQ(log.Count("Network.Unload"), 1u);
    EXPECT_EQ(log.Count("NetworkSocial.Unload"), 1u);
}

TEST_F(NetworkManagerTest, TenEventsPostedBetweenFramesArriveInOrderInTheNextFrame) {
    PackedClient client({{"Main.lua", kRecordingMain}}, NetSettings());
    ASSERT_TRUE(client.Boot());
    client.Step(1);
    // An assignment is a statement, so it is wrapped in a function called on the spot to pass as
    // an expression.
    client.Eval("(function() calls = {} end)()");
    // Posting from another thread exercises the queue as a socket thread would use it.
    std::thread poster([] {
        for (int i = 1; i <= 10; ++i) NetworkManager::AddEvent(1000 + i, IntBuffer(i * 11));
    });
    // Joining before the step makes sure that all ten events are queued when the frame starts to
    // drain.
    poster.join();
    client.Step(1);
    std::string expected;
    // Read after the step with no further frame in between, so it is the number the handlers saw.
    const std::string frame = client.Eval("Time.frameCount");
    // The first entry comes out as Network.OnSocket:1001:11 and the last as
    // Network.OnSocket:1010:110, all with the same frame number.
    for (int i = 1; i <= 10; ++i)
        expected += (i > 1 ? " " : "") + std::string("Network.OnSocket:") + std::to_string(1000 + i) + ":" +
                    std::to_string(i * 11) + "@" + frame;
    EXPECT_EQ(client.Eval("Calls()"), expected);
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
}

TEST_F(NetworkManagerTest, EachQueueGoesToItsOwnTableAndSocialMessagesComeThroughNetwork) {
    PackedClient client({{"Main.lua", kRecordingMain}}, NetSettings());
    ASSERT_TRUE(client.Boot());
    client.Eval("(function() calls = {} end)()");
    // The social event is posted first on purpose: it is still delivered second, because the
    // Network queue is drained before the social one.
    NetworkManager::AddEventSocial(Protocal::SMessage, IntBuffer(2));
    NetworkManager::AddEvent(Protocal::SMessage, IntBuffer(1));
    client.Step(1);
    const std::string frame = client.Eval("Time.frameCount");
    EXPECT_EQ(client.Eval("Calls()"), "Network.OnSocket:294:1@" + frame + " NetworkSocial.OnSocket:294:2@" + frame);
}

TEST_F(NetworkManagerTest, AnErrorInOnSocketEndsTheFramesDrainingAndTheRestComesNextFrame) {
    PackedClient client({{"Main.lua", kRecordingMain}}, NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    // The recorder logs a call before it raises, so the failing event still appears in `calls`.
    client.Eval("(function() calls = {}; failOn = 2 end)()");
    for (int i = 1; i <= 3; ++i) NetworkManager::AddEvent(500, IntBuffer(i));
    NetworkManager::AddEventSocial(600, IntBuffer(4));
    client.Step(1);
    const std::string first = client.Eval("Time.frameCount");
    EXPECT_EQ(client.Eval("Calls()"), "Network.OnSocket:500:1@" + first + " Network.OnSocket:500:2@" + first);
    EXPECT_EQ(log.Count("OnSocket failed on 2", engine::LogLevel::Error), 1u) << log.Dump();
    // Of three events, the first was handled and the second failed; both have left the queue and
    // the third remains.
    EXPECT_EQ(NetworkManager::PendingEvents(), 1u) << "the failing event was consumed";
    // The error also ends the frame for the social queue, which had not been reached.
    EXPECT_EQ(NetworkManager::PendingSocialEvents(), 1u);
    client.Eval("(function() calls = {} end)()");
    // failOn is still 2, but the remaining values are 3 and 4, so this frame drains both queues to
    // the end.
    client.Step(1);
    const std::string second = client.Eval("Time.frameCount");
    EXPECT_EQ(client.Eval("Calls()"), "Network.OnSocket:500:3@" + second + " NetworkSocial.OnSocket:600:4@" + second);
}

// Handles are made a group at a time: a batch longer than a group goes through whole, in order, and
// an error part-way through one leaves the events after it queued with their buffers unread.
TEST_F(NetworkManagerTest, AnErrorPartWayThroughALongBatchLeavesTheRestQueuedUnread) {
    PackedClient client({{"Main.lua", kRecordingMain}}, NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    // The failure falls well inside the batch, with events on both sides: 300 are consumed in the
    // first frame and 400 stay queued.
    constexpr int kEvents = 700, kFailOn = 300;
    client.Eval("(function() calls = {}; failOn = " + std::to_string(kFailOn) + " end)()");
    for (int i = 1; i <= kEvents; ++i) NetworkManager::AddEvent(500, IntBuffer(i));
    // Pulls the value out of each record: the pattern wants digits followed by @, so
    // "Network.OnSocket:500:300@12" gives 300 and not the code 500.
    auto values = [&client]() {
        return client.Eval("(function() local v = {} for i, c in ipairs(calls) do "
                           "v[i] = c:match(':(%-?%d+)@') end return table.concat(v, ',') end)()");
    };
    auto range = [](int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i) s += (i > from ? "," : "") + std::to_string(i);
        return s;
    };
    client.Step(1);
    EXPECT_EQ(values(), range(1, kFailOn));
    EXPECT_EQ(NetworkManager::PendingEvents(), size_t(kEvents - kFailOn));
    EXPECT_EQ(log.Count("OnSocket failed on 300", engine::LogLevel::Error), 1u) << log.Dump();
    client.Eval("(function() calls = {} end)()");
    client.Step(1);
    // The 400 left over arrive in one frame, starting at 301, so none was lost or delivered twice.
    EXPECT_EQ(values(), range(kFailOn + 1, kEvents));
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
}

// A received buffer a script hands to C++ and gets back is the same Lua value it was.
TEST_F(NetworkManagerTest, AReceivedBufferKeepsItsIdentityThroughCxx) {
    PackedClient client({{"Main.lua", R"lua(
Network = { OnSocket = function(code, buffer) got = buffer end }
function Back(b) returned = b end
)lua"}},
                        NetSettings());
    ASSERT_TRUE(client.Boot());
    NetworkManager::AddEvent(194, IntBuffer(5));
    client.Step(1);
    binding::LuaState* state = Main::Instance()->State();
    lua_State* L = state->L();
    lua_getglobal(L, "got");
    // The value has to be taken while `got` is on the stack; the pop below then restores the
    // stack.
    binding::ScriptValue value = state->ToValue(L, -1);
    lua_pop(L, 1);
    ASSERT_EQ(state->CallFunction("Back", std::span<const binding::ScriptValue>(&value, 1)), binding::CallResult::Ok);
    // rawequal goes past any __eq metamethod, so two separate handles to the same C++ buffer would
    // not pass.
    EXPECT_EQ(client.Eval("rawequal(got, returned)"), "true");
    // OnSocket stored the buffer without reading it, so its integer is still there to be read.
    EXPECT_EQ(client.Eval("returned:ReadInt()"), "5");
}

TEST_F(NetworkManagerTest, NoEventsMeansNoScriptCall) {
    PackedClient client(
        {{"Main.lua",
          std::string(kRecordingMain) + "Network.OnSocket = function() onSocketCalls = (onSocketCalls or 0) + 1 end"}},
        NetSettings());
    ASSERT_TRUE(client.Boot());
    client.Step(5);
    // The counter comes into being with the first call, so nil means that five frames passed
    // without one.
    EXPECT_EQ(client.Eval("onSocketCalls"), "nil");
    NetworkManager::AddEvent(191, std::make_shared<ByteBuffer>());
    client.Step(1);
    EXPECT_EQ(client.Eval("onSocketCalls"), "1");
}

TEST_F(NetworkManagerTest, AMissingOnSocketIsLoggedForEachEventAndTheEventsAreConsumed) {
    PackedClient client({{"Main.lua", "Network = {}\nNetworkSocial = {}"}}, NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    for (int i = 0; i < 3; ++i) NetworkManager::AddEvent(191, std::make_shared<ByteBuffer>());
    // A missing function is logged but does not stop the draining: three events go in one frame,
    // unlike with a handler that raises.
    client.Step(1);
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
    EXPECT_EQ(log.Count("Network.OnSocket does not exist"), 3u) << log.Dump();
}

TEST_F(NetworkManagerTest, AFailingOnSocketIsLookedUpOncePerEvent) {
    // The table counts the reads of its fields; every call of OnSocket raises.
    PackedClient client({{"Main.lua", R"lua(
reads = 0
local function failing() error("OnSocket failed on purpose") end
Network = setmetatable({}, { __index = function(_, k) if k == "OnSocket" then reads = reads + 1 return failing end end })
)lua"}},
                        NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    for (int i = 0; i < 3; ++i) NetworkManager::AddEvent(191, std::make_shared<ByteBuffer>());
    // Each call raises and so ends its frame, which leaves one event per frame. The read count has
    // to rise by just one as well: a failed call must not look the function up again.
    for (int frame = 1; frame <= 3; ++frame) {
        client.Step(1);
        EXPECT_EQ(client.Eval("reads"), std::to_string(frame)) << "frame " << frame;
        EXPECT_EQ(NetworkManager::PendingEvents(), size_t(3 - frame));
    }
    EXPECT_EQ(log.Count("OnSocket failed on purpose", engine::LogLevel::Error), 3u) << log.Dump();
}

TEST_F(NetworkManagerTest, UnderStrictGlobalsAFailedLookUpIsReportedAndTheClientGoesOn) {
    // Network is never defined: each look-up raises, which ends that frame's draining like an error
    // inside OnSocket would.
    PackedClient client({{"Main.lua", R"lua(
frames = 0
UpdateBeat:Add(function() frames = frames + 1 end)
setmetatable(_G, { __index = function(_, k) error("undefined global " .. tostring(k), 2) end })
)lua"}},
                        NetSettings());
    SafeLog log;
    // Booting has to succeed although the look-ups of both Start functions raise.
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(log.Count("looking up Network.Start"), 1u) << log.Dump();
    EXPECT_EQ(log.Count("looking up NetworkSocial.Start"), 1u) << log.Dump();
    NetworkManager::AddEvent(191, std::make_shared<ByteBuffer>());
    NetworkManager::AddEvent(193, std::make_shared<ByteBuffer>());
    // Two events are queued, but the failed look-up ends the draining after the first, so one is
    // left for the next frame.
    client.Step(1);
    EXPECT_EQ(log.Count("looking up Network.OnSocket"), 1u) << log.Dump();
    EXPECT_EQ(NetworkManager::PendingEvents(), 1u);
    client.Step(1);
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
    // UpdateBeat ran in both frames, so the failed look-ups did not stop the rest of the frame.
    // rawget keeps the strict __index out of the check.
    EXPECT_EQ(client.Eval("rawget(_G, 'frames')"), "2");
    client.Shutdown();
    EXPECT_EQ(log.Count("looking up Network.Unload"), 1u) << log.Dump();
    EXPECT_EQ(log.Count("looking up NetworkSocial.Unload"), 1u) << log.Dump();
    EXPECT_EQ(log.Count("unknown exception"), 0u) << log.Dump();
}

TEST_F(NetworkManagerTest, SendMessageChecksItsArguments) {
    PackedClient client({{"Main.lua", ""}}, NetSettings());
    ASSERT_TRUE(client.Boot());
    // No buffer, a number, a string, nil, and a buffer with one argument too many.
    for (const char* args : {"", "5", "'text'", "nil", "ByteBuffer.New(), 1"}) {
        // pcall returns false and the message, and select(2, ...) keeps the message. The local
        // ByteBuffer lets the last case build a real buffer, so that the extra argument alone is
        // at fault.
        std::string result = client.Eval(
            std::string("select(2, pcall(function() local ByteBuffer = Vaskor.ByteBuffer; netMgr:SendMessage(") + args +
            ") end))");
        EXPECT_NE(result.find("invalid arguments to method: Vaskor.NetworkManager.SendMessage"), std::string::npos)
            << "SendMessage(" << args << "): " << result;
    }
    // The client is not connected, so a send that went through would have left a send error in the
    // queue.
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u) << "nothing was sent";
}

TEST_F(NetworkManagerTest, SendingWhileDisconnectedReachesTheScriptAsASendErrorWithTheId) {
    PackedClient client({{"Main.lua", R"lua(
Network = { OnSocket = function(code, buffer) if code == 199 then failedId = buffer:ReadShort() end end }
function Send()
  local buffer = Vaskor.ByteBuffer.New()
  buffer:SetPackHead(4321, 1, 0, "me")
  netMgr:SendMessage(buffer)
end
)lua"}},
                        NetSettings());
    ASSERT_TRUE(client.Boot());
    client.Eval("Send()");
    // The error takes the ordinary road through the event queue and OnSocket, so at least one
    // frame has to run before the script sees it.
    ASSERT_TRUE(StepUntil(client, "failedId ~= nil"));
    EXPECT_EQ(client.Eval("failedId"), "4321");
}

TEST_F(NetworkManagerTest, EventsPostedWhileTheFrameDrainsAreDeliveredInThatFrame) {
    // A send from "OnSocket" while disconnected posts its send error at once, behind what is queued.
    PackedClient client({{"Main.lua", R"lua(
seen = {}
Network = { OnSocket = function(code, buffer)
  seen[#seen + 1] = code .. "@" .. Time.frameCount
  if code == 500 then
    local b = Vaskor.ByteBuffer.New()
    b:SetPackHead(7, 1, 0, "x")
    netMgr:SendMessage(b)
  end
end }
)lua"}},
                        NetSettings());
    ASSERT_TRUE(client.Boot());
    // The handler for 500 sends while 501 is still waiting, so the send error 199 lands behind it.
    NetworkManager::AddEvent(500, std::make_shared<ByteBuffer>());
    NetworkManager::AddEvent(501, std::make_shared<ByteBuffer>());
    client.Step(1);
    const std::string frame = client.Eval("Time.frameCount");
    // The same frame number on all three shows that draining goes on until the queue is empty, not
    // just over what was there when the frame began.
    EXPECT_EQ(client.Eval("table.concat(seen, ' ')"), "500@" + frame + " 501@" + frame + " 199@" + frame);
}

TEST_F(NetworkManagerTest, EventsPostedAfterTheManagerIsGoneStayQueued) {
    {
        PackedClient client({{"Main.lua", ""}}, NetSettings());
        // Leaving this block destroys the client and its manager, while the static queue lives on.
        ASSERT_TRUE(client.Boot());
    }
    NetworkManager::AddEvent(Protocal::Disconnect, std::make_shared<ByteBuffer>());
    EXPECT_EQ(NetworkManager::PendingEvents(), 1u);
}

// The road of a request and its answer, and a chat message, all from the scripts.
const char kRoadMain[] = R"lua(
local game, chat = {}, {}
function InitNecessary()
  Vaskor.AppConst.SocketAddress = "127.0.0.1"
  Vaskor.AppConst.SocketPort = GAME_PORT
  Vaskor.AppConst.SocialSocketAddress = "127.0.0.1"
  Vaskor.AppConst.SocialSocketPort = CHAT_PORT
end
Network = {
  Start = function()
    netMgr:SendConnect()
    netMgr:SendSocialConnect()
  end,
  OnSocket = function(code, buffer)
    if code == 191 then
      local login = Vaskor.ByteBuffer.New()
      login:SetPackHead(1001, 7, 0, "commander")
      login:WriteInt(42)
      netMgr:SendMessage(login)
    elseif code == 194 then
      game.id, game.index, game.result, game.text = buffer:ReadShort(), buffer:ReadInt(), buffer:ReadInt(), buffer:ReadString()
    elseif code == 291 then
      local line = Vaskor.ByteBuffer.New()
      line:SetPackHead(2001, 1, 0, "commander")
      line:WriteString("hello, alliance")
      netMgr:SendSocialMessage(line)
    elseif code == 294 then
      chat.id = buffer:ReadShort()
      buffer:ReadInt(); buffer:ReadInt(); buffer:ReadString()
      chat.text = buffer:ReadString()
    end
  end,
}
function Game() return string.format("%s %s %s %s", game.id, game.index, game.result, game.text) end
function Chat() return string.format("%s %s", chat.id, chat.text) end
)lua";

// Puts the ports in front of the script as globals, so they are set before InitNecessary copies
// them into AppConst.
std::string WithPorts(std::string source, uint16_t game, uint16_t chat) {
    return "GAME_PORT = " + std::to_string(game) + "\nCHAT_PORT = " + std::to_string(chat) + "\n" + source;
}

TEST_F(NetworkManagerTest, AScriptLogsInToTheGameServerAndChatsThroughTheSocialServer) {
    devserver::GameServer::Options gameOptions;
    gameOptions.scramble = kScramble;
    devserver::GameServer game(gameOptions);
    devserver::Behaviour login;
    // Matches the id the script puts into its login head, so the server treats that message as the
    // login.
    login.loginId = 1001;
    game.SetBehaviour(login);
    game.SetCompress(true);
    game.Start();
    devserver::ChatServer::Options chatOptions;
    chatOptions.key = kChatKey;
    devserver::ChatServer chat(chatOptions);
    chat.Start();

    PackedClient client({{"Main.lua", WithPorts(kRoadMain, game.Port(), chat.Port())}}, NetSettings());
    SafeLog log;
    ASSERT_TRUE(client.Boot());
    // Both summaries start out as the word nil for each field. Waiting for both to change covers
    // either order, since the two connections answer independently.
    ASSERT_TRUE(StepUntil(client, "Game() ~= 'nil nil nil nil' and Chat() ~= 'nil nil'")) << log.Dump();
    // The id 1001 and the index 7 come back from the request head; 0 and the text are the server's
    // result.
    EXPECT_EQ(client.Eval("Game()"), "1001 7 0 welcome commander");
    EXPECT_EQ(client.Eval("Chat()"), "2001 hello, alliance");
    auto received = game.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].bChecksumOk);
    client.Shutdown();
}

// On 191 the script sends one buffer and then resends the same one; on 291 it closes the social
// connection from inside the handler. Each code is noted in `seen` before anything else happens,
// so the test can wait on the count.
const char kCloseMain[] = R"lua(
seen = {}
function Connect(gamePort, chatPort)
  Vaskor.AppConst.SocketAddress = "127.0.0.1"
  Vaskor.AppConst.SocketPort = gamePort
  Vaskor.AppConst.SocialSocketAddress = "127.0.0.1"
  Vaskor.AppConst.SocialSocketPort = chatPort
  netMgr:SendConnect()
  netMgr:SendSocialConnect()
end
Network = { OnSocket = function(code, buffer)
  seen[#seen + 1] = code
  if code == 191 then
    local b = Vaskor.ByteBuffer.New()
    b:SetPackHead(31, 5, 0, "again")
    b:WriteString("twice")
    netMgr:SendMessage(b)
    netMgr:ResendMessage(b)
  elseif code == 291 then
    netMgr:CloseSocialConnect()
  end
end }
function Seen() return table.concat(seen, " ") end
)lua";

TEST_F(NetworkManagerTest, ScriptsResendAndCloseBothConnectionsAndTheSocialCloseIsSwallowed) {
    devserver::GameServer::Options gameOptions;
    gameOptions.scramble = kScramble;
    devserver::GameServer game(gameOptions);
    devserver::Behaviour quiet;
    // With echoing on, the answers to the two sends would add codes to `seen` and upset the exact
    // counts below.
    quiet.bEcho = false;
    game.SetBehaviour(quiet);
    game.Start();
    devserver::ChatServer::Options chatOptions;
    chatOptions.key = kChatKey;
    devserver::ChatServer chat(chatOptions);
    chat.Start();

    PackedClient client({{"Main.lua", kCloseMain}}, NetSettings());
    ASSERT_TRUE(client.Boot());
    client.Eval("Connect(" + std::to_string(game.Port()) + ", " + std::to_string(chat.Port()) + ")");
    // The two entries are the connect events of the two connections, which may come in either
    // order.
    ASSERT_TRUE(StepUntil(client, "#seen == 2"));
    // Waits on the server's side, because the bytes may still be under way when the script's calls
    // have returned.
    ASSERT_TRUE(game.WaitUntil([&] { return game.ReceivedCount() == 2; }));
    auto received = game.Received();
    EXPECT_EQ(received[0].bytes, received[1].bytes) << "the resend carries the first send's bytes";
    EXPECT_TRUE(received[1].bChecksumOk);
    // Asking for one accepted connection as well keeps this from passing before the client has
    // connected at all.
    ASSERT_TRUE(chat.WaitUntil([&] { return chat.Accepted() == 1 && chat.OpenConnections() == 0; }));

    client.Eval("netMgr:CloseConnect()");
    // The game connection's close is reported to the script, whereas the social one added nothing
    // to `seen`.
    ASSERT_TRUE(StepUntil(client, "#seen == 3"));
    EXPECT_EQ(client.Eval("seen[3]"), std::to_string(Protocal::Disconnect));
    std::string seen = client.Eval("Seen()");
    client.Shutdown();
    // Everything the clients will ever post is queued now: no retry of the closed social connection.
    for (const auto& [code, buffer] : NetworkManager::TakeEvents()) EXPECT_NE(code, Protocal::SDisconnect) << seen;
    EXPECT_EQ(seen.find("293"), std::string::npos) << seen;
    // Still one accepted connection, so the closed social client did not come back.
    EXPECT_EQ(chat.Accepted(), 1u);
}

} // namespace

namespace {

// Keeps the buffers of some messages unread; Check() reads them later and says which were wrong.
const char kKeepingMain[] = R"lua(
kept, received = {}, 0
function InitNecessary() end
Network = {
  Start = function() end,
  OnSocket = function(code, buffer)
    if code ~= 194 then return end
    received = received + 1
    if received % 97 == 0 then kept[#kept + 1] = { n = received, buffer = buffer }
    else buffer:ReadShort() end
  end,
}
NetworkSocial = { Start = function() end, OnSocket = function() end }
function Check()
  local wrong = {}
  for _, k in ipairs(kept) do
    local id, number, count = k.buffer:ReadShort(), k.buffer:ReadInt(), k.buffer:ReadInt()
    if id ~= 9001 or number ~= k.n or count ~= 9999 then wrong[#wrong + 1] = k.n .. ":" .. id .. "/" .. number end
  end
  return #kept .. " kept, wrong: " .. table.concat(wrong, ",")
end
)lua";

// One kind of traffic: the test's name suffix, the size handed to PushPayload, and whether the
// frames are compressed.
struct KeptCase {
    const char* name;
    size_t bytes;
    bool deflated;
};

class KeptBufferTest : public NetworkManagerTest, public ::testing::WithParamInterface<KeptCase> {};

// Received messages share pooled memory that is reused once the scripts drop them; one a script keeps
// must read its own bytes however much traffic, collection and reuse come after, and after the
// connection's receive stream is gone.
TEST_P(KeptBufferTest, ABufferAScriptKeepsStaysValid) {
    const KeptCase& c = GetParam();
    PackedClient client({{"Main.lua", kKeepingMain}}, NetSettings());
    ASSERT_TRUE(client.Boot());
    // The socket is fed by hand, with no server behind it, so the test decides how messages are
    // batched and when the collector runs.
    SocketClient& socket = *Manager()->Socket();
    // Every 97th message is kept, which makes 61 out of 6000, the last being number 5917.
    constexpr int kMessages = 6000;
    Bytes stream;
    for (int i = 1; i <= kMessages; ++i) {
        // The message number i is written into the payload, so Check() can tell whether a kept
        // buffer still holds its own message or a later one's bytes.
        Bytes frame = devserver::GameServer::EncodeReply(devserver::DevServer::PushPayload(i, 9999, c.bytes),
                                                         c.deflated, kScramble);
        stream.insert(stream.end(), frame.begin(), frame.end());
        // Six rounds of 1000 messages: each is received, delivered in one step and then collected,
        // so later rounds can reuse the memory that earlier ones gave up.
        if (i % 1000 == 0) {
            socket.OnReceive(stream.data(), stream.size());
            stream.clear();
            client.Step(1);
            client.Eval("collectgarbage('collect')"); // what was dropped goes back to the pools
        }
    }
    socket.OnRemove();
    // Collects once more after the receive stream is gone, so the kept buffers are all that holds
    // on to their memory when Check() reads them.
    client.Eval("collectgarbage('collect')");
    EXPECT_EQ(client.Eval("received"), std::to_string(kMessages));
    // An empty list after "wrong: " means that each kept buffer gave back id 9001, its own number
    // and 9999.
    EXPECT_EQ(client.Eval("Check()"), std::to_string(kMessages / 97) + " kept, wrong: ");
    // Undoes the OnRemove() above, so that the client is torn down with its socket registered
    // again.
    socket.OnRegister();
}

// The generator makes the case name part of the test name, so it has to keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kept, KeptBufferTest,
                         ::testing::Values(KeptCase{"plain_64", 64, false}, KeptCase{"deflated_1k", 1024, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
