// The two call paths of registered operations: the same calls, run on a state with the fast path
// (FFI thunks) and on one without it (lua_CFunctions), interpreted and compiled, give the same results
// and the same error messages. Thunks never call into Lua: such calls are refused or deferred.
#include "binding/FastCall.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "MemoryClient.h"
#include "binding/LuaCallback.h"
#include "binding/LuaClass.h"
#include "binding/LuaClient.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "support/LuaEval.h"

namespace {

using binding::LuaClass;
using binding::LuaState;

// A plain class held by shared_ptr, not an engine object: it covers the self and argument checks
// for handles of that other kind.
class Tag {
public:
    std::string mName = "tag";
    std::string Rename(std::string name) {
        if (name.empty()) throw std::runtime_error("a tag needs a name");
        // Returns the old name and keeps the new one, so t:Rename('long name') .. t:Length() gives
        // "tag9": "tag" comes back and the new name has 9 characters.
        return std::exchange(mName, std::move(name));
    }
    int Length() const { return int(mName.size()); }
};
std::shared_ptr<Tag> NewTag() { return std::make_shared<Tag>(); }

// A component with the shapes the client's classes use: overloads, optional trailing arguments,
// strings, booleans, handles in and out, properties, statics, and an operation that throws.
class Gauge : public engine::Component {
public:
    const char* TypeName() const override { return "Test.Gauge"; }
    double mTotal = 0;
    int mCount = 0;
    binding::LuaCallbackPtr mFunc;

    // Adds to a running total, so a result depends on the calls before it. Starting from 1, Add(1,
    // 2) gives 4, and again gives 7; a call made twice or skipped on one path shows up in the
    // result.
    double Add(double a, double b) { return mTotal += a + b; }
    double Scale(double by) { return mTotal *= by; }
    // The overload partner of Scale, told apart by its arguments. It leaves mTotal alone and cuts
    // the product to an int: with a total of 1, ('u', 2) gives "u2".
    std::string ScaleUnit(std::string unit, double by) { return unit + std::to_string(int(mTotal * by)); }
    // The defaults make missing arguments visible: no arguments give "#-1", and a lone '>' gives
    // ">-1".
    std::string Label(std::optional<std::string> prefix, std::optional<int> count) const {
        return prefix.value_or("#") + std::to_string(count.value_or(-1));
    }
    bool Toggle(bool on) { return !on; }
    const char* Maybe(bool give) const { return give ? "given" : nullptr; }
    Gauge* Pick(Gauge* other) { return other; }
    // An empty optional gives this object, while one holding a null pointer gives null, so the
    // result shows how the binding passed a missing argument.
    Gauge* PickOr(std::optional<Gauge*> other) { return other ? *other : this; }
    engine::GameObject* Owner() { return gameObject(); }
    std::string TagName(Tag* tag) { return tag ? tag->mName : "none"; }
    void Fail(std::string message) { throw std::runtime_error(message); }
    double GetTotal() const { return mTotal; }
    void SetTotal(double v) { mTotal = v; }
    int GetCount() const { return mCount; }
    void SetCount(int v) { mCount = v; }
    void SetFunc(binding::LuaCallbackPtr func) { mFunc = std::move(func); }
    // Gives 1 only if a function is set and its call succeeds. This is the operation that enters
    // Lua from C++, registered below once as Fire and once as FireSafe.
    int Fire() { return mFunc && mFunc->Call() ? 1 : 0; }
    void Drop() { binding::ReleaseCallback(mFunc); }

    // Shared by both Lua states, like the Gauge objects themselves, so a case that reads it has to
    // set it first.
    static int sCounter;
    static int Twice(int v) { return 2 * v; }
    static std::string Join(std::string a, std::string b) { return a + b; }
    static std::string JoinThree(std::string a, std::string b, std::string c) { return a + b + c; }
    static int GetCounter() { return sCounter; }
    static void SetCounter(int v) { sCounter = v; }
    // Needs a live LuaClient, since Current() is dereferenced unchecked. The two bare states of
    // FastCallTest have none, so Collect is called only in a test that creates a client.
    static void Collect() { binding::LuaClient::Current()->LuaGC(); }
};
int Gauge::sCounter = 0;

// Called alike for both states, so a difference in behavior comes from the call path and not from
// the registration. Where two functions share a name, the one whose parameters fit the arguments
// is chosen.
void Register(LuaState& state) {
    LuaClass<engine::Object>(state, "Object");
    LuaClass<engine::Component>(state, "Component").Base<engine::Object>();
    LuaClass<Tag>(state, "Test.Tag").New<&NewTag>().Method<&Tag::Rename>("Rename").Method<&Tag::Length>("Length");
    LuaClass<Gauge>(state, "Test.Gauge")
        .Base<engine::Component>()
        .Method<&Gauge::Add>("Add")
        .Method<&Gauge::Scale, &Gauge::ScaleUnit>("Scale")
        .Method<&Gauge::Label>("Label")
        .Method<&Gauge::Toggle>("Toggle")
        .Method<&Gauge::Maybe>("Maybe")
        .Method<&Gauge::Pick>("Pick")
        .Method<&Gauge::PickOr>("PickOr")
        .Method<&Gauge::Owner>("Owner")
        .Method<&Gauge::TagName>("TagName")
        .Method<&Gauge::Fail>("Fail")
        .Method<&Gauge::SetFunc>("SetFunc")
        .Method<&Gauge::Fire>("Fire")
        .Method<&Gauge::Fire>("FireSafe", binding::kMayCallLua)
        .Method<&Gauge::Drop>("Drop")
        .Property<&Gauge::GetTotal, &Gauge::SetTotal>("total")
        .Property<&Gauge::GetCount, &Gauge::SetCount>("count")
        .Static<&Gauge::Twice>("Twice")
        .Static<&Gauge::Join, &Gauge::JoinThree>("Join")
        .Static<&Gauge::Collect>("Collect")
        .StaticProperty<&Gauge::GetCounter, &Gauge::SetCounter>("counter")
        .Constant("Answer", 42);
}

// Every case runs as written, and again 200 times in a loop so that it runs compiled too.
const char* const kCases[] = {
    // results
    "return g:Add(1, 2)",
    "return g:Add('3', 4)",
    "return g:Add(2^53, 1)",
    "return g:Scale(2)",
    "return g:Scale('u', 2)",
    "return g:Label()",
    "return g:Label('>')",
    "return g:Label(nil, 3)",
    "return g:Label('>', 2)",
    "return g:Label('>', '7')",
    "return g:Toggle(true)",
    "return tostring(g:Maybe(false))",
    "return g:Maybe(true)",
    "return g:Pick(nil) == nil",
    "return rawequal(g:Pick(g2), g2)",
    "return g:Pick(dead) == nil",
    "return rawequal(g:PickOr(), g) and rawequal(g:PickOr(nil), g)",
    "return rawequal(g:Owner(), g:Owner())",
    "return g:TagName(Test.Tag.New())",
    "return g:TagName(nil)",
    "g.total = 5; return g.total",
    "g.count = 7; return g.count + 1",
    "return Test.Gauge.Twice(21)",
    "return Test.Gauge.Twice('21')",
    "return Test.Gauge.Join('a', 'b')",
    "return Test.Gauge.Join('a', 'b', 'c')",
    "Test.Gauge.counter = 3; return Test.Gauge.counter",
    "return Test.Gauge.Answer",
    "return coroutine.wrap(function() return g:Add(1, 1) end)()",
    "return g2.Add(g2, 0, 0)",
    // plain classes as self
    "local t = Test.Tag.New() return t:Rename('long name') .. t:Length()",
    "local t = Test.Tag.New() t:Rename('')",
    "Test.Tag.New():Rename()",
    "Test.Tag.New():Rename(5)",
    "Test.Tag.Rename(g, 'x')",
    "Test.Tag.Length({})",
    // a result used after the next call has written its own
    "local s = 0 for i = 1, 100 do local a, b, c = Test.Gauge.Twice(1), Test.Gauge.Twice(i), Test.Gauge.Twice(3) "
    "s = s + b end return s",
    "local s = 0 for i = 1, 100 do local a, b, c = g:Add(0, 1), g:Scale(1), g:Add(0, 0) s = s + b end return s",
    // calls that fit no form
    "g:Add()",
    "g:Add(1)",
    "g:Add(1, 2, 3)",
    "g:Add(1, nil)",
    "g:Add({}, 1)",
    "g:Add(true, 1)",
    "g:Add('x', 1)",
    "Test.Gauge.Add(1, 2, 3)",
    "Test.Gauge.Add({}, 2, 3)",
    "Test.Gauge.Add(Test.Tag.New(), 2, 3)",
    "Test.Gauge.Add(io.stdout, 2, 3)",
    "g:Scale()",
    "g:Scale('x')",
    "g:Scale(1, 2)",
    "g:Label(5)",
    "g:Label('a', 'b')",
    "g:Label('a', 2^40)",
    "g:Label('a', 1, 2)",
    "g:Toggle(1)",
    "g:Toggle()",
    "g:Pick(5)",
    "g:Pick(io.stdout)",
    "g:Pick(Test.Tag.New())",
    "g:TagName(g)",
    "Test.Gauge.Twice(1e20)",
    "Test.Gauge.Twice(0/0)",
    "Test.Gauge.Twice(2^31)",
    "Test.Gauge.Twice('x')",
    "Test.Gauge.Twice()",
    "Test.Gauge.Join('a')",
    "Test.Gauge.Join('a', 1)",
    "g.total = 'x'",
    "g.count = 2^40",
    "g.nosuch = 1",
    "Test.Gauge.counter = 'x'",
    "Test.Gauge.Answer = 1",
    // destroyed objects: the object is checked after the count and before the arguments
    "dead:Add(1, 2)",
    "dead:Add()",
    "dead:Add('x', 1)",
    "dead:Add({}, 1)",
    "dead:Scale('u', 1)",
    "return dead.total",
    "dead.total = 1",
    "dead:Fail('boom')",
    // exceptions
    "g:Fail('boom')",
    "g:Fail('')",
    "g:Fail(string.rep('x', 2000))",
    "g:Fail('a\\0b')",
};

// Holds two states with the same classes and the same globals: fast takes the thunk path where it
// can, slow uses lua_CFunctions throughout. g, g2 and dead name the same C++ objects in both, so
// each run has to reset what it compares.
class FastCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched off before Register(), so that no operation of this state is registered with a
        // thunk.
        slow.SetFastCalls(false);
        Register(fast);
        Register(slow);
        auto* go = engine::GameObject::Create("gauge");
        gauge = go->AddComponent<Gauge>();
        other = engine::GameObject::Create("other")->AddComponent<Gauge>();
        auto* doomed = engine::GameObject::Create("doomed")->AddComponent<Gauge>();
        for (LuaState* state : {&fast, &slow}) {
            state->PushObject(gauge, &binding::ClassOf<Gauge>());
            lua_setglobal(state->L(), "g");
            state->PushObject(other, &binding::ClassOf<Gauge>());
            lua_setglobal(state->L(), "g2");
            state->PushObject(doomed, &binding::ClassOf<Gauge>());
            lua_setglobal(state->L(), "dead");
        }
        // Destroyed only after both states have been given a handle to it: dead must be a handle
        // whose object has gone, not nil.
        engine::Object::DestroyImmediate(doomed);
    }

    // Resets the total to 1 so that a chunk gives the same answer whichever state ran before. The
    // other members keep their values, so a chunk that reads count assigns it first.
    std::string Run(LuaState& state, const std::string& chunk) {
        gauge->mTotal = 1;
        return testing_support::RunToString(state.L(), chunk);
    }
    // Loads the chunk once and calls it 200 times, enough for LuaJIT to compile the loop. The
    // total is reset before the loop and not inside it, so g:Add(1, 2) ends at 1 + 200 * 3 = 601.
    // An error is caught per round and turned into the "error: " text that Run() gives, and the
    // last round's text is returned.
    std::string RunLooped(LuaState& state, const std::string& chunk) {
        gauge->mTotal = 1;
        std::string looped = "local f = assert(loadstring(" + Quote(chunk) +
                             ")) local r for i = 1, 200 do local ok, v = pcall(f) "
                             "r = ok and tostring(v) or ('error: ' .. tostring(v)) end return r";
        return testing_support::RunToString(state.L(), looped);
    }
    // Escapes quotes and backslashes, since the chunk passes through one more level of Lua
    // parsing: the two characters \0 must reach loadstring as they are and become a zero byte only
    // there. Line breaks are not escaped, so chunks have to stay on one line.
    static std::string Quote(const std::string& s) {
        std::string q = "\"";
        for (char c : s) q += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return q + "\"";
    }
    // debug.getinfo reports "C" for a lua_CFunction and "Lua" for a function written in Lua, which
    // is what wraps a thunk. This tells which path an operation took without calling it.
    std::string What(LuaState& state, const std::string& expression) {
        return testing_support::EvalToString(state.L(), "debug.getinfo(" + expression + ").what");
    }

    // Declared before the states, so it is destroyed after them and the engine objects outlast the
    // handles that Lua holds.
    engine::EngineScope scope;
    LuaState fast;
    LuaState slow;
    Gauge* gauge = nullptr;
    Gauge* other = nullptr;
};

TEST_F(FastCallTest, EligibleOperationsTakeTheFastPathAndTheRestKeepLuaCFunctions) {
    // Properties have no function of their own to name, so their accessors are fetched from the
    // __getters and __setters tables of the metatable.
    for (const char* op : {"Test.Gauge.Add", "Test.Gauge.Scale", "Test.Gauge.Pick", "Test.Gauge.Twice",
                           "Test.Gauge.Join", "Test.Tag.Rename", "getmetatable(g).__getters.total",
                           "getmetatable(g).__setters.count", "getmetatable(Test.Gauge).__getters.counter"}) {
        EXPECT_EQ(What(fast, op), "Lua") << op;
        EXPECT_EQ(What(slow, op), "C") << op;
    }
    // A callback parameter, an opted-out operation and a constructor stay on the other path.
    for (const char* op : {"Test.Gauge.SetFunc", "Test.Gauge.FireSafe", "Test.Tag.New"})
        EXPECT_EQ(What(fast, op), "C") << op;
}

TEST_F(FastCallTest, BothPathsGiveTheSameResultsAndMessagesInterpretedAndCompiled) {
    // The JIT switch belongs to a state, so it is set in both. With it off, the looped runs check
    // the interpreter again over many calls.
    for (bool jitOn : {true, false}) {
        for (LuaState* state : {&fast, &slow})
            ASSERT_TRUE(state->DoString(jitOn ? "jit.on()" : "jit.off()")) << "the JIT library is open";
        for (const char* chunk : kCases) {
            // The lua_CFunction path is the reference; the test does not say what the right answer
            // is, just that both paths agree on it.
            const std::string expected = Run(slow, chunk);
            EXPECT_EQ(Run(fast, chunk), expected) << chunk << (jitOn ? "" : " (JIT off)");
            // The two arguments may be evaluated in either order. That does no harm, because each
            // RunLooped() starts by resetting the total.
            EXPECT_EQ(RunLooped(fast, chunk), RunLooped(slow, chunk)) << chunk << (jitOn ? "" : " (JIT off)");
        }
    }
    // A call that left a value on the Lua stack, above all one that failed, would show here after
    // the whole list has run.
    EXPECT_EQ(lua_gettop(fast.L()), 0);
}

// Spells out the texts, which the comparison above cannot do: if both paths changed their wording
// together, it would still pass. dead:Add('x', 1) reports the destroyed object and not the bad
// argument, as the object is checked first. The message 'a\0b' ends at its zero byte.
TEST_F(FastCallTest, MessagesAreTheSharedOnes) {
    struct Case {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"g:Add(1)", "error: invalid arguments to method: Test.Gauge.Add"},
        {"Test.Gauge.Twice(2^31)", "error: invalid arguments to method: Test.Gauge.Twice"},
        {"dead:Add(1, 2)", "error: Test.Gauge.Add: the object has been destroyed"},
        {"dead:Add('x', 1)", "error: Test.Gauge.Add: the object has been destroyed"},
        {"return dead.total", "error: Test.Gauge.total: the object has been destroyed"},
        {"g.total = 'x'", "error: invalid value for property Test.Gauge.total"},
        {"g:Fail('boom')", "error: boom"},
        {"g:Fail('a\\0b')", "error: a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(fast, c.chunk), c.expected) << c.chunk;
        EXPECT_EQ(RunLooped(fast, c.chunk), c.expected) << c.chunk;
    }
    // A long exception text is cut to 1023 characters on the fast path, and the comparison of both
    // paths holds the slow one to the same limit.
    EXPECT_EQ(Run(fast, "g:Fail(string.rep('x', 2000))"), "error: " + std::string(1023, 'x'));
}

TEST_F(FastCallTest, ACallIntoLuaFromAThunkIsRefusedAndReported) {
    engine::LogCapture log;
    // Setting the function runs nothing, so hits is still 0. SetFunc is itself no thunk, as it
    // takes a callback.
    ASSERT_EQ(Run(fast, "hits = 0 g:SetFunc(function() hits = hits + 1 end) return hits"), "0");
    EXPECT_EQ(Run(fast, "g:Fire()"),
              "error: Test.Gauge.Fire: called into Lua from the fast call path (register it with "
              "binding::kMayCallLua)");
    EXPECT_EQ(Run(fast, "return hits"), "0") << "nothing ran while the thunk had the state";
    EXPECT_TRUE(log.Contains("cannot call into Lua"));
    // Opted out, the same operation calls back; and the state goes on.
    EXPECT_EQ(Run(fast, "return g:FireSafe() + hits"), "2");
    // The total is reset to 1, so 1 + 1 + 1 = 3: the refused call has left the state usable.
    EXPECT_EQ(Run(fast, "return g:Add(1, 1)"), "3");
    // The other state has its own hits and replaces the stored function by one of its own. There
    // the plain Fire may call back: it returns 1 and hits has become 1, which makes 2.
    EXPECT_EQ(Run(slow, "hits = 0 g:SetFunc(function() hits = hits + 1 end) return g:Fire() + hits"), "2");
}

TEST_F(FastCallTest, AReleaseInsideAThunkFreesTheFunctionWhenItReturns) {
    for (LuaState* state : {&fast, &slow}) {
        // A weak-valued table shows whether anything still holds the function. Once the local f is
        // nil, the component's callback is the one reference left, so surviving a full collection
        // proves that it counts.
        ASSERT_EQ(Run(*state, "weak = setmetatable({}, {__mode = 'v'}) local f = function() end weak[1] = f "
                              "g:SetFunc(f) f = nil collectgarbage() return weak[1] ~= nil"),
                  "true")
            << "the component holds it";
        // weak is a global, so it is still there in this second chunk. On the fast state Drop runs
        // inside a thunk, where Lua must not be entered; the reference has to be given up after
        // the thunk returns but before the next statement collects.
        EXPECT_EQ(Run(*state, "g:Drop() collectgarbage() return weak[1] == nil"), "true");
        EXPECT_EQ(gauge->mFunc, nullptr);
    }
}

// Uses a real client, because Gauge::Collect reaches the state through LuaClient::Current().
TEST(FastCallClient, ACollectionAskedFromAThunkRunsBeforeTheScriptGoesOn) {
    engine::EngineScope scope;
    auto* host = engine::GameObject::Create("host");
    auto* client = host->AddComponent<testing_support::MemoryClient>();
    ASSERT_NE(client->State(), nullptr);
    LuaClass<Gauge>(*client->State(), "Test.Gauge").Static<&Gauge::Collect>("Collect");
    EXPECT_EQ(testing_support::EvalToString(client->State()->L(), "debug.getinfo(Test.Gauge.Collect).what"), "Lua");
    // The table in weak[1] has no other reference, so it reads nil only after a collection. The
    // read is the very next step after Collect(): a collection put off until a later frame would
    // be too late.
    EXPECT_EQ(testing_support::RunToString(client->State()->L(),
                                           "local weak = setmetatable({}, {__mode = 'v'}) weak[1] = {} "
                                           "Test.Gauge.Collect() return weak[1] == nil"),
              "true");
    // The mark must be cleared when the thunk returns; if it stayed set, later calls into Lua
    // would be refused.
    EXPECT_FALSE(client->State()->InFastCall());
}

} // namespace

// Calls its script function whenever it is enabled, as script-facing components do.
class Hooked : public engine::Component {
public:
    const char* TypeName() const override { return "Test.Hooked"; }
    void OnEnable() override {
        // Enabling can happen before a function is set, as when the component has just been added,
        // so the null check is needed.
        if (mFunc) mFunc->Call();
    }
    binding::LuaCallbackPtr mFunc;
};

TEST(FastCallClient, EngineOperationsThatRunNotificationsKeepTheOtherPathAndReachScripts) {
    engine::EngineScope scope;
    auto* client = engine::GameObject::Create("host")->AddComponent<testing_support::MemoryClient>();
    ASSERT_NE(client->State(), nullptr);
    lua_State* L = client->State()->L();
    auto what = [L](const std::string& f) { return testing_support::EvalToString(L, "debug.getinfo(" + f + ").what"); };
    // These can run component notifications such as OnEnable, and a notification may call a script
    // function. A thunk cannot enter Lua, so they have to stay lua_CFunctions; a new operation
    // with such side effects belongs in this list.
    for (const char* op : {"GameObject.SetActive", "GameObject.Instantiate", "Object.DestroyImmediate",
                           "Transform.SetParent", "Transform.SetSiblingIndex", "Transform.SetAsLastSibling",
                           "getmetatable(GameObject.New('a').transform).__setters.enabled"})
        EXPECT_EQ(what(op), "C") << op;
    // Lookups and reads that run no notification, so they can take the fast path.
    for (const char* op : {"GameObject.CompareTag", "GameObject.Find", "Transform.GetChild",
                           "getmetatable(GameObject.New('b')).__getters.transform"})
        EXPECT_EQ(what(op), "Lua") << op;

    auto* go = engine::GameObject::Create("hooked");
    auto* hooked = go->AddComponent<Hooked>();
    // Deactivated before the function is attached, so that the later activation is a real change
    // and is the one event that gets counted.
    go->SetActive(false);
    ASSERT_TRUE(client->DoString("enabled = 0", "=test"));
    ASSERT_TRUE(client->DoString("function OnHook() enabled = enabled + 1 end", "=test"));
    hooked->mFunc = client->GetFunction("OnHook");
    client->State()->PushObject(go, &binding::ClassOf<engine::GameObject>());
    lua_setglobal(L, "hookedObject");
    // Goes from script to SetActive to OnEnable and back into script, and the 1 shows that the
    // hook ran exactly once.
    EXPECT_EQ(testing_support::RunToString(L, "hookedObject:SetActive(true) return enabled"), "1");
    // Given back while the client's state is still open, before the engine scope takes everything
    // down.
    binding::ReleaseCallback(hooked->mFunc);
}
