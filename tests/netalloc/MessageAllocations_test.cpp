// Allocations while messages flow: this program counts every operator new, so that steady traffic
// (cut, unscramble or inflate or decipher, queue, hand to "Network"."OnSocket") and idle frames can
// be shown to allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "assets/RC4.h"
#include "devserver/DevServer.h"
#include "devserver/GameServer.h"
#include "engine/core/GameObject.h"
#include "net/NetworkManager.h"
#include "net/SocketClient.h"
#include "net/SocketClientSocial.h"
#include "startup/Main.h"
#include "support/PackedClient.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocations{0};

void* Allocate(size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair an inlined free with a visible new.
[[gnu::noinline]] void Free(void* p) noexcept { std::free(p); }
} // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::PackedClient;
using Vaskor::Main;
using Vaskor::NetworkManager;

const Vaskor::ScrambleConstants kScramble{0x5A, 7, 3};
const std::string kChatKey = "Tk8wQz3mNp0rSx6vYb2cLd9fHg4jKe1a";

// Reads the push fields as a game script would; keeps every 50th buffer for a while, as scripts that
// hold on to a message do.
const char kMain[] = R"lua(
received, sum, kept = 0, 0, {}
function InitNecessary() end
function Main() end
local function onSocket(code, buffer)
  if code ~= 194 and code ~= 294 then return end
  local id, number, count = buffer:ReadShort(), buffer:ReadInt(), buffer:ReadInt()
  received = received + 1
  sum = sum + number
  if received % 50 == 0 then kept[#kept % 20 + 1] = buffer end
end
Network = { Start = function() end, OnSocket = onSocket }
NetworkSocial = { Start = function() end, OnSocket = onSocket }
)lua";

class MessageAllocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SocketClient::SetScrambleConstants(kScramble);
        Vaskor::RC4::SetDefaultKey(kChatKey);
        client = std::make_unique<PackedClient>(PackedClient::Files{{"Main.lua", kMain}},
                                                PackedClient::Files{{"net.scramble.m", std::to_string(kScramble.m)},
                                                                    {"net.scramble.d", std::to_string(kScramble.d)},
                                                                    {"net.scramble.a", std::to_string(kScramble.a)},
                                                                    {"net.rc4Key", "\"" + kChatKey + "\""}},
                                                0);
        ASSERT_TRUE(client->Boot());
        manager = Main::Instance()->gameObject()->GetComponent<NetworkManager>();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        gCounting = false;
        client.reset();
        Main::ClearStartupServices();
        NetworkManager::ClearEvents();
    }

    // One read's worth of bytes at a time, as the socket hands them over, then the frame's delivery
    // (the manager's part of a frame: the engine's own frame work is not the network's to count).
    void Feed(Vaskor::FramedConnection& connection, const Bytes& stream) {
        for (size_t at = 0; at < stream.size(); at += SocketClient::MAX_READ)
            connection.OnReceive(stream.data() + at, std::min<size_t>(SocketClient::MAX_READ, stream.size() - at));
        NetworkManager::DrainQueues();
    }

    std::unique_ptr<PackedClient> client;
    NetworkManager* manager = nullptr;
};

constexpr int kPerRound = 500;

Bytes GameStream(size_t size, bool deflated, int& next) {
    Bytes stream;
    for (int i = 0; i < kPerRound; ++i, ++next) {
        Bytes frame = devserver::GameServer::EncodeReply(devserver::DevServer::PushPayload(next, 1 << 30, size),
                                                         deflated, kScramble);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

Bytes ChatStream(size_t size, int& next) {
    Bytes stream;
    for (int i = 0; i < kPerRound; ++i, ++next) {
        Bytes body = devserver::DevServer::PushPayload(next, 1 << 30, size);
        Vaskor::RC4::DealWithData(body, kChatKey, int(kChatKey.size() * 8));
        stream.push_back(uint8_t(body.size() >> 8));
        stream.push_back(uint8_t(body.size() & 0xFF));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    return stream;
}

struct TrafficCase {
    const char* name;
    size_t bytes;
    bool deflated;
    bool chat;
};

class SteadyTrafficTest : public MessageAllocationsTest, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(SteadyTrafficTest, DeliveredMessagesAllocateNothingOnceWarm) {
    const TrafficCase& c = GetParam();
    Vaskor::FramedConnection& connection = c.chat ? static_cast<Vaskor::FramedConnection&>(*manager->SocketSocial())
                                                  : static_cast<Vaskor::FramedConnection&>(*manager->Socket());
    int next = 1;
    // The streams are made before counting; the passes repeat them.
    std::vector<Bytes> rounds;
    for (int r = 0; r < 20; ++r)
        rounds.push_back(c.chat ? ChatStream(c.bytes, next) : GameStream(c.bytes, c.deflated, next));
    double roundSum = 0;
    for (int i = 1; i < next; ++i) roundSum += i;
    // The pools grow to what the traffic and the collector's pace need, which takes a few passes;
    // from then on whole passes allocate nothing. Anything allocated per message never gets there.
    constexpr int kMaxPasses = 30;
    std::string perPass;
    int passes = 0, quiet = 0;
    while (passes < kMaxPasses && quiet < 2) {
        gAllocations = 0;
        gCounting = true;
        for (const Bytes& round : rounds) Feed(connection, round);
        gCounting = false;
        ++passes;
        quiet = gAllocations == 0 ? quiet + 1 : 0;
        perPass += std::to_string(gAllocations.load()) + " ";
    }
    const size_t messages = rounds.size() * kPerRound;
    EXPECT_EQ(quiet, 2) << "allocations per pass of " << messages << " messages: " << perPass;
    EXPECT_EQ(client->Eval("received"), std::to_string(passes * messages));
    EXPECT_EQ(std::stod(client->Eval("sum")), passes * roundSum) << "every message was read whole";
}

INSTANTIATE_TEST_SUITE_P(Traffic, SteadyTrafficTest,
                         ::testing::Values(TrafficCase{"plain_64", 64, false, false},
                                           TrafficCase{"plain_1k", 1024, false, false},
                                           TrafficCase{"deflated_1k", 1024, true, false},
                                           TrafficCase{"chat_64", 64, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageAllocationsTest, IdleFramesAllocateNothing) {
    int next = 1;
    Feed(*manager->Socket(), GameStream(64, false, next)); // the queues have been used once
    client->Step(5);
    gAllocations = 0;
    gCounting = true;
    for (int frame = 0; frame < 100; ++frame) NetworkManager::DrainQueues();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u) << "allocations in 100 idle frames";

    // Whole frames of the engine too: the loop, its part hooks, the frame driver, the manager.
    gAllocations = 0;
    gCounting = true;
    client->Step(100);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u) << "allocations in 100 whole idle frames";
}

} // namespace
