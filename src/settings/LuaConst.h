#pragma once
// Folder names and library switches of the Lua binding layer, fixed when first used. The script
// loader reads every script from the script bundles and does not consult these folders.
#include <string>

namespace Vaskor {

struct LuaConst {
    std::string luaDir;     // development script folder
    std::string bindingDir; // the binding layer's own development script folder
    std::string osDir;      // platform folder name
    std::string luaResDir;  // downloaded-script folder of the binding layer
    bool openLuaSocket;
    bool openLuaDebugger;

    static const LuaConst& Get();
};

} // namespace Vaskor
