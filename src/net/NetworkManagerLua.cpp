#include <cstring>
#include <string>
#include <utility>

#include "binding/LuaClass.h"
#include "binding/LuaClient.h"
#include "binding/LuaState.h"
#include "engine/core/Log.h"
#include "net/ByteBuffer.h"
#include "net/ByteBufferValue.h"
#include "net/NetworkManager.h"

namespace Vaskor {
namespace {

// The batch being delivered (main thread; a nested frame saves the outer one).
struct Delivery {
    std::vector<NetworkManager::Event>* events;
    size_t next;
    binding::LuaState* state;
    const std::string* function; // "Network.OnSocket"
};
Delivery* gDelivery = nullptr;

// The next event: its code and its buffer's handle.
int FetchEvent(lua_State* L) {
    Delivery& d = *gDelivery;
    NetworkManager::Event& event = (*d.events)[d.next++];
    lua_pushnumber(L, static_cast<lua_Number>(event.first));
    d.state->Push(L, ToScriptValue(std::move(event.second)));
    return 2;
}

// The look-up with metamethods that every call by name makes: the function, nil when there is none,
// false when the look-up raised (it is reported).
int LookUpHandler(lua_State* L) {
    switch (gDelivery->state->PushFunction(L, *gDelivery->function, /*logMiss=*/false)) {
    case binding::CallResult::Ok: return 1;
    case binding::CallResult::Missing: lua_pushnil(L); return 1;
    case binding::CallResult::Raised: break;
    }
    lua_pushboolean(L, 0);
    return 1;
}

int ReportMissing(lua_State*) {
    engine::Log::Error("Lua function " + *gDelivery->function + " does not exist");
    return 0;
}

// The loop that hands a batch to table.OnSocket: the function is looked up by name for every event,
// without leaving compiled code while the globals and the table have no metatable, else through the
// same look-up as any call by name. Returns false when a look-up raised.
const char kDeliverLoop[] = R"lua(
local fetch, lookUp, missing, name = ...
local rawget, getmetatable, type = rawget, getmetatable, type
return function(G, n)
  for _ = 1, n do
    local code, buffer = fetch()
    local f
    local fast = getmetatable(G) == nil
    if fast then
      local t = rawget(G, name)
      if type(t) == "table" then
        if getmetatable(t) == nil then f = rawget(t, "OnSocket") else fast = false end
      end
    end
    if not fast then
      f = lookUp()
      if f == false then return false end
    end
    if type(f) == "function" then f(code, buffer) else missing() end
  end
  return true
end
)lua";

// Registry keys of the two loops.
char kNetworkLoopKey, kSocialLoopKey;

// Pushes the delivery loop for table, made once per state.
bool PushDeliverLoop(lua_State* L, const char* table, void* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kDeliverLoop, sizeof(kDeliverLoop) - 1, "=NetworkManager") != 0) {
        engine::Log::Error(std::string("LuaException: ") + lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    lua_pushcfunction(L, FetchEvent);
    lua_pushcfunction(L, LookUpHandler);
    lua_pushcfunction(L, ReportMissing);
    lua_pushstring(L, table);
    lua_call(L, 4, 1);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}
// A nil buffer fits the handle parameter; it is still no buffer to send.
ByteBuffer& Buffer(ByteBuffer* buffer, const char* operation) {
    if (!buffer)
        throw std::invalid_argument(std::string("invalid arguments to method: Vaskor.NetworkManager.") + operation);
    return *buffer;
}

void SendMessage(NetworkManager* manager, ByteBuffer* buffer) { manager->SendMessage(Buffer(buffer, "SendMessage")); }
void ResendMessage(NetworkManager* manager, ByteBuffer* buffer) {
    manager->ResendMessage(Buffer(buffer, "ResendMessage"));
}
void SendSocialMessage(NetworkManager* manager, ByteBuffer* buffer) {
    manager->SendSocialMessage(Buffer(buffer, "SendSocialMessage"));
}
} // namespace

bool NetworkManager::Deliver(binding::LuaClient& host, const char* table, std::vector<Event>& events,
                             size_t& consumed) {
    static const std::string network = "Network.OnSocket", social = "NetworkSocial.OnSocket";
    const bool isNetwork = std::strcmp(table, "Network") == 0;
    const std::string& function = isNetwork ? network : social;
    consumed = 0;
    binding::LuaState& state = *host.State();
    lua_State* L = state.L();
    if (!lua_checkstack(L, 8)) {
        state.ReportError("no stack left to call " + function);
        return false;
    }
    if (!PushDeliverLoop(L, table, isNetwork ? &kNetworkLoopKey : &kSocialLoopKey)) return false;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushnumber(L, static_cast<lua_Number>(events.size()));
    Delivery delivery{&events, 0, &state, &function};
    Delivery* outer = std::exchange(gDelivery, &delivery);
    const bool ran = state.PCall(L, 2, 1);
    gDelivery = outer;
    consumed = delivery.next;
    if (!ran) return false;
    const bool finished = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return finished;
}

void RegisterNetworkManager(binding::LuaState& state) {
    binding::LuaClass<NetworkManager>(state, "Vaskor.NetworkManager")
        .Base<engine::Component>()
        .Method<&NetworkManager::SendConnect>("SendConnect")
        .Method<&NetworkManager::CloseConnect>("CloseConnect")
        .Method<&NetworkManager::SendSocialConnect>("SendSocialConnect")
        .Method<&NetworkManager::CloseSocialConnect>("CloseSocialConnect")
        .Method<&SendMessage>("SendMessage")
        .Method<&ResendMessage>("ResendMessage")
        .Method<&SendSocialMessage>("SendSocialMessage");
}

} // namespace Vaskor
