// The script host's start-up and teardown through the real client on packed bundles: scripts with
// strict-mode globals, and script bundles carrying bytecode.
#include "binding/LuaClient.h"

#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "startup/LuaLoader.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/MemoryLoader.h"
#include "support/PackedClient.h"

namespace {

using binding::CallResult;
using testing_support::PackedClient;

// Defines what it needs, then makes every read of an undefined global raise. ShowClickEffect,
// PlayButtonClickAudio, Network and NetworkSocial stay undefined.
const char kStrictMain[] = R"lua(
frames = 0
function InitNecessary() Debug.Log("init-marker") end
function OnApplicationQuit() Debug.Log("quit-marker") end
UpdateBeat:Add(function() frames = frames + 1 end)
setmetatable(_G, { __index = function(_, k) error("undefined global " .. tostring(k), 2) end })
)lua";

// In strict mode even looking up a missing function raises an error. Start-up must catch that for
// each optional name, log it and carry on, instead of stopping at the first.
TEST(LuaClientStrictGlobals, StartUpReportsEachFailedLookUpAndRunsToTheEnd) {
    PackedClient client({{"Main.lua", kStrictMain}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->inited);
    EXPECT_TRUE(client.Log().Contains("init-marker"));
    // Finding all four names shows that a failed look-up does not prevent the later ones.
    for (const char* name : {"ShowClickEffect", "PlayButtonClickAudio", "Network", "NetworkSocial"})
        EXPECT_TRUE(client.Log().Contains(std::string("undefined global ") + name)) << name;
    EXPECT_TRUE(client.Log().Contains("stack traceback:"));
    // The script error must be reported with its own message and not caught as something
    // unidentified.
    EXPECT_FALSE(client.Log().Contains("unknown exception"));
    EXPECT_EQ(host->mTouchEffectFunc, nullptr);

    // The client goes on: frames tick, and calls by name report and return.
    client.Step(3);
    // rawget goes past the strict __index, so a missing counter would read as nil instead of
    // raising. Three steps give exactly three frames, so the beat ran once per step and not during
    // Boot.
    EXPECT_EQ(client.Eval("rawget(_G, 'frames')"), "3");
    client.Log().Clear();
    // The result is Raised, not Missing: reading Undefined already triggers the error, before
    // Function is looked at.
    EXPECT_EQ(host->CallFunction("Undefined.Function", {}), CallResult::Raised);
    EXPECT_TRUE(client.Log().Contains("undefined global Undefined"));
    EXPECT_EQ(lua_gettop(host->State()->L()), 0);
}

TEST(LuaClientStrictGlobals, TeardownRunsToTheEnd) {
    // The first round has a quit handler. In the second, Main defines no functions at all, so the
    // quit call fails as well and teardown must still reach its end.
    for (bool quitDefined : {true, false}) {
        PackedClient client({{"Main.lua", quitDefined ? std::string(kStrictMain)
                                                      : "setmetatable(_G, { __index = function(_, k) "
                                                        "error('undefined global ' .. tostring(k), 2) end })"}});
        ASSERT_TRUE(client.Boot());
        Vaskor::Main* host = Vaskor::Main::Instance();
        // Held across teardown to see it turn null. The second round defines no InitNecessary,
        // which is why the handle is checked before use below.
        binding::LuaCallbackPtr held = host->GetFunction("InitNecessary", /*logMiss=*/false);
        // Drops the start-up messages, some of which name the same tables, so the checks below see
        // only what teardown wrote.
        client.Log().Clear();
        // Called while the client is still in scope, so the host can be inspected after its state
        // is gone.
        host->Destroy();
        EXPECT_FALSE(host->HasState()) << quitDefined;
        EXPECT_EQ(binding::LuaClient::Current(), nullptr) << quitDefined;
        EXPECT_EQ(host->FrameDriver(), nullptr) << quitDefined;
        if (held) {
            EXPECT_TRUE(held->IsNull());
        }
        // The network manager's Unload of both tables was attempted and reported.
        EXPECT_TRUE(client.Log().Contains("looking up Network.Unload")) << quitDefined;
        EXPECT_TRUE(client.Log().Contains("looking up NetworkSocial.Unload")) << quitDefined;
        if (quitDefined)
            EXPECT_EQ(client.Log().Count("quit-marker"), 1u);
        else
            EXPECT_TRUE(client.Log().Contains("undefined global OnApplicationQuit"));
        EXPECT_FALSE(client.Log().Contains("unknown exception")) << quitDefined;
    }
}

// LuaJIT bytecode of a chunk, as string.dump writes it.
std::string Bytecode(const char* source) {
    // A throwaway state compiles the chunk with the same Lua library as the client, so the bytes
    // are refused for being binary and not for a foreign format.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The source is wrapped in long brackets, so it may contain quotes and line breaks but not a
    // closing double bracket.
    std::string chunk = std::string("return string.dump(loadstring([[") + source + "]]))";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0);
    size_t n = 0;
    // The length is asked for because bytecode can contain zero bytes, where a plain C string
    // would end early.
    const char* p = lua_tolstring(L, -1, &n);
    std::string bytes(p, n);
    lua_close(L);
    return bytes;
}

TEST(LuaClientBundles, ABytecodeScriptInABundleIsAClearErrorNamingIt) {
    {
        // As the main script, bytecode makes Boot itself fail. The state still answers Eval, and
        // ran is nil because the chunk never executed.
        PackedClient client({{"Main.lua", Bytecode("function InitNecessary() ran = true end")}});
        EXPECT_FALSE(client.Boot());
        EXPECT_TRUE(client.Log().Contains("Main.lua: binary chunks are not accepted, only Lua source"));
        EXPECT_EQ(client.Eval("ran"), "nil");
    }
    {
        // Reached through require, the same refusal is an ordinary error that the script can
        // catch, so Boot succeeds and the message names the module path.
        PackedClient client({{"Main.lua", "ok, err = pcall(require, 'game.Compiled')"},
                             {"game/Compiled.lua", Bytecode("compiledRan = true")}});
        ASSERT_TRUE(client.Boot());
        EXPECT_EQ(client.Eval("ok"), "false");
        // The last argument makes find search for plain text, so no character is read as a
        // pattern.
        EXPECT_EQ(client.Eval("err:find('game/Compiled: binary chunks are not accepted', 1, true) ~= nil"), "true")
            << client.Eval("err");
        EXPECT_EQ(client.Eval("compiledRan"), "nil");
    }
}

// Every client's state reads through the loader its InitLoader made, never through another client's.
TEST(LuaClientLoaders, TwoClientsInOneProcessReadTheirOwnScripts) {
    engine::EngineScope scope;
    testing_support::MemoryClient* clients[2] = {
        engine::GameObject::Create("first")->AddComponent<testing_support::MemoryClient>(),
        engine::GameObject::Create("second")->AddComponent<testing_support::MemoryClient>(),
    };
    const char* names[2] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        // The state already exists once the component has been added, before any file is in its
        // loader.
        ASSERT_NE(clients[i]->State(), nullptr) << names[i];
        EXPECT_EQ(clients[i]->State()->FileLoader(), clients[i]->Loader()) << names[i];
        // Both clients use the same paths with different contents, so a read through the wrong
        // loader shows up as the other client's name.
        clients[i]->Files().Add("game/Who", std::string("return '") + names[i] + "'");
        clients[i]->Files().Add("Main.lua", std::string("mainFrom = '") + names[i] + "'");
    }
    EXPECT_NE(clients[0]->Loader(), clients[1]->Loader());
    // Reading starts in a second loop, when both clients have their files and a mix-up could give
    // a wrong answer instead of a missing file.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(clients[i]->DoFile("Main.lua")) << names[i];
        lua_State* L = clients[i]->State()->L();
        EXPECT_EQ(testing_support::EvalToString(L, "mainFrom"), names[i]);
        // The dot in the module name becomes a slash, which matches the path game/Who added above.
        EXPECT_EQ(testing_support::EvalToString(L, "require('game.Who')"), names[i]);
    }
}

// The host's state reads from the script bundles through its LuaLoader, even when some other loader
// is made after it started.
TEST(LuaClientLoaders, TheHostKeepsReadingItsBundlesWhenAnotherLoaderIsMade) {
    PackedClient client({{"Main.lua", "function InitNecessary() end"}, {"game/Who.lua", "return 'bundle'"}});
    ASSERT_TRUE(client.Boot());
    Vaskor::Main* host = Vaskor::Main::Instance();
    ASSERT_NE(host, nullptr);
    // Confirms the host uses the bundle-reading loader, so the result below comes from the packed
    // scripts.
    EXPECT_NE(dynamic_cast<Vaskor::LuaLoader*>(host->Loader()), nullptr);
    EXPECT_EQ(host->State()->FileLoader(), host->Loader());

    // Made after Boot and given the same module path, so it would answer if the newest loader took
    // over.
    testing_support::MemoryLoader stray;
    stray.Add("game/Who", "return 'stray'");
    EXPECT_EQ(client.Eval("require('game.Who')"), "bundle");
    // Zero reads means the stray loader was never even asked, not just that its answer was passed
    // over.
    EXPECT_EQ(stray.nReads, 0);
}

} // namespace
