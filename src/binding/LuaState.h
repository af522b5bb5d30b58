#pragma once
// One Lua state of the client: libraries, its file loader, the handle cache, calls into scripts with
// tracebacks, and the callbacks handed out to C++.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <luajit-2.1/lua.hpp>

#include "binding/ClassInfo.h"
#include "binding/FastOut.h"
#include "binding/LuaCallback.h"
#include "binding/ScriptValue.h"

namespace binding {

class LuaFileLoader;
struct ScriptChunk;

class LuaState {
public:
    // Every script this state reads (run-file requests, requires, the base scripts) comes from
    // `loader`, which must outlive the state; without one no script file is found.
    explicit LuaState(LuaFileLoader* loader = nullptr);
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return mL; }
    static LuaState* From(lua_State* L);
    LuaFileLoader* FileLoader() const { return mLoader; }

    // Applied to every chunk's bytes right before it is compiled (the client unscrambles here).
    void SetChunkFilter(std::function<void(std::string&)> filter) { mChunkFilter = std::move(filter); }

    // Installs the bundle loader as the one module searcher and runs the base scripts.
    bool Start();

    // Runs a script file through the file loader; errors are reported. False when it failed.
    bool DoFile(const std::string& fileName);
    // Runs a chunk; results stay on the stack when nResults > 0 and it succeeded.
    bool DoString(const std::string& chunk, const std::string& chunkName = "=chunk", int nResults = 0);
    // Compiles bytes under a chunk name, applying the chunk filter; pushes the function or the error.
    // Source text only: LuaJIT does not verify bytecode, so a binary chunk is refused.
    int LoadBuffer(std::string bytes, const std::string& chunkName) {
        return LoadBuffer(mL, std::move(bytes), chunkName);
    }
    int LoadBuffer(lua_State* L, std::string bytes, const std::string& chunkName);
    // A chunk from the file loader: filtered here unless the loader did it; bytecode only when the
    // loader vouches for its source, otherwise refused naming the script.
    int LoadChunk(lua_State* L, const ScriptChunk& chunk, const std::string& chunkName);

    // Look-ups by name read globals and fields with their metamethods, so they run protected: an error
    // raised there is reported with its traceback and counts as the call having raised.
    //
    // The global function `name` ("f" or "table.f"); null when missing (logged unless logMiss is false)
    // or when the look-up raised.
    LuaCallbackPtr GetFunction(const std::string& name, bool logMiss = true);
    // Pushes the global value at a dotted path (nil when any part is missing or the look-up raised,
    // which is reported); false when it raised.
    bool PushPath(std::string_view name);
    // Pushes the function at a dotted path on L's stack (Ok) or nothing (Missing, Raised).
    CallResult PushFunction(lua_State* L, std::string_view name, bool logMiss = true);
    // Calls a global function by name with the arguments.
    CallResult CallFunction(std::string_view name, std::span<const ScriptValue> args, bool logMiss = true);
    // Calls a global function by name with the nArgs Lua values on top of L's stack, which it consumes
    // (scripts calling scripts: the values pass unchanged).
    CallResult CallPath(lua_State* L, std::string_view name, int nArgs, bool logMiss = true);

    // Calls the function below nArgs arguments with a traceback handler; errors are reported.
    bool PCall(int nArgs, int nResults) { return PCall(mL, nArgs, nResults); }
    bool PCall(lua_State* L, int nArgs, int nResults);
    void ReportError(const std::string& message);
    static std::string Traceback(lua_State* L, const char* message, int level);

    // A held handle to the function at idx (a nil gives null).
    LuaCallbackPtr MakeCallback(int idx, std::string name = {}) { return MakeCallback(mL, idx, std::move(name)); }
    LuaCallbackPtr MakeCallback(lua_State* L, int idx, std::string name = {});

    // Every operation that takes a lua_State* works on that thread's stack (a coroutine's, when glue
    // runs inside one); the others on the main thread's.
    void Push(const ScriptValue& value) { Push(mL, value); }
    void Push(lua_State* L, const ScriptValue& value);
    // Value types convert only when they carry their base script's metatable; any other table (and any
    // function or coroutine) is kept by reference, so it comes back to the scripts as the same value.
    ScriptValue ToValue(int idx) { return ToValue(mL, idx); }
    ScriptValue ToValue(lua_State* L, int idx);

    // Handles: the same object always pushes the same userdata while scripts hold it.
    void PushObject(engine::Object* object, const ClassInfo* staticClass) { PushObject(mL, object, staticClass); }
    void PushObject(lua_State* L, engine::Object* object, const ClassInfo* staticClass);
    void PushShared(std::shared_ptr<void> object, const ClassInfo* cls) { PushShared(mL, std::move(object), cls); }
    void PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls);
    // A handle for an object that has none yet (only the caller holds it: one just received), made
    // without a cache entry, which would cost more than the handle. It enters the cache when C++
    // takes the object back from a script (ToValue, a shared_ptr parameter), so the same object
    // still always pushes the same handle.
    // A caller making many pushes the class's metatable once and passes its stack slot as meta.
    void PushNewShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, int meta = 0);
    // Makes the shared handle at idx the cached one of its object, if the cache has none.
    void RememberShared(lua_State* L, int idx);
    // The weak table of engine object handles by slot.
    void PushHandleCache(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, mHandleCacheRef); }
    // The handle box at idx when it is one of ours, else null.
    static Box* ToBox(lua_State* L, int idx);

    // Registered classes: metatable of a class (created on first use), and the dynamic type lookup.
    void PushMetatable(const ClassInfo* cls) { PushMetatable(mL, cls); }
    void PushMetatable(lua_State* L, const ClassInfo* cls);
    void RegisterDynamicType(std::type_index type, const ClassInfo* cls) { mDynamicTypes[type] = cls; }
    const ClassInfo* DynamicClass(const engine::Object* object, const ClassInfo* fallback) const;

    // Value-type metatables set by the base scripts (Vector2, Vector3, Color); 0 until then.
    int Vector2Meta() const { return mVector2Meta; }
    int Vector3Meta() const { return mVector3Meta; }
    int ColorMeta() const { return mColorMeta; }
    // Reads them from the globals of the same names (done by Start, also usable by tests).
    void BindValueTypes();

    // A full collection, protected: finalizers may raise.
    bool Collect();

    // The fast call path (FastCall.h). Registrations made while it is off use lua_CFunctions only.
    void SetFastCalls(bool on) { bFastCalls = on; }
    bool FastCalls() const { return bFastCalls; }
    FastOut* Fast() { return &mFast; }
    bool InFastCall() const { return mFast.depth > 0; }
    // A thunk runs with the Lua state in compiled code's registers: nothing may call into Lua then.
    // True (and logged, and the thunk told) when `what` must not run now.
    bool RefuseInFastCall(std::string_view what);
    // Work that can wait for the running thunk to return: freeing a held value, a script collection.
    void DeferUnref(int ref);
    void DeferLuaGC();
    void RunDeferred();

private:
    friend class LuaCallback;
    static int RequireSearcher(lua_State* L);
    // Pushes the value at a dotted path, protected; nil and false when the look-up raised (reported).
    bool LookUp(lua_State* L, std::string_view name);
    // Pushes a new handle userdata of the class, with its metatable.
    Box* NewBox(lua_State* L, const ClassInfo* cls);

    lua_State* mL = nullptr;
    LuaFileLoader* mLoader = nullptr;
    std::function<void(std::string&)> mChunkFilter;
    std::unordered_set<LuaCallback*> mCallbacks; // live handles, detached when the state closes
    std::unordered_map<std::type_index, const ClassInfo*> mDynamicTypes;
    int mHandleCacheRef = LUA_NOREF;
    int mSharedCacheRef = LUA_NOREF;
    int mTracebackRef = LUA_NOREF;
    int mLookUpRef = LUA_NOREF;
    int mVector2Meta = 0, mVector3Meta = 0, mColorMeta = 0;
    bool bFastCalls = true;
    FastOut mFast{};
    std::string mFastText;
    std::vector<int> mDeferredUnrefs;
    int nDeferredLuaGC = 0;
};

} // namespace binding
