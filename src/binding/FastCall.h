#pragma once
// The fast call path. An operation whose arguments are numbers, booleans, strings and handles, and
// whose result is one of those (or nothing), is reached through a small Lua wrapper that calls a C-ABI
// thunk through an FFI function pointer: LuaJIT compiles that call into the trace instead of leaving
// compiled code for a lua_CFunction. A thunk never raises a Lua error and never lets a C++ exception
// out: it answers with a status, and the wrapper raises the same messages as the lua_CFunction path
// (which it also falls back to for every argument it cannot classify cheaply, such as a numeric string
// given for a number).
//
// A thunk must not call into Lua: compiled code has the state in registers, not on the stack. Such
// operations are registered with kMayCallLua and keep the lua_CFunction path; a call into Lua that
// still arrives while a thunk runs is refused (see LuaState::RefuseInFastCall).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "binding/ClassInfo.h"
#include "binding/FastOut.h"
#include "binding/LuaForms.h"
#include "binding/LuaTypes.h"

namespace binding {

// Registration option: the operation may call back into Lua, so it keeps the lua_CFunction path.
struct MayCallLua {};
inline constexpr MayCallLua kMayCallLua{};

namespace fast {

enum Status : int32_t {
    kOk = 0,
    kNoFit = 1,     // this form does not take these arguments; nothing was called
    kDestroyed = 2, // the object is gone; nothing was called
    kError = 3,     // the operation threw; the message is in FastOut::message
    kDelegate = 4,  // the lua_CFunction path must decide; nothing was called
    kOkPending = 5, // done, and deferred work waits
    kReentered = 6, // done, but a call into Lua was refused on the way
};

enum class Op { Method, Getter, Setter, StaticGetter, StaticSetter };

// What the wrapper generator needs to know of one form.
struct ParamShape {
    const char* kind;
    const ClassInfo* cls; // handle parameters
};
struct FormShape {
    void* thunk;
    std::string signature; // the thunk's C type for ffi.cast
    bool bSelf;
    const ClassInfo* selfCls;
    int required, total; // Lua arguments after self
    std::vector<ParamShape> params;
    const char* result;
    const ClassInfo* resultCls;
};

// Parameter conversions: the C types a Lua argument crosses as, and back to the C++ parameter. Every
// conversion matches what the lua_CFunction path does with the same Lua value.
template <class P, class = void>
struct Arg {
    static constexpr bool kOk = false;
    using C = std::tuple<>;
};

template <class T>
struct Arg<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "num";
    static constexpr const char* kC = "double";
    using C = std::tuple<double>;
    static T From(int32_t& st, double v) {
        if (!LuaType<T>::Fits(v)) return st = kNoFit, T{};
        return static_cast<T>(v);
    }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "enum";
    static constexpr const char* kC = "double";
    using C = std::tuple<double>;
    static T From(int32_t&, double v) { return LuaType<T>::FromNumber(v); }
};
template <>
struct Arg<bool> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "bool";
    static constexpr const char* kC = "bool";
    using C = std::tuple<bool>;
    static bool From(int32_t&, bool v) { return v; }
};
template <class S>
struct Arg<S, std::enable_if_t<std::is_same_v<S, std::string> || std::is_same_v<S, std::string_view>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "str";
    static constexpr const char* kC = "const char*, size_t";
    using C = std::tuple<const char*, size_t>;
    static S From(int32_t&, const char* p, size_t n) { return S(p, n); }
};
template <>
struct Arg<const char*> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "cstr";
    static constexpr const char* kC = "const char*";
    using C = std::tuple<const char*>;
    static const char* From(int32_t&, const char* p) { return p; }
};
template <class T>
struct Arg<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "handle";
    static constexpr const char* kC = "void*";
    using C = std::tuple<void*>;
    static const ClassInfo* Class() { return &ClassOf<T>(); }
    // The wrapper only passes userdata whose metatable is one of the class's, or nil.
    static T* From(int32_t& st, void* p) {
        if (!p) return nullptr;
        auto* box = static_cast<Box*>(p);
        if (box->magic != Box::kMagic || !box->cls->DerivesFrom(Class())) return st = kDelegate, nullptr;
        return LuaType<T*>::FromBox(box);
    }
};

template <class T, class = void>
struct OptionalArg {
    static constexpr bool kOk = false;
    using C = std::tuple<>;
};
template <class T>
struct OptionalArg<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static constexpr bool kOk = Arg<T>::kOk;
    static constexpr const char* kKind = std::is_same_v<T, bool> ? "obool" : std::is_enum_v<T> ? "oenum" : "onum";
    static constexpr const char* kC = std::is_same_v<T, bool> ? "bool, bool" : "double, bool";
    using V = std::conditional_t<std::is_same_v<T, bool>, bool, double>;
    using C = std::tuple<V, bool>;
    static std::optional<T> From(int32_t& st, V v, bool present) {
        if (!present) return std::nullopt;
        return Arg<T>::From(st, v);
    }
};
template <class S>
struct OptionalArg<S, std::enable_if_t<std::is_same_v<S, std::string> || std::is_same_v<S, std::string_view>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "ostr";
    static constexpr const char* kC = "const char*, size_t";
    using C = std::tuple<const char*, size_t>;
    static std::optional<S> From(int32_t&, const char* p, size_t n) {
        if (!p) return std::nullopt;
        return S(p, n);
    }
};
template <>
struct OptionalArg<const char*> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "ocstr";
    static constexpr const char* kC = "const char*";
    using C = std::tuple<const char*>;
    static std::optional<const char*> From(int32_t&, const char* p) {
        if (!p) return std::nullopt;
        return p;
    }
};
template <class T>
struct OptionalArg<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "ohandle";
    static constexpr const char* kC = "void*";
    using C = std::tuple<void*>;
    static const ClassInfo* Class() { return Arg<T*>::Class(); }
    static std::optional<T*> From(int32_t& st, void* p) {
        if (!p) return std::nullopt;
        return Arg<T*>::From(st, p);
    }
};
template <class T>
struct Arg<std::optional<T>> : OptionalArg<T> {};

// Result conversions.
template <class R, class = void>
struct Result {
    static constexpr bool kOk = false;
};
template <>
struct Result<void> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "void";
};
template <class T>
struct Result<T, std::enable_if_t<(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "num";
    static void Store(FastOut* out, T v) { out->num = static_cast<double>(v); }
};
template <>
struct Result<bool> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "bool";
    static void Store(FastOut* out, bool v) { out->flag = v ? 1 : 0; }
};
template <class S>
struct Result<S, std::enable_if_t<std::is_same_v<S, std::string> || std::is_same_v<S, std::string_view>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "str";
    static void Store(FastOut* out, std::string_view v) {
        out->text->assign(v.data(), v.size());
        out->str = out->text->data();
        out->len = out->text->size();
    }
};
template <>
struct Result<const char*> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "cstr";
    static void Store(FastOut* out, const char* v) {
        if (!v) {
            out->str = nullptr;
            return;
        }
        Result<std::string>::Store(out, std::string_view(v));
    }
};
// Engine objects only: plain classes travel as std::shared_ptr, which needs a new box.
template <class T>
struct Result<T*, std::enable_if_t<std::is_base_of_v<engine::Object, std::remove_cv_t<T>>>> {
    static constexpr bool kOk = true;
    static constexpr const char* kKind = "handle";
    static const ClassInfo* Class() { return &ClassOf<T>(); }
    static void Store(FastOut* out, const engine::Object* v) {
        if (!v || v->IsDestroyed()) {
            out->gen = 0;
            return;
        }
        out->slot = v->SlotIndex();
        out->gen = v->SlotGeneration();
    }
};

// Registration: the class's own metatable fits its handle parameters and those of its bases.
void AddFit(lua_State* L, const ClassInfo* cls, int meta);
// Pushes the wrapper of an operation whose forms are all eligible (slow is its lua_CFunction, which
// takes the qualified name as its upvalue); false, with nothing pushed, when there is no FFI.
bool PushWrapper(LuaState& state, const std::string& name, Op op, const std::vector<FormShape>& forms,
                 lua_CFunction slow);

int32_t Caught(FastOut* out) noexcept; // inside a catch block: records the exception's message
int32_t Exit(FastOut* out, int32_t status) noexcept;

struct Scope {
    FastOut* out;
    explicit Scope(FastOut* o) : out(o) { ++out->depth; }
    ~Scope() { --out->depth; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

template <class T>
constexpr size_t kWidth = std::tuple_size_v<typename Arg<T>::C>;

template <class Tuple, size_t... I>
constexpr auto Offsets(std::index_sequence<I...>) {
    std::array<size_t, sizeof...(I) + 1> offsets{};
    size_t widths[] = {kWidth<std::tuple_element_t<I, Tuple>>..., 0};
    for (size_t i = 0; i < sizeof...(I); ++i) offsets[i + 1] = offsets[i] + widths[i];
    return offsets;
}

template <class P, size_t Off, class Flat, size_t... J>
P FromFlat(int32_t& st, Flat& flat, std::index_sequence<J...>) {
    if (st != kOk) return P{}; // the first argument that does not fit decides, as on the other path
    return Arg<P>::From(st, std::get<Off + J>(flat)...);
}

// The thunk of one form and its shape.
template <auto F, bool bMethod>
struct Thunk {
    using Fm = detail::Form<F, bMethod>;
    static constexpr size_t N = size_t(Fm::kTotal);
    using R = std::remove_cvref_t<typename Fm::Sig::Ret>;
    using RetRaw = typename Fm::Sig::Ret;
    using Obj = std::remove_pointer_t<std::remove_cvref_t<typename Fm::SelfPtr>>;

    template <class Seq>
    struct Params;
    template <size_t... I>
    struct Params<std::index_sequence<I...>> {
        using Types = std::tuple<typename Fm::template Param<I>...>;
        static constexpr bool kOk = (Arg<typename Fm::template Param<I>>::kOk && ...);
        using C = decltype(std::tuple_cat(std::declval<typename Arg<typename Fm::template Param<I>>::C>()...));
    };
    using Ps = Params<std::make_index_sequence<N>>;
    using Types = typename Ps::Types;

    static constexpr bool kEligible = Ps::kOk && Result<std::remove_cv_t<R>>::kOk && N <= 8;

    // The object a handle stands for: engine objects through their weak reference (null once
    // destroyed), plain ones through the shared pointer the handle keeps.
    static typename Fm::SelfPtr SelfOf(Box* box) {
        void* p = box->As(&ClassOf<Obj>());
        if constexpr (std::is_base_of_v<engine::Object, Obj>)
            return static_cast<typename Fm::SelfPtr>(static_cast<engine::Object*>(p));
        else
            return static_cast<typename Fm::SelfPtr>(p);
    }

    static constexpr auto kOffsets = Offsets<Types>(std::make_index_sequence<N>());

    template <class Self, class Flat, size_t... I>
    static int32_t Run(FastOut* out, Self self, Flat& flat, std::index_sequence<I...>) {
        int32_t st = kOk;
        std::tuple<std::tuple_element_t<I, Types>...> args{FromFlat<std::tuple_element_t<I, Types>, kOffsets[I]>(
            st, flat, std::make_index_sequence<kWidth<std::tuple_element_t<I, Types>>>())...};
        if (st != kOk) return st;
        if constexpr (std::is_void_v<R>) {
            Fm::Invoke(self, std::move(std::get<I>(args))...);
        } else if constexpr (std::is_reference_v<RetRaw>) {
            const auto& value = Fm::Invoke(self, std::move(std::get<I>(args))...);
            Result<std::remove_cv_t<R>>::Store(out, value);
        } else {
            Result<std::remove_cv_t<R>>::Store(out, Fm::Invoke(self, std::move(std::get<I>(args))...));
        }
        return kOk;
    }

    template <class CT>
    struct Fn;
    template <class... C>
    struct Fn<std::tuple<C...>> {
        static int32_t Method(FastOut* out, void* selfBox, C... c) noexcept {
            Scope scope(out);
            int32_t st;
            try {
                auto* box = static_cast<Box*>(selfBox);
                if (!box || box->magic != Box::kMagic || !box->cls->DerivesFrom(&ClassOf<Obj>())) return kDelegate;
                auto self = SelfOf(box);
                if (!self) return kDestroyed;
                std::tuple<C...> flat{c...};
                st = Run(out, self, flat, std::make_index_sequence<N>());
            } catch (...) {
                st = Caught(out);
            }
            return Exit(out, st);
        }
        static int32_t Static(FastOut* out, C... c) noexcept {
            Scope scope(out);
            int32_t st;
            try {
                std::tuple<C...> flat{c...};
                st = Run(out, typename Fm::SelfPtr{}, flat, std::make_index_sequence<N>());
            } catch (...) {
                st = Caught(out);
            }
            return Exit(out, st);
        }
    };
    using Fns = Fn<typename Ps::C>;

    template <size_t... I>
    static void AddParams(FormShape& shape, std::string& sig, std::index_sequence<I...>) {
        [[maybe_unused]] auto add = [&](const char* kind, const char* c, const ClassInfo* cls) {
            shape.params.push_back({kind, cls});
            sig += ", ";
            sig += c;
        };
        (add(Arg<std::tuple_element_t<I, Types>>::kKind, Arg<std::tuple_element_t<I, Types>>::kC,
             ClassFor<std::tuple_element_t<I, Types>>()),
         ...);
    }
    template <class P>
    static const ClassInfo* ClassFor() {
        if constexpr (requires { Arg<P>::Class(); })
            return Arg<P>::Class();
        else
            return nullptr;
    }

    static FormShape Shape() {
        FormShape shape;
        shape.bSelf = Fm::kSelf == 1;
        std::string sig = "int32_t(*)(struct vaskor_fast_out*";
        if constexpr (Fm::kSelf == 1) {
            sig += ", void*";
            shape.thunk = reinterpret_cast<void*>(&Fns::Method);
            shape.selfCls = &ClassOf<Obj>();
        } else {
            shape.thunk = reinterpret_cast<void*>(&Fns::Static);
            shape.selfCls = nullptr;
        }
        shape.required = std::max(Fm::kRequired, 0);
        shape.total = Fm::kTotal;
        AddParams(shape, sig, std::make_index_sequence<N>());
        shape.signature = sig + ")";
        shape.result = Result<std::remove_cv_t<R>>::kKind;
        if constexpr (requires { Result<std::remove_cv_t<R>>::Class(); })
            shape.resultCls = Result<std::remove_cv_t<R>>::Class();
        else
            shape.resultCls = nullptr;
        return shape;
    }
};

} // namespace fast
} // namespace binding
