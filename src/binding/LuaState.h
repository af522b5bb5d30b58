#pragma once
// One Lua state of the client: libraries, the file loader hook, the handle cache, calls into scripts
// with tracebacks, and the callbacks handed out to C++.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <luajit-2.1/lua.hpp>

#include "binding/ClassInfo.h"
#include "binding/LuaCallback.h"
#include "binding/ScriptValue.h"

namespace binding {

class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return mL; }
    static LuaState* From(lua_State* L);

    // Applied to every chunk's bytes right before it is compiled (the client unscrambles here).
    void SetChunkFilter(std::function<void(std::string&)> filter) { mChunkFilter = std::move(filter); }

    // Installs the bundle loader as the one module searcher and runs the base scripts.
    bool Start();

    // Runs a script file through the file loader; errors are reported. False when it failed.
    bool DoFile(const std::string& fileName);
    // Runs a chunk; results stay on the stack when nResults > 0 and it succeeded.
    bool DoString(const std::string& chunk, const std::string& chunkName = "=chunk", int nResults = 0);
    // Compiles bytes under a chunk name, applying the chunk filter; pushes the function or the error.
    int LoadBuffer(std::string bytes, const std::string& chunkName);

    // The global function `name` ("f" or "table.f"); null when missing (logged unless logMiss is false).
    LuaCallbackPtr GetFunction(const std::string& name, bool logMiss = true);
    // Pushes the global value at a dotted path (nil when any part is missing).
    void PushPath(const std::string& name);
    // Calls a global function by name with the arguments; false when missing or it raised an error.
    bool CallFunction(const std::string& name, std::span<const ScriptValue> args, bool logMiss = true);

    // Calls the function below nArgs arguments with a traceback handler; errors are reported.
    bool PCall(int nArgs, int nResults);
    void ReportError(const std::string& message);
    static std::string Traceback(lua_State* L, const char* message, int level);

    // A held handle to the function at idx (a nil gives null).
    LuaCallbackPtr MakeCallback(int idx, std::string name = {});

    void Push(const ScriptValue& value);
    ScriptValue ToValue(int idx);

    // Handles: the same object always pushes the same userdata while scripts hold it.
    void PushObject(engine::Object* object, const ClassInfo* staticClass);
    void PushShared(std::shared_ptr<void> object, const ClassInfo* cls);
    // The handle box at idx when it is one of ours, else null.
    static Box* ToBox(lua_State* L, int idx);

    // Registered classes: metatable of a class (created on first use), and the dynamic type lookup.
    void PushMetatable(const ClassInfo* cls);
    void RegisterDynamicType(std::type_index type, const ClassInfo* cls) { mDynamicTypes[type] = cls; }
    const ClassInfo* DynamicClass(const engine::Object* object, const ClassInfo* fallback) const;

    // Value-type metatables set by the base scripts (Vector2, Vector3, Color); 0 until then.
    int Vector2Meta() const { return mVector2Meta; }
    int Vector3Meta() const { return mVector3Meta; }
    int ColorMeta() const { return mColorMeta; }
    // Reads them from the globals of the same names (done by Start, also usable by tests).
    void BindValueTypes();

    // Drops cached function handles whose globals are gone (after a scene load).
    void PruneFunctionCache();
    size_t CachedFunctionCount() const { return mFunctionCache.size(); }

    void Collect() { lua_gc(mL, LUA_GCCOLLECT, 0); }

private:
    friend class LuaCallback;
    static int RequireSearcher(lua_State* L);
    // Pushes a new handle userdata of the class, with its metatable.
    Box* NewBox(const ClassInfo* cls);

    lua_State* mL = nullptr;
    std::function<void(std::string&)> mChunkFilter;
    std::unordered_set<LuaCallback*> mCallbacks; // live handles, detached when the state closes
    std::vector<std::pair<std::string, std::weak_ptr<LuaCallback>>> mFunctionCache;
    std::unordered_map<std::type_index, const ClassInfo*> mDynamicTypes;
    int mHandleCacheRef = LUA_NOREF;
    int mSharedCacheRef = LUA_NOREF;
    int mTracebackRef = LUA_NOREF;
    int mVector2Meta = 0, mVector3Meta = 0, mColorMeta = 0;
};

} // namespace binding
