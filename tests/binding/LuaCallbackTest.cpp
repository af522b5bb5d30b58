/*
 * Checks how C++ holds and calls Lua functions through handles, and how calls by dotted name
 * behave. The fixture's Lua helper builds functions that write their arguments to a global list,
 * and a weak table shows which of them are still alive. Tests take a handle, call, release or drop
 * it, then read the list, the log and the stack height back from the same state. The harder cases
 * release a handle in the middle of its own call or keep it after its state has closed.
 */
#include "binding/LuaCallback.h"

#include <gtest/gtest.h>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "engine/core/Log.h"

namespace {

using binding::CallResult;
using binding::LuaCallbackPtr;
using binding::LuaState;

// Number of live functions tagged by the chunks below: a weak-keyed table tells whether the Lua
// function behind a handle has been freed.
int LiveTagged(LuaState& state) {
    // Two passes are needed for a sure count: in Lua, what a finalized userdata refers to survives
    // the cycle that finalizes it and goes in the next.
    state.Collect();
    state.Collect();
    state.DoString("local n = 0 for _ in pairs(tagged) do n = n + 1 end return n", "=count", 1);
    int n = static_cast<int>(lua_tonumber(state.L(), -1));
    lua_pop(state.L(), 1);
    return n;
}

class LuaCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table's keys are weak, so tagging a function does not keep it alive. select('#',
        // ...) counts nil arguments too, which the length of a packed table would not do reliably.
        ASSERT_TRUE(state.DoString(R"(
            tagged = setmetatable({}, { __mode = "k" })
            calls = {}
            function make(name)
              local f = function(...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
                calls[#calls + 1] = name .. ":" .. table.concat(parts, ",")
              end
              tagged[f] = true
              return f
            end
        )"));
    }

    // Once the stack slot is popped, the handle is the only strong reference to the new function,
    // because make() stores it just in the weak table. The release tests depend on that.
    LuaCallbackPtr Make(const std::string& name) {
        state.DoString("return make('" + name + "')", "=make", 1);
        LuaCallbackPtr callback = state.MakeCallback(-1, name);
        lua_pop(state.L(), 1);
        return callback;
    }

    // Gives the recorded calls in order, joined by semicolons, or an empty string when there were
    // none. The text is copied before the pop, since Lua owns the characters and may free them
    // afterwards.
    std::string Calls() {
        state.DoString("return table.concat(calls, ';')", "=calls", 1);
        std::string s = lua_tostring(state.L(), -1);
        lua_pop(state.L(), 1);
        return s;
    }

    LuaState state;
};

TEST_F(LuaCallbackTest, CallsWithEachArgumentKind) {
    LuaCallbackPtr f = Make("f");
    ASSERT_TRUE(f && !f->IsNull());
    EXPECT_TRUE(f->Call(1, 2.5, true, "text", std::string("s")));
    EXPECT_EQ(Calls(), "f:1,2.5,true,text,s");
}

TEST_F(LuaCallbackTest, ReleasedHandlesAreNullNeverCalledAndFreeTheirFunction) {
    LuaCallbackPtr f = Make("f");
    // The handle alone keeps the function alive through the collections.
    EXPECT_EQ(LiveTagged(state), 1);
    f->Release();
    EXPECT_TRUE(f->IsNull());
    EXPECT_FALSE(f->Call(1));
    f->Release(); // twice is harmless
    EXPECT_EQ(Calls(), "");
    // Zero shows that Release gave up the reference itself and did not just mark the handle as
    // null.
    EXPECT_EQ(LiveTagged(state), 0);
}

TEST_F(LuaCallbackTest, AHandleReleasedWhileRunningIsFreedWhenItReturns) {
    LuaCallbackPtr self;
    // The closure receives the address of the local, not its value, so the handle can be assigned
    // later, once the script function that calls releaseMe exists.
    lua_pushlightuserdata(state.L(), &self);
    lua_pushcclosure(
        state.L(),
        [](lua_State* L) -> int {
            auto* held = static_cast<LuaCallbackPtr*>(lua_touserdata(L, lua_upvalueindex(1)));
            (*held)->Release();
            // Reports the state right after Release, while the Lua function is still on the call
            // stack: the handle must already read as null.
            lua_pushboolean(L, (*held)->IsNull());
            return 1;
        },
        1);
    lua_setglobal(state.L(), "releaseMe");
    ASSERT_TRUE(state.DoString(R"(
        function selfReleasing()
          local nullNow = releaseMe()
          calls[#calls + 1] = "still running, null=" .. tostring(nullNow)
        end
        tagged[selfReleasing] = true
    )"));
    self = state.GetFunction("selfReleasing");
    // With the global gone and the table weak, the handle is the last strong reference, so the
    // release inside the call is what lets the function be freed.
    ASSERT_TRUE(state.DoString("selfReleasing = nil"));
    EXPECT_TRUE(self->Call());
    EXPECT_EQ(Calls(), "still running, null=true");
    EXPECT_TRUE(self->IsNull());
    EXPECT_EQ(LiveTagged(state), 0);
}

TEST_F(LuaCallbackTest, HolderDroppingTheLastReferenceDuringTheCallIsSafe) {
    auto holder = std::make_shared<LuaCallbackPtr>();
    lua_pushlightuserdata(state.L(), holder.get());
    lua_pushcclosure(
        state.L(),
        [](lua_State* L) -> int {
            // Destroys the only shared reference while Call is still running on that object.
            static_cast<LuaCallbackPtr*>(lua_touserdata(L, lua_upvalueindex(1)))->reset();
            return 0;
        },
        1);
    lua_setglobal(state.L(), "dropMe");
    ASSERT_TRUE(state.DoString("function dropping() dropMe(); calls[#calls + 1] = 'after drop' end"));
    *holder = state.GetFunction("dropping");
    // A raw pointer adds no reference. Calling through a copied shared pointer would keep the
    // handle alive and the test would prove nothing.
    binding::LuaCallback* raw = holder->get();
    EXPECT_TRUE(raw->Call());
    EXPECT_EQ(holder->get(), nullptr);
    EXPECT_EQ(Calls(), "after drop");
}

TEST_F(LuaCallbackTest, ErrorsAreReportedWithTracebackAndTheCallerGoesOn) {
    engine::LogCapture log;
    // The leading @ tells Lua that the chunk name is a file name, so messages start with
    // scripts/broken.lua:1: and not with a quoted piece of source.
    ASSERT_TRUE(state.DoString("function broken() local t = nil; return t.x end", "@scripts/broken.lua"));
    LuaCallbackPtr f = state.GetFunction("broken");
    EXPECT_FALSE(f->Call());
    // Message and traceback arrive as one log entry, not one per line.
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0].text;
    EXPECT_NE(line.find("scripts/broken.lua:1:"), std::string::npos) << line;
    EXPECT_NE(line.find("stack traceback:"), std::string::npos) << line;
    EXPECT_EQ(lua_gettop(state.L()), 0);
    EXPECT_TRUE(Make("g")->Call(3));
    EXPECT_EQ(Calls(), "g:3");
}

TEST_F(LuaCallbackTest, ResultsAreCollected) {
    ASSERT_TRUE(state.DoString("function pair(a) return a * 2, 'x' end"));
    std::vector<binding::ScriptValue> results;
    binding::ScriptValue arg = int64_t(21);
    // Three results are asked for and pair returns two, so the last one is filled with Nil.
    ASSERT_TRUE(state.GetFunction("pair")->Invoke({&arg, 1}, &results, 3));
    ASSERT_EQ(results.size(), 3u);
    // std::get throws on another alternative, so this also checks that a whole number, 21 * 2,
    // comes back as an integer and not as a double.
    EXPECT_EQ(std::get<int64_t>(results[0]), 42);
    EXPECT_EQ(std::get<std::string>(results[1]), "x");
    EXPECT_TRUE(std::holds_alternative<binding::Nil>(results[2]));
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

// The handle is declared outside the block so that it outlives the state. After that, IsNull, Call
// and Release must all work without reaching into the closed state.
TEST(LuaCallbackLifetime, HandlesTurnNullWhenTheirStateCloses) {
    LuaCallbackPtr f;
    {
        LuaState state;
        state.DoString("function f() end");
        f = state.GetFunction("f");
        ASSERT_FALSE(f->IsNull());
    }
    EXPECT_TRUE(f->IsNull());
    EXPECT_FALSE(f->Call());
    f->Release();
}

TEST(CallByName, DottedPathsAndMisses) {
    LuaState state;
    engine::LogCapture log;
    ASSERT_TRUE(state.DoString("Network = { OnSocket = function(code, n) last = code + n end }"));
    binding::ScriptValue args[] = {int64_t(194), int64_t(1)};
    EXPECT_EQ(state.CallFunction("Network.OnSocket", args), CallResult::Ok);
    state.DoString("return last", "=last", 1);
    EXPECT_EQ(lua_tonumber(state.L(), -1), 195);
    lua_pop(state.L(), 1);

    // Four kinds of miss: no such global, no such field in a real table, several steps below a
    // missing global, and a step into a number, as last holds 195 by now.
    for (const char* missing : {"Nope", "Network.Nope", "Nope.Deeper.Still", "last.x"}) {
        log.Clear();
        EXPECT_EQ(state.CallFunction(missing, {}), CallResult::Missing);
        EXPECT_EQ(state.GetFunction(missing), nullptr);
        // Two entries per name, one from CallFunction and one from GetFunction; the Clear above
        // restarts the count for each name.
        EXPECT_EQ(log.Count(std::string("Lua function ") + missing + " does not exist"), 2u) << missing;
    }
    // More arguments than the Lua stack can take are refused, not pushed past its end.
    ASSERT_TRUE(state.DoString("function count(...) counted = select('#', ...) end"));
    std::vector<binding::ScriptValue> many(2'000'000, binding::ScriptValue(int64_t(1)));
    log.Clear();
    // The function exists, so the refusal counts as Raised and not as Missing.
    EXPECT_EQ(state.CallFunction("count", many), CallResult::Raised);
    EXPECT_TRUE(log.Contains("too many arguments"));
    EXPECT_FALSE(state.GetFunction("count")->Invoke(many, nullptr, 0));
    // 500 is far above the 20 free slots Lua guarantees a C function, so the call has to grow the
    // stack and still pass everything.
    many.resize(500);
    EXPECT_EQ(state.CallFunction("count", many), CallResult::Ok);
    state.DoString("return counted", "=counted", 1);
    EXPECT_EQ(lua_tonumber(state.L(), -1), 500);
    lua_pop(state.L(), 1);

    log.Clear();
    EXPECT_EQ(state.CallFunction("Nope", {}, /*logMiss=*/false), CallResult::Missing);
    EXPECT_TRUE(log.Lines().empty());
    // Misses, refusals and good calls must all leave the stack as they found it.
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

} // namespace
