// The asset manifest reader over arbitrary text: it must never crash, and every asset path it maps
// must name a bundle it listed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/AssetManifest.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    UAsset::AssetManifest& manifest = UAsset::AssetManifest::Instance();
    manifest.Load(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [path, index] : manifest._assets) {
        if (index >= manifest._allBundles.size()) __builtin_trap();
        auto bundle = manifest.GetAssetBundleName(path, false);
        if (!bundle || *bundle != manifest._allBundles[index]) __builtin_trap();
    }
    for (const auto& name : manifest._luaBundles)
        if (!std::string_view(name).starts_with("lua/")) __builtin_trap();
    return 0;
}
