// Values crossing between C++ and Lua: client values to Lua values and back, handle userdata with
// their per-class metatables, and the caches that keep one handle per object.
#include "binding/LuaState.h"

#include <cmath>
#include <new>

#include "binding/LuaStateInternal.h"

namespace binding {

// Only the address counts: as a light userdata it makes a registry key that cannot collide with
// another variable's.
char detail::kMetatablesKey;

namespace {
// Serves as __gc of the handle metatables. Lua frees the userdata's memory but knows nothing of
// C++ destructors, so what the Box owns is released here. The ToBox test makes a call with some
// other value do nothing.
int BoxGc(lua_State* L) {
    if (Box* box = LuaState::ToBox(L, 1)) box->~Box();
    return 0;
}

// Value-type fields are the table's own, so they are read raw: no metamethod runs.
float RawField(lua_State* L, int idx, const char* key) {
    // The key is pushed before the read, so idx has to be absolute: -1 would now mean the key
    // itself. A missing field reads as 0.
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// Expects the metatable under test on top of the stack and leaves it there. A ref of 0 stands for
// a type without a bound table, which matches nothing.
bool IsMetatable(lua_State* L, int ref) {
    if (!ref) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    return same;
}
} // namespace

// Keeps the three global tables by registry reference, for Push to attach as metatables and
// ToValue to recognise. A repeated call releases the old references and takes the present globals.
// Where a global is not a table the ref becomes 0, and values of that type are then pushed as bare
// tables.
void LuaState::BindValueTypes() {
    auto bind = [this](const char* name, int& ref) {
        if (ref) luaL_unref(mL, LUA_REGISTRYINDEX, ref);
        lua_pushstring(mL, name);
        lua_rawget(mL, LUA_GLOBALSINDEX);
        // luaL_ref pops the table it stores; the other branch pops by hand, so the stack is level
        // either way.
        ref = lua_istable(mL, -1) ? luaL_ref(mL, LUA_REGISTRYINDEX) : (lua_pop(mL, 1), 0);
    };
    bind("Vector2", mVector2Meta);
    bind("Vector3", mVector3Meta);
    bind("Color", mColorMeta);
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
        // No static class is known here, so an object whose runtime type is not in mDynamicTypes
        // arrives as nil.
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

// Leaves the stack as it was. The cases that break out of the switch share the ending that keeps
// the value in the registry.
ScriptValue LuaState::ToValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return Nil{};
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER: {
        double v = lua_tonumber(L, idx);
        // Whole numbers become integers: 3.0 gives int64_t 3, while 2.5 stays a double. NaN fails
        // the first test; infinities and magnitudes from 2^53 up fail the second, so the cast
        // stays in range.
        if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
        return v;
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return std::string(s, len);
    }
    case LUA_TTABLE: {
        // The calls below push values, which would shift a negative index: with five values on the
        // stack, -1 is fixed as 5. Pseudo-indices need no change.
        int abs = idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
        // The metatable alone decides the type. A table with x and y but none of the three
        // metatables is kept by reference like any other table.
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
            // A handle from PushNewShared is not in the cache yet; entering it lets PushShared
            // find this same handle when the object goes back.
            RememberShared(L, idx);
            return SharedObject{box->shared, box->cls};
        }
        break;
    default: break;
    }
    // No client form: kept by reference.
    lua_pushvalue(L, idx);
    // luaL_ref pops the copy and anchors the value against collection. mCallbacks records only a
    // raw pointer, so it does not prolong the handle's life.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto handle = std::make_shared<LuaCallback>(this, ref, std::string());
    mCallbacks.insert(handle.get());
    return ScriptRef{std::move(handle)};
}

Box* LuaState::ToBox(lua_State* L, int idx) {
    // Light userdata has no length, so the size test also rules it out.
    auto* box = static_cast<Box*>(lua_touserdata(L, idx));
    // The size is compared before magic is read, since a smaller userdata of another library would
    // be read past its end.
    if (!box || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
    return box->magic == Box::kMagic ? box : nullptr;
}

// Leaves the metatable of cls on top, building it on first use. The key is the address of the
// ClassInfo, which therefore has to stay the same while the state lives.
void LuaState::PushMetatable(lua_State* L, const ClassInfo* cls) {
    lua_pushlightuserdata(L, &detail::kMetatablesKey);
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
        // The stack holds the table of metatables, the new metatable, the key and the copy, so -4
        // is the outer table. The store pops two and leaves the new metatable on top.
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

// Matches the exact runtime type: an unregistered subclass of a registered class gets the
// fallback, not its base. The object must not be null, as typeid would throw.
const ClassInfo* LuaState::DynamicClass(const engine::Object* object, const ClassInfo* fallback) const {
    auto it = mDynamicTypes.find(std::type_index(typeid(*object)));
    return it != mDynamicTypes.end() ? it->second : fallback;
}

Box* LuaState::NewBox(lua_State* L, const ClassInfo* cls) {
    // The Box is constructed before the metatable is attached; otherwise a collection in between
    // could run ~Box on raw memory.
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
    // The slot index alone does not prove identity, so the cached handle counts only if its ref
    // equals this object's. Otherwise the new handle takes over the entry.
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
    // A hit keeps the class it was created with; cls matters only for a new handle.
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

// Always makes a fresh handle and leaves the cache alone; RememberShared can enter it later. With
// meta given, BoxGc is not installed here, so that metatable needs a __gc that destroys the Box.
void LuaState::PushNewShared(lua_State* L, std::shared_ptr<void> object, const ClassInfo* cls, int meta) {
    if (!object || !cls) {
        lua_pushnil(L);
        return;
    }
    if (!meta) {
        NewBox(L, cls)->shared = std::move(object);
        return;
    }
    meta = meta > 0 || meta <= LUA_REGISTRYINDEX ? meta : lua_gettop(L) + meta + 1;
    Box* box = new (lua_newuserdata(L, sizeof(Box))) Box();
    box->cls = cls;
    box->shared = std::move(object);
    lua_pushvalue(L, meta);
    lua_setmetatable(L, -2);
}

void LuaState::RememberShared(lua_State* L, int idx) {
    Box* box = ToBox(L, idx);
    if (!box || box->cls->bEngineObject || !box->shared) return;
    const int abs = idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, mSharedCacheRef);
    lua_pushlightuserdata(L, box->shared.get());
    lua_rawget(L, -2);
    Box* cached = ToBox(L, -1);
    lua_pop(L, 1);
    // If another handle of the same object is already cached it stays, so the first one remembered
    // remains the one PushShared returns.
    if (!cached || cached->shared != box->shared) {
        lua_pushlightuserdata(L, box->shared.get());
        lua_pushvalue(L, abs);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace binding
