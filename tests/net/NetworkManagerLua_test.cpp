/*
 * Tests the Lua face of the network manager without booting a client. The fixture registers the
 * bindings in a bare Lua state, puts a manager on a host object and publishes it as the global
 * mgr; each test then runs small chunks through Run() and looks at the error text or at the
 * manager's static event queue. No server is involved, so a valid send ends as a queued send
 * error.
 */
#include "client/ScriptApi.h"

#include <gtest/gtest.h>

#include <luajit-2.1/lua.hpp>

#include "SocketTestSupport.h"
#include "binding/EngineApiLua.h"
#include "binding/LuaState.h"
#include "client/ScriptApi.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "net/NetworkManager.h"
#include "net/Protocal.h"

namespace {

using namespace socket_test;
using Vaskor::NetworkManager;

class NetworkManagerLuaTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        binding::RegisterEngineApi(state);
        Vaskor::RegisterByteBuffer(state);
        const int top = lua_gettop(L());
        Vaskor::RegisterNetworkManager(state);
        EXPECT_EQ(lua_gettop(L()), top) << "registration leaves the stack as it found it";
        host = engine::GameObject::Create("Main");
        manager = host->AddComponent<NetworkManager>();
        state.PushObject(manager, &binding::ClassOf<NetworkManager>());
        lua_setglobal(L(), "mgr");
    }
    lua_State* L() const { return state.L(); }

    // Runs a chunk; returns "" when it ran, else its error message.
    std::string Run(const std::string& chunk) {
        const int top = lua_gettop(L());
        std::string error;
        // The message is copied into the std::string here because lua_settop below drops the Lua
        // value that owns it.
        if (luaL_dostring(L(), chunk.c_str()) != 0) error = lua_tostring(L(), -1);
        lua_settop(L(), top);
        return error;
    }

    // Members are destroyed in reverse order, so the Lua state goes before the engine scope that
    // its object handles refer to.
    engine::EngineScope scope;
    binding::LuaState state;
    engine::GameObject* host = nullptr;
    NetworkManager* manager = nullptr;
};

TEST_F(NetworkManagerLuaTest, TheScriptsSeeTheSevenOperations) {
    for (const char* op : {"SendConnect", "CloseConnect", "SendSocialConnect", "CloseSocialConnect", "SendMessage",
                           "ResendMessage", "SendSocialMessage"})
        EXPECT_EQ(Run(std::string("assert(type(mgr.") + op + ") == 'function', '" + op + "')"), "") << op;
    EXPECT_EQ(Run("assert(mgr == mgr and tostring(mgr):find('NetworkManager'))"), "");
    EXPECT_EQ(Run("assert(mgr.AddEvent == nil and mgr.OnInit == nil)"), "") << "C++-only operations stay hidden";
}

TEST_F(NetworkManagerLuaTest, SendOperationsRefuseAnythingButABuffer) {
    // Three operations with five argument lists each; every one has to name the operation in its
    // error.
    for (const char* op : {"SendMessage", "ResendMessage", "SendSocialMessage"}) {
        for (const char* args : {"", "5", "'bytes'", "nil", "{}"}) {
            std::string error = Run(std::string("mgr:") + op + "(" + args + ")");
            EXPECT_NE(error.find(std::string("invalid arguments to method: Vaskor.NetworkManager.") + op),
                      std::string::npos)
                << op << "(" << args << "): " << error;
        }
    }
    // A send that got past the argument check would have queued a send error, as the next test
    // shows, so an empty queue means that nothing was attempted.
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
}

TEST_F(NetworkManagerLuaTest, ASendWhileDisconnectedQueuesTheSendErrorForTheScripts) {
    EXPECT_EQ(Run("local b = Vaskor.ByteBuffer.New(); b:SetPackHead(606, 1, 0, 'me'); mgr:SendMessage(b)"), "");
    auto events = NetworkManager::TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, Vaskor::Protocal::SendError);
    // The error's buffer starts with the id of the message that failed, here the 606 given to
    // SetPackHead.
    EXPECT_EQ(events[0].second->ReadShort(), 606);
    // Closing what is not connected is quiet.
    EXPECT_EQ(Run("mgr:CloseConnect(); mgr:CloseSocialConnect()"), "");
    // TakeEvents() emptied the queue above, so a close that posted anything would show up here.
    EXPECT_EQ(NetworkManager::PendingEvents(), 0u);
}

TEST_F(NetworkManagerLuaTest, ADestroyedManagerIsAClearError) {
    // Destroying the host takes its manager along, while the Lua global mgr still holds a handle
    // to it. Using that handle has to raise a Lua error.
    engine::Object::DestroyImmediate(host);
    std::string error = Run("mgr:CloseConnect()");
    EXPECT_NE(error.find("destroyed"), std::string::npos) << error;
}

} // namespace
