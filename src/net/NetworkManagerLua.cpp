#include <algorithm>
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
    size_t filled; // events whose handles have been made
    binding::LuaState* state;
    const std::string* function; // "Network.OnSocket"
};
Delivery* gDelivery = nullptr;

// Handles are made in groups, so the loop leaves compiled code once per group, not per event.
constexpr size_t kGroup = 256;

// Fills the table at 1 with (code, handle) pairs of the next events, from index 2 (0-based) on;
// returns how many. A buffer only the queue holds has no handle yet, so it gets one without a cache
// entry; the collector hears of the bytes of the whole group at once.
int FillGroup(lua_State* L) {
    Delivery& d = *gDelivery;
    auto& events = *d.events;
    const size_t from = static_cast<size_t>(lua_tonumber(L, 2));
    const size_t count = std::min(kGroup, events.size() - std::min(from, events.size()));
    size_t bytes = 0;
    d.state->PushMetatable(L, &binding::ClassOf<ByteBuffer>());
    const int meta = lua_gettop(L);
    for (size_t i = 0; i < count; ++i) {
        if (i + 16 < count) __builtin_prefetch(events[from + i + 16].second.get());
        NetworkManager::Event& event = events[from + i];
        lua_pushnumber(L, static_cast<lua_Number>(event.first));
        lua_rawseti(L, 1, static_cast<int>(2 * i + 1));
        if (event.second) bytes += event.second->HeldBytes();
        if (event.second && event.second.use_count() == 1)
            d.state->PushNewShared(L, std::move(event.second), &binding::ClassOf<ByteBuffer>(), meta);
        else
            d.state->Push(L, binding::SharedObject{std::move(event.second), &binding::ClassOf<ByteBuffer>()});
        lua_rawseti(L, 1, static_cast<int>(2 * i + 2));
    }
    lua_pop(L, 1);
    d.filled = from + count;
    ReportHandedBytes(bytes);
    lua_pushnumber(L, static_cast<lua_Number>(count));
    return 1;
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
// same look-up as any call by name. H.n counts the events handed over (the one that raised included).
// Returns false when a look-up raised.
const char kDeliverLoop[] = R"lua(
local fill, lookUp, missing, name = ...
local rawget, getmetatable, type = rawget, getmetatable, type
return function(G, n, H)
  local done = 0
  H.n = 0
  while done < n do
    local k = fill(H, done)
    for j = 1, k do
      local code, buffer = H[2 * j - 1], H[2 * j]
      H[2 * j] = nil
      done = done + 1
      H.n = done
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
  end
  return true
end
)lua";

// Registry keys of the two loops and of the group tables by nesting depth.
char kNetworkLoopKey, kSocialLoopKey, kGroupsKey;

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
    lua_pushcfunction(L, FillGroup);
    lua_pushcfunction(L, LookUpHandler);
    lua_pushcfunction(L, ReportMissing);
    lua_pushstring(L, table);
    lua_call(L, 4, 1);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

// Pushes the group table of a nesting depth (a nested frame's delivery must not fill the outer one's),
// kept from batch to batch so that its room is reused.
void PushGroupTable(lua_State* L, int depth) {
    lua_pushlightuserdata(L, &kGroupsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &kGroupsKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, -1, depth);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, int(2 * kGroup), 1);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, depth);
    }
    lua_remove(L, -2);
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
    static int depth = 0; // deliveries running (a script may step a frame from "OnSocket")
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
    PushGroupTable(L, depth + 1);
    const int group = lua_gettop(L);
    lua_pushvalue(L, group);
    lua_insert(L, group - 3); // kept below the call for afterwards
    Delivery delivery{&events, 0, &state, &function};
    Delivery* outer = std::exchange(gDelivery, &delivery);
    ++depth;
    const bool ran = state.PCall(L, 3, 1);
    --depth;
    gDelivery = outer;
    // The group table is below the result (or alone when the call raised).
    const int groupAt = ran ? -2 : -1;
    lua_getfield(L, groupAt, "n");
    consumed = std::min(static_cast<size_t>(lua_tonumber(L, -1)), delivery.filled);
    lua_pop(L, 1);
    const bool finished = ran && lua_toboolean(L, -1) != 0;
    if (ran) lua_pop(L, 1);
    if (consumed < delivery.filled) {
        // Stopped inside a group: the events after the one that raised go back to the queue with
        // their buffers, and the handles made for them are dropped.
        const int groupIndex = lua_gettop(L);
        for (size_t i = consumed; i < delivery.filled; ++i) {
            const int slot = static_cast<int>(2 * (i % kGroup) + 2);
            lua_rawgeti(L, groupIndex, slot);
            if (binding::Box* box = binding::LuaState::ToBox(L, -1))
                events[i].second = std::static_pointer_cast<ByteBuffer>(box->shared);
            lua_pop(L, 1);
            lua_pushnil(L);
            lua_rawseti(L, groupIndex, slot);
        }
    }
    lua_pop(L, 1); // the group table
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
