#pragma once
// The asset manager: loads assets and scenes by asset path through counted requests (AssetRequest.h),
// one request per path, and sweeps every frame the requests that are done and that nobody holds.
// The component lives on the object "AssetManager" (kept across scene loads), made by the first
// Initialize; the requests are static. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleLoadRequest.h"
#include "assets/AssetRequest.h"
#include "assets/AssetTypes.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"

namespace UAsset {

class AssetManager : public engine::Component {
public:
    const char* TypeName() const override { return "UAsset.AssetManager"; }
    bool AllowMultiple() const override { return false; }

    // The component, null before the first Initialize (or once destroyed).
    static AssetManager* instance();

    // Makes the component on first call, initialises the bundle registry and reads the asset
    // manifest. False when the platform bundle or its manifest is missing; throws std::runtime_error
    // "assetBundle not exist: assetmanifest" when the manifest bundle is.
    static bool Initialize();

    // Each load counts + 1 on the path's request (made on the first load; a later load returns it,
    // whatever type or mode it asks for). Null, logged, when the request cannot be set up.
    static std::shared_ptr<AssetRequest> LoadAsset(const std::string& assetPath, std::string_view type);
    static std::shared_ptr<AssetRequest> LoadAssetAsync(const std::string& assetPath, std::string_view type);
    template <class T>
    static T* LoadAsset(const std::string& assetPath) {
        auto request = LoadAsset(assetPath, AssetTypeName<T>::value);
        return request ? dynamic_cast<T*>(request->asset()) : nullptr;
    }
    template <class T>
    static std::shared_ptr<AssetRequest> LoadAssetAsync(const std::string& assetPath) {
        return LoadAssetAsync(assetPath, AssetTypeName<T>::value);
    }
    template <class T>
    static std::shared_ptr<AssetRequest> LoadAssetWith(const std::string& assetPath, bool asyncMode) {
        return LoadInteral(assetPath, AssetTypeName<T>::value, asyncMode);
    }
    static std::shared_ptr<AssetRequest> LoadInteral(const std::string& assetPath, std::string_view type,
                                                     bool asyncMode);
    // Count - 1 on the path's request; nothing without one.
    static void UnloadAsset(const std::string& assetPath);

    // Loads the scene of an asset path; the scene is unloaded by the sweep once released.
    static std::shared_ptr<SceneAssetRequest> LoadScene(const std::string& path, bool async, bool addtive);
    static void UnloadScene(const std::string& path) { UnloadAsset(path); }

    static std::shared_ptr<AssetBundleLoadRequest> LoadAssetBundle(const std::string& name);
    static void UnloadAssetBundle(const std::string& name);

    // The dependencies of the path's bundle, each as name + "=" + the number of its own dependencies.
    static std::vector<std::string> GetAllDependencies(const std::string& assetPath);

    // The sweep: requirers checked, done requests at count 0 or below disposed and forgotten.
    static void RefreshRequest();
    // Waits a frame, then has the engine unload every asset nothing refers to and waits for that (a
    // second call restarts the wait).
    static void UnloadUnusedAssets();
    // Forgets every request without disposing any.
    static void ClearAssetRequest();

    // The live request of a path, or null; the count of live requests.
    static std::shared_ptr<AssetRequest> GetRequest(const std::string& assetPath);
    static size_t RequestCount();
    static bool IsUnloadingUnusedAssets();

    // Forgets every request and the unload task (engine reset).
    static void Reset();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

} // namespace UAsset
