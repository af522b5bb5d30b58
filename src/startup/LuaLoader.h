#pragma once
// Reads every script from the script bundles: "a/b" -> the text asset Assets/Lua/a/b.lua.bytes.
#include "binding/LuaFileLoader.h"

namespace Vaskor {

class LuaLoader : public binding::LuaFileLoader {
public:
    std::optional<std::string> ReadFile(const std::string& fileName) override;

    // The asset path of a script file name.
    static std::string AssetPath(const std::string& fileName);
};

} // namespace Vaskor
