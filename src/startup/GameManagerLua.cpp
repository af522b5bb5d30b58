/*
 * Binds the hot-update and scene-switching component for Lua, with the engine component as its
 * base. The quoted strings are the names scripts use, so changing one breaks the scripts that call
 * it.
 */
#include "binding/LuaClass.h"
#include "engine/core/Component.h"
#include "startup/GameManager.h"

namespace Vaskor {

void RegisterGameManager(binding::LuaState& state) {
    // Only the two methods that start work are flagged kMayCallLua; the callback setters are bound
    // without it.
    binding::LuaClass<GameManager>(state, "Vaskor.GameManager")
        .Base<engine::Component>()
        .Method<&GameManager::SetUpdateFinishCallFunc>("SetUpdateFinishCallFunc")
        .Method<&GameManager::SetUpdateErrorCallFunc>("SetUpdateErrorCallFunc")
        .Method<&GameManager::SetProgressCallFunc>("SetProgressCallFunc")
        .Method<&GameManager::StartHotUpdate>("StartHotUpdate", binding::kMayCallLua)
        .Method<&GameManager::ReplaceSceneAsync>("ReplaceSceneAsync", binding::kMayCallLua);
}

} // namespace Vaskor
