#pragma once
// Component types by name, so object templates and scripts can add components they only know by
// their type name ("RectTransform", "Vaskor.Main"). Registration happens once at start-up and
// survives Engine::Reset. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    // Registers (or replaces) the factory for `typeName`.
    static void Register(std::string typeName, Factory factory);
    template <class T>
    static void Register(std::string typeName) {
        Register(std::move(typeName), [] { return std::unique_ptr<Component>(new T()); });
    }
    static bool IsRegistered(std::string_view typeName);
    // A new unattached component, or null for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view typeName);
    static std::vector<std::string> Names();
};

} // namespace engine
