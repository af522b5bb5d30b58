#include "startup/LuaLoader.h"

#include "assets/AssetInterface.h"
#include "engine/bundle/TextAsset.h"

namespace Vaskor {

std::string LuaLoader::AssetPath(const std::string& fileName) {
    std::string path = "Assets/Lua/" + fileName;
    if (!path.ends_with(".lua")) path += ".lua";
    return path + ".bytes";
}

std::optional<std::string> LuaLoader::ReadFile(const std::string& fileName) {
    engine::TextAsset* asset = AssetInterface::LoadLuaAssetFromBundle(AssetPath(fileName));
    if (!asset) return std::nullopt;
    return asset->text(); // a copy: the chunk filter unscrambles it in place
}

} // namespace Vaskor
