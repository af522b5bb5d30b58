#include "assets/AssetUnloadOnDestroy.h"

#include "assets/AssetManager.h"

namespace UAsset {

void AssetUnloadOnDestroy::OnDestroy() { AssetManager::UnloadAsset(assetPath); }

} // namespace UAsset
