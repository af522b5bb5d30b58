/*
 * Builds project asset paths from short names by joining strings, without checking that the asset
 * exists.
 */
#include "assets/AssetPath.h"

#include <algorithm>

#include "assets/Constants.h"

namespace UAsset {

std::string AssetPath::GetPrefabPath(const std::string& abName, const std::string& assetName) {
    std::string folder = abName;
    // Each underscore starts a subfolder: "ui_common" becomes "ui/common".
    std::replace(folder.begin(), folder.end(), '_', '/');
    return std::string(Constants::prefabPath) + "/" + folder + "/" + assetName + ".prefab";
}

std::optional<std::string> AssetPath::ActualPath(const std::string& assetName) {
    if (assetName.empty()) return std::nullopt;
    return Constants::assetRootPath + assetName;
}

} // namespace UAsset
