// Opens arbitrary bytes as a bundle, lists it and loads every asset: the reader must refuse or serve
// them without crashing, reading out of bounds or allocating beyond what the input can fill.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetSink(nullptr);
        return true;
    }();
    (void)quiet;
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz", &error);
    if (!bundle) return 0;
    (void)bundle->GetDirectDependencies();
    // The script loader's way in: entries straight from the buffer, without asset objects.
    const engine::BundleData& bundleData = *bundle->Data();
    for (size_t i = 0; i < bundleData.Entries().size(); ++i) {
        const engine::BundleEntry& entry = bundleData.Entries()[i];
        if (entry.IsCompressed()) {
            std::vector<uint8_t> out(static_cast<size_t>(entry.rawSize));
            (void)bundleData.ExtractTo(i, out.data(), &error);
        } else {
            std::span<const uint8_t> view;
            if (bundleData.View(i, view, &error) && !view.empty()) (void)(view.front() + view.back());
        }
    }
    for (const auto& name : bundle->GetAllAssetNames()) {
        (void)bundle->Contains(name);
        engine::Object* asset = bundle->LoadAsset(name);
        if (auto* manifest = dynamic_cast<engine::BundleManifest*>(asset)) {
            for (const auto& listed : manifest->GetAllAssetBundles()) (void)manifest->GetAllDependencies(listed);
            (void)manifest->ToJson();
        }
    }
    bundle->Unload(true);
    return 0;
}
