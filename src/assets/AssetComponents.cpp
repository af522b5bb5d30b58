#include "assets/AssetComponents.h"

#include "assets/AssetHelper.h"
#include "assets/AssetManagerTest.h"
#include "assets/AssetUnloadOnDestroy.h"
#include "assets/LoadFromStreamAssets.h"
#include "engine/core/ComponentRegistry.h"

namespace UAsset {

// The two with fields declare them beside their classes (registering them again here would replace
// those declarations with empty ones); these calls only keep their files in the program.
void RegisterAssetComponents() {
    engine::ComponentRegistry::Register<AssetHelper>("UAsset.AssetHelper");
    engine::ComponentRegistry::Register<AssetManagerTest>("UAsset.AssetManagerTest");
    AssetUnloadOnDestroy::KeepDeclared();
    LoadFromStreamAssets::KeepDeclared();
}

} // namespace UAsset
