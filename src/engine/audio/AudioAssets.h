#pragma once
// The maker of audio clips from bundle entries, and the one call that joins every asset object of the
// engine to the bundles.
namespace engine {

// Registers the audio clip maker with AssetBundle::RegisterAssetFactory; again is harmless.
void RegisterAudioAssets();

// Everything asset objects need at start-up: the makers of textures, sprites, materials, fonts, audio
// clips, templates and scenes, the resolver that finds asset paths among the open bundles, and the
// scene source that finds scenes there. Main thread, before
// the first bundle load; again is harmless.
void RegisterAssetObjects();

} // namespace engine
