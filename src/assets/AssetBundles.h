#pragma once
// The bundle registry: where bundle files are found (the content override folder first, then the
// packaged bundles or a registered base location), the platform bundle with its bundle manifest,
// variant remapping, and the counted bundle requests by name, in registration order. Bundles whose
// count reached 0 stay open until ClearInvalidBundles, which every Initialize runs. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleLoadRequest.h"

namespace engine {
class BundleManifest;
}

namespace UAsset {

enum class LogMode { All = 0, JustErrors = 1 };
enum class LogType { Info = 0, Warning = 1, Error = 2 };

class AssetBundles {
public:
    // A base location for a bundle name (ending in "/"); empty or none: no answer.
    using BaseLocation = std::function<std::optional<std::string>(const std::string& assetBundleName)>;

    static LogMode m_LogMode;
    static std::string& m_BaseDownloadingURL;
    // Active variants, best first; empty in this client.
    static std::vector<std::string>& m_ActiveVariants;
    // Asked in registration order before BaseDownloadingURL.
    static std::vector<BaseLocation>& overrideBaseDownloadingURL;

    static LogMode logMode() { return m_LogMode; }
    static void SetLogMode(LogMode mode) { m_LogMode = mode; }
    static const std::string& BaseDownloadingURL() { return m_BaseDownloadingURL; }
    static void SetBaseDownloadingURL(std::string url) { m_BaseDownloadingURL = std::move(url); }
    static std::string GetAssetBundleBaseDownloadingURL(const std::string& assetBundleName);

    // BaseDownloadingURL for the platform, releases what nobody holds, then loads the platform bundle
    // and its "AssetBundleManifest". False when either is missing.
    static bool Initialize();
    // The manifest object of the last Initialize that found one; null before.
    static engine::BundleManifest* m_AssetBundleManifest();
    static std::shared_ptr<AssetBundleLoadRequest> manifestRequest();

    // The content override folder's file when it exists, else the base location + name.
    static std::string GetBundlePath(const std::string& assetBundleName);
    static std::string RemapVariantName(const std::string& assetBundleName);
    // The complete dependency list; none before an Initialize found the manifest.
    static std::optional<std::vector<std::string>> GetAllDependencies(const std::string& assetBundleName);

    // "[AssetBundles] " + text: errors always, warnings and information lines only with LogMode::All.
    static void Log(LogType logType, std::string_view text);

    // Registers (or counts again) the bundle and, on first registration, its dependencies.
    static std::shared_ptr<AssetBundleLoadRequest> Load(const std::string& assetBundleName);
    static std::shared_ptr<AssetBundleLoadRequest> Load(const std::string& assetBundleName,
                                                        bool isLoadingAssetBundleManifest);
    // Refused (logged, null) before the manifest is loaded, unless loading the manifest itself.
    static std::shared_ptr<AssetBundleLoadRequest> LoadAsync(const std::string& assetBundleName);
    static std::shared_ptr<AssetBundleLoadRequest> LoadAsync(const std::string& assetBundleName,
                                                             bool isLoadingAssetBundleManifest);
    static void Unload(const std::string& assetBundleName);
    static void UnloadDependencies(AssetBundleLoadRequest& request);
    // One pass in registration order: requests at 0 or below are closed and release their
    // dependencies (a later dependency reaching 0 goes in the same pass), then leave the registry;
    // then the platform bundle request is let go of.
    static void ClearInvalidBundles();

    // The registered request of a bundle name, or null; every registered request in order.
    static std::shared_ptr<AssetBundleLoadRequest> GetRequest(const std::string& assetBundleName);
    static std::vector<std::shared_ptr<AssetBundleLoadRequest>> Requests();

    // Closes every bundle and forgets every request and setting (engine reset, teardown).
    static void Shutdown();

private:
    static std::shared_ptr<AssetBundleLoadRequest> LoadInternal(const std::string& assetBundleName,
                                                                bool loadDependencies, bool async);
};

} // namespace UAsset
