#pragma once
// The bundles of one pack, filled by the content sources (scripts now; art later) and written in one
// go: every bundle, the platform bundle with the bundle manifest, and the "assetmanifest" bundle with
// the asset path list. Everything is kept sorted so the same content always gives the same files.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/bundle/BundleFormat.h"
#include "engine/bundle/BundleWriter.h"

namespace content {

struct PackedAsset {
    std::string name; // the asset path, such as "Assets/Lua/Main.lua.bytes"
    engine::AssetType type = engine::AssetType::Binary;
    std::string bytes;
    engine::BundleWriter::Compression compression = engine::BundleWriter::Compression::Auto;
    std::string origin;     // where it came from, for messages ("lua/Main.lua", "base script binding/x.lua")
    bool bBytecode = false; // a text asset holding a script compiled to bytecode
};

struct PlannedBundle {
    std::map<std::string, PackedAsset> assets;
    std::set<std::string> dependencies;
    bool bVariant = false;
};

class BundleSet {
public:
    static constexpr const char* kAssetManifestBundle = "assetmanifest";
    static constexpr const char* kAssetManifestAsset = "AssetManifest.txt";

    // Throws std::runtime_error when the bundle name or asset path cannot be stored (the message names
    // the asset's origin), or when the asset path is already in the set.
    void AddAsset(const std::string& bundle, PackedAsset asset);
    void AddDependency(const std::string& bundle, const std::string& dependency);
    // bundle is named base + "." + variant.
    void MarkVariant(const std::string& bundle);

    const std::map<std::string, PlannedBundle>& Bundles() const { return tBundles; }
    size_t AssetCount() const { return tOrigins.size(); }

    struct WriteResult {
        std::vector<std::string> bundles; // every bundle written, platform bundle and asset manifest included
        std::vector<std::string> removed; // stale bundles of an earlier pack, removed
    };
    // Writes into folder (the platform's bundle folder), first removing bundle files of earlier packs
    // that this set does not have; files that are not bundles are left alone. Throws std::runtime_error.
    WriteResult Write(const std::string& folder, const std::string& platformName,
                      const std::function<void(const std::string&)>& progress) const;

    // Bundle names become file paths below the bundle folder and lines of the asset manifest.
    static void CheckBundleName(const std::string& name, const std::string& context);
    static void CheckAssetName(const std::string& name, const std::string& context);

private:
    PlannedBundle& Bundle(const std::string& name, const std::string& context);

    std::map<std::string, PlannedBundle> tBundles;
    std::map<std::string, std::string> tOrigins; // asset path -> origin
};

} // namespace content
