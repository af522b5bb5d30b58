#pragma once
// Component types by name, so object templates and scripts can add components they only know by
// their type name ("RectTransform", "Vaskor.Main"), with the serialisable fields each type declares
// (ComponentFields.h). Registration happens once at start-up and survives Engine::Reset. Main
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentFields.h"

namespace engine {

// One registered type: how to make it and what a template may set on it. Entries are never freed, so
// parsed templates may keep pointers to them and to their fields; a later registration under the same
// name makes a new entry.
struct ComponentType {
    using Factory = std::function<std::unique_ptr<Component>()>;

    std::string name;
    Factory factory;
    std::vector<std::unique_ptr<FieldDescriptor>> fields;

    const FieldDescriptor* FindField(std::string_view fieldName) const;
    bool HasAssetFields() const;
    // Asked of a fresh instance once, the first time a template needs it.
    bool AllowMultiple() const;
    // Whether a component of this type would fit a component field of another type.
    bool FitsField(const FieldDescriptor& field) const;

private:
    mutable int8_t mAllowMultiple = -1; // -1 not asked yet
};

class ComponentRegistry {
public:
    using Factory = ComponentType::Factory;

    // Registers (or replaces) the factory for `typeName`; the type declares no fields.
    static void Register(std::string typeName, Factory factory);
    template <class T>
    static void Register(std::string typeName) {
        Declare<T>(std::move(typeName), nullptr);
    }
    // Registers T under `typeName` with the fields `declare` adds (null: none).
    template <class T>
    static void Declare(std::string typeName, void (*declare)(FieldList<T>&)) {
        FieldList<T> list;
        if (declare) declare(list);
        Add(
            std::move(typeName), [] { return std::unique_ptr<Component>(new T()); }, list.Take(), typeid(T));
    }

    static bool IsRegistered(std::string_view typeName);
    // A new unattached component, or null for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view typeName);
    static std::vector<std::string> Names();

    // The registered type, or null.
    static const ComponentType* Find(std::string_view typeName);
    // The registered type of a live component (by its C++ type), or null.
    static const ComponentType* TypeOf(const Component& component);
    // Every field a type declares, in declaration order (empty for an unknown name): for tools such as
    // the packer, which checks templates against them.
    static std::vector<FieldInfo> Fields(std::string_view typeName);

    // Calls visit for each asset the declared asset fields of `component` hold.
    static void VisitAssetFields(const Component& component, const std::function<void(const Object*)>& visit);
    // The same for every component of every loaded scene (the root source of "unload unused assets",
    // added on the first registration of a type with asset fields).
    static void VisitLiveAssetFields(const std::function<void(const Object*)>& visit);

private:
    static void Add(std::string typeName, Factory factory, std::vector<std::unique_ptr<FieldDescriptor>> fields,
                    std::type_index type);
};

} // namespace engine

#define VASKOR_FIELDS_CONCAT2(a, b) a##b
#define VASKOR_FIELDS_CONCAT(a, b) VASKOR_FIELDS_CONCAT2(a, b)

// Declares a component type's name and fields beside its class, in its .cpp (inside or outside its
// namespace); the body sees `f`, the type's FieldList. The type is registered when the program's
// static objects are made; a type only ever created by name should also be registered from its
// subsystem's start-up with ComponentRegistry::Declare, since a static library's object file that
// nothing names is left out of the program.
#define VASKOR_COMPONENT(Class, typeName, ...)                                                                         \
    namespace {                                                                                                        \
    void VASKOR_FIELDS_CONCAT(VaskorDeclareFields_, __LINE__)([[maybe_unused]] ::engine::FieldList<Class> & f) {       \
        __VA_ARGS__                                                                                                    \
    }                                                                                                                  \
    [[maybe_unused]] const bool VASKOR_FIELDS_CONCAT(vaskorComponentRegistered_, __LINE__) =                           \
        (::engine::ComponentRegistry::Declare<Class>(typeName, &VASKOR_FIELDS_CONCAT(VaskorDeclareFields_, __LINE__)), \
         true);                                                                                                        \
    }
