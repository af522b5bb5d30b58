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

#include "binding/LuaState.h"
#include "binding/LuaTypes.h"

namespace binding {

namespace detail {

// Raised by the wrappers for the shared error shapes; turned into a Lua error after C++ unwinding.
struct ScriptError : std::exception {
    std::string message;
    explicit ScriptError(std::string m) : message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// Runs body (which returns the result count); exceptions become a Lua error once every C++ frame of the
// call is gone.
template <class Body>
int Guard(lua_State* L, Body&& body) {
    char message[1024];
    try {
        return body();
    } catch (const std::exception& e) {
        std::strncpy(message, e.what(), sizeof(message) - 1);
        message[sizeof(message) - 1] = '\0';
    }
    lua_pushstring(L, message);
    return lua_error(L);
}

inline std::string OperationName(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    return name ? name : "?";
}

// Function shape of a registered callable.
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = void;
    template <auto F, class... V>
    static R Invoke(void*, V&&... v) {
        return F(std::forward<V>(v)...);
    }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = C;
    template <auto F, class... V>
    static R Invoke(C* self, V&&... v) {
        return (self->*F)(std::forward<V>(v)...);
    }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {
    template <auto F, class... V>
    static R Invoke(C* self, V&&... v) {
        return (self->*F)(std::forward<V>(v)...);
    }
};

template <class Tuple, size_t... I>
constexpr int RequiredCount(std::index_sequence<I...>) {
    int required = 0;
    ((IsOptionalParam<std::tuple_element_t<I, Tuple>> ? 0 : (required = int(I) + 1)), ...);
    return required;
}

// One form of an operation. kSelf: the first Lua argument is the object (member functions, and free
// functions registered as methods whose first parameter is the object).
template <auto F, bool bMethod>
struct Form {
    using Sig = Signature<decltype(F)>;
    using FullArgs = typename Sig::Args;
    static constexpr bool kMember = !std::is_void_v<typename Sig::Self>;
    static constexpr bool kFreeSelf = bMethod && !kMember;
    static constexpr int kSelf = (kMember || kFreeSelf) ? 1 : 0;
    static constexpr int kOffset = kFreeSelf ? 1 : 0; // parameters of F that are not Lua arguments after self
    static constexpr int kTotal = int(std::tuple_size_v<FullArgs>) - kOffset;
    static constexpr int kRequired =
        RequiredCount<FullArgs>(std::make_index_sequence<std::tuple_size_v<FullArgs>>()) - kOffset;

    template <bool bFree, class Args>
    struct FirstParam {
        using type = void*;
    };
    template <class Args>
    struct FirstParam<true, Args> {
        using type = std::tuple_element_t<0, Args>;
    };
    static_assert(!kFreeSelf || std::is_pointer_v<typename FirstParam<kFreeSelf, FullArgs>::type>,
                  "a free function registered as a method takes the object pointer first");
    using SelfPtr = std::conditional_t<kMember, typename Sig::Self*, typename FirstParam<kFreeSelf, FullArgs>::type>;

    template <size_t I>
    using Param = std::remove_cvref_t<std::tuple_element_t<I + kOffset, FullArgs>>;

    // One pass over the arguments: each is checked and converted once. -1 when the call does not fit
    // this form (nothing has been called then).
    template <size_t... I>
    static int TryCall([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        const int n = lua_gettop(L) - kSelf;
        if (n < std::max(kRequired, 0) || n > kTotal) return -1;
        SelfPtr self{};
        if constexpr (kSelf == 1) {
            using Obj = std::remove_pointer_t<std::remove_cvref_t<SelfPtr>>;
            Box* box = LuaState::ToBox(L, 1);
            if (!box || !box->cls->DerivesFrom(&ClassOf<Obj>())) return -1;
            void* p = box->As(&ClassOf<Obj>());
            if constexpr (std::is_base_of_v<engine::Object, Obj>)
                self = static_cast<Obj*>(static_cast<engine::Object*>(p));
            else
                self = static_cast<Obj*>(p);
            if (!self) throw ScriptError(OperationName(L) + ": the object has been destroyed");
        }
        [[maybe_unused]] bool ok = true;
        std::tuple<Param<I>...> args{Fetch<Param<I>>(L, kSelf + 1 + int(I), int(I) < n, ok)...};
        if (!ok) return -1;
        using R = typename Sig::Ret;
        if constexpr (std::is_void_v<R>) {
            Invoke(self, std::move(std::get<I>(args))...);
            return 0;
        } else {
            return PushValue(L, Invoke(self, std::move(std::get<I>(args))...));
        }
    }

    template <class... V>
    static decltype(auto) Invoke(SelfPtr self, V&&... v) {
        if constexpr (kFreeSelf)
            return F(self, std::forward<V>(v)...);
        else
            return Sig::template Invoke<F>(self, std::forward<V>(v)...);
    }

    static int TryCall(lua_State* L) { return TryCall(L, std::make_index_sequence<size_t(kTotal)>()); }
};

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

    template <auto... Fs>
    LuaClass& Method(const char* name) {
        SetFunction(mClass, name, detail::Dispatch<true, Fs...>);
        return *this;
    }
    template <auto... Fs>
    LuaClass& Overloads(const char* name) {
        return Method<Fs...>(name);
    }
    template <auto... Fs>
    LuaClass& Static(const char* name) {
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
        SetFunction(mGetters, name, detail::Getter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) SetFunction(mSetters, name, detail::Setter<S>);
        return *this;
    }
    template <auto G>
    LuaClass& ReadOnly(const char* name) {
        return Property<G>(name);
    }
    template <auto G, auto S = nullptr>
    LuaClass& StaticProperty(const char* name) {
        SetFunction(mStaticGetters, name, detail::StaticGetter<G>);
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>)
            SetFunction(mStaticSetters, name, detail::StaticSetter<S>);
        return *this;
    }
    template <auto G>
    LuaClass& StaticReadOnly(const char* name) {
        return StaticProperty<G>(name);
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
