#pragma once
// Serialisable fields of component types: what object templates and scenes may set on a component
// ("set in the scene"), declared once beside the class. The declaration is typed: a member pointer
// (or a getter and setter) gives the field's kind, and the template reader checks values against it.
//
//   VASKOR_COMPONENT(Vaskor::Foo, "Vaskor.Foo",
//                    f.Field("mCount", &Foo::mCount);
//                    f.Field("sprite", &Foo::sprite, "Sprite");   // an asset type without kTypeName
//                    f.Enum("mode", &Foo::mode, {{"Off", Mode::Off}, {"On", Mode::On}});)
//
// Kinds: bool, integers, float, double, std::string, Vector2/3/4, Color, Quaternion, enums (by name
// or number), Handle<GameObject>, Handle<T> of a component type, Handle<T> of an asset type, and
// std::vector of any of those. Main thread only.
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Component;
class GameObject;

enum class FieldKind : uint8_t {
    Bool,
    Int,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
    Color,
    Quaternion,
    Enum,
    Object,    // Handle<GameObject>: {"$object": path}
    Component, // Handle<T> of a component: {"$component": path, "type": name}
    Asset,     // Handle<T> of an asset: {"$asset": asset path}
};

// "bool", "int", "float", ... "object", "component", "asset": for tools and messages.
std::string_view FieldKindName(FieldKind kind);

// A reference inside a parsed value: an index into what one instantiation made (objects, components)
// or into the template's asset slots; -1 is null.
struct FieldLink {
    int32_t index = -1;
};

// One parsed value: integers and enums as int64_t, float and double as double.
using FieldScalar =
    std::variant<bool, int64_t, double, std::string, Vector2, Vector3, Vector4, Color, Quaternion, FieldLink>;

struct FieldValue {
    bool isList = false;
    std::vector<FieldScalar> items; // exactly one for a plain value
};

// What links resolve to while one copy is built.
class FieldLinks {
public:
    virtual ~FieldLinks() = default;
    virtual GameObject* ObjectAt(int32_t index) const = 0;
    virtual Component* ComponentAt(int32_t index) const = 0;
    virtual Object* AssetAt(int32_t index) const = 0;
};

// What links point at while a live tree is written out: indices into the writer's tables, -1 for null
// (or for something outside the tree being written).
class FieldWriteLinks {
public:
    virtual ~FieldWriteLinks() = default;
    virtual int32_t ObjectIndex(const GameObject* object) const = 0;
    virtual int32_t ComponentIndex(const Component* component) const = 0;
    virtual int32_t AssetIndex(const Object* asset) const = 0;
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    bool isList = false;
    // Asset fields: the TypeName() of the asset (what ResolveAsset is asked for).
    std::string typeName;
    // Enum fields: the names a value may be given by; empty when only numbers are declared.
    std::vector<std::pair<std::string, int64_t>> enumValues;
    // Int and Enum fields: the range the member's type holds.
    int64_t minInt = 0;
    int64_t maxInt = 0;
};

class FieldDescriptor {
public:
    explicit FieldDescriptor(FieldInfo info) : mInfo(std::move(info)) {}
    virtual ~FieldDescriptor() = default;
    FieldDescriptor(const FieldDescriptor&) = delete;
    FieldDescriptor& operator=(const FieldDescriptor&) = delete;

    const FieldInfo& Info() const { return mInfo; }
    // Sets the field of `target` (a component of the declaring type) from a value the reader checked.
    virtual void Apply(Component& target, const FieldValue& value, const FieldLinks& links) const = 0;
    // The field's value on `source` (a component of the declaring type), the other way round.
    virtual FieldValue Read(const Component& source, const FieldWriteLinks& links) const = 0;
    // Component fields: whether `candidate` is of the field's component type.
    virtual bool Accepts(const Component& candidate) const {
        (void)candidate;
        return false;
    }
    // Asset fields: the assets the field of `owner` holds now.
    virtual void VisitAssets(const Component& owner, const std::function<void(const Object*)>& visit) const {
        (void)owner;
        (void)visit;
    }

private:
    FieldInfo mInfo;
};

namespace field_detail {

// The asset's TypeName() when the class states it as `static constexpr const char* kTypeName`.
template <class T>
concept HasTypeName = requires {
    { T::kTypeName } -> std::convertible_to<const char*>;
};

template <class T>
struct Traits; // a member type that is not a field kind fails here

template <>
struct Traits<bool> {
    static constexpr FieldKind kKind = FieldKind::Bool;
    static bool From(const FieldScalar& s, const FieldLinks&) { return std::get<bool>(s); }
    static FieldScalar To(bool v, const FieldWriteLinks&) { return v; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Traits<T> {
    static constexpr FieldKind kKind = FieldKind::Int;
    static T From(const FieldScalar& s, const FieldLinks&) { return static_cast<T>(std::get<int64_t>(s)); }
    static FieldScalar To(T v, const FieldWriteLinks&) { return static_cast<int64_t>(v); }
};

template <class T>
requires std::is_floating_point_v<T>
struct Traits<T> {
    static constexpr FieldKind kKind = std::is_same_v<T, double> ? FieldKind::Double : FieldKind::Float;
    static T From(const FieldScalar& s, const FieldLinks&) { return static_cast<T>(std::get<double>(s)); }
    static FieldScalar To(T v, const FieldWriteLinks&) { return static_cast<double>(v); }
};

template <class T>
requires std::is_enum_v<T>
struct Traits<T> {
    static constexpr FieldKind kKind = FieldKind::Enum;
    static T From(const FieldScalar& s, const FieldLinks&) { return static_cast<T>(std::get<int64_t>(s)); }
    static FieldScalar To(T v, const FieldWriteLinks&) { return static_cast<int64_t>(v); }
};

#define VASKOR_FIELD_PLAIN(Type, Kind)                                                                                 \
    template <>                                                                                                        \
    struct Traits<Type> {                                                                                              \
        static constexpr FieldKind kKind = FieldKind::Kind;                                                            \
        static const Type& From(const FieldScalar& s, const FieldLinks&) { return std::get<Type>(s); }                 \
        static FieldScalar To(const Type& v, const FieldWriteLinks&) { return v; }                                     \
    };
VASKOR_FIELD_PLAIN(std::string, String)
VASKOR_FIELD_PLAIN(Vector2, Vector2)
VASKOR_FIELD_PLAIN(Vector3, Vector3)
VASKOR_FIELD_PLAIN(Vector4, Vector4)
VASKOR_FIELD_PLAIN(Color, Color)
VASKOR_FIELD_PLAIN(Quaternion, Quaternion)
#undef VASKOR_FIELD_PLAIN

template <class T>
requires std::is_same_v<T, GameObject>
struct Traits<Handle<T>> {
    static constexpr FieldKind kKind = FieldKind::Object;
    static Handle<T> From(const FieldScalar& s, const FieldLinks& links) {
        return Handle<T>(links.ObjectAt(std::get<FieldLink>(s).index));
    }
    static FieldScalar To(const Handle<T>& h, const FieldWriteLinks& links) {
        return FieldLink{links.ObjectIndex(h.Get())};
    }
};

template <class T>
requires std::is_base_of_v<Component, T>
struct Traits<Handle<T>> {
    static constexpr FieldKind kKind = FieldKind::Component;
    static Handle<T> From(const FieldScalar& s, const FieldLinks& links) {
        return Handle<T>(dynamic_cast<T*>(links.ComponentAt(std::get<FieldLink>(s).index)));
    }
    static FieldScalar To(const Handle<T>& h, const FieldWriteLinks& links) {
        return FieldLink{links.ComponentIndex(h.Get())};
    }
    static bool Accepts(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
};

template <class T>
requires(std::is_base_of_v<Object, T> && !std::is_base_of_v<Component, T> &&
         !std::is_same_v<T, GameObject>) struct Traits<Handle<T>> {
    static constexpr FieldKind kKind = FieldKind::Asset;
    static Handle<T> From(const FieldScalar& s, const FieldLinks& links) {
        return Handle<T>(dynamic_cast<T*>(links.AssetAt(std::get<FieldLink>(s).index)));
    }
    static FieldScalar To(const Handle<T>& h, const FieldWriteLinks& links) {
        return FieldLink{links.AssetIndex(h.Get())};
    }
    static void Visit(const Handle<T>& h, const std::function<void(const Object*)>& visit) {
        if (const T* asset = h.Get()) visit(asset);
    }
    static const char* TypeName() {
        if constexpr (HasTypeName<T>)
            return T::kTypeName;
        else
            return nullptr;
    }
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

// The element's traits, for a plain member or a std::vector member.
template <class M>
struct Element {
    using Type = M;
    static constexpr bool kList = false;
};
template <class T, class A>
struct Element<std::vector<T, A>> {
    using Type = T;
    static constexpr bool kList = true;
};

template <class M>
M Convert(const FieldValue& v, const FieldLinks& links) {
    if constexpr (Element<M>::kList) {
        using E = typename Element<M>::Type;
        M out;
        out.reserve(v.items.size());
        for (const FieldScalar& s : v.items) out.push_back(Traits<E>::From(s, links));
        return out;
    } else {
        return Traits<M>::From(v.items.front(), links);
    }
}

template <class M>
FieldValue Unconvert(const M& m, const FieldWriteLinks& links) {
    FieldValue v;
    if constexpr (Element<M>::kList) {
        using E = typename Element<M>::Type;
        v.isList = true;
        v.items.reserve(m.size());
        for (const E& e : m) v.items.push_back(Traits<E>::To(e, links));
    } else {
        v.items.push_back(Traits<M>::To(m, links));
    }
    return v;
}

template <class M>
FieldInfo MakeInfo(std::string name, const char* assetTypeName) {
    using E = typename Element<M>::Type;
    FieldInfo info;
    info.name = std::move(name);
    info.kind = Traits<E>::kKind;
    info.isList = Element<M>::kList;
    if constexpr (Traits<E>::kKind == FieldKind::Int) {
        info.minInt = static_cast<int64_t>(std::numeric_limits<E>::min());
        // uint64_t members hold more than a template can say; they get the int64_t range.
        info.maxInt = std::numeric_limits<E>::max() > static_cast<std::make_unsigned_t<E>>(INT64_MAX)
                          ? INT64_MAX
                          : static_cast<int64_t>(std::numeric_limits<E>::max());
    } else if constexpr (Traits<E>::kKind == FieldKind::Enum) {
        using U = std::underlying_type_t<E>;
        info.minInt = static_cast<int64_t>(std::numeric_limits<U>::min());
        info.maxInt = std::numeric_limits<U>::max() > static_cast<std::make_unsigned_t<U>>(INT64_MAX)
                          ? INT64_MAX
                          : static_cast<int64_t>(std::numeric_limits<U>::max());
    } else if constexpr (Traits<E>::kKind == FieldKind::Asset) {
        const char* typeName = assetTypeName ? assetTypeName : Traits<E>::TypeName();
        info.typeName = typeName ? typeName : "";
    }
    return info;
}

// Reads and writes one field of C, through a member pointer or a getter and setter.
template <class C, class M, class Get, class Set>
class TypedField final : public FieldDescriptor {
public:
    TypedField(FieldInfo info, Get get, Set set) : FieldDescriptor(std::move(info)), mGet(get), mSet(set) {}

    void Apply(Component& target, const FieldValue& value, const FieldLinks& links) const override {
        mSet(static_cast<C&>(target), Convert<M>(value, links));
    }
    FieldValue Read(const Component& source, const FieldWriteLinks& links) const override {
        return Unconvert<M>(mGet(static_cast<const C&>(source)), links);
    }
    bool Accepts(const Component& candidate) const override {
        using E = typename Element<M>::Type;
        if constexpr (Traits<E>::kKind == FieldKind::Component)
            return Traits<E>::Accepts(candidate);
        else
            return false;
    }
    void VisitAssets(const Component& owner, const std::function<void(const Object*)>& visit) const override {
        using E = typename Element<M>::Type;
        if constexpr (Traits<E>::kKind == FieldKind::Asset) {
            const C* c = dynamic_cast<const C*>(&owner);
            if (!c) return;
            if constexpr (Element<M>::kList) {
                for (const E& h : mGet(*c)) Traits<E>::Visit(h, visit);
            } else {
                Traits<E>::Visit(mGet(*c), visit);
            }
        }
    }

private:
    Get mGet;
    Set mSet;
};

} // namespace field_detail

// The fields of one component type, filled by its declaration.
template <class C>
class FieldList {
public:
    // A data member of C (or of a base of C).
    template <class M, class B>
    requires std::is_base_of_v<B, C>
    void Field(std::string name, M B::*member, const char* assetTypeName = nullptr) {
        CheckAsset<M>(name, assetTypeName);
        auto get = [member](const C& c) -> const M& { return c.*member; };
        auto set = [member](C& c, M value) { c.*member = std::move(value); };
        Add<M>(field_detail::MakeInfo<M>(std::move(name), assetTypeName), get, set);
    }
    // An enum member with the names a template may give it by (numbers must be one of the values).
    template <class E, class B>
    requires(std::is_enum_v<E>&& std::is_base_of_v<B, C>) void Enum(
        std::string name, E B::*member, std::initializer_list<std::pair<const char*, E>> names) {
        FieldInfo info = field_detail::MakeInfo<E>(std::move(name), nullptr);
        for (const auto& [n, v] : names) info.enumValues.emplace_back(n, static_cast<int64_t>(v));
        auto get = [member](const C& c) -> const E& { return c.*member; };
        auto set = [member](C& c, E value) { c.*member = value; };
        Add<E>(std::move(info), get, set);
    }
    // A value reached through a getter and a setter (transforms keep derived state in step).
    template <class V, class B, class A>
    requires std::is_base_of_v<B, C>
    void Property(std::string name, V (B::*getter)() const, void (B::*setter)(A), const char* assetTypeName = nullptr) {
        using M = std::remove_cvref_t<V>;
        CheckAsset<M>(name, assetTypeName);
        auto get = [getter](const C& c) -> M { return (c.*getter)(); };
        auto set = [setter](C& c, M value) { (c.*setter)(std::move(value)); };
        Add<M>(field_detail::MakeInfo<M>(std::move(name), assetTypeName), get, set);
    }

    // An enum reached through a getter and a setter, with the names a template may give it by.
    template <class E, class B>
    requires(std::is_enum_v<E>&& std::is_base_of_v<B, C>) void EnumProperty(
        std::string name, E (B::*getter)() const, void (B::*setter)(E),
        std::initializer_list<std::pair<const char*, E>> names) {
        FieldInfo info = field_detail::MakeInfo<E>(std::move(name), nullptr);
        for (const auto& [n, v] : names) info.enumValues.emplace_back(n, static_cast<int64_t>(v));
        auto get = [getter](const C& c) -> E { return (c.*getter)(); };
        auto set = [setter](C& c, E value) { (c.*setter)(value); };
        Add<E>(std::move(info), get, set);
    }

    std::vector<std::unique_ptr<FieldDescriptor>> Take() { return std::move(tFields); }

private:
    template <class M>
    static void CheckAsset(const std::string& name, const char* assetTypeName) {
        using E = typename field_detail::Element<M>::Type;
        if constexpr (field_detail::Traits<E>::kKind == FieldKind::Asset) {
            // The reader asks the resolver for this type; without it a shared name (an image's texture
            // and sprite) would give whichever entry comes first.
            if (!assetTypeName && !field_detail::Traits<E>::TypeName())
                Log::Error("asset field \"" + name + "\" is declared without its asset type name");
        }
    }
    template <class M, class Get, class Set>
    void Add(FieldInfo info, Get get, Set set) {
        tFields.push_back(std::make_unique<field_detail::TypedField<C, M, Get, Set>>(std::move(info), get, set));
    }

    std::vector<std::unique_ptr<FieldDescriptor>> tFields;
};

} // namespace engine
