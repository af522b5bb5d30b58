/*
 * Keeps one counted request per registered bundle name and turns load calls into opened bundles
 * whose dependencies are held with them. Initialize sets the base location, clears out unheld
 * bundles, opens the platform bundle and takes the manifest from it. Variant remapping and
 * dependency lists read that manifest; without it names pass unchanged and no dependencies are
 * found. Synchronous and asynchronous loads both end in LoadInternal, which registers, opens and
 * counts. Unload only lowers a count, and files close later in ClearInvalidBundles or Shutdown.
 */
#include "assets/AssetBundles.h"

#include <climits>
#include <unordered_map>

#include "assets/AssetLayer.h"
#include "assets/BundleLookup.h"
#include "assets/Utility.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace UAsset {

// Held on the heap and never destroyed: bundles still registered at exit must not be closed after the
// engine's object registry is gone.
LogMode AssetBundles::m_LogMode = LogMode::All;
std::string& AssetBundles::m_BaseDownloadingURL = *new std::string();
std::vector<std::string>& AssetBundles::m_ActiveVariants = *new std::vector<std::string>();
std::vector<AssetBundles::BaseLocation>& AssetBundles::overrideBaseDownloadingURL =
    *new std::vector<AssetBundles::BaseLocation>();

namespace {
// order and byName must change together: LoadInternal adds to both, and ClearInvalidBundles and
// Shutdown remove from both.
struct Registry {
    // Registration order, and the same requests by name.
    std::vector<std::shared_ptr<AssetBundleLoadRequest>> order;
    std::unordered_map<std::string, std::shared_ptr<AssetBundleLoadRequest>> byName;
    std::shared_ptr<AssetBundleLoadRequest> manifestRequest;
    engine::Handle<engine::BundleManifest> manifest;
};

Registry& State() {
    // The initialiser runs once, so the manifest's root source is added a single time however
    // often State() is called.
    static Registry* registry = [] {
        auto* r = new Registry();
        // The manifest is held by a weak handle: unloading unused assets must see it as in use.
        engine::AddAssetRootSource([r](const engine::AssetVisitor& visit) {
            if (engine::BundleManifest* manifest = r->manifest.Get()) visit(manifest);
        });
        return r;
    }();
    JoinEngineReset();
    return *registry;
}
} // namespace

std::string AssetBundles::GetAssetBundleBaseDownloadingURL(const std::string& assetBundleName) {
    for (const BaseLocation& location : overrideBaseDownloadingURL) {
        // Calling an empty std::function would throw, so such entries are passed over.
        if (!location) continue;
        std::optional<std::string> answer = location(assetBundleName);
        if (answer && !answer->empty()) return *answer;
    }
    return m_BaseDownloadingURL;
}

std::string AssetBundles::GetBundlePath(const std::string& assetBundleName) {
    return LookUpBundleFile(assetBundleName, GetAssetBundleBaseDownloadingURL(assetBundleName));
}

engine::BundleManifest* AssetBundles::m_AssetBundleManifest() { return State().manifest.Get(); }

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::manifestRequest() { return State().manifestRequest; }

bool AssetBundles::Initialize() {
    Registry& state = State();
    // A platform without a name gives "", which LoadInternal refuses with null, so Initialize
    // returns false.
    std::string platformName = Utility::GetPlatformName().value_or("");
    m_BaseDownloadingURL = engine::Platform::Current().streamingAssetsPath + "/" + Utility::AssetBundlesOutputPath +
                           "/" + platformName + "/";
    // Must run before the load: it lets go of the previous manifestRequest and removes a request
    // that a failed Initialize left at count 0, so the load below creates a fresh one.
    ClearInvalidBundles();

    // The true skips remapping and dependencies, since both need the manifest that this bundle is
    // being opened for.
    std::shared_ptr<AssetBundleLoadRequest> request = Load(platformName, true);
    if (!request) return false;
    if (request->error) {
        // Let go of it, so the next Initialize opens the file again instead of keeping the failure.
        request->Unload();
        return false;
    }
    if (request->refCount > 1) Log(LogType::Error, "request.refCount > 1");
    state.manifest = request->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName);
    state.manifestRequest = request;
    // The bundle can open and still hold no manifest; its request is kept in that case, but the
    // caller gets false.
    return state.manifest.Get() != nullptr;
}

std::string AssetBundles::RemapVariantName(const std::string& assetBundleName) {
    engine::BundleManifest* manifest = m_AssetBundleManifest();
    if (!manifest) return assetBundleName;
    // Only the part before the first dot is compared, so "ui.hd" has base "ui" and variant "hd"; a
    // name without a dot is its own base.
    std::string base = assetBundleName.substr(0, assetBundleName.find('.'));
    // Sits just below the starting bestFit, so an inactive variant beats having none but loses to
    // any active one. With active variants {"hd", "sd"}, the candidates ui.en, ui.sd and ui.hd
    // rank INT_MAX - 1, 1 and 0, and ui.hd wins.
    constexpr int kNotActive = INT_MAX - 1;
    int bestFit = INT_MAX;
    const std::string* best = nullptr;
    for (const std::string& candidate : manifest->GetAllAssetBundlesWithVariant()) {
        size_t dot = candidate.find('.');
        if (candidate.substr(0, dot) != base) continue;
        std::string variant = dot == std::string::npos ? std::string() : candidate.substr(dot + 1);
        int rank = kNotActive;
        for (size_t i = 0; i < m_ActiveVariants.size(); ++i)
            if (m_ActiveVariants[i] == variant) {
                rank = static_cast<int>(i);
                break;
            }
        // The strict comparison keeps the first listed candidate when ranks are equal.
        if (rank < bestFit) {
            bestFit = rank;
            best = &candidate;
        }
    }
    if (!best) return assetBundleName;
    if (bestFit == kNotActive)
        Log(LogType::Warning,
            "Ambigious asset bundle variant chosen because there was no matching active variant: " + *best);
    return *best;
}

std::optional<std::vector<std::string>> AssetBundles::GetAllDependencies(const std::string& assetBundleName) {
    engine::BundleManifest* manifest = m_AssetBundleManifest();
    // No value means that there is no manifest, which differs from a bundle with an empty
    // dependency list; LoadInternal treats both as nothing to load.
    if (!manifest) return std::nullopt;
    return manifest->GetAllDependencies(assetBundleName);
}

void AssetBundles::Log(LogType logType, std::string_view text) {
    std::string line = "[AssetBundles] " + std::string(text);
    switch (logType) {
    case LogType::Error: engine::Log::Error(line); break;
    case LogType::Warning:
        if (m_LogMode == LogMode::All) engine::Log::Warning(line);
        break;
    case LogType::Info:
        if (m_LogMode == LogMode::All) engine::Log::Info(line);
        break;
    }
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::Load(const std::string& assetBundleName) {
    // Remapping can register another name than the one asked for, such as "ui.hd" for "ui.sd".
    // Unload and GetRequest look names up as given, so they need the request's own
    // assetBundleName.
    return LoadInternal(RemapVariantName(assetBundleName), true, false);
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::Load(const std::string& assetBundleName,
                                                           bool isLoadingAssetBundleManifest) {
    if (isLoadingAssetBundleManifest) return LoadInternal(assetBundleName, false, false);
    return Load(assetBundleName);
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::LoadAsync(const std::string& assetBundleName) {
    return LoadAsync(assetBundleName, false);
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::LoadAsync(const std::string& assetBundleName,
                                                                bool isLoadingAssetBundleManifest) {
    if (!isLoadingAssetBundleManifest && !m_AssetBundleManifest()) {
        Log(LogType::Error, "Please initialize AssetBundleManifest by calling AssetBundles.Initialize()");
        return nullptr;
    }
    // The name is used as given here, without the variant remapping of the synchronous Load.
    return LoadInternal(assetBundleName, !isLoadingAssetBundleManifest, true);
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::LoadInternal(const std::string& assetBundleName,
                                                                   bool loadDependencies, bool async) {
    if (assetBundleName.empty()) {
        engine::Log::Error("Invalide, ");
        return nullptr;
    }
    Registry& state = State();
    // A name that is already registered is only counted again. Three loads of one bundle open it
    // once, hold each dependency once on its behalf and leave its refCount 3 higher.
    auto it = state.byName.find(assetBundleName);
    std::shared_ptr<AssetBundleLoadRequest> request;
    if (it != state.byName.end()) {
        request = it->second;
    } else {
        if (async)
            request = std::make_shared<AsyncAssetBundleLoadRequest>(assetBundleName);
        else
            request = std::make_shared<AssetBundleLoadRequest>(assetBundleName);
        // Registered before its dependencies, so dependencies created below come later in order
        // and ClearInvalidBundles can close them in the same pass.
        state.order.push_back(request);
        state.byName.emplace(assetBundleName, request);
        // A failed open stays registered and is still counted: callers must check error, and later
        // loads get the same failed request until it is unloaded and cleared.
        request->Init();
        if (loadDependencies) {
            // The list is already complete, so each dependency is loaded without its own; this
            // also keeps cyclic dependencies from recursing endlessly.
            for (const std::string& dependency :
                 GetAllDependencies(assetBundleName).value_or(std::vector<std::string>{}))
                if (auto held = LoadInternal(dependency, false, async))
                    request->Dependencies.push_back(std::move(held));
        }
    }
    request->Load();
    return request;
}

void AssetBundles::Unload(const std::string& assetBundleName) {
    // An unregistered name is ignored.
    if (auto request = GetRequest(assetBundleName)) request->Unload();
}

void AssetBundles::UnloadDependencies(AssetBundleLoadRequest& request) {
    for (auto& dependency : request.Dependencies) dependency->Unload();
    // Each entry stands for one count, so emptying the list keeps a second call from releasing it
    // twice.
    request.Dependencies.clear();
}

void AssetBundles::ClearInvalidBundles() {
    Registry& state = State();
    std::vector<std::string> noted;
    // By index: releasing dependencies changes counts of later entries, never the list.
    for (size_t i = 0; i < state.order.size(); ++i) {
        std::shared_ptr<AssetBundleLoadRequest> request = state.order[i];
        // With order A, B and A at 0 holding the only count on B, A closes, B drops to 0 and
        // closes on its turn. With order B, A, B has already been passed at 1 and waits for the
        // next call.
        if (request->refCount > 0) continue;
        request->OnDispose();
        UnloadDependencies(*request);
        noted.push_back(request->assetBundleName);
    }
    for (const std::string& name : noted) state.byName.erase(name);
    // Relies on the names having left byName first; whatever is no longer found there is dropped
    // from the list.
    std::erase_if(state.order, [&](const auto& request) { return !state.byName.count(request->assetBundleName); });
    if (state.manifestRequest) {
        // If the pass above already closed this request, the second dispose finds nothing left to
        // close.
        state.manifestRequest->OnDispose();
        UnloadDependencies(*state.manifestRequest);
        state.manifestRequest.reset();
    }
}

std::shared_ptr<AssetBundleLoadRequest> AssetBundles::GetRequest(const std::string& assetBundleName) {
    Registry& state = State();
    auto it = state.byName.find(assetBundleName);
    return it == state.byName.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AssetBundleLoadRequest>> AssetBundles::Requests() { return State().order; }

void AssetBundles::Shutdown() {
    Registry& state = State();
    // Requests still held elsewhere (asset requests, scripts) must not keep bundles open.
    for (auto& request : state.order) {
        // A synchronous request closes its bundle only at 0 or below, so the count is forced down
        // first.
        request->refCount = 0;
        request->OnDispose();
        // Dropped without Unload(), which would log an error for a dependency this loop has
        // already set to 0.
        request->Dependencies.clear();
    }
    state.order.clear();
    state.byName.clear();
    state.manifestRequest.reset();
    state.manifest = nullptr;
    m_LogMode = LogMode::All;
    m_BaseDownloadingURL.clear();
    m_ActiveVariants.clear();
    overrideBaseDownloadingURL.clear();
}

} // namespace UAsset
