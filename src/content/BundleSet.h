#pragma once
// The bundles of one pack, filled by the content sources (scripts, art) and written in one go: every
// bundle, the platform bundle with the bundle manifest, and the "assetmanifest" bundle with the asset
// path list. Everything is kept sorted so the same content always gives the same files; with a pack
// state, a bundle whose inputs did not change is not written again.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/bundle/BundleFormat.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"

namespace content {

class PackState;

struct PackedAsset {
    std::string name; // the asset path, such as "Assets/Lua/Main.lua.bytes"
    engine::AssetType type = engine::AssetType::Binary;
    std::string bytes;
    engine::BundleWriter::Compression compression = engine::BundleWriter::Compression::Auto;
    std::string origin;     // where it came from, for messages ("lua/Main.lua", "base script binding/x.lua")
    bool bBytecode = false; // a text asset holding a script compiled to bytecode
};

struct PlannedBundle {
    // By asset path; one path may have one entry per type (an image's texture and sprite).
    std::multimap<std::string, PackedAsset> assets;
    std::set<std::string> dependencies;
    bool bVariant = false;
};

// One asset naming another (an "$asset" value), kept for the report's dependency graph.
struct AssetReference {
    std::string from, to;             // asset paths
    std::string fromBundle, toBundle; // their bundles
};

class BundleSet {
public:
    static constexpr const char* kAssetManifestBundle = "assetmanifest";
    static constexpr const char* kAssetManifestAsset = "AssetManifest.txt";

    // Throws std::runtime_error when the bundle name or asset path cannot be stored (the message names
    // the asset's origin), or when the asset path is already in the set: in another bundle, or in the
    // same one with the same type.
    void AddAsset(const std::string& bundle, PackedAsset asset);
    void AddDependency(const std::string& bundle, const std::string& dependency);
    // from (an asset of the set) names to: to's bundle becomes a dependency of from's when they differ.
    // Throws std::runtime_error naming origin and to when to is not in the set.
    void AddReference(const std::string& from, const std::string& to, const std::string& origin);
    // bundle is named base + "." + variant.
    void MarkVariant(const std::string& bundle);

    const std::map<std::string, PlannedBundle>& Bundles() const { return tBundles; }
    const std::vector<AssetReference>& References() const { return tReferences; }
    // The bundle holding an asset path.
    std::optional<std::string> BundleOf(const std::string& assetPath) const;
    size_t AssetCount() const { return tOrigins.size(); }

    struct BundleInfo {
        uint64_t size = 0;
        uint32_t crc = 0;
        size_t entries = 0;
    };
    struct WriteResult {
        std::vector<std::string> bundles;   // every bundle of the pack, platform bundle and asset manifest included
        std::vector<std::string> rewritten; // those written this time (the others were unchanged)
        std::vector<std::string> removed;   // stale bundles of an earlier pack, removed
        std::map<std::string, BundleInfo> info;
        std::shared_ptr<const engine::BundleManifest> manifest;
    };
    // Writes into folder (the platform's bundle folder), first removing bundle files of earlier packs
    // that this set does not have; files that are not bundles are left alone. With a state, a bundle
    // whose inputs and file are as the state recorded is left as it is; the state is updated to what
    // the folder now holds. Throws std::runtime_error.
    WriteResult Write(const std::string& folder, const std::string& platformName,
                      const std::function<void(const std::string&)>& progress, PackState* state = nullptr) const;

    // Bundle names become file paths below the bundle folder and lines of the asset manifest.
    static void CheckBundleName(const std::string& name, const std::string& context);
    static void CheckAssetName(const std::string& name, const std::string& context);

private:
    PlannedBundle& Bundle(const std::string& name, const std::string& context);

    struct Origin {
        std::string bundle, origin;
    };
    std::map<std::string, PlannedBundle> tBundles;
    std::map<std::string, Origin> tOrigins; // asset path -> where it is
    std::vector<AssetReference> tReferences;
};

} // namespace content
