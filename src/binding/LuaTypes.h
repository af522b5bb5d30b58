/*
 * Picks the conversion between a C++ type and a Lua stack slot at compile time, through
 * specialisations of LuaType. An argument enters by Fetch, which settles a missing one first, then
 * uses TryGet where the type has it, or Is followed by Get. Get has no way to report a misfit, so
 * the test has to come before it. Results leave by PushValue. Handles and value types are pushed
 * through the LuaState found from L, because the caches and metatables they need live there.
 */
#pragma once
// Conversions between C++ values and Lua values for registered operations. Is() answers whether a Lua
// value fits a parameter (used to pick an overload), Get() converts it, Push() hands a result back.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "binding/ClassInfo.h"
#include "binding/LuaCallback.h"
#include "binding/LuaState.h"
#include "engine/core/Math.h"

namespace binding {

// Enable is the slot for the enable_if_t conditions below, each of which covers a family of types.
template <class T, class Enable = void>
struct LuaType; // no conversion for this type: a compile error names it

template <>
struct LuaType<bool> {
    // Only real booleans fit, although lua_toboolean would take any value; a number or nil thus
    // does not match a bool parameter.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static int Push(lua_State* L, bool v) { return lua_pushboolean(L, v), 1; }
};

// Numbers accept what lua_tonumber converts (numeric strings too), as the Lua libraries do. An integer
// parameter refuses values it cannot hold (out of range, NaN): converting those is undefined.
template <class T>
struct LuaType<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static bool Fits(lua_Number v) {
        if constexpr (std::is_integral_v<T>) {
            // The bounds as doubles: the upper one is exclusive (2^63 and 2^64 are exact, their
            // predecessors are not representable).
            constexpr lua_Number lo = static_cast<lua_Number>(std::numeric_limits<T>::min());
            // For uint8_t this is 256, so 255.9 fits and is cut to 255, while 256 and -0.5 are
            // refused. For int64_t the maximum already rounds to 2^63 and adding 1.0 changes
            // nothing.
            constexpr lua_Number hi = static_cast<lua_Number>(std::numeric_limits<T>::max()) + 1.0;
            return v >= lo && v < hi;
        } else {
            return true;
        }
    }
    static bool Is(lua_State* L, int i) { return lua_isnumber(L, i) && Fits(lua_tonumber(L, i)); }
    static T Get(lua_State* L, int i) {
        lua_Number v = lua_tonumber(L, i);
        // A value that does not fit becomes zero without notice; TryGet is the form that tells the
        // two apart.
        return Fits(v) ? static_cast<T>(v) : T{};
    }
    // Tests and converts with one read of the slot, where Is and Get together need several.
    // isNumber separates a real 0 from a value that is no number, for which lua_tonumberx also
    // returns 0.
    static T TryGet(lua_State* L, int i, bool& ok) {
        int isNumber = 0;
        lua_Number v = lua_tonumberx(L, i, &isNumber);
        ok = isNumber != 0 && Fits(v);
        return ok ? static_cast<T>(v) : T{};
    }
    static int Push(lua_State* L, T v) { return lua_pushnumber(L, static_cast<lua_Number>(v)), 1; }
};

template <class T>
struct LuaType<T, std::enable_if_t<std::is_enum_v<T>>> {
    // Stricter than the arithmetic types: a numeric string does not fit an enum. Whether the
    // number names an enumerator is not checked.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return FromNumber(lua_tonumber(L, i)); }
    static T FromNumber(lua_Number v) { return static_cast<T>(static_cast<int64_t>(v)); }
    static int Push(lua_State* L, T v) { return lua_pushnumber(L, static_cast<lua_Number>(v)), 1; }
};

template <>
struct LuaType<std::string> {
    // Numbers are refused, which also keeps Get from changing the stack: lua_tolstring turns a
    // number into a string in its slot.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i) {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        return std::string(s, len);
    }
    static int Push(lua_State* L, const std::string& v) { return lua_pushlstring(L, v.data(), v.size()), 1; }
};

template <>
struct LuaType<std::string_view> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    // The view points into memory owned by Lua, so it holds only while the string stays reachable,
    // for instance in its argument slot. Copy it to keep it longer.
    static std::string_view Get(lua_State* L, int i) {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        return std::string_view(s, len);
    }
    static int Push(lua_State* L, std::string_view v) { return lua_pushlstring(L, v.data(), v.size()), 1; }
};

// A 64-bit integer as scripts see it: a number while a double holds it exactly (|v| <= 2^53), else its
// decimal text, so values past 2^53 come back exact. Every 64-bit result scripts get takes this form.
struct Int64 {
    int64_t value;
};
void PushInt64(lua_State* L, int64_t v);
void PushUInt64(lua_State* L, uint64_t v);

// A result type only: without Is and Get it cannot be a parameter. Wrapping a value in Int64
// selects PushInt64 instead of the plain number conversion of int64_t.
template <>
struct LuaType<Int64> {
    static int Push(lua_State* L, Int64 v) { return PushInt64(L, v.value), 1; }
};

template <>
struct LuaType<const char*> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    // Borrowed from Lua like the string_view, but without a length: a reader that stops at a zero
    // byte misses what follows it.
    static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
    // The comma binds more loosely than the conditional, so both branches return 1.
    static int Push(lua_State* L, const char* v) { return v ? lua_pushstring(L, v) : lua_pushnil(L), 1; }
};

namespace detail {
// lua_getfield honours __index, so a field supplied by a metatable counts too. A numeric string
// does not.
inline bool FieldIsNumber(lua_State* L, int i, const char* key) {
    lua_getfield(L, i, key);
    bool ok = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    return ok;
}
inline float FieldFloat(lua_State* L, int i, const char* key, float fallback = 0) {
    lua_getfield(L, i, key);
    float v = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}
// Fixes a negative index before anything is pushed: with three values on the stack, -1 becomes 3.
// Positive and pseudo-indices pass unchanged.
inline int AbsIndex(lua_State* L, int i) { return i > 0 || i <= LUA_REGISTRYINDEX ? i : lua_gettop(L) + i + 1; }
} // namespace detail

// Value types are plain tables {x=, y=[, z=]} / {r=, g=, b=, a=} with the base scripts' metatables.
template <>
struct LuaType<engine::Vector2> {
    static bool Is(lua_State* L, int i) {
        return lua_istable(L, i) && detail::FieldIsNumber(L, i, "x") && detail::FieldIsNumber(L, i, "y");
    }
    static engine::Vector2 Get(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        return {detail::FieldFloat(L, i, "x"), detail::FieldFloat(L, i, "y")};
    }
    // The metatable references are kept by the LuaState, so the push goes through its visitor.
    static int Push(lua_State* L, const engine::Vector2& v) { return LuaState::From(L)->Push(L, ScriptValue(v)), 1; }
};

template <>
struct LuaType<engine::Vector3> {
    // z is not tested: {x=1, y=2} fits as well and arrives as (1, 2, 0).
    static bool Is(lua_State* L, int i) {
        return lua_istable(L, i) && detail::FieldIsNumber(L, i, "x") && detail::FieldIsNumber(L, i, "y");
    }
    static engine::Vector3 Get(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        return {detail::FieldFloat(L, i, "x"), detail::FieldFloat(L, i, "y"), detail::FieldFloat(L, i, "z")};
    }
    static int Push(lua_State* L, const engine::Vector3& v) { return LuaState::From(L)->Push(L, ScriptValue(v)), 1; }
};

template <>
struct LuaType<engine::Color> {
    // Alpha may be left out; Get then takes it as 1, so {r=1, g=0, b=0} is an opaque red.
    static bool Is(lua_State* L, int i) {
        return lua_istable(L, i) && detail::FieldIsNumber(L, i, "r") && detail::FieldIsNumber(L, i, "g") &&
               detail::FieldIsNumber(L, i, "b");
    }
    static engine::Color Get(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        return {detail::FieldFloat(L, i, "r"), detail::FieldFloat(L, i, "g"), detail::FieldFloat(L, i, "b"),
                detail::FieldFloat(L, i, "a", 1.0f)};
    }
    static int Push(lua_State* L, const engine::Color& v) { return LuaState::From(L)->Push(L, ScriptValue(v)), 1; }
};

// Handles of registered classes. A nil fits any handle parameter and arrives as null.
template <class T>
struct LuaType<T*, std::enable_if_t<std::is_class_v<T>>> {
    static bool Is(lua_State* L, int i) {
        if (lua_isnil(L, i)) return true;
        Box* box = LuaState::ToBox(L, i);
        // A handle of a derived class fits a parameter of its base.
        return box && box->cls->DerivesFrom(&ClassOf<T>());
    }
    static T* Get(lua_State* L, int i) { return FromBox(LuaState::ToBox(L, i)); }
    // The void pointer of an engine class is read as engine::Object* first and only then cast down
    // to T, so that the compiler applies any offset between the two. A null passes through
    // unchanged.
    static T* FromBox(const Box* box) {
        if (!box) return nullptr;
        void* p = box->As(&ClassOf<T>());
        if constexpr (std::is_base_of_v<engine::Object, T>)
            return static_cast<T*>(static_cast<engine::Object*>(p));
        else
            return static_cast<T*>(p);
    }
    // ClassOf<T> is only the fallback: PushObject prefers the class registered for the object's
    // runtime type.
    static int Push(lua_State* L, T* v) {
        if constexpr (std::is_base_of_v<engine::Object, T>)
            LuaState::From(L)->PushObject(L, v, &ClassOf<T>());
        else
            static_assert(std::is_base_of_v<engine::Object, T>, "plain classes travel as std::shared_ptr");
        return 1;
    }
};

template <class T>
struct LuaType<std::shared_ptr<T>> {
    static bool Is(lua_State* L, int i) { return LuaType<T*>::Is(L, i); }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        Box* box = LuaState::ToBox(L, i);
        // An engine object's handle carries a reference and no shared owner, so it yields null
        // here, as nil does.
        if (!box || box->cls->bEngineObject) return nullptr;
        LuaState::From(L)->RememberShared(L, i);
        // The aliasing constructor shares ownership with the box while pointing at the T inside,
        // so the object outlives the handle if C++ keeps the result.
        return std::shared_ptr<T>(box->shared, static_cast<T*>(box->As(&ClassOf<T>())));
    }
    static int Push(lua_State* L, const std::shared_ptr<T>& v) {
        // A new handle gets the class of T itself; unlike engine objects, shared ones are not
        // looked up by runtime type.
        LuaState::From(L)->PushShared(L, std::shared_ptr<void>(v), &ClassOf<T>());
        return 1;
    }
};

template <>
struct LuaType<LuaCallbackPtr> {
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
    static LuaCallbackPtr Get(lua_State* L, int i) { return LuaState::From(L)->MakeCallback(L, i); }
    static int Push(lua_State* L, const LuaCallbackPtr& v) {
        if (v)
            v->Push(L);
        else
            lua_pushnil(L);
        return 1;
    }
};

template <>
struct LuaType<ScriptValue> {
    // Fits whatever is in the slot, so it cannot tell overloads apart. A missing argument is still
    // refused by Fetch, as this type is not optional.
    static bool Is(lua_State*, int) { return true; }
    static ScriptValue Get(lua_State* L, int i) { return LuaState::From(L)->ToValue(L, i); }
    static int Push(lua_State* L, const ScriptValue& v) { return LuaState::From(L)->Push(L, v), 1; }
};

// Optional trailing parameters: left out or nil gives no value.
template <class T>
struct LuaType<std::optional<T>> {
    // Fetch and IsOptionalParam look for the presence of this member, not its value.
    static constexpr bool kOptional = true;
    // A value of the wrong type is still a misfit: "abc" for an optional int fails instead of
    // counting as left out.
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || LuaType<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return LuaType<T>::Get(L, i);
    }
    static int Push(lua_State* L, const std::optional<T>& v) {
        if (v) return LuaType<T>::Push(L, *v);
        lua_pushnil(L);
        return 1;
    }
};

template <class T>
struct LuaType<std::vector<T>> {
    // Elements are not examined, so overloads that differ only in element type look the same.
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static std::vector<T> Get(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        std::vector<T> out;
        int n = static_cast<int>(lua_objlen(L, i));
        out.reserve(n);
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            // An element that does not fit becomes a default value instead of being dropped, so
            // positions hold: {1, "x", 3} read as integers gives 1, 0, 3.
            out.push_back(LuaType<T>::Is(L, -1) ? LuaType<T>::Get(L, -1) : T{});
            lua_pop(L, 1);
        }
        return out;
    }
    static int Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            LuaType<T>::Push(L, v[k]);
            // Lua arrays start at 1, so C++ element 0 goes to index 1. The store pops the element
            // and leaves the table on top.
            lua_rawseti(L, -2, static_cast<int>(k + 1));
        }
        return 1;
    }
};

template <class T>
using LuaTypeOf = LuaType<std::remove_cvref_t<T>>;

template <class T>
concept HasTryGet = requires(lua_State* L, bool& ok) {
    LuaType<T>::TryGet(L, 1, ok);
};

// Checks and converts argument i; clears ok (and returns a default value) when it does not fit. A
// missing argument fits only an optional parameter.
template <class T>
T Fetch(lua_State* L, int i, bool present, bool& ok) {
    // ok has to start as true and is shared by the arguments of one call: after the first misfit
    // the rest return defaults without touching Lua.
    if (!ok) return T{};
    if (!present) {
        if constexpr (requires { LuaType<T>::kOptional; }) return T{};
        ok = false;
        return T{};
    }
    if constexpr (HasTryGet<T>) {
        return LuaType<T>::TryGet(L, i, ok);
    } else {
        if (!LuaType<T>::Is(L, i)) {
            ok = false;
            return T{};
        }
        return LuaType<T>::Get(L, i);
    }
}

template <class T>
constexpr bool IsOptionalParam = requires {
    LuaTypeOf<T>::kOptional;
};

template <class T>
int PushValue(lua_State* L, T&& value) {
    // T may be deduced as a reference or const type; LuaTypeOf strips that so the specialisation
    // is found, whereas Fetch expects the bare type.
    return LuaTypeOf<T>::Push(L, std::forward<T>(value));
}

} // namespace binding
