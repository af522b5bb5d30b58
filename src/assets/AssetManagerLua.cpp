// Script registration of the asset manager, AssetHelper and the components of the bundle layer.
#include "assets/AssetComponents.h"
#include "assets/AssetHelper.h"
#include "assets/AssetManager.h"
#include "assets/AssetManagerTest.h"
#include "assets/AssetTypeLua.h"
#include "assets/AssetUnloadOnDestroy.h"
#include "assets/LoadFromStreamAssets.h"
#include "binding/LuaClass.h"
#include "engine/core/ComponentRegistry.h"

namespace UAsset {

// The declaration stays in UAsset but outside the unnamed namespace below: inside it, the name
// would mean a separate function local to this file, and the call in RegisterAssetManager would
// not reach the definition kept with the request classes.
void RegisterAssetRequests(binding::LuaState& state);

namespace {
// Scripts name the type by a type table or a string, which the binding turns into a
// ScriptAssetType; only its canonical name goes on to the manager. The GameObject table arrives
// here as "ObjectTemplate" and the Object table as "".
std::shared_ptr<AssetRequest> LoadAsset(std::string path, ScriptAssetType type) {
    return AssetManager::LoadAsset(path, type.typeName);
}
std::shared_ptr<AssetRequest> LoadAssetAsync(std::string path, ScriptAssetType type) {
    return AssetManager::LoadAssetAsync(path, type.typeName);
}
std::shared_ptr<SceneAssetRequest> LoadScene(std::string path, bool async, bool addtive) {
    return AssetManager::LoadScene(path, async, addtive);
}
std::shared_ptr<AssetRequest> GetAsset(AssetHelper* helper, std::string path, ScriptAssetType type) {
    return helper->GetAsset(path, type.typeName);
}
void RemoveAsset(AssetHelper* helper, std::shared_ptr<AssetRequest> request) { helper->RemoveAsset(request); }
void AddAsset(AssetHelper* helper, std::shared_ptr<AssetRequest> request) { helper->AddAsset(request); }
// An absent path is passed on as the empty string, so the helper is called either way and receives
// a plain string.
void SetImage(AssetHelper* helper, engine::Component* image, std::optional<std::string> path) {
    helper->SetImage(image, path.value_or(""));
}
void SetImageWithAssetPath(engine::Component* image, std::optional<std::string> path) {
    AssetHelper::SetImageWithAssetPath(image, path.value_or(""));
}
std::string UnloadPath(AssetUnloadOnDestroy* c) { return c->assetPath; }
void SetUnloadPath(AssetUnloadOnDestroy* c, std::string path) { c->assetPath = std::move(path); }
} // namespace

} // namespace UAsset

namespace Vaskor {

void RegisterAssetManager(binding::LuaState& state) {
    using namespace UAsset;
    RegisterAssetComponents();
    // This also records the script type tables that LoadAsset, LoadAssetAsync and GetAsset look
    // their type argument up in. Until it has run, a table is refused as a type and only a type
    // name given as a string is accepted.
    RegisterAssetRequests(state);

    // Initialising may close bundles and make the manager's object; loading a scene builds objects
    // whose components run; the sweep may unload scenes: these keep the path that may call scripts.
    binding::LuaClass<AssetManager>(state, "UAsset.AssetManager")
        .Base<engine::Component>()
        .Static<&AssetManager::Initialize>("Initialize", binding::kMayCallLua)
        .Static<&AssetManager::LoadAssetBundle>("LoadAssetBundle")
        .Static<&AssetManager::UnloadAssetBundle>("UnloadAssetBundle")
        .Static<&LoadAsset>("LoadAsset")
        .Static<&AssetManager::GetAllDependencies>("GetAllDependencies")
        .Static<&LoadAssetAsync>("LoadAssetAsync")
        .Static<&AssetManager::UnloadAsset>("UnloadAsset")
        .Static<&LoadScene>("LoadScene", binding::kMayCallLua)
        .Static<&AssetManager::UnloadScene>("UnloadScene")
        .Static<&AssetManager::RefreshRequest>("RefreshRequest", binding::kMayCallLua)
        .Static<&AssetManager::UnloadUnusedAssets>("UnloadUnusedAssets")
        .Static<&AssetManager::ClearAssetRequest>("ClearAssetRequest");

    // Get, SetImage and SetImageWithAssetPath carry the flag for calls that may run scripts, and
    // the other entries do not. A change that lets one of those others reach a script has to add
    // the flag to its line here.
    binding::LuaClass<AssetHelper>(state, "UAsset.AssetHelper")
        .Base<engine::Component>()
        .Static<&AssetHelper::Get>("Get", binding::kMayCallLua)
        .Method<&GetAsset>("GetAsset")
        .Method<&RemoveAsset>("RemoveAsset")
        .Method<&SetImage>("SetImage", binding::kMayCallLua)
        .Method<&AssetHelper::Clear>("Clear")
        .Method<&AddAsset>("AddAsset")
        .Static<&SetImageWithAssetPath>("SetImageWithAssetPath", binding::kMayCallLua);

    // Assigning assetPath from a script only replaces the string in the component; the assignment
    // itself neither loads nor releases anything.
    binding::LuaClass<AssetUnloadOnDestroy>(state, "UAsset.AssetUnloadOnDestroy")
        .Base<engine::Component>()
        .Property<&UnloadPath, &SetUnloadPath>("assetPath");
}

} // namespace Vaskor
