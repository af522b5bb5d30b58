#pragma once
// Asset types as the asset layer names them: the TypeName() of the asset objects ("Sprite",
// "ObjectTemplate", ...), with "" (or "Object") for any type. Scripts ask for an object template with
// the type GameObject; that name maps to "ObjectTemplate".
#include <optional>
#include <string>
#include <string_view>

#include "engine/bundle/BundleFormat.h"

namespace engine {
class BinaryAsset;
class BundleManifest;
class Object;
class TextAsset;
} // namespace engine

namespace UAsset {

// "GameObject" -> "ObjectTemplate", "Object" -> "", any other name unchanged.
std::string CanonicalTypeName(std::string_view typeName);
// Whether a (canonical) name is an asset type the bundles can hold, or "" for any.
bool IsAssetTypeName(std::string_view typeName);
// The bundle entry type of a canonical type name; none for "" and for names of no entry type.
std::optional<engine::AssetType> EntryTypeOf(std::string_view typeName);
// Whether the object answers to the type ("" takes anything).
bool IsOfType(const engine::Object* asset, std::string_view typeName);

// The type name of an asset class for the typed operations (LoadAsset<T> and the like); asset
// classes of the layers above add their own.
template <class T>
struct AssetTypeName;
template <>
struct AssetTypeName<engine::Object> {
    static constexpr const char* value = "";
};
template <>
struct AssetTypeName<engine::TextAsset> {
    static constexpr const char* value = "TextAsset";
};
template <>
struct AssetTypeName<engine::BinaryAsset> {
    static constexpr const char* value = "BinaryAsset";
};
template <>
struct AssetTypeName<engine::BundleManifest> {
    static constexpr const char* value = "AssetBundleManifest";
};

} // namespace UAsset
