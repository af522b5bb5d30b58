/*
 * Implements the counted requests and the loading behind them. Init takes the bundle and starts or
 * performs the load, and Dispose gives the bundle back. Synchronous requests are finished when
 * Init returns, while the asynchronous bundle request moves on only when isDone is polled. The
 * count is mere bookkeeping here: reaching 0 disposes nothing, so the owner has to check it and
 * call Dispose. Every request also enters itself in a shared set through which the engine learns
 * which assets are in use.
 */
#include "assets/AssetRequest.h"

#include <algorithm>
#include <unordered_set>

#include "assets/AssetBundles.h"
#include "assets/AssetManifest.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"

namespace UAsset {
namespace {
// Every request that exists: what they hold counts as in use when unused assets are unloaded.
std::unordered_set<const AssetRequest*>& LiveRequests() {
    // Never freed, so a request destroyed during program exit can still take itself out. The root
    // source is added once, on the first use of the set.
    static auto* live = new std::unordered_set<const AssetRequest*>();
    static bool registered = false;
    if (!registered) {
        registered = true;
        engine::AddAssetRootSource([](const engine::AssetVisitor& visit) {
            for (const AssetRequest* request : *live) visit(request->asset());
        });
    }
    return *live;
}

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes: "Main.v2.unity" becomes "Main.v2".
std::string WithoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
} // namespace

AssetRequest::AssetRequest(std::string path, std::string type)
    : assetPath(std::move(path)), assetType(CanonicalTypeName(type)) {
    LiveRequests().insert(this);
}

AssetRequest::~AssetRequest() { LiveRequests().erase(this); }

size_t AssetRequest::LiveCount() { return LiveRequests().size(); }

// The path is cleared last, so an OnDispose override can still read it. The request stays in the
// live set until it is destroyed, but with no asset it keeps nothing in use.
void AssetRequest::Dispose() {
    mAsset = nullptr;
    OnDispose();
    assetPath.clear();
}

void AssetRequest::Unload() {
    --refCount;
    if (refCount < 0) engine::Log::Error("refCount < 0");
}

// The same object may require a request several times; each call adds an entry and a count, and
// each needs its own Dequire.
void AssetRequest::Require(engine::Object* obj) {
    ++refCount;
    if (!tRequires) tRequires = std::make_unique<std::vector<engine::ObjectRef>>();
    tRequires->push_back(engine::ObjectRef(obj));
}

// An object that holds nothing changes nothing, so a surplus call cannot take away a count that
// belongs to a load or to another requirer.
void AssetRequest::Dequire(engine::Object* obj) {
    if (!tRequires || !obj) return;
    engine::ObjectRef ref(obj);
    auto it = std::find(tRequires->begin(), tRequires->end(), ref);
    if (it == tRequires->end()) return;
    tRequires->erase(it);
    Unload();
}

// With a count of 3 and two requirers, one of them destroyed, the count drops to 2 and one entry
// stays. Once the list is empty it is freed, which turns CheckRequire false again.
void AssetRequest::UpdateRequires() {
    if (!tRequires) return;
    size_t gone = 0;
    std::erase_if(*tRequires, [&gone](const engine::ObjectRef& ref) {
        bool destroyed = ref.Get() == nullptr;
        gone += destroyed ? 1 : 0;
        return destroyed;
    });
    for (size_t i = 0; i < gone; ++i) Unload();
    if (tRequires->empty()) tRequires.reset();
}

void AssetRequest::Log(std::string_view msg) { engine::Log::Info("[Asset]" + std::string(msg)); }

void AssetBundleAssetRequest::OnInit() {
    std::optional<std::string> bundleName = AssetManifest::Instance().GetAssetBundleName(assetPath, true);
    if (!bundleName) throw AssetRequestError("the asset manifest lists no bundle for it");
    request = AssetBundles::Load(*bundleName);
    if (!request) throw AssetRequestError("bundle " + *bundleName + " could not be registered");
    // A null result does not throw: the request is then set up with a bundle but without an asset.
    SetAsset(request->LoadAsset(assetPath, assetType));
}

void AssetBundleAssetRequest::OnDispose() {
    if (request) request->Unload();
    // Dropping the pointer keeps a second Dispose from giving the reference back twice.
    request.reset();
}

void AsyncAssetBundleAssetRequest::OnInit() {
    std::optional<std::string> bundleName = AssetManifest::Instance().GetAssetBundleName(assetPath, true);
    if (!bundleName) throw AssetRequestError("the asset manifest lists no bundle for it");
    request = AssetBundles::LoadAsync(*bundleName);
    if (!request) throw AssetRequestError("bundle " + *bundleName + " could not be registered");
}

// A small state machine driven by its callers. State 0 waits for the bundle and its dependencies,
// then starts the asset load and answers false; state 1 waits for that load and stores the asset;
// state 2 stays done. If no load operation could be made, it goes from 0 straight to 2 without an
// asset.
bool AsyncAssetBundleAssetRequest::isDone() {
    if (!request) return true; // never set up, or disposed
    // Errors are looked at before the state, so a failed bundle or dependency ends the wait
    // instead of leaving the caller polling forever.
    if (request->error) return true;
    for (const auto& dependency : request->Dependencies)
        if (dependency->error) return true;
    if (loadState == 2) return true;
    if (loadState == 1) {
        if (abRequest && !abRequest->isDone()) return false;
        SetAsset(abRequest ? abRequest->asset() : nullptr);
        loadState = 2;
        return true;
    }
    if (!request->isDone()) return false;
    for (const auto& dependency : request->Dependencies)
        if (!dependency->isDone()) return false;
    abRequest = request->LoadAssetAsync(assetPath, assetType);
    if (abRequest) {
        loadState = 1;
        return false;
    }
    loadState = 2;
    return true;
}

void AsyncAssetBundleAssetRequest::OnDispose() {
    AssetBundleAssetRequest::OnDispose();
    abRequest.reset();
    loadState = 0;
}

// For "Assets/Scenes/Main.unity" the scene name is "Main", or "Main.unity" with the extension
// kept. The lookup logs no error, since a scene the manifest does not list is loaded by name
// without a bundle.
SceneAssetRequest::SceneAssetRequest(const std::string& path, engine::LoadSceneMode mode, bool withExtension)
    : AssetRequest(path, "SceneAsset"), sceneName(withExtension ? FileName(path) : WithoutExtension(FileName(path))),
      assetBundleName(AssetManifest::Instance().GetAssetBundleName(path, false).value_or("")), loadSceneMode(mode) {}

void SceneAssetRequest::LoadBundle() {
    if (assetBundleName.empty()) return;
    request = AssetBundles::Load(assetBundleName);
    if (!request) throw AssetRequestError("bundle " + assetBundleName + " could not be registered");
}

void SceneAssetRequest::OnInit() {
    LoadBundle();
    engine::Scene* scene = engine::SceneManager::LoadScene(sceneName, loadSceneMode);
    if (!scene) throw AssetRequestError("scene " + sceneName + " could not be loaded");
    *mSceneHandle = scene->handle();
}

void SceneAssetRequest::UnloadScene() {
    // The handle is zeroed before the search, so a repeated call finds 0 and does nothing. Handles
    // are compared because two loaded scenes may share a name.
    int handle = *mSceneHandle;
    *mSceneHandle = 0;
    if (handle == 0) return;
    // A scene this request loaded: one of another request (or one a single-mode load already replaced)
    // is left alone.
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene* scene = engine::SceneManager::GetSceneAt(i);
        if (scene && scene->handle() == handle) {
            engine::SceneManager::UnloadScene(*scene);
            return;
        }
    }
}

void SceneAssetRequest::OnDispose() {
    if (request) request->Unload();
    UnloadScene();
    request.reset();
}

SceneAssetRequestAsync::SceneAssetRequestAsync(const std::string& path, engine::LoadSceneMode mode)
    : SceneAssetRequest(path, mode, true) {}

void SceneAssetRequestAsync::OnInit() {
    LoadBundle();
    oper = engine::SceneManager::LoadSceneAsync(sceneName, loadSceneMode);
    if (!oper) throw AssetRequestError("scene " + sceneName + " could not be loaded");
    // The completion may run after the request is gone, so it captures a weak reference to the
    // handle slot and a copy of the name, not the request itself.
    std::weak_ptr<int> slot = mSceneHandle;
    std::string name = sceneName;
    oper->AddCompleted([slot, name](engine::AsyncOperation&) {
        auto handle = slot.lock();
        if (!handle) return;
        // The scene just built is the newest loaded scene of that name.
        for (int i = engine::SceneManager::sceneCount() - 1; i >= 0; --i) {
            engine::Scene* scene = engine::SceneManager::GetSceneAt(i);
            if (scene && scene->name() == name) {
                *handle = scene->handle();
                return;
            }
        }
    });
}

void SceneAssetRequestAsync::OnDispose() {
    SceneAssetRequest::OnDispose();
    // With the operation gone, isDone answers true and progress 1.
    oper.reset();
}

} // namespace UAsset
