#pragma once
// Real bundle files for the bundle layer's tests: a packaged folder and a content override folder under
// a temporary folder, bundles written with BundleWriter, the platform bundle with its manifest and the
// asset manifest bundle. The engine (and with it the bundle layer) is reset around each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Engine.h"
#include "engine/core/Platform.h"
#include "support/TempDir.h"

namespace assets_test {

struct Entry {
    std::string name;
    engine::AssetType type;
    std::string bytes;
};

class AssetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Reset();
        mSaved = engine::Platform::Current();
        auto& platform = engine::Platform::Current();
        platform.platform = engine::RuntimePlatform::Android;
        platform.persistentDataPath = (mDir / "persistent").string();
        platform.streamingAssetsPath = (mDir / "streaming").string();
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::Platform::Current() = mSaved;
    }

    std::string Packaged(const std::string& bundle) const {
        return (mDir / "streaming/AssetBundles/Android" / bundle).string();
    }
    std::string Override(const std::string& bundle) const {
        return (mDir / "persistent/UpdateData/Resources" / bundle).string();
    }

    static void WriteBundle(const std::string& path, const std::string& name, const std::vector<Entry>& entries) {
        engine::BundleWriter writer(name);
        for (const Entry& e : entries) writer.Add(e.name, e.type, e.bytes);
        writer.Write(path);
    }
    // A packaged bundle of text assets, each holding its own name.
    void WriteTextBundle(const std::string& name, const std::vector<std::string>& assets) {
        std::vector<Entry> entries;
        for (const auto& a : assets) entries.push_back({a, engine::AssetType::Text, "text of " + a});
        WriteBundle(Packaged(name), name, entries);
    }
    void WritePlatform(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles,
                       const std::vector<std::string>& variants = {}) {
        auto manifest = engine::BundleManifest::Build(bundles, variants);
        WriteBundle(Packaged("Android"), "Android",
                    {{engine::BundleManifest::kAssetName, engine::AssetType::BundleManifest, manifest->ToJson()}});
    }
    void WriteAssetManifest(const std::string& text) {
        WriteBundle(Packaged("assetmanifest"), "assetmanifest", {{"AssetManifest.txt", engine::AssetType::Text, text}});
    }

    // ui/main -> ui/common -> shared (complete lists: ui/main has both), and a bundle "other" alone;
    // text assets listed in the asset manifest.
    void WriteStandardSet() {
        WritePlatform({{"ui/main", {"ui/common"}},
                       {"ui/common", {"shared"}},
                       {"shared", {}},
                       {"other", {}},
                       {"assetmanifest", {}}});
        WriteTextBundle("ui/main", {kMainPanel, kMainText});
        WriteTextBundle("ui/common", {kCommonText});
        WriteTextBundle("shared", {kSharedText});
        WriteBundle(Packaged("other"), "other",
                    {{kOtherText, engine::AssetType::Text, "other text"},
                     {kOtherBinary, engine::AssetType::Binary, std::string("\x00\x01\x02", 3)}});
        WriteAssetManifest(std::string("ui/main:1\n\t") + kMainPanel + "\n\t" + kMainText + "\nui/common:2\n\t" +
                           kCommonText + "\nshared:3\n\t" + kSharedText + "\nother:4\n\t" + kOtherText + "\n\t" +
                           kOtherBinary + "\n\t" + kMissingEntry + "\n");
    }

    static constexpr const char* kMainPanel = "Assets/Vaskor/Art/Prefab/Main/Panel.txt";
    static constexpr const char* kMainText = "Assets/Vaskor/Art/Main/info.txt";
    static constexpr const char* kCommonText = "Assets/Vaskor/Art/Common/common.txt";
    static constexpr const char* kSharedText = "Assets/Vaskor/Art/Shared/shared.txt";
    static constexpr const char* kOtherText = "Assets/Vaskor/Art/Other/other.txt";
    static constexpr const char* kOtherBinary = "Assets/Vaskor/Art/Other/blob.bin";
    // Listed in the asset manifest, absent from its bundle.
    static constexpr const char* kMissingEntry = "Assets/Vaskor/Art/Other/gone.txt";

    testing_support::TempDir mDir;
    engine::Platform mSaved;
};

} // namespace assets_test
