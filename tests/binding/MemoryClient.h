#pragma once
// A script host whose state reads from its own in-memory loader (base scripts included), for tests
// of the binding layer without bundles.
#include <memory>

#include "binding/LuaClient.h"
#include "support/MemoryLoader.h"

namespace testing_support {

class MemoryClient : public binding::LuaClient {
public:
    MemoryLoader& Files() { return static_cast<MemoryLoader&>(*mLoader); }

protected:
    void InitLoader() override { mLoader = std::make_unique<MemoryLoader>(); }
};

} // namespace testing_support

#include <gtest/gtest.h>

#include "binding/LuaState.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "support/LuaEval.h"

namespace testing_support {

// A fresh engine with a memory client on a host object; every test leaves the Lua stack as it found it.
class MemoryClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = engine::GameObject::Create("host");
        client = host->AddComponent<MemoryClient>();
        ASSERT_NE(client->State(), nullptr);
        L = client->State()->L();
        top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), top) << "the Lua stack is balanced"; }

    std::string Eval(const std::string& expression) { return EvalToString(L, expression); }
    // The error a statement raises (or "nil" when it runs).
    std::string ErrorOf(const std::string& statement) {
        return Eval("select(2, pcall(function() " + statement + " end))");
    }
    void Run(const std::string& chunk) { ASSERT_TRUE(client->DoString(chunk, "=test")); }

    engine::EngineScope scope;
    engine::GameObject* host = nullptr;
    binding::LuaClient* client = nullptr;
    lua_State* L = nullptr;
    int top = 0;
};

} // namespace testing_support
