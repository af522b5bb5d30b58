// The state itself: opening and closing it, reading and compiling scripts, and calls into scripts
// by name with tracebacks.
#include "binding/LuaState.h"

#include <algorithm>
#include <new>

#include "binding/LuaFileLoader.h"
#include "binding/LuaStateInternal.h"
#include "engine/core/Log.h"

namespace binding {
namespace {
// Only its address is used, as a registry key that no string key or other library's key can equal.
char kStateKey;

// Runs as the message handler of a protected call, before the stack unwinds, so the frames that
// led to the error are still there to trace.
int TracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        // The error was raised with a value such as a table: its own __tostring supplies the text,
        // and the value's type is named when that gives no string.
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

int ReportErrorFn(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    LuaState::From(L)->ReportError(message ? message : "(error without a message)");
    return 0;
}

int IsDestroyedFn(lua_State* L) {
    Box* box = LuaState::ToBox(L, 1);
    lua_pushboolean(L, box && box->cls->bEngineObject && box->ref.Get() == nullptr);
    return 1;
}

// With mode "v" an entry goes once nothing else holds its value, so a cache built on this does not
// keep a handle alive.
void NewWeakTable(lua_State* L, const char* mode) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// Walks "a.b.c" from the globals with metamethods, as scripts would; nil when a part is not a table.
// Builds no strings: the network manager comes through here for every event.
void WalkPath(lua_State* L, std::string_view name) {
    // For "a.b" the stack goes: the key "a", replaced by globals.a, then "b", replaced by a.b, and
    // removing the parent leaves one value. The name is cut in place by moving part and dot.
    const char* part = name.data();
    const char* const end = name.data() + name.size();
    const char* dot = std::find(part, end, '.');
    lua_pushlstring(L, part, static_cast<size_t>(dot - part));
    lua_gettable(L, LUA_GLOBALSINDEX);
    while (dot != end) {
        part = dot + 1;
        dot = std::find(part, end, '.');
        // Checked before each further step, since indexing nil would raise; the last value found
        // may be of any type.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part, static_cast<size_t>(dot - part));
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
}

// Run under lua_pcall with the path (a std::string_view*) as light userdata.
int LookUpFn(lua_State* L) {
    WalkPath(L, *static_cast<const std::string_view*>(lua_touserdata(L, 1)));
    return 1;
}

int CollectFn(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// Searchers of the script bundles only: the preload table, then ours (the argument). The default
// searchers would also load Lua files and native modules from the working folder.
int InstallSearchersFn(lua_State* L) {
    lua_getglobal(L, "package");
    lua_newtable(L);
    lua_getfield(L, -2, "loaders");
    lua_rawgeti(L, -1, 1);
    lua_rawseti(L, -3, 1);
    lua_pop(L, 1);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -2, "loaders");
    return 0;
}

// The stack slots a call needs besides its arguments: function, traceback handler, error message.
constexpr int kCallSlots = LUA_MINSTACK;
} // namespace

LuaState::LuaState(LuaFileLoader* loader) : mLoader(loader) {
    mL = luaL_newstate();
    if (!mL) throw std::bad_alloc();
    mFast.text = &mFastText;
    // Stored before any script can run, because From finds this object through the registry, which
    // the main thread and its coroutines share.
    lua_pushlightuserdata(mL, &kStateKey);
    lua_pushlightuserdata(mL, this);
    lua_rawset(mL, LUA_REGISTRYINDEX);
    luaL_openlibs(mL);

    NewWeakTable(mL, "v");
    mHandleCacheRef = luaL_ref(mL, LUA_REGISTRYINDEX);
    NewWeakTable(mL, "v");
    mSharedCacheRef = luaL_ref(mL, LUA_REGISTRYINDEX);
    lua_pushcfunction(mL, TracebackHandler);
    mTracebackRef = luaL_ref(mL, LUA_REGISTRYINDEX);
    lua_pushcfunction(mL, LookUpFn);
    mLookUpRef = luaL_ref(mL, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(mL, &detail::kMetatablesKey);
    lua_newtable(mL);
    lua_rawset(mL, LUA_REGISTRYINDEX);

    // The binding layer's own table, used by its base scripts.
    lua_newtable(mL);
    lua_pushcfunction(mL, ReportErrorFn);
    lua_setfield(mL, -2, "ReportError");
    lua_pushcfunction(mL, IsDestroyedFn);
    lua_setfield(mL, -2, "IsDestroyed");
    lua_setglobal(mL, "binding");
}

LuaState::~LuaState() {
    // Handles held by C++ outlive the state: they turn null instead of pointing into a closed state.
    for (LuaCallback* callback : mCallbacks) callback->Detach();
    mCallbacks.clear();
    // Finalizers still pending run in here, while the members they may reach through From exist;
    // those are destroyed after this body ends.
    lua_close(mL);
}

LuaState* LuaState::From(lua_State* L) {
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

// Follows the searcher protocol of require: a function is the loader, a string is a reason added
// to the final "module not found" text, and an error stops the search. For "a.b" it asks for a/b
// and names the chunk @a/b.
int LuaState::RequireSearcher(lua_State* L) {
    std::string fileName = luaL_checkstring(L, 1);
    for (char& c : fileName)
        if (c == '.') c = '/';
    // The state's own loader: a coroutine's thread finds the same state through the registry.
    LuaFileLoader* loader = From(L)->mLoader;
    ScriptChunk chunk;
    if (!loader || !loader->ReadChunk(fileName, chunk)) {
        lua_pushfstring(L, "\n\tno script '%s' in the script bundles", fileName.c_str());
        return 1;
    }
    if (From(L)->LoadChunk(L, chunk, "@" + fileName) != 0) {
        lua_pushfstring(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), lua_tostring(L, -1));
        // lua_error may jump out past C++ destructors, so the string gives up its memory first;
        // the message on the Lua stack does not depend on it.
        fileName.clear();
        fileName.shrink_to_fit();
        return lua_error(L);
    }
    return 1;
}

// The searchers go in first because the require of the base scripts below already runs through
// them.
bool LuaState::Start() {
    lua_pushcfunction(mL, InstallSearchersFn);
    lua_pushcfunction(mL, RequireSearcher);
    if (!PCall(1, 0)) return false;

    lua_pushstring(mL, "require");
    lua_rawget(mL, LUA_GLOBALSINDEX);
    lua_pushstring(mL, "binding.Init");
    bool ok = PCall(1, 0);
    // The value types' metatables come from globals that the base scripts define, so they are read
    // only after a successful run.
    if (ok) BindValueTypes();
    return ok;
}

namespace {
// Bytecode from an untrusted source is refused: LuaJIT trusts it and a corrupted or hostile one reads
// and writes out of bounds. The text mode says the same, but without naming the script.
int Compile(lua_State* L, std::string_view bytes, const std::string& chunkName, bool trusted) {
    // The first byte is enough: LuaJIT itself tells bytecode from source by it. An empty chunk has
    // no byte to test and compiles as an empty script.
    if (!trusted && !bytes.empty() && bytes[0] == LUA_SIGNATURE[0]) {
        std::string name = chunkName.starts_with("@") || chunkName.starts_with("=") ? chunkName.substr(1) : chunkName;
        lua_pushfstring(L, "%s: binary chunks are not accepted, only Lua source", name.c_str());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkName.c_str(), trusted ? "bt" : "t");
}
} // namespace

int LuaState::LoadBuffer(lua_State* L, std::string bytes, const std::string& chunkName) {
    if (mChunkFilter) mChunkFilter(bytes);
    return Compile(L, bytes, chunkName, false);
}

int LuaState::LoadChunk(lua_State* L, const ScriptChunk& chunk, const std::string& chunkName) {
    // The filter edits in place, so it gets its own copy; bytes the loader has filtered are
    // compiled straight from its buffer without one.
    if (!chunk.bFiltered) {
        std::string bytes(chunk.bytes);
        if (mChunkFilter) mChunkFilter(bytes);
        return Compile(L, bytes, chunkName, chunk.bTrusted);
    }
    return Compile(L, chunk.bytes, chunkName, chunk.bTrusted);
}

bool LuaState::DoFile(const std::string& fileName) {
    if (RefuseInFastCall(fileName)) return false;
    ScriptChunk chunk;
    if (!mLoader || !mLoader->ReadChunk(fileName, chunk)) {
        ReportError("cannot open " + fileName);
        return false;
    }
    // Compiling uses up the bytes before the chunk runs, which matters because a require inside it
    // makes the loader read again and ends the life of chunk.bytes.
    if (LoadChunk(mL, chunk, "@" + fileName) != 0) {
        ReportError(lua_tostring(mL, -1));
        lua_pop(mL, 1);
        return false;
    }
    return PCall(0, 0);
}

bool LuaState::DoString(const std::string& chunk, const std::string& chunkName, int nResults) {
    if (RefuseInFastCall(chunkName)) return false;
    if (luaL_loadbufferx(mL, chunk.data(), chunk.size(), chunkName.c_str(), "t") != 0) {
        ReportError(lua_tostring(mL, -1));
        lua_pop(mL, 1);
        return false;
    }
    return PCall(0, nResults);
}

bool LuaState::PCall(lua_State* L, int nArgs, int nResults) {
    // Index of the function, where the handler goes in beneath it. With 5 values and nArgs 2, base
    // is 3: the handler takes 3, the function moves to 4 and the arguments to 5 and 6. Being
    // absolute, base still names the handler after the call, whatever the number of results.
    int base = lua_gettop(L) - nArgs;
    lua_rawgeti(L, LUA_REGISTRYINDEX, mTracebackRef);
    lua_insert(L, base);
    int status = lua_pcall(L, nArgs, nResults, base);
    lua_remove(L, base);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        ReportError(message ? message : "(error without a message)");
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool LuaState::Collect() {
    if (RefuseInFastCall("a collection")) return false;
    lua_pushcfunction(mL, CollectFn);
    return PCall(0, 0);
}

void LuaState::ReportError(const std::string& message) { engine::Log::Error("LuaException: " + message); }

std::string LuaState::Traceback(lua_State* L, const char* message, int level) {
    luaL_traceback(L, L, message, level);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

bool LuaState::LookUp(lua_State* L, std::string_view name) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, mTracebackRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mLookUpRef);
    lua_pushlightuserdata(L, &name);
    // The handler sits at -3, below LookUpFn and its argument. The pointer to name stays good
    // because the call ends before this function returns.
    const bool ok = lua_pcall(L, 1, 1, -3) == 0;
    if (!ok) {
        const char* message = lua_tostring(L, -1);
        ReportError("looking up " + std::string(name) + ": " + (message ? message : "(error without a message)"));
        lua_pop(L, 1);
        // The nil takes the message's place, so both outcomes leave one value above the handler
        // and callers pop the same amount.
        lua_pushnil(L);
    }
    lua_remove(L, -2); // the traceback handler
    return ok;
}

bool LuaState::PushPath(std::string_view name) {
    if (RefuseInFastCall(name)) {
        lua_pushnil(mL);
        return false;
    }
    return LookUp(mL, name);
}

CallResult LuaState::PushFunction(lua_State* L, std::string_view name, bool logMiss) {
    if (RefuseInFastCall(name)) return CallResult::Raised;
    if (!lua_checkstack(L, kCallSlots)) {
        ReportError("no stack left to look up " + std::string(name));
        return CallResult::Raised;
    }
    if (!LookUp(L, name)) {
        lua_pop(L, 1);
        return CallResult::Raised;
    }
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (logMiss) engine::Log::Error("Lua function " + std::string(name) + " does not exist");
        return CallResult::Missing;
    }
    return CallResult::Ok;
}

LuaCallbackPtr LuaState::GetFunction(const std::string& name, bool logMiss) {
    if (PushFunction(mL, name, logMiss) != CallResult::Ok) return nullptr;
    LuaCallbackPtr callback = MakeCallback(-1, name);
    lua_pop(mL, 1);
    return callback;
}

CallResult LuaState::CallFunction(std::string_view name, std::span<const ScriptValue> args, bool logMiss) {
    CallResult found = PushFunction(mL, name, logMiss);
    if (found != CallResult::Ok) return found;
    // The size is compared first so that the cast to int cannot overflow. The slots cover the
    // arguments plus the call's own needs, and on refusal the function already pushed is popped.
    if (args.size() > static_cast<size_t>(LUAI_MAXCSTACK) ||
        !lua_checkstack(mL, static_cast<int>(args.size()) + kCallSlots)) {
        lua_pop(mL, 1);
        ReportError("too many arguments (" + std::to_string(args.size()) + ") for " + std::string(name));
        return CallResult::Raised;
    }
    for (const auto& arg : args) Push(arg);
    return PCall(static_cast<int>(args.size()), 0) ? CallResult::Ok : CallResult::Raised;
}

CallResult LuaState::CallPath(lua_State* L, std::string_view name, int nArgs, bool logMiss) {
    if (RefuseInFastCall(name)) return CallResult::Raised; // the arguments stay: the stack is not ours now
    CallResult found = PushFunction(L, name, logMiss);
    if (found != CallResult::Ok) {
        // The arguments are consumed on a miss too, so the caller's stack ends the same whether or
        // not the function was found.
        lua_pop(L, nArgs);
        return found;
    }
    // The function was pushed last: with two arguments, x y f becomes f x y, the order lua_pcall
    // expects.
    lua_insert(L, -(nArgs + 1));
    return PCall(L, nArgs, 0) ? CallResult::Ok : CallResult::Raised;
}

} // namespace binding
