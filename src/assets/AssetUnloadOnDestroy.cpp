/*
 * Ties the release of an asset to an object's lifetime: the registered assetPath field supplies
 * the path OnDestroy gives to AssetManager.
 */
#include "assets/AssetUnloadOnDestroy.h"

#include "assets/AssetManager.h"
#include "engine/core/ComponentRegistry.h"

VASKOR_COMPONENT(UAsset::AssetUnloadOnDestroy, "UAsset.AssetUnloadOnDestroy",
                 f.Field("assetPath", &UAsset::AssetUnloadOnDestroy::assetPath);)

namespace UAsset {

void AssetUnloadOnDestroy::KeepDeclared() {}

void AssetUnloadOnDestroy::OnDestroy() { AssetManager::UnloadAsset(assetPath); }

} // namespace UAsset
