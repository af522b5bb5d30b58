/*
 * Binds the script bundle loader to Lua under the name "AssetInterface", with a constructor and a
 * handful of its static functions.
 */
#include "assets/AssetInterface.h"
#include "binding/LuaClass.h"

namespace Vaskor {
namespace {
// The class has only static members, so every instance made here works on the same loader state.
std::shared_ptr<AssetInterface> NewAssetInterface() { return std::make_shared<AssetInterface>(); }
} // namespace

void RegisterAssetInterface(binding::LuaState& state) {
    binding::LuaClass<AssetInterface>(state, "AssetInterface")
        .New<&NewAssetInterface>()
        .Static<&AssetInterface::LoadAssetBundleManifest>("LoadAssetBundleManifest")
        .Static<&AssetInterface::GetRealNameAB>("GetRealNameAB")
        .Static<&AssetInterface::GetAllDependencies>("GetAllDependencies")
        .Static<&AssetInterface::EditorLoadAsset>("EditorLoadAsset")
        .Static<&AssetInterface::IsAssetBundleMode>("IsAssetBundleMode");
}

} // namespace Vaskor
