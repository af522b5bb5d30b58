/*
 * Keeps a table of component types that is reached two ways: by name, to create components and
 * list their fields, and by C++ type, to find the entry of an existing component. Registration
 * ends in AddEntry, which stores the entry and, at the first type with asset fields, hooks a walk
 * of the live scenes into the asset root sources. That walk goes from scenes to root objects, down
 * the transform tree and into the asset fields of the components. All of it shares the one
 * State(), built on first use with Transform and RectTransform already in it.
 */
#include "engine/core/ComponentRegistry.h"

#include <map>
#include <unordered_map>

#include "engine/core/AssetLinks.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

std::string_view FieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::Double: return "double";
    case FieldKind::String: return "string";
    case FieldKind::Vector2: return "Vector2";
    case FieldKind::Vector3: return "Vector3";
    case FieldKind::Vector4: return "Vector4";
    case FieldKind::Color: return "Color";
    case FieldKind::Quaternion: return "Quaternion";
    case FieldKind::Enum: return "enum";
    case FieldKind::Object: return "object";
    case FieldKind::Component: return "component";
    case FieldKind::Asset: return "asset";
    }
    // Reached only by a value that no case names, such as a kind added to the enum without a line
    // above.
    return "unknown";
}

namespace {

void DeclareTransform(FieldList<Transform>& f) {
    f.Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition);
    f.Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation);
    f.Property("localScale", &Transform::localScale, &Transform::SetLocalScale);
}

// The three Transform fields are declared again because FindField searches just the entry's own
// list and does not go on to a base type.
void DeclareRectTransform(FieldList<RectTransform>& f) {
    f.Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition);
    f.Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation);
    f.Property("localScale", &Transform::localScale, &Transform::SetLocalScale);
    f.Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin);
    f.Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax);
    f.Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition);
    f.Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta);
    f.Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot);
}

struct Registry {
    // std::less<> lets find take a string_view without building a string. The map's order also
    // makes Names() come out sorted.
    std::map<std::string, ComponentType*, std::less<>> byName;
    // Keyed by exact C++ type. Entries registered with a bare factory have no key here.
    std::unordered_map<std::type_index, ComponentType*> byType;
    std::vector<std::unique_ptr<ComponentType>> entries; // every entry ever made (see ComponentType)
    // One source covers the components of all types, so it must be added once and not per type.
    bool rootSourceAdded = false;
};

// Takes the registry as a parameter because State() calls it while its static is still being made;
// calling State() from here would re-enter that initialisation. A null `type` means the C++ type
// is not known.
void AddEntry(Registry& r, std::string typeName, ComponentType::Factory factory,
              std::vector<std::unique_ptr<FieldDescriptor>> fields, const std::type_index* type) {
    auto entry = std::make_unique<ComponentType>();
    entry->name = typeName;
    entry->factory = std::move(factory);
    entry->fields = std::move(fields);
    // Taken before the unique_ptr moves into the vector. The object stays where it is when the
    // vector grows, so both maps can hold this pointer.
    ComponentType* raw = entry.get();
    r.entries.push_back(std::move(entry));
    // Assignment, not insert: a second registration of a name redirects it to the new entry, while
    // the old one lives on in `entries`.
    r.byName[std::move(typeName)] = raw;
    // The latest registration wins here too. If T is declared as "A" and then as "B", both names
    // create a T, but TypeOf finds the "B" entry.
    if (type) r.byType[*type] = raw;
    if (raw->HasAssetFields() && !r.rootSourceAdded) {
        r.rootSourceAdded = true;
        AddAssetRootSource([](const AssetVisitor& visit) { ComponentRegistry::VisitLiveAssetFields(visit); });
    }
}

// Never destroyed: static registrations in other files may run before or after this one is made.
Registry& State() {
    static Registry* registry = [] {
        auto* r = new Registry();
        FieldList<Transform> t;
        DeclareTransform(t);
        std::type_index transformType = typeid(Transform);
        AddEntry(
            *r, "Transform", [] { return std::unique_ptr<Component>(new Transform()); }, t.Take(), &transformType);
        FieldList<RectTransform> rt;
        DeclareRectTransform(rt);
        std::type_index rectType = typeid(RectTransform);
        AddEntry(
            *r, "RectTransform", [] { return std::unique_ptr<Component>(new RectTransform()); }, rt.Take(), &rectType);
        return r;
    }();
    return *registry;
}

// Depth first, an object's components before its children. Active state is not checked, so assets
// held by inactive children are visited too.
void VisitTree(const GameObject* go, const std::function<void(const Object*)>& visit) {
    for (size_t i = 0; i < go->componentCount(); ++i) {
        const Component* c = go->GetComponentAt(i);
        if (c && !c->IsDestroyed()) ComponentRegistry::VisitAssetFields(*c, visit);
    }
    const Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) VisitTree(t->GetChild(i)->gameObject(), visit);
}

} // namespace

// Linear search by exact name; with duplicates the first declared wins. The descriptor belongs to
// the entry, so callers must not free it.
const FieldDescriptor* ComponentType::FindField(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (f->Info().name == fieldName) return f.get();
    return nullptr;
}

bool ComponentType::HasAssetFields() const {
    for (const auto& f : fields)
        if (f->Info().kind == FieldKind::Asset) return true;
    return false;
}

// The answer comes from an instance, so a temporary one is made and dropped, and the result cached
// as 0 or 1. Without a factory, or if it returns null, the answer is true.
bool ComponentType::AllowMultiple() const {
    if (mAllowMultiple < 0) {
        std::unique_ptr<Component> probe = factory ? factory() : nullptr;
        mAllowMultiple = probe && !probe->AllowMultiple() ? 0 : 1;
    }
    return mAllowMultiple == 1;
}

// Makes a new instance on each call and caches nothing, since the answer depends on the field
// passed in. No instance means no fit.
bool ComponentType::FitsField(const FieldDescriptor& field) const {
    std::unique_ptr<Component> probe = factory ? factory() : nullptr;
    return probe && field.Accepts(*probe);
}

// An empty factory is ignored, leaving any earlier entry of that name in place; Create relies on
// this, as it calls the factory unchecked. With no C++ type given, TypeOf cannot reach the entry.
void ComponentRegistry::Register(std::string typeName, Factory factory) {
    if (factory) AddEntry(State(), std::move(typeName), std::move(factory), {}, nullptr);
}

void ComponentRegistry::Add(std::string typeName, Factory factory, std::vector<std::unique_ptr<FieldDescriptor>> fields,
                            std::type_index type) {
    AddEntry(State(), std::move(typeName), std::move(factory), std::move(fields), &type);
}

bool ComponentRegistry::IsRegistered(std::string_view typeName) { return Find(typeName) != nullptr; }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    const ComponentType* type = Find(typeName);
    return type ? type->factory() : nullptr;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& [name, type] : State().byName) names.push_back(name);
    return names;
}

const ComponentType* ComponentRegistry::Find(std::string_view typeName) {
    auto& byName = State().byName;
    auto it = byName.find(typeName);
    return it == byName.end() ? nullptr : it->second;
}

// typeid on the reference gives the object's dynamic type. The match is exact: an unregistered
// subclass of a registered type gives null, not its base's entry.
const ComponentType* ComponentRegistry::TypeOf(const Component& component) {
    auto& byType = State().byType;
    auto it = byType.find(std::type_index(typeid(component)));
    return it == byType.end() ? nullptr : it->second;
}

std::vector<FieldInfo> ComponentRegistry::Fields(std::string_view typeName) {
    std::vector<FieldInfo> out;
    if (const ComponentType* type = Find(typeName))
        for (const auto& f : type->fields) out.push_back(f->Info());
    return out;
}

// A component whose type has no entry is skipped silently, so assets it holds are not reported
// from here.
void ComponentRegistry::VisitAssetFields(const Component& component, const std::function<void(const Object*)>& visit) {
    const ComponentType* type = TypeOf(component);
    if (!type) return;
    for (const auto& f : type->fields)
        if (f->Info().kind == FieldKind::Asset) f->VisitAssets(component, visit);
}

// Asks for the scenes anew on each call, so the source added once at registration also covers
// scenes loaded later.
void ComponentRegistry::VisitLiveAssetFields(const std::function<void(const Object*)>& visit) {
    for (Scene* scene : SceneManager::AllScenes())
        for (GameObject* root : scene->GetRootGameObjects()) VisitTree(root, visit);
}

} // namespace engine
