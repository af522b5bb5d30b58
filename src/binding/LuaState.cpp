#include "binding/LuaState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "binding/LuaFileLoader.h"
#include "engine/core/Log.h"

namespace binding {
namespace {
char kStateKey;
char kMetatablesKey;

int TracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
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

int BoxGc(lua_State* L) {
    if (Box* box = LuaState::ToBox(L, 1)) box->~Box();
    return 0;
}

void NewWeakTable(lua_State* L, const char* mode) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// Value-type fields are the table's own, so they are read raw: no metamethod runs.
float RawField(lua_State* L, int idx, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

bool IsMetatable(lua_State* L, int ref) {
    if (!ref) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    return same;
}

// Walks "a.b.c" from the globals with metamethods, as scripts would; nil when a part is not a table.
// Builds no strings: the network manager comes through here for every event.
void WalkPath(lua_State* L, std::string_view name) {
    const char* part = name.data();
    const char* const end = name.data() + name.size();
    const char* dot = std::find(part, end, '.');
    lua_pushlstring(L, part, static_cast<size_t>(dot - part));
    lua_gettable(L, LUA_GLOBALSINDEX);
    while (dot != end) {
        part = dot + 1;
        dot = std::find(part, end, '.');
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

LuaState::LuaState() {
    mL = luaL_newstate();
    if (!mL) throw std::bad_alloc();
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
    lua_pushlightuserdata(mL, &kMetatablesKey);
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
    lua_close(mL);
}

LuaState* LuaState::From(lua_State* L) {
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

int LuaState::RequireSearcher(lua_State* L) {
    std::string fileName = luaL_checkstring(L, 1);
    for (char& c : fileName)
        if (c == '.') c = '/';
    LuaFileLoader* loader = LuaFileLoader::Instance();
    std::optional<std::string> bytes = loader ? loader->ReadFile(fileName) : std::nullopt;
    if (!bytes) {
        lua_pushfstring(L, "\n\tno script '%s' in the script bundles", fileName.c_str());
        return 1;
    }
    if (From(L)->LoadBuffer(L, std::move(*bytes), "@" + fileName) != 0) {
        lua_pushfstring(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), lua_tostring(L, -1));
        fileName.clear();
        fileName.shrink_to_fit();
        return lua_error(L);
    }
    return 1;
}

bool LuaState::Start() {
    lua_pushcfunction(mL, InstallSearchersFn);
    lua_pushcfunction(mL, RequireSearcher);
    if (!PCall(1, 0)) return false;

    lua_pushstring(mL, "require");
    lua_rawget(mL, LUA_GLOBALSINDEX);
    lua_pushstring(mL, "binding.Init");
    bool ok = PCall(1, 0);
    if (ok) BindValueTypes();
    return ok;
}

void LuaState::BindValueTypes() {
    auto bind = [this](const char* name, int& ref) {
        if (ref) luaL_unref(mL, LUA_REGISTRYINDEX, ref);
        lua_pushstring(mL, name);
        lua_rawget(mL, LUA_GLOBALSINDEX);
        ref = lua_istable(mL, -1) ? luaL_ref(mL, LUA_REGISTRYINDEX) : (lua_pop(mL, 1), 0);
    };
    bind("Vector2", mVector2Meta);
    bind("Vector3", mVector3Meta);
    bind("Color", mColorMeta);
}

int LuaState::LoadBuffer(lua_State* L, std::string bytes, const std::string& chunkName) {
    if (mChunkFilter) mChunkFilter(bytes);
    // Until content is signed, bytecode is refused: LuaJIT trusts it and a corrupted one reads out of
    // bounds. The text mode below says the same, but without naming the script.
    if (!bytes.empty() && bytes[0] == LUA_SIGNATURE[0]) {
        std::string name = chunkName.starts_with("@") || chunkName.starts_with("=") ? chunkName.substr(1) : chunkName;
        lua_pushfstring(L, "%s: binary chunks are not accepted, only Lua source", name.c_str());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkName.c_str(), "t");
}

bool LuaState::DoFile(const std::string& fileName) {
    LuaFileLoader* loader = LuaFileLoader::Instance();
    std::optional<std::string> bytes = loader ? loader->ReadFile(fileName) : std::nullopt;
    if (!bytes) {
        ReportError("cannot open " + fileName);
        return false;
    }
    if (LoadBuffer(std::move(*bytes), "@" + fileName) != 0) {
        ReportError(lua_tostring(mL, -1));
        lua_pop(mL, 1);
        return false;
    }
    return PCall(0, 0);
}

bool LuaState::DoString(const std::string& chunk, const std::string& chunkName, int nResults) {
    if (luaL_loadbufferx(mL, chunk.data(), chunk.size(), chunkName.c_str(), "t") != 0) {
        ReportError(lua_tostring(mL, -1));
        lua_pop(mL, 1);
        return false;
    }
    return PCall(0, nResults);
}

bool LuaState::PCall(lua_State* L, int nArgs, int nResults) {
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
    const bool ok = lua_pcall(L, 1, 1, -3) == 0;
    if (!ok) {
        const char* message = lua_tostring(L, -1);
        ReportError("looking up " + std::string(name) + ": " + (message ? message : "(error without a message)"));
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -2); // the traceback handler
    return ok;
}

bool LuaState::PushPath(std::string_view name) { return LookUp(mL, name); }

CallResult LuaState::PushFunction(lua_State* L, std::string_view name, bool logMiss) {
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
    CallResult found = PushFunction(L, name, logMiss);
    if (found != CallResult::Ok) {
        lua_pop(L, nArgs);
        return found;
    }
    lua_insert(L, -(nArgs + 1));
    return PCall(L, nArgs, 0) ? CallResult::Ok : CallResult::Raised;
}

LuaCallbackPtr LuaState::MakeCallback(lua_State* L, int idx, std::string name) {
    if (!lua_isfunction(L, idx)) return nullptr;
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto callback = std::make_shared<LuaCallback>(this, ref, std::move(name));
    mCallbacks.insert(callback.get());
    return callback;
}

void LuaState::Push(lua_State* L, const ScriptValue& value) {
    struct Visitor {
        LuaState* self;
        lua_State* L;
        void operator()(Nil) const { lua_pushnil(L); }
        void operator()(bool v) const { lua_pushboolean(L, v); }
        void operator()(int64_t v) const { lua_pushnumber(L, static_cast<lua_Number>(v)); }
        void operator()(double v) const { lua_pushnumber(L, v); }
        void operator()(const std::string& v) const { lua_pushlstring(L, v.data(), v.size()); }
        void operator()(const engine::Vector2& v) const {
            lua_createtable(L, 0, 2);
            lua_pushnumber(L, v.x), lua_setfield(L, -2, "x");
            lua_pushnumber(L, v.y), lua_setfield(L, -2, "y");
            SetMeta(self->mVector2Meta);
        }
        void operator()(const engine::Vector3& v) const {
            lua_createtable(L, 0, 3);
            lua_pushnumber(L, v.x), lua_setfield(L, -2, "x");
            lua_pushnumber(L, v.y), lua_setfield(L, -2, "y");
            lua_pushnumber(L, v.z), lua_setfield(L, -2, "z");
            SetMeta(self->mVector3Meta);
        }
        void operator()(const engine::Color& v) const {
            lua_createtable(L, 0, 4);
            lua_pushnumber(L, v.r), lua_setfield(L, -2, "r");
            lua_pushnumber(L, v.g), lua_setfield(L, -2, "g");
            lua_pushnumber(L, v.b), lua_setfield(L, -2, "b");
            lua_pushnumber(L, v.a), lua_setfield(L, -2, "a");
            SetMeta(self->mColorMeta);
        }
        void operator()(engine::Object* v) const { self->PushObject(L, v, nullptr); }
        void operator()(const SharedObject& v) const { self->PushShared(L, v.object, v.cls); }
        void operator()(const ScriptRef& v) const {
            // A value of another (or a closed) state has no meaning here.
            if (v.handle && v.handle->State() == self)
                v.handle->Push(L);
            else
                lua_pushnil(L);
        }
        void SetMeta(int ref) const {
            if (!ref) return;
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_setmetatable(L, -2);
        }
    };
    std::visit(Visitor{this, L}, value);
}

ScriptValue LuaState::ToValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return Nil{};
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER: {
        double v = lua_tonumber(L, idx);
        if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
        return v;
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return std::string(s, len);
    }
    case LUA_TTABLE: {
        int abs = idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
        if (lua_getmetatable(L, abs)) {
            const bool is2 = IsMetatable(L, mVector2Meta);
            const bool is3 = !is2 && IsMetatable(L, mVector3Meta);
            const bool isColor = !is2 && !is3 && IsMetatable(L, mColorMeta);
            lua_pop(L, 1);
            if (is2) return engine::Vector2{RawField(L, abs, "x"), RawField(L, abs, "y")};
            if (is3) return engine::Vector3{RawField(L, abs, "x"), RawField(L, abs, "y"), RawField(L, abs, "z")};
            if (isColor)
                return engine::Color{RawField(L, abs, "r"), RawField(L, abs, "g"), RawField(L, abs, "b"),
                                     RawField(L, abs, "a")};
        }
        break;
    }
    case LUA_TUSERDATA:
        if (Box* box = ToBox(L, idx)) {
            if (box->cls->bEngineObject) return box->ref.Get();
            return SharedObject{box->shared, box->cls};
        }
        break;
    default: break;
    }
    // No client form: kept by reference.
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto handle = std::make_shared<LuaCallback>(this, ref, std::string());
    mCallbacks.insert(handle.get());
    return ScriptRef{std::move(handle)};
}

Box* LuaState::ToBox(lua_State* L, int idx) {
    // Light userdata has no length, so the size test also rules it out.
    auto* box = static_cast<Box*>(lua_touserdata(L, idx));
    if (!box || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
    return box->magic == Box::kMagic ? box : nullptr;
}

void LuaState::PushMetatable(lua_State* L, const ClassInfo* cls) {
    lua_pushlightuserdata(L, &kMetatablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushstring(L, cls->fullName.c_str());
        lua_setfield(L, -2, "__name");
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

const ClassInfo* LuaState::DynamicClass(const engine::Object* object, const ClassInfo* fallback) const {
    auto it = mDynamicTypes.find(std::type_index(typeid(*object)));
    return it != mDynamicTypes.end() ? it->second : fallback;
}

Box* LuaState::NewBox(lua_State* L, const ClassInfo* cls) {
    Box* box = new (lua_newuserdata(L, sizeof(Box))) Box();
    box->cls = cls;
    PushMetatable(L, cls);
    lua_setmetatable(L, -2);
    return box;
}

void LuaState::PushObject(lua_State* L, engine::Object* object, const ClassInfo* staticClass) {
    if (!object || object->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = DynamicClass(object, staticClass);
    if (!cls) {
        lua_pushnil(L);
        return;
    }
    engine::ObjectRef ref(object);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mHandleCacheRef);
    lua_rawgeti(L, -1, static_cast<int>(object->SlotIndex()));
    if (Box* box = ToBox(L, -1); box && box->ref == ref) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    NewBox(L, cls)->ref = ref;
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, static_cast<int>(object->SlotIndex()));
    lua_remove(L, -2);
}

void LuaState::PushShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls) {
    if (!object || !cls) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mSharedCacheRef);
    lua_pushlightuserdata(L, object.get());
    lua_rawget(L, -2);
    if (Box* box = ToBox(L, -1); box && box->shared == object) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    NewBox(L, cls)->shared = object;
    lua_pushlightuserdata(L, object.get());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// --- LuaCallback ------------------------------------------------------------------------------------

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
