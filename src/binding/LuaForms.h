#pragma once
// The forms of a registered operation: how the Lua arguments of a call are checked against one C++
// signature and converted, shared by the lua_CFunction wrappers and the fast thunks.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "binding/LuaState.h"
#include "binding/LuaTypes.h"

namespace binding {

// The error of a call on a handle whose object is gone, on either call path.
inline std::string DestroyedMessage(const std::string& operation) {
    return operation + ": the object has been destroyed";
}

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
            if (!self) throw ScriptError(DestroyedMessage(OperationName(L)));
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

} // namespace detail

} // namespace binding
