/*
 * Sorts asset type names by plain string comparison: kTypes pairs each canonical name with its
 * bundle entry type, and a name counts as known when it is found there or is empty. Requested
 * names go through CanonicalTypeName first, because the table has no row for "GameObject" or
 * "Object".
 */
#include "assets/AssetTypes.h"

#include <cstring>

#include "engine/core/Object.h"

namespace UAsset {
namespace {
struct TypeEntry {
    const char* name;
    engine::AssetType type;
};
constexpr TypeEntry kTypes[] = {
    {"TextAsset", engine::AssetType::Text},
    {"BinaryAsset", engine::AssetType::Binary},
    {"AssetBundleManifest", engine::AssetType::BundleManifest},
    {"Texture2D", engine::AssetType::Texture},
    {"Sprite", engine::AssetType::Sprite},
    {"Material", engine::AssetType::Material},
    {"ObjectTemplate", engine::AssetType::Template},
    {"SceneAsset", engine::AssetType::Scene},
    {"AudioClip", engine::AssetType::AudioClip},
    {"Font", engine::AssetType::Font},
    {"AnimationClip", engine::AssetType::AnimationClip},
};
} // namespace

std::string CanonicalTypeName(std::string_view typeName) {
    if (typeName == "GameObject") return "ObjectTemplate";
    if (typeName == "Object") return "";
    return std::string(typeName);
}

bool IsAssetTypeName(std::string_view typeName) { return typeName.empty() || EntryTypeOf(typeName).has_value(); }

std::optional<engine::AssetType> EntryTypeOf(std::string_view typeName) {
    for (const TypeEntry& entry : kTypes)
        if (typeName == entry.name) return entry.type;
    // "" ends here too, as no row has an empty name.
    return std::nullopt;
}

bool IsOfType(const engine::Object* asset, std::string_view typeName) {
    // The null test comes first, so even "" does not match a missing asset.
    return asset && (typeName.empty() || typeName == asset->TypeName());
}

} // namespace UAsset
