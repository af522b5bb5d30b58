#pragma once
// Object templates and scenes as bundle assets: Template entries load as an ObjectTemplate
// ("ObjectTemplate"), Scene entries as a scene ObjectTemplate ("SceneAsset"), and scene loads by name
// find their scene among the Scene entries of the open bundles. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class AssetBundle;
class ObjectTemplate;

// The bundles scene names are looked up in, in the order they are searched.
using OpenBundleList = std::function<std::vector<AssetBundle*>()>;

// Registers the makers of Template and Scene entries (replacing earlier ones).
void RegisterTemplateAssetFactories();

// The scene entry called `name` in the first of `bundles` that has one, loaded: `name` is the entry's
// file name with its extension ("World.unity", as asynchronous loads ask) or without it ("World", as
// synchronous loads ask), or its whole asset path. Null when none has it or it does not load.
ObjectTemplate* FindBundleScene(const std::vector<AssetBundle*>& bundles, const std::string& name);

// A scene source for SceneManager over the bundles `bundles` lists: the scene's roots are built into
// the new scene.
SceneSource MakeBundleSceneSource(OpenBundleList bundles);

// Start-up: the factories above and SceneManager's scene source over `bundles`.
void InstallTemplateAssets(OpenBundleList bundles);

} // namespace engine
