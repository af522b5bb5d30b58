/*
 * Builds the Lua folder paths and switches on the first call of Get and returns the same object
 * from then on, so later changes to the platform paths are not picked up.
 */
#include "settings/LuaConst.h"

#include "engine/core/Platform.h"

namespace Vaskor {

const LuaConst& LuaConst::Get() {
    static const LuaConst values = [] {
        const auto& platform = engine::Platform::Current();
        LuaConst c;
        c.luaDir = platform.dataPath + "/Vaskor/Lua";
        c.bindingDir = platform.dataPath + "/Vaskor/Binding/Lua";
        c.osDir = "Android";
        c.luaResDir = platform.persistentDataPath + "/" + c.osDir + "/Lua";
        c.openLuaSocket = true;
        c.openLuaDebugger = false;
        return c;
    }();
    return values;
}

} // namespace Vaskor
