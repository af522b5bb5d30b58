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
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) message = lua_tostring(L, -1);
        else message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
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

double FieldNumber(lua_State* L, int idx, const char* key) {
    lua_getfield(L, idx, key);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}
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
    if (From(L)->LoadBuffer(std::move(*bytes), "@" + fileName) != 0) {
        lua_pushfstring(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), lua_tostring(L, -1));
        fileName.clear();
        fileName.shrink_to_fit();
        return lua_error(L);
    }
    return 1;
}

bool LuaState::Start() {
    // Scripts come from the script bundles only: the preload table, then our searcher. The default
    // searchers would also load Lua files and native modules from the working folder.
    lua_getglobal(mL, "package");
    lua_newtable(mL);
    lua_getfield(mL, -2, "loaders");
    lua_rawgeti(mL, -1, 1);
    lua_rawseti(mL, -3, 1);
    lua_pop(mL, 1);
    lua_pushcfunction(mL, RequireSearcher);
    lua_rawseti(mL, -2, 2);
    lua_setfield(mL, -2, "loaders");
    lua_pop(mL, 1);

    lua_getglobal(mL, "require");
    lua_pushstring(mL, "binding.Init");
    bool ok = PCall(1, 0);
    if (ok) BindValueTypes();
    return ok;
}

void LuaState::BindValueTypes() {
    auto bind = [this](const char* name, int& ref) {
        if (ref) luaL_unref(mL, LUA_REGISTRYINDEX, ref);
        lua_getglobal(mL, name);
        ref = lua_istable(mL, -1) ? luaL_ref(mL, LUA_REGISTRYINDEX) : (lua_pop(mL, 1), 0);
    };
    bind("Vector2", mVector2Meta);
    bind("Vector3", mVector3Meta);
    bind("Color", mColorMeta);
}

int LuaState::LoadBuffer(std::string bytes, const std::string& chunkName) {
    if (mChunkFilter) mChunkFilter(bytes);
    return luaL_loadbuffer(mL, bytes.data(), bytes.size(), chunkName.c_str());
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
    if (luaL_loadbuffer(mL, chunk.data(), chunk.size(), chunkName.c_str()) != 0) {
        ReportError(lua_tostring(mL, -1));
        lua_pop(mL, 1);
        return false;
    }
    return PCall(0, nResults);
}

bool LuaState::PCall(int nArgs, int nResults) {
    int base = lua_gettop(mL) - nArgs;
    lua_rawgeti(mL, LUA_REGISTRYINDEX, mTracebackRef);
    lua_insert(mL, base);
    int status = lua_pcall(mL, nArgs, nResults, base);
    lua_remove(mL, base);
    if (status != 0) {
        const char* message = lua_tostring(mL, -1);
        ReportError(message ? message : "(error without a message)");
        lua_pop(mL, 1);
        return false;
    }
    return true;
}

void LuaState::ReportError(const std::string& message) { engine::Log::Error("LuaException: " + message); }

std::string LuaState::Traceback(lua_State* L, const char* message, int level) {
    luaL_traceback(L, L, message, level);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

void LuaState::PushPath(const std::string& name) {
    // Walks "a.b.c" without building strings: the network manager calls through here for every event.
    const char* part = name.data();
    const char* const end = name.data() + name.size();
    const char* dot = std::find(part, end, '.');
    lua_pushlstring(mL, part, static_cast<size_t>(dot - part));
    lua_gettable(mL, LUA_GLOBALSINDEX);
    while (dot != end) {
        part = dot + 1;
        dot = std::find(part, end, '.');
        if (!lua_istable(mL, -1)) {
            lua_pop(mL, 1);
            lua_pushnil(mL);
            return;
        }
        lua_pushlstring(mL, part, static_cast<size_t>(dot - part));
        lua_gettable(mL, -2);
        lua_remove(mL, -2);
    }
}

LuaCallbackPtr LuaState::GetFunction(const std::string& name, bool logMiss) {
    PushPath(name);
    if (!lua_isfunction(mL, -1)) {
        lua_pop(mL, 1);
        if (logMiss) engine::Log::Error("Lua function " + name + " does not exist");
        return nullptr;
    }
    LuaCallbackPtr callback = MakeCallback(-1, name);
    lua_pop(mL, 1);
    mFunctionCache.emplace_back(name, callback);
    return callback;
}

void LuaState::PruneFunctionCache() {
    std::erase_if(mFunctionCache, [this](auto& entry) {
        LuaCallbackPtr callback = entry.second.lock();
        if (!callback || callback->IsNull()) return true;
        PushPath(entry.first);
        callback->Push(mL);
        bool same = lua_rawequal(mL, -1, -2);
        lua_pop(mL, 2);
        return !same;
    });
}

bool LuaState::CallFunction(const std::string& name, std::span<const ScriptValue> args, bool logMiss) {
    PushPath(name);
    if (!lua_isfunction(mL, -1)) {
        lua_pop(mL, 1);
        if (logMiss) engine::Log::Error("Lua function " + name + " does not exist");
        return false;
    }
    if (!lua_checkstack(mL, static_cast<int>(args.size()) + 2)) {
        lua_pop(mL, 1);
        ReportError("too many arguments (" + std::to_string(args.size()) + ") for " + name);
        return false;
    }
    for (const auto& arg : args) Push(arg);
    return PCall(static_cast<int>(args.size()), 0);
}

LuaCallbackPtr LuaState::MakeCallback(int idx, std::string name) {
    if (!lua_isfunction(mL, idx)) return nullptr;
    lua_pushvalue(mL, idx);
    int ref = luaL_ref(mL, LUA_REGISTRYINDEX);
    auto callback = std::make_shared<LuaCallback>(this, ref, std::move(name));
    mCallbacks.insert(callback.get());
    return callback;
}

void LuaState::Push(const ScriptValue& value) {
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
        void operator()(engine::Object* v) const { self->PushObject(v, nullptr); }
        void operator()(const SharedObject& v) const { self->PushShared(v.object, v.cls); }
        void SetMeta(int ref) const {
            if (!ref) return;
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_setmetatable(L, -2);
        }
    };
    std::visit(Visitor{this, mL}, value);
}

ScriptValue LuaState::ToValue(int idx) {
    switch (lua_type(mL, idx)) {
    case LUA_TBOOLEAN: return lua_toboolean(mL, idx) != 0;
    case LUA_TNUMBER: {
        double v = lua_tonumber(mL, idx);
        if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
        return v;
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(mL, idx, &len);
        return std::string(s, len);
    }
    case LUA_TTABLE: {
        int abs = idx > 0 ? idx : lua_gettop(mL) + idx + 1;
        lua_getfield(mL, abs, "r");
        bool isColor = lua_isnumber(mL, -1);
        lua_pop(mL, 1);
        if (isColor)
            return engine::Color{float(FieldNumber(mL, abs, "r")), float(FieldNumber(mL, abs, "g")),
                                 float(FieldNumber(mL, abs, "b")), float(FieldNumber(mL, abs, "a"))};
        lua_getfield(mL, abs, "z");
        bool is3 = lua_isnumber(mL, -1);
        lua_pop(mL, 1);
        if (is3)
            return engine::Vector3{float(FieldNumber(mL, abs, "x")), float(FieldNumber(mL, abs, "y")),
                                   float(FieldNumber(mL, abs, "z"))};
        return engine::Vector2{float(FieldNumber(mL, abs, "x")), float(FieldNumber(mL, abs, "y"))};
    }
    case LUA_TUSERDATA:
        if (Box* box = ToBox(mL, idx)) {
            if (box->cls->bEngineObject) return box->ref.Get();
            return SharedObject{box->shared, box->cls};
        }
        return Nil{};
    default: return Nil{};
    }
}

Box* LuaState::ToBox(lua_State* L, int idx) {
    // Light userdata has no length, so the size test also rules it out.
    auto* box = static_cast<Box*>(lua_touserdata(L, idx));
    if (!box || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
    return box->magic == Box::kMagic ? box : nullptr;
}

void LuaState::PushMetatable(const ClassInfo* cls) {
    lua_pushlightuserdata(mL, &kMetatablesKey);
    lua_rawget(mL, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(mL, const_cast<ClassInfo*>(cls));
    lua_rawget(mL, -2);
    if (lua_isnil(mL, -1)) {
        lua_pop(mL, 1);
        lua_newtable(mL);
        lua_pushcfunction(mL, BoxGc);
        lua_setfield(mL, -2, "__gc");
        lua_pushstring(mL, cls->fullName.c_str());
        lua_setfield(mL, -2, "__name");
        lua_pushlightuserdata(mL, const_cast<ClassInfo*>(cls));
        lua_pushvalue(mL, -2);
        lua_rawset(mL, -4);
    }
    lua_remove(mL, -2);
}

const ClassInfo* LuaState::DynamicClass(const engine::Object* object, const ClassInfo* fallback) const {
    auto it = mDynamicTypes.find(std::type_index(typeid(*object)));
    return it != mDynamicTypes.end() ? it->second : fallback;
}

Box* LuaState::NewBox(const ClassInfo* cls) {
    Box* box = new (lua_newuserdata(mL, sizeof(Box))) Box();
    box->cls = cls;
    PushMetatable(cls);
    lua_setmetatable(mL, -2);
    return box;
}

void LuaState::PushObject(engine::Object* object, const ClassInfo* staticClass) {
    if (!object || object->IsDestroyed()) {
        lua_pushnil(mL);
        return;
    }
    const ClassInfo* cls = DynamicClass(object, staticClass);
    if (!cls) {
        lua_pushnil(mL);
        return;
    }
    engine::ObjectRef ref(object);
    lua_rawgeti(mL, LUA_REGISTRYINDEX, mHandleCacheRef);
    lua_rawgeti(mL, -1, static_cast<int>(object->SlotIndex()));
    if (Box* box = ToBox(mL, -1); box && box->ref == ref) {
        lua_remove(mL, -2);
        return;
    }
    lua_pop(mL, 1);
    NewBox(cls)->ref = ref;
    lua_pushvalue(mL, -1);
    lua_rawseti(mL, -3, static_cast<int>(object->SlotIndex()));
    lua_remove(mL, -2);
}

void LuaState::PushShared(std::shared_ptr<void> object, const ClassInfo* cls) {
    if (!object || !cls) {
        lua_pushnil(mL);
        return;
    }
    lua_rawgeti(mL, LUA_REGISTRYINDEX, mSharedCacheRef);
    lua_pushlightuserdata(mL, object.get());
    lua_rawget(mL, -2);
    if (Box* box = ToBox(mL, -1); box && box->shared == object) {
        lua_remove(mL, -2);
        return;
    }
    lua_pop(mL, 1);
    NewBox(cls)->shared = object;
    lua_pushlightuserdata(mL, object.get());
    lua_pushvalue(mL, -2);
    lua_rawset(mL, -4);
    lua_remove(mL, -2);
}

// --- LuaCallback ------------------------------------------------------------------------------------

LuaCallback::LuaCallback(LuaState* state, int ref, std::string name)
    : mState(state), mRef(ref), mName(std::move(name)) {}

LuaCallback::~LuaCallback() { FreeRef(); }

void LuaCallback::Push(lua_State* L) const {
    if (IsNull()) lua_pushnil(L);
    else lua_rawgeti(L, LUA_REGISTRYINDEX, mRef);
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
