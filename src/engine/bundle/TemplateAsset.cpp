/*
 * Connects templates and scenes stored in bundles to the asset loader and the scene manager. The
 * factories parse an entry's bytes into an ObjectTemplate, FindBundleScene picks a scene entry by
 * name and loads it through its bundle, and MakeBundleSceneSource wraps that search in two steps:
 * the name is resolved on request, and the roots are built when the returned builder runs.
 */
#include "engine/bundle/TemplateAsset.h"

#include <string_view>

#include "engine/bundle/AssetBundle.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTemplate.h"

namespace engine {
namespace {

// For the entry "maps/World.unity" the names "maps/World.unity", "World.unity" and "World" match,
// but "maps/World" does not.
bool NamesScene(std::string_view entryName, const std::string& name) {
    if (entryName == name) return true;
    size_t slash = entryName.find_last_of('/');
    std::string_view file =
        slash == std::string::npos ? std::string_view(entryName) : std::string_view(entryName).substr(slash + 1);
    if (file == name) return true;
    size_t dot = file.find_last_of('.');
    // Only the last extension is cut, so "World.v2.unity" answers to "World.v2" and not to
    // "World". A leading dot does not count as the start of an extension.
    return dot != std::string_view::npos && dot > 0 && file.substr(0, dot) == name;
}

} // namespace

void RegisterTemplateAssetFactories() {
    // Named like every art asset, by the file name without extension; messages keep the whole path.
    auto make = [](bool scene) {
        return [scene](const std::string& name, std::string&& bytes, std::string* error) {
            auto parsed =
                scene ? ObjectTemplate::ParseScene(bytes, name, error) : ObjectTemplate::Parse(bytes, name, error);
            if (parsed) parsed->SetName(AssetBundle::AssetObjectName(name));
            return std::unique_ptr<Object>(std::move(parsed));
        };
    };
    AssetBundle::RegisterAssetFactory(AssetType::Template, make(false));
    AssetBundle::RegisterAssetFactory(AssetType::Scene, make(true));
}

ObjectTemplate* FindBundleScene(const std::vector<AssetBundle*>& bundles, const std::string& name) {
    if (name.empty()) return nullptr;
    for (AssetBundle* bundle : bundles) {
        if (!bundle || bundle->IsUnloaded() || !bundle->Data()) continue;
        for (const BundleEntry& entry : bundle->Data()->Entries()) {
            if (entry.type != AssetType::Scene || !NamesScene(entry.name, name)) continue;
            // A scene entry that does not load is logged by the bundle; the search ends with it.
            auto* scene = dynamic_cast<ObjectTemplate*>(bundle->LoadAsset(std::string(entry.name), AssetType::Scene));
            // dynamic_cast passes a null load result through as null, so one test covers a failed
            // load and an object of another type.
            return scene && scene->IsScene() ? scene : nullptr;
        }
    }
    return nullptr;
}

SceneSource MakeBundleSceneSource(OpenBundleList bundles) {
    return [bundles = std::move(bundles)](const std::string& name) -> SceneBuilder {
        // The list is fetched anew for each request, so bundles opened after installation are
        // searched too. An empty builder means that no scene was found.
        ObjectTemplate* scene = bundles ? FindBundleScene(bundles(), name) : nullptr;
        if (!scene) return {};
        // The builder holds a handle and its own copy of the name, because it can run after this
        // call has returned.
        Handle<ObjectTemplate> handle(scene);
        return [handle, name](Scene&) {
            // An asynchronous load builds frames later; its bundle may have been unloaded meanwhile.
            const ObjectTemplate* asset = handle.Get();
            if (!asset) {
                Log::Error("Scene \"" + name + "\" cannot be built: its bundle was unloaded while it was loading");
                return;
            }
            asset->InstantiateRoots();
        };
    };
}

void InstallTemplateAssets(OpenBundleList bundles) {
    RegisterTemplateAssetFactories();
    SceneManager::SetSceneSource(MakeBundleSceneSource(std::move(bundles)));
}

} // namespace engine
