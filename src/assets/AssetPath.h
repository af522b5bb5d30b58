#pragma once
// Asset paths built from short names.
#include <optional>
#include <string>

namespace UAsset {

class AssetPath {
public:
    // "Assets/Vaskor/Art/Prefab/" + abName with "_" turned into "/" + "/" + assetName + ".prefab".
    static std::string GetPrefabPath(const std::string& abName, const std::string& assetName);
    // None for an empty name, else "Assets/Vaskor/Art/" + assetName.
    static std::optional<std::string> ActualPath(const std::string& assetName);
};

} // namespace UAsset
