/*
 * Keeps one counted request per asset path and drives it from load to disposal. Loading looks the
 * path up, sets up a new request if there is none, and counts the load; unloading only lowers the
 * count. The component's per-frame Update runs the sweep, which polls the requests and disposes
 * the finished ones nobody holds. The state is static, shared by assets and scenes, and outlives
 * the component. Initialize has to run first, because it creates the component that drives the
 * sweep and loads the manifest that maps paths to bundles.
 */
#include "assets/AssetManager.h"

#include <stdexcept>
#include <unordered_map>

#include "assets/AssetBundles.h"
#include "assets/AssetLayer.h"
#include "assets/AssetManifest.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace UAsset {
namespace {
struct ManagerState {
    engine::Handle<AssetManager> instance;
    // Registration order, and the same requests by path (the key stays when Dispose clears the path).
    std::vector<std::pair<std::string, std::shared_ptr<AssetRequest>>> order;
    std::unordered_map<std::string, std::shared_ptr<AssetRequest>> byPath;
    std::vector<std::string> removed; // the sweep's scratch list
    engine::TaskHandle clear;
};

// Allocated once and never deleted, so the state stays usable while other statics are destroyed at
// exit. The first use also signs the layer up for the engine reset.
ManagerState& State() {
    static ManagerState* state = new ManagerState();
    JoinEngineReset();
    return *state;
}

// Callers look the path up first: emplace would keep an existing entry in the map, while the list
// would gain a second one, and the two must hold the same requests.
void Register(const std::string& path, std::shared_ptr<AssetRequest> request) {
    ManagerState& state = State();
    state.byPath.emplace(path, request);
    state.order.emplace_back(path, std::move(request));
}

// The path must not be a reference to the map's own key, since it is still compared after the map
// entry is gone.
void Forget(const std::string& path) {
    ManagerState& state = State();
    if (!state.byPath.erase(path)) return;
    std::erase_if(state.order, [&](const auto& entry) { return entry.first == path; });
}

engine::Task UnloadUnusedTask() {
    co_await engine::NextFrame();
    co_await engine::WaitFor(engine::AssetBundle::UnloadUnusedAssetsAsync());
}

// Registers before Init, so a load of the same path made during Init finds this request instead of
// making another.
std::shared_ptr<AssetRequest> SetUp(const std::string& path, std::shared_ptr<AssetRequest> request) {
    Register(path, request);
    try {
        request->Init();
    } catch (const std::exception& e) {
        // The half-made request keeps count 0 and goes with the next sweep.
        engine::Log::Error("[Asset] cannot load " + path + ": " + e.what());
        return nullptr;
    }
    return request;
}
} // namespace

AssetManager* AssetManager::instance() { return State().instance.Get(); }

void AssetManager::Awake() {
    ManagerState& state = State();
    // The first component to wake becomes the instance; a later one leaves it alone.
    if (!state.instance) state.instance = this;
}

void AssetManager::Update() { RefreshRequest(); }

void AssetManager::OnDestroy() {
    ManagerState& state = State();
    // Destroying a component that is not the current instance must not clear the handle to the one
    // that is.
    if (state.instance.Get() == this || !state.instance) state.instance = nullptr;
}

// A repeated call keeps the living component but initialises the registry and reads the manifest
// again.
bool AssetManager::Initialize() {
    ManagerState& state = State();
    if (!state.instance) {
        engine::GameObject* go = engine::GameObject::Create("AssetManager");
        engine::Object::DontDestroyOnLoad(go);
        state.instance = go->AddComponent<AssetManager>();
    }
    if (!AssetBundles::Initialize()) return false;

    std::shared_ptr<AssetBundleLoadRequest> request = AssetBundles::Load(AssetManifest::AssetBundleName);
    if (!request || !request->assetBundle()) {
        // Released first, so a later Initialize opens the file again instead of keeping the failure.
        if (request) request->Unload();
        throw std::runtime_error("assetBundle not exist: assetmanifest");
    }
    auto* text = request->LoadAsset<engine::TextAsset>(AssetManifest::AssetName);
    if (!text) return true;
    // The text is read before the request is released and the text asset unloaded, as it belongs
    // to that asset.
    AssetManifest::Instance().Load(text->text());
    request->Unload();
    if (engine::AssetBundle* bundle = request->assetBundle()) bundle->UnloadAsset(text);
    return true;
}

std::shared_ptr<AssetRequest> AssetManager::LoadInteral(const std::string& assetPath, std::string_view type,
                                                        bool asyncMode) {
    ManagerState& state = State();
    std::shared_ptr<AssetRequest> request;
    if (auto it = state.byPath.find(assetPath); it != state.byPath.end()) {
        request = it->second;
    } else {
        std::string typeName(type);
        if (asyncMode)
            request = SetUp(assetPath, std::make_shared<AsyncAssetBundleAssetRequest>(assetPath, typeName));
        else
            request = SetUp(assetPath, std::make_shared<AssetBundleAssetRequest>(assetPath, typeName));
        if (!request) return nullptr;
    }
    // Runs for new and found requests alike, so three loads of one path need three UnloadAsset
    // calls before the sweep may take it.
    request->Load();
    return request;
}

std::shared_ptr<AssetRequest> AssetManager::LoadAsset(const std::string& assetPath, std::string_view type) {
    return LoadInteral(assetPath, type, false);
}

std::shared_ptr<AssetRequest> AssetManager::LoadAssetAsync(const std::string& assetPath, std::string_view type) {
    return LoadInteral(assetPath, type, true);
}

void AssetManager::UnloadAsset(const std::string& assetPath) {
    // The request stays registered until the next sweep, so a load that comes before then picks it
    // up again without a new setup.
    if (auto request = GetRequest(assetPath)) request->Unload();
}

std::shared_ptr<SceneAssetRequest> AssetManager::LoadScene(const std::string& path, bool async, bool addtive) {
    ManagerState& state = State();
    std::shared_ptr<AssetRequest> request;
    if (auto it = state.byPath.find(path); it != state.byPath.end()) {
        request = it->second;
    } else {
        auto mode = addtive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single;
        if (async)
            request = SetUp(path, std::make_shared<SceneAssetRequestAsync>(path, mode));
        else
            request = SetUp(path, std::make_shared<SceneAssetRequest>(path, mode));
        if (!request) return nullptr;
    }
    request->Load();
    // Assets and scenes share one path map, so a path already held by a request that is not a
    // scene gives null here.
    return std::dynamic_pointer_cast<SceneAssetRequest>(request);
}

std::shared_ptr<AssetBundleLoadRequest> AssetManager::LoadAssetBundle(const std::string& name) {
    return AssetBundles::Load(name);
}

void AssetManager::UnloadAssetBundle(const std::string& name) { AssetBundles::Unload(name); }

std::vector<std::string> AssetManager::GetAllDependencies(const std::string& assetPath) {
    std::vector<std::string> out;
    std::optional<std::string> bundle = AssetManifest::Instance().GetAssetBundleName(assetPath, true);
    if (!bundle) return out;
    // If the bundle depends on x and y, x on three bundles and y on none, the result is "x=3",
    // "y=0". A dependency without a list counts as 0.
    for (const std::string& dependency : AssetBundles::GetAllDependencies(*bundle).value_or(std::vector<std::string>{}))
        out.push_back(
            dependency + "=" +
            std::to_string(AssetBundles::GetAllDependencies(dependency).value_or(std::vector<std::string>{}).size()));
    return out;
}

void AssetManager::RefreshRequest() {
    ManagerState& state = State();
    state.removed.clear();
    // A copy: polling a request may make asset objects, and nothing it does may shift this walk.
    auto snapshot = state.order;
    for (auto& [path, request] : snapshot) {
        if (request->CheckRequire()) request->UpdateRequires();
        // Both conditions are needed: a request released while still loading stays until it is
        // done. With two loads and one unload the count is 1 and it stays; the second unload makes
        // it 0 and it goes.
        if (request->isDone() && request->refCount <= 0) state.removed.push_back(path);
    }
    std::vector<std::string> removed;
    // Taken into a local list, because a sweep started from within a Dispose clears the shared one
    // while this loop is walking.
    removed.swap(state.removed);
    for (const std::string& path : removed) {
        auto it = state.byPath.find(path);
        if (it == state.byPath.end()) continue; // forgotten meanwhile
        std::shared_ptr<AssetRequest> request = it->second;
        // Forgotten before it is disposed, so a load of the same path during Dispose makes a fresh
        // request instead of getting the dying one.
        Forget(path);
        // Disposing may unload a scene, whose objects' destruction may load or release assets.
        request->Dispose();
    }
}

void AssetManager::UnloadUnusedAssets() {
    ManagerState& state = State();
    AssetManager* component = state.instance.Get();
    // The task runs on the component, so without one nothing is started.
    if (!component) return;
    if (state.clear.IsRunning()) engine::StopTask(state.clear);
    state.clear = engine::StartTask(component, UnloadUnusedTask());
}

bool AssetManager::IsUnloadingUnusedAssets() { return State().clear.IsRunning(); }

// Requests still held by callers stay alive through their shared pointers, but the sweep no longer
// polls or disposes them.
void AssetManager::ClearAssetRequest() {
    ManagerState& state = State();
    state.order.clear();
    state.byPath.clear();
}

std::shared_ptr<AssetRequest> AssetManager::GetRequest(const std::string& assetPath) {
    ManagerState& state = State();
    auto it = state.byPath.find(assetPath);
    return it == state.byPath.end() ? nullptr : it->second;
}

// Includes requests already at count 0 that wait for the sweep.
size_t AssetManager::RequestCount() { return State().order.size(); }

void AssetManager::Reset() {
    ManagerState& state = State();
    // Callers may still hold these requests, so each loses its asset pointer here; Dispose is not
    // called.
    for (auto& [path, request] : state.order) request->SetAsset(nullptr);
    ClearAssetRequest();
    state.removed.clear();
    if (state.clear.IsRunning()) engine::StopTask(state.clear);
    state.clear = {};
    state.instance = nullptr;
}

} // namespace UAsset
