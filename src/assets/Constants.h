#pragma once
// Asset-path conventions: where art, templates, images, materials and scripts sit in the project.
#include <string>

#include "assets/Utility.h"

namespace UAsset {

class Constants {
public:
    static constexpr const char* streamingAssetsPath = "Assets/StreamingAssets/";
    static constexpr const char* assetRootPath = "Assets/Vaskor/Art/";
    static constexpr const char* prefabPath = "Assets/Vaskor/Art/Prefab";
    static constexpr const char* imagePath = "Assets/Vaskor/Art/Image";
    static constexpr const char* materialPath = "Assets/Vaskor/Art/Shader";
    static constexpr const char* jsonPath = "Assets/Vaskor/Art/Demo";

    static std::string LuaPath() { return Utility::luaBundleMode ? "Assets/Lua/" : "Assets/StreamingAssets/Lua/"; }
};

} // namespace UAsset
