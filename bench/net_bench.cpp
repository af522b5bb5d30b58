// Game connection throughput and round trips. The dev game server sends 100,000 pushed messages; the
// client cuts, unscrambles (and in one case inflates) them, queues them and the network manager hands
// each to a Lua "Network"."OnSocket" that reads three fields. Baseline: a plain asio socket reading the
// same bytes and doing nothing with them; both are sent the same shared stream, written without a
// copy. Round trip: a request from Lua answered by the dev server and read in "OnSocket", against the
// same exchange over a plain blocking socket. Allocations: this program counts every operator new.
#include <benchmark/benchmark.h>

#include <luajit-2.1/lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <thread>

#include "assets/RC4.h"
#include "binding/LuaState.h"
#include "client/ClientApp.h"
#include "client/ScriptApi.h"
#include "content/Packer.h"
#include "devserver/GameServer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"
#include "net/SocketClient.h"
#include "settings/ClientConfig.h"
#include "startup/Main.h"

namespace {
// Replaces the global allocation operators with counting ones, then times a real client and a dev
// server running together in this process. One Host, shared by the benchmarks, owns both ends, and
// each benchmark first connects or disconnects the game client to decide who receives the server's
// bytes. Messages go from the server through the client's socket into the network manager's queue,
// and stepping the engine delivers them to Lua. The Lua handler keeps its progress in globals,
// which the C++ loops poll to learn when a batch or a reply has arrived.
std::atomic<size_t> gAllocations{0};
// Relaxed order is enough because only the total matters, not its order against other memory.
// malloc may return null for zero bytes, so a zero request asks for one byte; a real failure must
// throw, as operator new may not return null.
void* CountedAllocate(size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair an inlined free with a visible new.
[[gnu::noinline]] void Free(void* p) noexcept { std::free(p); }
} // namespace

// The single, array and sized forms are replaced together, so that memory from malloc is released
// with free whichever form the compiler picks.
void* operator new(size_t n) { return CountedAllocate(n); }
void* operator new[](size_t n) { return CountedAllocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

using Bytes = std::vector<uint8_t>;
using devserver::GameServer;

constexpr int kMessages = 100000;
// Bench-only protocol settings.
const Vaskor::ScrambleConstants kScramble{0x6B, 9, 4};
const char kChatKey[] = "BenchKy0BenchKy1BenchKy2BenchKy3";

// Only code 194 is handled. Id 9001 marks a push, which raises "received" and stores its number in
// "last"; another id counts as a reply to Ask. The handler asks again by itself only while
// "roundTrips" is below "wanted".
const char kMain[] = R"lua(
received, last, roundTrips, wanted = 0, 0, 0, 0
function InitNecessary() end
function Main() end
function ShowClickEffect() end
function PlayButtonClickAudio() end
NetworkSocial = { Start = function() end }
Network = {
  Start = function() end,
  OnSocket = function(code, buffer)
    if code ~= 194 then return end
    local id, number, count = buffer:ReadShort(), buffer:ReadInt(), buffer:ReadInt()
    if id == 9001 then
      received = received + 1
      last = number
    else
      roundTrips = roundTrips + 1
      if roundTrips < wanted then Ask() end
    end
  end,
}
function Ask()
  local request = Vaskor.ByteBuffer.New()
  request:SetPackHead(77, roundTrips, 0, "bench")
  request:WriteInt(roundTrips)
  netMgr:SendMessage(request)
end
)lua";

// A client host running kMain, connected to a game server.
class Host {
public:
    // The order matters: the script is written and packed first, the client boots from the packed
    // output, and the server starts last. The config is filled before packing because the packer
    // takes its factor from it.
    Host() {
        root = std::filesystem::temp_directory_path() / ("vaskor-net-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "src/lua");
        std::ofstream(root / "src/lua/Main.lua") << kMain;
        config = Vaskor::ClientConfig::Defaults();
        // Settings are passed as text, with strings in quotes and numbers bare.
        config.Set("paths.persistentData=\"" + (root / "data").string() + "\"");
        config.Set("net.scramble.m=" + std::to_string(kScramble.m));
        config.Set("net.scramble.d=" + std::to_string(kScramble.d));
        config.Set("net.scramble.a=" + std::to_string(kScramble.a));
        config.Set(std::string("net.rc4Key=\"") + kChatKey + "\"");
        content::PackOptions options;
        options.src = (root / "src").string();
        options.out = (root / "out").string();
        options.factor = config.Factor();
        content::Pack(options);
        // The config, the socket client and the server are all given the same kScramble values; if
        // one differed, the two ends could not read each other's frames.
        SocketClient::SetScrambleConstants(kScramble);
        Vaskor::RC4::SetDefaultKey(kChatKey);

        // Messages below error level are dropped, so that printing them does not weigh on the
        // timings. The length is passed along because a string_view need not end in a zero byte.
        engine::Log::SetSink([](engine::LogLevel level, std::string_view text) {
            if (level == engine::LogLevel::Error) std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
        });
        // Registers the network manager's Lua class only when the path is still empty, so it is
        // not registered twice. The looked-up value is popped in either case to keep the Lua stack
        // level.
        Vaskor::Main::AddStartupService([](engine::GameObject&) {
            auto* state = Vaskor::Main::Instance()->State();
            state->PushPath("Vaskor.NetworkManager");
            bool missing = lua_isnil(state->L(), -1);
            lua_pop(state->L(), 1);
            if (missing) Vaskor::RegisterNetworkManager(*state);
            return nullptr;
        });
        Vaskor::ClientApp::Assemble();
        app = std::make_unique<Vaskor::ClientApp>(config, options.out);
        // A throw here leaves the static in SharedHost unbuilt, so the next call to it would try
        // the constructor again.
        if (!app->Boot()) throw std::runtime_error("the bench client did not start");
        // L and manager are plain pointers into the running client, so they are good only while
        // app lives.
        L = Vaskor::Main::Instance()->State()->L();
        manager = Vaskor::Main::Instance()->gameObject()->GetComponent<Vaskor::NetworkManager>();
        // Ask sends its request through this global.
        Vaskor::Main::Instance()->State()->PushObject(manager, &binding::ClassOf<Vaskor::NetworkManager>());
        lua_setglobal(L, "netMgr");

        GameServer::Options serverOptions;
        serverOptions.scramble = kScramble;
        server = std::make_unique<GameServer>(serverOptions);
        devserver::Behaviour behaviour;
        // Echoing provides the reply that both round trip benchmarks wait for.
        behaviour.bEcho = true;
        server->SetBehaviour(behaviour);
        server->Start();
    }

    // The game client connected, and the server holding only its connection.
    void ConnectGame() {
        if (manager->Socket()->IsConnected()) return;
        // A raw socket from an earlier benchmark may still be counted by the server. Waiting for
        // zero first makes the later count of one mean the new connection.
        server->WaitUntil([&] { return server->OpenConnections() == 0; });
        manager->Socket()->ConnectServer("127.0.0.1", server->Port());
        // Each end learns of the connection at its own time, so the server's count and the
        // client's own flag are both waited for.
        server->WaitUntil([&] { return server->OpenConnections() == 1; });
        while (!manager->Socket()->IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // One frame lets the manager handle what connecting has queued before timing starts.
        Step();
    }
    void DisconnectGame() {
        manager->Socket()->Close();
        // Frames are stepped until the queue is empty, so that leftover events do not reach a
        // later measurement.
        server->WaitUntil([&] { return server->OpenConnections() == 0; });
        while (Vaskor::NetworkManager::PendingEvents() > 0) Step();
    }
    ~Host() {
        // The server goes first, then the client, and the files are removed only after the client
        // that was started from them is gone.
        server.reset();
        app.reset();
        Vaskor::Main::ClearStartupServices();
        std::filesystem::remove_all(root);
    }

    // The frame time is a fixed 1/60 second, whatever the real time between calls.
    void Step() { engine::Loop::Step(1.0f / 60); }
    double Global(const char* name) {
        lua_getglobal(L, name);
        // lua_tonumber yields 0 for a missing or non-numeric global, so a misspelt name reads as 0
        // and a loop polling it would not end.
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    void SetGlobal(const char* name, double v) {
        lua_pushnumber(L, v);
        lua_setglobal(L, name);
    }

    std::filesystem::path root;
    Vaskor::ClientConfig config;
    std::unique_ptr<Vaskor::ClientApp> app;
    lua_State* L = nullptr;
    Vaskor::NetworkManager* manager = nullptr;
    std::unique_ptr<GameServer> server;
};

Host& SharedHost() {
    // Built on first use and kept until exit, so Lua globals such as "roundTrips" carry over from
    // one benchmark to the next.
    static Host host;
    return host;
}

// The server's bytes for kMessages pushes of size bytes.
Bytes PushStream(size_t size, bool compress) {
    Bytes stream;
    // Numbering starts at 1, so the final push carries kMessages itself, which is the value the
    // order check compares "last" with.
    for (int i = 1; i <= kMessages; ++i) {
        // Frames are encoded one by one, so compression works on single messages and not across
        // the stream.
        Bytes frame =
            GameServer::EncodeReply(devserver::DevServer::PushPayload(i, kMessages, size), compress, kScramble);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}
// The same, shared, so that sending it copies nothing inside the timed part.
std::shared_ptr<const Bytes> SharedPushStream(size_t size, bool compress) {
    return std::make_shared<const Bytes>(PushStream(size, compress));
}

void BM_Net_ThroughLua(benchmark::State& state) {
    Host& host = SharedHost();
    host.ConnectGame();
    const auto stream = SharedPushStream(size_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // Without this reset the count left by the previous iteration would end the waiting loop
        // at once.
        host.SetGlobal("received", 0);
        auto start = std::chrono::steady_clock::now();
        host.server->SendRaw(stream);
        while (host.Global("received") < kMessages) host.Step();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // "last" holds the number of the latest push handled, so it equals 100,000 here only if
        // the final push was also handled last.
        if (host.Global("last") != kMessages) state.SkipWithError("messages arrived out of order");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    // These are encoded bytes as sent; in the deflated case the rate is therefore that of the
    // compressed stream, not of the payloads.
    state.SetBytesProcessed(state.iterations() * int64_t(stream->size()));
}

void BM_Net_RawSocketBaseline(benchmark::State& state) {
    Host& host = SharedHost();
    // Only this socket gets the bytes.
    host.DisconnectGame();
    const auto stream = SharedPushStream(size_t(state.range(0)), state.range(1) != 0);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), host.server->Port()});
    // connect can return before the server has taken the connection, and bytes sent before then
    // would not reach this socket.
    host.server->WaitUntil([&] { return host.server->OpenConnections() == 1; });
    std::vector<uint8_t> buffer(8192);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        host.server->SendRaw(stream);
        // read_some returns whatever has arrived, perhaps less than a buffer, so the sizes are
        // added up until the whole stream is in. It throws if the connection fails or closes,
        // which ends the loop.
        size_t total = 0;
        while (total < stream->size()) total += socket.read_some(asio::buffer(buffer));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * int64_t(stream->size()));
}

void BM_Net_RoundTripThroughLua(benchmark::State& state) {
    Host& host = SharedHost();
    host.ConnectGame();
    // With "wanted" at 1, the first reply makes "roundTrips" 1, and 1 < 1 is false, so the handler
    // does not ask again and each request comes from the loop below.
    host.SetGlobal("wanted", 1);
    // "roundTrips" is not reset between runs, so progress is measured from its present value.
    double done = host.Global("roundTrips");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        lua_getglobal(host.L, "Ask");
        lua_call(host.L, 0, 0);
        while (host.Global("roundTrips") <= done) host.Step();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        done = host.Global("roundTrips");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Net_RoundTripRawSocket(benchmark::State& state) {
    Host& host = SharedHost();
    host.DisconnectGame();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), host.server->Port()});
    // Turns off Nagle's algorithm, which could hold a small request back while earlier data is
    // unacknowledged.
    socket.set_option(asio::ip::tcp::no_delay(true));
    Vaskor::ByteBuffer request;
    // The same head and single integer that Ask sends, but with fixed values, so one frame can be
    // built ahead and reused.
    request.SetPackHead(77, 0, 0, "bench");
    request.WriteInt(0);
    Bytes message = request.ToBytes(false);
    Vaskor::Scrambler::Apply(message, kScramble);
    // The length goes in front unscrambled, high byte first: a 300-byte message gets 0x01 0x2C,
    // since 1 * 256 + 44 = 300. Two bytes hold at most 65,535.
    Bytes frame = {uint8_t(message.size() >> 8), uint8_t(message.size() & 0xFF)};
    frame.insert(frame.end(), message.begin(), message.end());
    // The size must match the echoed frame exactly, because asio::read waits until the buffer is
    // full: too large would block, and too small would leave bytes for the next round. The reply
    // is four bytes longer than the scrambled message.
    Bytes reply(4 + message.size());
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        asio::write(socket, asio::buffer(frame));
        asio::read(socket, asio::buffer(reply));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
}

// The two halves of the Lua path on their own: the I/O thread's part (cutting, unscrambling,
// inflating, queueing) without Lua, and the main thread's part (queue to "OnSocket") without a socket.
void BM_Net_CutAndQueueOnly(benchmark::State& state) {
    // Called for its side effect: building the host sets the scramble constants that the separate
    // client below relies on.
    SharedHost();
    const Bytes stream = PushStream(size_t(state.range(0)), state.range(1) != 0);
    SocketClient client;
    client.OnRegister();
    for (auto _ : state) {
        // Feeds the stream in pieces of at most MAX_READ, the last one possibly shorter. Frames
        // can straddle two pieces, so the joining of partial frames is part of what is timed.
        for (size_t at = 0; at < stream.size(); at += SocketClient::MAX_READ)
            client.OnReceive(stream.data() + at, std::min<size_t>(SocketClient::MAX_READ, stream.size() - at));
        state.PauseTiming();
        // Nothing consumes the queue here, so without this it would grow by 100,000 events per
        // iteration; emptying it is not timed.
        Vaskor::NetworkManager::ClearEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_Net_QueueToLuaOnly(benchmark::State& state) {
    Host& host = SharedHost();
    host.DisconnectGame();
    Bytes payload = devserver::DevServer::PushPayload(1, kMessages, 64);
    for (auto _ : state) {
        // Filling the queue is left out of the time. The events use code 194 because the handler
        // ignores other codes, and "received" would then never reach the target.
        state.PauseTiming();
        host.SetGlobal("received", 0);
        for (int i = 0; i < kMessages; ++i)
            Vaskor::NetworkManager::AddEvent(194, std::make_shared<Vaskor::ByteBuffer>(payload));
        state.ResumeTiming();
        while (host.Global("received") < kMessages) host.Step();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// Allocations (every operator new, on every thread) while 100,000 messages go from the socket to
// "OnSocket"; the first run warms the pools up and is not counted. whole:1 steps whole engine frames
// (whose own work allocates, see BM_Net_IdleFrame), whole:0 only the network manager's delivery.
void BM_Net_AllocationsPerMessage(benchmark::State& state) {
    Host& host = SharedHost();
    host.ConnectGame();
    const auto stream = SharedPushStream(size_t(state.range(0)), state.range(1) != 0);
    const bool wholeFrame = state.range(2) != 0;
    // The warm-up and the counted runs share this function, so both do the same work. It returns
    // once Lua has counted the whole batch.
    auto deliver = [&] {
        host.SetGlobal("received", 0);
        host.server->SendRaw(stream);
        while (host.Global("received") < kMessages) {
            if (wholeFrame)
                host.Step();
            else
                Vaskor::NetworkManager::DrainQueues();
        }
    };
    deliver();
    size_t allocations = 0;
    for (auto _ : state) {
        // Taking the difference leaves out allocations made before the run, such as those for
        // building the stream. The server runs in this process too, so its allocations during the
        // run are included.
        const size_t before = gAllocations.load();
        deliver();
        allocations += gAllocations.load() - before;
    }
    // For example, 30,000 allocations over 3 iterations of 100,000 messages give 0.1 per message.
    state.counters["mallocs_per_message"] = double(allocations) / double(state.iterations() * kMessages);
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// An idle frame: the network manager's part of it (both queues empty) and the whole engine frame.
void BM_Net_IdleFrame(benchmark::State& state) {
    Host& host = SharedHost();
    // Disconnecting also drains the pending events, which is what makes the frames idle.
    host.DisconnectGame();
    const bool wholeFrame = state.range(0) != 0;
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = gAllocations.load();
        if (wholeFrame)
            host.Step();
        else
            Vaskor::NetworkManager::DrainQueues();
        allocations += gAllocations.load() - before;
    }
    state.counters["mallocs_per_frame"] = double(allocations) / double(state.iterations());
}

// Arguments: payload bytes, deflated.
BENCHMARK(BM_Net_ThroughLua)
    ->ArgNames({"bytes", "deflated"})
    ->Args({64, 0})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The same sizes as the Lua case, so the rows can be compared pair by pair. Manual time makes the
// library use the measured wall time, which covers the waiting for other threads.
BENCHMARK(BM_Net_RawSocketBaseline)
    ->ArgNames({"bytes", "deflated"})
    ->Args({64, 0})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Net_RoundTripThroughLua)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Net_RoundTripRawSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Net_CutAndQueueOnly)
    ->ArgNames({"bytes", "deflated"})
    ->Args({64, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Net_QueueToLuaOnly)->Unit(benchmark::kMillisecond);
// The iteration count is fixed, so each row averages over 300,000 messages after its warm-up.
BENCHMARK(BM_Net_AllocationsPerMessage)
    ->ArgNames({"bytes", "deflated", "whole"})
    ->Args({64, 0, 0})
    ->Args({1024, 0, 0})
    ->Args({1024, 1, 0})
    ->Args({64, 0, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Net_IdleFrame)->ArgNames({"whole"})->Arg(0)->Arg(1);

} // namespace
