// Registered operations against plain lua_CFunctions doing the same work: a method on a component
// handle with two numbers, a property read and write, and a static function. Each runs on the fast
// call path (FFI thunks, the default) and, registered with the fast path off, on the lua_CFunction path.
#include <benchmark/benchmark.h>

#include "binding/LuaClass.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace {

// Measures what a call from Lua into C++ costs by running the same Counter methods through
// registered bindings and through hand-written functions. Each benchmark builds its own Fixture,
// which registers Counter in a new Lua state and publishes one component as the global "counter",
// then hands Run a Lua statement to repeat. The running total is shared by the calls within one
// fixture, and the plain functions reach it through the same handle value the registered path
// receives.
class Counter : public engine::Component {
public:
    const char* TypeName() const override { return "Counter"; }
    double Add(double a, double b) { return mTotal += a + b; }
    double GetTotal() const { return mTotal; }
    void SetTotal(double v) { mTotal = v; }
    static double Mul(double a, double b) { return a * b; }
    double mTotal = 0;
};

// Baselines: the same work through the bare Lua C API.
int PlainAdd(lua_State* L) {
    auto* box = binding::LuaState::ToBox(L, 1);
    auto* c = static_cast<Counter*>(static_cast<engine::Object*>(box->ref.Get()));
    // The handle is argument 1, so the numbers start at index 2; returning 1 tells Lua that the
    // value pushed here is the one result.
    lua_pushnumber(L, c->Add(lua_tonumber(L, 2), lua_tonumber(L, 3)));
    return 1;
}
int PlainGet(lua_State* L) {
    auto* box = binding::LuaState::ToBox(L, 1);
    lua_pushnumber(L, static_cast<Counter*>(static_cast<engine::Object*>(box->ref.Get()))->GetTotal());
    return 1;
}
int PlainSet(lua_State* L) {
    auto* box = binding::LuaState::ToBox(L, 1);
    static_cast<Counter*>(static_cast<engine::Object*>(box->ref.Get()))->SetTotal(lua_tonumber(L, 2));
    return 0;
}
int PlainMul(lua_State* L) {
    lua_pushnumber(L, Counter::Mul(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    return 1;
}

struct Fixture {
    explicit Fixture(bool fast = true) {
        // Set before the registrations below, because the call path is chosen for classes as they
        // are registered.
        state.SetFastCalls(fast);
        binding::LuaClass<engine::Object>(state, "Object");
        binding::LuaClass<engine::Component>(state, "Component").Base<engine::Object>();
        binding::LuaClass<Counter>(state, "Bench.Counter")
            .Base<engine::Component>()
            .Method<&Counter::Add>("Add")
            .Property<&Counter::GetTotal, &Counter::SetTotal>("total")
            .Static<&Counter::Mul>("Mul");
        // Registered whichever path is chosen, since the chunk in Run names all four in every
        // benchmark.
        lua_register(state.L(), "PlainAdd", PlainAdd);
        lua_register(state.L(), "PlainGet", PlainGet);
        lua_register(state.L(), "PlainSet", PlainSet);
        lua_register(state.L(), "PlainMul", PlainMul);
        counter = engine::GameObject::Create("bench")->AddComponent<Counter>();
        state.PushObject(counter, &binding::ClassOf<Counter>());
        lua_setglobal(state.L(), "counter");
    }
    // The body runs before the members are destroyed, so the engine is reset while the Lua state
    // still exists.
    ~Fixture() { engine::Engine::Reset(); }

    // Compiles `function(n) for i = 1, n do <body> end end` once; each iteration runs it for n calls.
    void Run(benchmark::State& bench, const char* body) {
        // Copying the globals into locals keeps their lookups out of the loop, so the loop pays
        // for the call itself. Returning x gives the caller a result to consume.
        std::string chunk =
            std::string("return function(n) local c, Mul, PlainAdd, PlainGet, PlainSet, PlainMul = counter, "
                        "Bench.Counter.Mul, PlainAdd, PlainGet, PlainSet, PlainMul "
                        "local x = 0 for i = 1, n do ") +
            body + " end return x end";
        luaL_loadstring(state.L(), chunk.c_str());
        // Runs the chunk once, which leaves the inner function on top of the stack for the loop
        // below.
        lua_call(state.L(), 0, 1);
        const int n = 1000;
        for (auto _ : bench) {
            // lua_call removes the function it calls, so a copy is pushed and the original stays
            // for the next iteration.
            lua_pushvalue(state.L(), -1);
            lua_pushnumber(state.L(), n);
            lua_call(state.L(), 1, 1);
            benchmark::DoNotOptimize(lua_tonumber(state.L(), -1));
            lua_pop(state.L(), 1);
        }
        lua_pop(state.L(), 1);
        // One item is one pass of the Lua loop, so 50 iterations count as 50,000 items; in the
        // property benchmarks an item is a write and a read together.
        bench.SetItemsProcessed(bench.iterations() * n);
    }

    binding::LuaState state;
    Counter* counter = nullptr;
};

void BM_MethodCall_Registered(benchmark::State& s) { Fixture().Run(s, "x = c:Add(i, 2)"); }
void BM_MethodCall_RegisteredCFunctionPath(benchmark::State& s) { Fixture(false).Run(s, "x = c:Add(i, 2)"); }
void BM_MethodCall_PlainCFunction(benchmark::State& s) { Fixture().Run(s, "x = PlainAdd(c, i, 2)"); }
void BM_PropertyReadWrite_Registered(benchmark::State& s) { Fixture().Run(s, "c.total = i; x = c.total"); }
void BM_PropertyReadWrite_RegisteredCFunctionPath(benchmark::State& s) {
    Fixture(false).Run(s, "c.total = i; x = c.total");
}
void BM_PropertyReadWrite_PlainCFunction(benchmark::State& s) { Fixture().Run(s, "PlainSet(c, i); x = PlainGet(c)"); }
void BM_StaticCall_Registered(benchmark::State& s) { Fixture().Run(s, "x = Mul(i, 2)"); }
void BM_StaticCall_RegisteredCFunctionPath(benchmark::State& s) { Fixture(false).Run(s, "x = Mul(i, 2)"); }
void BM_StaticCall_PlainCFunction(benchmark::State& s) { Fixture().Run(s, "x = PlainMul(i, 2)"); }

BENCHMARK(BM_MethodCall_Registered);
BENCHMARK(BM_MethodCall_RegisteredCFunctionPath);
BENCHMARK(BM_MethodCall_PlainCFunction);
BENCHMARK(BM_PropertyReadWrite_Registered);
BENCHMARK(BM_PropertyReadWrite_RegisteredCFunctionPath);
BENCHMARK(BM_PropertyReadWrite_PlainCFunction);
BENCHMARK(BM_StaticCall_Registered);
BENCHMARK(BM_StaticCall_RegisteredCFunctionPath);
BENCHMARK(BM_StaticCall_PlainCFunction);

} // namespace
