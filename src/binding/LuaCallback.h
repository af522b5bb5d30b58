#pragma once
// A counted handle to a script function held by the client. Free of Lua headers: components keep and
// call these without touching Lua.
//
// Rules: a released handle is null and never called; releasing twice is harmless; a handle released
// while it runs keeps its function until the call returns. When the Lua state closes, every handle of
// it becomes null.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "binding/ScriptValue.h"

struct lua_State;

namespace binding {

class LuaState;

// Also the holder behind ScriptRef, which keeps a value of any Lua type the same way.
class LuaCallback : public std::enable_shared_from_this<LuaCallback> {
public:
    LuaCallback(LuaState* state, int ref, std::string name);
    ~LuaCallback();
    LuaCallback(const LuaCallback&) = delete;
    LuaCallback& operator=(const LuaCallback&) = delete;

    bool IsNull() const { return mRef < 0 || bReleased; }
    bool IsRunning() const { return nRunning > 0; }
    const std::string& Name() const { return mName; }

    // Calls the function; errors inside it are reported with their traceback and the call returns false.
    template <class... Args>
    bool Call(Args&&... args) {
        ScriptValue values[] = {Nil{}, ToScriptValue(std::forward<Args>(args))...};
        return Invoke(std::span<const ScriptValue>(values + 1, sizeof...(Args)), nullptr, 0);
    }
    // Calls and collects up to nResults results (missing ones are Nil).
    bool Invoke(std::span<const ScriptValue> args, std::vector<ScriptValue>* results, int nResults);

    void Release();

    // Pushes the function onto the state's stack (binding layer use).
    void Push(lua_State* L) const;
    LuaState* State() const { return mState; }

private:
    friend class LuaState;
    void Detach(); // the state is closing
    void FreeRef();

    LuaState* mState;
    int mRef;
    std::string mName;
    bool bReleased = false;
    int nRunning = 0;
};

using LuaCallbackPtr = std::shared_ptr<LuaCallback>;

// Null-safe release of a held callback; clears the holder.
inline void ReleaseCallback(LuaCallbackPtr& callback) {
    if (callback) callback->Release();
    callback.reset();
}

} // namespace binding
