/*
 * Registers with the engine, once, a reset that empties the bundle layer's static state.
 */
#include "assets/AssetLayer.h"

#include "assets/AssetBundles.h"
#include "assets/AssetManager.h"
#include "assets/AssetManifest.h"
#include "engine/core/Subsystems.h"

namespace UAsset {
namespace {
void ResetAssetLayer() {
    // Requests drop their asset pointers first, before the bundles those assets came from are shut
    // down.
    AssetManager::Reset();
    AssetBundles::Shutdown();
    AssetManifest::Instance().Load({});
}
} // namespace

void JoinEngineReset() {
    static bool joined = false;
    if (joined) return;
    joined = true;
    engine::Subsystems::Register(engine::Subsystem{"UAsset", &ResetAssetLayer});
}

} // namespace UAsset
