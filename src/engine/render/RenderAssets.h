#pragma once
// The makers of this folder's asset objects from bundle entries: textures (image files), sprites and
// materials (JSON), fonts (font files); and the by-name registration of this folder's components.
namespace engine {

// Registers them with AssetBundle::RegisterAssetFactory; again is harmless. Main thread, at start-up.
void RegisterRenderAssets();

} // namespace engine
