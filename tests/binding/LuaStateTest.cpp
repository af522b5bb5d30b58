/*
 * Exercises a Lua state from C++: starting it from base scripts, running files and modules,
 * calling functions by name, converting values and coping with script errors. The usual case fills
 * an in-memory loader, builds a state on its address, calls Start, runs chunks and reads the
 * outcome back as text through Global. The loader is declared before the state so that it is
 * destroyed after it. Many cases end by requiring an empty Lua stack, which exposes a call that
 * leaves a value behind.
 */
#include "binding/LuaState.h"

#include <gtest/gtest.h>

#include "MemoryClient.h"
#include "binding/LuaClient.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "support/LuaEval.h"
#include "support/MemoryLoader.h"

namespace {

using binding::LuaState;

// Gives the value of a Lua expression as text, so expectations compare strings: the number 5 reads
// as "5" and an unset global as "nil".
std::string Global(LuaState& state, const char* expr) { return testing_support::EvalToString(state.L(), expr); }

TEST(LuaStateStart, RunsBaseScriptsThroughTheLoader) {
    testing_support::MemoryLoader loader;
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    EXPECT_EQ(Global(state, "type(UpdateBeat)"), "table");
    EXPECT_EQ(Global(state, "type(coroutine.wait)"), "function");
    // Adding one to each part gives (2, 3, 4), and the text form prints one decimal. This line
    // thus covers the constructor, the addition and the string conversion together.
    EXPECT_EQ(Global(state, "Vector3.New(1, 2, 3) + Vector3.one"), "(2.0, 3.0, 4.0)");
    EXPECT_EQ(Global(state, "Vector2.New(3, 4):Magnitude()"), "5");
    EXPECT_EQ(Global(state, "Color.New(1, 0, 0).a"), "1");
    EXPECT_GT(state.Vector3Meta(), 0);
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateStart, FailsClearlyWithoutBaseScripts) {
    struct EmptyLoader : binding::LuaFileLoader {
        std::optional<std::string> ReadFile(const std::string&) override { return std::nullopt; }
    } loader;
    engine::LogCapture log;
    LuaState state(&loader);
    EXPECT_FALSE(state.Start());
    EXPECT_TRUE(log.Contains("binding.Init")) << (log.Lines().empty() ? "" : log.Lines()[0].text);
}

TEST(LuaStateRequire, TurnsDotsIntoSlashesAndNamesChunksAfterTheRequest) {
    testing_support::MemoryLoader loader;
    loader.Add("game/util/Maths", "local M = {} function M.where() return debug.getinfo(1, 'S').source end return M");
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    // The leading @ is Lua's mark for a source that is a file name. The rest is the requested name
    // with dots turned to slashes and no extension added.
    EXPECT_EQ(Global(state, "require('game.util.Maths').where()"), "@game/util/Maths");
    // Taken after the first require, so the two further requires below must be answered from Lua's
    // table of loaded modules without another read.
    int reads = loader.nReads;
    EXPECT_EQ(Global(state, "require('game.util.Maths') == require('game.util.Maths')"), "true");
    EXPECT_EQ(loader.nReads, reads) << "a required module is read once";
}

TEST(LuaStateRequire, MissingModulesAndSyntaxErrorsAreScriptErrors) {
    testing_support::MemoryLoader loader;
    loader.Add("bad", "this is not lua");
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    EXPECT_EQ(
        Global(state,
               "select(2, pcall(require, 'nowhere')):find('no script \\'nowhere\\' in the script bundles') ~= nil"),
        "true");
    EXPECT_EQ(Global(state, "select(2, pcall(require, 'bad')):find('error loading module \\'bad\\'') ~= nil"), "true");
    // Files next to the program are never loaded: only the bundle loader searches.
    EXPECT_EQ(Global(state, "#package.loaders"), "2");
}

TEST(LuaStateRequire, TheChunkFilterSeesEveryChunkBeforeCompiling) {
    testing_support::MemoryLoader loader;
    loader.Add("Main.lua", "return 'reversed'");
    LuaState state(&loader);
    int filtered = 0;
    state.SetChunkFilter([&](std::string& bytes) {
        ++filtered;
        // The filter may replace the bytes in place. It changes only an exact match, so the base
        // scripts compile as they were.
        if (bytes == "return 'reversed'") bytes = "marker = 'filtered'";
    });
    ASSERT_TRUE(state.Start());
    // Start has already sent the base scripts through the filter, so the later check counts from
    // here: DoFile must add exactly one.
    int afterBase = filtered;
    EXPECT_GT(afterBase, 0) << "base scripts pass the filter too";
    ASSERT_TRUE(state.DoFile("Main.lua"));
    EXPECT_EQ(filtered, afterBase + 1);
    EXPECT_EQ(Global(state, "marker"), "filtered");
}

TEST(LuaStateDoFile, MissingFilesAreReportedAsNotOpened) {
    testing_support::MemoryLoader loader;
    engine::LogCapture log;
    LuaState state(&loader);
    EXPECT_FALSE(state.DoFile("Main.lua"));
    EXPECT_TRUE(log.Contains("cannot open Main.lua"));
}

// Each state reads through the loader it was given, whichever loaders exist besides it and in
// whatever order they were made.
TEST(LuaStateLoaders, TwoStatesInOneProcessReadTheirOwnScripts) {
    testing_support::MemoryLoader first, second;
    for (auto [loader, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
        loader->Add("Main.lua", std::string("mainFrom = '") + name + "'");
        loader->Add("game/Who", std::string("return '") + name + "'");
    }
    second.Add("game/OnlySecond", "return 'second only'");
    LuaState a(&first);
    LuaState b(&second);
    testing_support::MemoryLoader madeLast; // a newer loader serves neither state
    madeLast.Add("Main.lua", "mainFrom = 'made last'");
    madeLast.Add("game/Who", "return 'made last'");
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    EXPECT_EQ(a.FileLoader(), &first);
    EXPECT_EQ(b.FileLoader(), &second);

    struct Case {
        LuaState* state;
        testing_support::MemoryLoader* loader;
        const char* name;
    };
    for (const Case& c : {Case{&a, &first, "first"}, Case{&b, &second, "second"}}) {
        // Counted after Start, which leaves the base scripts out. Main.lua and game/Who are one
        // read each, hence reads + 2 below.
        int reads = c.loader->nReads;
        ASSERT_TRUE(c.state->DoFile("Main.lua")) << c.name;
        EXPECT_EQ(Global(*c.state, "mainFrom"), c.name);
        EXPECT_EQ(Global(*c.state, "require('game.Who')"), c.name);
        EXPECT_EQ(c.loader->nReads, reads + 2) << c.name;
        EXPECT_EQ(lua_gettop(c.state->L()), 0) << c.name;
    }
    EXPECT_EQ(madeLast.nReads, 0);
    // A module only the other loader has is not found, and says so.
    EXPECT_EQ(Global(b, "require('game.OnlySecond')"), "second only");
    EXPECT_EQ(Global(a, "select(2, pcall(require, 'game.OnlySecond')):find('no script', 1, true) ~= nil"), "true");

    // A state given no loader finds no file, even with loaders about.
    const int readsBefore = first.nReads + second.nReads + madeLast.nReads;
    engine::LogCapture log;
    LuaState none;
    EXPECT_FALSE(none.DoFile("Main.lua"));
    EXPECT_TRUE(log.Contains("cannot open Main.lua"));
    EXPECT_FALSE(none.Start());
    EXPECT_EQ(first.nReads + second.nReads + madeLast.nReads, readsBefore);
}

// The common strict-mode globals: reading an undefined global raises.
const char kStrictGlobals[] =
    "setmetatable(_G, { __index = function(_, k) error('undefined global ' .. tostring(k), 2) end })";

TEST(LuaStateStrictGlobals, LookUpsByNameRunProtectedAndReportWithATraceback) {
    testing_support::MemoryLoader loader;
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    ASSERT_TRUE(state.DoString("Network = { OnSocket = function(code) last = code end }"));
    ASSERT_TRUE(state.DoString(kStrictGlobals));
    engine::LogCapture log;
    using binding::CallResult;
    // All three names fail at their first part, so each raises the same error about Undefined
    // however many fields follow.
    for (const char* name : {"Undefined", "Undefined.f", "Undefined.f.g"}) {
        log.Clear();
        EXPECT_EQ(state.CallFunction(name, {}), CallResult::Raised) << name;
        EXPECT_EQ(state.GetFunction(name), nullptr) << name;
        // A failed lookup still pushes a nil, so the caller has one value to pop even then.
        EXPECT_FALSE(state.PushPath(name)) << name;
        EXPECT_TRUE(lua_isnil(state.L(), -1)) << name;
        lua_pop(state.L(), 1);
        // One message and one traceback from each of the three calls above; clearing the log per
        // name keeps the count at 3.
        EXPECT_EQ(log.Count("undefined global Undefined"), 3u) << name;
        EXPECT_EQ(log.Count("stack traceback:"), 3u) << name;
        EXPECT_EQ(lua_gettop(state.L()), 0) << name;
    }
    // Defined names are unaffected, and a field missing from a table is a plain miss.
    binding::ScriptValue code[] = {int64_t(191)};
    EXPECT_EQ(state.CallFunction("Network.OnSocket", code), CallResult::Ok);
    EXPECT_EQ(Global(state, "rawget(_G, 'last')"), "191");
    log.Clear();
    // Network is a plain table without a metatable, so the absent field reads as nil and raises
    // nothing. That is why the answer is Missing and not Raised.
    EXPECT_EQ(state.CallFunction("Network.Nope", {}), CallResult::Missing);
    EXPECT_TRUE(log.Contains("Lua function Network.Nope does not exist"));
    EXPECT_NE(state.GetFunction("Network.OnSocket"), nullptr);
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateCollect, AFinalizerThatRaisesIsReportedNotThrown) {
    LuaState state;
    // In Lua 5.1 a __gc handler runs for userdata but not for tables, so newproxy(true) supplies a
    // userdata with its own metatable. Setting p to nil drops the only reference to it.
    ASSERT_TRUE(state.DoString(
        "local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer failed on purpose') end p = nil"));
    engine::LogCapture log;
    state.Collect();
    state.Collect();
    EXPECT_TRUE(log.Contains("finalizer failed on purpose"));
    EXPECT_EQ(Global(state, "1 + 1"), "2") << "the state is still usable";
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

// Results of script callbacks: only the value types' own tables become client values.
TEST(LuaStateValues, OnlyValueTypesConvertAndOtherTablesComeBackAsTheSameTable) {
    testing_support::MemoryLoader loader;
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    // lookalike has the fields of a vector but not the metatable of Vector2. The function results
    // reads plain as a global and not as an upvalue, so clearing the global later really lets go
    // of the table.
    ASSERT_TRUE(state.DoString(R"(
        plain = { name = "x", 1, 2 }
        lookalike = { x = 3, y = 4 }
        function results() return plain, lookalike, Vector2.New(1, 2), Vector3.New(1, 2, 3), Color.New(0.5, 0, 1) end
        function echo(...) echoed = { n = select('#', ...), ... } end
    )"));
    std::vector<binding::ScriptValue> results;
    // Asks for five results, which land in the vector in return order.
    ASSERT_TRUE(state.GetFunction("results")->Invoke({}, &results, 5));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<binding::ScriptRef>(results[0])) << "a plain table is no vector";
    EXPECT_TRUE(std::holds_alternative<binding::ScriptRef>(results[1])) << "x and y alone make no vector";
    ASSERT_TRUE(std::holds_alternative<engine::Vector2>(results[2]));
    EXPECT_EQ(std::get<engine::Vector2>(results[2]).y, 2.0f);
    ASSERT_TRUE(std::holds_alternative<engine::Vector3>(results[3]));
    EXPECT_EQ(std::get<engine::Vector3>(results[3]).z, 3.0f);
    ASSERT_TRUE(std::holds_alternative<engine::Color>(results[4]));
    EXPECT_EQ(std::get<engine::Color>(results[4]).r, 0.5f);
    EXPECT_EQ(std::get<engine::Color>(results[4]).a, 1.0f);

    // Handed back to the scripts, the references are the same tables.
    EXPECT_EQ(state.CallFunction("echo", results), binding::CallResult::Ok);
    EXPECT_EQ(Global(state, "echoed.n == 5 and rawequal(echoed[1], plain) and rawequal(echoed[2], lookalike)"), "true");
    EXPECT_EQ(Global(state, "echoed[1].name .. echoed[1][2]"), "x2");
    EXPECT_EQ(Global(state, "getmetatable(echoed[3]) == Vector2 and getmetatable(echoed[4]) == Vector3"), "true");

    // A kept reference holds its table alive; dropping it lets the table go.
    ASSERT_TRUE(state.DoString("weak = setmetatable({ plain }, { __mode = 'v' }) plain = nil echoed = nil"));
    // The weak table does not keep its value, and both globals are nil by now, so only the
    // reference in results can hold the table through this collection.
    state.Collect();
    EXPECT_EQ(Global(state, "weak[1] ~= nil"), "true");
    // Destroying the references gives up the last hold, so the next collection empties the weak
    // slot.
    results.clear();
    state.Collect();
    EXPECT_EQ(Global(state, "weak[1] == nil"), "true");
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateValues, AReferenceOutlivingItsStatePushesNil) {
    // Declared before both states and therefore destroyed after both, so releasing it must also
    // work once its state has closed.
    binding::ScriptValue kept;
    {
        LuaState state;
        // The third argument asks for one result to stay on the stack. ToValue reads it without
        // removing it, so a pop follows.
        ASSERT_TRUE(state.DoString("return {}", "=t", 1));
        kept = state.ToValue(-1);
        lua_pop(state.L(), 1);
    }
    ASSERT_TRUE(std::holds_alternative<binding::ScriptRef>(kept));
    LuaState other;
    other.Push(kept);
    EXPECT_TRUE(lua_isnil(other.L(), -1));
}

// Glue called inside a coroutine pushes its results on the coroutine's stack, not the main one.
TEST(LuaStateThreads, RegisteredCallsInsideACoroutineAnswerOnItsStack) {
    engine::EngineScope scope;
    engine::GameObject* host = engine::GameObject::Create("host");
    auto* client = host->AddComponent<testing_support::MemoryClient>();
    LuaState& state = *client->State();
    // The results go into globals because a coroutine's locals cannot be read from outside it.
    // resume catches errors, so ok is checked before the other values. rawequal asks for the very
    // same Lua value when the object is found again by name.
    ASSERT_TRUE(state.DoString(R"(
        co = coroutine.create(function()
          local go = GameObject.New('inside')
          name = tostring(go)
          pos = tostring(go.transform.localPosition)
          same = rawequal(go, GameObject.Find('inside'))
        end)
        ok, err = coroutine.resume(co)
    )"));
    EXPECT_EQ(Global(state, "ok"), "true") << Global(state, "err");
    EXPECT_EQ(Global(state, "name"), "inside (GameObject)");
    EXPECT_EQ(Global(state, "pos"), "(0.0, 0.0, 0.0)");
    EXPECT_EQ(Global(state, "same"), "true");
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateThreads, RequireInsideACoroutineLoadsOnItsStack) {
    testing_support::MemoryLoader loader;
    loader.Add("mod", "return { answer = 42 }");
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    // resume returns true and then the function's result. A module left on the main stack would
    // show as a wrong v or as a leftover value in the final stack check.
    ASSERT_TRUE(
        state.DoString("ok, v = coroutine.resume(coroutine.create(function() return require('mod').answer end))"));
    EXPECT_EQ(Global(state, "tostring(ok) .. ' ' .. tostring(v)"), "true 42");
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

// Bytecode is never loaded: LuaJIT does not verify it, and a damaged one reads out of bounds.
TEST(LuaStateChunks, BinaryChunksAreRefusedNamingTheScript) {
    std::string bytecode;
    {
        // This state exists only to produce the bytes. They are copied before it closes, because
        // the pointer from lua_tolstring belongs to its string, and the length comes from the call
        // since bytecode may contain zero bytes.
        LuaState maker;
        ASSERT_TRUE(maker.DoString("return string.dump(function() ran = true end)", "=dump", 1));
        size_t n = 0;
        const char* p = lua_tolstring(maker.L(), -1, &n);
        bytecode.assign(p, n);
    }
    ASSERT_EQ(bytecode[0], '\x1b');
    std::string damaged = bytecode;
    // Half of the real chunk followed by 64 bytes of 0xff still starts like bytecode, so it has to
    // be refused by its beginning, before the rest is decoded.
    damaged.resize(damaged.size() / 2);
    damaged += std::string(64, '\xff');

    testing_support::MemoryLoader loader;
    loader.Add("Main.lua", bytecode);
    loader.Add("Damaged.lua", damaged);
    loader.Add("compiled", bytecode);
    LuaState state(&loader);
    ASSERT_TRUE(state.Start());
    engine::LogCapture log;
    EXPECT_FALSE(state.DoFile("Main.lua"));
    EXPECT_TRUE(log.Contains("Main.lua: binary chunks are not accepted"))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_FALSE(state.DoFile("Damaged.lua"));
    EXPECT_TRUE(log.Contains("Damaged.lua: binary chunks are not accepted"));
    EXPECT_EQ(
        Global(
            state,
            "select(2, pcall(require, 'compiled')):find('compiled: binary chunks are not accepted', 1, true) ~= nil"),
        "true");
    // Each dumped function would set ran to true, so nil shows that none of them was executed.
    EXPECT_EQ(Global(state, "ran"), "nil");
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

} // namespace
