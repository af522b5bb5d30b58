#pragma once
// Fixed facts of the bundle layer: the bundle output folder name, the script bundle mode, and the
// platform name bundles are filed under.
#include <optional>
#include <string>

#include "engine/core/Platform.h"

namespace UAsset {

class Utility {
public:
    static constexpr const char* AssetBundlesOutputPath = "AssetBundles";
    // Scripts always come from bundles in this client.
    static bool luaBundleMode;

    // "Android", "iOS", "Windows" (Windows player), "OSX" (macOS player), "WebGL"; none for any other.
    static std::optional<std::string> GetPlatformName();
    static std::optional<std::string> GetPlatformName(engine::RuntimePlatform platform);
};

} // namespace UAsset
