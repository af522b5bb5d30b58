#pragma once
// Registration of C++ classes for scripts.
//
//   LuaClass<PosHelper>(state, "Vaskor.PosHelper")
//       .Static<&PosHelper::GetX>("GetX")
//       .Static<&SetLPos2, &SetLPos3>("SetLPos")          // overloads, picked by argument count and types
//       .Method<&Foo::Bar>("Bar")                          // self is the first argument (obj:Bar())
//       .Property<&Foo::GetSize, &Foo::SetSize>("size")   // h.size / h.size = v
//       .ReadOnly<&Foo::GetRect>("rect")
//       .New<&MakeFoo>();                                  // factories returning std::shared_ptr<T>
//
// Every wrapper is a plain lua_CFunction instantiated per operation; a call that fits no form fails with
// "invalid arguments to method: <full class name>.<operation>". C++ exceptions never cross into Lua:
// they become script errors carrying their message.
#include <cstring>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "binding/FastCall.h"
#include "binding/LuaForms.h"
#include "binding/LuaState.h"
#include "binding/LuaTypes.h"

namespace binding {

namespace detail {

template <bool bMethod, auto... Fs>
int Dispatch(lua_State* L) {
    return Guard(L, [L]() -> int {
        int result = -1;
        // First form that fits, in registration order.
        (void)(((result = Form<Fs, bMethod>::TryCall(L)) >= 0) || ...);
        if (result < 0) throw ScriptError("invalid arguments to method: " + OperationName(L));
        return result;
    });
}

template <auto... Fs>
int Construct(lua_State* L) {
    return Guard(L, [L]() -> int {
        int result = -1;
        (void)(((result = Form<Fs, false>::TryCall(L)) >= 0) || ...);
        if (result < 0) throw ScriptError("invalid arguments to ctor method: " + OperationName(L));
        return result;
    });
}

// Property accessors: getters take the object, setters the object and the value.
template <auto G>
int Getter(lua_State* L) {
    return Guard(L, [L]() -> int {
        int result = Form<G, true>::TryCall(L);
        if (result < 0) throw ScriptError("invalid object for property " + OperationName(L));
        return result;
    });
}
template <auto S>
int Setter(lua_State* L) {
    return Guard(L, [L]() -> int {
        int result = Form<S, true>::TryCall(L);
        if (result < 0) throw ScriptError("invalid value for property " + OperationName(L));
        return result;
    });
}
template <auto G>
int StaticGetter(lua_State* L) {
    return Guard(L, [L]() -> int { return Form<G, false>::TryCall(L); });
}
template <auto S>
int StaticSetter(lua_State* L) {
    return Guard(L, [L]() -> int {
        int result = Form<S, false>::TryCall(L);
        if (result < 0) throw ScriptError("invalid value for property " + OperationName(L));
        return result;
    });
}

} // namespace detail

// The class tables live at known stack slots while a LuaClass is alive; it restores the stack when it
// goes away, so every registration leaves the stack as it found it.
class LuaClassBase {
public:
    LuaClassBase(LuaState& state, ClassInfo& info, const std::string& fullName, bool engineObject);
    ~LuaClassBase();
    LuaClassBase(const LuaClassBase&) = delete;
    LuaClassBase& operator=(const LuaClassBase&) = delete;

    lua_State* L() const { return mState.L(); }

protected:
    void SetFunction(int table, const char* name, lua_CFunction f);
    // The fast wrapper when every form is eligible and the state has the fast path on, else f.
    template <fast::Op op, bool bMethod, auto... Fs>
    void SetOperation(int table, const char* name, lua_CFunction f) {
        if constexpr ((fast::Thunk<Fs, bMethod>::kEligible && ...)) {
            if (mState.FastCalls() && SetFastFunction(table, name, op, {fast::Thunk<Fs, bMethod>::Shape()...}, f))
                return;
        }
        SetFunction(table, name, f);
    }
    bool SetFastFunction(int table, const char* name, fast::Op op, const std::vector<fast::FormShape>& forms,
                         lua_CFunction f);
    void InheritFrom(const ClassInfo& base);
    void SetToString(lua_CFunction f);
    void SetEq(lua_CFunction f);
    void SetConstant(const char* name); // the value on top of the stack

    LuaState& mState;
    ClassInfo& mInfo;
    int mTop;
    // absolute stack slots
    int mClass, mMeta, mGetters, mSetters, mStaticGetters, mStaticSetters;
};

// Creates (or extends) the nested global tables of a dotted name and pushes the last one.
void PushNamespaceTable(lua_State* L, const std::string& fullName);

int EngineObjectEq(lua_State* L);
int EngineObjectToString(lua_State* L);
int SharedObjectEq(lua_State* L);
int SharedObjectToString(lua_State* L);

template <class T>
class LuaClass : public LuaClassBase {
public:
    LuaClass(LuaState& state, const std::string& fullName)
        : LuaClassBase(state, ClassOf<T>(), fullName, std::is_base_of_v<engine::Object, T>) {
        state.RegisterDynamicType(typeid(T), &ClassOf<T>());
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            mInfo.isInstance = [](const engine::Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
            SetEq(EngineObjectEq);
            SetToString(EngineObjectToString);
        } else {
            SetEq(SharedObjectEq);
            SetToString(SharedObjectToString);
        }
    }

    // The base must be registered first; its operations and properties are copied into this class.
    template <class B>
    LuaClass& Base() {
        static_assert(std::is_base_of_v<B, T>);
        mInfo.base = &ClassOf<B>();
        if constexpr (!std::is_base_of_v<engine::Object, T>)
            mInfo.upcast = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        InheritFrom(ClassOf<B>());
        return *this;
    }

    // Operations pick their call path from their signatures; one that may call back into Lua (runs
    // script callbacks, component notifications, a collection) is registered with kMayCallLua.
    template <auto... Fs>
    LuaClass& Method(const char* name) {
        SetOperation<fast::Op::Method, true, Fs...>(mClass, name, detail::Dispatch<true, Fs...>);
        return *this;
    }
    template <auto... Fs>
    LuaClass& Method(const char* name, MayCallLua) {
        SetFunction(mClass, name, detail::Dispatch<true, Fs...>);
        return *this;
    }
    template <auto... Fs>
    LuaClass& Overloads(const char* name) {
        return Method<Fs...>(name);
    }
    template <auto... Fs>
    LuaClass& Static(const char* name) {
        SetOperation<fast::Op::Method, false, Fs...>(mClass, name, detail::Dispatch<false, Fs...>);
        return *this;
    }
    template <auto... Fs>
    LuaClass& Static(const char* name, MayCallLua) {
        SetFunction(mClass, name, detail::Dispatch<false, Fs...>);
        return *this;
    }
    // A hand-written glue function; it checks its own arguments.
    LuaClass& Raw(const char* name, lua_CFunction f) {
        lua_pushcfunction(L(), f);
        lua_setfield(L(), mClass, name);
        return *this;
    }
    template <auto G, auto S = nullptr>
    LuaClass& Property(const char* name) {
        SetOperation<fast::Op::Getter, true, G>(mGetters, name, detail::Getter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>)
            SetOperation<fast::Op::Setter, true, S>(mSetters, name, detail::Setter<S>);
        return *this;
    }
    template <auto G, auto S = nullptr>
    LuaClass& Property(const char* name, MayCallLua) {
        SetFunction(mGetters, name, detail::Getter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) SetFunction(mSetters, name, detail::Setter<S>);
        return *this;
    }
    template <auto G>
    LuaClass& ReadOnly(const char* name) {
        return Property<G>(name);
    }
    template <auto G>
    LuaClass& ReadOnly(const char* name, MayCallLua) {
        return Property<G>(name, kMayCallLua);
    }
    template <auto G, auto S = nullptr>
    LuaClass& StaticProperty(const char* name) {
        SetOperation<fast::Op::StaticGetter, false, G>(mStaticGetters, name, detail::StaticGetter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>)
            SetOperation<fast::Op::StaticSetter, false, S>(mStaticSetters, name, detail::StaticSetter<S>);
        return *this;
    }
    template <auto G, auto S = nullptr>
    LuaClass& StaticProperty(const char* name, MayCallLua) {
        SetFunction(mStaticGetters, name, detail::StaticGetter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>)
            SetFunction(mStaticSetters, name, detail::StaticSetter<S>);
        return *this;
    }
    template <auto G>
    LuaClass& StaticReadOnly(const char* name) {
        return StaticProperty<G>(name);
    }
    template <auto G>
    LuaClass& StaticReadOnly(const char* name, MayCallLua) {
        return StaticProperty<G>(name, kMayCallLua);
    }
    // A read-only static value fixed at registration.
    template <class V>
    LuaClass& Constant(const char* name, const V& value) {
        PushValue(L(), value);
        SetConstant(name);
        return *this;
    }
    // Factories: functions returning std::shared_ptr<T> (plain classes) for each accepted form.
    template <auto... Factories>
    LuaClass& New() {
        SetFunction(mClass, "New", detail::Construct<Factories...>);
        return *this;
    }
};

} // namespace binding
