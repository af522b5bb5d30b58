// Counted handles to Lua values held by C++: making them, calling them, releasing them.
#include "binding/LuaCallback.h"

#include "binding/LuaState.h"

namespace binding {

LuaCallbackPtr LuaState::MakeCallback(lua_State* L, int idx, std::string name) {
    if (!lua_isfunction(L, idx)) return nullptr;
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto callback = std::make_shared<LuaCallback>(this, ref, std::move(name));
    mCallbacks.insert(callback.get());
    return callback;
}

LuaCallback::LuaCallback(LuaState* state, int ref, std::string name)
    : mState(state), mRef(ref), mName(std::move(name)) {}

LuaCallback::~LuaCallback() { FreeRef(); }

void LuaCallback::Push(lua_State* L) const {
    if (IsNull())
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, mRef);
}

bool LuaCallback::Invoke(std::span<const ScriptValue> args, std::vector<ScriptValue>* results, int nResults) {
    if (IsNull()) return false;
    // A view, not a string: the frame driver calls every frame and must not allocate for the check.
    if (mState->RefuseInFastCall(mName.empty() ? std::string_view("a held function") : std::string_view(mName)))
        return false;
    auto keepAlive = weak_from_this().lock(); // the holder may drop us from inside the call
    LuaState* state = mState;
    lua_State* L = state->L();
    if (!lua_checkstack(L, static_cast<int>(args.size()) + 2)) {
        state->ReportError("too many arguments (" + std::to_string(args.size()) + ") for " + mName);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mRef);
    for (const auto& arg : args) state->Push(arg);
    ++nRunning;
    bool ok = state->PCall(static_cast<int>(args.size()), nResults);
    --nRunning;
    if (ok && results) {
        results->clear();
        for (int i = nResults; i >= 1; --i) results->push_back(state->ToValue(-i));
    }
    if (ok && nResults > 0) lua_pop(L, nResults);
    if (bReleased && nRunning == 0) FreeRef(); // released while it ran
    return ok;
}

void LuaCallback::Release() {
    if (bReleased) return;
    bReleased = true;
    if (nRunning == 0) FreeRef();
}

void LuaCallback::FreeRef() {
    if (mState && mRef >= 0) {
        if (mState->InFastCall())
            mState->DeferUnref(mRef);
        else
            luaL_unref(mState->L(), LUA_REGISTRYINDEX, mRef);
        mState->mCallbacks.erase(this);
    }
    mRef = -1;
    mState = nullptr;
}

void LuaCallback::Detach() {
    mState = nullptr;
    mRef = -1;
    bReleased = true;
}

} // namespace binding
