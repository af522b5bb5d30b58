#include "binding/LuaClass.h"

namespace binding {
namespace {
char kIndexFactoryKey;

// Instance access goes through a Lua function so LuaJIT can record it into traces: operations are
// raw fields of the class table, properties go through the getter and setter tables.
const char kIndexFactory[] = R"(
local rawget, rawset, error, tostring = rawget, rawset, error, tostring
return function(class, getters, setters, name)
  local function index(self, k)
    local m = rawget(class, k)
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(self) end
    return nil
  end
  local function newindex(self, k, v)
    local s = setters[k]
    if s ~= nil then s(self, v) return end
    if getters[k] ~= nil then error(name .. "." .. tostring(k) .. " is read-only", 2) end
    error("cannot set field '" .. tostring(k) .. "' of " .. name, 2)
  end
  return index, newindex
end, function(sget, sset, name)
  local function sindex(t, k)
    local g = sget[k]
    if g ~= nil then return g() end
    return nil
  end
  local function snewindex(t, k, v)
    local s = sset[k]
    if s ~= nil then s(v) return end
    if sget[k] ~= nil then error(name .. "." .. tostring(k) .. " is read-only", 2) end
    rawset(t, k, v)
  end
  return sindex, snewindex
end
)";

// Pushes t[key] when it is a table, else creates one there and pushes it.
int SubTable(lua_State* L, int t, const char* key) {
    // t must be an absolute index, because the pushes below would shift a relative one. A value
    // that isn't a table is replaced.
    lua_getfield(L, t, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, t, key);
    }
    return lua_gettop(L);
}

// Leaves one table on the stack, with the instance factory at 1 and the static factory at 2. It is
// cached in the registry under the address of kIndexFactoryKey, so the chunk is compiled once per
// state.
void PushFactories(lua_State* L) {
    lua_pushlightuserdata(L, &kIndexFactoryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        luaL_loadbuffer(L, kIndexFactory, sizeof(kIndexFactory) - 1, "=binding");
        lua_call(L, 0, 2);
        lua_createtable(L, 2, 0);
        lua_insert(L, -3);
        lua_rawseti(L, -3, 2);
        lua_rawseti(L, -2, 1);
        lua_pushlightuserdata(L, &kIndexFactoryKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

// Both indexes must be absolute. Entries already in the target win, which keeps a class's own
// operations over inherited ones. "New" and names starting with "__" stay behind, so a base's
// factory never builds objects for a derived class.
void CopyMissing(lua_State* L, int from, int to) {
    lua_pushnil(L);
    while (lua_next(L, from)) {
        // The type is tested first because lua_tostring would turn a number key into a string in
        // place and confuse lua_next.
        bool skip = lua_type(L, -2) == LUA_TSTRING &&
                    (std::strcmp(lua_tostring(L, -2), "New") == 0 || std::strncmp(lua_tostring(L, -2), "__", 2) == 0);
        if (!skip) {
            lua_pushvalue(L, -2);
            lua_rawget(L, to);
            bool missing = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (missing) {
                // The first push copies the key; it shifts the stack, so the same index then
                // copies the value.
                lua_pushvalue(L, -2);
                lua_pushvalue(L, -2);
                lua_rawset(L, to);
            }
        }
        lua_pop(L, 1);
    }
}
} // namespace

// For "Vaskor.PosHelper" this finds or creates Vaskor in the globals, then PosHelper inside it.
// Each parent is removed once its child is pushed, so the stack grows by exactly one.
void PushNamespaceTable(lua_State* L, const std::string& fullName) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = fullName.find('.', start);
        std::string part = fullName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        SubTable(L, lua_gettop(L), part.c_str());
        lua_remove(L, -2);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

LuaClassBase::LuaClassBase(LuaState& state, ClassInfo& info, const std::string& fullName, bool engineObject)
    : mState(state), mInfo(info) {
    lua_State* L = state.L();
    mTop = lua_gettop(L);
    info.fullName = fullName;
    info.name = fullName.substr(fullName.rfind('.') == std::string::npos ? 0 : fullName.rfind('.') + 1);
    info.bEngineObject = engineObject;

    PushNamespaceTable(L, fullName);
    mClass = lua_gettop(L);
    state.PushMetatable(&info);
    mMeta = lua_gettop(L);
    fast::AddFit(L, &info, mMeta);
    mGetters = SubTable(L, mMeta, "__getters");
    mSetters = SubTable(L, mMeta, "__setters");

    if (!lua_getmetatable(L, mClass)) lua_newtable(L);
    int classMeta = lua_gettop(L);
    // The class table names its class, so it can stand for the type (a component type, for instance).
    lua_pushlightuserdata(L, &info);
    lua_setfield(L, classMeta, "__class");
    mStaticGetters = SubTable(L, classMeta, "__getters");
    mStaticSetters = SubTable(L, classMeta, "__setters");

    lua_getfield(L, mMeta, "__index");
    bool fresh = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (fresh) {
        PushFactories(L);
        int factories = lua_gettop(L);
        lua_rawgeti(L, factories, 1);
        lua_pushvalue(L, mClass);
        lua_pushvalue(L, mGetters);
        lua_pushvalue(L, mSetters);
        lua_pushstring(L, fullName.c_str());
        lua_call(L, 4, 2);
        lua_setfield(L, mMeta, "__newindex");
        lua_setfield(L, mMeta, "__index");
        lua_rawgeti(L, factories, 2);
        lua_pushvalue(L, mStaticGetters);
        lua_pushvalue(L, mStaticSetters);
        lua_pushstring(L, fullName.c_str());
        lua_call(L, 3, 2);
        lua_setfield(L, classMeta, "__newindex");
        lua_setfield(L, classMeta, "__index");
        lua_pop(L, 1); // factories
        lua_pushvalue(L, classMeta);
        lua_setmetatable(L, mClass);
    }
}

// Drops the class tables and anything left above them; the stored slots are meaningless
// afterwards.
LuaClassBase::~LuaClassBase() { lua_settop(mState.L(), mTop); }

// The qualified name, such as "Vaskor.PosHelper.GetX", travels as the closure's first upvalue.
void LuaClassBase::SetFunction(int table, const char* name, lua_CFunction f) {
    lua_State* L = mState.L();
    std::string qualified = mInfo.fullName + "." + name;
    lua_pushstring(L, qualified.c_str());
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, table, name);
}

// On false nothing has been stored, and SetOperation falls back to SetFunction with the same f.
bool LuaClassBase::SetFastFunction(int table, const char* name, fast::Op op, const std::vector<fast::FormShape>& forms,
                                   lua_CFunction f) {
    if (!fast::PushWrapper(mState, mInfo.fullName + "." + name, op, forms, f)) return false;
    lua_setfield(mState.L(), table, name);
    return true;
}

// Copies once, so operations added to the base later don't reach this class. Static properties
// aren't inherited, since they live in the class table's metatable, which is not copied.
void LuaClassBase::InheritFrom(const ClassInfo& base) {
    lua_State* L = mState.L();
    int top = lua_gettop(L);
    // Handles of this class fit wherever a base is expected.
    for (const ClassInfo* c = &base; c; c = c->base) fast::AddFit(L, c, mMeta);
    PushNamespaceTable(L, base.fullName);
    CopyMissing(L, lua_gettop(L), mClass);
    mState.PushMetatable(&base);
    int baseMeta = lua_gettop(L);
    CopyMissing(L, SubTable(L, baseMeta, "__getters"), mGetters);
    CopyMissing(L, SubTable(L, baseMeta, "__setters"), mSetters);
    lua_settop(L, top);
}

void LuaClassBase::SetToString(lua_CFunction f) {
    lua_pushcfunction(mState.L(), f);
    lua_setfield(mState.L(), mMeta, "__tostring");
}

void LuaClassBase::SetEq(lua_CFunction f) {
    lua_pushcfunction(mState.L(), f);
    lua_setfield(mState.L(), mMeta, "__eq");
}

namespace {
int ReturnUpvalue(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}
} // namespace

// Pops the value into a closure that acts as a static getter. With no setter beside it, assigning
// to the name raises the read-only error.
void LuaClassBase::SetConstant(const char* name) {
    lua_State* L = mState.L();
    lua_pushcclosure(L, ReturnUpvalue, 1);
    lua_setfield(L, mStaticGetters, name);
}

// Two separate boxes are equal when they refer to the same object; an argument without a box makes
// the result false.
int EngineObjectEq(lua_State* L) {
    Box* a = LuaState::ToBox(L, 1);
    Box* b = LuaState::ToBox(L, 2);
    lua_pushboolean(L, a && b && a->ref == b->ref);
    return 1;
}

// A box can outlive its object, so a reference that no longer resolves prints as "null".
int EngineObjectToString(lua_State* L) {
    Box* box = LuaState::ToBox(L, 1);
    engine::Object* object = box ? box->ref.Get() : nullptr;
    if (!object) {
        lua_pushstring(L, "null");
        return 1;
    }
    std::string text = object->GetName() + " (" + object->TypeName() + ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int SharedObjectEq(lua_State* L) {
    Box* a = LuaState::ToBox(L, 1);
    Box* b = LuaState::ToBox(L, 2);
    lua_pushboolean(L, a && b && a->shared == b->shared);
    return 1;
}

int SharedObjectToString(lua_State* L) {
    Box* box = LuaState::ToBox(L, 1);
    lua_pushstring(L, box ? box->cls->fullName.c_str() : "?");
    return 1;
}

} // namespace binding
