/*
 * Hooks audio clips into the bundle loader, and gathers the engine's asset registrations into one
 * start-up call.
 */
#include "engine/audio/AudioAssets.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/TemplateAsset.h"
#include "engine/render/RenderAssets.h"

namespace engine {

void RegisterAudioAssets() {
    RegisterAudioComponents();
    AssetBundle::RegisterAssetFactory(
        AssetType::AudioClip, [](const std::string& name, std::string&& bytes, std::string* error) {
            // The entry's bytes are moved into the clip, not copied; a failed decode comes back as
            // null with error filled.
            return std::unique_ptr<Object>(
                AudioClip::FromBytes(std::move(bytes), AssetBundle::AssetObjectName(name), error));
        });
}

void RegisterAssetObjects() {
    RegisterRenderAssets();
    RegisterAudioAssets();
    AssetBundle::InstallAssetResolver();
    InstallTemplateAssets(&AssetBundle::GetAllLoadedAssetBundles);
}

} // namespace engine
